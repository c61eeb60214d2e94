/*
 * Pins down how UndoManager gathers registrations into steps and plays them back. Value and Track
 * undo a change through the same setters that made it, so an undo registers the redo and a redo
 * the undo. Registrations join the automatic group of the current main loop pass or a group opened
 * by hand, and the tests call runMainLoopOnce() where a pass's step has to close. From there they
 * check limits, names, removal, disabled registration, notifications and actions whose release
 * calls back into the manager.
 */
#include "platform/foundation/UndoManager.h"

#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/KeyValueCodingTable.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ObservableObject.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vtl {
namespace {

// A value whose setter registers its own inverse, the way a model change does.
struct Value {
    UndoManager& undo;
    int value = 0;
    // The old value is copied into the inverse before the assignment. Going from 0 to 1 registers
    // set(0); undoing calls it, which registers set(1) as the redo. The object's address is the
    // target by which removeAllActions() finds its actions.
    void set(int newValue) {
        int old = value;
        undo.registerUndo(this, [this, old] { set(old); });
        value = newValue;
    }
};

class UndoManagerTest : public ::testing::Test {
protected:
    void SetUp() override { runMainLoopOnce(); } // no pass left open by an earlier test
    // Declared ahead of a and b, which keep a reference to it.
    UndoManager undo;
    Value a{undo};
    Value b{undo};
};

TEST_F(UndoManagerTest, RegistrationsOfOnePassFormOneStep) {
    a.set(1);
    b.set(2);
    EXPECT_EQ(undo.groupingLevel(), 1); // the pass's automatic group
    // The open group already counts as something to undo, before the pass has closed it.
    EXPECT_TRUE(undo.canUndo());
    runMainLoopOnce();
    EXPECT_EQ(undo.groupingLevel(), 0);
    a.set(3);
    runMainLoopOnce();
    EXPECT_EQ(undo.undoStepCount(), 2u);

    // The steps are {a to 1, b to 2} and {a to 3}. This undo takes back the second, the next one
    // both changes of the first.
    undo.undo();
    EXPECT_EQ(a.value, 1);
    undo.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 2);
    undo.redo();
    EXPECT_EQ(a.value, 3);
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(UndoManagerTest, UndoClosesTheOpenPassGroupFirst) {
    a.set(5);
    a.set(6);
    undo.undo(); // same pass, nothing ended it yet
    // Both changes of the pass went as one step: the inverses ran newest first, set(5) and then
    // set(0).
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(undo.groupingLevel(), 0);
    runMainLoopOnce();
    undo.redo();
    EXPECT_EQ(a.value, 6);
}

TEST_F(UndoManagerTest, ExplicitNestedGroupsFormOneStepThatOutlivesPasses) {
    undo.beginUndoGrouping();
    a.set(1);
    runMainLoopOnce(); // an explicit group stays open across passes
    undo.beginUndoGrouping();
    // The first group was opened with no pass group under it, so the levels are just the two
    // explicit ones, and closing the outer one brings the level to 0.
    EXPECT_EQ(undo.groupingLevel(), 2);
    b.set(2);
    undo.endUndoGrouping();
    a.set(3);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 0);
    b.set(4); // its own step
    runMainLoopOnce();
    EXPECT_EQ(undo.undoStepCount(), 2u);
    undo.undo();
    EXPECT_EQ(b.value, 2);
    undo.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
}

TEST_F(UndoManagerTest, ExplicitGroupInsideThePassJoinsThePassStep) {
    a.set(1);
    // Unlike a group opened first, this one nests in the pass group that a.set(1) has already
    // opened, so closing it makes no step of its own.
    undo.beginUndoGrouping();
    b.set(2);
    undo.endUndoGrouping();
    runMainLoopOnce();
    EXPECT_EQ(undo.undoStepCount(), 1u);
}

