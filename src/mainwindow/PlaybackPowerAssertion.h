#pragma once
// Keeps the display awake while a composition plays. Owned by the main window controller; the
// window's side makes it on the desktop's screen-saver service, tests count the calls.

#include <string>

namespace vtl {

// Keeps the display awake while a composition plays. The window's side holds it on the desktop's
// screen-saver service; tests count the calls.
class PlaybackPowerAssertion {
public:
    virtual ~PlaybackPowerAssertion();
    // Whether the assertion was made.
    virtual bool create(const std::string& name) = 0;
    // Whether it was released.
    virtual bool release() = 0;
};

} // namespace vtl
