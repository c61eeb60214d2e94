/*
 * Checks key-value observing and coding on small model objects: setters and list edits announce a
 * change before and after it, and observers receive records with the kind, key, indexes and the
 * old or new values they asked for. The object's table of keys serves access by name, which leads
 * back through the same setters and so is observed too. Old values have to be taken at the
 * beginning of a change, so the order of the calls around an assignment matters throughout. Later
 * tests cover nested changes, an object following its own key, and observers that go during
 * delivery or destruction.
 */
#include "platform/foundation/ObservableObject.h"

#include "platform/foundation/KeyValueCodingTable.h"
#include "platform/foundation/Log.h"

#include <any>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vtl {
namespace {

// A small model object with a number, a string, an object reference and a to-many list.
class Clip : public KeyValueCodingBase<Clip, ObservableObject> {
public:
    double startTime() const { return startTime_; }
    // The key must match the one in keyValueTable. The helper receives the field itself, so it can
    // announce the change while the old value is still there, store the new one and then announce
    // the end.
    void setStartTime(double value) { setObservedValue("startTime", startTime_, value); }
    double endTime() const { return endTime_; }
    void setEndTime(double value) { setObservedValue("endTime", endTime_, value); }
    // Bypasses observation; for callers that send the beginning and end of the change themselves.
    void setStartTimeQuietly(double value) { startTime_ = value; }
    // Both changes begin before either field is written, so both old values can still be read.
    // They end in the reverse order, which nests the change of endTime inside that of startTime.
    void setStartAndEnd(double start, double end) {
        willChangeValueForKey("startTime");
        willChangeValueForKey("endTime");
        startTime_ = start;
        endTime_ = end;
        didChangeValueForKey("endTime");
        didChangeValueForKey("startTime");
    }
    const std::string& name() const { return name_; }
    void setName(const std::string& value) { setObservedValue("name", name_, value); }
    std::shared_ptr<Clip> owner() const { return owner_; }
    void setOwner(std::shared_ptr<Clip> value) { setObservedValue("owner", owner_, std::move(value)); }

    std::size_t countOfStates() const { return states_.size(); }
    int objectInStatesAtIndex(std::size_t index) const { return states_[index]; }
    // The index may equal the size, which appends. The change begins before the list is touched
    // and ends after, with the same kind and index on both sides, so that the new element can be
    // read at that index at the end.
    void insertObjectInStatesAtIndex(int state, std::size_t index) {
        willChange(KeyValueChangeKind::insertion, {index}, "states");
        states_.insert(states_.begin() + static_cast<std::ptrdiff_t>(index), state);
        didChange(KeyValueChangeKind::insertion, {index}, "states");
    }
    // The index must name an existing element. Announcing the removal first is what lets the old
    // element be reported, since it is gone once erase has run.
    void removeObjectFromStatesAtIndex(std::size_t index) {
        willChange(KeyValueChangeKind::removal, {index}, "states");
        states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(index));
        didChange(KeyValueChangeKind::removal, {index}, "states");
    }
    // The size stays the same, so the one index serves to read the old element before the
    // assignment and the new one after it.
    void replaceObjectInStatesAtIndex(std::size_t index, int state) {
        willChange(KeyValueChangeKind::replacement, {index}, "states");
        states_[index] = state;
        didChange(KeyValueChangeKind::replacement, {index}, "states");
    }
    const std::vector<int>& states() const { return states_; }
    // Replaces the list as a whole: observers get one setting with both complete lists, not a
    // record per element.
    void setStates(const std::vector<int>& value) { setObservedValue("states", states_, value); }

