#pragma once
// Test support: plays a sine on the default output (the test server's null sink, whose monitor is
// "System Audio (Vistrel)"); the frequency can be switched while it plays.

#include "platform/audio/AudioHardware.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>

namespace vtl::test {

class TonePlayer {
public:
    explicit TonePlayer(AudioHardware& hardware) {
        auto opened = hardware.openOutputStream(0, [this](float* const* channels, std::size_t frames) {
            const double f = frequency.load();
            for (std::size_t i = 0; i < frames; ++i) {
                phase_ += 2 * std::numbers::pi * f / 44100.0;
                if (phase_ > 2 * std::numbers::pi) phase_ -= 2 * std::numbers::pi;
                channels[0][i] = channels[1][i] = static_cast<float>(0.5 * std::sin(phase_));
            }
        });
        if (opened) stream_ = std::move(opened).value();
    }
    bool start() { return stream_ && stream_->start(); }
    std::atomic<double> frequency{1000};

private:
    double phase_ = 0;
    std::unique_ptr<AudioOutputStream> stream_;
};

} // namespace vtl::test
