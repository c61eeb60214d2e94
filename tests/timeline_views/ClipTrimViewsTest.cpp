// A trim on the real timeline widgets: its duration readout takes no input, so the pointer stays
// with the handle to the release; a trim whose window loses the pointer mid-drag ends there as
// its release would, in one undo step.
#include "TimelineWindowFixture.h"
#include "document/CompositionDocument.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/Popover.h"
#include "timeline/views/ClipEditingInteraction.h"
#include "timeline/views/SequencerPane.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLClipTrimmingView.h"
#include "timeline/views/VTLTrimPopoverViewController.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsView>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// One clip b (6–8 s) on track 0.
class ClipTrimViews : public test::TimelineWindowFixture {
protected:
    ClipTrimViews() {
        b = addClip(6, 8, 0);
        openWindow();
    }

    // A point on one of b's handles, in the viewport.
    QPointF onHandle(bool beginning) {
        VTLClipTrimmingView* handle =
            beginning ? item(*b)->contentView()->beginningTrimView() : item(*b)->contentView()->endTrimView();
        EXPECT_TRUE(handle && handle->isEnabledHandle());
        if (!handle) return {};
        const double x = beginning ? 1 : handle->boundingRect().right() - 1;
        return pane().scrollView().mapFromScene(handle->mapToScene(QPointF(x, 20)));
    }

    std::shared_ptr<CompositionRectangularObject> b;
};

TEST_F(ClipTrimViews, TheDurationReadoutTakesNoInputAndTheReleaseEndsTheTrim) {
    const QPointF at = onHandle(false);
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPointF(30, 0), Qt::LeftButton);
    const std::shared_ptr<Popover> readout = pane().clipEditing().trimPopover();
    ASSERT_NE(readout, nullptr);
    ASSERT_TRUE(readout->isShown());
    EXPECT_EQ(readout->input(), PopoverInput::None);
    EXPECT_TRUE(readout->window()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the readout took the pointer";
    EXPECT_NE(QApplication::focusWidget(), readout->window());

    mouse(QEvent::MouseMove, at + QPointF(60, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at + QPointF(60, 0), Qt::NoButton);
    EXPECT_EQ(pane().clipEditing().trimPopover(), nullptr);
    EXPECT_TRUE(test::processEventsUntil([&] { return !readout->isShown(); }, 30000));
    EXPECT_DOUBLE_EQ(b->endTime(), 9);
    document.undoManager()->undo();
    EXPECT_DOUBLE_EQ(b->endTime(), 8);
    EXPECT_FALSE(document.undoManager()->canUndo()) << "one trim, one undo step";
}

TEST_F(ClipTrimViews, ATrimWhoseWindowLosesThePointerEndsAsReleasedInOneStep) {
    struct Case {
        const char* name;
        bool beginning;
        double dx;
        double start, end;
    };
    const Case cases[] = {
        {"the end, out by 1 s", false, 60, 6, 9},
        {"the beginning, in by 1 s", true, 60, 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF at = onHandle(c.beginning);
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseMove, at + QPointF(c.dx, 0), Qt::LeftButton);
        ASSERT_NE(pane().clipEditing().trimPopover(), nullptr);

        // Another window took the focus, with the button still down: no release will come.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(viewport()->window(), &deactivate);
        ASSERT_TRUE(
            test::processEventsUntil([&] { return pane().clipEditing().trimPopover() == nullptr; }, 30000));
        EXPECT_DOUBLE_EQ(b->startTime(), c.start);
        EXPECT_DOUBLE_EQ(b->endTime(), c.end);
        EXPECT_FALSE(item(*b)->contentView()->endTrimView()->isMouseDown());
        EXPECT_FALSE(item(*b)->contentView()->beginningTrimView()->isMouseDown());

        // Moves that still come in (the button long up) start nothing.
        mouse(QEvent::MouseMove, at + QPointF(c.dx + 30, 0), Qt::NoButton);
        EXPECT_EQ(pane().clipEditing().trimPopover(), nullptr);
        EXPECT_DOUBLE_EQ(b->endTime(), c.end);

        document.undoManager()->undo();
        EXPECT_DOUBLE_EQ(b->startTime(), 6);
        EXPECT_DOUBLE_EQ(b->endTime(), 8);
        EXPECT_FALSE(document.undoManager()->canUndo()) << "one trim, one undo step";
        settle();
    }
}

} // namespace
} // namespace vtl
