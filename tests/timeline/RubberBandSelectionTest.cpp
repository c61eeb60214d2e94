/*
 * Drags selection bands across a two-track timeline and checks which clips end up selected. A band
 * is built from its starting point and the earlier selection; dragTo() turns the current point
 * into a selection, a changed flag and usage keys. The caller holds the current selection and
 * passes it in with each drag.
 */
#include "timeline/RubberBandSelection.h"

#include "model/support/ModelFixture.h"
#include "timeline/SequencerGeometry.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

// Two clips: "low" on track 0 from 0 to 10 s, "high" on track 1 from 2 to 5 s (x 120 to 300).
class RubberBandSelectionTest : public test::ModelFixture {
protected:
    RubberBandSelectionTest() {
        // The arguments are start and end, not start and duration. The clip added first gets track
        // 0, which the expected y values rely on.
        low = makeObject(0, 10);
        high = makeObject(2, 5);
        container()->addObject(low);
        container()->addObject(high);
    }

    SequencerGeometry geometry;
    std::shared_ptr<CompositionRectangularObject> low;
    std::shared_ptr<CompositionRectangularObject> high;
};

TEST_F(RubberBandSelectionTest, SelectsTheClipBodiesTheBandMeets) {
    const ObjectList none;
    const ObjectList lowOnly{low};
    const ObjectList both{low, high};
    const struct {
        const char* what;
        Point from, to;
        // Brace initialisation keeps the temporary ObjectList{high} alive as long as cases. Giving
        // this struct a constructor would end that and leave the reference dangling.
        const ObjectList& selection;
    } cases[] = {
        {"within the top 18 px of the upper row", {130, 106}, {290, 123}, none},
        {"reaching the upper body", {130, 106}, {290, 125}, ObjectList{high}},
        {"dragged upwards over both rows", {250, 150}, {100, 50}, both},
        {"in the lower row only", {400, 30}, {500, 60}, lowOnly},
        {"right of every clip", {700, 0}, {800, 200}, none},
    };
    for (const auto& c : cases) {
        RubberBandSelection band(c.from, {});
        const auto outcome = band.dragTo(c.to, *container(), geometry, {});
        EXPECT_EQ(outcome.selection, c.selection) << c.what;
        // The current selection passed in is empty, so the outcome counts as changed exactly when
        // something was selected.
        EXPECT_EQ(outcome.changed, !c.selection.empty()) << c.what;
    }
}

TEST_F(RubberBandSelectionTest, KeepsWhatWasSelectedBeforeAndCountsOnlyNewObjects) {
    RubberBandSelection band(Point{130, 120}, ObjectList{high});
    EXPECT_EQ(band.rect(), (Rect{130, 120, 1, 1}));

    // The band spans y 40 to 120 and stops short of the body of high, which starts at 124. So high
    // stays selected only because it was before, and low alone yields a usage key.
    auto outcome = band.dragTo(Point{400, 40}, *container(), geometry, ObjectList{high});
    EXPECT_EQ(outcome.selection, (ObjectList{high, low})); // never twice, however often met
    EXPECT_EQ(band.rect(), (Rect{130, 40, 270, 80}));
    ASSERT_EQ(outcome.usageKeys.size(), 1u);
    EXPECT_EQ(outcome.usageKeys[0], "Recording_Clip_SelectCompositionRectangularObject_Composition");
    EXPECT_TRUE(outcome.changed);

    // The same band again changes nothing.
    outcome = band.dragTo(Point{400, 40}, *container(), geometry, outcome.selection);
    EXPECT_FALSE(outcome.changed);
    EXPECT_TRUE(outcome.usageKeys.empty());
}

} // namespace
} // namespace vtl