    // Built on first use and shared by all objects of the class. "duration" is computed from the
    // two times and has a null setter, so it can be read by key but not set. "states" has element
    // access as well as a getter and setter for the whole list.
    static const KeyValueCodingTable<Clip>& keyValueTable() {
        static const auto t =
            KeyValueCodingTable<Clip>()
                .property("startTime", &Clip::startTime, &Clip::setStartTime)
                .property("endTime", &Clip::endTime, &Clip::setEndTime)
                .property("name", &Clip::name, &Clip::setName)
                .property("owner", &Clip::owner, &Clip::setOwner)
                .property(
                    "duration", [](const Clip& c) { return c.endTime_ - c.startTime_; }, nullptr)
                .toMany("states", &Clip::countOfStates, &Clip::objectInStatesAtIndex,
                        &Clip::insertObjectInStatesAtIndex, &Clip::removeObjectFromStatesAtIndex,
                        &Clip::states, &Clip::setStates);
        return t;
    }

private:
    double startTime_ = 0, endTime_ = 0;
    std::string name_;
    std::shared_ptr<Clip> owner_;
    std::vector<int> states_;
};

// A subclass adds its own keys and keeps those of its base.
class Shape : public KeyValueCodingBase<Shape, Clip> {
public:
    int corners() const { return corners_; }
    void setCorners(int value) { setObservedValue("corners", corners_, value); }
    // Lists the subclass's own key alone; keys such as "startTime" are found through the base
    // class given to KeyValueCodingBase.
    static const KeyValueCodingTable<Shape>& keyValueTable() {
        static const auto t =
            KeyValueCodingTable<Shape>().property("corners", &Shape::corners, &Shape::setCorners);
        return t;
    }

private:
    int corners_ = 4;
};

const KeyValueObservingOptions oldAndNew =
    KeyValueObservingOptions::oldValue | KeyValueObservingOptions::newValue;
// Its address serves as the context that tells observations apart; the value is not used.
const int contextMarker = 0;

TEST(ObservableObject, SettingReportsOldAndNewValuesAndTheContext) {
    Clip clip;
    std::vector<KeyValueChange> changes;
    clip.addObserver("startTime", oldAndNew, &contextMarker,
                     [&](const KeyValueChange& c) { changes.push_back(c); });
    clip.setStartTime(2.5);
    // Changes another key, so the count of one below also shows that observers are filtered by
    // key.
    clip.setEndTime(9); // not observed
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, KeyValueChangeKind::setting);
    EXPECT_EQ(changes[0].key, "startTime");
    EXPECT_EQ(changes[0].object, &clip);
    EXPECT_EQ(changes[0].context, &contextMarker);
    EXPECT_FALSE(changes[0].isPrior);
    // Casting to double also checks the stored type, as any_cast throws on another one.
    EXPECT_EQ(std::any_cast<double>(changes[0].oldValue), 0.0);
    EXPECT_EQ(std::any_cast<double>(changes[0].newValue), 2.5);
}

TEST(ObservableObject, OptionsDecideWhatIsDelivered) {
    Clip clip;
    // Set before anyone observes, so that "before" is the old value of the change below and no
    // record is made of this one.
    clip.setName("before");
    std::vector<KeyValueChange> oldOnly, priorAndOld, initial;
    clip.addObserver("name", KeyValueObservingOptions::oldValue, nullptr,
                     [&](const KeyValueChange& c) { oldOnly.push_back(c); });
    clip.addObserver("name", KeyValueObservingOptions::oldValue | KeyValueObservingOptions::prior, nullptr,
                     [&](const KeyValueChange& c) {
                         // The prior notification comes while the field still holds the old value.
                         if (c.isPrior) {
                             EXPECT_EQ(clip.name(), "before");
                         }
                         priorAndOld.push_back(c);
                     });
    clip.addObserver("name", KeyValueObservingOptions::initial | KeyValueObservingOptions::newValue, nullptr,
                     [&](const KeyValueChange& c) { initial.push_back(c); });
    ASSERT_EQ(initial.size(), 1u); // at once, with the current value
    EXPECT_EQ(std::any_cast<std::string>(initial[0].newValue), "before");

    clip.setName("after");
    ASSERT_EQ(oldOnly.size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(oldOnly[0].oldValue), "before");
    // A value that was not asked for is left empty rather than filled with a default.
    EXPECT_FALSE(oldOnly[0].newValue.has_value());
    // The prior option adds a record ahead of the change and keeps the usual one after it, so one
    // change gives two.
    ASSERT_EQ(priorAndOld.size(), 2u);
    EXPECT_TRUE(priorAndOld[0].isPrior);
    EXPECT_FALSE(priorAndOld[1].isPrior);
    EXPECT_EQ(std::any_cast<std::string>(priorAndOld[1].oldValue), "before");
    // One record from the registration and one from the change; the initial option does not
    // replace later notifications.
    ASSERT_EQ(initial.size(), 2u);
    EXPECT_EQ(std::any_cast<std::string>(initial[1].newValue), "after");
    EXPECT_FALSE(initial[1].oldValue.has_value());
}

