// While an export holds the composition still, an object's own setters and those of its keyframes
// change nothing either: whatever path a change takes, the export reads what it started with.

#include "editing/ExportFreeze.h"

#include "model/CompositionBaseTriggeredState.h"
#include "model/CompositionRectangularState.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "platform/foundation/Log.h"
#include "support/TimeMoveKeyForTests.h"

#include <functional>
#include <gtest/gtest.h>

namespace vtl {
namespace {

class ExportFreezeTest : public test::ModelFixture {
protected:
    ExportFreezeTest() {
        container()->addObject(clip);
        // The range lies inside the clip's 0 to 2, and the state is kept in a member so a case can
        // change its end later.
        auto zoom = makeModelObject<CompositionBaseTriggeredState>(0.5, 1.5);
        clip->addTriggeredState(zoom);
        triggered = zoom;
        settle();
    }
    std::shared_ptr<CompositionObjectsContainer> root() { return document.objectsContainer(); }
    // The cast is dereferenced at once, so this relies on the clip's noneAnimationState being a
    // CompositionRectangularState.
    CompositionRectangularState& baseState() {
        return *std::dynamic_pointer_cast<CompositionRectangularState>(clip->noneAnimationState());
    }

    std::shared_ptr<CompositionRectangularObject> clip = makeObject(0, 2);
    std::shared_ptr<CompositionBaseTriggeredState> triggered;
};

TEST_F(ExportFreezeTest, ObjectAndKeyframeSettersChangeNothingDuringAnExport) {
    struct Case {
        const char* name;
        // Stored as a function because each change runs twice, first under the freeze and then
        // without it.
        std::function<void()> change;
    };
    // The rows share one clip and are not undone, so each starts from what the earlier ones left.
    // A new row needs values that differ from the state at that point, or its second run would
    // leave the archive as it was.
    const std::vector<Case> cases = {
        {"opacity", [&] { clip->setOpacity(0.25f, 1); }},
        {"position", [&] { clip->setXPosition(40, 1); }},
        {"rect", [&] { clip->setRect(Rect(5, 6, 70, 80), 1); }},
        {"start time", [&] { clip->setStartTime(vtl::test::timeMoveKey(), 0.5); }},
        {"end time", [&] { clip->setEndTime(vtl::test::timeMoveKey(), 3); }},
        {"start and end", [&] { clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 0.25, 1.75); }},
        {"keyframe opacity", [&] { baseState().setOpacity(0.5f); }},
        {"keyframe rect", [&] { baseState().setRect(Rect(1, 2, 30, 40)); }},
        {"triggered range", [&] { triggered->setEndTime(1.9); }},
        {"new triggered state",
         [&] { clip->addTriggeredState(makeModelObject<CompositionBaseTriggeredState>(1.6, 1.9)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each row, since the row before has changed the composition.
        const PlistBytes before = test::archiveOf(root());
        {
            // The inner scope ends the freeze before the second run of the change.
            ExportFreeze freeze(root());
            const int assertionsBefore = assertionFailureCount();
            c.change();
            EXPECT_GT(assertionFailureCount(), assertionsBefore)
                << "a change during an export is a programming error";
            // Comparing whole archives also catches a change to any other archived part of the
            // composition, not just the property being set.
            EXPECT_EQ(test::archiveOf(root()), before);
        }
        // Once the export is over the same change goes through: the refusal was the freeze's.
        c.change();
        // Without this check a setter that did nothing at all would pass the frozen half.
        EXPECT_NE(test::archiveOf(root()), before);
        settle();
    }
}

} // namespace
} // namespace vtl
