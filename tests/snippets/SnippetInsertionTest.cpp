// The insertion split and the sheet's OK and Cancel: what moves, what is split, and one undo step.

#include "editing/EditTransaction.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTransition.h"
#include "snippets/SnippetInsertionSplit.h"
#include "snippets/VTLSnippetController.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include <cmath>
#include <limits>

namespace vtl::test {
namespace {

// A timeline clip that moves as a whole (start and end) when later objects are shifted.
std::shared_ptr<CompositionShapeObject> makeClip(CompositionObjectsContainer* container, double start,
                                                 double end) {
    // The container is only passed to the constructor helper; the clip joins the document when a
    // test or fixture calls addObject.
    auto clip = makeModelObject<CompositionShapeObject>(container, 3);
    clip->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
    return clip;
}

class SnippetInsertion : public ModelFixture {
protected:
    // The clips below are declared after this constructor but are initialised before its body
    // runs, so they can be added here. The speech class is registered before a test makes a speech
    // object.
    SnippetInsertion() {
        CompositionGeneratedSpeechTrackObject::registerClasses();
        for (auto* object : {&across, &endsAtTime, &later, &before})
            container()->addObject(*object);
        settle();
    }

    // Runs the split inside one edit transaction for a snippet of 4 s inserted at 10 s, so a test
    // varies just the mode, the transition and the objects to leave alone. The returned status is
    // that of the commit.
    Status split(SnippetInsertMode mode, double transition, const ObjectList& except = {}) {
        EditTransaction edit(*container(), "Insert Snippet");
        edit.step([&] {
            return splitForSnippetInsertionIfNecessary(*container(), mode, transition, 4, 10, except);
        });
        return edit.commit();
    }

