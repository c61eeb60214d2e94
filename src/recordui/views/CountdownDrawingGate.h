#pragma once
// Lets workers draw the countdown's number and hand images back only while its view exists.
// Text drawing uses the application's font database, which must not be in use when the
// application object goes, so the view closes the gate when it goes and waits for the work under
// way (a few ms at most); work not yet started is skipped. Shared by the number view and its
// workers.

#include "platform/foundation/ThreadAnnotations.h"

#include <condition_variable>

namespace vtl {

class CountdownDrawingGate {
public:
    // Worker: false once closed; otherwise the work counts until leave().
    bool enter() {
        MutexLock lock(mutex_);
        if (closed_) return false;
        ++drawing_;
        return true;
    }
    void leave() {
        {
            MutexLock lock(mutex_);
            --drawing_;
        }
        left_.notify_all();
    }
    // No work starts after this; returns when the work under way has ended.
    void close() {
        MutexLock lock(mutex_);
        closed_ = true;
        left_.wait(lock, [&]() VTL_NO_THREAD_SAFETY_ANALYSIS { return drawing_ == 0; });
    }

private:
    Mutex mutex_;
    std::condition_variable_any left_;
    bool closed_ VTL_GUARDED_BY(mutex_) = false;
    int drawing_ VTL_GUARDED_BY(mutex_) = 0;
};

} // namespace vtl
