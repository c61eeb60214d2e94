/*
 * Checks the keyframe strips of timeline clips, from plain geometry up to edits of the model. The
 * first tests call rule functions with numbers and names; the later ones put clips with keyframes
 * into a container and drive expansion, marker drags, row double clicks and effect reordering
 * through it. A strip has a 10-point margin, so an untrimmed clip's time is at x = 10 + seconds ×
 * points per second. Keyframe times here count from the clip's start, while the playhead uses
 * timeline time. Edits go through the undo manager, so tests call settle() or endPass() before
 * they count steps.
 */
#include "timeline/KeyframeStrips.h"

#include "model/CompositionObjectsContainer.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "timeline/ExpandedRows.h"
#include "timeline/KeyframeMarkerDrag.h"
#include "timeline/StripExpansion.h"
#include "timeline/support/ClipEditingFixture.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using keyframestrips::RowName;

TEST(KeyframeStripRules, HeightsMarkersAndFading) {
    // Three rows add 84 points to the 106 of a track without rows, which is 28 for each.
    EXPECT_EQ(keyframestrips::expandedTrackHeight(3), 190);
    EXPECT_EQ(keyframestrips::expandedTrackHeight(0), 106);
    const Rect marker = keyframestrips::markerFrame(2, 0.5, 20, keyframestrips::stripMarkerY);
    // Time 2 in a strip that begins at 0.5 is 1.5 s along, so the centre is at 40 and the 18-point
    // marker spans 31 to 49.
    EXPECT_EQ(marker.midX(), 10 + 1.5 * 20);
    EXPECT_EQ(marker.width(), 18);
    EXPECT_EQ(marker.height(), 24);
    EXPECT_EQ(keyframestrips::rowMarkerY(), 2);

    // Usable band of a 200-point container: 10 to 190.
    const Rect bounds{0, 0, 200, 34};
    struct Case {
        double centreX;
        bool inTransition;
        double opacity;
    };
    // Opacity falls to nothing over the 5 points outside the band: 2 points out, at 8 or 192, it
    // is 1 - 2/5 = 0.6. In a transition 0.2 is a ceiling and not a factor, so 8 gives 0.2 instead
    // of 0.6 × 0.2 = 0.12, and 5 still gives 0.
    const Case cases[] = {{100, false, 1},   {10, false, 1}, {190, false, 1}, {8, false, 0.6},
                          {192, false, 0.6}, {5, false, 0},  {195, false, 0}, {-40, false, 0},
                          {100, true, 0.2},  {8, true, 0.2}, {5, true, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(keyframestrips::markerOpacity(c.centreX, bounds, c.inTransition), c.opacity, 1e-6)
            << c.centreX << (c.inTransition ? " in a transition" : "");
}

TEST(KeyframeStripRules, TheHintBandStaysInTheVisiblePart) {
    const Rect relevant{10, 0, 200, 34};
    struct Case {
        const char* what;
        std::optional<double> visibleMinX;
        std::optional<Rect> expected;
    };
    // The band's right edge stays at 210 while the left one follows the view: scrolled to 60, it
    // is 210 - 60 = 150 wide. At 205 only 5 points would remain, and no band is given.
    const Case cases[] = {
        {"visible part unknown", std::nullopt, Rect{10, 5, 200, 24}},
        {"the clip's start in view", 0, Rect{10, 5, 200, 24}},
        {"scrolled past the clip's start", 60, Rect{60, 5, 150, 24}},
        {"too little of the clip left in view", 205, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyframestrips::hintBand(relevant, c.visibleMinX), c.expected) << c.what;
    // The minimum width also applies when the visible part is unknown; here the clip itself offers
    // just 6 points.
    EXPECT_FALSE(keyframestrips::hintBand(Rect{10, 0, 6, 34}, std::nullopt)) << "a clip too short for it";
}

TEST(KeyframeStripRules, DragTimesClampAndSnap) {
    // 100 points a second, a 4-second clip without trimmed media; another state at 1 s.
    struct Case {
        const char* what;
        double x;
        double movieStart;
        bool shift;
        double expected;
    };
    // The time is (x - 10) / 100 plus the media start, held between that start and 4 s after it.
    // With a media start of 2, x = 210 gives 2 + 2 = 4, and x = 910 stops at 6.
    const Case cases[] = {
        {"0.04 s away snaps", 10 + 104, 0, false, 1.0},
        {"0.05 s away does not", 10 + 105, 0, false, 1.05},
        {"Shift does not snap", 10 + 102, 0, true, 1.02},
        {"past the end stops at the end", 10 + 900, 0, false, 4},
        {"before the start stops at the start", -50, 0, false, 0},
        {"trimmed media: times from the media start", 10 + 200, 2, false, 4},
        {"trimmed media: past the end", 10 + 900, 2, false, 6},
        {"clamped at the end, not snapped to a state near it", 10 + 900, 0, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second state sits 0.02 s before the clip's end, within snapping distance. A drag
        // past the end must still give 4 and not 3.98, or the end could not be reached while that
        // state is there.
        const std::vector<double> others{1.0, 3.98 + c.movieStart};
        EXPECT_NEAR(keyframestrips::markerDragTime(c.x, 100, c.movieStart, 4, others, c.shift), c.expected,
                    1e-9);
    }
}

TEST(KeyframeStripRules, RowsFollowTheGroupNames) {
    // The prefix marks a row as an effect and is cut from effectiveName, while internalName keeps
    // the full group name.
    const RowName effect = keyframestrips::rowName("effect_CIBloom");
    EXPECT_TRUE(effect.isEffect);
    EXPECT_EQ(effect.effectiveName, "CIBloom");
    EXPECT_FALSE(keyframestrips::rowName("hasOpacity").isEffect);

    ExpandedRows rows;
    ASSERT_TRUE(rows.expand({"hasOpacity", "effect_A", "effect_B"}));
    EXPECT_FALSE(rows.expand({"hasOpacity"})) << "expanding twice is a no-op";
    EXPECT_EQ(rows.rows().size(), 3u);

    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> expected;
        bool heightChanges;
    };
    const Case cases[] = {
        {"reordered effects",
         {"hasOpacity", "effect_B", "effect_A"},
         {"hasOpacity", "effect_B", "effect_A"},
         false},
        {"an effect added in the middle",
         {"hasOpacity", "effect_C", "effect_B", "effect_A"},
         {"hasOpacity", "effect_C", "effect_B", "effect_A"},
         true},
        {"an effect gone",
         {"hasOpacity", "effect_C", "effect_A"},
         {"hasOpacity", "effect_C", "effect_A"},
         true},
        {"the same names: nothing changes",
         {"hasOpacity", "effect_C", "effect_A"},
         {"hasOpacity", "effect_C", "effect_A"},
         false},
    };
    // The cases build on one another: each syncs the rows that the previous one left, so changing
    // their order changes what they test. The second, for example, starts from effect_B before
    // effect_A and puts effect_C in front of them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // syncExpandedAttributes works out the difference and apply carries it out. The result
        // tells whether the number of rows changed, so a pure reorder gives false.
        EXPECT_EQ(rows.apply(keyframestrips::syncExpandedAttributes(rows.rows(), c.names)), c.heightChanges);
        std::vector<std::string> now;
        for (const RowName& row : rows.rows())
            now.push_back(row.internalName);
        EXPECT_EQ(now, c.expected);
    }
    EXPECT_FALSE(rows.remove("effect_missing")) << "logged, nothing changes";
    EXPECT_EQ(rows.rows().size(), 3u);
    rows.collapse();
    EXPECT_FALSE(rows.isExpanded());
}

TEST(KeyframeStripRules, OnlyEffectRowsMoveAndOnlyAmongEffects) {
    const std::vector<RowName> rows{keyframestrips::rowName("hasFrame"), keyframestrips::rowName("effect_A"),
                                    keyframestrips::rowName("effect_B")};
    struct Case {
        const char* what;
        std::size_t row;
        double y;
        // Places to move, 1 for down and -1 for up. effect_A cannot go up past hasFrame, and
        // effect_B has nothing below it. A row index past the end gives no move instead of an
        // access out of range.
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"first effect down", 1, 30, 1},
        {"first effect up: an attribute row is above", 1, -3, std::nullopt},
        {"last effect down", 2, 30, std::nullopt},
        {"last effect up", 2, -3, -1},
        {"attribute row down", 0, 30, std::nullopt},
        {"no such row", 5, 30, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyframestrips::effectMoveForLabelDrag(rows, c.row, c.y), c.expected) << c.what;
}

TEST(KeyframeStripRules, TheMarkerMenuChecksTheStatesCurve) {
    // The four curve entries come first, in the order of their kind numbers, then the separator
    // and the remove entry. The none-animation test relies on the same positions.
    const auto items = keyframestrips::markerMenu(2);
    ASSERT_EQ(items.size(), 6u);
    for (uint32_t kind = 0; kind < 4; ++kind)
        EXPECT_EQ(items[kind].checked, kind == 2) << kind;
    EXPECT_EQ(items[4].kind, keyframestrips::MarkerMenuItem::Kind::Separator);
    EXPECT_EQ(items[5].titleKey, "_SequencerView_RemoveStateMenuTitle");
}

class KeyframeStripTest : public test::ModelFixture {
protected:
    // The first clip lies at 10–14 s, so its keyframes at 1 and 3 s are at 11 and 13 s on the
    // timeline. Animations end up enabled; tests of the switched-off state turn them off
    // themselves.
    KeyframeStripTest() {
        container()->addObject(clip);
        clip->setContainerTrack(container()->trackByNumber(0));
        container()->addObject(other);
        other->setContainerTrack(container()->trackByNumber(1));
        first = addKeyframe(*clip, 1);
        second = addKeyframe(*clip, 3, 0.5f);
        clip->enableAnimations();
        settle();
    }
    std::shared_ptr<CompositionObjectsContainer> root() { return document.objectsContainer(); }
    // The drags use 100 points a second, so clip time t is at x = 10 + 100 t.
    static GestureEvent at(double x, bool shift = false, bool option = false) {
        return GestureEvent{Point{x, 10}, 1, shift, option};
    }
    // The hooks record the playhead and the selection in the fixture through a captured this, so a
    // drag made with them must not outlive the test.
    KeyframeMarkerDrag::Hooks hooks() {
        return {[this](double seconds) { currentTime = seconds; },
                [this](const std::shared_ptr<CompositionBaseState>& state) { selected = state; }};
    }

    std::shared_ptr<CompositionRectangularObject> clip = makeObject(10, 14);
    std::shared_ptr<CompositionRectangularObject> other = makeObject(0, 5);
    std::shared_ptr<CompositionRectangularState> first;
    std::shared_ptr<CompositionRectangularState> second;
    // No drag here leads to -1, so finding it unchanged shows that the seek hook has not run.
    double currentTime = -1;
    std::shared_ptr<CompositionBaseState> selected;
};

TEST_F(KeyframeStripTest, MarkersAreMadeForWhatCanBeSeenOnePerPoint) {
    // At 10 points a second a state's marker is centred at 10 + 10 t, 18 points wide: 10, 10.5,
    // 20, 20.9, 35 and 49.
    std::vector<std::shared_ptr<CompositionBaseState>> states;
    for (double time : {0.0, 0.05, 1.0, 1.09, 2.5, 3.9}) {
        auto state = makeModelObject<CompositionRectangularState>(clip.get());
        state->setTime(time);
        states.push_back(state);
    }
    enum { a, b, c, d, e, f };
    struct Case {
        const char* what;
        std::optional<std::pair<double, double>> visibleX;
        std::vector<int> kept;
        std::vector<int> shown;
    };
    // With no visible span given, a and b are 0.5 points apart and c and d 0.9, so b and d remain.
    // f spans 40 to 58: a view ending at 39 misses it, one starting at 58 just touches and shows
    // it, one starting at 58.5 does not. A kept state escapes both rules, so c appears beside d.
    const Case cases[] = {
        {"the last of those within a point", std::nullopt, {}, {b, d, e, f}},
        {"only those reaching into the visible span", std::pair{0.0, 39.0}, {}, {b, d, e}},
        {"a kept one anywhere", std::pair{30.0, 39.0}, {a}, {a, e}},
        {"the marker's edge reaching in", std::pair{58.0, 100.0}, {}, {f}},
        {"nothing reaching in", std::pair{58.5, 100.0}, {}, {}},
        {"a kept one beside the last of its point", std::nullopt, {c}, {b, c, d, e, f}},
    };
    for (const Case& one : cases) {
        std::set<const CompositionBaseState*> kept;
        for (int i : one.kept)
            kept.insert(states[std::size_t(i)].get());
        std::vector<int> shown;
        for (const auto& state : keyframestrips::shownStates(states, 0, 10, one.visibleX, kept))
            shown.push_back(int(std::find(states.begin(), states.end(), state) - states.begin()));
        EXPECT_EQ(shown, one.shown) << one.what;
    }
}

TEST_F(KeyframeStripTest, AStripClickExpandsOneClipAtATime) {
    StripExpansion expansion;
    // Worked out from the first clip but expected for both tracks, so the two clips must have the
    // same number of attribute groups.
    const double expanded =
        keyframestrips::expandedTrackHeight(clip->namesOfGroupedAnimationAttributes().size());
    expansion.toggle(*clip);
    EXPECT_EQ(clip->containerTrack()->heightInSequencer(), expanded);

    // Expanding the second clip collapses the first in the same call, and the returned change
    // names both.
    const StripExpansion::Change change = expansion.toggle(*other);
    EXPECT_EQ(change.collapsed, clip.get());
    EXPECT_EQ(change.expanded, other.get());
    EXPECT_EQ(clip->containerTrack()->heightInSequencer(), 106);
    EXPECT_EQ(other->containerTrack()->heightInSequencer(), expanded);
    // The sum includes the track's own height: 106 for the collapsed track 0 plus the expanded
    // track 1.
    EXPECT_EQ(other->containerTrack()->accumulatedHeightBelow(), 106 + expanded);
    expansion.toggle(*other);
    EXPECT_EQ(expansion.expanded(), nullptr);
    EXPECT_EQ(other->containerTrack()->heightInSequencer(), 106);
}

TEST_F(KeyframeStripTest, DeletingTheExpandedClipGivesItsRowItsHeightBack) {
    StripExpansion expansion;
    expansion.toggle(*clip);
    // Fetched before the removal, because the row's height is checked after the clip has left the
    // container.
    const auto track = clip->containerTrack();
    ASSERT_TRUE(track);
    ASSERT_NE(track->heightInSequencer(), 106);
    container()->removeObject(clip.get());
    settle();
    // The expansion still names the deleted clip, which the fixture keeps alive, and must restore
    // the track's height without finding the clip in the container.
    const StripExpansion::Change change = expansion.collapse();
    EXPECT_EQ(change.collapsed, clip.get());
    EXPECT_EQ(expansion.expanded(), nullptr);
    EXPECT_EQ(track->heightInSequencer(), 106);
}

TEST_F(KeyframeStripTest, AMarkerDragIsOneUndoStepAndMovesThePlayhead) {
    test::UndoRoundTrip roundTrip(undoManager(), root());
    roundTrip.check("drag the first state to 2 s", [&] {
        // The press alone selects the state and moves the playhead to it, 10 + 1 = 11. After that
        // the pointer's position sets the time, not its distance from the press: pressed at 0 and
        // dragged to 210, the state goes to (210 - 10) / 100 = 2 s.
        KeyframeMarkerDrag drag(*container(), clip, first, at(0), 100, hooks());
        EXPECT_EQ(currentTime, 11);
        EXPECT_EQ(selected, first);
        // The first move passes through 1.5 s. As the whole drag is one step, undoing it has to
        // lead back to 1 s and not to this halfway time.
        drag.dragged(at(10 + 150));
        drag.dragged(at(10 + 200));
        drag.released();
    });
    EXPECT_DOUBLE_EQ(first->time(), 2.0);
    EXPECT_DOUBLE_EQ(currentTime, 12.0);
}

TEST_F(KeyframeStripTest, OptionKeepsThePlayheadAndTheNoneAnimationStateStays) {
    {
        KeyframeMarkerDrag drag(*container(), clip, first, at(0, false, true), 100, hooks());
        drag.dragged(at(10 + 250, false, true));
        drag.released();
    }
    EXPECT_EQ(currentTime, -1) << "Option leaves the playhead";
    EXPECT_DOUBLE_EQ(first->time(), 2.5);
    endPass();
    // Counted after endPass(), so that any later difference comes from the second drag and not
    // from the first.
    const std::size_t steps = undoManager().undoStepCount();

    const auto none = clip->noneAnimationState();
    ASSERT_TRUE(none);
    const double noneTime = none->time();
    // Cleared so that the null check below speaks for the second drag alone.
    selected.reset();
    {
        KeyframeMarkerDrag drag(*container(), clip, none, at(0), 100, hooks());
        // This state cannot be moved, so the drag starts inactive, and moving and releasing must
        // change neither its time nor the undo history.
        EXPECT_FALSE(drag.isActive());
        drag.dragged(at(300));
        drag.released();
    }
    endPass();
    EXPECT_EQ(none->time(), noneTime);
    EXPECT_EQ(selected, nullptr) << "the none-animation state is never selected";
    EXPECT_EQ(undoManager().undoStepCount(), steps);
}

TEST_F(KeyframeStripTest, TheNoneAnimationStateShowsOnlyInTheStripWhileTheAnimationIsOff) {
    const auto none = clip->noneAnimationState();
    ASSERT_TRUE(none);
    EXPECT_EQ(keyframestrips::stripStates(*clip), clip->states()) << "animation on: the keyframes";
    clip->disableAnimations();
    const auto shown = keyframestrips::stripStates(*clip);
    // The none-animation state plus the two keyframes.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown.front(), none) << "animation off: the state in use first";
    for (const std::string& name : clip->namesOfGroupedAnimationAttributes())
        for (const auto& state : keyframestrips::rowStates(*clip, name))
            EXPECT_NE(state, none) << name;

    // Its menu sets its curve but cannot remove it; a keyframe's can.
    const auto items = keyframestrips::markerMenu(0, clip->canMoveState(none));
    // The flag from canMoveState() switches off entry 5, the removal, and leaves a curve entry
    // such as 1 usable.
    EXPECT_TRUE(items[1].enabled);
    EXPECT_FALSE(items[5].enabled);
    EXPECT_TRUE(keyframestrips::markerMenu(0, clip->canMoveState(first))[5].enabled);
}

TEST_F(KeyframeStripTest, TheStatesAtTheCurrentTimeAreThoseWithinATenthOfASecond) {
    // The clip runs from 10 to 14 s with keyframes at 1 and 3 s; the other clip has none.
    struct Case {
        double currentTime;
        std::set<const CompositionBaseState*> expected;
    };
    // 11.09 is 0.09 s from the keyframe at 11 and counts; 11.2 is 0.2 s away and does not. At 2 s
    // only the other clip is running, and having no keyframes it is not listed among the objects
    // either.
    const Case cases[] = {
        {11, {first.get()}}, {11.09, {first.get()}}, {11.2, {}}, {13, {second.get()}}, {12, {}}, {2, {}},
    };
    for (const Case& c : cases) {
        const keyframestrips::CurrentTimeStates now =
            keyframestrips::statesAtCurrentTime(*container(), c.currentTime);
        EXPECT_EQ(now.states, c.expected) << c.currentTime;
        EXPECT_EQ(now.objects.size(), c.expected.empty() ? 0u : 1u) << c.currentTime;
    }
}

TEST_F(KeyframeStripTest, ARowDoubleClickAddsAnEasedStateAndSwitchesTheAnimationOn) {
    clip->disableAnimations();
    // Settled before the round trip begins, so that switching the animation off belongs to the
    // setup and not to the step being checked.
    settle();
    test::UndoRoundTrip roundTrip(undoManager(), root());
    std::shared_ptr<CompositionBaseState> added;
    roundTrip.check("double click at 2 s in the opacity row", [&] {
        added = addStateFromRow(*container(), *clip, "hasOpacity", 10 + 200, 100);
        ASSERT_TRUE(added);
    });
    EXPECT_TRUE(clip->isAnimationEnabled());
    EXPECT_DOUBLE_EQ(added->time(), 2.0);
    // The new state comes back as the base type, while the timing kind is read from the
    // rectangular one.
    auto* keyframe = dynamic_cast<CompositionRectangularState*>(added.get());
    ASSERT_TRUE(keyframe);
    EXPECT_EQ(keyframe->animationTimingKind(), AnimationTimingKind::EaseInOut);
}

TEST_F(KeyframeStripTest, AnEffectRowDraggedDownMovesItsEffectOnePlaceAsOneStep) {
    for (const char* effect : {"CIBloom", "CIGloom"})
        clip->addEffectAtTime(EffectEntry{{"name", PropertyList(std::string(effect))}}, 1);
    settle();
    std::vector<RowName> rows;
    for (const std::string& name : clip->namesOfGroupedAnimationAttributes())
        rows.push_back(keyframestrips::rowName(name));
    // The label drag takes an index among all rows, attribute rows included, so the effect's place
    // has to be looked up.
    const auto bloom = std::find_if(rows.begin(), rows.end(),
                                    [](const RowName& row) { return row.internalName == "effect_CIBloom"; });
    ASSERT_NE(bloom, rows.end());
    const std::vector<std::string> before = clip->namesOfAllUsedEffects();
    ASSERT_EQ(before, (std::vector<std::string>{"effect_CIBloom", "effect_CIGloom"}));

    EXPECT_TRUE(moveEffectFromLabelDrag(*container(), *clip, rows,
                                        static_cast<std::size_t>(bloom - rows.begin()), 30));
    endPass();
    EXPECT_EQ(clip->namesOfAllUsedEffects(), (std::vector<std::string>{"effect_CIGloom", "effect_CIBloom"}));
    // One step for the move alone: this also relies on settle() above leaving nothing in the
    // history from adding the effects.
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
    undoManager().undo();
    EXPECT_EQ(clip->namesOfAllUsedEffects(), before);
    EXPECT_FALSE(moveEffectFromLabelDrag(*container(), *clip, rows, 0, 30)) << "attribute rows stay";
}

} // namespace
} // namespace vtl