TEST_F(UndoManagerTest, EmptyGroupsAndUnbalancedEndsLeaveNoStep) {
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    // The two calls below are unbalanced on purpose and report assertion failures; the sink
    // swallows their messages and the former one is put back afterwards.
    auto previous = setLogSink([](std::string_view) {});
    // The count is compared as a difference, so failures counted before this test don't matter.
    int failures = assertionFailureCount();
    undo.endUndoGrouping();
    undo.enableUndoRegistration();
    setLogSink(previous);
    EXPECT_EQ(assertionFailureCount() - failures, 2);
    EXPECT_FALSE(undo.canUndo());
    // The surplus enable leaves registration on.
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
}

TEST_F(UndoManagerTest, WithoutGroupingByEventEachRegistrationIsAStep) {
    undo.setGroupsByEvent(false);
    a.set(1);
    a.set(2);
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(undo.undoStepCount(), 2u);
}

TEST_F(UndoManagerTest, LevelsOfUndoKeepTheNewestSteps) {
    undo.setLevelsOfUndo(2);
    for (int v : {1, 2, 3}) {
        a.set(v);
        runMainLoopOnce();
    }
    EXPECT_EQ(undo.undoStepCount(), 2u);
    // Of the three steps the oldest, back to 0, was dropped, so two undos go from 3 to 2 to 1 and
    // end there.
    undo.undo();
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(a.value, 1);
    // A lower limit trims the redo steps too and keeps the one that is next in line: redo then
    // gives 2, not 3.
    undo.setLevelsOfUndo(1);
    EXPECT_EQ(undo.redoStepCount(), 1u);
    undo.redo();
    EXPECT_EQ(a.value, 2);
}

TEST_F(UndoManagerTest, DisablingIsCountedAndDropsRegistrations) {
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    a.set(1);
    undo.enableUndoRegistration();
    // One of the two disables is still in force, so this change is not registered either.
    a.set(2);
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    undo.enableUndoRegistration();
    runMainLoopOnce();
    EXPECT_FALSE(undo.canUndo()); // nothing made up for later
    a.set(3);
    runMainLoopOnce();
    undo.undo();
    // The change to 3 is the first one registered, and its inverse holds the 2 that was set while
    // registration was off.
    EXPECT_EQ(a.value, 2);
}

TEST_F(UndoManagerTest, NewChangeClearsRedoButChangesMadeByUndoAndRedoDoNot) {
    a.set(1);
    runMainLoopOnce();
    a.set(2);
    runMainLoopOnce();
    undo.undo();
    undo.undo();
    EXPECT_EQ(undo.redoStepCount(), 2u);
    undo.redo(); // registers an undo step, keeps the other redo step
    EXPECT_EQ(undo.redoStepCount(), 1u);
    EXPECT_EQ(undo.undoStepCount(), 1u);
    // A change from outside undo and redo drops the remaining redo step as soon as it registers,
    // without waiting for the pass to end.
    b.set(7);
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(UndoManagerTest, ActionNamesFollowTheirSteps) {
    a.set(1);
    // The pass group is still open, so the name goes to the step it will become.
    undo.setActionName("Move");
    EXPECT_EQ(undo.undoActionName(), "Move");
    runMainLoopOnce();
    b.set(2);
    runMainLoopOnce();
    undo.setActionName("Resize"); // names the last closed step
    EXPECT_EQ(undo.undoActionName(), "Resize");
    undo.undo();
    // The name moves with the step to the redo side, which uncovers the name of the step before
    // it.
    EXPECT_EQ(undo.redoActionName(), "Resize");
    EXPECT_EQ(undo.undoActionName(), "Move");
    undo.redo();
    EXPECT_EQ(undo.undoActionName(), "Resize");
    EXPECT_EQ(undo.redoActionName(), "");
}

TEST_F(UndoManagerTest, RemoveAllActionsForOneTarget) {
    a.set(1);
    b.set(1);
    runMainLoopOnce();
    b.set(2);
    runMainLoopOnce();
    // The steps are {a, b} and {b}. The first loses b's action and keeps a's, so the undo below
    // sets a back to 0 and leaves b at 2.
    undo.removeAllActions(&b);
    EXPECT_EQ(undo.undoStepCount(), 1u); // b's own step went away
    undo.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 2);
    a.set(4);
    // The change to 4 left a pass group open; removing everything ends that group as well, hence
    // level 0.
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.groupingLevel(), 0);
}

