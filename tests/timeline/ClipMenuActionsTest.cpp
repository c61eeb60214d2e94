// What the clip menu's items do: each change one undo step (checked through undo and redo), and
// nothing at all when an undo between opening the menu and choosing took the object or its
// neighbour away.

#include "timeline/ClipMenuActions.h"

#include "editing/timeline/ClipEditingObjects.h"
#include "model/CompositionBaseTriggeredState.h"
#include "model/CompositionUndoManager.h"
#include "objects/CompositionImageObject.h"
#include "support/ClipEditingFixture.h"
#include "timeline/ClipMenuSpec.h"
#include "tracks/CompositionAudioTrackObject.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using test::ClipEditingFixture;

// These tests take an item from the menu, hand it to perform and compare the result, the clips and
// the undo history. An item is built first and performed later, so a test can change the selection
// or the composition in between. Edits that should succeed run inside a round trip check, which
// leaves the edit in force, so the expectations after it read the edited state. Edits that should
// do nothing are judged by an undo step count that stays the same.
class ClipMenuActionsTest : public ClipEditingFixture {
protected:
    // The menu's item for an action, as the clip's button or a right click offers it.
    ClipMenuItem itemFor(const std::shared_ptr<CompositionBaseObject>& object, ClipMenuAction action,
                         ClipMenuOrigin origin = ClipMenuOrigin::MenuButton, int tag = -1) {
        // This must come before the items are built, and it can have a side effect: a right click
        // on an unselected clip selects that clip alone. Tests that need several objects therefore
        // set the selection first.
        const ObjectList objects = clipMenuObjects(object, origin, editing);
        // The first match wins. A negative tag accepts any item with the action, so a caller that
        // wants one particular stretch mode has to pass its tag.
        for (const ClipMenuItem& item : clipMenuItems(object, objects, origin, {}))
            if (item.action == action && (tag < 0 || item.tag == tag)) return item;
        // A fatal assertion can't be used in a function that returns a value, so the failure is
        // only recorded and the caller goes on with an empty item.
        ADD_FAILURE() << "no item for action " << static_cast<int>(action);
        return {};
    }

    // Returns the first transition that belongs to the object, in container order, or null when
    // there is none. For a clip joined on both sides that is just one of the two.
    std::shared_ptr<CompositionBaseObject> transitionOn(const CompositionBaseObject& object) {
        for (const auto& candidate : container()->allObjects())
            if (candidate->isTransition() && detail::belongsToTransition(*candidate, object))
                return candidate;
        return nullptr;
    }

    ClipMenuActions actions{document, editing};
};

TEST_F(ClipMenuActionsTest, NeighbourMovesAreOneStepEach) {
    auto previous = clip(0, 4, 0, "previous");
    auto moved = clip(6, 10, 0, "moved");
    auto picture = clip<CompositionImageObject>(0, 2, 1, "picture");
    auto next = clip(5, 9, 1, "next");
    settle();

    // The gap is 6 - 4 = 2 s and the transition needs 0.5 s of overlap, so the clip travels 2.5 s
    // and starts at 3.5 while its neighbour still ends at 4.
    roundTrip().check("transition to the previous clip across a 2 s gap", [&] {
        EXPECT_EQ(actions.perform(itemFor(moved, ClipMenuAction::TransitionLeft)), ClipMenuResult::Performed);
    });
    EXPECT_NEAR(moved->snapStartTime(), 3.5, 1e-9) << "2.5 s to the left";
    const auto joint = transitionOn(*moved);
    ASSERT_TRUE(joint) << "the 0.5 s overlap became a transition";
    EXPECT_NEAR(joint->snapEndTime() - joint->snapStartTime(), 0.5, 1e-9);

    roundTrip().check("extend to the next clip across a 3 s gap", [&] {
        EXPECT_EQ(actions.perform(itemFor(picture, ClipMenuAction::ExtendRight)), ClipMenuResult::Performed);
    });
    // Only the end moves: the picture goes from 0-2 to 0-5 and stops exactly where its neighbour
    // starts, so there is no overlap to become a transition.
    EXPECT_DOUBLE_EQ(picture->snapEndTime(), 5) << "it touches its neighbour";
    EXPECT_DOUBLE_EQ(picture->snapStartTime(), 0);
    EXPECT_FALSE(transitionOn(*picture));

    // Takes the extension back so the picture is 0-2 again. Without this there would be no gap
    // left for the shift to close.
    undoManager().undo();
    roundTrip().check("shift to the next clip", [&] {
        EXPECT_EQ(actions.perform(itemFor(picture, ClipMenuAction::ShiftRight)), ClipMenuResult::Performed);
    });
    // A shift keeps the length: both ends move by the 3 s gap, from 0-2 to 3-5.
    EXPECT_DOUBLE_EQ(picture->snapStartTime(), 3);
    EXPECT_DOUBLE_EQ(picture->snapEndTime(), 5);
    EXPECT_FALSE(transitionOn(*picture)) << "touching is not overlapping";
}

