/*
 * Runs the whole inspector pane over a real document with two objects and checks what reaches the
 * model and the undo manager. A selection made in the host's editing state decides which groups
 * the pane shows; the tests then work the fields, sliders and disclosure buttons inside them.
 * Edits are judged by the object's value at time 0 and by the number of undo steps. Events have to
 * be processed after a selection before groups are looked up, and endPass() comes before undo
 * steps are counted.
 */
#include "inspector/views/InspectorPaneView.h"

#include "inspector/views/InspectorContentView.h"
#include "inspector/views/InspectorGroupView.h"
#include "inspector/views/InspectorNumberField.h"
#include "inspector/views/VTLDisclosureButton.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/support/ModelFixture.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace vtl {
namespace {

class InspectorPaneViewTest : public test::ModelFixture {
protected:
    InspectorPaneViewTest() {
        // The order matters: tests address the groups by index, 0 for the position fields and 1
        // for the group with the opacity slider.
        a->setPropertyNames({"TranslationPropertiesView.nib", "ObjectFramePropertiesView.nib",
                             "ObjectCornerRadiusPropertyView.nib"});
        container()->addObject(a);
        container()->addObject(b);
        settle();
        pane.resize(320, 600);
        pane.show();
        pane.setDocument(&document);
        QApplication::processEvents();
    }
    // Detaches the pane while the host, the objects and the fixture's document still exist;
    // otherwise the pane would be destroyed with the document still set.
    ~InspectorPaneViewTest() override { pane.setDocument(nullptr); }

    // Look up groups, fields and sliders after this call, since a new selection can change which
    // groups the pane shows.
    void select(ObjectList objects) {
        host.editingState().setSelectedObjects(objects);
        QApplication::processEvents();
    }
    std::vector<int> tops() const {
        std::vector<int> y;
        for (const InspectorGroupView* view : pane.groupViews())
            y.push_back(view->y());
        return y;
    }
    // An index past the last group throws, while content of another type gives null, which the
    // callers here do not test for.
    InspectorContentView* content(std::size_t index) const {
        return dynamic_cast<InspectorContentView*>(pane.groupViews().at(index)->content());
    }

    std::shared_ptr<CompositionRectangularObject> a = makeObject(0, 10);
    std::shared_ptr<CompositionRectangularObject> b = makeObject(0, 10);
    CompositionMainWindowController host;
    // Declared after host because it is constructed from it, and so it is also destroyed before
    // it.
    InspectorPaneView pane{host};
};

TEST_F(InspectorPaneViewTest, CollapsingAndExpandingMoveTheGroupsBelow) {
    select({a});
    ASSERT_EQ(pane.groupViews().size(), 3u);
    const std::vector<int> expanded = tops();
    // Measured while the group is still open, as this is the distance the groups below have to
    // move.
    const int contentHeight = pane.groupViews()[0]->content()->height();
    ASSERT_GT(contentHeight, 0);
    QTest::mouseClick(pane.groupViews()[0]->disclosureButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(pane.groupViews()[0]->height(), 28);
    // Only the header's 28 pixels remain of the first group, so both groups below rise by the full
    // content height: with content 100 high, a top at 128 goes to 28.
    EXPECT_EQ(tops()[1], expanded[1] - contentHeight);
    EXPECT_EQ(tops()[2], expanded[2] - contentHeight);
    EXPECT_FALSE(host.expandedCollapsedPropertyViewStates().empty()) << "the window keeps the record";
    QTest::mouseClick(pane.groupViews()[0]->disclosureButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(tops(), expanded);
}

TEST_F(InspectorPaneViewTest, TheMultipleSelectionMessageStaysCentredAfterAResize) {
    select({a, b});
    // The message can arrive later than the events processed by select(), so it is polled for up
    // to 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return pane.groupViews().size() == 1u &&
                   pane.groupViews()[0]->findChild<QLabel*>("inspectorMessage") != nullptr;
        },
        30000));
    ASSERT_EQ(pane.groupViews().size(), 1u);
    auto* message = pane.groupViews()[0]->findChild<QLabel*>("inspectorMessage");
    ASSERT_NE(message, nullptr);
    // Shrinking and then growing the pane catches a message placed only once. For a viewport 380
    // high the middle must lie within 4 pixels of 190.
    for (QSize size : {QSize(320, 600), QSize(300, 380), QSize(420, 900)}) {
        SCOPED_TRACE(size.height());
        pane.resize(size);
        QApplication::processEvents();
        const int middle = message->mapTo(&pane, message->rect().center()).y();
        EXPECT_NEAR(middle, pane.viewport()->height() / 2, 4);
    }
}

TEST_F(InspectorPaneViewTest, TypingIntoThePositionMovesTheObjectAsOneUndoStep) {
    select({a});
    InspectorNumberField* x = content(0)->numberFields().front();
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, "123");
    QTest::keyClick(x, Qt::Key_Return);
    endPass();
    EXPECT_FLOAT_EQ(a->xPositionForTime(0), 123);
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
    undoManager().undo();
    QApplication::processEvents();
    EXPECT_NE(x->text(), "123.0") << "the field follows the undo";
}