// Removes its own actions when destroyed, as a model object does.
struct RemovesItsActions {
    UndoManager* undo;
    // This calls into the manager while the manager is letting go of the action that held the
    // object, so the manager has to outlive it and be ready for the nested call.
    ~RemovesItsActions() { undo->removeAllActions(this); }
};

TEST_F(UndoManagerTest, ActionsReleasedByTheManagerMayCallBackIntoIt) {
    // Only the address serves, as the target. Being static, it can be used in the lambdas without
    // a capture.
    static const int marker = 0;
    struct Way {
        const char* name;
        std::function<void(UndoManager&)> drop;
        std::size_t stepsLeft;
    };
    const Way ways[] = {
        {"remove all", [](UndoManager& u) { u.removeAllActions(); }, 0},
        {"remove by target", [](UndoManager& u) { u.removeAllActions(&marker); }, 0},
        {"fewer levels", [](UndoManager& u) { u.setLevelsOfUndo(1); }, 1},
        {"new change clears redo",
         [](UndoManager& u) {
             // Three undos turn the three steps into redo steps that hold the objects. The
             // registration then clears those and adds its own step, leaving 1.
             u.undo();
             u.undo();
             u.undo();
             u.registerUndo(&marker, [] {});
         },
         1},
    };
    for (const Way& way : ways) {
        UndoManager manager;
        // Makes each registration a closed step at once, so three steps exist without a main loop
        // pass.
        manager.setGroupsByEvent(false);
        for (int i = 0; i < 3; ++i) {
            // After this iteration the registered action is the object's only owner, so dropping
            // the action destroys the object. Its destructor asks to remove actions for its own
            // address, while these are registered under marker, so the call doesn't alter the
            // number of steps left.
            auto held = std::shared_ptr<RemovesItsActions>(new RemovesItsActions{&manager});
            // Undoing registers the redo action, which holds the object in turn.
            manager.registerUndo(&marker, [held, &manager] { manager.registerUndo(&marker, [held] {}); });
        }
        way.drop(manager);
        EXPECT_EQ(manager.undoStepCount() + manager.redoStepCount(), way.stepsLeft) << way.name;
    }
}

TEST_F(UndoManagerTest, NotificationsAndStateAroundUndoAndRedo) {
    std::vector<std::string> seen;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    std::vector<NotificationCenter::Token> tokens;
    // The observers listen for this manager as the sender, because the center is shared by the
    // whole process.
    for (const char* name : {UndoManager::willUndoChangeNotification, UndoManager::didUndoChangeNotification,
                             UndoManager::willRedoChangeNotification, UndoManager::didRedoChangeNotification,
                             UndoManager::didCloseUndoGroupNotification})
        tokens.push_back(
            center.addObserver(name, &undo, [&seen, name](const Notification&) { seen.push_back(name); }));
    bool undoingSeen = false;
    undo.registerUndo(this, [&] { undoingSeen = undo.isUndoing() && !undo.isRedoing(); });
    runMainLoopOnce();
    undo.undo();
    // The observers write to a local vector, so they must leave the shared center before the test
    // returns.
    for (auto token : tokens)
        center.removeObserver(token);
    EXPECT_TRUE(undoingSeen);
    EXPECT_FALSE(undo.isUndoing());
    // The first closing is the pass's group. The second falls between the will and did notes of
    // the undo, although the action registers no inverse.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        UndoManager::didCloseUndoGroupNotification, UndoManager::willUndoChangeNotification,
                        UndoManager::didCloseUndoGroupNotification, UndoManager::didUndoChangeNotification}));
}

