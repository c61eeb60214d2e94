#pragma once
// Draws the preview's playback frames off the main thread, one frame ahead of the screen. At each
// tick the main thread takes what the next frame needs from the model (a plan of immutable
// pictures, at the time it will be on screen) and hands it over; the pipeline's own thread draws
// it while the main thread goes on, and shows it when its time comes (at once when it is late), so
// frames reach the screen at the pace of the clock however long each took to draw, and the next
// frame's planning and drawing overlap this frame's showing. A frame not yet begun when a newer
// one arrives is dropped: its time has passed. Frames are shown in the order they were handed over, never an
// older one after a newer, and never once their playback has stopped: after `stop` returns nothing
// of that playback is shown. The steps run on the pipeline's thread and must not read the model.
// The preview's editing frames take the same road through a pipeline of their own, whose playback
// runs while the view is not playing. Owned by the preview view; start, stop and submit on the
// main thread.

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/ThreadAnnotations.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vtl {

class PlaybackFramePipeline {
public:
    using NanosecondsSource = std::function<std::uint64_t()>;

    struct Frame {
        // The playback it belongs to, and its place in that playback's order.
        std::uint64_t generation = 0;
        std::uint64_t sequence = 0;
        double seconds = 0;
        // When to show it, on the pipeline's clock.
        std::uint64_t showAtNanoseconds = 0;
    };
    // Draws the frame; false when it drew nothing (no picture to draw into): then it is not shown.
    using DrawStep = std::function<bool(const Frame&)>;
    // Shows a drawn frame of the running playback. `stop` waits while it runs.
    using ShowStep = std::function<void(const Frame&)>;

    struct Counts {
        std::uint64_t shown = 0;
        // Handed over but never shown: replaced by a newer one, drawn for a playback that stopped, or
        // not drawn.
        std::uint64_t dropped = 0;
        // The longest time between two frames shown in the current (or last) playback, and how
        // many times it was longer than one and a half refreshes at 60 Hz (a frame missed).
        double longestGapSeconds = 0;
        std::uint64_t longGaps = 0;
    };
    static constexpr double longGapSeconds = 1.5 / 60;

    // Without a source, the program's monotonic clock.
    explicit PlaybackFramePipeline(NanosecondsSource now = {});
    // Stops, then waits for the frame in flight: no step runs after it returns.
    ~PlaybackFramePipeline();
    PlaybackFramePipeline(const PlaybackFramePipeline&) = delete;
    PlaybackFramePipeline& operator=(const PlaybackFramePipeline&) = delete;

    // A new playback; its counts start from zero.
    void start() VTL_EXCLUDES(showMutex_, mutex_);
    // Nothing of the playback is shown once this returns (a frame being shown is waited for; one
    // being drawn is dropped when done).
    void stop() VTL_EXCLUDES(showMutex_, mutex_);
    bool isRunning() const VTL_EXCLUDES(mutex_);
    // Whether the frame belongs to the playback running now (for a frame whose showing goes on
    // on another thread).
    bool isCurrent(const Frame& frame) const VTL_EXCLUDES(mutex_);

    // A frame at the playback time, shown `showInSeconds` from now or as soon as drawn after that;
    // ignored when no playback runs.
    void submit(double seconds, DrawStep draw, ShowStep show, double showInSeconds = 0) VTL_EXCLUDES(mutex_);

    // Runs `work` on the pipeline's thread, before any frame handed over after it: what drawing
    // will need (its images, their memory in place) is made there, ahead of playback, instead of
    // in the first frames' time. Any thread; going away waits for it.
    void prepare(std::function<void()> work) VTL_EXCLUDES(mutex_);

    // Waits until no frame is waiting or in flight and no preparation runs.
    void waitUntilIdle() VTL_EXCLUDES(mutex_);
    Counts counts() const VTL_EXCLUDES(mutex_);

private:
    struct Pending {
        Frame frame;
        DrawStep draw;
        ShowStep show;
    };
    void drain() VTL_EXCLUDES(showMutex_, mutex_);
    // Until the frame's time to be shown, or its playback stopped; whether it still runs.
    bool waitToShow(const Frame& frame) VTL_EXCLUDES(mutex_);

    NanosecondsSource now_;
    // Taken around a frame's showing and by start and stop, before `mutex_`.
    Mutex showMutex_;
    mutable Mutex mutex_;
    std::condition_variable_any idle_;
    // Wakes a frame waiting for its time when its playback stops.
    std::condition_variable_any stopped_;
    std::uint64_t generation_ VTL_GUARDED_BY(mutex_) = 0;
    bool running_ VTL_GUARDED_BY(mutex_) = false;
    std::uint64_t nextSequence_ VTL_GUARDED_BY(mutex_) = 0;
    std::uint64_t lastShownSequence_ VTL_GUARDED_BY(mutex_) = 0;
    std::uint64_t lastShownStamp_ VTL_GUARDED_BY(mutex_) = 0;
    std::optional<Pending> pending_ VTL_GUARDED_BY(mutex_);
    bool busy_ VTL_GUARDED_BY(mutex_) = false;
    int preparing_ VTL_GUARDED_BY(mutex_) = 0;
    Counts counts_ VTL_GUARDED_BY(mutex_);
    std::shared_ptr<DispatchQueue> queue_;
};

} // namespace vtl
