#pragma once
// What the statistics ask of the application. Every operation is optional: the defaults say "not
// implemented" (nullopt), which the statistics treat as the absent operation. Not owned.

#include <optional>
#include <string>

namespace vtl {

class MorluneStats;

class MorluneStatsDelegate {
public:
    virtual ~MorluneStatsDelegate() = default;
    // Just before the run's file is written at its end.
    virtual void updateStatisticValuesBeforeFinishedForStats(MorluneStats& stats) { (void)stats; }
    virtual std::optional<bool> isUserQuestAllowedNow() { return std::nullopt; }
    // The window the question is a sheet of (the presenter knows its type); null for none.
    virtual void* windowForUserQuestAlert() { return nullptr; }
    virtual std::optional<std::string> customStatsUserQuestDescription() { return std::nullopt; }
};

} // namespace vtl
