// Dependent clips follow what happens to their owner: the timeline model's requests carry them (a
// move or shift takes them by as much, and the whole group goes or nothing does; a trim takes the
// edges they share with the moved one; a split cuts them), and every road that moves, trims or
// splits clips asks the model: the trim handles, the typed start and duration, the keys, the clip
// menu's extend and shift, closing the gap in front of a clip, and a split, after which each piece
// moves with its own share. One undo step takes back both.

#include "editing/timeline/ClipEditingObjects.h"
#include "editing/timeline/TimelineModel.h"
#include "objects/CompositionImageObject.h"
#include "support/ClipEditingFixture.h"
#include "timeline/ClipDetails.h"
#include "timeline/ClipDragGesture.h"
#include "timeline/ClipMenuActions.h"
#include "timeline/KeyboardEditing.h"
#include "timeline/TrimGesture.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace vtl {
namespace {

using test::ClipEditingFixture;
using test::SoloClip;

struct Span {
    double start, end;
};

// A 54 s recording on track 0 with its 54 s system sound on track 1 and a title from 10 to 15 s on
// track 2, both dependent on it.
class DependentClips : public ClipEditingFixture {
protected:
    DependentClips() {
        recording = media(0, 0, 54, 0, 54);
        sound = media(0, 0, 54, 1, 54);
        title = clip(10, 15, 2, "title");
        recording->addDependentTrack(sound);
        recording->addDependentTrack(title);
        settle();
    }

    void trim(TrimEdge edge, std::initializer_list<double> toSeconds) {
        const double edgeTime =
            edge == TrimEdge::Beginning ? recording->snapStartTime() : recording->snapEndTime();
        ASSERT_TRUE(gesture.mouseDown(recording, edge, at(edgeTime, 0)));
        for (const double to : toSeconds) {
            gesture.mouseDragged(at(to, 0));
            endPass();
        }
        EXPECT_TRUE(gesture.mouseUp());
    }

    static void expectSpan(const CompositionBaseObject& object, Span span, const char* what) {
        EXPECT_NEAR(object.snapStartTime(), span.start, 1e-9) << what;
        EXPECT_NEAR(object.snapEndTime(), span.end, 1e-9) << what;
    }

