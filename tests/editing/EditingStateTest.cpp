/*
 * Checks an editing state's playhead time, play flag and selections, both through their getters
 * and through the change notifications they send. The fixture observes six keys and adds up the
 * notifications in posts, which tests clear after setup when only the next step should be counted.
 * Setting one selection can fill or empty another, so the selection tests read several getters
 * after a single call. Repeating a value is expected to stay silent throughout.
 */
#include "editing/EditingState.h"

#include "model/CompositionChapterMark.h"
#include "model/CompositionEventTriggeredState.h"
#include "model/support/ModelFixture.h"
#include "platform/foundation/Log.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace vtl {
namespace {

// Counts the change notifications of every observable key of the state.
class EditingStateTest : public test::ModelFixture {
protected:
    EditingStateTest() {
        // The keys are string literals, which live as long as the program, so each observer may
        // keep the bare pointer after the loop ends.
        for (const char* key : {"currentTime", "isPlaying", "selectedObjects", "selectedChaptermarks",
                                "selectedState", "selectedTriggeredState"})
            state.addObserver(key, KeyValueObservingOptions::none, nullptr,
                              [this, key](const KeyValueChange&) { ++posts[key]; });
    }
    // A key that has not posted yet reads as 0; the entry this lookup inserts does not alter the
    // sum in allPosts.
    int postsOf(const std::string& key) { return posts[key]; }
    int allPosts() {
        int sum = 0;
        for (const auto& [key, count] : posts)
            sum += count;
        return sum;
    }

    EditingState state;
    std::map<std::string, int> posts;
};

TEST_F(EditingStateTest, SettingTheTimeClampsAtZeroKeepsLateTimesAndRefusesNonFiniteOnes) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double start;
        double set;
        double expected;
        // Counts only the second set, because the posts made while reaching start are cleared.
        int posts;
        bool refused;
    };
    // Clamping comes before the comparison with the present time: from 1, setting -3 gives 0 and
    // posts once, while from 0, setting -1 also gives 0 and posts nothing. 1e9 stays because this
    // setter cuts off only below zero.
    const Case cases[] = {
        {"negative gives zero", 1, -3, 0, 1, false},
        {"a time inside", 0, 2.5, 2.5, 1, false},
        {"past the end is kept", 0, 1e9, 1e9, 1, false},
        {"the same value posts nothing", 2, 2, 2, 0, false},
        {"negative at zero posts nothing", 0, -1, 0, 0, false},
        {"not a number is refused", 2, nan, 2, 0, true},
        {"infinity is refused", 2, infinity, 2, 0, true},
        {"minus infinity is refused", 2, -infinity, 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.setCurrentTime(c.start);
        posts.clear();
        // The failure count keeps running from row to row, so only the difference belongs to this
        // set.
        const int assertionsBefore = assertionFailureCount();
        state.setCurrentTime(c.set);
        EXPECT_EQ(state.currentTime(), c.expected);
        EXPECT_EQ(postsOf("currentTime"), c.posts);
        EXPECT_EQ(assertionFailureCount() - assertionsBefore, c.refused ? 1 : 0);
        // An accepted set records the old time even when it posts nothing. In the row from 2 to 2
        // the time before start was 1e9, yet previousTime must be 2 afterwards.
        if (!c.refused) {
            EXPECT_EQ(state.previousTime(), c.start);
        }
    }
}