TEST_F(ClipMenuActionsTest, AnOverlapNoDragCouldMakeIsRefused) {
    auto tiny = clip(0, 0.3, 0, "tiny");
    auto moved = clip(1, 4, 0, "moved");
    settle();
    // The menu still offers the item; the refusal comes when it is performed. An overlap of 0.5 s
    // would put the start at 0.3 - 0.5 = -0.2, before the neighbour begins.
    EXPECT_EQ(actions.perform(itemFor(moved, ClipMenuAction::TransitionLeft)), ClipMenuResult::Refused)
        << "the neighbour is shorter than the overlap";
    EXPECT_DOUBLE_EQ(moved->snapStartTime(), 1);
    // The pass is ended before counting, so that a change made by the refused action would show up
    // as a step.
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
    EXPECT_TRUE(contains(tiny));
}

TEST_F(ClipMenuActionsTest, RemovingAndSeparatingAreOneStepEach) {
    auto a = clip(0, 2, 0), b = clip(3, 5, 0), c = clip(6, 8, 1), kept = clip(0, 2, 2);
    auto owner = clip(0, 4, 3), second = clip(5, 9, 3);
    auto dependent = clip(0, 4, 4), another = clip(0, 4, 5), third = clip(5, 9, 4);
    owner->addDependentTrack(dependent);
    owner->addDependentTrack(another);
    second->addDependentTrack(third);
    settle();

    // The clicked clip must be part of the selection, or the right click would replace the
    // selection and only one clip would be removed.
    editing.setSelectedObjects({a, b, c});
    const ClipMenuItem remove = itemFor(b, ClipMenuAction::RemoveObjects, ClipMenuOrigin::RightClick);
    roundTrip().check("removing a right-click selection",
                      [&] { EXPECT_EQ(actions.perform(remove), ClipMenuResult::Performed); });
    EXPECT_FALSE(contains(a) || contains(b) || contains(c));
    EXPECT_TRUE(contains(kept));

    // Three dependent clips hang on these two owners, two on the first and one on the second, and
    // one choice has to free them all in a single step.
    editing.setSelectedObjects({owner, second});
    const ClipMenuItem separate =
        itemFor(owner, ClipMenuAction::SeparateDependentTracks, ClipMenuOrigin::RightClick);
    roundTrip().check("separating several owners",
                      [&] { EXPECT_EQ(actions.perform(separate), ClipMenuResult::Performed); });
    EXPECT_FALSE(owner->hasDependentTracks() || second->hasDependentTracks());
    EXPECT_FALSE(dependent->isSubtrack());

    // The selection still names the two owners, but the button's menu acts on its own clip alone,
    // which is why the owner is expected to survive.
    const ClipMenuItem justOne = itemFor(kept, ClipMenuAction::RemoveObjects, ClipMenuOrigin::MenuButton);
    roundTrip().check("removing from the button's menu",
                      [&] { EXPECT_EQ(actions.perform(justOne), ClipMenuResult::Performed); });
    EXPECT_FALSE(contains(kept));
    EXPECT_TRUE(contains(owner));
}

TEST_F(ClipMenuActionsTest, ObjectEditsAreOneStepEach) {
    auto object = clip(2, 10, 0), masked = clip(0, 10, 1), mask = clip(0, 10, 2);
    container()->establishMaskRelation(mask, masked);
    settle();
    editing.setCurrentTime(5);
    const PlistDictionary fadeIn{
        {"InsertionTime", PropertyList(int64_t{2})},
        {"Steps",
         PropertyList(PlistArray{
             PropertyList(PlistDictionary{{"Time", PropertyList(0.0)}, {"Alpha", PropertyList(0.0)}}),
             PropertyList(PlistDictionary{{"Time", PropertyList(1.0)}, {"Alpha", PropertyList(1.0)}})})}};
    // Built by hand because itemFor passes no animation catalogue and searches only the top level,
    // so it could not find an item inside the submenu.
    ClipMenuItem animation;
    animation.action = ClipMenuAction::AddAnimation;
    animation.representedObjects = {object};
    animation.animation = std::make_shared<const PlistDictionary>(fadeIn);
    roundTrip().check("an animation from the submenu",
                      [&] { EXPECT_EQ(actions.perform(animation), ClipMenuResult::Performed); });
    ASSERT_EQ(object->states().size(), 2u);
    // State times count from the clip's start: the playhead at 5 minus the start at 2 gives 3. The
    // two steps make two states.
    EXPECT_NEAR(object->states().front()->time(), 3, 1e-9) << "at the playhead, not at the clip's start";

    roundTrip().check("a stretch mode", [&] {
        EXPECT_EQ(
            actions.perform(itemFor(object, ClipMenuAction::SetStretchMode, ClipMenuOrigin::MenuButton, 1)),
            ClipMenuResult::Performed);
    });
    EXPECT_EQ(object->stretchMode(), StretchMode::Scale);
    // The item is fetched again after the change, and choosing the current mode must report a skip
    // rather than a performed edit.
    EXPECT_EQ(actions.perform(itemFor(object, ClipMenuAction::SetStretchMode, ClipMenuOrigin::MenuButton, 1)),
              ClipMenuResult::Skipped)
        << "the mode it has already";

    // The menu offers to switch animations off only because the object was given an animation
    // above; with no animated clip selected it would offer to switch them on and itemFor would
    // fail.
    editing.setSelectedObjects({object, masked});
    roundTrip().check("animations off for the selection", [&] {
        EXPECT_EQ(
            actions.perform(itemFor(object, ClipMenuAction::DisableAnimations, ClipMenuOrigin::RightClick)),
            ClipMenuResult::Performed);
    });
    EXPECT_FALSE(object->isAnimationEnabled());

    // Mask items appear only in the button's menu, so this relies on itemFor's default origin. The
    // relation has to go from both clips, not just the masked one.
    roundTrip().check("removing a mask", [&] {
        EXPECT_EQ(actions.perform(itemFor(masked, ClipMenuAction::RemoveMask)), ClipMenuResult::Performed);
    });
    EXPECT_FALSE(detail::hasMask(*masked));
    EXPECT_FALSE(detail::isAMask(*mask));
}

