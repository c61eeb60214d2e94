/*
 * Checks the rules that decide when a clip shows its action menu, what may be dropped or pasted on
 * it, and where transition arrows, marks and hints are drawn. Most rules are called directly with
 * plain values such as times, rectangles, type names or bytes, and tables of cases sit on both
 * sides of a limit. The menu tests also need model objects and a set of canned answers about what
 * the document allows. The hints keep state between calls, so the order of the calls in their test
 * matters.
 */
#include "model/support/ModelFixture.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/ClipActionMenu.h"
#include "timeline/ClipDrops.h"
#include "timeline/TransitionClipRules.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionVistrelTrack.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// The document's answers, fixed per test.
struct FixedActionQueries : ClipActionQueries {
    // Every answer starts as yes, so a test switches off just what it is about.
    bool split = true, mark = true, mute = true, zoom = true;
    // Records the time the rule passed in. It is mutable because the query is const, and the -1
    // stays if the question was never asked.
    mutable double muteTime = -1;
    bool canSplitObject(const CompositionBaseObject&, double) const override { return split; }
    bool canAddAnimationMarker(const CompositionBaseObject&, double) const override { return mark; }
    bool canAddMutePhase(const CompositionBaseObject&, double objectTime) const override {
        muteTime = objectTime;
        return mute;
    }
    bool canAddSmartZoom(const CompositionBaseObject&, double) const override { return zoom; }
};

// A clip from 2 to 5 s at 60 px/s: its body is 180 wide; the playhead at 3 s is 60 into it.
class ClipActionMenuTest : public test::ModelFixture {
protected:
    // The span of 2 to 5 s fixes the numbers used in the tests: 3 s × 60 px/s makes the body 180
    // wide.
    ClipActionMenuTest() { clip = makeObject(2, 5); }

    // Builds a situation in which nothing stands in the menu's way, so a test can change one thing
    // and put the result down to that. The pointer is measured from the start of the clip.
    ClipActionMenuSituation situation(double time, double pointerX) const {
        ClipActionMenuSituation s;
        s.currentTime = time;
        s.pixelsPerSecond = 60;
        s.pointer = Point{pointerX, 20};
        s.bodyBounds = Rect(0, 0, 180, 56);
        // The visible part encloses the whole body and has its middle at x = 200, which decides
        // the side the menu opens to.
        s.visibleInBody = Rect(-100, -20, 600, 300);
        return s;
    }

    std::shared_ptr<CompositionRectangularObject> clip;
    FixedActionQueries queries;
};

