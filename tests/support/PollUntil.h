#pragma once
// Test support: waiting, off any event loop, for what another thread brings about. Header-only.

#include <chrono>
#include <functional>
#include <thread>

namespace vtl::test {

// Polls until the condition holds; false when it has not within `seconds`, a deadline only a
// failure reaches (a busy machine delays the thread, not the outcome).
inline bool pollUntil(const std::function<bool()>& condition, double seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace vtl::test