// The model's way: an object observes its own undoable keys and registers the inverse of each
// change; a to-many removal is undone by inserting the old element at its index.
class Track : public KeyValueCodingBase<Track, ObservableObject> {
public:
    // The object observes itself, so the setters know nothing of undo. Changes made by an undo are
    // reported as well, which is how the redo gets registered. Old values are asked for because
    // the inverse is built from them.
    explicit Track(UndoManager& undo)
        : undo_(undo) {
        for (const char* key : {"name", "clips"})
            addObserver(key, KeyValueObservingOptions::oldValue | KeyValueObservingOptions::newValue,
                        &context, [this](const KeyValueChange& c) { registerInverse(c); });
    }
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { setObservedValue("name", name_, name); }
    std::size_t countOfClips() const { return clips_.size(); }
    std::string clipAt(std::size_t i) const { return clips_[i]; }
    // The index may equal the count, which appends; a larger one is out of range for the vector.
    void insertClip(const std::string& clip, std::size_t i) {
        willChange(KeyValueChangeKind::insertion, {i}, "clips");
        clips_.insert(clips_.begin() + static_cast<std::ptrdiff_t>(i), clip);
        didChange(KeyValueChangeKind::insertion, {i}, "clips");
    }
    // The index must be below the count. willChange() has to come before the erase, while the
    // element that undo will put back can still be read.
    void removeClip(std::size_t i) {
        willChange(KeyValueChangeKind::removal, {i}, "clips");
        clips_.erase(clips_.begin() + static_cast<std::ptrdiff_t>(i));
        didChange(KeyValueChangeKind::removal, {i}, "clips");
    }
    const std::vector<std::string>& clips() const { return clips_; }

    // Ties the key names to the members, which lets the inverses work by key. Built once, on the
    // first call.
    static const KeyValueCodingTable<Track>& keyValueTable() {
        static const auto t = KeyValueCodingTable<Track>()
                                  .property("name", &Track::name, &Track::setName)
                                  .toMany("clips", &Track::countOfClips, &Track::clipAt, &Track::insertClip,
                                          &Track::removeClip);
        return t;
    }

private:
    // Only its address is used, to mark this class's observations.
    static inline const int context = 0;
    // Builds the inverse from the change alone. Removing index 2 from a, b, c, d registers
    // inserting "c" at 2; an insertion registers a removal at its index. Just the first index is
    // used, which suffices because insertClip() and removeClip() report one index per change.
    void registerInverse(const KeyValueChange& c) {
        // The key, index and old value are copied, since the action runs long after the change is
        // gone. The Track itself is held as a bare pointer, so its actions must not run after its
        // end.
        std::string key = c.key;
        if (c.kind == KeyValueChangeKind::removal) {
            auto index = c.indexes.front();
            auto element = c.oldElements.front();
            undo_.registerUndo(this,
                               [this, key, index, element] { insertValueAtIndex(key, index, element); });
        } else if (c.kind == KeyValueChangeKind::insertion) {
            auto index = c.indexes.front();
            undo_.registerUndo(this, [this, key, index] { removeValueAtIndex(key, index); });
        } else {
            auto old = c.oldValue;
            undo_.registerUndo(this, [this, key, old] { setValueForKey(key, old); });
        }
    }

    UndoManager& undo_;
    std::string name_;
    std::vector<std::string> clips_;
};

TEST_F(UndoManagerTest, ObservedModelChangesUndoAndRedo) {
    Track track(undo);
    for (const char* clip : {"a", "b", "c", "d"})
        track.insertClip(clip, track.countOfClips());
    track.setName("Main");
    runMainLoopOnce();
    track.removeClip(2);
    runMainLoopOnce();
    undo.undo();
    EXPECT_EQ(track.clips(), (std::vector<std::string>{"a", "b", "c", "d"}));
    undo.redo();
    EXPECT_EQ(track.clips(), (std::vector<std::string>{"a", "b", "d"}));
    undo.undo();
    // Inverses run newest first: the name becomes empty again, then the clips go at 3, 2, 1 and 0.
    // In the opposite order the indexes would no longer fit the shrinking list.
    undo.undo(); // the first pass: four insertions and the name
    EXPECT_TRUE(track.clips().empty());
    EXPECT_EQ(track.name(), "");
    undo.redo();
    EXPECT_EQ(track.clips(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(track.name(), "Main");
}

} // namespace
} // namespace vtl
