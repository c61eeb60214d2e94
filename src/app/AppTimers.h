#pragma once
// One-shot timers on the main thread, as the application controller needs them: a hand-driven
// clock in tests, the event loop in the program. Not owned by the controller.

#include <cstdint>
#include <functional>

namespace vtl {

class AppTimers {
public:
    using Token = std::uint64_t;
    virtual ~AppTimers() = default;
    // Runs `action` once on the main thread after `seconds`; never inside this call.
    virtual Token after(double seconds, std::function<void()> action) = 0;
    // A timer that already ran or was cancelled is ignored.
    virtual void cancel(Token token) = 0;
};

} // namespace vtl
