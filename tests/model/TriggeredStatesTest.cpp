/*
 * Checks the states that act on an object for part of its time: their order, lookup and fit, undo,
 * copying, decoding, and the enter and leave events worked out from pointer positions. The fixture
 * places one object at 100 to 130 in the document's container, and state times count from its
 * start. A test adds states through the object, which keeps them in order of start. Pointer
 * positions come from the object's own array, which is filled before a state is asked for its
 * events.
 */
#include "model/CompositionEventTriggeredState.h"
#include "model/CompositionTrackTriggeredState.h"
#include "model/MediaTrackCapability.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/ModelFixture.h"
#include "support/TimeMoveKeyForTests.h"
#include "support/UndoRoundTrip.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

// A media-like object that takes triggered states and has part of its movie cut away.
class TriggeredObject : public CompositionRectangularObject, public MediaTrackCapability {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    MediaTrackCapability* mediaTrackCapability() override { return this; }
    bool allowsAddingTriggeredStates() const override { return true; }
    // Times corrected for the crop lose this amount, so a state at 4 to 6 comes out as 2.5 to 4.5.
    double movieStartTime() const override { return 1.5; }
    // Returns the member itself, so a test changes what the states see by assigning to it.
    const PlistArray& mouseLocationsArray() const override { return locations; }
    PlistArray locations;
};

// The point is stored as a string inside the dictionary, in the form stringFromPoint writes.
PropertyList location(double time, double x, double y) {
    return PropertyList(
        PlistDictionary{{"time", PropertyList(time)}, {"point", PropertyList(stringFromPoint({x, y}))}});
}

class TriggeredStates : public test::ModelFixture {
protected:
    void SetUp() override {
        object = makeModelObject<TriggeredObject>(container());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 100, 130);
        container()->addObject(object);
    }
    std::shared_ptr<CompositionBaseTriggeredState> add(double start, double end) {
        // The state is made from its times alone and belongs to no object until the next call adds
        // it.
        auto state = makeModelObject<CompositionBaseTriggeredState>(start, end);
        object->addTriggeredState(state);
        return state;
    }
    std::shared_ptr<TriggeredObject> object;
};

TEST_F(TriggeredStates, OrderAndLookupAtTheEdges) {
    auto first = add(5, 7.5);
    auto sameStart = add(5, 6);
    auto late = add(11.5, 13);
    auto near = add(10.8, 12);
    ASSERT_EQ(object->countOfTriggeredStates(), 4u);
    EXPECT_EQ(object->triggeredStates()[1], sameStart) << "a state with the same start goes after";
    EXPECT_EQ(object->triggeredStates()[2], near);

    // The lookup reaches beyond the states that cover the time. At 10 it includes one that ended
    // 2.5 earlier and one that starts 0.8 later, but not the one that starts 1.5 later.
    auto around = object->triggeredStatesAtObjectTime(10);
    EXPECT_NE(std::find(around.begin(), around.end(), first), around.end());
    EXPECT_NE(std::find(around.begin(), around.end(), near), around.end());
    EXPECT_EQ(std::find(around.begin(), around.end(), late), around.end());
    // The end belongs to the state, so 7.5 still finds the one from 5 to 7.5, while 9 lies in a
    // gap.
    EXPECT_EQ(object->triggeredStateAtObjectTime(7.5), first);
    EXPECT_EQ(object->triggeredStateAtObjectTime(9), nullptr);

    // A new state from 7.5 would share its start with the end of an existing one, which counts as
    // a collision. From 8 to 9 it is clear of both neighbours.
    EXPECT_FALSE(object->wouldFitTriggeredStateAtObjectTime(7.5, 1)) << "touching an end does not fit";
    EXPECT_TRUE(object->wouldFitTriggeredStateAtObjectTime(8, 1));
    std::shared_ptr<CompositionBaseTriggeredState> inTheWay;
    EXPECT_TRUE(first->endCanBeDraggedToTime(10.8, &inTheWay)) << "a drag may touch";
    // Starting at 7 would overlap the state that ends at 7.5. The one that ends at 6 is not in the
    // way.
    EXPECT_FALSE(near->canBeDraggedToTime(7, &inTheWay));
    EXPECT_EQ(inTheWay, first) << "dragging earlier reports the last blocking state";
}

