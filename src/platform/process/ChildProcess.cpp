/*
 * Spawns a program and tracks it through two fields: pid_ is positive while this object is
 * responsible for a child, and status_ is set once the child has been reaped. poll and wait both
 * end in waitpid and share collect to turn its result into an exit status. Once status_ is set the
 * pid is neither waited for nor signalled again, since the system may have given it to another
 * process.
 */
#include "platform/process/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace vtl {

std::filesystem::path runningProgramDirectory() {
    std::error_code error;
    // Linux keeps a link to the running program's file here.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

Result<ChildProcess> ChildProcess::start(const std::string& executable,
                                         const std::vector<std::string>& arguments) {
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.push_back(executable);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // By reference, since argv must point into the strings that stay alive until the spawn.
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so errno is not consulted. The child gets this
    // process's environment.
    const int failure = ::posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), environ);
    if (failure != 0)
        return fail("The program " + executable + " cannot be started: " + std::strerror(failure) + ".");
    return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_)
    , status_(other.status_) {
    // Leaves the source without a child, so its destructor kills nothing.
    other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        this->~ChildProcess();
        pid_ = other.pid_;
        status_ = other.status_;
        other.pid_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0 || status_) return;
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    // SIGKILL alone would leave a zombie; waiting reaps it.
    wait();
}

// A normal exit keeps its code; a child ended by SIGKILL (9) gives 137.
void ChildProcess::collect(int waitStatus) {
    if (WIFEXITED(waitStatus))
        status_ = WEXITSTATUS(waitStatus);
    else if (WIFSIGNALED(waitStatus))
        status_ = 128 + WTERMSIG(waitStatus);
    else
        status_ = 255;
}

bool ChildProcess::poll() {
    if (status_ || pid_ <= 0) return true;
    int waitStatus = 0;
    const pid_t ended = ::waitpid(static_cast<pid_t>(pid_), &waitStatus, WNOHANG);
    if (ended == static_cast<pid_t>(pid_)) {
        collect(waitStatus);
        return true;
    }
    if (ended < 0 && errno != EINTR) {
        // Someone else reaped it: its status is lost.
        status_ = 255;
        return true;
    }
    // Still running, or the call was interrupted; the next poll asks again.
    return false;
}

void ChildProcess::wait() {
    // Repeats after an interrupting signal; any other error sets 255, so the loop ends.
    while (!status_ && pid_ > 0) {
        int waitStatus = 0;
        const pid_t ended = ::waitpid(static_cast<pid_t>(pid_), &waitStatus, 0);
        if (ended == static_cast<pid_t>(pid_))
            collect(waitStatus);
        else if (ended < 0 && errno != EINTR)
            status_ = 255;
    }
}

} // namespace vtl
