/*
 * Checks where the timeline scrolls after a zoom, while following the playhead, and when gliding
 * to a clip. The functions under test take plain numbers and rectangles and return positions, so
 * no view is needed. For glides several of them work as a chain: the timeline's height and the
 * rectangle to ask for are computed first, then the general glide functions turn these into a
 * stopping point.
 */
#include "timeline/SequencerScrolling.h"

#include "timeline/ScrollGlide.h"

#include <gtest/gtest.h>
#include <vector>

namespace vtl {
namespace {

TEST(SequencerScrolling, ZoomKeepsThePlayheadCentredWithinTheTimeline) {
    const struct {
        const char* what;
        double seconds, pixelsPerSecond, visibleX, timelineWidth;
        // The playhead's x less half the view, 600 - 300 = 300, kept between 0 and the timeline's
        // width less the view's. At 80 s that is 4800 - 300 = 4500, cut to 4400.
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
        // The view covers x 300 to 900, and 15 s lies at exactly 900, which still counts as
        // inside. At 16 s playback turns the page so that the playhead, at 960, starts the view.
        // When stopped, 20 s is at 1200 and the view moves only to 1200 - 600 = 600. No value
        // means that the view stays put.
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

// Where a glide to a clip's rectangle stops: a row's top at the view's top and the clip shown
// whole, also at the bottom of the timeline, where the timeline leaves room for it.
TEST(SequencerScrolling, GlidesStopWithAWholeRowAtTheTop) {
    const std::vector<double> even{0, 106, 212, 318};
    const std::vector<double> uneven{0, 106, 306}; // the second row is 200 high
    const struct {
        const char* what;
        std::vector<double> tops;
        double rowsHeight, visibleY, visibleHeight;
        Rect clip;
        // Coming from the top, the last clip ends at 422, so plain gliding would stop at 422 - 158
        // = 264, in the middle of a row; the next row top is 318. In the last case that step is
        // not taken: 304 - 158 = 146, but the next top, 306, would push the clip out of view.
        double y;
    } cases[] = {
        {"the last row, from the top", even, 424, 0, 158, Rect{0, 320, 100, 102}, 318},
        {"a middle row, from the top", even, 424, 0, 158, Rect{0, 214, 100, 102}, 212},
        {"the first row, from below", even, 424, 300, 158, Rect{0, 2, 100, 102}, 0},
        {"the second row, from below", even, 424, 300, 158, Rect{0, 108, 100, 102}, 106},
        {"three rows, taller than the view", even, 424, 0, 158, Rect{0, 108, 100, 314}, 318},
        {"a view taller than the rows", even, 424, 0, 500, Rect{0, 320, 100, 102}, 0},
        {"a view of exactly two rows", even, 424, 0, 212, Rect{0, 320, 100, 102}, 212},
        {"after a tall row", uneven, 412, 0, 158, Rect{0, 308, 100, 102}, 306},
        {"a clip taller than the view, in a tall row", uneven, 412, 0, 158, Rect{0, 108, 100, 196}, 146},
    };
    for (const auto& c : cases) {
        const Rect visible{0, c.visibleY, 600, c.visibleHeight};
        // Without the added room the limit below would be 424 - 158 = 266, and the last row's top
        // at 318 could not be reached.
        const double height = scrolling::wholeRowsTimelineHeight(c.rowsHeight, c.visibleHeight, c.tops);
        const Rect asked = scrolling::wholeRowsGlideRect(c.clip, visible, c.tops);
        const Point stop = glide::constrainScrollPoint(glide::targetForRect(visible, visible.size, asked),
                                                       Size{600, height}, visible.size);
        EXPECT_EQ(stop.y, c.y) << c.what;
        // A clip taller than the view cannot be shown whole, so only its stopping point is
        // checked.
        if (c.clip.height() <= c.visibleHeight) {
            EXPECT_GE(c.clip.minY(), stop.y) << c.what;
            EXPECT_LE(c.clip.maxY(), stop.y + c.visibleHeight) << c.what;
        }
    }
}

// The last page starts at the first row top from which the remaining rows fit. For a view of 158
// that is the first top at or after 424 - 158 = 266, namely 318, and 318 + 158 = 476.
TEST(SequencerScrolling, TheTimelineLeavesRoomForAWholeRowAtTheTopOfItsLastPage) {
    const std::vector<double> tops{0, 106, 212, 318};
    const struct {
        double rowsHeight, visibleHeight, height;
    } cases[] = {
        {424, 158, 476}, // scrolled down fully, the last row starts the view
        {424, 212, 424}, // two whole rows fit exactly: no room added
        {424, 500, 500},
        {0, 300, 300},
    };
    // Without rows there are no tops either; the height must then come from the view alone.
    for (const auto& c : cases)
        EXPECT_EQ(scrolling::wholeRowsTimelineHeight(c.rowsHeight, c.visibleHeight,
                                                     c.rowsHeight > 0 ? tops : std::vector<double>{}),
                  c.height)
            << c.rowsHeight << " in " << c.visibleHeight;
}

} // namespace
} // namespace vtl
