/*
 * Tests what inspector groups have in common and then the geometry groups built on it. The first
 * fixture records hook calls and model reads, and shows which notifications refresh a group. The
 * second edits a rectangle's position, size, rotation, opacity and corner radius through real
 * controllers, checking that an accepted edit is one undo step and a refused one leaves no trace.
 * A group gets its object, time and document in that order before it is used. Gestures that span
 * several passes must leave no undo group open, however they end.
 */
#include "editing/EditingState.h"
#include "inspector/InspectorGroupPlan.h"
#include "inspector/InspectorGroupViewController.h"
#include "inspector/InspectorNumberInput.h"
#include "inspector/ObjectCornerRadiusPropertyViewController.h"
#include "inspector/ObjectFramePropertiesViewController.h"
#include "inspector/ObjectFrameRectPropertiesViewController.h"
#include "inspector/TranslationPropertiesViewController.h"
#include "model/CompositionModelNotifications.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "support/InspectorTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vtl {
namespace {

// Holds two objects in the composition, so a test can tell a change to the group's object from a
// change to its neighbour. Both are built by their member initialisers before the constructor body
// adds them.
class InspectorGroupBase : public test::ModelFixture {
protected:
    InspectorGroupBase() {
        container()->addObject(a);
        container()->addObject(b);
        settle();
    }
    // Sets a group up and then clears its records, so a test counts only the hooks and reads that
    // come after setup. The object may be null, which gives a group that shows nothing.
    std::unique_ptr<test::RecordingGroupController>
    makeGroup(const std::shared_ptr<CompositionBaseObject>& object) {
        auto group = std::make_unique<test::RecordingGroupController>(
            *inspectorGroupSpecForPropertyName("TranslationPropertiesView.nib"));
        group->setCurrentObject(object);
        group->setCurrentTime(0);
        group->setCompositionDocument(container(), &editing);
        group->calls.clear();
        group->reads = 0;
        return group;
    }
    // Posts the change as the model would, with the container as sender. The tests read their
    // counters straight after, so the refresh has to happen during the post.
    static void postChanged(CompositionObjectsContainer* sender,
                            std::shared_ptr<CompositionBaseObject> changed) {
        NotificationUserInfo info;
        // With a null object the key is left out altogether, which listeners take to mean that any
        // object may have changed.
        if (changed) info[compositionChangedObjectKey] = changed;
        NotificationCenter::defaultCenter().post(objectChangedNotificationName, sender, info);
    }

