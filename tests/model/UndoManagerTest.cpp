/*
 * Checks how the composition undo manager groups registrations and property changes into undo
 * steps, and what undo and redo then restore. Every test starts from empty stacks, makes changes,
 * ends event-loop passes with endPass to close ordinary steps, and then counts steps or looks at
 * the model. Coalesced registrations behave differently: their group stays open across passes
 * until a timer, an unrelated registration or an undo closes it. Tests that register actions by
 * hand use marks collected in one list to see which actions ran.
 */
#include "platform/foundation/DispatchMainLoop.h"
#include "support/ModelFixture.h"
#include "support/TimeMoveKeyForTests.h"

#include <string>
#include <vector>

namespace vtl {
namespace {

using test::ModelFixture;

class CompositionUndo : public ModelFixture {
protected:
    // Drops whatever building the document registered, so step counts in the tests start at zero.
    void SetUp() override { settle(); }

    // A registration that appends its mark to `undone` when it runs.
    UndoManager::Action mark(std::string name) {
        // The name is captured by value because the action runs long after this call has returned.
        return [this, name] { undone.push_back(name); };
    }

    // Marks in the order their actions ran, so a test can check the order within a step as well as
    // its contents.
    std::vector<std::string> undone;
    // The tests use just the addresses, to tell one target from another.
    int targetA = 0, targetB = 0;
};

TEST_F(CompositionUndo, ChangesOfOnePassFormOneStep) {
    auto object = makeObject(0, 10);
    settle();
    object->setName("one");
    object->setEndTime(vtl::test::timeMoveKey(), 20);
    // Name and end time changed in the same pass, so they share a step; the second rename gets its
    // own, which makes two steps for three changes.
    endPass();
    object->setName("two");
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 2u);
    undoManager().undo();
    EXPECT_EQ(object->name(), "one");
    // This single undo has to take back both changes of the first pass: the end time goes from 20
    // to 10 and the name "one" disappears.
    undoManager().undo();
    EXPECT_EQ(object->endTime(), 10.0);
    EXPECT_NE(object->name(), "one");
    undoManager().redo();
    EXPECT_EQ(object->name(), "one");
    EXPECT_EQ(object->endTime(), 20.0);
}

TEST_F(CompositionUndo, CoalescedRegistrationsForOneTargetFormOneStep) {
    undoManager().customUndoGroupRegisterUndo(&targetA, "setGain", mark("a1"));
    endPass(); // half a second later, in another pass
    undoManager().customUndoGroupRegisterUndo(&targetA, "setGain", mark("a2"));
    endPass();
    // Two passes have ended and the group is still open, unlike an ordinary step.
    EXPECT_TRUE(undoManager().hasBegunCustomUndoGrouping());
    undoManager().closeUndoGroupFromTimer(); // the 1.0 s timer
    endPass();
    // Same target and operation as before, but the group was closed, so a3 starts a second step
    // instead of joining a1 and a2.
    undoManager().customUndoGroupRegisterUndo(&targetA, "setGain", mark("a3"));
    undoManager().closeUndoGroupFromTimer();
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 2u);
    undoManager().undo();
    EXPECT_EQ(undone, (std::vector<std::string>{"a3"}));
    undoManager().undo();
    // Within a step the actions run in reverse order of registration, a2 before a1.
    EXPECT_EQ(undone, (std::vector<std::string>{"a3", "a2", "a1"}));
}

TEST_F(CompositionUndo, AnotherTargetOrOperationStartsANewStep) {
    undoManager().customUndoGroupRegisterUndo(&targetA, "setGain", mark("a"));
    endPass();
    undoManager().customUndoGroupRegisterUndo(&targetB, "setGain", mark("b"));
    endPass();
    undoManager().customUndoGroupRegisterUndo(&targetB, "setPan", mark("b-pan"));
    endPass();
    // This form takes no operation name. It adds to the open "setPan" group, so the steps are a,
    // b, and b-pan with b-any: three, not four.
    undoManager().customUndoGroupPrepare(&targetB, mark("b-any"));
    endPass();
    undoManager().closeUndoGroupFromTimer();
    endPass();
    // The per-target form joins the group of the same target whatever its operation.
    EXPECT_EQ(undoManager().undoStepCount(), 3u);
}

TEST_F(CompositionUndo, PlainRegistrationAfterACoalescedOneIsItsOwnStep) {
    undoManager().customUndoGroupRegisterUndo(&targetA, "setGain", mark("coalesced"));
    endPass();
    undoManager().registerUndo(&targetA, mark("plain"));
    // Checked before the pass ends, to show that the plain registration itself closes the group,
    // even for the same target.
    EXPECT_FALSE(undoManager().hasBegunCustomUndoGrouping());
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 2u);
    undoManager().undo();
    EXPECT_EQ(undone, (std::vector<std::string>{"plain"}));
}

TEST_F(CompositionUndo, UndoAndRedoCloseAnOpenCoalescingGroup) {
    undoManager().customUndoGroupRegisterUndo(&targetA, "setGain", mark("a"));
    // No pass has ended and no timer has fired, so undo must close the open group first to have a
    // step to run.
    undoManager().undo();
    EXPECT_EQ(undone, (std::vector<std::string>{"a"}));
    EXPECT_FALSE(undoManager().hasBegunCustomUndoGrouping());
    endPass();
    undoManager().closeUndoGroupFromTimer(); // a late timer finds nothing to close
    // A late close must leave the nesting level balanced at zero.
    EXPECT_EQ(undoManager().groupingLevel(), 0);
}

