/*
 * Checks how a time is turned into keyframes of an animated object: the one near that time, the
 * pair to interpolate between, and the same answers narrowed to one attribute group or effect. The
 * keyframe lookups take seconds from the object's start, while opacityForTime and rectForTime also
 * count the start itself. Answers are compared by time, by pointer or by the interpolated value. A
 * plain scan of the list is the reference for the group lookups after edits, undo, redo and
 * decoding. The last two tests run lookups on a second thread while the main thread edits.
 */
#include "model/TimingCurves.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/ModelFixture.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace vtl {
namespace {

using test::ModelFixture;

class KeyframeLookup : public ModelFixture {
protected:
    // Times of the keyframes of a lookup answer.
    static std::vector<double> timesOf(const StateList& states) {
        std::vector<double> times;
        for (const auto& state : states)
            times.push_back(state->time());
        return times;
    }
};

// The object starts at 10, yet its keyframes sit at 0.5 and 1.5, because lookup times count from
// the object's start and run from 0 to the duration of 2.
TEST_F(KeyframeLookup, StateForTimeAtTheEdges) {
    auto object = makeObject(10, 12); // duration 2 s
    object->enableAnimations();
    EXPECT_EQ(object->stateForTime(1.0, TimeTolerance::Loose), nullptr) << "no keyframes";
    addKeyframe(*object, 0.5);
    addKeyframe(*object, 1.5);
    struct Case {
        double time;
        TimeTolerance tolerance;
        double expected; // -1: none
    };
    // Tolerance matters only inside the object's span. At -3.0 the first keyframe answers although
    // it is 3.5 s away, while 0.61 is only 0.11 s from it and finds nothing.
    const Case cases[] = {
        {-3.0, TimeTolerance::Loose, 0.5},  // before the start: the first
        {2.5, TimeTolerance::Loose, 1.5},   // after the end: the last
        {0.55, TimeTolerance::Loose, 0.5},  // within 0.1 s
        {0.61, TimeTolerance::Loose, -1},   // beyond 0.1 s
        {0.55, TimeTolerance::Exact, -1},   // outside 0.01 s
        {0.505, TimeTolerance::Exact, 0.5}, // within 0.01 s
        {1.0, TimeTolerance::Loose, -1},
    };
    for (const Case& c : cases) {
        auto found = object->stateForTime(c.time, c.tolerance);
        if (c.expected < 0) {
            EXPECT_EQ(found, nullptr) << "time " << c.time;
        } else {
            // The next line dereferences the result, so a null has to end the test here instead of
            // being recorded and passed over.
            ASSERT_NE(found, nullptr) << "time " << c.time;
            EXPECT_DOUBLE_EQ(found->time(), c.expected) << "time " << c.time;
        }
    }
}

TEST_F(KeyframeLookup, BracketingPairAroundATime) {
    auto object = makeObject(0, 2);
    object->enableAnimations();
    EXPECT_TRUE(object->findStatesToInterpolateForTime(1.0).empty()) << "no keyframes";
    addKeyframe(*object, 0);
    addKeyframe(*object, 2);
    struct Case {
        double time;
        std::vector<double> expected;
    };
    // An exact match or a time outside the span gives one keyframe, not a pair. Time 0.0 therefore
    // answers {0} although a later keyframe exists, and only 1.0, strictly between the two, gives
    // both.
    const Case cases[] = {
        {1.0, {0, 2}}, {2.005, {2}}, // at a keyframe within the exact tolerance
        {2.05, {2}},                 // after the end
        {-0.5, {0}},                 // before the start
        {0.0, {0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timesOf(object->findStatesToInterpolateForTime(c.time)), c.expected) << c.time;
}

TEST_F(KeyframeLookup, BracketingSkipsDisabledKeyframes) {
    auto object = makeObject(0, 4);
    object->enableAnimations();
    addKeyframe(*object, 0)->setDisabled(true);
    addKeyframe(*object, 1);
    auto last = addKeyframe(*object, 3);
    last->setDisabled(true);
    // With 0 and 3 disabled, 1 is the only candidate on either side. At 2.0 it is the keyframe
    // before, at 0.5 the keyframe after, and in both cases it stands alone instead of being paired
    // with a disabled one.
    EXPECT_EQ(timesOf(object->findStatesToInterpolateForTime(2.0)), std::vector<double>{1});
    EXPECT_EQ(timesOf(object->findStatesToInterpolateForTime(0.5)), std::vector<double>{1});
    // A disabled keyframe matched exactly still answers.
    EXPECT_EQ(timesOf(object->findStatesToInterpolateForTime(3.0)), std::vector<double>{3});

    // Index 1 is the keyframe at time 1, the last one still enabled.
    object->objectInStatesAtIndex(1)->setDisabled(true);
    EXPECT_TRUE(object->findStatesToInterpolateForTime(2.0).empty()) << "all disabled";
    // The two forms differ when nothing enabled is left: the plain lookup returns an empty list,
    // the group form returns a list holding the none-animation state. Callers of the group form
    // must compare with that state instead of testing for empty.
    StateList group = object->findStatesToInterpolateForTimeForAttributeGroupNamed(2.0, groupOpacity);
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group.front(), object->noneAnimationState());
}

// enableAnimations is left out on purpose. The keyframe at 1 matches the time exactly and is still
// not returned, so the animation switch is decided before any keyframe is considered.
TEST_F(KeyframeLookup, AnimationOffAnswersTheNoneAnimationState) {
    auto object = makeObject(0, 4);
    addKeyframe(*object, 1);
    StateList found = object->findStatesToInterpolateForTime(1.0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front(), object->noneAnimationState());
}

TEST_F(KeyframeLookup, GroupFormUsesOnlyKeyframesCarryingTheGroup) {
    auto object = makeObject(0, 10);
    object->enableAnimations();
    auto a = addKeyframe(*object, 0);
    a->setRotation(10);
    auto b = addKeyframe(*object, 4); // no rotation
    auto c = addKeyframe(*object, 8);
    c->setRotation(50);
    // The keyframe at 4 is the closest one before 5 but has no rotation, so the rotation bracket
    // reaches back to 0. Opacity is carried by all three, which gives the nearer pair 4 and 8.
    EXPECT_EQ(timesOf(object->findStatesToInterpolateForTimeForAttributeGroupNamed(5.0, groupRotation)),
              (std::vector<double>{0, 8}));
    EXPECT_EQ(timesOf(object->findStatesToInterpolateForTimeForAttributeGroupNamed(5.0, groupOpacity)),
              (std::vector<double>{4, 8}));
    // Halfway from 0 to 8, rotation runs from 10 to 50: 10 + 40 * 4 / 8 = 30. The keyframe at 4
    // does not interrupt the ramp.
    EXPECT_FLOAT_EQ(object->rotationForTime(4.0), 30.0f);
    // A keyframe sits exactly at 4 but lacks rotation, and the carriers at 0 and 8 are far outside
    // the tolerance, so there is none to answer.
    EXPECT_EQ(object->stateForTimeForAttributeGroupNamed(4.0, TimeTolerance::Loose, groupRotation), nullptr);
    EXPECT_EQ(object->stateForTimeForAttributeGroupNamed(8.05, TimeTolerance::Loose, groupRotation), c);
}

// The group rule read off the whole list, as the lookups answered it before they kept an index:
// times of the keyframes to interpolate, or {-1} for the none-animation state.
std::vector<double> groupBracketByScan(const CompositionBaseObject& object, double time,
                                       const std::string& group) {
    // Disabled carriers stay in this list on purpose. They are skipped when the bracket is built,
    // yet they still count for times outside the span and for exact matches.
    const StateList all = object.states();
    StateList carriers;
    for (const auto& state : all)
        if (state->carriesAttributeGroup(group)) carriers.push_back(state);
    // Relies on the list being in time order: before is overwritten until the last enabled carrier
    // at or before the time, while after keeps the first one beyond it.
    std::shared_ptr<CompositionBaseState> before, after;
    for (const auto& state : carriers) {
        if (state->isDisabled()) continue;
        if (state->time() <= time)
            before = state;
        else if (!after)
            after = state;
    }
    // This test has to come first. It gives the none-animation answer when each carrier is
    // disabled, even for a time that matches one exactly, and it guarantees that carriers is not
    // empty for front() and back() below.
    if (!before && !after) return {-1};
    if (time < 0) return {carriers.front()->time()};
    if (time > object.duration()) return {carriers.back()->time()};
    // An exact match wins over the bracket and may be a disabled keyframe. With carriers at 0, 4
    // and 8 and 4 disabled, time 4 answers {4}, while time 5 answers {0, 8}.
    for (const auto& state : carriers)
        if (std::fabs(state->time() - time) < stateExactTimeTolerance) return {state->time()};
    if (!before) return {after->time()};
    if (!after) return {before->time()};
    return {before->time(), after->time()};
}

// The group's keyframe a setter writes into, read off the whole list.
std::shared_ptr<CompositionBaseState> groupStateByScan(const CompositionBaseObject& object, double time,
                                                       const std::string& group) {
    // Unlike the bracket, this ignores the disabled flag altogether and uses the wider tolerance.
    // If two carriers are within reach, the earlier one in the list is returned, even when the
    // other is nearer.
    StateList carriers;
    for (const auto& state : object.states())
        if (state->carriesAttributeGroup(group)) carriers.push_back(state);
    if (carriers.empty()) return nullptr;
    if (time < 0) return carriers.front();
    if (time > object.duration()) return carriers.back();
    for (const auto& state : carriers)
        if (std::fabs(state->time() - time) < stateTimeTolerance) return state;
    return nullptr;
}

// After every kind of change (list edits, a keyframe's groups or disabled flag, a reordering
// time, undo and redo, decoding) the indexed group lookups answer what a scan of the list does.
TEST_F(KeyframeLookup, GroupLookupsFollowEveryChangeOfTheKeyframes) {
    auto object = makeObject(0, 10);
    container()->addObject(object);
    object->enableAnimations();
    std::vector<std::shared_ptr<CompositionRectangularState>> keyframes;
    // Gives keyframes at 0, 2, 4, 6, 8 and 10. Only those at 0, 4 and 8 get a rotation, so the
    // rotation group has a different list of carriers from the rectangle group.
    for (int i = 0; i < 6; ++i) {
        keyframes.push_back(addKeyframe(*object, 2.0 * i));
        keyframes.back()->setRect(Rect(i, 0, 10, 10));
        if (i % 2 == 0) keyframes.back()->setRotation(float(10 * i));
    }
    settle();
    const char* groups[] = {groupRectOrScaling, groupOpacity, groupRotation, groupFrame};
    auto checkAgainstScan = [&](const CompositionBaseObject& checked, const std::string& when) {
        SCOPED_TRACE(when);
        // The first difference of each group is enough to tell.
        for (const char* group : groups) {
            // The range goes one second past both ends of the 10 s object to cover the out-of-span
            // answers. A quarter is exact in binary, so the sum gathers no error and the loop
            // lands exactly on keyframe times such as 4 or 9.5.
            for (double time = -1; time <= 11; time += 0.25) {
                const StateList found =
                    checked.findStatesToInterpolateForTimeForAttributeGroupNamed(time, group);
                std::vector<double> times = timesOf(found);
                // The none-animation state is recognised by identity and written as -1, the mark
                // the scan uses, because its own time would say nothing about which answer was
                // meant.
                if (found.size() == 1 && found.front() == checked.noneAnimationState()) times = {-1};
                // The bracket is compared by times, but the single keyframe by pointer, so another
                // keyframe with an equal time would not pass.
                const bool same =
                    times == groupBracketByScan(checked, time, group) &&
                    checked.stateForTimeForAttributeGroupNamed(time, TimeTolerance::Loose, group) ==
                        groupStateByScan(checked, time, group);
                if (!same) {
                    // Both printed lists are brackets. If they are equal in a failure message, it
                    // is the single-keyframe lookup that differed.
                    ADD_FAILURE() << group << " at " << time << " answers " << ::testing::PrintToString(times)
                                  << ", a scan "
                                  << ::testing::PrintToString(groupBracketByScan(checked, time, group));
                    break;
                }
            }
        }
    };
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The steps build on each other, so their order matters. Rotation starts on 0, 4 and 8; the
    // first five steps add 5, remove 4, disable 8, clear 0 and give one to 6, which leaves
    // carriers at 5, 6 and a disabled 8.
    const Step steps[] = {
        {"a keyframe added", [&] { addKeyframe(*object, 5.0)->setRotation(99); }},
        {"a keyframe removed", [&] { object->removeState(keyframes[2]); }},
        {"a keyframe disabled", [&] { keyframes[4]->setDisabled(true); }},
        {"a group taken off", [&] { keyframes[0]->setRotationNumber(std::nullopt); }},
        {"a group put on", [&] { keyframes[3]->setRotation(33); }},
        {"the opacity taken off", [&] { keyframes[5]->setOpacityNumber(std::nullopt); }},
        {"a keyframe moved past others",
         [&] {
             // The keyframe leaves the list before its time changes from 2 to 9.5, so that adding
             // it again finds its new place, behind those at 5, 6 and 8.
             object->removeState(keyframes[1]);
             keyframes[1]->setTime(9.5);
             object->addNewState(keyframes[1]);
         }},
        {"the list replaced",
         [&] {
             // states() is copied into a local list, so the erase touches nothing in the object
             // until setStates hands over the shortened list.
             StateList kept = object->states();
             kept.erase(kept.begin());
             object->setStates(kept);
         }},
    };
    checkAgainstScan(*object, "at first");
    for (const Step& step : steps) {
        step.change();
        endPass();
        checkAgainstScan(*object, step.name);
    }
    // Every step undone and redone, one at a time.
    for (std::size_t undone = 0; undoManager().canUndo(); ++undone) {
        undoManager().undo();
        checkAgainstScan(*object, "undo " + std::to_string(undone));
    }
    while (undoManager().canRedo()) {
        undoManager().redo();
        checkAgainstScan(*object, "redo");
    }

    // Moved in place, as no undo step does.
    keyframes[3]->setTime(0.5);
    // The time went from 6 to 0.5 while the keyframe kept its old place in the list. It must be
    // put back in order before the check, since the scan itself depends on time order.
    object->removeAndReinsertState(keyframes[3]);
    checkAgainstScan(*object, "put back in order");

    Result<PlistBytes> archived = KeyedArchiver::archivedData(object);
    ASSERT_TRUE(archived) << archived.error();
    Result<std::shared_ptr<CompositionBaseObject>> decoded =
        KeyedUnarchiver::unarchive<CompositionBaseObject>(archived.value());
    ASSERT_TRUE(decoded) << decoded.error();
    checkAgainstScan(*decoded.value(), "decoded");
    // Checks that a decoded object also notices later changes: disabling its first keyframe has to
    // show in its group lookups, not just the state it was decoded with.
    decoded.value()->objectInStatesAtIndex(0)->setDisabled(true);
    checkAgainstScan(*decoded.value(), "decoded, then changed");
}

TEST_F(KeyframeLookup, CanCreateStateOnlyAwayFromKeyframes) {
    auto object = makeObject(0, 4);
    object->enableAnimations();
    EXPECT_TRUE(object->canCreateStateAtTime(1.0));
    addKeyframe(*object, 1.0);
    // The loose tolerance decides: 0.05 s from the keyframe at 1.0 is too close, 0.1 s away is far
    // enough.
    EXPECT_FALSE(object->canCreateStateAtTime(1.05));
    EXPECT_TRUE(object->canCreateStateAtTime(1.1));
    EXPECT_FALSE(object->canCreateStateAtTime(-1.0)) << "before the start finds the first keyframe";
    EXPECT_FALSE(object->canCreateStateAtTime(9.0)) << "after the end finds the last keyframe";
}

TEST_F(KeyframeLookup, NewKeyframesGoInOrderAndBeforeEqualTimes) {
    auto object = makeObject(0, 10);
    auto late = addKeyframe(*object, 5);
    auto early = addKeyframe(*object, 1);
    auto same = makeModelObject<CompositionRectangularState>(object.get());
    // The time is set before the insertion, because the place in the list follows from it. Among
    // equal times the newcomer goes first, so this one lands ahead of the older keyframe at 5.
    same->setTime(5);
    object->addNewState(same);
    EXPECT_EQ(object->states(), (StateList{early, same, late}));
}

TEST_F(KeyframeLookup, CreateNewStateClampsAndFillsWithTheValuesAtThatTime) {
    auto object = makeObject(10, 14);
    object->enableAnimations();
    auto first = addKeyframe(*object, 0, 0.25f);
    first->setRect(Rect(1, 2, 30, 40));
    auto second = addKeyframe(*object, 4, 0.75f);
    second->setRect(Rect(11, 12, 50, 60));

    auto before = std::dynamic_pointer_cast<CompositionRectangularState>(object->createNewStateForTime(-3));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->time(), 0.0);
    EXPECT_EQ(before->rect(), Rect(1, 2, 30, 40));
    EXPECT_FLOAT_EQ(before->opacity(), 0.25f);
    EXPECT_EQ(object->countOfStates(), 2u) << "the new keyframe is not in the list yet";

    // Time 2 is halfway between 0 and 4, so each value is a mean: x (1 + 11) / 2 = 6, width (30 +
    // 50) / 2 = 40, opacity (0.25 + 0.75) / 2 = 0.5. The keyframe created above was never added,
    // so it has no influence.
    auto middle = std::dynamic_pointer_cast<CompositionRectangularState>(object->createNewStateForTime(2));
    EXPECT_EQ(middle->rect(), Rect(6, 7, 40, 50));
    EXPECT_FLOAT_EQ(middle->opacity(), 0.5f);

    auto after = object->createNewStateForTime(99, NewStateValues::Empty);
    EXPECT_EQ(after->time(), 4.0);
}

TEST_F(KeyframeLookup, BinarySearchOverAList) {
    auto object = makeObject(0, 10);
    StateList list{addKeyframe(*object, 1), addKeyframe(*object, 3), addKeyframe(*object, 5)};
    // Starts at a value no lookup gives, which shows that the index is really written. The search
    // takes the last keyframe at or before the time, with no tolerance, and falls back to the
    // first when there is none. An empty list also writes index 0, so callers must check the
    // pointer.
    std::size_t index = 99;
    EXPECT_EQ(CompositionBaseObject::stateAtTime(4, list, &index), list[1]);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(CompositionBaseObject::stateAtTime(0, list, &index), list[0]);
    EXPECT_EQ(CompositionBaseObject::stateAtTime(9, list, &index), list[2]);
    EXPECT_EQ(CompositionBaseObject::stateAtTime(9, {}, &index), nullptr);
    EXPECT_EQ(index, 0u);
}

TEST_F(KeyframeLookup, InterpolationFollowsTheEarlierKeyframesCurve) {
    for (AnimationTimingKind kind : {AnimationTimingKind::Linear, AnimationTimingKind::EaseInOut,
                                     AnimationTimingKind::EaseIn, AnimationTimingKind::EaseOut}) {
        auto object = makeObject(10, 14);
        object->enableAnimations();
        // Only the earlier keyframe is given the curve under test; the later one is added without
        // a kind, so the results show which of the two shapes the segment.
        auto first = addKeyframe(*object, 0, 0.0f, kind);
        first->setRect(Rect(0, 0, 100, 100));
        addKeyframe(*object, 4, 1.0f)->setRect(Rect(40, 0, 100, 100));
        for (double fraction : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            // These getters count the object's start, so fraction 0.25 is time 11 here, although
            // the keyframes were placed at 0 and 4.
            const double time = 10 + 4 * fraction;
            // The expected values come from the curve function itself. This checks that the right
            // curve is applied, not what its shape is.
            const double progress = animationProgressFromFraction(kind, fraction);
            EXPECT_FLOAT_EQ(object->opacityForTime(time), static_cast<float>(progress))
                << "kind " << static_cast<uint32_t>(kind) << " fraction " << fraction;
            EXPECT_NEAR(object->rectForTime(time).origin.x, 40 * progress, 1e-9)
                << "kind " << static_cast<uint32_t>(kind);
        }
    }
}

TEST_F(KeyframeLookup, EffectBracketingStopsAtASegmentEnd) {
    auto object = makeObject(0, 10);
    object->enableAnimations();
    EffectEntry bloom{{"name", PropertyList("CIBloom")}};
    auto a = addKeyframe(*object, 0);
    a->insertObjectInEffectsAtIndex(bloom, 0);
    a->setEffectValuesForEffectNamed(PlistDictionary{}, "CIBloom");
    auto b = addKeyframe(*object, 4);
    b->insertObjectInEffectsAtIndex(bloom, 0);
    addKeyframe(*object, 2); // carries no effect
    EXPECT_EQ(timesOf(object->findStatesToInterpolateForTimeForEffectNamed(1, "CIBloom")),
              (std::vector<double>{0, 4}));
    // An end marker on the keyframe at 0 closes its segment, so nothing is interpolated out of it
    // and time 1 answers only the next carrier, at 4. That carrier then reports itself as a start
    // marker without having been set as one.
    a->setEndMarker(true, "CIBloom");
    EXPECT_EQ(timesOf(object->findStatesToInterpolateForTimeForEffectNamed(1, "CIBloom")),
              (std::vector<double>{4}));
    EXPECT_TRUE(b->startMarkerForAttributeGroupNamed("CIBloom"));
    EXPECT_EQ(object->statesForAttributeGroupNamed("effect_CIBloom"), (StateList{a, b}));
}

} // namespace
} // namespace vtl