TEST_F(EditingStateTest, StepsStayWithinZeroAndTheDurationAndKeepThePreviousTime) {
    struct Case {
        const char* what;
        double start;
        double delta;
        double expected;
        int posts;
    };
    // The sum is clamped to 0 and the duration of 10: 9.99 + 1 gives 10, and 0.01 - 1 gives 0. A
    // step that clamps back to where it began posts nothing.
    const Case cases[] = {
        {"a step forward", 1, 0.04, 1.04, 1},
        {"a step back", 1, -0.5, 0.5, 1},
        {"forward at the duration", 10, 0.04, 10, 0},
        {"back at zero", 0, -0.04, 0, 0},
        {"over the end", 9.99, 1, 10, 1},
        {"below zero", 0.01, -1, 0, 1},
        {"not a number", 5, std::numeric_limits<double>::quiet_NaN(), 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes 3 the previous time for every row. No row starts at 3, so a step that wrongly
        // recorded its own start would show.
        state.setCurrentTime(3);
        state.setCurrentTime(c.start);
        posts.clear();
        state.addTimeInterval(c.delta, 10);
        // Compared with a tolerance of a few units in the last place, since a sum such as 1 + 0.04
        // need not round to exactly the literal 1.04.
        EXPECT_DOUBLE_EQ(state.currentTime(), c.expected);
        EXPECT_EQ(postsOf("currentTime"), c.posts);
        EXPECT_EQ(state.previousTime(), 3) << "a step leaves the previous time alone";
    }
}

TEST_F(EditingStateTest, StoppingClampsToTheEndAndPlayingPostsOnlyChanges) {
    state.setMaxTime(8);
    state.setCurrentTime(9);
    state.clampCurrentTimeToMaxTime();
    EXPECT_EQ(state.currentTime(), 8);
    posts.clear();
    // The time is already 8 and the state is not playing, so neither call has anything to change.
    state.clampCurrentTimeToMaxTime();
    state.setIsPlaying(false);
    EXPECT_EQ(allPosts(), 0);
    state.setIsPlaying(true);
    state.setIsPlaying(true);
    EXPECT_EQ(postsOf("isPlaying"), 1);
}

TEST_F(EditingStateTest, StoppingTellsTheStopBeforeIsPlayingAndClampsFirst) {
    state.setMaxTime(8);
    state.setIsPlaying(true);
    state.setCurrentTime(9.5);
    std::vector<std::string> heard;
    state.addObserver("isPlaying", KeyValueObservingOptions::none, nullptr, [&](const KeyValueChange&) {
        heard.push_back("isPlaying " + std::to_string(state.isPlaying()));
    });
    // The callback runs between the clamp and the change of isPlaying: it already reads 8 instead
    // of 9.5, and its entry comes before the observer's.
    state.stopPlaying([&] { heard.push_back("stop at " + std::to_string(state.currentTime())); });
    EXPECT_EQ(heard, (std::vector<std::string>{"stop at " + std::to_string(8.0), "isPlaying 0"}));
    heard.clear();
    // Once stopped, a further stop neither runs the callback nor notifies.
    state.stopPlaying([&] { heard.push_back("again"); });
    EXPECT_TRUE(heard.empty());
}

TEST_F(EditingStateTest, SelectingObjectsKeepsEachOnceAndPostsOnlyChanges) {
    auto a = makeObject(0, 2);
    auto b = makeObject(1, 3);
    // The second a is dropped and the order of first appearance stays, giving a, b.
    state.setSelectedObjects({a, b, a});
    EXPECT_EQ(state.selectedObjects(), (ObjectList{a, b}));
    EXPECT_EQ(postsOf("selectedObjects"), 1);
    state.setSelectedObjects({a, b});
    EXPECT_EQ(postsOf("selectedObjects"), 1) << "the same objects again";
    posts.clear();
    state.setSelectedObjects({});
    state.setSelectedObjects({});
    EXPECT_EQ(postsOf("selectedObjects"), 1);
    EXPECT_TRUE(state.selectedObjects().empty());
}

TEST_F(EditingStateTest, ChapterMarksAndStatesFollowTheSelectionRules) {
    auto object = makeObject(0, 4);
    container()->addObject(object);
    auto keyframe = addKeyframe(*object, 1);
    auto mark = container()->createChapterMarkAtTime(2);
    ASSERT_NE(mark, nullptr);

    // A keyframe selects its object and keeps the chapter marks.
    state.setSelectedChaptermarks({mark});
    state.setSelectedState(keyframe);
    EXPECT_EQ(state.selectedState(), keyframe);
    EXPECT_EQ(state.selectedObjects(), (ObjectList{object}));
    EXPECT_EQ(state.selectedChaptermarks(), (ChapterMarkList{mark}));

    // A chapter mark clears objects and states.
    state.setSelectedChaptermarks({});
    // The marks were emptied just before, so selecting the mark below is a real change made while
    // an object and a keyframe are selected.
    state.setSelectedState(keyframe);
    state.setSelectedChaptermarks({mark});
    EXPECT_TRUE(state.selectedObjects().empty());
    EXPECT_EQ(state.selectedState(), nullptr);
    EXPECT_EQ(state.selectedChaptermarks(), (ChapterMarkList{mark}));

    // A triggered state clears everything else, then selects its object.
    auto triggered = makeModelObject<CompositionEventTriggeredState>(0.5, 1.5);
    // The object must be set before the selection, because selecting a triggered state selects the
    // object it belongs to.
    triggered->setObject(object.get());
    state.setSelectedTriggeredState(triggered);
    EXPECT_TRUE(state.selectedChaptermarks().empty());
    EXPECT_EQ(state.selectedTriggeredState(), triggered);
    EXPECT_EQ(state.selectedObjects(), (ObjectList{object}));

    posts.clear();
    state.deselectEverything();
    EXPECT_EQ(postsOf("selectedObjects"), 1);
    EXPECT_EQ(postsOf("selectedTriggeredState"), 1);
    // Selecting the triggered state had already emptied the chapter marks, so deselecting finds
    // none.
    EXPECT_EQ(postsOf("selectedChaptermarks"), 0) << "nothing to clear posts nothing";
}

TEST_F(EditingStateTest, ObjectsLeavingTheCompositionLeaveTheSelection) {
    auto a = makeObject(0, 2);
    auto b = makeObject(1, 3);
    state.setSelectedObjects({a});
    state.objectWillBeDeleted(a.get());
    EXPECT_TRUE(state.selectedObjects().empty()) << "deleting the only selected object";

    state.setSelectedObjects({a, b});
    posts.clear();
    state.objectWillBeDeleted(makeObject(5, 6).get());
    EXPECT_EQ(allPosts(), 0) << "an object that is not selected";
    state.keepSelectedObjectsAmong({b});
    EXPECT_EQ(state.selectedObjects(), (ObjectList{b}));
    // This only filters the selection: a is allowed but no longer selected, so it does not come
    // back, and the count stays at the one post from dropping it.
    state.keepSelectedObjectsAmong({a, b});
    EXPECT_EQ(postsOf("selectedObjects"), 1);
    state.objectWillBeDeleted(nullptr);
    EXPECT_TRUE(state.selectedObjects().empty()) << "without an object the selection empties";
}

TEST_F(EditingStateTest, KeyValueCodingReachesEveryKey) {
    auto a = makeObject(0, 2);
    EXPECT_TRUE(state.setValueForKey("currentTime", 4.0));
    EXPECT_TRUE(state.setValueForKey("selectedObjects", ObjectList{a}));
    // any_cast throws unless the stored type matches exactly, so these reads check the type behind
    // each key as well as its value.
    EXPECT_EQ(std::any_cast<double>(state.valueForKey("currentTime")), 4.0);
    EXPECT_EQ(std::any_cast<ObjectList>(state.valueForKey("selectedObjects")), ObjectList{a});
    EXPECT_EQ(postsOf("currentTime"), 1);
    EXPECT_EQ(postsOf("selectedObjects"), 1);

    state.resetWithoutNotifying();
    EXPECT_EQ(state.currentTime(), 0);
    EXPECT_TRUE(state.selectedObjects().empty());
    // The counts are not cleared before the reset, so the 1 is still the post from setValueForKey
    // and the reset added none.
    EXPECT_EQ(postsOf("currentTime"), 1);
    EXPECT_EQ(postsOf("selectedObjects"), 1);
}

} // namespace
} // namespace vtl
