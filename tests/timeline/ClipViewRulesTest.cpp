/*
 * Checks the rules that decide how a clip looks and reacts in the timeline, mostly as tables of
 * inputs and expected values. An object's traits choose its parts and which trim handles are
 * enabled; rectangles, overlaps and text sizes then give the frames. These rules are called as
 * plain functions of their arguments, while the clip marks keep state, so the order of calls
 * matters in their test. Only the last test reads traits from a real model object. Rectangles are
 * written as x, y, width, height.
 */
#include "timeline/ClipViewRules.h"

#include "model/support/ModelFixture.h"
#include "timeline/ClipMarks.h"

#include <gtest/gtest.h>
#include <string>

namespace vtl {
namespace {

TEST(ClipParts, EachKindOfObjectGetsItsParts) {
    ClipObjectTraits transition;
    transition.isTransition = true;
    ClipObjectTraits recording;
    recording.isVideoTrack = true;
    ClipObjectTraits audio;
    audio.isAudioObject = true;
    audio.drawsInPreviewView = false;
    // Speech is copied after audio has been given its traits, so it differs from audio in cropping
    // alone, and the table shows that this changes only the always-disabled entry.
    ClipObjectTraits speech = audio;
    speech.allowsTimeCropping = false;
    const ClipObjectTraits shape;

    using B = ClipBodyKind;
    using T = TriggeredStripKind;
    struct Case {
        const char* kind;
        ClipObjectTraits traits;
        ClipParts parts;
    };
    const Case cases[] = {
        // body, trim handles, always disabled, keyframe strip, triggered strip, second label, button
        {"transition", transition, {B::Transition, true, false, false, T::Plain, false, true}},
        {"recording", recording, {B::Plain, true, false, true, T::MouseClickEvents, false, true}},
        {"audio", audio, {B::Plain, true, false, false, T::Plain, true, true}},
        {"speech", speech, {B::Plain, true, true, false, T::Plain, true, true}},
        {"shape", shape, {B::Plain, true, false, true, T::Plain, false, true}},
    };
    // The kind is printed with a failure because the loop runs through all rows from this one
    // line.
    for (const Case& c : cases)
        EXPECT_EQ(clipPartsFor(c.traits), c.parts) << c.kind;
}

TEST(ClipTreeFrames, TheTreeReachesTenBeyondTheSpanWithTheBodyOverIt) {
    // Without a controller the object's rectangle is the zero one.
    const ClipTreeFrames empty = clipTreeFrames(Rect());
    // The ten points on each side remain even around an empty span: x is 0 - 10 and the width 0 +
    // 20, while the body keeps a width of 0.
    EXPECT_EQ(empty.clip, (Rect{-10, 0, 20, 106}));
    EXPECT_EQ(empty.body, (Rect{10, 34, 0, 56}));

    const ClipTreeFrames frames = clipTreeFrames(Rect{120, 108, 180, 102});
    // The height comes out as 106 although the span is 102 high; x, y and width follow the span,
    // 120 - 10 and 180 + 20.
    EXPECT_EQ(frames.clip, (Rect{110, 108, 200, 106}));
    EXPECT_EQ(frames.body, (Rect{10, 34, 180, 56}));
    EXPECT_EQ(frames.nameLabel, (Rect{10, 36, 180, 18}));
    EXPECT_EQ(frames.secondLabel, (Rect{0, 5, 180, 20}));
    // The strips and the body stack without gaps: keyframes from 0 to 34, the body to 90, the
    // triggered strip to 106. The keyframe strip takes the tree's full 200, the triggered strip
    // only the body's 180.
    EXPECT_EQ(frames.keyframeStrip, (Rect{0, 0, 200, 34}));
    EXPECT_EQ(frames.triggeredStrip, (Rect{10, 90, 180, 16}));
    // The button is centred in the body's height, (56 - 12) / 2 = 22, and starts 16 from the left.
    EXPECT_EQ(contextButtonFrame(Size{14, 12}), (Rect{16, 22, 14, 12}));
}

TEST(ClipMarks, SnapAndInTheWayExcludeEachOtherAndOnlyChangesAreReported) {
    ClipMarks marks;
    EXPECT_TRUE(marks.setSelected(true).selectionChanged);
    EXPECT_FALSE(marks.setSelected(true).any()); // the same selection twice sends nothing

    EXPECT_TRUE(marks.setWouldSnapTo(true).snapChanged);
    // In the way takes the snap look away first.
    const ClipMarkChange inTheWay = marks.setInTheWay(true);
    // One call reports two changes here, so a caller that looks only at the mark it set would miss
    // the lost snap look.
    EXPECT_TRUE(inTheWay.snapChanged);
    EXPECT_TRUE(inTheWay.inTheWayChanged);
    EXPECT_FALSE(marks.wouldSnapTo());
    // While in the way the snap look is refused; turning it off is no change.
    EXPECT_FALSE(marks.setWouldSnapTo(true).any());
    EXPECT_FALSE(marks.wouldSnapTo());
    EXPECT_FALSE(marks.setWouldSnapTo(false).any());

    // Clearing the way does not bring back the snap look that was taken; it has to be set again,
    // as the last line does.
    const ClipMarkChange clear = marks.setInTheWay(false);
    EXPECT_TRUE(clear.inTheWayChanged);
    EXPECT_FALSE(clear.snapChanged);
    EXPECT_TRUE(marks.setWouldSnapTo(true).snapChanged);
}

TEST(TrimHandles, EnablingFollowsCroppingLocksAndTransitions) {
    struct Case {
        const char* name;
        ClipObjectTraits traits;
        TrimHandlesEnabled enabled;
    };
    // Each clip departs from the plain one in a single trait, except the one with both
    // transitions. The expected pairs are beginning, then end: a from-transition takes the
    // beginning handle and a to-transition the end handle.
    ClipObjectTraits plain, speech, locked, transition, from, to, both;
    speech.allowsTimeCropping = false;
    locked.timeCantManuallyBeSet = true;
    transition.isTransition = true;
    from.hasFromTransition = true;
    to.hasToTransition = true;
    both.hasFromTransition = both.hasToTransition = true;
    const Case cases[] = {
        {"plain", plain, {true, true}},           {"speech", speech, {false, false}},
        {"locked", locked, {false, false}},       {"transition", transition, {true, true}},
        {"from-transition", from, {false, true}}, {"to-transition", to, {true, false}},
        {"both", both, {false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimHandlesEnabled(c.traits), c.enabled) << c.name;
}

// The beginning handle starts at the blend's start and the end handle finishes at its end: 0.5 s
// gives 30, and 1.5 s gives 90 - 16 = 74. Both are then held between 0 and the body's width less
// one handle, so a start at 2 s, or 120, becomes 104.
TEST(TrimHandles, ATransitionsHandlesStandAtItsBlendInsideTheBody) {
    struct Case {
        const char* name;
        double width, start, end; // body width in points; blend in seconds from the body's left
        double beginningX, endX, handleWidth;
    };
    // At 60 points a second over a 120-point body (2 s).
    const Case cases[] = {
        {"whole overlap", 120, 0, 2, 0, 104, 16},
        {"blend inside", 120, 0.5, 1.5, 30, 74, 16},
        {"blend of no length at the end", 120, 2, 2, 104, 104, 16},
        {"edges past the body held inside", 120, -1, 3, 0, 104, 16},
        {"narrow body shares its width", 20, 0, 1.0 / 3, 0, 10, 10},
    };
    for (const Case& c : cases) {
        const TrimHandleFrames frames =
            transitionTrimHandleFrames(Rect{0, 0, c.width, 56}, c.start, c.end, 60);
        // A third of a second has no exact double, so the positions are compared with the few last
        // bits of tolerance this macro allows.
        EXPECT_DOUBLE_EQ(frames.beginning.minX(), c.beginningX) << c.name;
        EXPECT_DOUBLE_EQ(frames.end.minX(), c.endX) << c.name;
        EXPECT_DOUBLE_EQ(frames.beginning.width(), c.handleWidth) << c.name;
        EXPECT_DOUBLE_EQ(frames.end.width(), c.handleWidth) << c.name;
        EXPECT_DOUBLE_EQ(frames.end.height(), 56) << c.name;
    }
}

TEST(TrimHandles, PlacedSixteenWideAndSharedByANarrowBody) {
    // Placing alone does not look at the other handle: on a body of 20 the two 16-wide frames
    // overlap from 4 to 16.
    EXPECT_EQ(trimHandleFrame(Rect{0, 0, 20, 56}, true), (Rect{0, 0, 16, 56}));
    EXPECT_EQ(trimHandleFrame(Rect{0, 0, 20, 56}, false), (Rect{4, 0, 16, 56}));

    struct Case {
        double bodyWidth;
        double handleWidth;
    };
    // A handle is 16 wide or half the body, whichever is less. The rows stand on both sides of the
    // limit at 32, and an empty body gives handles of no width.
    for (const Case& c : {Case{100, 16}, Case{32, 16}, Case{31, 15.5}, Case{20, 10}, Case{0, 0}}) {
        const Rect body{0, 0, c.bodyWidth, 56};
        const TrimHandleFrames resized =
            resizedTrimHandleFrames(body, trimHandleFrame(body, true), trimHandleFrame(body, false));
        EXPECT_EQ(resized.beginning, (Rect{0, 0, c.handleWidth, 56})) << c.bodyWidth;
        EXPECT_EQ(resized.end, (Rect{c.bodyWidth - c.handleWidth, 0, c.handleWidth, 56})) << c.bodyWidth;
    }
}

// Each handle is widened by 6 points, with the left edge counted in and the right edge out. So the
// beginning handle, ending at 16, still holds 21 but not 22, and the end handle, starting at 184,
// holds 178 but not 177. Upwards 61 is too near and 62 is clear.
TEST(TrimHandles, ThePointerNearAHandleKeepsTheMenuAway) {
    const Rect beginning{0, 0, 16, 56}, end{184, 0, 16, 56};
    struct Case {
        Point point;
        bool clear;
    };
    const Case cases[] = {{{8, 20}, false},  {{21, 20}, false},  {{22, 20}, true},
                          {{100, 20}, true}, {{178, 20}, false}, {{177, 20}, true},
                          {{100, 62}, true}, {{10, 61}, false},  {{10, 62}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(pointIsClearOfTrimHandles(c.point, beginning, end), c.clear)
            << c.point.x << ", " << c.point.y;
}

TEST(TrimHandles, TheDrawingPutsTheShadowOnTheInnerSide) {
    const TrimHandleDrawing beginning = trimHandleDrawing(Rect{0, 0, 16, 56}, true);
    EXPECT_EQ(beginning.shadow, (Rect{12, 0, 4, 56}));
    EXPECT_EQ(beginning.handle, (Rect{0, 0, 12, 56}));
    // The triangle is centred in the 12 points left beside the shadow, not in the whole 16: (12 -
    // 8) / 2 = 2 across and (56 - 8) / 2 = 24 up. On the end handle the shadow's 4 points move it
    // to 6.
    EXPECT_EQ(beginning.triangle, (Rect{2, 24, 8, 8}));
    const TrimHandleDrawing end = trimHandleDrawing(Rect{0, 0, 16, 56}, false);
    EXPECT_EQ(end.shadow, (Rect{0, 0, 4, 56}));
    EXPECT_EQ(end.handle, (Rect{4, 0, 12, 56}));
    EXPECT_EQ(end.triangle, (Rect{6, 24, 8, 8}));
}

TEST(ClipLabels, LabelsStayClearOfTransitionsAndKeepTheirFramesWhenCovered) {
    const Rect body{0, 0, 200, 56};
    const LabelFrames current{{10, 36, 200, 18}, {0, 5, 200, 20}};
    struct Case {
        const char* name;
        TransitionOverlaps overlaps;
        LabelFrames placed;
    };
    const Case cases[] = {
        {"none", {0, 0}, {{0, 36, 200, 18}, {10, 5, 180, 20}}},
        {"from", {30, 0}, {{30, 36, 170, 18}, {30, 5, 150, 20}}},
        {"to", {0, 40}, {{0, 36, 160, 18}, {10, 5, 140, 20}}},
        {"both", {30, 40}, {{30, 36, 130, 18}, {30, 5, 110, 20}}},
        // Covered by both: the widths are not positive and the old frames stay.
        {"covered", {100, 100}, current},
        // The second label loses its width first.
        {"second covered", {90, 90}, {{90, 36, 20, 18}, current.second}},
    };
    // The name label takes the body less both overlaps, and the second label gives up 20 more.
    // With 30 and 40 that is 130 and 110; with 90 and 90 it is 20 and 0, so only the second keeps
    // its current frame.
    for (const Case& c : cases) {
        const LabelFrames placed = placedLabelFrames(body, current, c.overlaps);
        EXPECT_EQ(placed.name, c.placed.name) << c.name;
        EXPECT_EQ(placed.second, c.placed.second) << c.name;
    }
    // The button stands 16 past whichever lies further right, the visible part's left edge or the
    // from-transition's overlap: 50 + 16 = 66, then 30 + 16 = 46 where the view begins before the
    // body.
    EXPECT_EQ(contextButtonX(body, Rect{50, 0, 400, 56}, {}), 66);
    EXPECT_EQ(contextButtonX(body, Rect{-100, 0, 400, 56}, {30, 0}), 46);
    // The button at 16, 16 wide, shows on a body wider than 32 only.
    EXPECT_FALSE(contextButtonFitsBody(16, 16, 32));
    EXPECT_TRUE(contextButtonFitsBody(16, 16, 33));
}

TEST(ClipLabels, TheTextIsPlacedInTheVisiblePartAndDrawnFromTheCacheOnlyWhenPlain) {
    const Rect bounds{0, 0, 200, 18};
    const Size text{60, 12};
    using A = LabelAttributes;
    struct Case {
        const char* name;
        Rect visible;
        LabelAlignment alignment;
        A attributes;
        double cachedWidth;
        std::optional<LabelTextPlacement> placement;
    };
    // Text is centred in the overlap of bounds and view: a view from 100 leaves 100 to 200, so
    // text 60 wide starts at 150 - 30 = 120. Left alignment starts 10 inside the visible edge. A
    // text cut to 40 cannot use a cached image 60 wide, but can use one of 41.
    const Case cases[] = {
        {"centred", {0, 0, 200, 18}, LabelAlignment::Centred, A::Normal, 60, {{{70, 3}, 60, true}}},
        {"centred in view",
         {100, 0, 400, 18},
         LabelAlignment::Centred,
         A::Normal,
         60,
         {{{120, 3}, 60, true}}},
        {"left", {50, 0, 400, 18}, LabelAlignment::Left, A::Normal, 60, {{{60, 3}, 60, true}}},
        {"selected", {0, 0, 200, 18}, LabelAlignment::Centred, A::Selected, 60, {{{70, 3}, 60, false}}},
        {"mouse inside",
         {0, 0, 200, 18},
         LabelAlignment::Centred,
         A::MouseInside,
         60,
         {{{70, 3}, 60, false}}},
        {"truncated", {0, 0, 40, 18}, LabelAlignment::Centred, A::Normal, 60, {{{0, 3}, 40, false}}},
        {"cache one wider", {0, 0, 40, 18}, LabelAlignment::Centred, A::Normal, 41, {{{0, 3}, 40, true}}},
        {"touching its end", {200, 0, 400, 18}, LabelAlignment::Centred, A::Normal, 60, std::nullopt},
        {"out of view", {300, 0, 400, 18}, LabelAlignment::Centred, A::Normal, 60, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto placement =
            labelTextPlacement(bounds, c.visible, text, c.alignment, c.attributes, c.cachedWidth);
        // The assertion ends the test on a mismatch, so past the next line both optionals hold a
        // value and may be dereferenced.
        ASSERT_EQ(placement.has_value(), c.placement.has_value()) << c.name;
        if (!placement) continue;
        EXPECT_EQ(placement->origin, c.placement->origin) << c.name;
        EXPECT_EQ(placement->width, c.placement->width) << c.name;
        EXPECT_EQ(placement->fromCache, c.placement->fromCache) << c.name;
    }
    // The width loses its fraction, and the height 12.4 with twice the 3 becomes 18. A text of no
    // width gets no image size at all.
    EXPECT_EQ(cachedLabelImageSize(Size{60.7, 12.4}, 3), (Size{60, 18}));
    EXPECT_FALSE(cachedLabelImageSize(Size{0, 12}, 3));
}

TEST(ClipLabels, ADependentClipsTooltipNamesItsOwnerAndSpan) {
    // Hours appear only in the time that reaches them: 61 s is 01:01, while 3723 s is 3600 + 120 +
    // 3, or 01:02:03.
    EXPECT_EQ(dependentClipTooltip("Recording", 61, 3723), "Recording\n01:01 \u2013 01:02:03");
    EXPECT_EQ(dependentClipTooltip("", 0, 5), "\n00:00 \u2013 00:05");
}

class ClipObjectTraitsTest : public test::ModelFixture {};

TEST_F(ClipObjectTraitsTest, AreReadFromTheObject) {
    auto object = makeObject(0, 5);
    ClipObjectTraits expected;
    // A fresh object must read as the default traits, so the later comparison shows that setting
    // the lock changes that one trait and nothing else.
    EXPECT_EQ(clipObjectTraits(*object), expected);
    object->setTimeCantManuallyBeSet(true);
    expected.timeCantManuallyBeSet = true;
    EXPECT_EQ(clipObjectTraits(*object), expected);
    EXPECT_EQ(trimHandlesEnabled(clipObjectTraits(*object)), (TrimHandlesEnabled{false, false}));
}

} // namespace
} // namespace vtl
