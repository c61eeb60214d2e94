/*
 * Answers questions about processes from /proc and system calls, and starts, kills and reaps them.
 * Functions that take a process number refuse zero and negative ones, which kill and waitpid would
 * read as process groups or any child.
 */
#include "platform/mainloop/Processes.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/types.h>
#include <sys/wait.h>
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
        // The first number is the real user, the same kind of id currentUser returns: "Uid: 1000
        // 1001 ..." gives 1000.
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
    // Signal 0 only tests for existence; a refusal for lack of permission still means the process
    // exists.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    // A zombie has ended though it still has an entry.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in brackets and may itself contain brackets, so the last one counts:
    // in "12 (a) b) Z 1" the state is the Z two places after it. An unreadable entry counts as
    // running.
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

bool kill(std::int64_t pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

std::int64_t parentProcessId() {
    return static_cast<std::int64_t>(::getppid());
}

std::optional<std::int64_t> spawnDetached(const std::string& executable, std::string& error) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A new session detaches the program from this one's terminal. Blocked and ignored signals
    // would otherwise be inherited, so the mask is emptied and default handling restored.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    std::string program = executable;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    // The error number is the return value, not errno.
    const int failure = ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (failure != 0) {
        error = "The program " + executable + " cannot be started: " + std::strerror(failure);
        return std::nullopt;
    }
    // Still a child of this process, so it stays a zombie after its end until reapIfEnded collects
    // it.
    return pid;
}

// Returns at once when the process still runs or is not a child; the exit status is dropped.
void reapIfEnded(std::int64_t pid) {
    if (pid > 0) ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG);
}

} // namespace vtl::processes