    // The four clips cover the cases around 10 s: one lies across it, one ends exactly there, one
    // starts exactly there and one is long over.
    std::shared_ptr<CompositionShapeObject> across = makeClip(container(), 8, 12);
    std::shared_ptr<CompositionShapeObject> endsAtTime = makeClip(container(), 6, 10);
    std::shared_ptr<CompositionShapeObject> later = makeClip(container(), 10, 11);
    std::shared_ptr<CompositionShapeObject> before = makeClip(container(), 1, 2);
};

// The archive is compared byte by byte, so even a change that leaves the times alone would show.
// The call is made outside a transaction, and the undo stack must stay empty as well.
TEST_F(SnippetInsertion, OverlayModeChangesNothing) {
    const PlistBytes archived = archiveOf(document.objectsContainer());
    ASSERT_TRUE(
        splitForSnippetInsertionIfNecessary(*container(), SnippetInsertMode::Overlay, 0.5, 4, 10, {}));
    endPass();
    EXPECT_EQ(archiveOf(document.objectsContainer()), archived);
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
}

// What follows moves by the snippet's duration less a transition at both ends, but by at least
// 0.1: 4 - 2 * 0.5 = 3, 4 - 2 * 2 = 0 raised to 0.1, and 4 - 0 = 4. The clip from 8 to 12 becomes
// 8 to 10 plus a piece of 2 s that starts at 10 + shift.
TEST_F(SnippetInsertion, InsertModeSplitsAcrossTheTimeAndMovesWhatFollows) {
    struct Case {
        double transition;
        double shift;
    };
    for (const Case c : {Case{0.5, 3.0}, Case{2.0, 0.1}, Case{0, 4.0}}) {
        SCOPED_TRACE(c.transition);
        const std::size_t count = container()->allObjects().size();
        UndoRoundTrip roundTrip(undoManager(), document.objectsContainer());
        roundTrip.check("split", [&] { ASSERT_TRUE(split(SnippetInsertMode::Insert, c.transition)); });
        EXPECT_EQ(container()->allObjects().size(), count + 1) << "only the object across 10 s is split";
        EXPECT_DOUBLE_EQ(across->endTime(), 10);
        // The new piece has no handle, so it is found by its start after 10 and its length of 2 s.
        // The clip named later also starts after 10 by now and is ruled out by pointer; the others
        // start earlier.
        std::shared_ptr<CompositionBaseObject> second;
        for (const auto& object : container()->allObjects())
            if (object != later && object->startTime() > 10 && std::abs(object->duration() - 2) < 1e-9)
                second = object;
        ASSERT_TRUE(second);
        EXPECT_NEAR(second->startTime(), 10 + c.shift, 1e-9);
        EXPECT_NEAR(later->startTime(), 10 + c.shift, 1e-9);
        EXPECT_DOUBLE_EQ(endsAtTime->startTime(), 6)
            << "an object ending at the time is neither split nor moved";
        EXPECT_DOUBLE_EQ(endsAtTime->endTime(), 10);
        EXPECT_DOUBLE_EQ(before->startTime(), 1);
        // Puts the clips back to their first times for the next case. Clearing the actions
        // afterwards also drops the redo step, so each case starts with an empty stack.
        undoManager().undo();
        endPass();
        undoManager().removeAllActions();
    }
}

// The three added objects all lie across 10 s, so their times alone would have them split. The
// transition and the speech are passed over for their type, and own because it is in the except
// list.
TEST_F(SnippetInsertion, TransitionsSpeechAndTheSnippetsOwnObjectsAreNotSplit) {
    auto transition = makeModelObject<CompositionTransition>(container());
    transition->setStartTimeEndTime(vtl::test::timeMoveKey(), 9, 11);
    auto speech = makeModelObject<CompositionGeneratedSpeechTrackObject>(container());
    speech->setStartTimeEndTime(vtl::test::timeMoveKey(), 9, 11);
    auto own = makeClip(container(), 9.5, 13);
    // The casts give the braced list one element type; without them the range could not be deduced
    // from three different pointer types.
    for (auto object :
         {std::shared_ptr<CompositionBaseObject>(transition), std::shared_ptr<CompositionBaseObject>(speech),
          std::shared_ptr<CompositionBaseObject>(own)})
        container()->addObject(object);
    settle();
    const std::size_t count = container()->allObjects().size();
    ASSERT_TRUE(split(SnippetInsertMode::Insert, 0.5, {own}));
    EXPECT_EQ(container()->allObjects().size(), count + 1) << "only the plain clip across 10 s is split";
    EXPECT_DOUBLE_EQ(speech->endTime(), 11);
    EXPECT_DOUBLE_EQ(own->endTime(), 13);
}

// Ownership and position are set against each other here. The clip across 10 s owns one dependent
// after the time and one across it, and the clip starting at 10 s owns one that is over before it.
// The shift is 4 - 2 * 0.5 = 3.
TEST_F(SnippetInsertion, DependentClipsGoWhereThePieceOnTheirSideGoes) {
    auto tail = makeClip(container(), 11, 11.5); // after the time, its owner across it
    auto speech = makeModelObject<CompositionGeneratedSpeechTrackObject>(container());
    speech->setStartTimeEndTime(vtl::test::timeMoveKey(), 9, 11); // across it, never cut
    auto lead = makeClip(container(), 9, 9.5);                    // before the time, its owner after it
    for (auto object :
         {std::shared_ptr<CompositionBaseObject>(tail), std::shared_ptr<CompositionBaseObject>(speech),
          std::shared_ptr<CompositionBaseObject>(lead)})
        container()->addObject(object);
    across->addDependentTrack(tail);
    across->addDependentTrack(speech);
    later->addDependentTrack(lead);
    settle();
    UndoRoundTrip roundTrip(undoManager(), document.objectsContainer());
    roundTrip.check("split", [&] { ASSERT_TRUE(split(SnippetInsertMode::Insert, 0.5)); });
    // The tail has been handed from the first piece to the new one, and this is how the test gets
    // hold of that piece. Both move by 3: the piece from 10 to 13, the tail from 11 to 14.
    const auto rest = tail->owningTrack();
    ASSERT_TRUE(rest && rest != across) << "the later piece owns what lies after the time";
    EXPECT_DOUBLE_EQ(rest->startTime(), 13);
    EXPECT_DOUBLE_EQ(tail->startTime(), 14);
    // The speech cannot be cut and starts before the time, so it stays with the first piece and
    // does not move.
    EXPECT_EQ(speech->owningTrack(), across);
    EXPECT_DOUBLE_EQ(speech->startTime(), 9);
    EXPECT_DOUBLE_EQ(later->startTime(), 13);
    // The lead ends before 10 s and would stay put by its own times, but its owner moves by 3, so
    // it goes from 9 to 12 and keeps its distance to the owner.
    EXPECT_DOUBLE_EQ(lead->startTime(), 12) << "a dependent goes where its owner goes";
}

// The three calls put a non-finite value in turn into the insertion time, the duration and the
// transition. Each must be refused before anything is touched, which the equal archives show; a
// NaN or infinite shift would otherwise spread into the clips' times.
TEST_F(SnippetInsertion, NonFiniteTimesAreRefusedAndChangeNothing) {
    const PlistBytes archived = archiveOf(document.objectsContainer());
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(
        splitForSnippetInsertionIfNecessary(*container(), SnippetInsertMode::Insert, 0.5, 4, inf, {}));
    EXPECT_FALSE(splitForSnippetInsertionIfNecessary(*container(), SnippetInsertMode::Insert, 0.5,
                                                     std::numeric_limits<double>::quiet_NaN(), 10, {}));
    EXPECT_FALSE(
        splitForSnippetInsertionIfNecessary(*container(), SnippetInsertMode::Insert, inf, 4, 10, {}));
    endPass();
    EXPECT_EQ(archiveOf(document.objectsContainer()), archived);
}

class SnippetSheet : public ModelFixture {
protected:
    SnippetSheet() {
        container()->addObject(early);
        container()->addObject(late);
        settle();
    }

