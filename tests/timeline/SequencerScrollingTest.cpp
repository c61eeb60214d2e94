#include "timeline/SequencerScrolling.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

TEST(SequencerScrolling, ZoomKeepsThePlayheadCentredWithinTheTimeline) {
    const struct {
        const char* what;
        double seconds, pixelsPerSecond, visibleX, timelineWidth;
        double x;
    } cases[] = {
        {"playhead at 10 s", 10, 60, 0, 5000, 300},
        {"near the start", 2, 60, 900, 5000, 0},
        {"near the end", 80, 60, 0, 5000, 4400},
        {"timeline narrower than the view", 10, 60, 0, 400, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scrolling::afterZoom(c.seconds, c.pixelsPerSecond, Rect{c.visibleX, 0, 600, 300},
                                       c.timelineWidth),
                  c.x)
            << c.what;
}

TEST(SequencerScrolling, ThePlayheadIsFollowedByPagesWhilePlayingAndJustEnoughWhenStopped) {
    const Rect visible{300, 0, 600, 300};
    const struct {
        const char* what;
        double seconds;
        Playback playback;
        ClipDrag drag;
        std::optional<double> x;
    } cases[] = {
        {"playing, inside", 10, Playback::Playing, ClipDrag::None, std::nullopt},
        {"playing, at the right edge", 15, Playback::Playing, ClipDrag::None, std::nullopt},
        {"playing, past the right edge: pages", 16, Playback::Playing, ClipDrag::None, 960},
        {"playing, past the end of the timeline", 90, Playback::Playing, ClipDrag::None, 4400},
        {"playing, left of the view stays", 1, Playback::Playing, ClipDrag::None, std::nullopt},
        {"stopped, inside", 10, Playback::Stopped, ClipDrag::None, std::nullopt},
        {"stopped, right: playhead at the right edge", 20, Playback::Stopped, ClipDrag::None, 600},
        {"stopped, left: playhead at the left edge", 2, Playback::Stopped, ClipDrag::None, 120},
        {"stopped during a clip drag", 20, Playback::Stopped, ClipDrag::Underway, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scrolling::followPlayhead(c.seconds, 60, visible, 5000, c.playback, c.drag), c.x) << c.what;
}

} // namespace
} // namespace vtl
