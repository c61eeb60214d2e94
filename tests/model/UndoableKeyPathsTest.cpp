/*
 * Runs tables of edits on a timeline object and its keyframes, and checks that each edit makes
 * exactly one undo step that undo and redo reproduce exactly. SetUp builds the graph, and checkAll
 * hands each edit to UndoRoundTrip, which compares keyed archives of the object before and after.
 * The edits of a table share one graph and each ends in its redone state, so later entries build
 * on earlier ones and their order matters. The last test instead counts calls of the hook that
 * runs when a deletion is undone.
 */
#include "model/CompositionShapeState.h"
#include "model/CompositionTrackState.h"
#include "model/VistrelLanguage.h"
#include "support/ModelFixture.h"
#include "support/TimeMoveKeyForTests.h"
#include "support/UndoRoundTrip.h"

#include <functional>
#include <string>
#include <vector>

namespace vtl {
namespace {

using test::ModelFixture;
using test::UndoRoundTrip;

// One object with a keyframe of each rectangular class, and a second object to refer to.
class UndoableKeyPaths : public ModelFixture {
protected:
    // The object spans 10 to 20, and its keyframes sit at 2, 4 and 6 in object time. The settle at
    // the end keeps all this building out of the undo stack.
    void SetUp() override {
        object = makeObject(10, 20);
        object->setName("Clip");
        // The "animationEnabled" case turns animations off, which changes the archive only if they
        // are on beforehand.
        object->enableAnimations();
        rectangular = addKeyframe(*object, 2);
        // Built by hand because addKeyframe makes plain rectangular keyframes only; the track
        // keyframe below is made the same way.
        shape = makeModelObject<CompositionShapeState>(object.get());
        shape->setTime(4);
        object->addNewState(shape);
        track = makeModelObject<CompositionTrackState>(object.get());
        track->setTime(6);
        object->addNewState(track);
        other = makeObject(0, 30);
        settle();
    }

    // The keyPath is just a label for failure messages and is never looked up, so free text such
    // as "moved in time" works too.
    struct Case {
        std::string keyPath;
        std::function<void()> operation;
    };

    void checkAll(const std::vector<Case>& cases) {
        // The object is the root of the archives, so an edit must show up in what is reachable
        // from it; one that doesn't fails as having changed nothing. A fatal assertion leaves
        // check but not this loop, so the remaining cases still run, on whatever graph the failed
        // one left.
        UndoRoundTrip roundTrip(undoManager(), object);
        for (const Case& c : cases)
            roundTrip.check(c.keyPath, c.operation);
    }