    // A 4 s snippet at 10 s with one main object and, where asked, a generated temporary object.
    void configure(bool shiftLater) {
        // The controller is given its document and insertion time before the configuration
        // arrives. The generated object goes in separately as a temporary object, so commit has
        // two sources to add from.
        controller.setIdentifierForItem("opening_0");
        controller.setDocument(&document);
        controller.setInsertTime(10);
        SnippetConfiguration configuration;
        configuration.name = "Opening Title Dark";
        configuration.object = main;
        configuration.shiftLaterObjectsWhenInserting = shiftLater;
        SnippetAttribute color;
        color.kind = SnippetAttributeKind::Color;
        SnippetAttribute text;
        text.kind = SnippetAttributeKind::Text;
        // Colour appears twice with text between, so that the numbering of the keys can be told
        // apart from the plain position in the list.
        configuration.configurableAttributes = {color, text, color};
        controller.configureWithDictionaries({configuration});
        controller.temporaryObjects().push_back(generated);
    }

    VTLSnippetController controller;
    std::shared_ptr<CompositionShapeObject> early = makeClip(container(), 2, 5);
    std::shared_ptr<CompositionShapeObject> late = makeClip(container(), 10, 12);
    // Made with a null container: the object belongs to no document until commit adds it. The cast
    // gives the helper a typed pointer, since a bare nullptr would be deduced as its own type.
    std::shared_ptr<CompositionRectangularObject> main = [] {
        auto object =
            makeModelObject<CompositionRectangularObject>(static_cast<CompositionObjectsContainer*>(nullptr));
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 10, 14);
        return object;
    }();
    std::shared_ptr<CompositionRectangularObject> generated = [] {
        auto object =
            makeModelObject<CompositionRectangularObject>(static_cast<CompositionObjectsContainer*>(nullptr));
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 10, 12);
        return object;
    }();
};

// The number in a key counts the entries of the same kind so far, so the second colour is 2
// although it comes fourth. The title entry is put in front of the configured attributes.
TEST_F(SnippetSheet, AttributesGetPresetKeysCountedPerInspectorKind) {
    configure(false);
    std::vector<std::string> keys;
    for (const auto& entry : controller.attributeEntries())
        keys.push_back(entry.serializationKey);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "SnippetAttributeInspectorTitle_1", "SnippetAttributeInspectorColor_1",
                        "SnippetAttributeInspectorText_1", "SnippetAttributeInspectorColor_2"}));
    EXPECT_EQ(controller.temporaryObject1(), main);
    // The main object's end, 10 + 4.
    EXPECT_EQ(controller.maxTime(), 14);
    // The generated object is not listed here, though commit adds it as well.
    EXPECT_EQ(controller.objectsToAdd(), (ObjectList{main}));
}

TEST_F(SnippetSheet, OkIsOneUndoStepThatAddsTemporaryObjectsFirst) {
    configure(false);
    UndoRoundTrip roundTrip(undoManager(), document.objectsContainer());
    roundTrip.check("OK", [&] { ASSERT_TRUE(controller.commit()); });
    EXPECT_EQ(undoManager().undoActionName(), "Insert Snippet");
    // The generated object comes before the main one both in this list and in the container, where
    // they follow the two clips already there at indexes 2 and 3.
    EXPECT_EQ(controller.addedObjects(), (ObjectList{generated, main}));
    const auto& objects = container()->allObjects();
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[2], generated);
    EXPECT_EQ(objects[3], main);
    EXPECT_EQ(main->compositionObjectsContainer(), container());
    EXPECT_DOUBLE_EQ(late->startTime(), 10) << "no shift unless the snippet asks for it";
    EXPECT_FALSE(controller.commit()) << "a closed sheet commits nothing more";
}

// The shift is 4 - 0.5 = 3.5, which takes the later clip from 10 to 13.5. The clip that starts at
// 2 comes before the insertion time and stays. Shifting and adding together make a single undo
// step.
TEST_F(SnippetSheet, ShiftingLaterObjectsMovesThemByTheDurationLessHalfASecond) {
    configure(true);
    ASSERT_TRUE(controller.commit());
    endPass();
    EXPECT_DOUBLE_EQ(late->startTime(), 13.5);
    EXPECT_DOUBLE_EQ(early->startTime(), 2);
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
}

// Shifting is turned on so that a cancel that ran any part of the insertion would show in the
// archive. The main object still has no container afterwards, and the cancelled sheet can no
// longer be committed.
TEST_F(SnippetSheet, CancelLeavesTheDocumentAndItsUndoStackUntouched) {
    configure(true);
    const PlistBytes archived = archiveOf(document.objectsContainer());
    controller.cancel();
    endPass();
    EXPECT_EQ(archiveOf(document.objectsContainer()), archived);
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
    EXPECT_EQ(main->compositionObjectsContainer(), nullptr);
    EXPECT_FALSE(controller.commit());
}

} // namespace
} // namespace vtl::test