    EditingState editing;
    std::shared_ptr<CompositionRectangularObject> a = makeObject(0, 10);
    std::shared_ptr<CompositionRectangularObject> b = makeObject(0, 10);
};

TEST_F(InspectorGroupBase, HooksRunInThePanesOrder) {
    test::RecordingGroupController group(*inspectorGroupSpecForPropertyName("TranslationPropertiesView.nib"));
    group.setCurrentObject(a);
    group.setCurrentTime(2);
    group.setCompositionDocument(container(), &editing);
    group.setupComplete();
    group.setCurrentObject(nullptr);
    group.tearDown();
    // Observers are installed twice before setup completes. Setting the object to null reports the
    // change but installs none, so no install follows the second currentObjectChanged.
    EXPECT_EQ(group.calls, (std::vector<std::string>{"currentObjectChanged", "installObjectObservers",
                                                     "installObjectObservers", "setupComplete",
                                                     "currentObjectChanged", "tearDown"}));
}

TEST_F(InspectorGroupBase, ObjectChangedRefreshesOnlyTheGroupsOfThatObject) {
    auto ofA = makeGroup(a);
    auto ofNothing = makeGroup(nullptr);
    struct Case {
        const char* what;
        CompositionObjectsContainer* sender;
        std::shared_ptr<CompositionBaseObject> changed;
        int readsOfA;
        int readsOfNothing;
    };
    CompositionDocument otherDocument;
    // The last case names the group's own object but comes from another container: the sender has
    // to match as well as the object. The group without an object stays at zero reads even when no
    // object is named.
    const Case cases[] = {
        {"another object", container(), b, 0, 0},
        {"the group's object", container(), a, 1, 0},
        {"no object named", container(), nullptr, 1, 0},
        {"another composition", otherDocument.objectsContainer().get(), a, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both counters restart for each case, so the expected numbers are per post and not
        // running totals.
        ofA->reads = ofNothing->reads = 0;
        postChanged(c.sender, c.changed);
        EXPECT_EQ(ofA->reads, c.readsOfA);
        EXPECT_EQ(ofNothing->reads, c.readsOfNothing);
    }
}

TEST_F(InspectorGroupBase, UndoAndRedoRefreshEveryGroupWithAnObject) {
    auto group = makeGroup(a);
    a->setXPosition(40, 0);
    // Ends the pass so that the edit is a finished step, then the counter is cleared to leave out
    // the reads the edit itself caused.
    endPass();
    group->reads = 0;
    undoManager().undo();
    // At least one read is asked for, not exactly one, since an undo may refresh a group more than
    // once.
    EXPECT_GE(group->reads, 1);
    const int afterUndo = group->reads;
    undoManager().redo();
    EXPECT_GT(group->reads, afterUndo);
}

TEST_F(InspectorGroupBase, DroppingTheObjectKeepsTheDocumentsObservers) {
    auto group = makeGroup(a);
    group->removeObservers();
    group->reads = 0;
    postChanged(container(), a);
    EXPECT_EQ(group->reads, 1) << "the object's observers went, the document's stayed";
}

// The whole text has to be a finite number, apart from surrounding spaces. "12px" is refused and
// not cut to 12, and "1e999" is refused because it exceeds the range of a double.
TEST_F(InspectorGroupBase, TypedNumbers) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12", 12.0},
        {" 12.5 ", 12.5},
        {"-3", -3.0},
        {"+4", 4.0},
        {"1e2", 100.0},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12px", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"1e999", std::nullopt},
        {"1..2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInspectorNumber(c.text), c.value);
    }
}

class GeometryGroups : public InspectorGroupBase {
protected:
    // Sets up a controller of the given type for the first object. The nib name must be one the
    // group plan knows, because the result of the lookup is dereferenced unchecked.
    template <typename Controller> std::unique_ptr<Controller> make(const char* nib, double time = 0) {
        auto group = std::make_unique<Controller>(*inspectorGroupSpecForPropertyName(nib));
        group->setCurrentObject(a);
        group->setCurrentTime(time);
        group->setCompositionDocument(container(), &editing);
        return group;
    }
    test::UndoRoundTrip roundTrip{undoManager(), document.objectsContainer()};
};

TEST_F(GeometryGroups, EachActionIsOneUndoStep) {
    auto position = make<TranslationPropertiesViewController>("TranslationPropertiesView.nib");
    auto frame = make<ObjectFramePropertiesViewController>("ObjectFramePropertiesView.nib");
    auto size = make<ObjectFrameRectPropertiesViewController>("ObjectFrameRectProperties.nib");
    // Scaling needs a natural size, which only pictures have; a rectangle has none.
    auto corner = make<ObjectCornerRadiusPropertyViewController>("ObjectCornerRadiusPropertyView.nib");
    // The action makes the edit and shown reads the same group back. Radius, rotation and opacity
    // are compared with a tolerance, the others exactly.
    struct Case {
        const char* what;
        std::function<Status()> action;
        std::function<bool()> shown;
    };
    const Case cases[] = {
        // Before the size shrinks: the radius is capped at half the shorter side.
        {"corner radius", [&] { return corner->radiusChanged(12); },
         [&] { return std::abs(corner->values().radius - 12) < 1e-6; }},
        {"x", [&] { return position->xChanged(123); }, [&] { return position->values().x == 123; }},
        {"y", [&] { return position->yChanged(-45); }, [&] { return position->values().y == -45; }},
        {"rotation", [&] { return frame->rotationChanged(30); },
         [&] { return std::abs(frame->values().rotationDegrees - 30) < 1e-4; }},
        {"opacity", [&] { return frame->opacityChanged(0.25); },
         [&] { return std::abs(frame->values().opacity - 0.25) < 1e-6; }},
        {"width", [&] { return size->widthChanged(321); }, [&] { return size->values().width == 321; }},
        {"height", [&] { return size->heightChanged(2); }, [&] { return size->values().height == 2; }},
    };
    // The cases share one object and are not reset, so their order counts. Once the height is 2
    // the radius is capped at 1, and a radius of 12 could no longer be kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        roundTrip.check(c.what, [&] { EXPECT_TRUE(c.action()); });
        EXPECT_TRUE(c.shown()) << "the group shows the value the model kept";
    }
}

