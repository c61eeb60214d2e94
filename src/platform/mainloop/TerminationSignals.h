#pragma once
// Turns the requests to end the process (SIGTERM, SIGINT, SIGHUP) into one call on the main
// loop, so that a program can finish what it is writing instead of dying in the middle of it; a
// read under way when one comes stops (see interrupts::caughtSignal). With a grace period, a main
// thread held by other work (a window being built, a long draw) that has not taken a request when
// the period ends no longer keeps the process: it then ends as the signal would have ended it.
// One at a time per process, made and owned by a program's main(), after the Qt application
// object exists; main thread only. Destroying it restores the default handling.

#include <functional>
#include <memory>
#include <optional>

namespace vtl {

class TerminationSignals {
public:
    // `requested` runs on the main thread, once for every signal received. `graceSeconds`: how
    // long a request may wait for the main loop (none: as long as it takes).
    explicit TerminationSignals(std::function<void()> requested,
                                std::optional<double> graceSeconds = std::nullopt);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the handlers could not be installed (logged); nothing is delivered then.
    bool isInstalled() const { return impl_ != nullptr; }

    // A write to a pipe whose reader is gone fails instead of ending the program (a program that
    // outlives the one reading its output).
    static void ignoreBrokenPipes();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vtl