TEST(ObservableObject, ToManyChangesReportKindIndexesAndElements) {
    Clip clip;
    for (int s : {10, 20, 30})
        clip.insertObjectInStatesAtIndex(s, clip.countOfStates());
    std::vector<KeyValueChange> changes;
    clip.addObserver("states", oldAndNew, nullptr, [&](const KeyValueChange& c) { changes.push_back(c); });

    // From {10, 20, 30} the list becomes {10, 15, 20, 30}, then {10, 15, 30} as index 2 holds 20
    // by now, then {11, 15, 30}, and at last {1, 2}. Each index refers to the list as the previous
    // edit left it.
    clip.insertObjectInStatesAtIndex(15, 1);
    clip.removeObjectFromStatesAtIndex(2);
    clip.replaceObjectInStatesAtIndex(0, 11);
    clip.setStates({1, 2});
    ASSERT_EQ(changes.size(), 4u);

    struct Expected {
        KeyValueChangeKind kind;
        std::vector<std::size_t> indexes;
        std::vector<int> oldElements, newElements;
    };
    // An insertion has no old elements and a removal no new ones; a replacement has one of each.
    const Expected expected[] = {{KeyValueChangeKind::insertion, {1}, {}, {15}},
                                 {KeyValueChangeKind::removal, {2}, {20}, {}},
                                 {KeyValueChangeKind::replacement, {0}, {10}, {11}}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(changes[i].kind, expected[i].kind);
        EXPECT_EQ(changes[i].indexes, expected[i].indexes);
        std::vector<int> oldElements, newElements;
        for (auto& e : changes[i].oldElements)
            oldElements.push_back(std::any_cast<int>(e));
        for (auto& e : changes[i].newElements)
            newElements.push_back(std::any_cast<int>(e));
        EXPECT_EQ(oldElements, expected[i].oldElements);
        EXPECT_EQ(newElements, expected[i].newElements);
    }
    // The fourth change is checked apart, since a setting carries whole lists in oldValue and
    // newValue instead of elements.
    EXPECT_EQ(changes[3].kind, KeyValueChangeKind::setting);
    EXPECT_EQ(std::any_cast<std::vector<int>>(changes[3].oldValue), (std::vector<int>{11, 15, 30}));
    EXPECT_EQ(std::any_cast<std::vector<int>>(changes[3].newValue), (std::vector<int>{1, 2}));
}