namespace vtl {
namespace {

// Two clips joined by a transition over their overlap, with keyframes inside and outside it.
class StripTransitionTest : public test::ClipEditingFixture {};

TEST_F(StripTransitionTest, KeyframesInATransitionAreKnownWithoutAskingEachState) {
    const auto before = clip(0, 5, 0);
    const auto after = clip(4, 10, 0);
    const auto joined = transition(before, after);
    const TransitionCapability* over = joined->asTransition();
    ASSERT_TRUE(over);
    // These two checks only make sure that the transition reaches the overlap at 4–5 s; its exact
    // ends are left open, and the strip checks below read them from the object.
    ASSERT_LT(over->transitionStartTimeInGlobalTime(), 5);
    ASSERT_GT(over->transitionEndTimeInGlobalTime(), 4);
    struct Case {
        std::shared_ptr<CompositionRectangularObject> object;
        double time;
        bool inTransition;
    };
    // Times count from each clip's own start: 0.1 in the later clip is 4.1 s on the timeline and
    // 4.9 in the earlier one is 4.9 s, both in the overlap, while 3 in the later clip is 7 s.
    const Case cases[] = {{after, 0.1, true}, {after, 3, false}, {before, 4.9, true}, {before, 1, false}};
    for (const Case& c : cases) {
        const auto state = addKeyframe(*c.object, c.time);
        EXPECT_EQ(state->isDuringATransition(), c.inTransition) << c.time;
        // The bounds are in clip time and must agree with the state's own answer, so a caller can
        // test many states against one result.
        EXPECT_EQ(keyframestrips::transitionBounds(*c.object).contains(c.time), c.inTransition) << c.time;
    }

    // The strip of the later clip takes presses from the transition's end on, to the clip's end.
    const double pps = 20;
    // The clip's length plus a 10-point margin on either side.
    const Rect strip{0, 0, after->snapDuration() * pps + 20, 34};
    const Rect relevant = keyframestrips::relevantRect(*after, strip, pps);
    // If the transition ends 1 s into the clip, presses are taken from 10 + 1 × 20 = 30 on.
    EXPECT_NEAR(relevant.minX(), 10 + (over->transitionEndTimeInGlobalTime() - after->snapStartTime()) * pps,
                1e-9);
    EXPECT_NEAR(relevant.maxX(), strip.maxX() - 10, 1e-9);
    // The earlier clip has an outgoing transition, which does not move the left edge away from the
    // margin.
    EXPECT_EQ(keyframestrips::relevantRect(*before, strip, pps).minX(), 10) << "no incoming transition";
}

} // namespace
} // namespace vtl