TEST_F(ClipActionMenuTest, ShowsOnlyOnThePlayheadInsideTheClipAndInView) {
    struct Case {
        const char* name;
        double time;
        double pointerX;
        bool shows;
    };
    // The pointer may be up to 3 points off the playhead, and both ends of the clip count as
    // inside. At 1.99 s the playhead is just 0.6 points from the pointer, so that case is refused
    // for its time and not for the distance.
    const Case cases[] = {
        {"on the playhead", 3, 60, true},     {"three points off", 3, 63, true},
        {"four points off", 3, 64, false},    {"at the snap start", 2, 0, true},
        {"at the snap end", 5, 180, true},    {"before the clip", 1.99, 0, false},
        {"after the clip", 5.01, 180, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clipActionMenuPlan(*clip, situation(c.time, c.pointerX), &queries).has_value(), c.shows)
            << c.name;

    // The changes are lambdas without captures, which convert to plain function pointers.
    struct Blocker {
        const char* name;
        void (*apply)(ClipActionMenuSituation&);
    };
    const Blocker blockers[] = {
        {"playing", [](ClipActionMenuSituation& s) { s.isPlaying = true; }},
        {"a menu of its own", [](ClipActionMenuSituation& s) { s.menuAlreadyShown = true; }},
        {"a sheet", [](ClipActionMenuSituation& s) { s.windowHasSheet = true; }},
        {"another menu", [](ClipActionMenuSituation& s) { s.windowHasMenuOpen = true; }},
        {"51 points in view", [](ClipActionMenuSituation& s) { s.visibleInBody = Rect(-100, 5, 600, 300); }},
    };
    // Each blocker is applied to a fresh copy of a situation that would show the menu, so each one
    // must suffice alone.
    for (const Blocker& b : blockers) {
        ClipActionMenuSituation s = situation(3, 60);
        b.apply(s);
        EXPECT_FALSE(clipActionMenuPlan(*clip, s, &queries)) << b.name;
    }
    // The body is 56 high. Seen from y = 4 it leaves 52 points in view, which is enough; from y =
    // 5 it leaves 51, which is not.
    ClipActionMenuSituation fiftyTwo = situation(3, 60);
    fiftyTwo.visibleInBody = Rect(-100, 4, 600, 300);
    EXPECT_TRUE(clipActionMenuPlan(*clip, fiftyTwo, &queries));

    // Until the document answers, no menu.
    EXPECT_FALSE(clipActionMenuPlan(*clip, situation(3, 60), nullptr));
    // With every answer no there are no items left, and an empty menu is not shown.
    FixedActionQueries none;
    none.split = none.mark = none.mute = none.zoom = false;
    EXPECT_FALSE(clipActionMenuPlan(*clip, situation(3, 60), &none));
}

TEST_F(ClipActionMenuTest, ItemsFollowTheAnswersAndTheMenuOpensAwayFromTheMiddle) {
    const auto plan = clipActionMenuPlan(*clip, situation(3, 60), &queries);
    ASSERT_TRUE(plan);
    // The vectors are compared whole, so the order of the items counts as well as their titles and
    // icons.
    const std::vector<ClipActionMenuItem> shapeItems = {
        {ClipAction::Cut, "_ActionMenu_Cut", "cutTool"},
        {ClipAction::AddAnimationMarker, "_ActionMenu_AddAnimationMarker", "addAnimationMarker"},
        {ClipAction::AddMutePhase, "_ActionMenu_AddMutePhase", "mute"},
        {ClipAction::AddSmartZoom, "_ActionMenu_AddSmartZoom", "smartZoom"},
    };
    EXPECT_EQ(plan->items, shapeItems);
    // The menu points at the playhead, (3 - 2) × 60 = 60, and at half the body's height, 28.
    EXPECT_EQ(plan->point, (Point{60, 28}));
    // The playhead at 60 lies left of the visible middle at 200.
    EXPECT_EQ(plan->origin, ActionMenuOrigin::Left);
    // The playhead at 3 s less the clip's start at 2 s gives 1, so the query is not asked in
    // timeline time.
    EXPECT_DOUBLE_EQ(queries.muteTime, 1); // object time

    ClipActionMenuSituation scrolled = situation(3, 60);
    scrolled.visibleInBody = Rect(-500, -20, 1000, 300); // middle at 0: the playhead lies right of it
    EXPECT_EQ(clipActionMenuPlan(*clip, scrolled, &queries)->origin, ActionMenuOrigin::Right);

    // A recording can take a still image where it can be cut; an audio track never.
    auto recording = makeModelObject<CompositionVistrelTrack>(container());
    recording->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 5);
    recording->setMovieStartTimeMovieEndTime(0, 3);
    auto audio = makeModelObject<CompositionAudioTrackObject>(container());
    audio->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 5);
    audio->setMovieStartTimeMovieEndTime(0, 3);
    // The playhead is put 1 s into the object, which matches the pointer at 60. An object that
    // shows no menu counts as one without the still image item.
    const auto hasStill = [&](const CompositionBaseObject& object, const FixedActionQueries& answers) {
        const auto shown = clipActionMenuPlan(object, situation(object.snapStartTime() + 1, 60), &answers);
        if (!shown) return false;
        for (const ClipActionMenuItem& item : shown->items)
            if (item.action == ClipAction::InsertStillImage) return true;
        return false;
    };
    EXPECT_TRUE(hasStill(*recording, queries));
    EXPECT_FALSE(hasStill(*audio, queries));
    EXPECT_FALSE(hasStill(*clip, queries));
    // The other answers stay yes, so the missing item is tied to the cut alone.
    FixedActionQueries noCut;
    noCut.split = false;
    EXPECT_FALSE(hasStill(*recording, noCut));
}

