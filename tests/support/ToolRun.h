#pragma once
// Runs a developer tool the way a user's shell does and keeps what tests check of it: its exit
// status and what it wrote to standard error (standard output is dropped); or starts it in the
// background for a test that signals it while it works.

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vtl::test {

struct ToolRun {
    int exitStatus = -1; // -1: the tool could not be started or did not exit normally
    std::string errorOutput;
};

inline ToolRun runTool(const std::string& executable, const std::string& arguments) {
    const std::string command = executable + " " + arguments + " 2>&1 >/dev/null";
    ToolRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.errorOutput += buffer;
    const int status = ::pclose(pipe);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The tool (the first argument) in the background, standard output dropped and standard error
// written to `errorFile` (dropped when empty); the child's pid, or -1 when it did not start.
inline pid_t spawnTool(std::vector<std::string> arguments, const std::string& errorFile = {}) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.empty() ? "/dev/null" : errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = -1;
    const int failure = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failure == 0 ? child : -1;
}

} // namespace vtl::test
