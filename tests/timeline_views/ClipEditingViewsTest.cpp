/*
 * Drives the timeline's clip editing through a real window: synthetic mouse and key events go to
 * the viewport or scroll view, and the results are read back from the model, the clip items and
 * the editing interaction. Distances are in pixels at 60 to the second, so a 60-pixel drag changes
 * a time by 1 s. A press starts a gesture, moves carry it on and the release commits or refuses
 * it; the model's times are checked after the release. Glides, shakes and autoscrolling advance
 * while events are processed, so the tests wait on a condition before reading their final state.
 */
#include "TimelineWindowFixture.h"
#include "document/CompositionDocument.h"
#include "editing/EditingState.h"
#include "inspector/RenamingPopoverHook.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/TimelinePaneRegistry.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/ui/Popover.h"
#include "timeline/VTLSequencerViewController.h"
#include "timeline/views/AnimatedScrollView.h"
#include "timeline/views/ClipEditingInteraction.h"
#include "timeline/views/SequencerPane.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLClipDescriptionView.h"
#include "timeline/views/VTLClipTrimmingView.h"
#include "timeline/views/VTLSequencerInsertPopoverController.h"
#include "timeline/views/VTLSequencerView.h"
#include "timeline/views/VTLSnapIndicatorView.h"
#include "timeline/views/VTLTrimPopoverViewController.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QApplication>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// A window on a document of three clips: a (2–4 s) and b (6–8 s) on track 0, tall (0–20 s) on
// track 1.
class ClipEditingViews : public test::TimelineWindowFixture {
protected:
    // On track 0, a's body is centred on 3 s and b's on 7 s, that is 180 and 420 pixels along at
    // this scale. tall spans the time of both on track 1, so neither can move down a track without
    // hitting it.
    ClipEditingViews() {
        a = addClip(2, 4, 0);
        b = addClip(6, 8, 0);
        tall = addClip(0, 20, 1);
        openWindow();
    }

    void press(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    }
    void moveTo(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
        mouse(QEvent::MouseMove, at, Qt::LeftButton, modifiers);
    }
    // The third argument is the set of buttons still held, so a release passes none while a press
    // and a move pass the left one.
    void release(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
    }

    std::shared_ptr<CompositionRectangularObject> a, b, tall;
};

TEST_F(ClipEditingViews, ADraggedClipStaysUnderThePointerAndLandsWhereDropped) {
    // Both origins are read before the press. Moves are given as offsets from the press point, not
    // from the last move, so the clip's total shift must equal dx.
    const QPointF start = bodyCentre(*a);
    const QPointF itemStart = item(*a)->pos();
    press(start);
    // Shift: no snapping, so the clip follows the pointer to the pixel.
    for (const double dx : {5.0, 23.0, 60.0}) {
        moveTo(start + QPointF(dx, 0), Qt::ShiftModifier);
        EXPECT_NEAR(item(*a)->pos().x() - itemStart.x(), dx, 1.0) << dx;
        EXPECT_DOUBLE_EQ(item(*a)->opacity(), 0.5);
    }
    EXPECT_TRUE(pane().clipEditing().isDragging());
    release(start + QPointF(60, 0), Qt::ShiftModifier);
    // Full opacity comes back only while events run, so the test waits for it. 60 pixels are 1 s,
    // which takes the start from 2 to 3.
    EXPECT_TRUE(test::processEventsUntil([&] { return item(*a)->opacity() == 1.0; }));
    EXPECT_DOUBLE_EQ(a->startTime(), 3);
    EXPECT_DOUBLE_EQ(item(*a)->opacity(), 1.0);
    // Nothing was selected by hand: the press on a did it.
    EXPECT_EQ(window->controller().editingState().selectedObjects(), (ObjectList{a}));
}

