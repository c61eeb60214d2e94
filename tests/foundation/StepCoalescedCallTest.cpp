/*
 * Checks when a StepCoalescedCall runs its reaction relative to the undo groups of the manager its
 * first function returns. ReactingScene ties the two together: a change registers its inverse,
 * stores the value and requests the reaction, which counts its runs. The table-driven test
 * compares the counts right after an act and again after another main loop pass. The remaining
 * tests cover a null manager and a group closed on a different manager.
 */
#include "platform/foundation/StepCoalescedCall.h"

#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/UndoManager.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace vtl {
namespace {

// A value whose setter registers its inverse and asks for the reaction, as a model setter and a
// listener of its changes do; the reaction notes the value it sees.
struct ReactingScene {
    // Declared before reaction, so it is destroyed after it; reaction holds a function that
    // returns this member's address.
    UndoManager undo;
    int runs = 0;
    // -1 is a value the acts don't set, so a run that saw 0 after an undo differs from no run at
    // all.
    int seen = -1;
    int value = 0;
    StepCoalescedCall reaction{[this]() -> const UndoManager* { return &undo; },
                               [this] {
                                   ++runs;
                                   seen = value;
                               }};
    // The request comes after the assignment because outside a group the reaction runs inside
    // request() and reads value there. The inverse goes through set() too, so an undo both
    // requests the reaction and registers the redo.
    void set(int newValue) {
        const int old = value;
        undo.registerUndo(this, [this, old] { set(old); });
        value = newValue;
        reaction.request();
    }
    // Three changes in one group of their own, the step closed, the counts cleared.
    void threeChangesAsOneStep() {
        undo.beginUndoGrouping();
        set(1);
        set(2);
        set(3);
        undo.endUndoGrouping();
        runMainLoopOnce();
        runs = 0;
        seen = -1;
    }
};

TEST(StepCoalescedCall, RunsOncePerStepAndAtOnceOutsideOne) {
    struct Case {
        const char* what;
        std::function<void(ReactingScene&)> act;
        int runs;      // right after the act
        int seen;      // the value the last run saw
        int runsAfter; // once the pass has ended too
    };
    const Case cases[] = {
        {"outside any step, each change at once",
         [](ReactingScene& s) {
             // Registering the inverse opens the pass's automatic group, yet the reaction does not
             // wait for that group to close.
             s.set(1);
             s.set(2);
         },
         2, 2, 2},
        {"inside a group opened by hand, once as it closes",
         [](ReactingScene& s) {
             s.undo.beginUndoGrouping();
             s.set(1);
             s.set(2);
             s.set(3);
             EXPECT_EQ(s.runs, 0);
             s.undo.endUndoGrouping();
         },
         1, 3, 1},
        {"nested groups, once as the outermost closes",
         [](ReactingScene& s) {
             s.undo.beginUndoGrouping();
             s.undo.beginUndoGrouping();
             s.set(1);
             s.undo.endUndoGrouping();
             EXPECT_EQ(s.runs, 0);
             s.set(2);
             s.undo.endUndoGrouping();
         },
         1, 2, 1},
        {"an undo, once after its last change",
         [](ReactingScene& s) {
             s.threeChangesAsOneStep();
             s.undo.undo();
         },
         1, 0, 1},
        {"a redo, once after its last change",
         [](ReactingScene& s) {
             s.threeChangesAsOneStep();
             s.undo.undo();
             s.runs = 0;
             s.undo.redo();
         },
         1, 3, 1},
        {"a group open across passes, once in each pass that changed something",
         [](ReactingScene& s) {
             s.undo.beginUndoGrouping();
             s.set(1);
             s.set(2);
             runMainLoopOnce();
             EXPECT_EQ(s.runs, 1);
             // Nothing changed in this pass; a run here would raise the total to 3.
             runMainLoopOnce();
             s.set(3);
             runMainLoopOnce();
             s.undo.endUndoGrouping();
         },
         2, 3, 2},
        {"a change while the group is discarded, at once",
         [](ReactingScene& s) {
             s.undo.beginUndoGrouping();
             s.set(1);
             // The discard calls the inverse, set(0), so the reaction sees 0. The request from
             // set(1) adds no second run, neither here nor in the next pass.
             s.undo.discardUndoGrouping();
         },
         1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runMainLoopOnce(); // no pass left open by the case before
        ReactingScene scene;
        c.act(scene);
        EXPECT_EQ(scene.runs, c.runs);
        EXPECT_EQ(scene.seen, c.seen);
        // A request still pending would run in this pass and push runs past runsAfter.
        runMainLoopOnce();
        EXPECT_EQ(scene.runs, c.runsAfter);
    }
}

TEST(StepCoalescedCall, WithoutAnUndoManagerEveryRequestRunsAtOnce) {
    int runs = 0;
    StepCoalescedCall call([]() -> const UndoManager* { return nullptr; }, [&] { ++runs; });
    call.request();
    call.request();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(call.isPending());
}

TEST(StepCoalescedCall, AnotherManagersStepDoesNotRunIt) {
    runMainLoopOnce();
    UndoManager counted, other;
    int runs = 0;
    StepCoalescedCall call([&]() -> const UndoManager* { return &counted; }, [&] { ++runs; });
    counted.beginUndoGrouping();
    call.request();
    // The request is pending on counted here, so a call that reacted to other's closing would run
    // too early.
    other.beginUndoGrouping();
    other.endUndoGrouping();
    EXPECT_EQ(runs, 0);
    counted.endUndoGrouping();
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace vtl