TEST_F(ClipMenuActionsTest, AnItemWhoseObjectOrNeighbourWentDoesNothing) {
    auto first = clip(0, 2, 0), second = clip(4, 6, 0), owner = clip(0, 4, 1), dependent = clip(0, 4, 2);
    owner->addDependentTrack(dependent);
    settle();
    struct Case {
        const char* what;
        std::shared_ptr<CompositionBaseObject> chosenOn;
        ClipMenuAction action;
        std::shared_ptr<CompositionBaseObject> removedMeanwhile;
    };
    const Case cases[] = {
        {"the clip itself", second, ClipMenuAction::RemoveObjects, second},
        {"the previous clip of a transition", second, ClipMenuAction::TransitionLeft, first},
        {"the previous clip of a shift", second, ClipMenuAction::ShiftLeft, first},
        {"the clip of a stretch mode", second, ClipMenuAction::SetStretchMode, second},
        {"the owner of dependent clips", owner, ClipMenuAction::SeparateDependentTracks, owner},
        {"the dependent clips of their owner", owner, ClipMenuAction::SeparateDependentTracks, dependent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The item is made while everything is still in place, so it names objects that are about
        // to leave. Only the stretch mode needs a tag to pick it out.
        const ClipMenuItem item = itemFor(c.chosenOn, c.action, ClipMenuOrigin::MenuButton,
                                          c.action == ClipMenuAction::SetStretchMode ? 0 : -1);
        // The menu is open while an undo takes the object away.
        container()->removeObject(c.removedMeanwhile.get());
        // Closes the removal as a step of its own, so the count below includes it and the undo at
        // the end of the loop reverts the removal alone.
        endPass();
        const std::size_t steps = undoManager().undoStepCount();
        const double start = second->snapStartTime();
        // The test's shared pointers keep the removed object alive, so the action can't rely on
        // the object's lifetime: it has to notice that the object left the composition.
        EXPECT_EQ(actions.perform(item), ClipMenuResult::Skipped);
        endPass();
        EXPECT_EQ(undoManager().undoStepCount(), steps) << "nothing to undo";
        EXPECT_DOUBLE_EQ(second->snapStartTime(), start);
        // Puts the object back for the next case. The assertion is fatal because later cases use
        // the same clips.
        undoManager().undo();
        ASSERT_TRUE(contains(c.removedMeanwhile));
    }
}

TEST_F(ClipMenuActionsTest, GenerateSnippetHandsTheDocumentTheClipsStillThere) {
    auto a = clip(0, 2, 0), b = clip(3, 5, 0);
    settle();
    editing.setSelectedObjects({a, b});
    ClipMenuItem item = itemFor(a, ClipMenuAction::GenerateSnippet, ClipMenuOrigin::RightClick);
    EXPECT_FALSE(document.canGenerateSnippetFromObjects({a, b})) << "no program to make snippets";
    // The menu was built without the snippet condition, so the item is disabled. Enabling it by
    // hand shows that the skip comes from the missing handler.
    item.enabled = true;
    EXPECT_EQ(actions.perform(item), ClipMenuResult::Skipped) << "no program to make snippets";

    ObjectList handed;
    // The handler is static, so it outlasts this test's document, and it captures a local list by
    // reference. It must be cleared before the test returns.
    CompositionDocument::setSnippetGenerationHandler(
        [&](CompositionDocument&, const ObjectList& objects) { handed = objects; });
    EXPECT_TRUE(document.canGenerateSnippetFromObjects({a, b}));
    // Both clips are in the item, but one leaves before the choice. The action still runs for the
    // one that remains.
    container()->removeObject(b.get());
    EXPECT_EQ(actions.perform(item), ClipMenuResult::Performed);
    CompositionDocument::setSnippetGenerationHandler({});
    EXPECT_EQ(handed, ObjectList{a}) << "only what is still in the composition";
}

} // namespace
} // namespace vtl
