#pragma once
// Test support: waiting, off any event loop, for what another thread or process brings about.
// Header-only.

#include <chrono>
#include <functional>
#include <thread>

namespace vtl::test {

// Polls until the condition holds; false when it has not within `seconds`, a deadline only a
// failure reaches (a busy machine delays the thread, not the outcome). A condition that costs much
// (a process run, a picture of the screen) is looked at less often.
inline bool pollUntil(const std::function<bool()>& condition, double seconds = 30,
                      std::chrono::microseconds interval = std::chrono::milliseconds(2)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace vtl::test
