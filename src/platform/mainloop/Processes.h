#pragma once
// Facts about other processes of this machine, for deciding whether one may be ended: who runs
// it, from which program, and ending it. Free functions; any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace vtl::processes {

// The program file a process runs, resolved; nullopt when it is gone or not ours to read.
std::optional<std::string> executablePath(std::int64_t pid);
// The real user of a process; nullopt when it is gone.
std::optional<std::uint32_t> userOf(std::int64_t pid);
std::uint32_t currentUser();
// The process that started this one (as it is now: 1 or a subreaper once that one has ended).
std::int64_t parentProcessId();
bool isRunning(std::int64_t pid);
// SIGKILL; false when it could not be sent.
bool kill(std::int64_t pid);
// Starts a program in a session of its own, so it outlives this process and the terminal's
// signals. Spawned without copying this process's memory map, so a large process starts it in
// about a millisecond. The pid, or nullopt with `error` set.
std::optional<std::int64_t> spawnDetached(const std::string& executable, std::string& error);
// Collects an ended child of this process, so it leaves no zombie; nothing for others.
void reapIfEnded(std::int64_t pid);

} // namespace vtl::processes
