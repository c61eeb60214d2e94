/*
 * Checks which objects take an effect or an animation group at a given time, and what applying one
 * to several targets does to the composition and its undo steps. effectRefusal answers for a
 * single object, where no value means it is accepted; applyEffectToTargets returns how many
 * targets took the effect, or an error during an export. The fixture offers an object that is over
 * by time 5, one that spans it and one that spans it on a locked track, so a single call shows
 * every outcome side by side.
 */
#include "editing/EffectApplying.h"

#include "editing/ExportFreeze.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/CompositionTransition.h"
#include "support/TimeMoveKeyForTests.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// Carries nothing but a name, so the effect is not marked as audio; the audio row in the refusal
// table builds its own dictionary.
EffectApplication effectNamed(const std::string& name) {
    return EffectApplication{EffectApplication::Kind::Effect, PlistDictionary{{"name", PropertyList(name)}},
                             std::nullopt};
}

// Two steps that take Alpha from 0 at time 0 to 1 at time 0.5.
EffectApplication fadeGroup() {
    PlistDictionary group;
    group.set("InsertionTime", PropertyList(int64_t{2}));
    group.set("Steps", PropertyList::array({PropertyList::dictionary({{"Time", 0.0}, {"Alpha", 0.0}}),
                                            PropertyList::dictionary({{"Time", 0.5}, {"Alpha", 1.0}})}));
    return EffectApplication{EffectApplication::Kind::AnimationGroup, group, std::nullopt};
}

class EffectApplyingTest : public test::ModelFixture {
protected:
    EffectApplyingTest() {
        for (const auto& object : {early, onPlayhead, locked})
            container()->addObject(object);
        // The lock belongs to the track, so the object must be added before its track number can
        // be asked for. The call is a toggle: a second one would open the track again.
        container()->toggleTrackLocked(locked->containerTrack()->trackNumber());
        settle();
    }
    std::shared_ptr<CompositionObjectsContainer> root() { return document.objectsContainer(); }

    std::shared_ptr<CompositionRectangularObject> early = makeObject(0, 2);
    // Has the same times as the locked object, so the two need separate tracks; otherwise the lock
    // would cover both.
    std::shared_ptr<CompositionRectangularObject> onPlayhead = makeObject(4, 8);
    std::shared_ptr<CompositionRectangularObject> locked = makeObject(4, 8);
};

TEST_F(EffectApplyingTest, EveryPlaceAsksTheSameThreeQuestions) {
    auto transition = makeModelObject<CompositionTransition>(container());
    // Spans time 5, so the transition rows are refused for what the object is and not for when it
    // runs.
    transition->setStartTimeEndTime(vtl::test::timeMoveKey(), 5, 6);
    ASSERT_TRUE(onPlayhead->containerTrack());
    ASSERT_NE(locked->containerTrack()->trackNumber(), onPlayhead->containerTrack()->trackNumber());
    struct Case {
        const char* name;
        const CompositionBaseObject& object;
        EffectApplication what;
        double time;
        std::optional<EffectRefusal> refusal;
    };
    // The rows differ from an accepted one in a single respect where possible: Blur at 5 is taken
    // by the open object and refused on the locked track. Time 8 is the very end of the object
    // from 4 to 8 and still counts. NaN lies in no range, so it is refused as off the timeline.
    const Case cases[] = {
        {"an effect on an object at the time", *onPlayhead, effectNamed("Blur"), 5, std::nullopt},
        {"an object's first and last instants count", *onPlayhead, effectNamed("Blur"), 8, std::nullopt},
        {"an object that has ended", *early, effectNamed("Blur"), 5, EffectRefusal::NotOnTimelineThen},
        {"a time that is no number", *onPlayhead, effectNamed("Blur"), std::nan(""),
         EffectRefusal::NotOnTimelineThen},
        {"an object on a locked track", *locked, effectNamed("Blur"), 5, EffectRefusal::LockedTrack},
        {"a group on a locked track", *locked, fadeGroup(), 5, EffectRefusal::LockedTrack},
        {"an audio effect on a picture", *onPlayhead,
         EffectApplication{EffectApplication::Kind::Effect,
                           PlistDictionary{{"name", PropertyList("AUDelay")}, {"audio", PropertyList(true)}},
                           std::nullopt},
         5, EffectRefusal::NotTaken},
        {"a group on a picture", *onPlayhead, fadeGroup(), 5, std::nullopt},
        {"a group on a transition", *transition, fadeGroup(), 5, EffectRefusal::NotTaken},
        {"an effect on a transition", *transition, effectNamed("Blur"), 5, EffectRefusal::NotTaken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(effectRefusal(c.object, c.what, c.time), c.refusal);
    }
}

TEST_F(EffectApplyingTest, TheTargetsThatTakeItGetItInOneStepAndTheOthersNothing) {
    test::UndoRoundTrip roundTrip(undoManager(), root());
    roundTrip.check("an effect", [&] {
        // Of the four targets, one ended at 2, one is locked and one is null; a null target is
        // skipped without failing the call.
        Result<std::size_t> added = applyEffectToTargets(*container(), {early, onPlayhead, locked, nullptr},
                                                         effectNamed("Blur"), 5, "Blur");
        ASSERT_TRUE(added);
        EXPECT_EQ(added.value(), 1u) << "only the object at the time on an open track";
    });
    EXPECT_EQ(undoManager().undoActionName(), "Blur");
    EXPECT_FALSE(onPlayhead->canAddEffectAtTime(effectNamed("Blur").dictionary, 5)) << "it has it now";
    // Asked at 1, inside this object's 0 to 2, because at 5 the answer would be no with or without
    // the effect.
    EXPECT_TRUE(early->canAddEffectAtTime(effectNamed("Blur").dictionary, 1));
    // The object itself says yes despite its locked track: the lock is considered by effectRefusal
    // and applyEffectToTargets, not by canAddEffectAtTime.
    EXPECT_TRUE(locked->canAddEffectAtTime(effectNamed("Blur").dictionary, 5));

    const std::size_t statesBefore = onPlayhead->states().size();
    roundTrip.check("an animation group", [&] {
        Result<std::size_t> added = applyEffectToTargets(*container(), {onPlayhead, locked}, fadeGroup(), 5);
        ASSERT_TRUE(added);
        EXPECT_EQ(added.value(), 1u);
    });
    EXPECT_GT(onPlayhead->states().size(), statesBefore);
    EXPECT_TRUE(locked->states().empty());
    EXPECT_EQ(undoManager().undoActionName(), "Add Animation")
        << "named by its kind when the caller does not";

    // A second time the effect is taken by nobody: no step at all.
    const std::size_t steps = undoManager().undoStepCount();
    Result<std::size_t> again = applyEffectToTargets(*container(), {onPlayhead}, effectNamed("Blur"), 5);
    endPass();
    // When no target takes the effect the result is still a success, with the value 0; the export
    // test below gets an error instead.
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value(), 0u);
    EXPECT_EQ(undoManager().undoStepCount(), steps);
}

TEST_F(EffectApplyingTest, NothingChangesWhileTheCompositionIsExported) {
    // Holds the composition still until the end of the test's scope.
    ExportFreeze freeze(root());
    Result<std::size_t> added = applyEffectToTargets(*container(), {onPlayhead}, effectNamed("Blur"), 5);
    EXPECT_FALSE(added);
    // Shows that nothing was added: once an object has Blur, this question is answered with false.
    EXPECT_TRUE(onPlayhead->canAddEffectAtTime(effectNamed("Blur").dictionary, 5));
}

} // namespace
} // namespace vtl
