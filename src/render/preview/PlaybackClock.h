#pragma once
// The preview's playback clock: the composition time of each frame tick, taken from the start stamp
// of the playback (t = t0 + (now − start)), never summed per frame, so a late or early tick does
// not drift the playhead. Each playback has a generation: a tick of an earlier playback, or one
// after a stop, is stale and answers nothing. Also counts drawn frames for the frame-rate report.
// The time source is injected (the monotonic clock in the program, a fake one in tests). Owned by
// the preview pane; main thread only.

#include <cstdint>
#include <functional>
#include <optional>

namespace vtl {

class PlaybackClock {
public:
    using NanosecondsSource = std::function<std::uint64_t()>;

    struct Tick {
        enum class Kind {
            // From another playback, or after a stop: draw nothing, report nothing.
            Stale,
            // Draw the frame at `time`.
            Frame,
            // The end is reached: the clock has stopped itself; stop playback once.
            End,
        };
        Kind kind = Kind::Stale;
        double time = 0;
    };

    // Frames between two frame-rate reports.
    static constexpr int framesPerReport = 10;

    // Without a source, the program's monotonic clock.
    explicit PlaybackClock(NanosecondsSource now = {});

    // A playback from the composition time up to the end time; returns its generation. A time
    // that is not finite ends the playback at its first tick. Resets the frame count.
    std::uint64_t start(double compositionSeconds, double maxSeconds);
    // Every later tick of the playback is stale.
    void stop();
    bool isRunning() const { return running_; }
    std::uint64_t generation() const { return generation_; }
    double maxTime() const { return maxSeconds_; }

    Tick tick(std::uint64_t generation);

    // One frame drawn (playing or editing); every tenth returns the frames per second since the
    // last start (or since the clock was made, before any start).
    std::optional<double> countFrame();
    std::int64_t framesPlayed() const { return framesPlayed_; }

    // Refresh rate (Hz) to timer interval (ms): rounded down so the timer never paces below the
    // display; 60 Hz when the rate is unknown.
    static int frameIntervalMs(double refreshRateHz);

private:
    NanosecondsSource now_;
    std::uint64_t generation_ = 0;
    bool running_ = false;
    double startCompositionSeconds_ = 0;
    double maxSeconds_ = 0;
    std::uint64_t startStamp_ = 0;
    std::uint64_t countStartStamp_ = 0;
    std::int64_t framesPlayed_ = 0;
};

} // namespace vtl
