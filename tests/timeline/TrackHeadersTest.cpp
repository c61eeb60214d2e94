/*
 * Checks how track headers are pressed and dragged to reorder tracks. The rules come first, as
 * plain functions over rectangles written out by hand: where a dragged header goes, which row a y
 * lies in, and which switch a point hits. The drag then runs on a real container with three filled
 * tracks and an empty last one. It starts with its constructor, takes events through dragged(),
 * and ends in released() or in its destructor. The tests read the track numbers of the clips and
 * the count of undo steps.
 */
#include "timeline/TrackHeaders.h"

#include "model/CompositionObjectsContainer.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "timeline/SequencerGeometry.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using trackheaders::HeaderHit;
using trackheaders::reorderTarget;

// Four rows of 106 points, as the timeline has them collapsed.
std::vector<Rect> fourRows() {
    return {{0, 0, 34, 106}, {0, 106, 34, 106}, {0, 212, 34, 106}, {0, 318, 34, 106}};
}

TEST(TrackHeaderRules, ReorderTargetMovesOnePlaceAndNeverIntoTheLastRow) {
    struct Case {
        const char* what;
        int32_t track;
        double centreY;
        std::optional<int32_t> expected;
    };
    // The rows' middles lie at 53, 159, 265 and 371. Track 2 at 150 is above 159 and goes to 1;
    // track 1 at 270 is below 265 and goes to 2, while at 200 it has passed neither neighbour's
    // middle. Track 2 at 400 is past 371 but stays, as the last row takes no track.
    const Case cases[] = {
        {"the first header dragged up", 0, -500, std::nullopt},
        {"above the middle of the row above", 2, 150, 1},
        {"far above: still one place", 3, 0, 2},
        {"below the middle of the row below", 1, 270, 2},
        {"the one above the last dragged down", 2, 400, std::nullopt},
        {"not past a middle", 1, 200, std::nullopt},
        {"a track the rows do not have", 7, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reorderTarget(c.track, c.centreY, fourRows()), c.expected);
    }
}

TEST(TrackHeaderRules, TrackIndexAtYIsNotFoundBelowTheLastRowOrWithoutRows) {
    EXPECT_EQ(trackheaders::trackIndexAtY({}, 0), std::nullopt);
    EXPECT_EQ(trackheaders::trackIndexAtY(fourRows(), 0), 0u);
    EXPECT_EQ(trackheaders::trackIndexAtY(fourRows(), 106), 0u) << "a shared edge belongs to the upper row";
    EXPECT_EQ(trackheaders::trackIndexAtY(fourRows(), 300), 2u);
    // The last row ends at 318 + 106 = 424, so half a point further down there is no row.
    EXPECT_EQ(trackheaders::trackIndexAtY(fourRows(), 424.5), std::nullopt);
}

TEST(TrackHeaderRules, PressesOnTheEyeAndLockAreTheirs) {
    // A 20-point image centred in the 34-point header covers x 7 to 27, and the eye's covers y
    // 16.5 to 36.5. So (2, 26) is at the eye's height but left of its image, and (17, 53) is on
    // the handle, which counts as elsewhere.
    const Rect header{0, 0, 34, 106};
    const Size image{20, 20};
    struct Case {
        Point point;
        HeaderHit expected;
    };
    // Bands: eye 13.25-39.75, handle 39.75-66.25, lock 66.25-92.75; the images are centred in them.
    const Case cases[] = {
        {{17, 26}, HeaderHit::Eye},      {{17, 53}, HeaderHit::Elsewhere}, {{17, 79}, HeaderHit::Lock},
        {{2, 26}, HeaderHit::Elsewhere}, {{17, 5}, HeaderHit::Elsewhere},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trackheaders::hitTest(header, image, c.point), c.expected) << c.point.x << "," << c.point.y;
}

class TrackHeaderDragTest : public test::ModelFixture {
protected:
    TrackHeaderDragTest() {
        // Three tracks with a clip each, and the empty last row.
        for (int32_t number = 0; number < 3; ++number) {
            auto clip = makeObject(0, 2);
            container()->addObject(clip);
            // Clip n goes on track n, so trackOf(n) starts out as n and a later difference shows a
            // move.
            clip->setContainerTrack(container()->trackByNumber(number));
            clips.push_back(clip);
        }
        container()->increaseNumberOfTracksTo(4);
        settle();
    }
    std::shared_ptr<CompositionObjectsContainer> root() { return document.objectsContainer(); }
    // Gives the drag a function and not a list: after each move the rows are read again from the
    // container.
    TrackHeaderDrag::Rows rows() {
        return [this] {
            std::vector<Rect> result;
            for (int32_t number = 0; number < static_cast<int32_t>(container()->countOfTracks()); ++number)
                if (auto row = SequencerGeometry::rowOfTrack(*container(), number)) result.push_back(*row);
            return result;
        };
    }
    // Follows a track by the clip on it, since the numbers change as tracks are reordered.
    int32_t trackOf(std::size_t clip) const { return clips[clip]->containerTrack()->trackNumber(); }
    static GestureEvent at(double y) { return GestureEvent{Point{17, y}}; }

    std::vector<std::shared_ptr<CompositionRectangularObject>> clips;
};

TEST_F(TrackHeaderDragTest, ADragAcrossSeveralRowsMovesOnePlacePerEventAndIsOneStep) {
    const double top2 = SequencerGeometry::rowOfTrack(*container(), 2)->minY();
    test::UndoRoundTrip roundTrip(undoManager(), root());
    roundTrip.check("drag the third track to the top", [&] {
        TrackHeaderDrag drag(*container(), 2, at(top2 + 50), rows());
        // The pointer goes to y 10 at once and stays there, but each event moves one place: from 2
        // to 1, then from 1 to 0. The third finds no row above.
        drag.dragged(at(10));
        EXPECT_EQ(trackOf(2), 1) << "one place for the first event";
        drag.dragged(at(10));
        EXPECT_EQ(trackOf(2), 0);
        drag.dragged(at(10));
        EXPECT_EQ(trackOf(2), 0) << "the first track does not move up";
        drag.released();
    });
    // The two tracks passed on the way have each moved down by one.
    EXPECT_EQ(trackOf(0), 1);
    EXPECT_EQ(trackOf(1), 2);
}

TEST_F(TrackHeaderDragTest, ADragThatMovesNothingLeavesNoStep) {
    {
        TrackHeaderDrag drag(*container(), 2, at(250), rows());
        EXPECT_TRUE(drag.isActive());
        // The track above the empty last row does not move down into it.
        drag.dragged(at(1000));
        drag.released();
        EXPECT_FALSE(drag.isActive());
    }
    // The pass ends before the count, so that a step the drag had left open would show.
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
    EXPECT_EQ(trackOf(2), 2);
}

TEST_F(TrackHeaderDragTest, ALostGrabEndsTheDragAsARelease) {
    {
        // Nothing calls released() here. Leaving the scope destroys the drag, and the move has to
        // stand as one step that can be undone, just as after a release.
        TrackHeaderDrag drag(*container(), 0, at(50), rows());
        drag.dragged(at(200));
    }
    endPass();
    EXPECT_EQ(trackOf(0), 1);
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
    undoManager().undo();
    EXPECT_EQ(trackOf(0), 0);
}

} // namespace
} // namespace vtl
