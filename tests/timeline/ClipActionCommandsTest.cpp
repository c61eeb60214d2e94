// The hover action menu over a real document: which items each kind of clip gets at the playhead
// (the document's answers through ClipActionCommands), and that each item's command is one undo
// step, or nothing at all when it cannot be carried out.

#include "timeline/ClipActionCommands.h"

#include "document/DocumentTestSupport.h"
#include "model/CompositionBaseTriggeredState.h"
#include "model/support/ModelFixture.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionTransition.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// A screen recording with clicks at 1 s and 5 s, which smart zooms need.
class MenuClickClip : public CompositionMovieTrackObject {
public:
    using CompositionMovieTrackObject::CompositionMovieTrackObject;
    // The entries differ in their time alone. The metadata handed over carries just these clicks;
    // the rest of it stays default-constructed.
    void setClicks(const std::vector<double>& times) {
        std::vector<MouseClickEntry> clicks;
        for (double time : times)
            clicks.push_back(MouseClickEntry{time, {10, 10}, 1, 1, 1, 0});
        TrackMetadata lists;
        lists.mouseClicks = makeMetadataSnapshot(std::move(clicks));
        setMetadata(std::move(lists));
    }
};

// A recording 0–10 s with its audio (muted 6.5–7.5 s) and speech, a picture 10–14 s, and a second recording
// 8–18 s joined to the first by a transition over 8–10 s.
class ClipActionCommandsTest : public test::ModelFixture {
protected:
    // The window is attached before the objects go in, and settle() comes last so that a test
    // starts from a finished document. The container then holds six objects: two recordings,
    // audio, speech, the picture and the transition. The undo test counts from that six, so adding
    // an object here means changing its numbers.
    ClipActionCommandsTest() {
        document.setWindow(&window);
        recording = add<MenuClickClip>(0, 10);
        recording->setClicks({1, 5});
        audio = add<CompositionAudioTrackObject>(0, 10);
        speech = add<CompositionGeneratedSpeechTrackObject>(2, 8);
        picture = add<CompositionImageObject>(10, 14);
        next = add<MenuClickClip>(8, 18);
        transition = CompositionTransition::transitionWithObjects(recording, next, container());
        container()->addObject(transition);
        audio->addNewTriggeredStateAtGlobalTimes(6.5, 7.5);
        settle();
    }
    // The window is a member of this class and is destroyed before the inherited document.
    // Detaching it here keeps the document from holding a dangling pointer while the base class is
    // torn down.
    ~ClipActionCommandsTest() override { document.setWindow(nullptr); }

    // Puts an object on the timeline with the given span. A media track also gets a movie end
    // equal to the span's length, so the second recording at 8–18 s ends its movie at 10 s.
    // Objects whose asMediaTrack() is null skip that step.
    template <typename T> std::shared_ptr<T> add(double start, double end) {
        auto object = makeModelObject<T>(container());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        if (MediaTrackCapability* media = object->asMediaTrack()) media->setMovieEndTime(end - start);
        container()->addObject(object);
        return object;
    }

    // The items of the menu for a pointer resting on the playhead at that time, fully in view.
    std::vector<ClipAction> itemsAt(const CompositionBaseObject& object, double time) {
        // The playhead is set in the window's editing state as well as in the situation, so both
        // describe the same moment.
        window.editing.setCurrentTime(time);
        ClipActionMenuSituation situation;
        situation.currentTime = time;
        situation.pixelsPerSecond = 60;
        // At 60 px per second the picture at 10–14 s is 240 px wide, and a playhead at 12 s puts
        // the pointer 120 px into it.
        const double width = (object.snapEndTime() - object.snapStartTime()) * 60;
        situation.bodyBounds = Rect(0, 0, width, 56);
        situation.visibleInBody = Rect(0, -100, width, 400);
        situation.pointer = Point{(time - object.snapStartTime()) * 60, 20};
        std::vector<ClipAction> actions;
        // No plan and a plan without items both come out as an empty list, so a test that expects
        // {} does not tell them apart.
        if (const auto plan = clipActionMenuPlan(object, situation, &commands))
            for (const ClipActionMenuItem& item : plan->items)
                actions.push_back(item.action);
        return actions;
    }

    std::size_t undoSteps() { return undoManager().undoStepCount(); }

    test::FakeDocumentWindow window;
    // States reported through the callback below, in the order they arrive. Undo does not shorten
    // this list.
    std::vector<std::shared_ptr<CompositionBaseTriggeredState>> inspected;
    // Must stay declared after window, because members are initialised in declaration order and
    // the constructor is given window's editing state.
    ClipActionCommands commands{
        document, window.editing,
        [this](const std::shared_ptr<CompositionBaseTriggeredState>& state) { inspected.push_back(state); }};
    std::shared_ptr<MenuClickClip> recording, next;
    std::shared_ptr<CompositionAudioTrackObject> audio;
    std::shared_ptr<CompositionGeneratedSpeechTrackObject> speech;
    std::shared_ptr<CompositionImageObject> picture;
    std::shared_ptr<CompositionBaseObject> transition;
};

using enum ClipAction;