TEST_F(ClipEditingViews, SnapTargetsGetOneLinePerPixelAndClipsInTheWayAreMarked) {
    const QPointF start = bodyCentre(*a);
    press(start);
    // a's end 0.1 s before b's start: it snaps there.
    moveTo(start + QPointF(114, 0));
    // The lines are keyed by pixel. 114 pixels are 1.9 s, so a's end is at 5.9 s and snaps to b's
    // start at 6 s; 6 × 60 gives the line at 360.
    const auto& lines = pane().clipEditing().snapLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.begin()->first, 360);
    EXPECT_EQ(lines.begin()->second->x(), 360);
    // White feedback marks b as the clip being snapped to; red, further down, marks it as an
    // obstacle.
    ASSERT_NE(item(*b)->contentView()->feedbackView(), nullptr);
    EXPECT_EQ(item(*b)->contentView()->feedbackView()->feedbackColor(), QColor(Qt::white));

    // Half a second into b: a transition is hinted over a's end, and b's start could take one.
    moveTo(start + QPointF(150, 0), Qt::ShiftModifier);
    // 150 pixels are 2.5 s, putting a at 4.5–6.5 s, half a second over b's start. Shift keeps
    // snapping from pulling it back to 6 s.
    EXPECT_TRUE(pane().clipEditing().showsHint(*a, ClipEditingInteraction::HintKind::Transition));

    // Onto b's whole span: b is in the way and no line shows.
    moveTo(start + QPointF(240, 0));
    // 240 pixels are 4 s, which puts a at 6–8 s, exactly b's span, so the edges coincide and yet
    // no line may show.
    EXPECT_TRUE(pane().clipEditing().snapLines().empty());
    ASSERT_NE(item(*b)->contentView()->feedbackView(), nullptr);
    EXPECT_EQ(item(*b)->contentView()->feedbackView()->feedbackColor(), QColor(Qt::red));

    // The refused drop glides back to the unchanged place and clears the marks.
    release(start + QPointF(240, 0));
    EXPECT_DOUBLE_EQ(a->startTime(), 2);
    EXPECT_TRUE(item(*a)->isAnimatingFrame());
    const std::optional<Rect> frame = pane().controller().clipFrame(*a);
    ASSERT_TRUE(frame);
    // The model never changed, so the glide's target is the frame the controller gives for a now,
    // even though the item is still on its way there.
    EXPECT_EQ(item(*a)->targetFrame(), *frame);
    EXPECT_EQ(item(*b)->contentView()->feedbackView(), nullptr);
    settle();
}

TEST_F(ClipEditingViews, ARefusedTrackMoveShakesWhatIsInTheWay) {
    // The arrow key acts on the selection and goes to the scroll view, so both are set up without
    // a mouse press.
    window->controller().editingState().setSelectedObjects({a});
    pane().scrollView().setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&pane().scrollView(), &down);
    EXPECT_EQ(a->containerTrack()->trackNumber(), 0);
    EXPECT_TRUE(pane().clipEditing().isShaking(*tall));
    // Three passes, each out and back: 0.68 s.
    EXPECT_TRUE(test::processEventsUntil([&] { return !pane().clipEditing().isShaking(*tall); }));
    // The shake moves the item only. Once it ends, the item must stand exactly on the model's
    // frame, with no leftover offset.
    const std::optional<Rect> frame = pane().controller().clipFrame(*tall);
    ASSERT_TRUE(frame);
    EXPECT_EQ(item(*tall)->pos(), QPointF(frame->minX(), frame->minY()));

    // Delete removes the selection as one step.
    QKeyEvent remove(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // a is not selected again here: the refused move must have left it selected for Delete to find
    // it.
    QApplication::sendEvent(&pane().scrollView(), &remove);
    EXPECT_FALSE(document.objectsContainer()->containsObject(a.get()));
}

TEST_F(ClipEditingViews, ADragPastTheVisibleAreaScrollsOn) {
    const QPointF start = bodyCentre(*a);
    press(start);
    // 30 pixels to the right of the viewport, at the same height, so only horizontal scrolling is
    // called for.
    const QPointF beyond(viewport()->width() + 30, start.y());
    moveTo(beyond, Qt::ShiftModifier);
    EXPECT_TRUE(pane().clipEditing().isAutoscrolling());
    const double before = pane().visibleRect().minX();
    // No further move is sent: the scrolling has to go on by itself while the pointer rests
    // outside.
    EXPECT_TRUE(test::processEventsUntil([&] { return pane().visibleRect().minX() > before; }));
    // Back inside, the scrolling stops.
    moveTo(QPointF(viewport()->width() / 2.0, start.y()), Qt::ShiftModifier);
    EXPECT_FALSE(pane().clipEditing().isAutoscrolling());
    release(QPointF(viewport()->width() / 2.0, start.y()), Qt::ShiftModifier);
    settle();
}

