/*
 * Checks that a transaction turns several edits into one undo step, or into no change at all if
 * one of them fails. Each step reports a Status; after the first failure later steps no longer
 * run, and commit() or the end of the scope settles the outcome. To prove that nothing was left
 * behind, the tests compare archives of the whole model and the lengths of the undo and redo
 * stacks.
 */
#include "editing/EditTransaction.h"

#include "editing/ExportFreeze.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"
#include "support/TimeMoveKeyForTests.h"

#include <functional>
#include <gtest/gtest.h>

namespace vtl {
namespace {

class EditTransactionTest : public test::ModelFixture {
protected:
    // The clip is in the model before a test starts, and adding it leaves no undo step; the tests
    // that count steps on the stacks rely on that.
    EditTransactionTest() {
        container()->addObject(clip);
        settle();
    }
    std::shared_ptr<CompositionObjectsContainer> root() { return document.objectsContainer(); }
    Status addClip(double start, double end) {
        auto added = makeObject(start, end);
        container()->addObject(added);
        // The container is asked afterwards whether it took the clip, so an addition it refused
        // becomes a failed step.
        if (!container()->containsObject(added.get())) return fail("The clip was not added.");
        return {};
    }
    Status moveClip(double start, double end) {
        clip->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        return {};
    }

    std::shared_ptr<CompositionRectangularObject> clip = makeObject(0, 2);
};

TEST_F(EditTransactionTest, StepsThatSucceedAreOneNamedUndoStep) {
    test::UndoRoundTrip roundTrip(undoManager(), root());
    roundTrip.check("add and move", [&] {
        EditTransaction edit(*container(), "Arrange");
        EXPECT_TRUE(edit.step([&] { return addClip(4, 6); }));
        EXPECT_TRUE(edit.step([&] { return moveClip(1, 3); }));
        EXPECT_TRUE(edit.commit());
        EXPECT_FALSE(edit.isOpen());
    });
    EXPECT_EQ(undoManager().undoActionName(), "Arrange");
}

// A name given to the transaction itself wins over names from inside it, and the latest
// setActionName counts. The unnamed outer transaction ends as "Add Shape", the last of its two
// inner names, while the one called "Add Files" keeps its name around "Add Picture".
TEST_F(EditTransactionTest, AStepTakesTheNameItIsGivenLastOrThatOfTheLastNamedStepInIt) {
    struct Case {
        const char* what;
        std::function<void()> edit;
        const char* name;
    };
    const Case cases[] = {
        {"renamed as it goes",
         [&] {
             EditTransaction edit(*container(), "Move");
             edit.step([&] { return moveClip(1, 3); });
             edit.setActionName("Resize");
             EXPECT_TRUE(edit.commit());
         },
         "Resize"},
        {"around named ones",
         [&] {
             EditTransaction outer(*container(), std::string());
             for (const char* name : {"Add Text", "Add Shape"}) {
                 EditTransaction inner(*container(), name);
                 inner.step([&] { return addClip(4, 6); });
                 EXPECT_TRUE(inner.commit());
             }
             EXPECT_TRUE(outer.commit());
         },
         "Add Shape"},
        {"a name around named ones",
         [&] {
             EditTransaction outer(*container(), "Add Files");
             EditTransaction inner(*container(), "Add Picture");
             inner.step([&] { return addClip(4, 6); });
             EXPECT_TRUE(inner.commit());
             EXPECT_TRUE(outer.commit());
         },
         "Add Files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::UndoRoundTrip(undoManager(), root()).check(c.what, c.edit);
        EXPECT_EQ(undoManager().undoActionName(), c.name);
        // The undo carries the name over to the redo side and takes the model back; clearing the
        // stacks then gives the next case the same start.
        undoManager().undo();
        EXPECT_EQ(undoManager().redoActionName(), c.name);
        endPass();
        undoManager().removeAllActions();
    }
}

TEST_F(EditTransactionTest, AFailingStepLeavesTheModelAndBothStacksAsTheyWere) {
    // One step to undo and one to redo, which a failed change must not lose.
    container()->addObject(makeObject(8, 9));
    endPass();
    // This move is undone again, so the redo step holds the clip at 5. The redo at the end of the
    // test shows that this very step survived both failed transactions.
    clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 5, 7);
    endPass();
    undoManager().undo();
    ASSERT_EQ(undoManager().undoStepCount(), 1u);
    ASSERT_EQ(undoManager().redoStepCount(), 1u);

    struct Case {
        const char* what;
        bool commit; // else the transaction just ends
    };
    for (const Case c : {Case{"commit", true}, Case{"end without commit", false}}) {
        SCOPED_TRACE(c.what);
        const PlistBytes before = test::archiveOf(root());
        bool lateStepRan = false;
        {
            EditTransaction edit(*container(), "Change");
            // Two steps change the model before the third fails, so the equal archives show a
            // roll-back and not merely an early stop.
            EXPECT_TRUE(edit.step([&] { return addClip(10, 12); }));
            EXPECT_TRUE(edit.step([&] { return moveClip(3, 4); }));
            EXPECT_FALSE(edit.step([] { return Status(fail("The clips overlap.")); }));
            EXPECT_FALSE(edit.step([&] {
                lateStepRan = true;
                return Status();
            }));
            if (c.commit) {
                const Status done = edit.commit();
                ASSERT_FALSE(done);
                EXPECT_EQ(done.error(), "The clips overlap.");
            }
        }
        endPass();
        EXPECT_FALSE(lateStepRan);
        EXPECT_EQ(test::archiveOf(root()), before);
        EXPECT_EQ(undoManager().undoStepCount(), 1u);
        EXPECT_EQ(undoManager().redoStepCount(), 1u);
    }
    undoManager().redo();
    EXPECT_EQ(clip->startTime(), 5) << "the redo step is the one from before";
}

// An empty transaction commits; after that the same object refuses both a step and a second
// commit.
TEST_F(EditTransactionTest, AnEndedTransactionRunsNoMoreSteps) {
    EditTransaction edit(*container(), "Change");
    ASSERT_TRUE(edit.commit());
    bool ran = false;
    EXPECT_FALSE(edit.step([&] {
        ran = true;
        return Status();
    }));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(edit.commit());
}

TEST_F(EditTransactionTest, AnUndoInTheMiddleEndsTheTransactionWhereItStands) {
    // A drag's transaction stays open across event passes; the user may press undo meanwhile.
    struct Case {
        const char* what;
        bool commit; // else the transaction just ends
    };
    for (const Case c : {Case{"commit", true}, Case{"end without commit", false}}) {
        SCOPED_TRACE(c.what);
        const int assertionsBefore = assertionFailureCount();
        bool lateStepRan = false;
        {
            EditTransaction edit(*container(), "Change");
            ASSERT_TRUE(edit.step([&] { return moveClip(1, 3); }));
            // The undo takes back the transaction's still open change and ends the transaction:
            // the clip returns to 0, the next step does not run and commit() fails.
            undoManager().undo();
            EXPECT_EQ(clip->startTime(), 0) << "the undo took back the change made so far";
            EXPECT_FALSE(edit.step([&] {
                lateStepRan = true;
                return moveClip(4, 6);
            }));
            if (c.commit) {
                EXPECT_FALSE(edit.commit());
            }
        }
        endPass();
        EXPECT_FALSE(lateStepRan);
        EXPECT_EQ(assertionFailureCount(), assertionsBefore) << "no group is closed twice";
        EXPECT_EQ(undoManager().groupingLevel(), 0);
        EXPECT_EQ(undoManager().undoStepCount(), 0u);
        ASSERT_EQ(undoManager().redoStepCount(), 1u);
        // Redo brings the clip to 1, then the undo returns it to 0 and the stacks are emptied,
        // because the next case expects the same starting point.
        undoManager().redo();
        EXPECT_EQ(clip->startTime(), 1) << "redo brings back what the transaction did before the undo";
        undoManager().undo();
        endPass();
        undoManager().removeAllActions();
    }
}

TEST_F(EditTransactionTest, NothingChangesWhileAnExportReadsTheComposition) {
    EXPECT_FALSE(container()->isInExport()) << "a new composition is not being exported";
    // This change makes canUndo() true beforehand, so the false seen during the export comes from
    // the freeze and not from an empty stack.
    clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 1, 2);
    endPass();
    ASSERT_TRUE(undoManager().canUndo());
    const PlistBytes before = test::archiveOf(root());
    const std::size_t objects = container()->countOfObjects();
    auto extra = makeObject(3, 4);
    {
        // Two freezes overlap on one composition, and the export lasts until both are gone. They
        // end with this block, after the transaction that is declared later in it.
        ExportFreeze freeze(root());
        ExportFreeze overlapping(root());
        EXPECT_TRUE(container()->isInExport());

        EditTransaction edit(*container(), "Change");
        // The transaction has failed from the moment it is built, before any step is tried.
        EXPECT_FALSE(edit.status());
        bool ran = false;
        EXPECT_FALSE(edit.step([&] {
            ran = true;
            return Status();
        }));
        EXPECT_FALSE(ran);

        // Counted from here, after the refused step, so the 4 failures belong to the add, the
        // removal, the canvas size and the chapter mark, one each.
        const int assertionsBefore = assertionFailureCount();
        container()->addObject(extra);
        container()->removeObject(clip.get());
        container()->setCanvasSize({100, 100});
        EXPECT_EQ(container()->createChapterMarkAtTime(1), nullptr);
        EXPECT_EQ(assertionFailureCount() - assertionsBefore, 4) << "each change is a programming error";
        EXPECT_EQ(container()->countOfObjects(), objects);

        EXPECT_FALSE(undoManager().canUndo());
        undoManager().undo();
        EXPECT_EQ(clip->startTime(), 1) << "undo is refused";
        EXPECT_EQ(test::archiveOf(root()), before);
    }
    EXPECT_FALSE(container()->isInExport()) << "the last freeze ends the export";
    EXPECT_TRUE(undoManager().canUndo());
    EditTransaction edit(*container(), "Change");
    EXPECT_TRUE(edit.step([&] { return addClip(3, 4); }));
    EXPECT_TRUE(edit.commit());
    EXPECT_EQ(container()->countOfObjects(), objects + 1);
}

} // namespace
} // namespace vtl