namespace vtl {
namespace {

TEST_F(KeyframeLookup, RenderThreadsReadWholeListsWhileTheMainThreadEdits) {
    auto object = makeObject(0, 100);
    object->enableAnimations();
    std::atomic<bool> done{false};
    std::atomic<std::size_t> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            // The reader walks its own copy, so the order check is not disturbed by edits made
            // meanwhile. A list caught halfway through an insertion would show up as times out of
            // order.
            StateList snapshot = object->states();
            for (std::size_t i = 1; i < snapshot.size(); ++i)
                ASSERT_LE(snapshot[i - 1]->time(), snapshot[i]->time());
            (void)object->findStatesToInterpolateForTime(50.0);
            (void)object->stateForTime(10.0, TimeTolerance::Loose);
            reads.fetch_add(1);
        }
    });
    // The times arrive unsorted, for example 0, 13, 26 up to 91 and then 4 and 17 in the first
    // round, so insertions also happen in the middle of the list.
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 10; ++i)
            addKeyframe(*object, (round * 7 + i * 13) % 100);
        object->removeAllStates();
    }
    // The edits may finish before the reader has even started. Waiting for one full pass ensures
    // that the test did read something.
    while (reads.load() == 0)
        std::this_thread::yield();
    // The flag must be set before join, as the reader leaves its loop only when it sees it.
    done = true;
    reader.join();
    EXPECT_EQ(object->countOfStates(), 0u);
}

