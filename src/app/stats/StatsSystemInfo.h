#pragma once
// What a run's statistics file says of the machine and the program. `current()` reads this
// machine; tests fill it by hand. Plain value.

#include <cstdint>
#include <optional>
#include <string>

namespace vtl {

struct StatsSystemInfo {
    std::optional<std::string> appName;
    std::optional<std::string> appVersion; // "<short version> (<build>)"
    std::optional<std::string> sysVersion; // PRETTY_NAME of /etc/os-release
    std::optional<std::string> hwModel;    // the DMI product name, else the machine architecture
    std::optional<std::string> language;   // the first of LANGUAGE, else LANG
    std::uint64_t memoryBytes = 0;
    std::uint64_t cpus = 0;

    static StatsSystemInfo current(std::optional<std::string> appName, std::optional<std::string> appVersion);
};

} // namespace vtl