// A drag may offer several types at once, so the rule has to choose one by the kind of clip, or
// none.
TEST(ClipDrops, AudioClipsTakeAudioEffectsAndOthersVideoEffectsAndAnimations) {
    // The animation type comes first here, yet a video clip takes the video effect, so the order
    // in which types are offered does not decide.
    const std::vector<std::string> everything = {animationGroupDragType, audioEffectDragType,
                                                 videoEffectDragType};
    struct Case {
        const char* name;
        std::vector<std::string> offered;
        bool audio;
        std::optional<ClipDropKind> kind;
    };
    const Case cases[] = {
        {"all on video", everything, false, ClipDropKind::VideoEffect},
        {"all on audio", everything, true, ClipDropKind::AudioEffect},
        {"animation on video", {animationGroupDragType}, false, ClipDropKind::AnimationGroup},
        {"animation on audio", {animationGroupDragType}, true, std::nullopt},
        {"audio effect on video", {audioEffectDragType}, false, std::nullopt},
        {"files", {"text/uri-list"}, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clipDropKind(c.offered, c.audio), c.kind) << c.name;
    EXPECT_EQ(acceptedClipDragTypes(true), std::vector<std::string>{audioEffectDragType});
    // The drop position is turned into seconds: 120 points at 60 per second is 2.
    EXPECT_DOUBLE_EQ(clipDropTime(120, 60), 2);
    // The tolerance is 10 points on screen expressed in seconds, 10 / 50 = 0.2 and 10 / 100 = 0.1,
    // so it shrinks as the zoom grows.
    EXPECT_DOUBLE_EQ(clipEffectTolerance(50), 0.2);
    EXPECT_DOUBLE_EQ(clipEffectTolerance(100), 0.1);
}

// Payload bytes come from a drag, so they must pass checks of size, format, shape and effect name
// before anything is read from them.
TEST(ClipDrops, PayloadsAreReadOnlyWhenSmallBinaryAndOfTheExpectedShape) {
    const auto binary = [](const PropertyList& value) {
        return value.toBytes(PropertyListFormat::Binary).value();
    };
    // Stands in for the list of effects and knows just one name, so the refused cases with that
    // name must fail for another reason.
    const auto known = [](const std::string& name) { return name == "Blur"; };
    const PlistBytes blur = binary(PropertyList::dictionary({{"name", "Blur"}, {"radius", 4.0}}));
    // This has to stop the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(readEffectPayload(blur, known));
    EXPECT_EQ(*readEffectPayload(blur, known)->find("radius"), PropertyList(4.0));

    // The padding alone is as long as the limit, so with the name and the framing around it the
    // payload must exceed it. Its content is otherwise well formed.
    PlistBytes huge = binary(
        PropertyList::dictionary({{"name", "Blur"}, {"pad", std::string(maximumDropPayloadBytes, 'x')}}));
    struct Case {
        const char* name;
        PlistBytes bytes;
    };
    // Each payload departs from the accepted one in one respect. The XML case, for instance, holds
    // a good dictionary in the wrong format, and the truncated case is the first half of the
    // accepted bytes.
    const Case refused[] = {
        {"unknown effect", binary(PropertyList::dictionary({{"name", "Melt"}}))},
        {"no name", binary(PropertyList::dictionary({{"radius", 4.0}}))},
        {"name of another type", binary(PropertyList::dictionary({{"name", 3}}))},
        {"not a dictionary", binary(PropertyList::array({"Blur"}))},
        {"XML", PropertyList::dictionary({{"name", "Blur"}}).toBytes(PropertyListFormat::Xml).value()},
        {"truncated", PlistBytes(blur.begin(), blur.begin() + blur.size() / 2)},
        {"empty", {}},
        {"too large", huge},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(readEffectPayload(c.bytes, known)) << c.name;
    // Without a way to look up names no effect counts as known, so even a good payload is refused.
    EXPECT_FALSE(readEffectPayload(blur, nullptr));

    EXPECT_TRUE(readAnimationGroupPayload(binary(PropertyList::dictionary({{"InsertionTime", 2}}))));
    // An animation payload must be a dictionary at the top; an array is refused although it is
    // valid binary.
    EXPECT_FALSE(readAnimationGroupPayload(binary(PropertyList::array({}))));
}

TEST(TransitionSettingsClipboard, OnlyKnownTypesAndFiniteValuesArePasted) {
    // Takes any property list for the type and the values, so the same helper builds both the good
    // settings and the broken ones.
    const auto settings = [](PropertyList type, PropertyList values) {
        return PropertyList::dictionary({{"transitionType", type},
                                         {"filterValues", values},
                                         {"helperFilterValues", PropertyList::dictionary()}});
    };
    // The values cover the accepted forms: a plain number, numbers separated by spaces, and
    // numbers in brackets.
    const PlistDictionary good =
        *settings(2, PropertyList::dictionary(
                         {{"inputAngle", 0.5}, {"inputColor", "1 0.5 0 1"}, {"inputCenter", "[10 20]"}}))
             .dictionaryValue();
    // The settings go through the writer and then the reader, so the two have to agree on the
    // format.
    const auto read = readTransitionSettingsPayload(transitionSettingsPayload(good));
    ASSERT_TRUE(read);
    EXPECT_EQ(PropertyList(*read), PropertyList(good));

    struct Case {
        const char* name;
        PlistBytes bytes;
    };
    const auto binary = [](const PropertyList& value) {
        return value.toBytes(PropertyListFormat::Binary).value();
    };
    // The type must be a whole number in range, and each value a finite number or a text of finite
    // numbers. The last case begins like a binary property list, so a look at the first bytes
    // would not be enough to refuse it.
    const Case refused[] = {
        {"unknown type", binary(settings(8, PropertyList::dictionary()))},
        {"negative type", binary(settings(-1, PropertyList::dictionary()))},
        {"fractional type", binary(settings(1.5, PropertyList::dictionary()))},
        {"no type", binary(PropertyList::dictionary({{"filterValues", PropertyList::dictionary()}}))},
        {"infinite value", binary(settings(0, PropertyList::dictionary({{"inputAngle", INFINITY}})))},
        {"text that is no number", binary(settings(0, PropertyList::dictionary({{"inputColor", "red"}})))},
        {"text with infinity", binary(settings(0, PropertyList::dictionary({{"inputColor", "1 inf 0 1"}})))},
        {"value of another kind",
         binary(settings(0, PropertyList::dictionary({{"inputImage", PropertyList::data({})}})))},
        {"values not a map", binary(settings(0, PropertyList::array()))},
        {"not a property list", {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3}},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(readTransitionSettingsPayload(c.bytes)) << c.name;
}

TEST(TransitionClip, TheArrowNarrowsToAHeadAndTheMarksSitAtTheTransitionsEnds) {
    struct Case {
        double width;
        std::optional<Rect> shaft;
        Rect head;
    };
    // The arrow is inset by 6 on both sides and the head takes 20, so a width of 100 leaves 100 -
    // 12 - 20 = 68 for the shaft. At 41 the inset width is 29, too little for a shaft, and at 15
    // it would be 3, so the inset is dropped.
    const Case cases[] = {
        {100, Rect{6, 15, 68, 10}, Rect{74, 7, 20, 26}},
        {42, Rect{6, 15, 10, 10}, Rect{16, 7, 20, 26}}, // area exactly 30
        {41, std::nullopt, Rect{6, 7, 29, 26}},         // under 30: one triangle
        {16, std::nullopt, Rect{6, 7, 4, 26}},          // 4 left after the inset
        {15, std::nullopt, Rect{0, 7, 15, 26}},         // under 4: the full width again
    };
    for (const Case& c : cases) {
        const TransitionArrow arrow = transitionArrow(Rect{0, 0, c.width, 56});
        EXPECT_EQ(arrow.shaft, c.shaft) << c.width;
        EXPECT_EQ(arrow.head, c.head) << c.width;
    }
    // The marks are 3 wide and sit around the ends of the transition: 0.5 s × 60 = 30 starts a
    // mark at 29, and 1.5 s × 60 = 90 starts one at 89.
    EXPECT_EQ(transitionMarks(0.5, 1.5, 60, 56), (std::vector<Rect>{{29, 0, 3, 56}, {89, 0, 3, 56}}));
    const TransitionShadows shadows = transitionShadowFrames(Rect{10, 34, 90, 56});
    // The shadows lie outside the clip, 5 wide on either side: one from 5 to 10, the other from
    // 100, where the frame ends.
    EXPECT_EQ(shadows.beginning, (Rect{5, 34, 5, 56}));
    EXPECT_EQ(shadows.end, (Rect{100, 34, 5, 56}));
}

TEST(TransitionHints, FramesAndReplacement) {
    const Rect body{0, 0, 150, 56};
    // The transition hint spans its two times, 60 to 90, while the insertion hint is 30 wide and
    // centred on its time, 60 - 15 = 45.
    EXPECT_EQ(transitionHintFrame(body, 1, 1.5, 60), (Rect{60, 0, 30, 56}));
    EXPECT_EQ(insertionHintFrame(body, 1, 60), (Rect{45, 0, 30, 56}));
    // The flag selects the side: true puts the frame at the left edge, false at the right. The 80
    // wide body gets a frame of half its width, 40.
    EXPECT_EQ(possibleTransitionHintFrame(body, true), (Rect{0, 0, 100, 56}));
    EXPECT_EQ(possibleTransitionHintFrame(body, false), (Rect{50, 0, 100, 56}));
    EXPECT_EQ(possibleTransitionHintFrame(Rect{0, 0, 80, 56}, false), (Rect{40, 0, 40, 56}));

    using Step = TransitionHints::Step;
    // One object takes all the calls below, so each expected step depends on the hint that was
    // running before it.
    TransitionHints hints;
    EXPECT_EQ(hints.startTransitionHint(), Step::Start);
    EXPECT_EQ(hints.startTransitionHint(), Step::Nothing); // only an update moves it
    EXPECT_TRUE(hints.updateMoves(TransitionHintMode::Transition));
    // An update moves a hint just when it is of the running mode; an insertion update must not
    // shift a transition hint.
    EXPECT_FALSE(hints.updateMoves(TransitionHintMode::Insertion));
    // Changing the mode while a hint runs replaces it, whereas asking again for the same mode does
    // nothing.
    EXPECT_EQ(hints.startInsertionHint(), Step::ReplaceStart);
    EXPECT_EQ(hints.startInsertionHint(), Step::Nothing);
    EXPECT_EQ(hints.startTransitionHint(), Step::ReplaceStart);
    hints.endHint();
    EXPECT_FALSE(hints.currentlyAlludes());

    // A body another hint refers to starts no transition hint, but an insertion hint.
    TransitionHints referred;
    referred.setReferredTo(true);
    // Being referred to counts as alluding, even though this body has started no hint of its own.
    EXPECT_TRUE(referred.currentlyAlludes());
    EXPECT_EQ(referred.startTransitionHint(), Step::Nothing);
    EXPECT_EQ(referred.startInsertionHint(), Step::Start);

    // The two sides are tracked separately from each other and from the hint ended above. Starting
    // a side twice reports false the second time, and ending one side leaves the other showing.
    EXPECT_TRUE(hints.startPossibleHint(true));
    EXPECT_FALSE(hints.startPossibleHint(true));
    EXPECT_TRUE(hints.startPossibleHint(false));
    hints.endPossibleHint(true);
    EXPECT_FALSE(hints.showsPossibleHint(true));
    EXPECT_TRUE(hints.showsPossibleHint(false));
}

} // namespace
} // namespace vtl