TEST(ObservableObject, InverseChangesThroughKeyValueCodingRestoreTheObject) {
    // What an undo does: put back a removed element at its index, and an old value by key.
    Clip clip;
    for (int s : {1, 2, 3, 4})
        clip.insertObjectInStatesAtIndex(s, clip.countOfStates());
    auto owner = std::make_shared<Clip>();
    std::vector<KeyValueChange> changes;
    for (const char* key : {"states", "owner"})
        clip.addObserver(key, oldAndNew, nullptr, [&](const KeyValueChange& c) { changes.push_back(c); });

    // Takes out the 3, so changes[0] holds index 2 and that element; changes[1] is then the change
    // of owner with its null old value.
    clip.removeObjectFromStatesAtIndex(2);
    clip.setOwner(owner);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(clip.setValueForKey("owner", changes[1].oldValue)); // null pointer back
    EXPECT_EQ(clip.owner(), nullptr);
    EXPECT_TRUE(clip.insertValueAtIndex("states", changes[0].indexes[0], changes[0].oldElements[0]));
    EXPECT_EQ(clip.states(), (std::vector<int>{1, 2, 3, 4}));
    ASSERT_EQ(changes.size(), 4u); // the inverse changes are observed like any other
    // The restored owner was the third record, so the element put back is the fourth.
    EXPECT_EQ(changes[3].kind, KeyValueChangeKind::insertion);
    // Leaves {2, 3, 4}, hence the count of 3 and the 2 at the front.
    EXPECT_TRUE(clip.removeValueAtIndex("states", 0));
    EXPECT_EQ(clip.countForKey("states"), 3u);
    EXPECT_EQ(std::any_cast<int>(clip.valueAtIndex("states", 0)), 2);
    EXPECT_TRUE(clip.setValueForKey("name", std::any())); // empty is the default value
    EXPECT_EQ(clip.name(), "");
}

// Each refused call returns false or an empty value and counts one assertion failure, eight in
// all: a value of another type, an unknown key, a key without a setter, an unknown key read, an
// index past the end, an element of another type, a removal from an empty list, and an element
// call on a key that is no list.
TEST(ObservableObject, BadKeyValueCodingIsReportedAndChangesNothing) {
    Clip clip;
    clip.setStartTime(3);
    // Keeps the expected failure messages out of the test's output until the previous sink is put
    // back.
    auto previous = setLogSink([](std::string_view) {});
    // The counter carries on from earlier tests, so the difference is what gets compared.
    int failures = assertionFailureCount();
    EXPECT_FALSE(clip.setValueForKey("startTime", std::any(std::string("x"))));
    EXPECT_FALSE(clip.setValueForKey("noSuchKey", std::any(1.0)));
    EXPECT_FALSE(clip.setValueForKey("duration", std::any(1.0)));
    EXPECT_FALSE(clip.valueForKey("noSuchKey").has_value());
    EXPECT_FALSE(clip.insertValueAtIndex("states", 5, std::any(1)));
    EXPECT_FALSE(clip.insertValueAtIndex("states", 0, std::any(1.0)));
    EXPECT_FALSE(clip.removeValueAtIndex("states", 0));
    EXPECT_FALSE(clip.removeValueAtIndex("startTime", 0));
    setLogSink(previous);
    EXPECT_EQ(assertionFailureCount() - failures, 8);
    EXPECT_EQ(clip.startTime(), 3.0);
    EXPECT_TRUE(clip.states().empty());
    // The end time was never set, so this is 0 - 3, computed from fields that the refused calls
    // left alone.
    EXPECT_EQ(std::any_cast<double>(clip.valueForKey("duration")), -3.0);
}

TEST(ObservableObject, SubclassKeysComeFirstThenTheBaseClassKeys) {
    Shape shape;
    std::vector<std::string> keys;
    for (const char* key : {"corners", "startTime"})
        shape.addObserver(key, KeyValueObservingOptions::none, nullptr,
                          [&](const KeyValueChange& c) { keys.push_back(c.key); });
    EXPECT_TRUE(shape.setValueForKey("corners", std::any(6)));
    EXPECT_TRUE(shape.setValueForKey("startTime", std::any(2.0)));
    EXPECT_EQ(std::any_cast<int>(shape.valueForKey("corners")), 6);
    EXPECT_EQ(std::any_cast<double>(shape.valueForKey("startTime")), 2.0);
    // "states" belongs to the base class and is not observed here, so it shows that list access
    // passes down the chain of tables without adding to keys.
    EXPECT_TRUE(shape.insertValueAtIndex("states", 0, std::any(9)));
    EXPECT_EQ(shape.countForKey("states"), 1u);
    EXPECT_EQ(keys, (std::vector<std::string>{"corners", "startTime"}));
}

