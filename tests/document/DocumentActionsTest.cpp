// The document's editing commands and their enabling queries over a composition holding a
// recording with clicks, its audio, speech, a picture and a transition into a second clip: the
// queries at times inside each clip and close to its ends, the order delete follows, closing gaps,
// animations, centring, and that every command is one undo step (none while an export holds the
// composition).

#include "DocumentTestSupport.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionRectangularState.h"
#include "model/MediaTrackCapability.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionTransition.h"
#include "objects/RectangularObjectArchiving.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using test::UndoRoundTrip;

// A screen clip whose recorded clicks the test sets.
class ActionsClickClip : public CompositionMovieTrackObject {
public:
    using CompositionMovieTrackObject::CompositionMovieTrackObject;
    // Fills a new metadata object with the click list alone, so a second call hands over its own
    // clicks and not a union with the earlier ones. Each click differs from the others in its time
    // only.
    void setClicks(const std::vector<double>& times) {
        std::vector<MouseClickEntry> clicks;
        for (double time : times)
            clicks.push_back(MouseClickEntry{time, {10, 10}, 1, 1, 1, 0});
        TrackMetadata lists;
        lists.mouseClicks = makeMetadataSnapshot(std::move(clicks));
        setMetadata(std::move(lists));
    }
};

// Timeline in seconds: recording and audio 0 to 10, speech 2 to 8, the second clip 8 to 18,
// picture 10 to 14. The two clips overlap from 8 to 10, which is the span of the transition. The
// second clip is given no clicks, so it stands for a screen clip that cannot take a smart zoom.
// The expected values in the tests are worked out from these times.
class DocumentActions : public test::ModelFixture {
protected:
    DocumentActions() {
        document.setWindow(&window);
        container()->setCanvasSize({1920, 1080});
        recording = add<ActionsClickClip>(0, 10);
        recording->setClicks({1, 5});
        audio = add<CompositionAudioTrackObject>(0, 10);
        speech = add<CompositionGeneratedSpeechTrackObject>(2, 8);
        picture = add<CompositionImageObject>(10, 14);
        next = add<ActionsClickClip>(8, 18);
        // Both clips have to be in the container with their times set before this, because the
        // transition is built from their overlap. The recording is passed first as the outgoing
        // clip.
        transition = CompositionTransition::transitionWithObjects(recording, next, container());
        container()->addObject(transition);
        settle();
    }
    // The window is a member of this class and is destroyed before the base fixture that holds the
    // document. Without this reset the document would keep a pointer to a dead window during its
    // own teardown.
    ~DocumentActions() override { document.setWindow(nullptr); }

    // Sets the times before the object enters the container. For media the end within the movie is
    // the clip's length, not its place on the timeline: add(8, 18) gives 10. An object without
    // media, such as the picture, returns null from asMediaTrack and skips that step.
    template <typename T> std::shared_ptr<T> add(double start, double end) {
        auto object = makeModelObject<T>(container());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        // A clip of media shows the whole of it.
        if (MediaTrackCapability* media = object->asMediaTrack()) media->setMovieEndTime(end - start);
        container()->addObject(object);
        return object;
    }
    // The state belongs to the fake window and the document reaches it through setWindow, so
    // selection and playhead set here are what the document's queries and commands see.
    EditingState& editing() { return window.editing; }
    void selectEverything() { editing().setSelectedObjects(container()->allObjects()); }
    UndoRoundTrip roundTrip() { return UndoRoundTrip(undoManager(), document.objectsContainer()); }

    test::FakeDocumentWindow window;
    // These shared pointers keep an object alive after a command has taken it out of the
    // container, so a test can still ask containsObject about it.
    std::shared_ptr<ActionsClickClip> recording, next;
    std::shared_ptr<CompositionAudioTrackObject> audio;
    std::shared_ptr<CompositionGeneratedSpeechTrackObject> speech;
    std::shared_ptr<CompositionImageObject> picture;
    std::shared_ptr<CompositionBaseObject> transition;
};

