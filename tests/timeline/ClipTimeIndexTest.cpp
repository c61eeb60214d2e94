/*
 * Holds an index of clips by track and time to the answers of a plain scan over the same track.
 * The fixture fills the container and the set of left-out clips first, and each test then builds
 * its index from that finished state. The index and the scan share the left-out set, and lists are
 * compared unsorted, so a query must return the same clips in the same order. A second test covers
 * the index's other answer, an object's place in the container.
 */
#include "editing/timeline/ClipTimeIndex.h"

#include "support/ClipEditingFixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace vtl {
namespace {

using test::ClipEditingFixture;

// Clips on three tracks at times drawn from a fixed seed: crowded, touching, inside one another,
// of no length, joined by transitions; every seventh left out of the index.
class ClipTimeIndexTest : public ClipEditingFixture {
protected:
    ClipTimeIndexTest() {
        // The fixed seed repeats the same clips on every run. Starts fall on quarter seconds from
        // 0 to 19.75 and lengths on half seconds up to 2.5, which doubles hold exactly, so edges
        // can be compared without a tolerance.
        std::mt19937 draw(20240611);
        std::shared_ptr<CompositionRectangularObject> previous;
        for (int i = 0; i < 150; ++i) {
            const double start = double(draw() % 80) / 4;
            const double length = double(draw() % 6) / 2;
            auto made = clip(start, start + length, int32_t(draw() % 3));
            if (previous && previous->containerTrack() == made->containerTrack() && i % 11 == 0)
                transition(previous, made);
            previous = made;
            if (i % 7 == 0) leftOut.insert(made.get());
        }
        settle();
    }

    // What a scan of the track's clips in their order finds.
    ObjectList scan(int32_t trackNumber, const std::function<bool(double start, double end)>& accepts) {
        ObjectList found;
        // Clips are drawn for tracks 0 to 2, so asking for track 3 gives null here and the
        // expected answer is an empty list.
        const auto track = container()->trackByNumber(trackNumber, TrackCreation::Never);
        if (!track) return found;
        for (const auto& other : track->clips())
            if (!leftOut.count(other.get()) && accepts(other->snapStartTime(), other->snapEndTime()))
                found.push_back(other);
        return found;
    }

    ObjectPointerSet leftOut;
};

TEST_F(ClipTimeIndexTest, AnswersWhatAScanOfTheTracksClipsFinds) {
    const ClipTimeIndex index(*container(), leftOut);
    // Every quarter second, the clips' own edges among them, and a track that does not exist.
    for (int32_t track = 0; track <= 3; ++track) {
        for (double t = -1; t <= 22; t += 0.25) {
            SCOPED_TRACE(::testing::Message() << "track " << track << " at " << t);
            // Both edges are excluded: a clip from 2 to 4 s contains 3 but neither 2 nor 4, and a
            // clip of no length contains nothing.
            EXPECT_EQ(index.containing(track, t),
                      scan(track, [t](double s, double e) { return s < t && e > t; }));
            for (const double width : {0.0, 1.5, -1.0}) {
                const double s = t, e = t + width;
                // Touching counts as meeting: a clip from 3 to 5 s meets a range starting at 5.
                // With width -1 the range 5 to 4 admits no start, so only clips holding 5 are
                // found.
                EXPECT_EQ(index.meeting(track, s, e), scan(track,
                                                           [s, e](double os, double oe) {
                                                               return (os >= s && os <= e) ||
                                                                      (s >= os && s <= oe);
                                                           }))
                    << "width " << width;
            }
            // The window is open: at t = 5 a start at 3.25 is found, one at 3 or 7 is not.
            EXPECT_EQ(index.startingWithin(track, t - 2, t + 2),
                      scan(track, [t](double s, double) { return s > t - 2 && s < t + 2; }));
            EXPECT_EQ(index.endingWithin(track, t - 2, t + 2),
                      scan(track, [t](double, double e) { return e > t - 2 && e < t + 2; }));
        }
    }
}

TEST_F(ClipTimeIndexTest, ContainerOrderIsThePlaceAmongTheObjects) {
    const ClipTimeIndex index(*container());
    const ObjectList& order = container()->objectsIgnoringVisibility();
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(index.containerOrder(*order[i]), i);
    const auto elsewhere = makeObject(0, 1);
    EXPECT_EQ(index.containerOrder(*elsewhere), order.size()) << "an object not there comes last";
}

} // namespace
} // namespace vtl
