/*
 * Passes each count and average to the shared MorluneStats, looked up anew every time; without one
 * the value is dropped.
 */
#include "app/StatsUsageCounter.h"

#include "app/stats/MorluneStats.h"

namespace vtl {

void StatsUsageCounter::count(const std::string& key) {
    if (MorluneStats* stats = MorluneStats::sharedStats()) stats->incrementCounterForStatsKey(key);
}

void StatsUsageCounter::average(const std::string& key, double value) {
    // The value goes before the key here, the reverse of this method's own order.
    if (MorluneStats* stats = MorluneStats::sharedStats()) stats->addAverageStatisticValue(value, key);
}

} // namespace vtl
