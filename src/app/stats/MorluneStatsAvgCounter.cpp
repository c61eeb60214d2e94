/*
 * Adding a value only appends it and clears the cache flag; the first reader after that walks the
 * whole series once and refreshes all four results, which later readers share.
 */
#include "app/stats/MorluneStatsAvgCounter.h"

#include <algorithm>

namespace vtl {

void MorluneStatsAvgCounter::addDoubleValue(double value) {
    valuesArray_.push_back(value);
    isCached_ = false;
}

void MorluneStatsAvgCounter::recompute() const {
    if (isCached_) return;
    count_ = valuesArray_.size();
    min_ = max_ = avg_ = 0;
    if (!valuesArray_.empty()) {
        double sum = 0;
        // Starting from the first value instead of 0 keeps the extremes true: 5 and 7 give a
        // minimum of 5, not 0.
        min_ = max_ = valuesArray_.front();
        for (double value : valuesArray_) {
            sum += value;
            min_ = std::min(min_, value);
            max_ = std::max(max_, value);
        }
        avg_ = sum / static_cast<double>(count_);
    }
    isCached_ = true;
}

double MorluneStatsAvgCounter::avg() const {
    recompute();
    return avg_;
}

double MorluneStatsAvgCounter::min() const {
    recompute();
    return min_;
}

double MorluneStatsAvgCounter::max() const {
    recompute();
    return max_;
}

std::uint64_t MorluneStatsAvgCounter::count() const {
    recompute();
    return count_;
}

} // namespace vtl
