/*
 * Puts lists of objects into the container in one call and checks which entries are taken, what
 * observers hear and how undo and redo treat the batch. The fixture places objects on numbered
 * tracks. The watch listens both to the notification centre and to key-value changes of "objects",
 * so one test can compare the two channels. It counts from its construction on, so setup inserts
 * have to come before it.
 */
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/ModelFixture.h"
#include "support/UndoRoundTrip.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using test::ModelFixture;
using test::UndoRoundTrip;

// Records what observers of the container are told.
struct ContainerWatch {
    // Both callbacks capture this, so a watch has to stay where it was built, and the container it
    // refers to has to outlive it.
    explicit ContainerWatch(CompositionObjectsContainer& container)
        : container(container) {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        notification = ScopedNotificationObserver(
            center, center.addObserver(
                        objectsAddedOrRemovedNotification, &container, [this](const Notification& note) {
                            ++posts;
                            // A post without the added list still counts in posts, so a removal
                            // raises posts and removals but leaves addedLists alone.
                            if (const auto* list = note.value<ObjectList>(objectsAddedListKey))
                                addedLists.push_back(*list);
                            if (note.value<std::shared_ptr<CompositionBaseObject>>(objectsRemovedKey))
                                ++removals;
                        }));
        token = container.addObserver("objects", KeyValueObservingOptions::newValue, this,
                                      [this](const KeyValueChange& change) {
                                          kinds.push_back(change.kind);
                                          indexes.push_back(change.indexes);
                                          newElementCounts.push_back(change.newElements.size());
                                      });
    }
    ~ContainerWatch() { container.removeObserver(token); }

    CompositionObjectsContainer& container;
    ScopedNotificationObserver notification;
    ObservableObject::Token token = 0;
    int posts = 0;
    int removals = 0;
    std::vector<ObjectList> addedLists;
    std::vector<KeyValueChangeKind> kinds;
    std::vector<std::vector<std::size_t>> indexes;
    std::vector<std::size_t> newElementCounts;
};

class BatchInsert : public ModelFixture {
protected:
    std::shared_ptr<CompositionRectangularObject> onTrack(double start, double end, int32_t track) {
        auto object = makeObject(start, end);
        object->setContainerTrack(container()->trackByNumber(track));
        return object;
    }
};

// The null, the object already held and the second mention of high all drop out, so the five
// entries add two objects after held. The cached list is ordered by track instead: low on 0, held
// on 1, high on 2.
TEST_F(BatchInsert, AppendsNewObjectsInOrderSkippingNullAndHeldOnes) {
    auto held = onTrack(0, 5, 1);
    container()->insertObjectInObjectsAtIndex(held, 0);
    auto high = onTrack(0, 5, 2), low = onTrack(6, 9, 0);
    container()->insertObjectsInObjects({high, nullptr, held, low, high});
    EXPECT_EQ(container()->objects(), (ObjectList{held, high, low}));
    EXPECT_EQ(container()->cachedOnlyObjects(), (ObjectList{low, held, high})) << "caches by track number";
}

TEST_F(BatchInsert, ObserversAreToldOnceWithEveryNewIndex) {
    container()->insertObjectInObjectsAtIndex(onTrack(0, 5, 0), 0);
    ContainerWatch watch(*container());
    auto a = onTrack(6, 7, 0), b = onTrack(8, 9, 0), c = onTrack(0, 9, 1);
    container()->insertObjectsInObjects({a, b, c});
    ASSERT_EQ(watch.kinds.size(), 1u);
    EXPECT_EQ(watch.kinds[0], KeyValueChangeKind::insertion);
    // One object already sits at index 0, so the three new ones take 1 to 3 and arrive as a single
    // change.
    EXPECT_EQ(watch.indexes[0], (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(watch.newElementCounts[0], 3u);
    EXPECT_EQ(watch.posts, 1);
    ASSERT_EQ(watch.addedLists.size(), 1u);
    EXPECT_EQ(watch.addedLists[0], (ObjectList{a, b, c}));

    // By now a is in the container, so neither entry is new and both channels stay silent.
    container()->insertObjectsInObjects({a, nullptr});
    EXPECT_EQ(watch.kinds.size(), 1u) << "nothing new: no change";
    EXPECT_EQ(watch.posts, 1);
}

TEST_F(BatchInsert, OneUndoTakesTheBatchOutObjectByObject) {
    container()->insertObjectInObjectsAtIndex(onTrack(0, 5, 0), 0);
    settle();
    UndoRoundTrip roundTrip(undoManager(), document.objectsContainer());
    // Declared outside the edit because the last expectation compares against the objects the edit
    // made.
    ObjectList batch;
    roundTrip.check("batch insert", [&] {
        batch = {onTrack(6, 7, 0), onTrack(0, 9, 1), onTrack(2, 3, 2)};
        container()->insertObjectsInObjects(batch);
    });
    roundTrip.check("a group on the next free track", [&] {
        container()->addObjectsOnNextFreeTrack({makeObject(1, 2), makeObject(3, 4)});
    });

    // Undo removes each object as a removal of its own, so observers that forget removed objects
    // (the renderer) hear of every one.
    ContainerWatch watch(*container());
    undoManager().undo();
    undoManager().undo();
    // Three objects from the batch and two from the group, each removed singly. The object from
    // the setup stays, which leaves a count of one.
    EXPECT_EQ(watch.removals, 5);
    EXPECT_EQ(container()->countOfObjects(), 1u);
    // One redo after two undos restores the batch but not the group, so the last object is the
    // batch's third.
    undoManager().redo();
    EXPECT_EQ(container()->objects().back(), batch.back()) << "redo puts them back in order";
}

} // namespace
} // namespace vtl