// The lookups read keyframe times and disabled flags under the list lock; the main thread changes
// them under the same lock (a race detector shows the difference).
TEST_F(KeyframeLookup, LookupsWhileKeyframesInTheListMoveAndSwitchOff) {
    auto object = makeObject(0, 100);
    object->enableAnimations();
    StateList keyframes;
    for (int i = 0; i < 10; ++i)
        keyframes.push_back(addKeyframe(*object, i * 10 + 5));
    std::atomic<bool> done{false};
    std::atomic<std::size_t> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            for (double time : {0.0, 33.0, 50.0, 99.0}) {
                const std::size_t found = object->findStatesToInterpolateForTime(time).size();
                // Even-numbered keyframes are never disabled, so an enabled one always exists and
                // the answer can't be empty.
                EXPECT_TRUE(found == 1 || found == 2) << found << " at " << time;
            }
            (void)object->stateForTime(25.0, TimeTolerance::Loose);
            reads.fetch_add(1);
        }
    });
    for (int round = 0; round < 500; ++round) {
        // Odd keyframes switch off and back on; even ones move a little, keeping their order.
        auto& keyframe = keyframes[static_cast<std::size_t>(round % 10)];
        if (round % 2) {
            keyframe->setDisabled(!keyframe->isDisabled());
        } else {
            // A keyframe's turn comes every 10 rounds, which shifts round % 4 by 2, so its moves
            // alternate. The first goes 5, 4.75, 5 and so on, and the spacing of 10 s keeps the
            // list in order without reinsertion.
            keyframe->setTime(keyframe->time() + (round % 4 ? 0.25 : -0.25));
        }
    }
    while (reads.load() == 0)
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(object->countOfStates(), 10u);
}

} // namespace
} // namespace vtl