TEST(ObservableObject, NestedChangesOfTwoKeysKeepTheirOldValues) {
    Clip clip;
    // Gives the fields values that differ from each other before observing starts, so that swapped
    // old values would show.
    clip.setStartAndEnd(1, 2);
    std::vector<std::string> order;
    std::vector<double> oldValues;
    for (const char* key : {"startTime", "endTime"})
        clip.addObserver(key, oldAndNew, nullptr, [&](const KeyValueChange& c) {
            order.push_back(c.key);
            oldValues.push_back(std::any_cast<double>(c.oldValue));
        });
    clip.setStartAndEnd(5, 8);
    // Records arrive as the changes end, so the inner change of endTime reports its old 2 before
    // startTime reports its old 1. A single slot for the old value would have lost the first one
    // taken.
    EXPECT_EQ(order, (std::vector<std::string>{"endTime", "startTime"}));
    EXPECT_EQ(oldValues, (std::vector<double>{2, 1}));
}

// Follows its own start time while `following` says so, and counts the old values taken.
class FollowingClip : public Clip {
public:
    bool following = false;
    // The state that following takes in the middle of the change made by
    // setStartTimeChangingFollowing.
    bool followingAtTheEnd = false;
    // Mutable because the const valueForKey counts here.
    mutable int oldValuesTaken = 0;
    std::vector<KeyValueChange> ownChanges;
    // The object stops or starts following between the change's beginning and its end.
    void setStartTimeChangingFollowing(double value) {
        willChangeValueForKey("startTime");
        following = followingAtTheEnd;
        // The observed setter would announce a second change inside this one and spoil the counts.
        setStartTimeQuietly(value);
        didChangeValueForKey("startTime");
    }
    // Taking an old value goes through this virtual call, so overriding it makes the reads
    // countable. It counts reads of any key, and the test below makes none of its own.
    std::any valueForKey(const std::string& key) const override {
        ++oldValuesTaken;
        return Clip::valueForKey(key);
    }

protected:
    // Asked when a change begins; the answer given then has to hold until its end, though
    // following may have changed by that time.
    bool followsOwnKey(const std::string& key) const override { return following && key == "startTime"; }
    void ownKeyChanged(const KeyValueChange& change) override { ownChanges.push_back(change); }
};

// An object that follows a key only at times (an undo object while undo is off) takes no old value
// when it does not, and ends each change the way it began it: never a change without its old
// value, never an old value taken and dropped.
TEST(ObservableObject, AChangeOfAnOwnKeyEndsTheWayItBegan) {
    // Reports and reads depend on the first flag alone. With true then false, the old value was
    // taken at the beginning and must be delivered; with false then true, none was taken, so
    // nothing may be reported.
    const struct {
        bool atTheBeginning, atTheEnd;
        std::size_t reported;
        int oldValuesTaken;
    } cases[] = {{true, true, 1, 1}, {false, false, 0, 0}, {true, false, 1, 1}, {false, true, 0, 0}};
    for (const auto& c : cases) {
        FollowingClip clip;
        // Done while following is still false, so it neither counts a read nor adds a record, and
        // 3 becomes the old value to expect.
        clip.setStartTime(3);
        clip.following = c.atTheBeginning;
        clip.followingAtTheEnd = c.atTheEnd;
        clip.setStartTimeChangingFollowing(4);
        // Names the case in failure messages by its two flags, such as "10" for true then false.
        const std::string what = std::to_string(c.atTheBeginning) + std::to_string(c.atTheEnd);
        ASSERT_EQ(clip.ownChanges.size(), c.reported) << what;
        EXPECT_EQ(clip.oldValuesTaken, c.oldValuesTaken) << what;
        if (c.reported == 1) {
            ASSERT_TRUE(clip.ownChanges[0].oldValue.has_value()) << what;
            EXPECT_EQ(std::any_cast<double>(clip.ownChanges[0].oldValue), 3) << what;
        }
    }
}

