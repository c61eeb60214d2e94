/*
 * Checks the mapping between model and pixels: clip rectangles, the row under a given y, the size
 * the timeline needs, and the limits of the time scale. Rows are stacked from track 0 at y 0
 * upwards in y, 106 px high unless a track has its own height. The tests change a track's height,
 * have the container recompute its heights and then query the geometry, so the expected numbers
 * follow from the rows below a clip.
 */
#include "timeline/SequencerGeometry.h"

#include "model/support/ModelFixture.h"
#include "platform/foundation/Log.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vtl {
namespace {

class SequencerGeometryTest : public test::ModelFixture {
protected:
    // The first clip takes track 0 from 0 to 10 s; the second overlaps it and so lies on track 1.
    void addTwoTracks() {
        first = makeObject(0, 10);
        second = makeObject(2, 5);
        container()->addObject(first);
        container()->addObject(second);
        // ASSERT_EQ returns from the enclosing function without a value, so this set-up has to be
        // a void method and cannot move into the constructor.
        ASSERT_EQ(second->containerTrack()->trackNumber(), 1);
    }

    SequencerGeometry geometry;
    std::shared_ptr<CompositionRectangularObject> first;
    std::shared_ptr<CompositionRectangularObject> second;
};

TEST_F(SequencerGeometryTest, ClipRectanglesSitInTheirRowsTwoPixelsInFromTopAndBottom) {
    addTwoTracks();
    EXPECT_EQ(geometry.rectForObject(*container(), *second, ClipRectPart::WholeClip),
              (Rect{120, 108, 180, 102}));
    // The whole clip is the row less 2 px at top and bottom: 106 + 2 = 108, 102 high. The body
    // leaves out another 16 px at the low-y side and 10 at the other, so 124 and 76.
    EXPECT_EQ(geometry.rectForObject(*container(), *second, ClipRectPart::BodyOnly),
              (Rect{120, 124, 180, 76}));
    // The view is 10 px wider than the clip on either side, while its height stays the same.
    EXPECT_EQ(SequencerGeometry::clipViewFrame(Rect{120, 108, 180, 102}), (Rect{110, 108, 200, 102}));

    // An expanded row below moves the rows above it down.
    container()->trackByNumber(0)->setHeightInSequencer(200);
    container()->recomputeAllTrackHeights();
    EXPECT_EQ(geometry.rectForObject(*container(), *second, ClipRectPart::WholeClip),
              (Rect{120, 202, 180, 102}));
    EXPECT_EQ(geometry.rectForObject(*container(), *first, ClipRectPart::WholeClip), (Rect{0, 2, 600, 196}));
}

TEST_F(SequencerGeometryTest, EmptyClipsAndRowsGiveTheZeroRectangle) {
    addTwoTracks();
    const struct {
        const char* what;
        double start, duration;
        int32_t track;
        ClipRectPart part;
    } cases[] = {
        {"zero duration", 3, 0, 0, ClipRectPart::WholeClip},
        {"negative duration", 3, -1, 0, ClipRectPart::WholeClip},
        {"sub-pixel width still shows", 3, 0.001, 0, ClipRectPart::WholeClip},
    };
    // Matched to cases by index, so both arrays must keep the same order.
    const Rect expected[] = {Rect{}, Rect{}, Rect{180, 2, 1, 102}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(geometry.objectRect(*container(), c.start, c.duration, c.track, c.part, nullptr,
                                      ClipRowSource::TrackNumber),
                  expected[i])
            << c.what;
    }
    // A row too low for a body without its bars.
    container()->trackByNumber(0)->setHeightInSequencer(20);
    container()->recomputeAllTrackHeights();
    EXPECT_EQ(geometry.rectForObject(*container(), *first, ClipRectPart::BodyOnly), Rect{});
}

TEST_F(SequencerGeometryTest, ByTrackNumberAMissingTrackTakesTheOneBelowIt) {
    addTwoTracks();
    // Works as a count: the existing tracks are numbered 0 to count - 1, and count itself is the
    // first number without a row.
    const int32_t count = container()->uncachedMaxTrackID();
    const Rect onTop = geometry.objectRect(*container(), 1, 1, count - 1, ClipRectPart::WholeClip, nullptr,
                                           ClipRowSource::TrackNumber);
    const Rect pastTop = geometry.objectRect(*container(), 1, 1, count, ClipRectPart::WholeClip, nullptr,
                                             ClipRowSource::TrackNumber);
    EXPECT_EQ(pastTop, onTop);
    EXPECT_EQ(onTop.minY(), (count - 1) * 106 + 2);
}

TEST_F(SequencerGeometryTest, RowMappingFollowsRealRowHeights) {
    addTwoTracks();
    const int32_t count = container()->uncachedMaxTrackID();
    const double bottom = count * 106.0;
    const struct {
        double y;
        // A row includes its first y and excludes its end, so 106 already belongs to track 1.
        // Above the last row the answer is count, a track that does not exist yet; a negative y
        // and NaN give 0.
        int32_t track;
    } uniform[] = {{0, 0},          {105.9, 0},   {106, 1},
                   {211.9, 1},      {-5, 0},      {bottom - 1, count - 1},
                   {bottom, count}, {1e9, count}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : uniform)
        EXPECT_EQ(SequencerGeometry::trackIndexAtY(*container(), c.y), c.track) << "y " << c.y;

    container()->trackByNumber(0)->setHeightInSequencer(300);
    container()->recomputeAllTrackHeights();
    const struct {
        double y;
        // Track 0 now ends at 300 and track 1 at 300 + 106 = 406. Dividing y by a fixed row height
        // would put 299 in track 2.
        int32_t track;
    } expanded[] = {{106, 0}, {299, 0}, {300, 1}, {405, 1}, {406, 2}};
    for (const auto& c : expanded)
        EXPECT_EQ(SequencerGeometry::trackIndexAtY(*container(), c.y), c.track) << "expanded, y " << c.y;
    EXPECT_EQ(SequencerGeometry::rowOfTrack(*container(), 1), (Rect{0, 300, 0, 106}));
    // trackIndexAtY() can return count, for which there is no row, so a caller chaining the two
    // must handle the empty result.
    EXPECT_EQ(SequencerGeometry::rowOfTrack(*container(), count), std::nullopt);
}

TEST_F(SequencerGeometryTest, EmptyContainerNeedsNoHeightAndMapsEveryYToTrackZero) {
    ASSERT_EQ(container()->uncachedMaxTrackID(), 0);
    EXPECT_EQ(geometry.requiredSize(*container()), (Size{100, 0}));
    EXPECT_EQ(SequencerGeometry::trackIndexAtY(*container(), 500), 0);
    EXPECT_EQ(SequencerGeometry::timelineFrameSize(geometry.requiredSize(*container()), Size{800, 300}),
              (Size{800, 300}));
}

TEST_F(SequencerGeometryTest, RequiredSizeReachesPastTheLastClipAndCoversEveryRow) {
    auto late = makeObject(20, 30);
    container()->addObject(late);
    const Size required = geometry.requiredSize(*container());
    // The clip ends at 30 s, which is 1800 px, and 100 px of room follow. The same 100 px are the
    // whole width of an empty container.
    EXPECT_EQ(required.width, 1900);
    EXPECT_EQ(required.height, container()->uncachedMaxTrackID() * 106.0);
    // Width and height are chosen separately, each the larger of the required and the visible
    // size.
    EXPECT_EQ(SequencerGeometry::timelineFrameSize(required, Size{800, 2000}), (Size{1900, 2000}));
}

TEST(SequencerTimeScale, ClampsAndReportsChanges) {
    SequencerGeometry geometry;
    EXPECT_EQ(geometry.pixelsPerSecond(), 60);
    const struct {
        double set;
        double expected;
        bool changed;
    } cases[] = {{0.5, 1, true}, {250, 100, true}, {100, 100, false}, {42, 42, true}, {42, 42, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(geometry.setPixelsPerSecond(c.set), c.changed) << c.set;
        EXPECT_EQ(geometry.pixelsPerSecond(), c.expected) << c.set;
    }
    const int failures = assertionFailureCount();
    // NaN fails every comparison, so limiting to a range cannot be relied on to catch it. It is
    // refused, the scale stays at 42 and one assertion failure is counted.
    EXPECT_FALSE(geometry.setPixelsPerSecond(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(geometry.pixelsPerSecond(), 42);
    EXPECT_EQ(assertionFailureCount(), failures + 1);
}

TEST(SequencerTimeScale, StoredScalesThatMakeNoSenseAreIgnored) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double stored;
        // Finite positive values are brought into the range 1 to 100. The others give no value at
        // all; infinity, too, is not cut to 100.
        std::optional<double> used;
    } cases[] = {{40, 40},
                 {0.2, 1},
                 {1e6, 100},
                 {0, std::nullopt},
                 {-3, std::nullopt},
                 {inf, std::nullopt},
                 {-inf, std::nullopt},
                 {std::nan(""), std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(SequencerGeometry::pixelsPerSecondFromArchive(c.stored), c.used) << c.stored;
}

} // namespace
} // namespace vtl
