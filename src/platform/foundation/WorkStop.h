#pragma once
// A stop asked of work that runs beside the main thread (a media copy under a window's progress
// sheet, say, when the window is closed): the work's long file operations look at it between
// their steps, end early with a failure and take back what they did, so a stopped work leaves
// things as they were. Owned by whoever runs the work, and kept alive until the work has ended;
// requested from any thread.

#include <atomic>

namespace vtl {

class WorkStop {
public:
    void request() { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const { return requested_.load(std::memory_order_relaxed); }

    // For its scope, requestedHere() on this thread answers whether `stop` has been requested:
    // the file operations the work calls need not be handed the stop. Scopes nest.
    class Scope {
    public:
        explicit Scope(const WorkStop& stop);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const WorkStop* previous_;
    };

    // Whether the work on this thread has been asked to stop; false outside any Scope.
    static bool requestedHere();

private:
    std::atomic<bool> requested_{false};
};

} // namespace vtl
