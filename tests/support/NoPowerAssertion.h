#pragma once

#include "mainwindow/PlaybackPowerAssertion.h"

#include <string>

namespace vtl::test {

// Playback that never keeps the display awake: tests must not reach the session's screen saver.
class NoPowerAssertion final : public PlaybackPowerAssertion {
public:
    bool create(const std::string&) override { return false; }
    bool release() override { return true; }
};

} // namespace vtl::test
