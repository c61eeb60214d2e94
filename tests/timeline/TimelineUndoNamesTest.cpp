// Every edit the timeline makes, by a gesture or from a menu, is one undo step with a name, as Edit's
// Undo and Redo show it, and the redo keeps the name.

#include "model/CompositionBaseTriggeredState.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionRectangularState.h"
#include "support/ClipEditingFixture.h"
#include "timeline/ChapterFlags.h"
#include "timeline/ChaptermarkDrag.h"
#include "timeline/ClipDetails.h"
#include "timeline/ClipDragGesture.h"
#include "timeline/ClipDrops.h"
#include "timeline/KeyboardEditing.h"
#include "timeline/KeyframeMarkerDrag.h"
#include "timeline/KeyframeStrips.h"
#include "timeline/TrackHeaders.h"
#include "timeline/TransitionTrimGesture.h"
#include "timeline/TriggeredStateBars.h"
#include "timeline/TrimGesture.h"

#include <functional>
#include <gtest/gtest.h>

namespace vtl {
namespace {

using test::ClipEditingFixture;

// A clip that takes triggered states (phases).
class PhasedClip : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    bool allowsAddingTriggeredStates() const override { return true; }
};

// Gives the "Add Effect" case its payload in the binary form that a drop reads.
PlistBytes namesTestBinaryOf(const PropertyList& value) {
    return value.toBytes(PropertyListFormat::Binary).value();
}

// Track 0: a 0–4 and b 3–8 joined by a transition; track 1: c 10–14 with keyframes at 1 and 3 s
// and two effects; track 2: a phased clip 20–40 with a phase from 2 to 6 s; a chapter mark at 2 s.
class TimelineUndoNames : public ClipEditingFixture {
protected:
    // Builds the scene that every case starts from. The clips come before the transition that
    // joins them, the phase before it is added to its clip, and settle last, so that no part of
    // the setup stands as a step when the first case runs.
    TimelineUndoNames() {
        a = clip(0, 4, 0, "a");
        b = clip(3, 8, 0, "b");
        joint = transition(a, b);
        c = clip(10, 14, 1, "c");
        c->enableAnimations();
        firstKeyframe = addKeyframe(*c, 1);
        addKeyframe(*c, 3, 0.5f);
        // Two effects are needed, as "Move Effect" changes the place of one against the other.
        for (const char* effect : {"CIBloom", "CIGloom"})
            c->addEffectAtTime(EffectEntry{{"name", PropertyList(std::string(effect))}}, 1);
        phased = clip<PhasedClip>(20, 40, 2, "phased");
        // A phase counts its times from its clip's start: 2 to 6 on a clip that starts at 20 lies
        // at 22 to 26 s on the timeline. The phase drags below press at those timeline times.
        phase = makeModelObject<CompositionBaseTriggeredState>(2.0, 6.0);
        phased->addTriggeredState(phase);
        mark = container()->createChapterMarkAtTime(2);
        settle();
    }

