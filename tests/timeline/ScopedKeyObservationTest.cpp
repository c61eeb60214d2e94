/*
 * Checks how long a key observation lasts: until its holder is destroyed or reset, across a move,
 * and past the end of the observed object. Both forms of observe(), by shared pointer and by
 * reference, feed one call counter, which shows after each step who is still listening.
 */
#include "timeline/ScopedKeyObservation.h"

#include "editing/EditingState.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vtl {
namespace {

TEST(ScopedKeyObservation, EndsWithItsHolderAndOutlivesItsObjectSafely) {
    auto state = std::make_shared<EditingState>();
    // Declared before scope, so the counter the callbacks refer to is destroyed after the
    // observations.
    int calls = 0;
    std::vector<ScopedKeyObservation> scope;
    scope.push_back(ScopedKeyObservation::observe(std::static_pointer_cast<ObservableObject>(state),
                                                  "currentTime",
                                                  [&calls](const KeyValueChange&) { ++calls; }));
    scope.push_back(
        ScopedKeyObservation::observe(*state, "isPlaying", [&calls](const KeyValueChange&) { ++calls; }));
    state->setCurrentTime(2);
    state->setIsPlaying(true);
    EXPECT_EQ(calls, 2);

    // Moved, it still observes; cleared, nothing is heard.
    ScopedKeyObservation moved = std::move(scope[0]);
    EXPECT_FALSE(scope[0].isActive());
    state->setCurrentTime(3);
    EXPECT_EQ(calls, 3);
    // This ends the isPlaying observation. The currentTime one now belongs to moved, outside the
    // vector, and needs its own reset.
    scope.clear();
    moved.reset();
    state->setCurrentTime(4);
    state->setIsPlaying(false);
    EXPECT_EQ(calls, 3);
    // Silence alone could come from a dead callback; this checks that the registration itself is
    // gone.
    EXPECT_FALSE(state->hasObservers("currentTime"));

    // An object that goes first leaves an observation that ends quietly.
    ScopedKeyObservation orphan = ScopedKeyObservation::observe(
        std::static_pointer_cast<ObservableObject>(state), "currentTime", [](const KeyValueChange&) {});
    state.reset();
    orphan.reset();
    EXPECT_FALSE(orphan.isActive());
}

} // namespace
} // namespace vtl