    TrimGesture gesture{context()};
    std::shared_ptr<test::MediaClip> recording, sound;
    std::shared_ptr<CompositionRectangularObject> title;
};

TEST_F(DependentClips, TheModelsRequestsCarryThem) {
    struct Case {
        const char* what;
        std::function<void(TimelineModel&)> request;
        Span recording, sound, title;
        int32_t recordingTrack = 0; // the sound and the title keep their distance below it
    };
    const auto move = [](const ObjectList& clips, int32_t trackDelta, double timeDelta) {
        return [=](TimelineModel& model) {
            EXPECT_TRUE(model.move(ClipMove{clips, trackDelta, timeDelta}).ok());
        };
    };
    const auto trimmed = [this](std::vector<std::pair<TrimEdge, double>> steps) {
        return [this, steps](TimelineModel& model) {
            ClipTrim trim = model.trim(recording);
            for (const auto& [edge, to] : steps)
                trim.moveEdge(edge, to);
        };
    };
    const Case cases[] = {
        {"a move in time", move({recording}, 0, 2), {2, 56}, {2, 56}, {12, 17}},
        {"a move down a track", move({recording}, 1, 0), {0, 54}, {0, 54}, {10, 15}, 1},
        {"a shift",
         [this](TimelineModel& model) { EXPECT_TRUE(model.shift({recording}, 3, MoveRoom::Checked).ok()); },
         {3, 57},
         {3, 57},
         {13, 18}},
        {"a trim of the end there and back",
         trimmed({{TrimEdge::End, 30}, {TrimEdge::End, 12}, {TrimEdge::End, 40}}),
         {0, 40},
         {0, 40},
         {10, 15}},
        {"a trim of the beginning past a dependent's start",
         trimmed({{TrimEdge::Beginning, 12}}),
         {12, 54},
         {12, 54},
         {12, 15}},
    };
    // A dependent asked for with its owner goes once.
    EXPECT_EQ(TimelineModel(*container()).movingGroup({recording, title}).size(), 3u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimelineModel model(*container());
        roundTrip().check(c.what, [&] { c.request(model); });
        expectSpan(*recording, c.recording, "recording");
        expectSpan(*sound, c.sound, "sound");
        expectSpan(*title, c.title, "title");
        EXPECT_EQ(trackOf(*recording), c.recordingTrack);
        EXPECT_EQ(trackOf(*sound), c.recordingTrack + 1);
        EXPECT_EQ(trackOf(*title), c.recordingTrack + 2);
        undoManager().undo();
        endPass();
        undoManager().removeAllActions();
        expectSpan(*sound, {0, 54}, "sound after undo");
        EXPECT_EQ(trackOf(*title), 2);
    }
}

// A clip in the way of one dependent keeps the whole group where it is: neither the owner nor its
// other dependents move, and no undo step is left.
TEST_F(DependentClips, ARequestMovesTheWholeGroupOrNothing) {
    const auto inTheWay = clip<SoloClip>(56, 60, 1, "in the way of the sound");
    clip<SoloClip>(12, 14, 3, "in the way of the title one track down");
    settle();
    struct Case {
        const char* what;
        std::function<Status(TimelineModel&)> request;
    };
    const Case cases[] = {
        {"a move in time",
         [&](TimelineModel& model) {
             return model.move(ClipMove{{recording}, 0, 4});
         }},
        {"a move down a track",
         [&](TimelineModel& model) {
             return model.move(ClipMove{{recording}, 1, 0});
         }},
        {"a shift", [&](TimelineModel& model) { return model.shift({recording}, 4, MoveRoom::Checked); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimelineModel model(*container());
        const PlistBytes before = test::archiveOf(document.objectsContainer());
        const std::size_t steps = undoManager().undoStepCount();
        EXPECT_FALSE(c.request(model).ok());
        endPass();
        EXPECT_EQ(test::archiveOf(document.objectsContainer()), before) << "nothing changed";
        EXPECT_EQ(undoManager().undoStepCount(), steps);
    }
    EXPECT_FALSE(TimelineModel(*container()).check(ClipMove{{recording}, 0, 4}).allowed);
    EXPECT_TRUE(detail::listContains(
        TimelineModel(*container()).check(ClipMove{{recording}, 0, 4}).objectsInTheWay, inTheWay.get()));
}

// A shift of each clip given (the pieces of a recording just imported, closed up where it paused)
// moves each by its own delta and nothing else, dependents not given included; one that cannot go
// leaves every clip where it was, those given before it too.
TEST_F(DependentClips, AShiftOfEachMovesWhatItIsGivenOrNothing) {
    const auto inTheWay = clip<SoloClip>(56, 60, 1, "in the way of the sound");
    const auto elsewhere = makeModelObject<CompositionRectangularObject>(container());
    settle();
    struct Moved {
        const char* what;
        std::vector<ClipShift> shifts;
        Span recording, sound, title;
    };
    const Moved moved[] = {
        {"the owner and its sound, its title left", {{recording, 1}, {sound, 1}}, {1, 55}, {1, 55}, {10, 15}},
        {"each by its own delta", {{recording, 1}, {title, -2}}, {1, 55}, {0, 54}, {8, 13}},
        {"the sound with the clip in its way", {{inTheWay, 4}, {sound, 4}}, {0, 54}, {4, 58}, {10, 15}},
    };
    for (const Moved& c : moved) {
        SCOPED_TRACE(c.what);
        roundTrip().check(c.what, [&] { EXPECT_TRUE(TimelineModel(*container()).shiftEach(c.shifts).ok()); });
        expectSpan(*recording, c.recording, "recording");
        expectSpan(*sound, c.sound, "sound");
        expectSpan(*title, c.title, "title");
        undoManager().undo();
        endPass();
        undoManager().removeAllActions();
    }
    struct Refused {
        const char* what;
        std::vector<ClipShift> shifts;
    };
    const Refused refused[] = {
        {"before the beginning, after a clip that could go", {{recording, 1}, {title, -11}}},
        {"over a clip not given", {{sound, 4}}},
        {"a clip this timeline does not hold", {{recording, 1}, {elsewhere, 1}}},
        {"by no number", {{recording, std::nan("")}}},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        const PlistBytes before = test::archiveOf(document.objectsContainer());
        EXPECT_FALSE(TimelineModel(*container()).shiftEach(c.shifts).ok());
        endPass();
        EXPECT_EQ(test::archiveOf(document.objectsContainer()), before) << "nothing changed";
    }
}

// The Up and Down keys move a clip's dependent clips across the tracks with it, as a drag does.
TEST_F(DependentClips, ChangeTracksWithTheirOwnerOnTheKeys) {
    editing.setSelectedObjects({recording});
    roundTrip().check("down a track", [&] {
        EXPECT_TRUE(KeyboardEditing(context()).moveSelectedObjectsByTrackDelta(1).moved);
    });
    EXPECT_EQ(trackOf(*recording), 1);
    EXPECT_EQ(trackOf(*sound), 2);
    EXPECT_EQ(trackOf(*title), 3);
    expectSpan(*sound, {0, 54}, "sound");
}

TEST_F(DependentClips, FollowTheOwnersSpanOnEveryRoad) {
    struct Case {
        const char* what;
        std::function<void()> edit;
        Span recording, sound, title;
    };
    auto duration = [&](std::int32_t seconds) {
        EXPECT_EQ(ClipDetailsEditor(*container(), recording).enterDuration({0, 0, seconds, 0}),
                  ClipDetailsEntry::Accepted);
    };
    const Case cases[] = {
        {"a typed duration shortens the sound with the picture",
         [&] { duration(20); },
         {0, 20},
         {0, 20},
         {10, 15}},
        {"a typed duration cuts what it reaches into", [&] { duration(12); }, {0, 12}, {0, 12}, {10, 12}},
        {"the end handle", [&] { trim(TrimEdge::End, {30}); }, {0, 30}, {0, 30}, {10, 15}},
        {"the end handle in steps smaller than the snap distance",
         [&] {
             trim(TrimEdge::End, {53.9, 53.8, 53.7});
         },
         {0, 53.7},
         {0, 53.7},
         {10, 15}},
        {"the end handle there and back in one trim",
         [&] {
             trim(TrimEdge::End, {12, 40});
         },
         {0, 40},
         {0, 40},
         {10, 15}},
        {"the beginning handle", [&] { trim(TrimEdge::Beginning, {5}); }, {5, 54}, {5, 54}, {10, 15}},
        {"the beginning handle past a dependent's start",
         [&] { trim(TrimEdge::Beginning, {12}); },
         {12, 54},
         {12, 54},
         {12, 15}},
        {"a nudge moves them along",
         [&] {
             editing.setSelectedObjects({recording});
             EXPECT_TRUE(KeyboardEditing(context()).moveSelectedObjectsByTimeDelta(0.5));
         },
         {0.5, 54.5},
         {0.5, 54.5},
         {10.5, 15.5}},
        {"a typed start moves them along",
         [&] {
             EXPECT_EQ(ClipDetailsEditor(*container(), recording).enterStart({0, 0, 2, 0}),
                       ClipDetailsEntry::Accepted);
         },
         {2, 56},
         {2, 56},
         {12, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        roundTrip().check(c.what, c.edit);
        expectSpan(*recording, c.recording, "recording");
        expectSpan(*sound, c.sound, "sound");
        expectSpan(*title, c.title, "title");
        undoManager().undo();
        endPass();
        undoManager().removeAllActions();
        expectSpan(*sound, {0, 54}, "sound after undo");
        expectSpan(*title, {10, 15}, "title after undo");
    }
}

// The document's commands, and the gestures after them: each dependent clip (or its piece) keeps its
// offset to its owner (or the owner's piece). Pictures stand in for the recording and its sound
// here, as a split copies its clip.
TEST_F(DependentClips, KeepTimeThroughClosedGapsAndSplits) {
    test::FakeDocumentWindow window;
    document.setWindow(&window);
    auto picture = clip<CompositionImageObject>(5, 54, 3, "picture");
    auto voice = clip<CompositionImageObject>(5, 54, 4, "voice");
    auto caption = clip<CompositionImageObject>(10, 15, 5, "caption");
    picture->addDependentTrack(voice);
    picture->addDependentTrack(caption);
    settle();
    auto select = [&](const std::shared_ptr<CompositionBaseObject>& object, double time) {
        window.editing.setSelectedObjects({object});
        window.editing.setCurrentTime(time);
        editing.setSelectedObjects({object});
    };
    auto laterPiece = [&] {
        for (const auto& object : container()->allObjects())
            if (trackOf(*object) == 3 && object != picture) return object;
        return std::shared_ptr<CompositionBaseObject>();
    };
    auto split = [&] {
        select(picture, 20);
        ASSERT_TRUE(document.canSplit());
        document.split();
    };
    struct Case {
        const char* what;
        std::function<void()> before; // an earlier step, undone with the case
        std::function<void()> edit;
        std::vector<Span> pictures, voices; // the pieces on tracks 3 and 4, by start
        Span caption;
    };
    const Case cases[] = {
        {"closing the gap",
         {},
         [&] {
             select(picture, 30);
             document.moveSelectedForward();
         },
         {{0, 49}},
         {{0, 49}},
         {5, 10}},
        {"a split", {}, split, {{5, 20}, {20, 54}}, {{5, 20}, {20, 54}}, {10, 15}},
        {"a split, then the later part nudged",
         split,
         [&] {
             select(laterPiece(), 30);
             EXPECT_TRUE(KeyboardEditing(context()).moveSelectedObjectsByTimeDelta(0.5));
         },
         {{5, 20}, {20.5, 54.5}},
         {{5, 20}, {20.5, 54.5}},
         {10, 15}},
        {"a split, then the later part dragged a second later",
         split,
         [&] {
             ClipDragGesture gesture{context()};
             const GestureEvent press = at(30, 3);
             ASSERT_TRUE(gesture.mouseDown(laterPiece(), press));
             gesture.mouseDragged(moved(press, 30, 0));
             gesture.mouseDragged(moved(press, 60, 0));
             EXPECT_EQ(gesture.mouseUp(moved(press, 60, 0)).outcome, ClipMouseUp::Moved);
         },
         {{5, 20}, {21, 55}},
         {{5, 20}, {21, 55}},
         {10, 15}},
    };
    const auto piecesOn = [&](int32_t track) {
        ObjectList pieces;
        for (const auto& object : container()->allObjects())
            if (trackOf(*object) == track) pieces.push_back(object);
        std::sort(pieces.begin(), pieces.end(),
                  [](const auto& a, const auto& b) { return a->snapStartTime() < b->snapStartTime(); });
        return pieces;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) {
            c.before();
            endPass();
        }
        roundTrip().check(c.what, c.edit);
        const ObjectList pictures = piecesOn(3), voices = piecesOn(4);
        ASSERT_EQ(pictures.size(), c.pictures.size());
        ASSERT_EQ(voices.size(), c.voices.size());
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE(i);
            expectSpan(*pictures[i], c.pictures[i], "picture");
            expectSpan(*voices[i], c.voices[i], "voice");
            EXPECT_EQ(voices[i]->owningTrack(), pictures[i]) << "each piece owns its own voice";
        }
        expectSpan(*caption, c.caption, "caption");
        EXPECT_EQ(caption->owningTrack(), picture) << "the caption lies before the cut";
        while (undoManager().canUndo())
            undoManager().undo();
        endPass();
        undoManager().removeAllActions();
        expectSpan(*voice, {5, 54}, "voice after undo");
        EXPECT_EQ(piecesOn(4).size(), 1u);
    }
    document.setWindow(nullptr);
}

// A drag carries the dependent clips of every selected clip, not only those of the one pressed.
TEST_F(DependentClips, MoveWithEverySelectedOwnerInADrag) {
    auto image = clip<CompositionImageObject>(60, 65, 0, "image");
    auto caption = clip(60, 65, 3, "caption");
    image->addDependentTrack(caption);
    settle();
    editing.setSelectedObjects({recording, image});
    ClipDragGesture gesture{context()};
    const GestureEvent press = at(62, 0);
    roundTrip().check("a drag of the image", [&] {
        ASSERT_TRUE(gesture.mouseDown(image, press));
        gesture.mouseDragged(moved(press, 60, 0));
        EXPECT_EQ(gesture.mouseUp(moved(press, 60, 0)).outcome, ClipMouseUp::Moved);
    });
    expectSpan(*caption, {61, 66}, "the pressed clip's caption");
    expectSpan(*sound, {1, 55}, "the other selected clip's sound");
    expectSpan(*title, {11, 16}, "the other selected clip's title");
}

// An owner that is no media clip, extended or shifted to its neighbour from the clip menu.
TEST_F(DependentClips, FollowTheClipMenusExtendAndShift) {
    auto image = clip<CompositionImageObject>(20, 25, 3, "image");
    auto caption = clip(20, 25, 4, "caption");
    clip(30, 35, 3, "next");
    image->addDependentTrack(caption);
    settle();
    ClipMenuActions actions{document, editing};
    struct Case {
        const char* what;
        NeighbourMove move;
        Span image, caption;
    };
    const Case cases[] = {
        {"extended to the next clip", NeighbourMove::Extend, {20, 30}, {20, 30}},
        {"shifted to the next clip", NeighbourMove::Shift, {25, 30}, {25, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        roundTrip().check(c.what, [&] {
            EXPECT_EQ(actions.moveToNeighbour(image, NeighbourSide::Next, c.move), ClipMenuResult::Performed);
        });
        expectSpan(*image, c.image, "image");
        expectSpan(*caption, c.caption, "caption");
        undoManager().undo();
        endPass();
        undoManager().removeAllActions();
    }
}

// Following never lays a dependent over another clip, nor shrinks one outside the owner to nothing.
TEST_F(DependentClips, GrowOnlyIntoFreeRoomAndKeepWhatTheOwnerLeaves) {
    auto late = clip(40, 45, 2, "late");
    recording->addDependentTrack(late);
    settle();
    ASSERT_EQ(ClipDetailsEditor(*container(), recording).enterDuration({0, 0, 20, 0}),
              ClipDetailsEntry::Accepted);
    endPass();
    expectSpan(*late, {40, 45}, "a dependent wholly after the new end keeps its place");
    clip<SoloClip>(30, 35, 1, "in the way");
    settle();
    ASSERT_EQ(ClipDetailsEditor(*container(), recording).enterDuration({0, 0, 50, 0}),
              ClipDetailsEntry::Accepted);
    endPass();
    expectSpan(*recording, {0, 50}, "recording");
    expectSpan(*sound, {0, 20}, "the sound does not grow over the clip in its way");
}

} // namespace
} // namespace vtl
