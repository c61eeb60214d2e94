#include "platform/foundation/LetGoInTurns.h"

#include "platform/foundation/DispatchMainLoop.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace vtl {
namespace {

// Notes its number as it goes, then does what it was given to do on its way out.
struct Noted {
    Noted(std::vector<int>& gone, int number, std::function<void()> onTheWayOut)
        : gone(gone)
        , number(number)
        , onTheWayOut(std::move(onTheWayOut)) {}
    Noted(const Noted&) = delete;
    Noted& operator=(const Noted&) = delete;
    std::vector<int>& gone;
    int number;
    std::function<void()> onTheWayOut;
    ~Noted() {
        gone.push_back(number);
        if (onTheWayOut) onTheWayOut();
    }
};

std::shared_ptr<void> noted(std::vector<int>& gone, int number, std::function<void()> onTheWayOut = {}) {
    return std::make_shared<Noted>(gone, number, std::move(onTheWayOut));
}

std::vector<std::shared_ptr<void>> notedRange(std::vector<int>& gone, int from, int to) {
    std::vector<std::shared_ptr<void>> many;
    for (int number = from; number < to; ++number)
        many.push_back(noted(gone, number));
    return many;
}

TEST(LetGoInTurns, APartATurnInTheOrderHandedAndWhatIsLeftAtOnceAsItGoes) {
    while (runMainLoopOnce()) {
    }
    std::vector<int> gone;
    auto leaving = std::make_unique<LetGoInTurns>(3);
    leaving->letGoAlone(noted(gone, 0));
    leaving->letGo(notedRange(gone, 1, 8));
    leaving->letGoAlone(noted(gone, 8));
    leaving->letGo({});
    EXPECT_EQ(leaving->held(), 9u);
    EXPECT_TRUE(gone.empty()) << "let go of before a turn";

    const std::vector<std::vector<int>> turns = {{0}, {0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 6}};
    for (const std::vector<int>& expected : turns) {
        runMainLoopOnce();
        EXPECT_EQ(gone, expected);
    }
    EXPECT_EQ(leaving->held(), 2u);
    // Gone with two parts still held: both go at once, in order; its turn already queued finds
    // nothing.
    leaving.reset();
    EXPECT_EQ(gone, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    runMainLoopOnce();
    EXPECT_EQ(gone.size(), 9u);
}

TEST(LetGoInTurns, AnObjectGoingMayHandOverMoreOrFreeWhatLetsItGo) {
    while (runMainLoopOnce()) {
    }
    std::vector<int> gone;
    auto leaving = std::make_unique<LetGoInTurns>(2);
    // Handed over by a destructor during a turn: goes in a later turn, after what was there.
    leaving->letGoAlone(noted(gone, 0, [&] { leaving->letGoAlone(noted(gone, 10)); }));
    leaving->letGoAlone(noted(gone, 1));
    runMainLoopOnce();
    EXPECT_EQ(gone, (std::vector<int>{0}));
    runMainLoopOnce();
    EXPECT_EQ(gone, (std::vector<int>{0, 1}));
    runMainLoopOnce();
    EXPECT_EQ(gone, (std::vector<int>{0, 1, 10}));
    EXPECT_EQ(leaving->held(), 0u);

    // One whose destructor frees what lets it go, during its turn: everything goes, the turn ends.
    gone.clear();
    leaving->letGo({noted(gone, 20, [&] { leaving.reset(); }), noted(gone, 21)});
    leaving->letGo(notedRange(gone, 22, 24));
    runMainLoopOnce();
    EXPECT_EQ(leaving, nullptr);
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone, (std::vector<int>{20, 21, 22, 23}));
    runMainLoopOnce();
}

} // namespace
} // namespace vtl
