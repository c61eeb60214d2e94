// The timeline's edits that its views hand over (a drop on a clip, a rename, a flag's delete, a
// keyframe's menu, a pasted transition's settings, a triggered state's setting): each is one undo
// step, checked through undo and redo, and one whose subject has gone changes nothing.

#include "editing/ExportFreeze.h"
#include "model/CompositionBaseTriggeredState.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionRectangularState.h"
#include "support/ClipEditingFixture.h"
#include "timeline/ChapterFlags.h"
#include "timeline/ClipDetails.h"
#include "timeline/ClipDrops.h"
#include "timeline/KeyframeStrips.h"
#include "timeline/TriggeredStateBars.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using test::ClipEditingFixture;

// Drops and pastes hand their payload over as bytes, so the test values are turned into a binary
// property list here. A value that cannot be converted is not handled: value() is called without a
// check.
PlistBytes binaryOf(const PropertyList& value) {
    return value.toBytes(PropertyListFormat::Binary).value();
}

class TimelineEditsTest : public ClipEditingFixture {};

TEST_F(TimelineEditsTest, EachEditIsOneStep) {
    // a and b share the second from 3 to 4 on track 0, which gives the transition its overlap. The
    // clip on track 1 exists only for the drop that its locked track must refuse.
    auto a = clip(0, 4, 0, "a");
    auto b = clip(3, 8, 0, "b");
    auto joint = transition(a, b);
    auto locked = clip(0, 8, 1, "locked");
    container()->toggleTrackLocked(1);
    auto mark = container()->createChapterMarkAtTime(2);
    auto keyframe = addKeyframe(*b, 1, 0.5f, AnimationTimingKind::Linear);
    // Settling comes after the whole setup, so that the steps counted and undone below belong to
    // the edits alone.
    settle();
    // The drop asks this predicate whether an effect name exists; here "Blur" is the one name that
    // does.
    const auto known = [](const std::string& name) { return name == "Blur"; };
    const PlistBytes blur = binaryOf(PropertyList::dictionary({{"name", "Blur"}}));
    const PlistBytes fade = binaryOf(PropertyList::dictionary(
        {{"InsertionTime", 2},
         {"Steps", PropertyList::array({PropertyList::dictionary({{"Time", 0.0}, {"Alpha", 0.0}}),
                                        PropertyList::dictionary({{"Time", 0.5}, {"Alpha", 1.0}})})}}));

    roundTrip().check("an effect dropped on a clip",
                      [&] { EXPECT_TRUE(dropOnClip(a, ClipDropKind::VideoEffect, blur, 1, 50, known)); });
    // The round trip ends with the edit redone, so the clip now holds the effect. The later checks
    // that read a name or a type straight after a round trip count on this too.
    EXPECT_FALSE(a->canAddEffectNamedAtTime("Blur", 1));
    EXPECT_FALSE(dropOnClip(a, ClipDropKind::VideoEffect, blur, 1, 50, known)) << "it has it already";
    EXPECT_FALSE(dropOnClip(locked, ClipDropKind::VideoEffect, blur, 1, 50, known)) << "a locked track";
    roundTrip().check("an animation dropped on a clip",
                      [&] { EXPECT_TRUE(dropOnClip(b, ClipDropKind::AnimationGroup, fade, 6, 50, known)); });

    roundTrip().check("a clip renamed", [&] { EXPECT_TRUE(renameClip(*container(), a, "renamed")); });
    EXPECT_EQ(a->name(), "renamed");
    roundTrip().check("a chapter mark renamed",
                      [&] { EXPECT_TRUE(renameChapterMark(*container(), mark, "Intro")); });
    EXPECT_EQ(mark->name(), "Intro");
    // The keyframe was made Linear, so reading EaseIn afterwards shows that the menu's number
    // arrived. This has to come before the removal, which takes the keyframe away.
    roundTrip().check("a keyframe's timing curve", [&] {
        EXPECT_TRUE(
            setKeyframeTimingFromMenu(*container(), *keyframe, uint32_t(AnimationTimingKind::EaseIn)));
    });
    EXPECT_EQ(keyframe->animationTimingKind(), AnimationTimingKind::EaseIn);
    roundTrip().check("a keyframe removed",
                      [&] { EXPECT_TRUE(removeKeyframeFromMenu(*container(), *b, keyframe)); });

    auto* pasted = dynamic_cast<CompositionTransition*>(joint.get());
    // The fixture hands the transition back as its base type. The assertion stops the test here,
    // since the paste dereferences the pointer.
    ASSERT_TRUE(pasted);
    // This second transition is never added to the container; it only supplies the dictionary of
    // settings to paste.
    auto source = makeModelObject<CompositionTransition>(container());
    source->setTransitionType(int32_t(TransitionType::CopyMachine));
    const PlistDictionary settings = source->serializedSettings();
    roundTrip().check("transition settings pasted",
                      [&] { EXPECT_TRUE(pasteTransitionSettings(*pasted, settings)); });
    EXPECT_EQ(pasted->transitionType(), int32_t(TransitionType::CopyMachine));

    roundTrip().check("a triggered state's setting", [&] {
        // The change itself is a callback that runs inside the edit, so whatever it sets becomes
        // part of the one step.
        EXPECT_TRUE(changeTriggeredState(*b, [&] { b->setName("set by the popover"); }));
    });
    roundTrip().check("a chapter mark deleted",
                      [&] { EXPECT_TRUE(deleteChapterMarkFromRuler(*container(), mark)); });
    EXPECT_TRUE(container()->chapterMarks().empty());
}

TEST_F(TimelineEditsTest, AnEditWhoseSubjectHasGoneOrThatComesDuringAnExportChangesNothing) {
    auto a = clip(0, 4, 0, "a");
    auto mark = container()->createChapterMarkAtTime(2);
    settle();
    container()->removeChapterMark(mark);
    container()->removeObject(a.get());
    settle();
    // The shared pointers keep the removed clip and mark alive, so the edits get valid objects
    // that are merely no longer in the container. Each has to notice that and return false.
    EXPECT_FALSE(renameClip(*container(), a, "gone"));
    EXPECT_FALSE(renameClip(*container(), nullptr, "none"));
    EXPECT_FALSE(renameChapterMark(*container(), mark, "gone"));
    EXPECT_FALSE(deleteChapterMarkFromRuler(*container(), mark));
    EXPECT_FALSE(changeTriggeredState(*a, [] {}));
    EXPECT_EQ(a->name(), "a");
    // Neither the settled removals nor the refused edits may leave a step.
    EXPECT_EQ(undoManager().undoStepCount(), 0u);

    auto kept = clip(0, 4, 0, "kept");
    settle();
    ExportFreeze freeze(document.objectsContainer());
    // The clip is in the container this time, so the refusal comes from the freeze alone, which
    // lives until the test ends.
    EXPECT_FALSE(renameClip(*container(), kept, "during the export"));
    EXPECT_EQ(kept->name(), "kept");
}

} // namespace
} // namespace vtl
