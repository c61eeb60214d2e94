// A clip's dependent clips keep time with it through the container's edits: a split cuts those
// under the cut and gives each piece of the owner what lies on its side, the room in front of a
// clip is measured past the clips that move with it, and a shift of everything after a time takes
// a dependent where its owner goes. Each edit is one undo step.

#include "model/DependentClips.h"

#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "support/TimeMoveKeyForTests.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace vtl {
namespace {

using test::UndoRoundTrip;

// An owner from 0 to 30 s on track 0; each case adds its dependent clips on tracks of their own.
class DependentClipSplit : public test::ModelFixture {
protected:
    std::shared_ptr<CompositionRectangularObject> placed(double start, double end, int32_t track) {
        auto object = makeObject(start, end);
        object->setContainerTrack(container()->trackByNumber(track));
        container()->addObjectAndAssignFreeTrackID(object, TrackAssignment::KeepTrack);
        return object;
    }
    UndoRoundTrip roundTrip() { return UndoRoundTrip(undoManager(), document.objectsContainer()); }
    // The clip of the track that starts at the time.
    std::shared_ptr<CompositionBaseObject> startingAt(int32_t track, double start) {
        for (const auto& object : container()->allObjects())
            if (object->containerTrack() && object->containerTrack()->trackNumber() == track &&
                std::abs(object->snapStartTime() - start) < 1e-9)
                return object;
        return nullptr;
    }
};

TEST_F(DependentClipSplit, EachPieceOfTheOwnerOwnsWhatLiesOnItsSide) {
    // Pieces named by track and start; the owner's second piece starts at 15 on track 0.
    struct Piece {
        int32_t track;
        double start, end;
        double ownerStart; // of the owner's piece that owns it; negative: none
    };
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> dependents; // on tracks 1, 2, ...
        bool giveDependents;                               // split along with the owner by the caller
        bool leaveWhole;                                   // the caller's choice cuts none
        std::vector<Piece> expected;
    };
    const Case cases[] = {
        {"under the cut: cut, a piece to each piece",
         {{0, 30}},
         false,
         false,
         {{1, 0, 15, 0}, {1, 15, 30, 15}}},
        {"trimmed, under the cut", {{4, 22}}, false, false, {{1, 4, 15, 0}, {1, 15, 22, 15}}},
        {"given with the owner", {{0, 30}}, true, false, {{1, 0, 15, 0}, {1, 15, 30, 15}}},
        {"ending before the cut, or at it", {{2, 8}, {10, 15}}, false, false, {{1, 2, 8, 0}, {2, 10, 15, 0}}},
        {"beginning after the cut, or at it",
         {{20, 28}, {15, 18}},
         false,
         false,
         {{1, 20, 28, 15}, {2, 15, 18, 15}}},
        {"left whole by the caller's choice", {{0, 30}}, false, true, {{1, 0, 30, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectList previous = container()->allObjects();
        for (const auto& object : previous)
            container()->removeObject(object.get());
        auto owner = placed(0, 30, 0);
        ObjectList objects{owner};
        int32_t track = 1;
        for (const auto& [start, end] : c.dependents) {
            auto dependent = placed(start, end, track++);
            owner->addDependentTrack(dependent);
            if (c.giveDependents) objects.push_back(dependent);
        }
        settle();
        ObjectList pieces;
        roundTrip().check("split", [&] {
            pieces = splitObjectsWithDependentClips(
                vtl::test::timeMoveKey(), *container(), objects, 15,
                c.leaveWhole ? DependentCutChoice([](const CompositionBaseObject&) { return false; })
                             : DependentCutChoice());
        });
        ASSERT_GE(pieces.size(), 2u);
        EXPECT_EQ(pieces[0], owner) << "the owner's pieces come first";
        EXPECT_DOUBLE_EQ(pieces[1]->snapStartTime(), 15);
        for (const Piece& piece : c.expected) {
            SCOPED_TRACE("the piece on track " + std::to_string(piece.track) + " from " +
                         std::to_string(piece.start));
            const auto found = startingAt(piece.track, piece.start);
            ASSERT_TRUE(found);
            EXPECT_DOUBLE_EQ(found->snapEndTime(), piece.end);
            const auto owning = found->owningTrack();
            ASSERT_TRUE(owning);
            EXPECT_DOUBLE_EQ(owning->snapStartTime(), piece.ownerStart);
            EXPECT_TRUE(owning->isDependentTrack(found.get()));
        }
        std::size_t dependentCount = 0;
        for (const auto& object : container()->allObjects())
            dependentCount += object->numberOfDependentTracks();
        EXPECT_EQ(dependentCount, c.expected.size()) << "every piece has one owner";
    }
}

TEST_F(DependentClipSplit, ADependentSplitWithoutItsOwnerLeavesBothPiecesToIt) {
    auto owner = placed(0, 10, 0);
    auto sound = placed(0, 30, 1);
    owner->addDependentTrack(sound);
    settle();
    struct Road {
        const char* what;
        ObjectList objects;
    };
    // Split at 15: the owner ends before it, so it cannot be split, given or not.
    for (const Road& road :
         {Road{"the dependent alone", {sound}}, Road{"with an owner that stays whole", {owner, sound}}}) {
        SCOPED_TRACE(road.what);
        roundTrip().check("split", [&] {
            splitObjectsWithDependentClips(vtl::test::timeMoveKey(), *container(), road.objects, 15);
        });
        const auto later = startingAt(1, 15);
        ASSERT_TRUE(later);
        EXPECT_EQ(later->owningTrack(), owner);
        EXPECT_EQ(sound->owningTrack(), owner);
        EXPECT_EQ(owner->numberOfDependentTracks(), 2u);
        undoManager().undo();
        endPass();
        undoManager().removeAllActions();
    }
}

TEST_F(DependentClipSplit, AnOwnerTheCutMissesLeavesItsDependentsWhole) {
    auto owner = placed(0, 10, 0);
    auto sound = placed(0, 30, 1);
    owner->addDependentTrack(sound);
    settle();
    EXPECT_TRUE(splitObjectsWithDependentClips(vtl::test::timeMoveKey(), *container(), {owner}, 15).empty());
    EXPECT_DOUBLE_EQ(sound->snapEndTime(), 30);
    EXPECT_EQ(container()->allObjects().size(), 2u);
}

TEST_F(DependentClipSplit, TheRoomInFrontIsMeasuredPastTheClipsThatMoveAlong) {
    auto earlier = placed(0, 2, 0);
    auto owner = placed(5, 10, 0);
    auto title = placed(12, 14, 0); // a dependent on its owner's own track
    owner->addDependentTrack(title);
    EXPECT_DOUBLE_EQ(container()->earliestTimeOnSameTrackForObject(*title), 10) << "the owner is in front";
    EXPECT_DOUBLE_EQ(container()->earliestTimeOnSameTrackForObject(*title, withDependentClips(owner)), 2);
    EXPECT_DOUBLE_EQ(container()->earliestTimeOnSameTrackForObject(*owner, {owner, title}), 2);
    EXPECT_DOUBLE_EQ(container()->earliestTimeOnSameTrackForObject(*earlier, {owner, title}), 0);
}

TEST_F(DependentClipSplit, MovingEverythingAfterATimeTakesDependentsWhereTheirOwnersGo) {
    auto before = placed(0, 8, 0);
    auto after = placed(12, 20, 1);
    auto soundOfBefore = placed(11, 13, 2); // begins after the time, its owner before
    auto soundOfAfter = placed(9, 14, 3);   // begins before the time, its owner after
    auto free = placed(11, 12, 4);
    before->addDependentTrack(soundOfBefore);
    after->addDependentTrack(soundOfAfter);
    settle();
    roundTrip().check("shift",
                      [&] { container()->moveAllObjectsBeginningAfter(vtl::test::timeMoveKey(), 10, 3); });
    EXPECT_DOUBLE_EQ(before->snapStartTime(), 0);
    EXPECT_DOUBLE_EQ(soundOfBefore->snapStartTime(), 11);
    EXPECT_DOUBLE_EQ(after->snapStartTime(), 15);
    EXPECT_DOUBLE_EQ(soundOfAfter->snapStartTime(), 12);
    EXPECT_DOUBLE_EQ(free->snapStartTime(), 14);
}

} // namespace
} // namespace vtl