TEST_F(TriggeredStates, AddingDraggingAndRemovingAreUndoable) {
    auto state = object->addNewTriggeredStateAtGlobalTimes(102, 104);
    ASSERT_NE(state, nullptr);
    EXPECT_DOUBLE_EQ(state->startTime(), 2);
    // Finishes the set-up's own edit, so the first round trip starts from a settled state.
    settle();
    test::UndoRoundTrip roundTrip(undoManager(), document.objectsContainer());
    roundTrip.check("add", [&] { object->addNewTriggeredStateAtGlobalTimes(110, 111); });
    roundTrip.check("drag", [&] { state->shiftStateBy(0.5); });
    // Global 108 is 8 from the object's start, so the longer state still ends before the one added
    // at 10.
    roundTrip.check("end moved", [&] { state->setGlobalEndTime(108); });
    roundTrip.check("remove", [&] { object->removeTriggeredState(state.get()); });

    int invalidations = 0;
    ScopedNotificationObserver observer(
        NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver("objectChanged", nullptr,
                                                        [&](const Notification&) { ++invalidations; }));
    state->shiftStateBy(0);
    EXPECT_EQ(invalidations, 0) << "shifting by 0 invalidates nothing";
}

TEST_F(TriggeredStates, CopiesAndCrop) {
    auto event = makeModelObject<CompositionEventTriggeredState>(4, 6);
    // A value other than the default of 0.5 is needed, or a copy that lost it would look right.
    event->setZoomTime(0.8);
    object->addTriggeredState(event);
    auto track = makeModelObject<CompositionTrackTriggeredState>(4, 6);
    object->addTriggeredState(track);
    EXPECT_DOUBLE_EQ(track->cropCorrectedStartTime(), 2.5);
    EXPECT_DOUBLE_EQ(track->cropCorrectedEndTime(), 4.5);

    auto copy = object->copy();
    ASSERT_EQ(copy->countOfTriggeredStates(), 2u);
    // Both states start at 4 and equal starts keep the order of adding, so index 0 is the event
    // state.
    auto eventCopy = std::dynamic_pointer_cast<CompositionEventTriggeredState>(copy->triggeredStates()[0]);
    ASSERT_NE(eventCopy, nullptr);
    EXPECT_DOUBLE_EQ(eventCopy->zoomTime(), 0.8);
    EXPECT_EQ(eventCopy->object(), copy.get());
    EXPECT_NE(eventCopy, event);
}

TEST_F(TriggeredStates, ZoomTimeDefaultsWhenMissingFromAnArchive) {
    // Writes an archive under the name of the real class but without a zoom time. Decoding then
    // builds the real class and has to supply the missing value itself.
    class OlderEventState : public Archivable {
    public:
        std::string archivedClassName() const override { return "CompositionEventTriggeredState"; }
        void encodeWithCoder(KeyedArchiver& coder) const override {
            coder.encodeDouble("startTime", 1);
            coder.encodeDouble("endTime", 3);
        }
        void initWithCoder(KeyedUnarchiver&) override {}
    };
    auto bytes = KeyedArchiver::archivedData(std::make_shared<OlderEventState>());
    ASSERT_TRUE(bytes.ok());
    auto decoded = KeyedUnarchiver::unarchive<CompositionEventTriggeredState>(bytes.value());
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_DOUBLE_EQ(decoded.value()->zoomTime(), 0.5);
    EXPECT_DOUBLE_EQ(decoded.value()->endTime(), 3);
}

TEST_F(TriggeredStates, QuickReentriesOfTheFocusAreMerged) {
    const std::string focus = stringFromRect({0, 0, 100, 100});
    // The pointer is inside the focus at 0.5, outside at 1, inside again at the given time and
    // outside at 5.
    auto withReentryAt = [](double reentryTime) {
        return PlistArray{location(0.5, 10, 10), location(1.0, 500, 500), location(reentryTime, 20, 20),
                          location(5, 300, 300)};
    };
    struct Case {
        const char* what;
        PlistArray locations;
        std::size_t expectedEntries;
    };
    // Back at 1.4, the pointer was away for 0.4 s, so just the enter at 0.5 and the leave at 5
    // remain. Back at 2.2, it was away for 1.2 s and all four events stay.
    const Case cases[] = {
        {"re-entering after 0.4 s drops the leave and the enter", withReentryAt(1.4), 2},
        {"re-entering after 1.2 s keeps leave and enter", withReentryAt(2.2), 4},
        {"pointer positions only after the state's end give none", {location(50, 10, 10)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        object->locations = c.locations;
        // Each case gets a new state, because the earlier ones stay on the object and had their
        // events worked out from other positions.
        auto state = makeModelObject<CompositionEventTriggeredState>(0, 10);
        object->addTriggeredState(state);
        // One focus rectangle, set at time 0, holds for the whole state, so the events depend on
        // the pointer alone.
        state->setFocusEvents(
            {PropertyList(PlistDictionary{{"time", PropertyList(0.0)}, {"focusRect", PropertyList(focus)}})});
        const PlistArray& entries = state->mouseEnterLeaveFocusRectsEvents();
        ASSERT_EQ(entries.size(), c.expectedEntries);
        // The last case expects no entries, and reading the front of an empty array would be
        // undefined.
        if (!entries.empty()) {
            EXPECT_EQ(entries.front().boolForKey("inside"), true);
        }
    }
}

} // namespace
} // namespace vtl