    // The cases share these objects. The "Delete" case removes c and later cases edit it again, so
    // its undo has to bring back the same object and not a copy.
    std::shared_ptr<CompositionRectangularObject> a, b, c;
    std::shared_ptr<CompositionBaseObject> joint;
    std::shared_ptr<PhasedClip> phased;
    std::shared_ptr<CompositionRectangularState> firstKeyframe;
    std::shared_ptr<CompositionBaseTriggeredState> phase;
    std::shared_ptr<CompositionChapterMark> mark;
};

TEST_F(TimelineUndoNames, EveryEditNamesItsStep) {
    const auto known = [](const std::string& name) { return name == "Blur"; };
    // An event whose x is the time itself, for the gestures that are given seconds as positions.
    const auto seconds = [](double time) { return GestureEvent{Point{time, 0}}; };
    // The rows are worked out at each call and not once, so a header drag sees the layout as it is
    // after a track has moved. Tracks without a row are left out.
    const auto rows = [this] {
        std::vector<Rect> result;
        for (int32_t number = 0; number < static_cast<int32_t>(container()->countOfTracks()); ++number)
            if (auto row = SequencerGeometry::rowOfTrack(*container(), number)) result.push_back(*row);
        return result;
    };
    // The name is both the label in a failure and the exact undo name expected.
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    // No case depends on the one before: the loop undoes each edit and empties the history. A new
    // case can go anywhere, provided that its edit makes exactly one step under the given name.
    const Case cases[] = {
        {"Move",
         [&] {
             ClipDragGesture drag{context()};
             const GestureEvent press = at(12, 1);
             // A failed ASSERT inside one of these lambdas returns from the lambda only; the loop
             // still runs its own checks and goes on to the next case.
             ASSERT_TRUE(drag.mouseDown(c, press));
             drag.mouseDragged(moved(press, 60, 0));
             EXPECT_EQ(drag.mouseUp(moved(press, 60, 0)).outcome, ClipMouseUp::Moved);
         }},
        {"Trim",
         [&] {
             TrimGesture trim{context()};
             // The end of c is pulled from 14 back to 13 s, well clear of its start at 10.
             ASSERT_TRUE(trim.mouseDown(c, TrimEdge::End, at(14, 1)));
             trim.mouseDragged(at(13, 1));
             EXPECT_TRUE(trim.mouseUp());
         }},
        {"Move",
         [&] {
             // Keyboard edits act on the selection, so the clip has to be selected first.
             editing.setSelectedObjects({c});
             EXPECT_TRUE(KeyboardEditing(context()).moveSelectedObjectsByTimeDelta(0.5));
         }},
        {"Delete",
         [&] {
             editing.setSelectedObjects({c});
             EXPECT_TRUE(KeyboardEditing(context()).deleteBackward());
         }},
        {"Transition Length",
         [&] {
             TransitionTrimGesture blend{context()};
             // The blend fills the overlap from 3 to 4 s, and false takes hold of its end.
             // Dragging that to 3.5 leaves half of it.
             ASSERT_TRUE(blend.mouseDown(joint, false, at(4, 0)));
             EXPECT_TRUE(blend.mouseDragged(at(3.5, 0)));
             EXPECT_TRUE(blend.mouseUp());
         }},
        {"Start Time",
         [&] {
             EXPECT_EQ(ClipDetailsEditor(*container(), c).enterStart({0, 0, 15, 0}),
                       ClipDetailsEntry::Accepted);
         }},
        {"Rename", [&] { EXPECT_TRUE(renameClip(*container(), c, "renamed")); }},
        {"Move Chapter Mark",
         [&] {
             // The last argument turns an x position into a time. It can hand x back unchanged
             // because seconds() already puts seconds there.
             ChaptermarkDrag drag(*container(), mark, seconds(0), [](double x) { return x; });
             drag.dragged(seconds(3));
             drag.released();
         }},
        {"Add Chapter Mark", [&] { EXPECT_TRUE(createChapterMarkFromRuler(*container(), 5)); }},
        {"Delete Chapter Mark", [&] { EXPECT_TRUE(deleteChapterMarkFromRuler(*container(), mark)); }},
        {"Move Keyframe",
         [&] {
             // The two callbacks are empty, since this case looks only at the undo step and not at
             // what the drag reports on the way.
             KeyframeMarkerDrag drag(*container(), c, firstKeyframe, GestureEvent{Point{0, 10}}, 100,
                                     {[](double) {}, [](const std::shared_ptr<CompositionBaseState>&) {}});
             drag.dragged(GestureEvent{Point{50, 10}});
             drag.released();
         }},
        {"Add Keyframe",
         [&] { EXPECT_TRUE(addStateFromRow(*container(), *c, "hasOpacity", 10 + 200, 100)); }},
        {"Move Effect",
         [&] {
             // The rows are built from the clip's own attribute names, in their order, and the
             // effect is looked up by its internal name. The index passed on is therefore right
             // wherever the effect's row happens to stand.
             std::vector<keyframestrips::RowName> names;
             for (const std::string& name : c->namesOfGroupedAnimationAttributes())
                 names.push_back(keyframestrips::rowName(name));
             const auto bloom = std::find_if(names.begin(), names.end(), [](const auto& row) {
                 return row.internalName == "effect_CIBloom";
             });
             // The index below is the distance from begin(), which would be one past the last row
             // if nothing had been found.
             ASSERT_NE(bloom, names.end());
             EXPECT_TRUE(moveEffectFromLabelDrag(*container(), *c, names,
                                                 static_cast<std::size_t>(bloom - names.begin()), 30));
         }},
        {"Keyframe Timing",
         [&] {
             EXPECT_TRUE(setKeyframeTimingFromMenu(*container(), *firstKeyframe,
                                                   uint32_t(AnimationTimingKind::EaseIn)));
         }},
        {"Delete Keyframe", [&] { EXPECT_TRUE(removeKeyframeFromMenu(*container(), *c, firstKeyframe)); }},
        {"Move Phase",
         [&] {
             // 23 s falls inside the phase's 22 to 26 s, and the drag takes it 2 s later, still
             // within the clip that ends at 40.
             TriggeredStateDrag drag(*container(), phased, phase, triggeredbars::BarPart::Middle,
                                     seconds(23));
             drag.dragged(seconds(25));
             drag.released();
         }},
        {"Trim Phase",
         [&] {
             // The press is on the phase's end at 26 s; 28 makes the phase 2 s longer.
             TriggeredStateDrag drag(*container(), phased, phase, triggeredbars::BarPart::EndHandle,
                                     seconds(26));
             drag.dragged(seconds(28));
             drag.released();
         }},
        {"Stretch Phase",
         [&] { EXPECT_TRUE(stretchTriggeredStateOverObject(*container(), *phased, *phase)); }},
        {"Phase", [&] { EXPECT_TRUE(changeTriggeredState(*phased, [&] { phase->setEndTime(7); })); }},
        {"Move Track",
         [&] {
             // The press lies 50 points into the row of track 2, wherever that row begins. The one
             // drag event goes up to y 10, in the top row, and moves the track a single place.
             const double top = SequencerGeometry::rowOfTrack(*container(), 2)->minY();
             TrackHeaderDrag drag(*container(), 2, GestureEvent{Point{17, top + 50}}, rows);
             drag.dragged(GestureEvent{Point{17, 10}});
             drag.released();
         }},
        {"Hide Track",
         [&] {
             // The switch toggles, and the fixture's track is visible, so this press hides it. The
             // names for showing and unlocking need a second press and are checked after the loop.
             EXPECT_TRUE(trackheaders::toggleHeaderSwitch(*container(), 1, trackheaders::HeaderHit::Eye));
         }},
        {"Lock Track",
         [&] {
             EXPECT_TRUE(trackheaders::toggleHeaderSwitch(*container(), 1, trackheaders::HeaderHit::Lock));
         }},
        {"Add Effect",
         [&] {
             EXPECT_TRUE(dropOnClip(a, ClipDropKind::VideoEffect,
                                    namesTestBinaryOf(PropertyList::dictionary({{"name", "Blur"}})), 1, 50,
                                    known));
         }},
        {"Paste Transition Settings",
         [&] {
             // Only the settings of this transition are used; it is never put on the timeline.
             auto source = makeModelObject<CompositionTransition>(container());
             source->setTransitionType(int32_t(TransitionType::CopyMachine));
             EXPECT_TRUE(pasteTransitionSettings(*std::dynamic_pointer_cast<CompositionTransition>(joint),
                                                 source->serializedSettings()));
         }},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.name);
        // The round trip runs the edit, undoes it and redoes it, so the undo name read next is the
        // one that came through the redo.
        roundTrip().check(step.name, step.edit);
        EXPECT_EQ(undoManager().undoActionName(), step.name);
        // This undo puts the scene back for the next case and also moves the step to the redo
        // side, where its name is read.
        undoManager().undo();
        EXPECT_EQ(undoManager().redoActionName(), step.name);
        endPass();
        // The step just undone still waits as a redo, so the history is emptied before the next
        // case.
        undoManager().removeAllActions();
    }
    // Shown again and unlocked, a track names those steps too.
    for (const auto& [hit, name] : {std::pair{trackheaders::HeaderHit::Eye, "Show Track"},
                                    std::pair{trackheaders::HeaderHit::Lock, "Unlock Track"}}) {
        SCOPED_TRACE(name);
        // The first press hides or locks the track. The pass ends before the second press, so that
        // showing or unlocking is a step of its own and its name is the one on top.
        ASSERT_TRUE(trackheaders::toggleHeaderSwitch(*container(), 1, hit));
        endPass();
        ASSERT_TRUE(trackheaders::toggleHeaderSwitch(*container(), 1, hit));
        endPass();
        EXPECT_EQ(undoManager().undoActionName(), name);
    }
}

} // namespace
} // namespace vtl