TEST(ObservableObject, RemovalByTokenAndByContextIncludingDuringDelivery) {
    Clip clip;
    int first = 0, second = 0, third = 0;
    // Captured by reference, because the first callback is registered before the second
    // observation has a token.
    ObservableObject::Token secondToken = 0;
    clip.addObserver("startTime", KeyValueObservingOptions::none, nullptr, [&](const KeyValueChange&) {
        ++first;
        clip.removeObserver(secondToken);
    });
    secondToken = clip.addObserver("startTime", KeyValueObservingOptions::none, nullptr,
                                   [&](const KeyValueChange&) { ++second; });
    clip.addObserver("startTime", KeyValueObservingOptions::none, &contextMarker,
                     [&](const KeyValueChange&) { ++third; });
    clip.setStartTime(1);
    // The second observer was registered for this change but removed by the first before its turn
    // came.
    EXPECT_EQ(second, 0);
    // Drops the third observation alone, as the first has a null context. The next change
    // therefore raises first to 2 and leaves third at 1, and the key still has an observer. The
    // first callback then removes a token that is already gone.
    clip.removeObservers("startTime", &contextMarker);
    clip.setStartTime(2);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(third, 1);
    EXPECT_TRUE(clip.hasObservers("startTime"));
    EXPECT_FALSE(clip.hasObservers("endTime"));
}

