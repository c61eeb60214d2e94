#pragma once
// The real program (VISTREL_APP, or the one VISTREL_BENCH_APP names, to compare two builds in one
// run) launched by a bench on the cores VISTREL_BENCH_CPUS names (default 0,1), with a home of its
// own and the bench's environment otherwise, and ended again. Header-only; for bench programs on
// an X display.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace vtl::bench {

// The program's process, or -1 when it could not be started. `extra` adds NAME=VALUE variables.
inline pid_t launchProgram(const std::vector<std::string>& programArguments,
                           const std::filesystem::path& home, const std::vector<std::string>& extra = {}) {
    const char* cpus = std::getenv("VISTREL_BENCH_CPUS");
    const char* program = std::getenv("VISTREL_BENCH_APP");
    std::vector<std::string> arguments = {"taskset", "-c", cpus && *cpus ? cpus : "0,1",
                                          program && *program ? program : VISTREL_APP};
    arguments.insert(arguments.end(), programArguments.begin(), programArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A home of its own, kept over the launches as a user's would be.
    std::vector<std::string> variables = {
        "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "XDG_DATA_HOME=" + (home / ".local/share").string(), "XDG_CACHE_HOME=" + (home / ".cache").string()};
    variables.insert(variables.end(), extra.begin(), extra.end());
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        // The bench's own Qt platform (offscreen) is not the program's.
        bool replaced = false;
        for (const char* name :
             {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "QT_QPA_PLATFORM="})
            replaced = replaced || variable.rfind(name, 0) == 0;
        if (!replaced) variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "taskset", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// Asks the program to end, then makes it.
inline void endProgram(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace vtl::bench