    // The fixture keeps the second object alive for the whole test, as the "baseObject" case
    // passes a bare pointer to it.
    std::shared_ptr<CompositionRectangularObject> object, other;
    std::shared_ptr<CompositionRectangularState> rectangular;
    std::shared_ptr<CompositionShapeState> shape;
    std::shared_ptr<CompositionTrackState> track;
};

TEST_F(UndoableKeyPaths, TimelineObjectKeys) {
    // Keep the order when adding cases. Each remove case needs what the insert case before it left
    // behind, and "states replaced" puts the rectangular keyframe back after "states remove all",
    // so that the final shift has a keyframe to move. New values must differ from the current
    // ones, or the archives come out equal and the check fails.
    checkAll({
        {"startTime", [&] { object->setStartTime(vtl::test::timeMoveKey(), 12); }},
        {"endTime", [&] { object->setEndTime(vtl::test::timeMoveKey(), 25); }},
        {"startTime and endTime together",
         [&] { object->setStartTimeEndTime(vtl::test::timeMoveKey(), 1, 3); }},
        {"snapStartTime", [&] { object->setSnapStartTime(vtl::test::timeMoveKey(), 5); }},
        {"moved in time", [&] { object->moveSnapStartTimeByTimeValue(vtl::test::timeMoveKey(), 1.5); }},
        {"owningTrack", [&] { object->setOwningTrack(other); }},
        {"dependentTracks insert", [&] { object->addDependentTrack(makeObject(0, 1)); }},
        {"dependentTracks remove", [&] { object->removeAllDependentTracks(); }},
        {"triggeredStates insert",
         [&] {
             // Goes in at index 0, where the next case expects to find an entry to remove.
             object->insertObjectInTriggeredStatesAtIndex(
                 makeModelObject<CompositionBaseTriggeredState>(1, 2), 0);
         }},
        {"triggeredStates remove", [&] { object->removeObjectFromTriggeredStatesAtIndex(0); }},
        {"states insert", [&] { object->addNewState(object->createNewStateForTime(3)); }},
        {"states remove", [&] { object->removeState(shape); }},
        {"states remove all", [&] { object->removeAllStates(); }},
        {"states replaced", [&] { object->setStates({rectangular}); }},
        {"animationEnabled", [&] { object->disableAnimations(); }},
        {"name", [&] { object->setName("Renamed"); }},
        {"containerTrack", [&] { object->setContainerTrack(container()->trackByNumber(2)); }},
        {"languageScript",
         [&] { object->setVistrelLanguage(VistrelLanguage::languageWithLanguageScript(2)); }},
        {"keyframes shifted", [&] { object->shiftAllStatesBy(1.25); }},
    });
}

TEST_F(UndoableKeyPaths, KeyframeKeys) {
    // The cases that pass nullopt for the rectangle, opacity, rotation and frame thickness come
    // after those that set them. Clearing a value that is already absent would leave the archive
    // unchanged and fail the check.
    checkAll({
        {"time", [&] { rectangular->setTime(3.5); }},
        {"effectValues",
         [&] {
             // Effect values are kept under the effect's name and can be set before this test
             // inserts an effect of that name.
             rectangular->setEffectValues(
                 PlistDictionary{{"CIBloom", PropertyList::dictionary({{"inputRadius", 3.0}})}});
         }},
        {"disabled", [&] { rectangular->setDisabled(true); }},
        {"baseObject", [&] { rectangular->setBaseObject(other.get()); }},
        {"effects insert",
         [&] {
             rectangular->insertObjectInEffectsAtIndex(EffectEntry{{"name", PropertyList("CIBloom")}}, 0);
         }},
        {"effects remove", [&] { rectangular->removeObjectFromEffectsAtIndex(0); }},
        {"effects replaced",
         [&] {
             // Replaces the list as a whole, with a different effect name than the insert case
             // used.
             rectangular->setEffects({EffectEntry{{"name", PropertyList("CIGloom")}}});
         }},
        {"animationTimingKind", [&] { rectangular->setAnimationTimingKind(AnimationTimingKind::EaseIn); }},
        {"xScalingFactor", [&] { rectangular->setXScalingFactor(1.5); }},
        {"yScalingFactor", [&] { rectangular->setYScalingFactor(0.5); }},
        {"rect", [&] { rectangular->setRect(Rect(1, 2, 3, 4)); }},
        {"opacity", [&] { rectangular->setOpacity(0.25f); }},
        {"rotation", [&] { rectangular->setRotation(45); }},
        {"frameThickness", [&] { rectangular->setFrameThickness(2); }},
        {"frameColor", [&] { rectangular->setFrameColor(RGBAColor::device(0, 0, 1)); }},
        {"shadowColor", [&] { rectangular->setShadowColor(std::nullopt); }},
        {"shadowOpacity", [&] { rectangular->setShadowOpacity(0.5f); }},
        {"shadowRadius", [&] { rectangular->setShadowRadius(4); }},
        {"shadowAngle", [&] { rectangular->setShadowAngle(30); }},
        {"shadowDistance", [&] { rectangular->setShadowDistance(6); }},
        {"cornerRadius", [&] { rectangular->setCornerRadius(8); }},
        {"drawsFrame", [&] { rectangular->setDrawsFrame(true); }},
        {"drawsShadow", [&] { rectangular->setDrawsShadow(true); }},
        {"drawsBackground", [&] { rectangular->setDrawsBackground(true); }},
        {"backgroundColor", [&] { rectangular->setBackgroundColor(RGBAColor::device(1, 1, 0, 0.5)); }},
        {"rectObject", [&] { rectangular->setRectObject(std::nullopt); }},
        {"opacityNumber", [&] { rectangular->setOpacityNumber(std::nullopt); }},
        {"rotationNumber", [&] { rectangular->setRotationNumber(std::nullopt); }},
        {"frameThicknessNumber", [&] { rectangular->setFrameThicknessNumber(std::nullopt); }},
        {"scaled",
         [&] {
             // The "rectObject" case cleared the rectangle, so one is set again to give the
             // scaling something to work on. Both calls fall in one pass and must make a single
             // step.
             rectangular->setRect(Rect(0, 0, 10, 10));
             rectangular->scaleStateByFactor(3);
         }},
        {"groups removed", [&] { rectangular->disableAllAnimationProperties(); }},
    });
}

TEST_F(UndoableKeyPaths, ShapeAndTrackKeyframeKeys) {
    // The keyframes are edited directly, yet the changes are seen through the archive of the
    // object that holds them. The last case moves the track keyframe from 6 to 15, past the
    // object's length of 10 (20 minus 10), and must still make one step that undoes exactly.
    checkAll({
        {"color", [&] { shape->setColor(RGBAColor::device(0.5, 0.5, 0.5)); }},
        {"numberOfCorners", [&] { shape->setNumberOfCorners(6); }},
        {"isStar", [&] { shape->setIsStar(true); }},
        {"isBubble", [&] { shape->setIsBubble(true); }},
        {"isFilled", [&] { shape->setFilled(false); }},
        {"rayInset", [&] { shape->setRayInset(0.3); }},
        {"visualizesMouseCursor", [&] { track->setVisualizesMouseCursor(true); }},
        {"mouseCursorKind", [&] { track->setMouseCursorKind(MouseCursorKind::BlackDot); }},
        {"visualizesModifiers", [&] { track->setVisualizesModifiers(true); }},
        {"visualizesMouseEvents", [&] { track->setVisualizesMouseEvents(true); }},
        {"playsSoundForMouseClicks", [&] { track->setPlaysSoundForMouseClicks(true); }},
        {"playbackSpeed", [&] { track->setPlaybackSpeed(2); }},
        {"track time beyond the end", [&] { track->setTime(15); }},
    });
}

TEST_F(UndoableKeyPaths, DeletionIsUndoneByAwakening) {
    int awakenings = 0;
    // Inheriting the constructors lets makeModelObject build this class just like its base.
    struct Watch : CompositionRectangularObject {
        using CompositionRectangularObject::CompositionRectangularObject;
        void awakeAfterUndelete() override {
            // The pointer is null until the test sets it after construction, so the hook must not
            // run before then.
            ++*count;
            // The base version still has to run, so the object is awakened as usual and the count
            // is only an addition.
            CompositionRectangularObject::awakeAfterUndelete();
        }
        int* count = nullptr;
    };
    auto watched = makeModelObject<Watch>(container());
    watched->count = &awakenings;
    // Clears the creation of the object from the stack, so the undo below can only concern the
    // deletion.
    settle();
    watched->prepareForDeletion();
    endPass();
    undoManager().undo();
    // Exactly one call is expected: zero would mean the undo never awakened the object, and two
    // that it was awakened twice for one deletion.
    EXPECT_EQ(awakenings, 1);
}

} // namespace
} // namespace vtl
