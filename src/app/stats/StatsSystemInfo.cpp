/*
 * Describes the machine from Linux text files, the environment and the standard library. Each
 * helper handles its own missing source by giving nullopt or 0, so one unreadable file leaves the
 * other fields intact.
 */
#include "app/stats/StatsSystemInfo.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace vtl {

namespace {

std::optional<std::string> firstLineOf(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // A line of blanks counts as missing, which lets the caller use its fallback.
    if (line.empty()) return std::nullopt;
    return line;
}

std::optional<std::string> prettyName() {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string value = line.substr(12);
        // Quotes are removed only as a matching pair; the size check keeps a single quote
        // character from serving as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty()) return value;
    }
    return std::nullopt;
}

std::optional<std::string> machineArchitecture() {
    // The running kernel is asked first, as the build target can differ from it, for instance with
    // a 32-bit program on a 64-bit kernel.
    if (auto arch = firstLineOf("/proc/sys/kernel/arch")) return arch;
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#else
    return std::nullopt;
#endif
}

std::optional<std::string> userLanguage() {
    for (const char* variable : {"LANGUAGE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string language = value;
        // Each cut keeps the whole text when its mark is absent: "de_DE.UTF-8:en" becomes
        // "de_DE.UTF-8", then "de_DE". A value cut down to nothing passes the turn to the next
        // variable.
        language = language.substr(0, language.find(':'));
        language = language.substr(0, language.find('.'));
        language = language.substr(0, language.find('@'));
        if (!language.empty()) return language;
    }
    return std::nullopt;
}

std::uint64_t physicalMemoryBytes() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemTotal:", 0) != 0) continue;
        // The figure is in units of 1024 bytes: "MemTotal: 16384 kB" gives 16777216.
        std::istringstream fields(line.substr(9));
        std::uint64_t kibibytes = 0;
        if (fields >> kibibytes) return kibibytes * 1024;
    }
    return 0;
}

} // namespace

StatsSystemInfo StatsSystemInfo::current(std::optional<std::string> appName,
                                         std::optional<std::string> appVersion) {
    StatsSystemInfo info;
    info.appName = std::move(appName);
    info.appVersion = std::move(appVersion);
    info.sysVersion = prettyName();
    info.hwModel = firstLineOf("/sys/devices/virtual/dmi/id/product_name");
    if (!info.hwModel) info.hwModel = machineArchitecture();
    info.language = userLanguage();
    info.memoryBytes = physicalMemoryBytes();
    // The standard allows 0 here when the count cannot be determined.
    info.cpus = std::thread::hardware_concurrency();
    return info;
}

} // namespace vtl