// A selection query is true as soon as one selected object qualifies. At 9.9 s the recording is
// too near its end to split, but the second clip is 1.9 s in, so split and still hold. Smart zoom
// fails there because a two second phase would run to 11.9 s in the recording and the second clip
// has no clicks. Mute fails for the same reason of length.
TEST_F(DocumentActions, SelectionQueriesFollowThePlayheadAndTheTolerances) {
    ASSERT_TRUE(transition && transition->isTransition());
    struct Case {
        double time;
        bool split, still, smartZoom, mute, marks;
    };
    // Everything selected. 0.1 s and 9.9 s lie within a quarter second of the recording's and
    // the audio's ends; 17.9 s within that of the second clip's end.
    const Case cases[] = {
        {5.0, true, true, true, true, true},      {0.1, false, false, false, false, true},
        {9.9, true, true, false, false, true},    {12.0, true, true, false, false, true},
        {17.9, false, false, false, false, true}, {30.0, false, false, false, false, false},
    };
    selectEverything();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        editing().setCurrentTime(c.time);
        EXPECT_EQ(document.canSplit(), c.split);
        EXPECT_EQ(document.canInsertStill(), c.still);
        // This is stricter near a clip's start than the query for one object: here 0.1 s is
        // refused, while the next test expects canAddSmartZoomToObjectAtTime to accept the
        // recording at 0 s.
        EXPECT_EQ(document.canAddSmartZoomPhase(), c.smartZoom);
        EXPECT_EQ(document.canAddMutePhase(), c.mute);
        EXPECT_EQ(document.canAddAnimationMarks(), c.marks);
        // Deleting, reverting and switching animations do not depend on the playhead, so these
        // hold even at 30 s, where no clip lies.
        EXPECT_TRUE(document.canRemoveSelectedObjects());
        EXPECT_TRUE(document.canRevertAll());
        EXPECT_TRUE(document.canEnableAnimations());
    }
}