TEST_F(GeometryGroups, RefusedValuesChangeNothing) {
    auto position = make<TranslationPropertiesViewController>("TranslationPropertiesView.nib");
    auto size = make<ObjectFrameRectPropertiesViewController>("ObjectFrameRectProperties.nib");
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::function<Status()> action;
    };
    // The lower limit for a side is 2 and is itself allowed: 1.99 is refused here, while the test
    // above sets a height of 2.
    const Case cases[] = {
        {"x NaN", [&] { return position->xChanged(nan); }},
        {"y infinite", [&] { return position->yChanged(-inf); }},
        {"width below 2", [&] { return size->widthChanged(1.99); }},
        {"height 0", [&] { return size->heightChanged(0); }},
        {"width NaN", [&] { return size->widthChanged(nan); }},
    };
    // Comparing the archive of the whole container catches a change to any archived property, not
    // just the one the case aimed at. It is taken after the groups are made, so their setup does
    // not count.
    const PlistBytes before = test::archiveOf(document.objectsContainer());
    const TranslationPropertiesViewController::Values shown = position->values();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.action());
        // Gives a change that was wrongly recorded the chance to become a step before the count is
        // read.
        endPass();
        EXPECT_EQ(undoManager().undoStepCount(), 0u);
        EXPECT_EQ(test::archiveOf(document.objectsContainer()), before);
    }
    // This also fails if NaN had reached the group, because NaN is not equal to anything.
    EXPECT_EQ(position->values().x, shown.x);
}

TEST_F(GeometryGroups, AnObjectThatLeftTheCompositionTakesNoEdits) {
    auto position = make<TranslationPropertiesViewController>("TranslationPropertiesView.nib");
    // The fixture still owns the object, so the controller refers to a live object that is merely
    // no longer part of the composition.
    container()->removeObject(a.get());
    settle();
    EXPECT_FALSE(position->xChanged(50));
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
}

// A slider drag: its edits span event-loop passes and still undo as one named step.
TEST_F(GeometryGroups, AContinuousEditIsOneNamedUndoStep) {
    auto frame = make<ObjectFramePropertiesViewController>("ObjectFramePropertiesView.nib");
    const double before = a->opacityForTime(0);
    frame->beginContinuousEdit();
    for (double opacity : {0.8, 0.5, 0.3}) {
        EXPECT_TRUE(frame->opacityChanged(opacity));
        // A pass ends between the edits, which would normally close a step. The open gesture has
        // to hold the three edits together until endContinuousEdit.
        endPass();
        EXPECT_NEAR(a->opacityForTime(0), opacity, 1e-6) << "each edit shows at once";
    }
    frame->endContinuousEdit();
    endPass();
    // Level 0 means that the group opened for the gesture has been closed again.
    EXPECT_EQ(undoManager().groupingLevel(), 0);
    ASSERT_EQ(undoManager().undoStepCount(), 1u);
    EXPECT_EQ(undoManager().undoActionName(), "Opacity");
    undoManager().undo();
    // A single undo goes from 0.3 back past 0.5 and 0.8 to the opacity before the drag.
    EXPECT_NEAR(a->opacityForTime(0), before, 1e-6);
}

// Whatever cuts a gesture short, no undo group is left open behind it.
TEST_F(GeometryGroups, AContinuousEditCutShortLeavesNoGroupOpen) {
    struct Case {
        const char* what;
        // Takes the owning pointer by reference, so that the last case can destroy the controller
        // itself.
        std::function<void(std::unique_ptr<ObjectFramePropertiesViewController>&)> interrupt;
    };
    const Case cases[] = {
        {"an undo in the middle", [&](auto&) { undoManager().undo(); }},
        {"another object", [&](auto& group) { group->setCurrentObject(b); }},
        {"the document closing", [&](auto& group) { group->setCompositionDocument(nullptr, nullptr); }},
        {"the group discarded", [&](auto& group) { group.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settle();
        auto frame = make<ObjectFramePropertiesViewController>("ObjectFramePropertiesView.nib");
        frame->beginContinuousEdit();
        EXPECT_TRUE(frame->opacityChanged(0.7));
        endPass();
        c.interrupt(frame);
        // The controller is gone only in the last case. In the others the slider keeps sending
        // after the interruption, as a drag still in progress would, and that late edit may or may
        // not be accepted.
        if (frame) {
            (void)frame->opacityChanged(0.6);
            // Ending a gesture that was already cut short must not close a second time; the level
            // has to come out at exactly 0.
            frame->endContinuousEdit();
        }
        endPass();
        EXPECT_EQ(undoManager().groupingLevel(), 0);
        EXPECT_TRUE(undoManager().canUndo());
    }
}

TEST_F(GeometryGroups, WhilePlayingAnAnimatedObjectFollowsTheTime) {
    addKeyframe(*a, 0, 1.0f);
    addKeyframe(*a, 10, 0.0f);
    a->setAnimationEnabled(true);
    settle();
    auto frame = make<ObjectFramePropertiesViewController>("ObjectFramePropertiesView.nib");
    editing.setIsPlaying(true);
    // Opacity runs from 1 at time 0 to 0 at time 10, so time 5 gives 1 - 5/10 = 0.5. The group was
    // made at time 0, where it would show 1, so the value proves that it followed.
    frame->setCurrentTime(5, true);
    EXPECT_NEAR(frame->values().opacity, 0.5, 1e-3);
}

} // namespace
} // namespace vtl