// One observation of several keys acts as one observation of each, and goes as one.
TEST(ObservableObject, AnObservationOfSeveralKeysHearsEachAndGoesAsOne) {
    // The two ways to end the observation; each runs on a fresh object and must have the same
    // effect on all three keys.
    struct Ending {
        const char* name;
        std::function<void(Clip&, ObservableObject::Token)> end;
    };
    const Ending endings[] = {
        {"by token", [](Clip& clip, ObservableObject::Token token) { clip.removeObserver(token); }},
        {"by context, named by one of its keys",
         [](Clip& clip, ObservableObject::Token) { clip.removeObservers("name", &contextMarker); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        Clip clip;
        std::vector<std::string> heard;
        std::vector<const void*> contexts;
        const ObservableObject::Token token = clip.addObserver(
            {"startTime", "endTime", "name"}, oldAndNew, &contextMarker, [&](const KeyValueChange& change) {
                heard.push_back(change.key);
                contexts.push_back(change.context);
                if (change.key == "name") {
                    EXPECT_EQ(std::any_cast<std::string>(change.oldValue), "");
                    EXPECT_EQ(std::any_cast<std::string>(change.newValue), "renamed");
                }
            });
        // Counts observations, not keys, so three keys give 1.
        EXPECT_EQ(clip.observationCount(), 1u);
        for (const char* key : {"startTime", "endTime", "name"})
            EXPECT_TRUE(clip.hasObservers(key)) << key;
        EXPECT_FALSE(clip.hasObservers("owner"));

        clip.setStartAndEnd(1, 2);
        clip.setName("renamed");
        clip.setOwner(std::make_shared<Clip>()); // not one of its keys
        // Follows the order in which changes end, not the order of the keys in the registration:
        // setStartAndEnd finishes endTime first.
        EXPECT_EQ(heard, (std::vector<std::string>{"endTime", "startTime", "name"}));
        EXPECT_EQ(contexts, (std::vector<const void*>(3, &contextMarker)));

        ending.end(clip, token);
        EXPECT_EQ(clip.observationCount(), 0u);
        EXPECT_FALSE(clip.hasObservers("startTime"));
        clip.setStartTime(5);
        clip.setName("again");
        // The three records from before the ending remain, and the two later setters add none.
        EXPECT_EQ(heard.size(), 3u) << "heard after it ended";
    }

    // The first notification comes for each key, and no key at all is refused.
    Clip clip;
    clip.setEndTime(4);
    std::vector<std::string> initial;
    clip.addObserver(
        {"startTime", "endTime"}, KeyValueObservingOptions::initial | KeyValueObservingOptions::newValue,
        nullptr, [&](const KeyValueChange& change) {
            initial.push_back(change.key + "=" + std::to_string(std::any_cast<double>(change.newValue)));
        });
    // The initial records come in the order of the listed keys, each with the current value of its
    // own key; to_string writes six decimals.
    EXPECT_EQ(initial, (std::vector<std::string>{"startTime=0.000000", "endTime=4.000000"}));
    auto previous = setLogSink([](std::string_view) {});
    const int failures = assertionFailureCount();
    // An empty list of keys gives token 0 and one assertion failure, and adds no observation; the
    // one left on the object is that of the initial notifications.
    EXPECT_EQ(clip.addObserver({}, KeyValueObservingOptions::none, nullptr, [](const KeyValueChange&) {}),
              0u);
    setLogSink(previous);
    EXPECT_EQ(assertionFailureCount() - failures, 1);
    EXPECT_EQ(clip.observationCount(), 1u);
}

// Removes an observation when destroyed, as a controller captured by an observer does.
struct RemovesObservationWhenDestroyed {
    // Null until the test fills it in, and then the destructor does nothing. The pointer does not
    // own the object.
    ObservableObject* object = nullptr;
    ObservableObject::Token token = 0;
    ~RemovesObservationWhenDestroyed() {
        if (object) object->removeObserver(token);
    }
};

TEST(ObservableObject, ReleasedObserverMayRemoveOtherObservations) {
    struct Way {
        const char* name;
        std::function<void(std::unique_ptr<Clip>&, ObservableObject::Token)> release;
    };
    // The three ways in which the first callback, and the holder it captures, can be released.
    // Each makes the holder's destructor call removeObserver while the object is busy removing
    // observers or being destroyed.
    const Way ways[] = {
        {"by token", [](auto& clip, ObservableObject::Token token) { clip->removeObserver(token); }},
        {"by context",
         [](auto& clip, ObservableObject::Token) { clip->removeObservers("startTime", &contextMarker); }},
        {"with the object", [](auto& clip, ObservableObject::Token) { clip.reset(); }},
    };
    for (const Way& way : ways) {
        auto clip = std::make_unique<Clip>();
        int calls = 0;
        auto holder = std::make_shared<RemovesObservationWhenDestroyed>();
        const auto first = clip->addObserver("startTime", KeyValueObservingOptions::none, &contextMarker,
                                             [holder](const KeyValueChange&) {});
        const auto second = clip->addObserver("startTime", KeyValueObservingOptions::none, nullptr,
                                              [&](const KeyValueChange&) { ++calls; });
        clip->addObserver("startTime", KeyValueObservingOptions::none, nullptr,
                          [&](const KeyValueChange&) { ++calls; });
        // Filled in only now, since the token of the second observation did not exist when the
        // first callback captured the holder.
        holder->object = clip.get();
        holder->token = second;
        // Leaves the registered callback as the holder's owner, so that the release below runs the
        // destructor.
        holder.reset();
        way.release(clip, first);
        // When the object itself went, having come this far is the whole check.
        if (!clip) continue;
        clip->setStartTime(1);
        // The holder took the second observation along, so of the two counting observers the third
        // alone is called; 2 would mean that the nested removal was lost.
        EXPECT_EQ(calls, 1) << way.name;
    }
}

TEST(ObservableObject, CopiesDoNotShareObservers) {
    Clip clip;
    int calls = 0;
    clip.addObserver("startTime", KeyValueObservingOptions::none, nullptr,
                     [&](const KeyValueChange&) { ++calls; });
    // Copying takes the field values but not the observations, so setting a value on the copy must
    // not reach an observer of the original.
    Clip copy = clip;
    copy.setStartTime(4);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(copy.startTime(), 0 + 4.0);
}

} // namespace
} // namespace vtl
