#include "platform/mainloop/Processes.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/types.h>
#include <unistd.h>

namespace vtl::processes {

std::optional<std::string> executablePath(std::int64_t pid) {
    if (pid <= 0) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path target =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return std::nullopt;
    return target.string();
}

std::optional<std::uint32_t> userOf(std::int64_t pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("Uid:")) continue;
        std::istringstream fields(line.substr(4));
        std::uint64_t real = 0;
        if (fields >> real && real <= 0xffffffffu) return static_cast<std::uint32_t>(real);
        return std::nullopt;
    }
    return std::nullopt;
}

std::uint32_t currentUser() {
    return static_cast<std::uint32_t>(::getuid());
}

bool isRunning(std::int64_t pid) {
    if (pid <= 0) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    // A zombie has ended though it still has an entry.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

bool kill(std::int64_t pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

} // namespace vtl::processes
