#pragma once
// The documents' and the controller's counting interface, landing in the shared usage statistics
// (nothing is counted while there are none or the user has not opted in). Owned by the program;
// main thread.

#include "document/UsageStatistics.h"

namespace vtl {

class StatsUsageCounter : public UsageStatistics {
public:
    void count(const std::string& key) override;
    void average(const std::string& key, double value) override;
};

} // namespace vtl