TEST_F(ClipEditingViews, TheTrimPopoverShowsTheDuration) {
    VTLClipTrimmingView* handle = item(*b)->contentView()->endTrimView();
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->isEnabledHandle());
    // The point is taken in the handle's own coordinates, one pixel inside its right edge, then
    // mapped through the scene to the viewport, where mouse events are delivered.
    const QPointF at =
        pane().scrollView().mapFromScene(handle->mapToScene(QPointF(handle->boundingRect().right() - 1, 20)));
    press(at);
    moveTo(at + QPointF(30, 0));
    ASSERT_NE(pane().clipEditing().trimPopoverController(), nullptr);
    // 30 pixels add 0.5 s to b's 2 s. The next move is 60 pixels from the press, not from here, so
    // it reads 3 s and not 3.5 s.
    EXPECT_EQ(pane().clipEditing().trimPopoverController()->durationField()->text(), "00:00:02.50");
    moveTo(at + QPointF(60, 0));
    EXPECT_EQ(pane().clipEditing().trimPopoverController()->durationField()->text(), "00:00:03.00");
    release(at + QPointF(60, 0));
    EXPECT_EQ(pane().clipEditing().trimPopover(), nullptr);
    EXPECT_DOUBLE_EQ(b->endTime(), 9);
    settle();
}

TEST_F(ClipEditingViews, ACtrlDropAsksHowToInsertAndCancellingGlidesBack) {
    const QPointF start = bodyCentre(*a);
    press(start, Qt::ControlModifier);
    // Over 7 s, inside b.
    const QPointF over = start + QPointF(7 * 60 + clipViewOutset - 180, 0);
    moveTo(over, Qt::ControlModifier);
    EXPECT_TRUE(pane().clipEditing().showsHint(*b, ClipEditingInteraction::HintKind::Insertion));
    release(over, Qt::ControlModifier);
    // The hint goes at the release, when the question takes over. The model stays as it was until
    // that is answered.
    EXPECT_FALSE(pane().clipEditing().showsHint(*b, ClipEditingInteraction::HintKind::Insertion));
    VTLSequencerInsertPopoverController* question = pane().clipEditing().insertPopoverController();
    ASSERT_NE(question, nullptr);
    question->cancelButton()->click();
    EXPECT_EQ(pane().clipEditing().insertPopover(), nullptr);
    EXPECT_DOUBLE_EQ(a->startTime(), 2);
    EXPECT_TRUE(item(*a)->isAnimatingFrame());
    // The next press is taken where the clip is shown: back in its place.
    ASSERT_TRUE(test::processEventsUntil([&] { return !item(*a)->isAnimatingFrame(); }));

    // Answered: the clip goes into b.
    press(bodyCentre(*a), Qt::ControlModifier);
    moveTo(over, Qt::ControlModifier);
    release(over, Qt::ControlModifier);
    // The first question ended with its popover, so the pointer is fetched anew for this drop.
    question = pane().clipEditing().insertPopoverController();
    ASSERT_NE(question, nullptr);
    question->withoutTransitionButton()->click();
    // b is cut at the drop time: it ran to 8 s and now ends at 7 s, where a begins.
    EXPECT_DOUBLE_EQ(a->snapStartTime(), 7);
    EXPECT_DOUBLE_EQ(b->snapEndTime(), 7);
    settle();
}

TEST_F(ClipEditingViews, ADoubleClickOnTheNameAsksForANewNameAndRenamesInOneStep) {
    a->setName("Alpha");
    // Clears the step that naming the clip may have left, so the undo below can only take back the
    // rename.
    document.undoManager()->removeAllActions();
    settle();
    std::optional<RenamingRequest> asked;
    // Catches the request instead of opening a popover. The opener refers to a local variable, so
    // it is taken out again before the test ends.
    setRenamingPopoverOpener(
        [&](RenamingRequest request, View*, const Rect&) { asked = std::move(request); });
    VTLClipDescriptionView* label = item(*a)->contentView()->nameView();
    ASSERT_TRUE(label && label->isVisible());
    const QPointF at = pane().scrollView().mapFromScene(label->mapToScene(label->boundingRect().center()));
    // A real double click arrives as press, release, double click, release; the label sees the
    // same sequence.
    press(at);
    release(at);
    mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    release(at);
    setRenamingPopoverOpener(nullptr);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->currentName, "Alpha");
    ASSERT_TRUE(asked->rename("Beta"));
    EXPECT_EQ(a->name(), "Beta");
    document.undoManager()->undo();
    EXPECT_EQ(a->name(), "Alpha");
    // A clip that has gone refuses the name, so the popover stays with its text.
    document.objectsContainer()->removeObject(a.get());
    // The fixture still holds a, so the object is alive; it is its absence from the container that
    // makes the rename fail.
    EXPECT_FALSE(asked->rename("Gamma"));
}

} // namespace
} // namespace vtl