TEST_F(CompositionUndo, TheTimerClosesTheCoalescingGroup) {
    undoManager().customUndoGroupRegisterUndo(&targetA, "setGain", mark("a"));
    // Nothing here closes the group by hand; the main loop runs until the manager's own timer
    // does. The limit turns a timer that never fires into a failure instead of a hang.
    EXPECT_TRUE(runMainLoopUntil([&] { return !undoManager().hasBegunCustomUndoGrouping(); }, 10.0));
    endPass();
    EXPECT_EQ(undoManager().groupingLevel(), 0);
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
}

TEST_F(CompositionUndo, IgnoringChangesDropsPlainRegistrationsOnly) {
    auto object = makeObject(0, 10);
    settle();
    undoManager().setIgnoresChanges(true);
    object->setName("ignored");
    undoManager().registerUndo(&targetA, mark("plain"));
    undoManager().customUndoGroupPrepare(&targetA, mark("coalesced"));
    // The group is opened and closed while changes are ignored, so its survival cannot be due to
    // the flag being cleared.
    undoManager().closeUndoGroupFromTimer();
    undoManager().setIgnoresChanges(false);
    endPass();
    ASSERT_EQ(undoManager().undoStepCount(), 1u);
    undoManager().undo();
    EXPECT_EQ(undone, (std::vector<std::string>{"coalesced"}));
    // Ignoring changes drops the registration, not the change, so the new name stays after the
    // undo.
    EXPECT_EQ(object->name(), "ignored");
}

TEST_F(CompositionUndo, ChangesWhileUndoIsDisabledAreNotUndoable) {
    auto object = makeObject(0, 10);
    settle();
    object->setUndoDisabled(true);
    object->setName("quiet");
    // The flag is cleared in the same pass as the rename, so it must count at the time of the
    // change and not at the end of the pass.
    object->setUndoDisabled(false);
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 0u) << "clearing the flag registers nothing later";

    // The object's own flag is off from here on; disabling undo on its container, or marking the
    // container offscreen, must be enough.
    container()->setUndoDisabled(true);
    object->setName("container quiet");
    container()->setUndoDisabled(false);
    container()->setIsOffscreen(true);
    object->setName("offscreen");
    container()->setIsOffscreen(false);
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
}

TEST_F(CompositionUndo, ValueFromNothingUndoesBackToNothing) {
    auto object = makeObject(0, 10);
    auto keyframe = addKeyframe(*object, 1);
    settle();
    // Neither value has been set on this keyframe, so undo must bring back their absence rather
    // than some default rectangle or colour.
    keyframe->setRect(Rect(1, 2, 3, 4));
    keyframe->setBackgroundColor(RGBAColor::device(0, 1, 0));
    endPass();
    undoManager().undo();
    EXPECT_FALSE(keyframe->hasRectOrScaling());
    EXPECT_FALSE(keyframe->backgroundColor().has_value());
    undoManager().redo();
    EXPECT_EQ(keyframe->rect(), Rect(1, 2, 3, 4));
    EXPECT_EQ(keyframe->backgroundColor(), RGBAColor::device(0, 1, 0));
}

TEST_F(CompositionUndo, RemovedElementReturnsToItsIndex) {
    auto object = makeObject(0, 10);
    StateList keyframes{addKeyframe(*object, 1), addKeyframe(*object, 2), addKeyframe(*object, 3),
                        addKeyframe(*object, 4)};
    settle();
    object->removeState(keyframes[2]);
    endPass();
    EXPECT_EQ(object->countOfStates(), 3u);
    undoManager().undo();
    // The whole list is compared, so the keyframe must come back at index 2, between its old
    // neighbours, and not at the end.
    EXPECT_EQ(object->states(), keyframes);
    undoManager().redo();
    EXPECT_EQ(object->states(), (StateList{keyframes[0], keyframes[1], keyframes[3]}));
}

TEST_F(CompositionUndo, EndMarkerUndoRestoresTheFlag) {
    auto object = makeObject(0, 10);
    auto keyframe = addKeyframe(*object, 1);
    keyframe->insertObjectInEffectsAtIndex(EffectEntry{{"name", PropertyList("CIBloom")}}, 0);
    keyframe->setEffectValuesForEffectNamed(PlistDictionary{}, "CIBloom");
    // The effect and its values are set up before this point, which leaves the marker as the only
    // undoable change.
    settle();
    keyframe->setEndMarker(true, "CIBloom");
    endPass();
    EXPECT_TRUE(keyframe->endMarkerForAttributeGroupNamed("CIBloom"));
    undoManager().undo();
    EXPECT_FALSE(keyframe->endMarkerForAttributeGroupNamed("CIBloom"));
    undoManager().redo();
    EXPECT_TRUE(keyframe->endMarkerForAttributeGroupNamed("CIBloom"));
}

TEST_F(CompositionUndo, AdditionalKeyPathsAreObservedUntilRemoved) {
    auto object = makeObject(0, 10);
    auto keyframe = addKeyframe(*object, 1);
    settle();
    // Not among the keyframe's own undo keys.
    keyframe->addUndoKeyPath("endMarkerForAnyEffect");
    // Just the added path is listed; the keyframe's built-in keys, such as its time, are not.
    EXPECT_EQ(keyframe->additionalObservedUndoProperties(),
              (std::vector<std::string>{"endMarkerForAnyEffect"}));
    keyframe->removeUndoKeyPath("endMarkerForAnyEffect");
    EXPECT_TRUE(keyframe->additionalObservedUndoProperties().empty());
    keyframe->setTime(2); // still observed through its own list
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
}

} // namespace
} // namespace vtl