TEST_F(InspectorPaneViewTest, TypingLeftBehindBySelectingAnotherObjectGoesToTheObjectTyped) {
    // Gives b a position group too, so the pending text has a field of the same kind it could
    // wrongly end up in.
    b->setPropertyNames({"TranslationPropertiesView.nib"});
    settle();
    select({a});
    InspectorNumberField* x = content(0)->numberFields().front();
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, "55");
    // No Return was pressed: the change of selection itself has to commit 55, and to a, although b
    // is the selected object by then.
    select({b});
    endPass();
    EXPECT_FLOAT_EQ(a->xPositionForTime(0), 55);
    EXPECT_NE(b->xPositionForTime(0), 55);
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
}

TEST_F(InspectorPaneViewTest, ATimeTickWhileTypingKeepsTheTyping) {
    select({a});
    InspectorNumberField* x = content(0)->numberFields().front();
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, "77");
    // The new time makes the pane's values due for a refresh while 77 is still uncommitted.
    host.editingState().setCurrentTime(2);
    QApplication::processEvents();
    EXPECT_EQ(x->text(), "77");
}

TEST_F(InspectorPaneViewTest, ASliderDragIsOneUndoStep) {
    select({a});
    // The slider is picked by its place among the group's children, so another slider put before
    // it would redirect the drag tests.
    auto* slider = content(1)->findChildren<QSlider*>().at(1); // opacity
    slider->setSliderDown(true);
    // Positions are thousandths of the opacity, so the last one, 300, must leave 0.3. All four
    // moves happen before endPass().
    for (int position : {900, 700, 500, 300})
        slider->setSliderPosition(position);
    slider->setSliderDown(false);
    endPass();
    EXPECT_NEAR(a->opacityForTime(0), 0.3, 0.01);
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
}

// The drag is followed live: each position reaches the model while the mouse is still down, the
// group staying open across event-loop passes, and the whole drag undoes as one step.
TEST_F(InspectorPaneViewTest, ASliderDragAppliesEachPositionAndUndoesAsOneStep) {
    select({a});
    const double before = a->opacityForTime(0);
    auto* slider = content(1)->findChildren<QSlider*>().at(1); // opacity
    slider->setSliderDown(true);
    for (int position : {900, 700, 500, 300}) {
        SCOPED_TRACE(position);
        slider->setSliderPosition(position);
        // Ending the pass after each move is what tells this test from the one above: the undo
        // group must survive four passes, not just one.
        endPass();
        EXPECT_NEAR(a->opacityForTime(0), position / 1000.0, 0.01);
        EXPECT_GT(undoManager().groupingLevel(), 0) << "the drag's group outlives the pass";
    }
    slider->setSliderDown(false);
    endPass();
    EXPECT_EQ(undoManager().groupingLevel(), 0);
    ASSERT_EQ(undoManager().undoStepCount(), 1u);
    undoManager().undo();
    EXPECT_NEAR(a->opacityForTime(0), before, 0.01);
}

// A drag that never sees its release (the window went inactive, the grab was taken, the slider
// went away) still closes its group: later edits are steps of their own.
TEST_F(InspectorPaneViewTest, ASliderDragThatLosesItsGrabClosesItsUndoStep) {
    // Each position differs from the one before, so each case after the first really changes the
    // opacity, for example from 0.4 to 0.25.
    const struct {
        QEvent::Type lost;
        int position;
    } cases[] = {{QEvent::WindowDeactivate, 400}, {QEvent::UngrabMouse, 250}, {QEvent::Hide, 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.lost));
        // The cases share one undo manager; without this the count would grow from case to case
        // instead of being 1.
        undoManager().removeAllActions();
        select({a});
        auto* slider = content(1)->findChildren<QSlider*>().at(1);
        slider->setSliderDown(true);
        slider->setSliderPosition(c.position);
        endPass();
        QEvent event(c.lost);
        // Only the event is delivered, at once and straight to the slider; the window is not
        // really deactivated or hidden, so the next case can go on using the pane.
        QApplication::sendEvent(slider, &event);
        endPass();
        EXPECT_FALSE(slider->isSliderDown());
        EXPECT_EQ(undoManager().groupingLevel(), 0);
        EXPECT_NEAR(a->opacityForTime(0), c.position / 1000.0, 0.01);
        EXPECT_EQ(undoManager().undoStepCount(), 1u);
    }
}

TEST_F(InspectorPaneViewTest, SelectingAnotherObjectInTheMiddleOfADragClosesItsUndoStep) {
    select({a});
    auto* slider = content(1)->findChildren<QSlider*>().at(1);
    slider->setSliderDown(true);
    slider->setSliderPosition(600);
    endPass();
    // The slider is not touched after this, as its group may be gone with the old selection. The
    // 0.6 already applied must stay on a.
    select({b});
    endPass();
    EXPECT_EQ(undoManager().groupingLevel(), 0);
    EXPECT_NEAR(a->opacityForTime(0), 0.6, 0.01);
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
}

// A press and release on the handle without a move is no edit.
TEST_F(InspectorPaneViewTest, ASliderPressWithoutAMoveLeavesNoUndoStep) {
    select({a});
    auto* slider = content(1)->findChildren<QSlider*>().at(1);
    slider->setSliderDown(true);
    slider->setSliderDown(false);
    endPass();
    EXPECT_EQ(undoManager().groupingLevel(), 0);
    // The press must not leave an empty group behind, which would cost the user an undo that
    // changes nothing.
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
}

} // namespace
} // namespace vtl