// The two mute limits follow from the phase's length of 2 s and the existing phase at 6.5 s: from
// 5 s it would reach 7 s and collide, while from 4 s it ends at 6 s and fits.
TEST_F(ClipActionCommandsTest, EachKindOfClipOffersWhatTheDocumentCanDoThere) {
    const struct Case {
        const char* what;
        CompositionBaseObject* object;
        double time;
        std::vector<ClipAction> items;
    } cases[] = {
        {"a recording with clicks",
         recording.get(),
         3,
         {Cut, AddAnimationMarker, InsertStillImage, AddSmartZoom}},
        {"nothing can be done under a transition", recording.get(), 9, {}},
        {"audio: cut and mute, never a still", audio.get(), 3, {Cut, AddMutePhase}},
        {"a mute phase of 2 s would run into the next", audio.get(), 5, {Cut}},
        {"a mute phase fits up to the next", audio.get(), 4, {Cut, AddMutePhase}},
        {"a picture is no track", picture.get(), 12, {Cut, AddAnimationMarker}},
        {"speech gets no menu", speech.get(), 4, {}},
        {"a transition gets no menu", transition.get(), 9, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(itemsAt(*c.object, c.time), c.items) << c.what;
}

// Both clips offer items at 3 s in the test above, so an empty menu here comes from the freeze and
// not from the clip or the time.
TEST_F(ClipActionCommandsTest, NothingIsOfferedWhileAnExportHoldsTheComposition) {
    container()->beginExportFreeze();
    // The casts give the braced list one element type; without them the two different pointer
    // types would not deduce.
    for (CompositionBaseObject* object : {static_cast<CompositionBaseObject*>(recording.get()),
                                          static_cast<CompositionBaseObject*>(audio.get())})
        EXPECT_TRUE(itemsAt(*object, 3).empty());
    container()->endExportFreeze();
}

// Runs each command on the same document and undoes it again. The checks therefore use absolute
// numbers: a cut turns six objects into seven, and a mute phase at 3 s joins the existing one as
// 3–5 s.
TEST_F(ClipActionCommandsTest, EachCommandIsOneUndoStep) {
    const struct Case {
        const char* what;
        ClipAction action;
        std::shared_ptr<CompositionBaseObject> object;
        double time;
        std::function<bool()> done;
    } cases[] = {
        {"cut", Cut, picture, 12, [&] { return container()->allObjects().size() == 7; }},
        {"cut of a recording whose transition goes to the later piece", Cut, recording, 3,
         [&] {
             return container()->allObjects().size() == 7 && recording->snapEndTime() == 3 &&
                    !recording->hasToTransition() && next->hasFromTransition();
         }},
        {"animation marker", AddAnimationMarker, picture, 12,
         [&] { return picture->states().size() == 1 && picture->isAnimationEnabled(); }},
        {"mute phase", AddMutePhase, audio, 3,
         [&] {
             return audio->triggeredStates().size() == 2 &&
                    std::ranges::any_of(audio->triggeredStates(), [](const auto& state) {
                        return std::abs(state->globalStartTime() - 3) < 1e-6 &&
                               std::abs(state->globalEndTime() - 5) < 1e-6;
                    });
         }},
        {"smart zoom", AddSmartZoom, recording, 3,
         [&] { return recording->triggeredStates().size() == 1 && inspected.size() == 1; }},
    };
    // The order matters for the smart zoom: the reported states are never cleared, so a size of
    // one there also shows that the commands before it reported nothing.
    for (const Case& c : cases) {
        window.editing.setCurrentTime(c.time);
        endPass();
        // Taken after a finished pass, so the difference measured below belongs to the command
        // alone.
        const std::size_t before = undoSteps();
        commands.perform(c.action, c.object);
        endPass();
        EXPECT_TRUE(c.done()) << c.what;
        EXPECT_EQ(undoSteps(), before + 1) << c.what;
        // Takes the command back before the next case, whose expected counts assume the original
        // document.
        undoManager().undo();
        endPass();
    }
    // Six again means that the undo of both cuts removed the extra piece.
    EXPECT_EQ(container()->allObjects().size(), 6u);
}

// The order of the cases matters: the one that needs the audio clip in place comes before the one
// that removes it.
TEST_F(ClipActionCommandsTest, CommandsThatCannotBeCarriedOutLeaveNoTrace) {
    // The shared pointer keeps the clip alive after its removal, so the command receives a valid
    // object that is no longer in the container.
    const auto removedAudio = audio;
    const struct Case {
        const char* what;
        ClipAction action;
        std::shared_ptr<CompositionBaseObject> object;
        double time;
        std::function<void()> before;
    } cases[] = {
        {"a mute phase that does not fit 2 s", AddMutePhase, audio, 5, [] {}},
        {"a smart zoom without clicks", AddSmartZoom, picture, 12, [] {}},
        {"an item whose clip went", AddMutePhase, removedAudio, 3,
         [&] {
             container()->removeObject(removedAudio.get());
             settle();
         }},
        {"no object", Cut, nullptr, 3, [] {}},
    };
    // The step count is compared with zero, not with an earlier value. This relies on the
    // fixture's setup, and on the removal followed by settle(), leaving no undo step behind.
    for (const Case& c : cases) {
        c.before();
        window.editing.setCurrentTime(c.time);
        commands.perform(c.action, c.object);
        endPass();
        EXPECT_EQ(undoSteps(), 0u) << c.what;
    }
    // The one state is the phase at 6.5–7.5 s from the fixture; it can still be read because the
    // clip outlives its removal.
    EXPECT_EQ(audio->triggeredStates().size(), 1u);
    EXPECT_TRUE(picture->triggeredStates().empty());
    EXPECT_TRUE(inspected.empty());
}

// Starts with two other clips selected, so the test fails if the command adds the recording to the
// selection instead of replacing it. It checks the selection alone, not the still.
TEST_F(ClipActionCommandsTest, InsertingAStillSelectsExactlyTheClipFirst) {
    window.editing.setSelectedObjects({audio, picture});
    window.editing.setCurrentTime(3);
    commands.perform(InsertStillImage, recording);
    // Has to stop the test on failure, since front() on an empty list is undefined.
    ASSERT_EQ(window.editing.selectedObjects().size(), 1u);
    EXPECT_EQ(window.editing.selectedObjects().front(), recording);
}

} // namespace
} // namespace vtl