// Asks about one object at a time, without selection or playhead. A phase lasts two seconds and
// may end exactly at the clip's end: audio at 8 s gives 8 to 10 and fits, while 8.5 s would give
// 10.5 and does not.
TEST_F(DocumentActions, SingleObjectQueriesLeaveOutTransitionsSpeechAndAudio) {
    struct Case {
        const char* what;
        std::shared_ptr<CompositionBaseObject> object;
        double time;
        bool split, mark, smartZoom, mute;
    };
    // A four second clip away from the others, so neither a transition nor a neighbour affects the
    // answers. At 22 s the local time is 2 and a phase ends at 4, just at the end; at 22.5 s it
    // would end at 4.5.
    auto late = add<ActionsClickClip>(20, 24);
    late->setClicks({21});
    // The transition joins the recording and the second clip between 8 s and 10 s.
    const Case cases[] = {
        {"recording inside", recording, 5, true, true, true, false},
        {"recording under the transition", recording, 9, false, false, false, false},
        {"recording at its start", recording, 0, false, false, true, false},
        {"a zoom phase fits before the clip's end", late, 22, true, true, true, false},
        {"a zoom phase would run past the clip's end", late, 22.5, true, true, false, false},
        {"audio", audio, 5, true, false, false, true},
        {"a mute phase would run past the clip's end", audio, 8.5, true, false, false, false},
        {"a mute phase ending at the clip's end", audio, 8, true, false, false, true},
        {"speech", speech, 5, false, false, false, false},
        {"picture", picture, 12, true, true, false, false},
        {"clip without clicks", next, 12, true, true, false, false},
        {"transition", transition, 9, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Split and marker take the time on the composition's timeline.
        EXPECT_EQ(document.canSplitObjectAtGlobalTime(*c.object, c.time), c.split);
        EXPECT_EQ(document.canAddAnimationMarkerToObjectAtGlobalTime(*c.object, c.time), c.mark);
        // The phase queries take the time within the object, hence the subtraction: 22 s in the
        // late clip becomes 2. Passing the global time would go unnoticed for the recording and
        // the audio, which start at 0.
        EXPECT_EQ(document.canAddSmartZoomToObjectAtTime(*c.object, c.time - c.object->startTime()),
                  c.smartZoom);
        EXPECT_EQ(document.canAddMutePhaseToObjectAtTime(*c.object, c.time - c.object->startTime()), c.mute);
    }
    // A phase that would touch one already there does not fit.
    ASSERT_TRUE(audio->addNewTriggeredStateAtGlobalTimes(6, 7));
    // A phase from 5 to 7 would run over the one at 6 to 7. The audio starts at 0, so its local
    // and global times are equal.
    EXPECT_FALSE(document.canAddMutePhaseToObjectAtTime(*audio, 5));
    // From 7.5 to 9.5 the phase is clear of the existing one and still ends before 10.
    EXPECT_TRUE(document.canAddMutePhaseToObjectAtTime(*audio, 7.5));
}

TEST_F(DocumentActions, ASelectionOfTransitionsAloneCanNeitherBeDeletedNorReverted) {
    editing().setSelectedObjects({transition});
    EXPECT_FALSE(document.canRemoveSelectedObjects());
    EXPECT_FALSE(document.canRevertAll());
    EXPECT_FALSE(document.canEnableAnimations());
    // Counted after the selection is made, so the comparison below covers deleteSelection alone.
    // It also shows that the command itself refuses, not just the query.
    const std::size_t steps = undoManager().undoStepCount();
    document.deleteSelection();
    endPass();
    EXPECT_TRUE(container()->containsObject(transition.get()));
    EXPECT_EQ(undoManager().undoStepCount(), steps) << "nothing done, no undo step";
}

// Uses the full selection at 5 s, where the first test expects split, still, zoom, mute and marks
// to be possible. A false answer here therefore comes from the freeze and not from the time or the
// selection.
TEST_F(DocumentActions, WhileAnExportHoldsTheCompositionNothingThatChangesItIsOffered) {
    selectEverything();
    editing().setCurrentTime(5);
    container()->beginExportFreeze();
    EXPECT_FALSE(document.canChangeComposition());
    EXPECT_FALSE(document.canRemoveSelectedObjects());
    EXPECT_FALSE(document.canSplit());
    EXPECT_FALSE(document.canInsertStill());
    EXPECT_FALSE(document.canAddSmartZoomPhase());
    EXPECT_FALSE(document.canAddMutePhase());
    EXPECT_FALSE(document.canAddAnimationMarks());
    EXPECT_FALSE(document.canEnableAnimations());
    const std::size_t count = container()->allObjects().size();
    // The commands are called in spite of the false queries, as a caller that skips the query
    // would do. They must leave the objects alone by themselves.
    document.deleteSelection();
    document.split();
    EXPECT_EQ(container()->allObjects().size(), count);
    // Ends the freeze begun above; the same query on the same selection must turn true again, so
    // the freeze leaves nothing behind.
    container()->endExportFreeze();
    EXPECT_TRUE(document.canSplit());
}

// One deletion handles one kind of selection. While a keyframe, a chapter mark or a triggered
// state is selected, the selected objects survive, and they go only when none of these is left to
// take.
TEST_F(DocumentActions, DeleteTakesTheKeyframeThenTheChapterMarksThenTheTriggeredStateThenTheObjects) {
    auto keyframe = addKeyframe(*picture, 1.0);
    auto mark = container()->createChapterMarkAtTime(3);
    auto phase = audio->addNewTriggeredStateAtGlobalTimes(6, 7);
    ASSERT_TRUE(keyframe && mark && phase);
    settle();
    test::CountingStatistics statistics;
    // The document outlives this local object, so the pointer is taken back at the end of the
    // test.
    document.setStatistics(&statistics);

    // Each step selects objects too: only the first kind that applies goes.
    struct Step {
        const char* what;
        std::function<void()> select;
        std::function<bool()> gone;
    };
    const Step steps[] = {
        {"keyframe",
         [&] {
             editing().setSelectedState(keyframe);
             // The scope argument keeps the keyframe selected next to the objects. With the
             // selection replaced instead, deleteSelection would find objects alone and the case
             // would test nothing about the order.
             editing().setSelectedObjects({picture, speech}, SelectionScope::KeepOtherSelections);
         },
         [&] { return !picture->listsState(*keyframe); }},
        {"chapter mark",
         [&] {
             editing().setSelectedChaptermarks({mark});
             editing().setSelectedObjects({picture, speech}, SelectionScope::KeepOtherSelections);
         },
         [&] { return container()->chapterMarks().empty(); }},
        {"triggered state",
         [&] {
             editing().setSelectedTriggeredState(phase);
             editing().setSelectedObjects({picture, speech}, SelectionScope::KeepOtherSelections);
         },
         [&] { return !audio->listsTriggeredState(*phase); }},
    };
    // Read once before the three steps, so an object lost in an early step would fail the later
    // ones too.
    const std::size_t objectCount = container()->allObjects().size();
    for (const Step& step : steps) {
        step.select();
        // The command's effect is in place again when the check returns, since the next line
        // expects the state to be gone.
        roundTrip().check(step.what, [&] { document.deleteSelection(); });
        EXPECT_TRUE(step.gone()) << step.what;
        EXPECT_EQ(container()->allObjects().size(), objectCount) << step.what << ": no object goes";
    }
    // With a clip and a transition selected the clip goes and the transition stays. The picture is
    // not one of the transition's two clips, so its removal does not take the transition along.
    editing().setSelectedObjects({picture, transition});
    roundTrip().check("objects", [&] { document.deleteSelection(); });
    EXPECT_FALSE(container()->containsObject(picture.get()));
    EXPECT_TRUE(container()->containsObject(transition.get())) << "transitions go with their clips";
    EXPECT_TRUE(editing().selectedObjects().empty());
    EXPECT_EQ(statistics.counts["Recording_Clip_DeleteCompositionImageObject_Composition"], 1);
    document.setStatistics(nullptr);
}

TEST_F(DocumentActions, SelectingAllAtThePlayheadAndDeselecting) {
    // The recording ends at 10, which is 0.005 s before the playhead and inside the tolerance. The
    // audio ends at 10 as well but is left out as sound.
    editing().setCurrentTime(10.005);
    document.selectAllCurrentlyVisible();
    // Clips ending within 0.01 s of the playhead count; transitions and sound are not among the
    // container's visible objects.
    ObjectList expected{recording, picture, next};
    ObjectList selected = editing().selectedObjects();
    // Both lists are sorted by address because the order of the selection is not part of what is
    // tested; comparing them unsorted would tie the test to the container's order.
    auto byPointer = [](const auto& a, const auto& b) { return a.get() < b.get(); };
    std::sort(expected.begin(), expected.end(), byPointer);
    std::sort(selected.begin(), selected.end(), byPointer);
    EXPECT_EQ(selected, expected);
    document.selectAll();
    EXPECT_EQ(editing().selectedObjects().size(), container()->allObjects().size());
    editing().setSelectedChaptermarks({container()->createChapterMarkAtTime(1)});
    document.deselectAll();
    EXPECT_TRUE(editing().selectedObjects().empty());
    EXPECT_TRUE(editing().selectedChaptermarks().empty());
}

// Starts without the clips of the other fixture, because each test here depends on exactly which
// clips share a track and where they end.
class DocumentGaps : public test::ModelFixture {
protected:
    DocumentGaps() { document.setWindow(&window); }
    // Same order of destruction as in the other fixture: the window goes before the document does.
    ~DocumentGaps() override { document.setWindow(nullptr); }
    // The track is set before the clip is added, and KeepTrack makes the container leave it there.
    // On a freely assigned track a clip would have other neighbours and the expected gaps would be
    // wrong.
    std::shared_ptr<CompositionRectangularObject> clip(double start, double end, int32_t track) {
        auto object = makeObject(start, end);
        object->setContainerTrack(container()->trackByNumber(track));
        container()->addObjectAndAssignFreeTrackID(object, TrackAssignment::KeepTrack);
        return object;
    }
    test::FakeDocumentWindow window;
};

// One distance is used for the whole selection, so clips on different tracks keep their offsets: 7
// - 5 = 2 moves 7 to 5 and 8 to 6, though the upper track has free room down to 0.
TEST_F(DocumentGaps, ClosingTheGapMovesTheSelectionToItsNeighbourAndNoFurther) {
    auto first = clip(0, 5, 1);
    auto second = clip(7, 10, 1);
    auto third = clip(11, 12, 1);
    settle();
    auto above = clip(8, 9, 2);
    // The clips before them end at 5 s and at 0 s; the earliest selected starts at 7 s.
    window.editing.setSelectedObjects({second, above});
    UndoRoundTrip(undoManager(), document.objectsContainer()).check("gap of 2 s", [&] {
        document.moveSelectedForward();
    });
    EXPECT_DOUBLE_EQ(second->startTime(), 5);
    EXPECT_DOUBLE_EQ(above->startTime(), 6);
    // The clip behind the selection is not pulled along, so the space after the moved clip grows
    // from 1 s to 4 s.
    EXPECT_DOUBLE_EQ(third->startTime(), 11);
    EXPECT_DOUBLE_EQ(first->startTime(), 0);

    // Touching its neighbour already: nothing moves and no step is left.
    const std::size_t steps = undoManager().undoStepCount();
    // The gap is now 5 - 5 = 0, which counts as nothing to do.
    document.moveSelectedForward();
    endPass();
    EXPECT_DOUBLE_EQ(second->startTime(), 5);
    EXPECT_EQ(undoManager().undoStepCount(), steps);
}

// Taken track by track both clips have room, 1 s for the one at 3 and 0.5 s for the one at 1. The
// gap is measured over the selection as a whole, 1 - 2 = -1, and a negative gap must not push
// clips later.
TEST_F(DocumentGaps, ASelectionOverlappingItsNeighboursOnAnotherTrackStays) {
    clip(0, 2, 1);
    auto later = clip(3, 6, 1);
    clip(0, 0.5, 2);
    auto earlier = clip(1, 4, 2);
    settle();
    // The latest neighbour ends at 2 s, the earliest selected clip starts at 1 s: a gap below 0.
    window.editing.setSelectedObjects({later, earlier});
    const std::size_t steps = undoManager().undoStepCount();
    document.moveSelectedForward();
    endPass();
    EXPECT_DOUBLE_EQ(later->startTime(), 3);
    EXPECT_DOUBLE_EQ(earlier->startTime(), 1);
    EXPECT_EQ(undoManager().undoStepCount(), steps);
}

// The clip after the owner has the owner itself as its neighbour. As the owner moves too, its end
// at 10 must not count; otherwise the gap would be 6 - 10 = -4 and nothing would move.
TEST_F(DocumentGaps, DependentClipsMoveAlongAndTheirRoomCounts) {
    clip(0, 5, 1);
    auto owner = clip(7, 10, 1);
    auto after = clip(11, 12, 1); // its own track, right after it
    clip(0, 5.5, 2);
    auto sound = clip(6, 9, 2);
    // The dependents are tied to the owner but not selected below, so their movement comes from
    // this link alone.
    owner->addDependentTrack(after);
    owner->addDependentTrack(sound);
    settle();
    // The sound's neighbour ends at 5.5 s and the sound starts at 6 s: half a second for all three.
    window.editing.setSelectedObjects({owner});
    UndoRoundTrip(undoManager(), document.objectsContainer()).check("gap of 0.5 s", [&] {
        document.moveSelectedForward();
    });
    EXPECT_DOUBLE_EQ(owner->startTime(), 6.5);
    EXPECT_DOUBLE_EQ(sound->startTime(), 5.5);
    EXPECT_DOUBLE_EQ(after->startTime(), 10.5) << "the owner in front of it moves too";
    EXPECT_EQ(undoManager().undoActionName(), "Close Gap");
}

TEST_F(DocumentActions, AnimationsOnAMixedSelectionGoOffTogetherThenOnTogether) {
    // Makes the selection mixed: the picture has animation on and the second clip has not. One
    // enabled object is enough for animationsAreEnabled, so the first command switches off rather
    // than on.
    picture->setAnimationEnabled(true);
    settle();
    editing().setSelectedObjects({picture, next, audio, transition});
    EXPECT_TRUE(document.animationsAreEnabled());
    roundTrip().check("off", [&] { document.enableAnimations(); });
    EXPECT_FALSE(picture->isAnimationEnabled());
    EXPECT_FALSE(next->isAnimationEnabled());
    EXPECT_FALSE(document.animationsAreEnabled());
    roundTrip().check("on", [&] { document.enableAnimations(); });
    EXPECT_TRUE(picture->isAnimationEnabled());
    EXPECT_TRUE(next->isAnimationEnabled());
    EXPECT_FALSE(audio->isAnimationEnabled()) << "audio takes no animations";
}

TEST_F(DocumentActions, AnimationMarksSwitchAnimationOnAndAddOneKeyframeAtThePlayhead) {
    editing().setSelectedObjects({picture, audio});
    editing().setCurrentTime(12);
    ASSERT_TRUE(document.canAddAnimationMarks());
    roundTrip().check("mark", [&] { document.addAnimationMarks(); });
    EXPECT_TRUE(picture->isAnimationEnabled());
    ASSERT_EQ(picture->countOfStates(), 1u);
    // A keyframe's time counts from the object's start: the playhead at 12 less the picture's
    // start at 10.
    EXPECT_DOUBLE_EQ(picture->objectInStatesAtIndex(0)->time(), 2);
    EXPECT_EQ(audio->countOfStates(), 0u);
    // The audio takes no keyframes and the picture has one at this time, so no selected object is
    // left that could get one.
    EXPECT_FALSE(document.canAddAnimationMarks()) << "a keyframe is already there";
}

TEST_F(DocumentActions, PhasesLastTwoSecondsFromThePlayhead) {
    editing().setSelectedObjects({recording, audio, next});
    editing().setCurrentTime(4);
    roundTrip().check("zoom", [&] { document.addSmartZoomPhase(); });
    ASSERT_EQ(recording->countOfTriggeredStates(), 1u);
    EXPECT_EQ(next->countOfTriggeredStates(), 0u) << "a clip without clicks gets no zoom";
    roundTrip().check("mute", [&] { document.addMutePhase(); });
    ASSERT_EQ(audio->countOfTriggeredStates(), 1u);
    // Valid only until the list of phases changes, so it is read before the second mute is tried.
    const auto& mute = audio->triggeredStates().front();
    EXPECT_DOUBLE_EQ(mute->globalStartTime(), 4);
    EXPECT_DOUBLE_EQ(mute->endTime() - mute->startTime(), 2);
    // Where a phase is already there, a second does not fit, and nothing is done.
    const std::size_t steps = undoManager().undoStepCount();
    // The playhead has not moved, so this phase would cover the same 4 to 6 s as the first.
    document.addMutePhase();
    endPass();
    EXPECT_EQ(audio->countOfTriggeredStates(), 1u);
    EXPECT_EQ(undoManager().undoStepCount(), steps);
}

// The speech runs from 2 to 8 and so lies under the playhead too, yet it stays whole. The picture
// starts at 10 and is not reached, which leaves the audio as the one object to gain a second part.
TEST_F(DocumentActions, SplittingLeavesSpeechAndTransitionsWhole) {
    editing().setSelectedObjects({audio, speech, transition, picture});
    editing().setCurrentTime(5);
    const std::size_t count = container()->allObjects().size();
    roundTrip().check("split", [&] { document.split(); });
    EXPECT_EQ(container()->allObjects().size(), count + 1) << "only the audio lies across 5 s";
    // The existing object keeps the front part, 0 to 5; the added object is the rest.
    EXPECT_DOUBLE_EQ(audio->snapEndTime(), 5);
    EXPECT_DOUBLE_EQ(speech->endTime(), 8);
}

// Each case undoes its command before the next begins, so the cases share one fixture and the
// picture deleted in the first is back for those that follow.
TEST_F(DocumentActions, EveryCommandNamesItsStep) {
    struct Case {
        const char* name;
        ObjectList selection;
        double time;
        std::function<void()> command;
    };
    const Case cases[] = {
        {"Delete", {picture}, 12, [&] { document.deleteSelection(); }},
        {"Split", {picture}, 12, [&] { document.split(); }},
        {"Add Smart Zoom", {recording}, 4, [&] { document.addSmartZoomPhase(); }},
        {"Add Mute", {audio}, 4, [&] { document.addMutePhase(); }},
        {"Add Animation Marks", {picture}, 12, [&] { document.addAnimationMarks(); }},
        {"Animations On", {picture}, 12, [&] { document.enableAnimations(); }},
        {"Revert", {picture}, 12, [&] { document.revertAll(); }},
        {"Add Text", {}, 12, [&] { document.addText(); }},
        {"Add Shape", {}, 12, [&] { document.addShapeOfShapeKind(0); }},
        {"Add Effect",
         {picture},
         12,
         [&] {
             document.addEffectsToCurrentSelectionAndTime(PlistDictionary{{"name", PropertyList("Blur")}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editing().setSelectedObjects(c.selection);
        editing().setCurrentTime(c.time);
        // Gives the picture a rectangle of its own before the command, so that reverting has
        // something to change. It comes before settle and is not part of the command's step.
        picture->setRect({10, 10, 40, 30}, 12);
        settle();
        c.command();
        endPass();
        EXPECT_EQ(undoManager().undoActionName(), c.name);
        undoManager().undo();
        // Undoing moves the step to the redo side, where it must carry the same name.
        EXPECT_EQ(undoManager().redoActionName(), c.name);
        // Clears the redo step as well, so a name found in the next case cannot stem from this
        // one.
        undoManager().removeAllActions();
    }
}

// The origin is half of canvas less object, rounded to whole points. For 100 and 301 that is
// -100.5 and must become -101; adding a half and taking the floor would give -100.
TEST_F(DocumentActions, CentringRoundsHalvesAwayFromZero) {
    struct Case {
        Size canvas;
        Size object;
        Point origin;
    };
    const Case cases[] = {
        {{1920, 1080}, {640, 360}, {640, 360}},
        {{1921, 1081}, {640, 360}, {641, 361}}, // 640.5 and 360.5 go up
        {{100, 100}, {301, 101}, {-101, -1}},   // -100.5 and -0.5 go down
    };
    for (const Case& c : cases) {
        container()->setCanvasSize(c.canvas);
        auto* state = dynamic_cast<CompositionRectangularState*>(picture->noneAnimationState().get());
        ASSERT_TRUE(state);
        // Starts off centre in each case, so the command has a change to make and a step to
        // register.
        state->setRect({{7, 7}, c.object});
        settle();
        roundTrip().check(
            "centre", [&] { document.centerObjects({picture}, CompositionDocument::CenterUndo::Register); });
        EXPECT_EQ(state->rect().origin.x, c.origin.x);
        EXPECT_EQ(state->rect().origin.y, c.origin.y);
        // Centring moves the object and leaves its size alone.
        EXPECT_EQ(state->rect().size.width, c.object.width);
    }
    // Without undo: the change is there, no step is.
    auto* state = dynamic_cast<CompositionRectangularState*>(picture->noneAnimationState().get());
    // The canvas is still 100 by 100 from the last case, so the expected origin is (100 - 10) / 2
    // = 45.
    state->setRect({{0, 0}, {10, 10}});
    settle();
    document.centerObjects({picture}, CompositionDocument::CenterUndo::Disabled);
    endPass();
    EXPECT_EQ(state->rect().origin.x, 45);
    // This asks for an empty undo stack, not just an unchanged count, so steps from the loop above
    // must be gone by now as well.
    EXPECT_FALSE(undoManager().canUndo());
}

TEST_F(DocumentActions, ForwardsGoToTheWindow) {
    struct ForwardWindow : test::FakeDocumentWindow {
        int exports = 0, goTos = 0;
        void startExport() override { ++exports; }
        void goToTime() override { ++goTos; }
    } forward;
    document.setWindow(&forward);
    document.exportComposition();
    document.goToTime();
    EXPECT_EQ(forward.exports, 1);
    EXPECT_EQ(forward.goTos, 1);
    // The forwarding window is a local and dies at the end of the test, before the fixture's
    // destructor runs, so the document must be pointed away from it first.
    document.setWindow(&window);
}

} // namespace
} // namespace vtl
