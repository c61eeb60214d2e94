// Popovers and the pointer: a readout shown mid-press takes nothing from the pressed widget, an
// interactive popover asked for mid-press waits for the release, and every interactive popover,
// whatever its behaviour, closes on Escape and on a click outside.
#include "WidgetsTestEnvironment.h"
#include "platform/ui/Popover.h"
#include "platform/ui/PopoverDelegate.h"
#include "platform/ui/View.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace vtl {
namespace {

// A view that counts the presses and releases it gets.
class PressCountingView : public View {
public:
    PressCountingView()
        : View(Rect(0, 0, 300, 200)) {}
    int presses = 0;
    int releases = 0;

protected:
    // These handlers are Qt's own entry points, so a count rises as soon as Qt delivers the event.
    // Accepting it stops it from going on to a parent widget.
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        ++releases;
        event->accept();
    }
};

struct ClosedCount : PopoverDelegate {
    void popoverDidClose(Popover&) override { ++closed; }
    int closed = 0;
};

// The content is 60 × 30 and is handed over as a raw pointer, with no copy kept here. Delegate and
// behaviour are left to the caller, to be set before the popover is shown.
std::shared_ptr<Popover> popoverWithContent(PopoverInput input) {
    auto popover = Popover::create();
    popover->setInput(input);
    auto* content = new QWidget;
    content->resize(60, 30);
    popover->setContentView(content);
    return popover;
}

class PopoverGesture : public ::testing::Test {
protected:
    // A fatal failure here makes the test body be skipped, so no test presses a window that is not
    // on screen yet.
    void SetUp() override {
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void TearDown() override {
        // No test leaves a popup up, a button held or the pointer taken.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    }
    PressCountingView view;
    // Clear of where the popovers open. With y up, the anchor (10, 10) is Qt (10, 190) in the 200
    // high view, and 60 × 30 content on its right takes about x 10 to 70.
    const QPoint inside{150, 150};
};

TEST_F(PopoverGesture, AReadoutShownMidPressTakesNoInputAndTheReleaseReachesThePressedView) {
    QTest::mousePress(&view, Qt::LeftButton, {}, inside);
    ASSERT_EQ(view.presses, 1);
    auto readout = popoverWithContent(PopoverInput::None);
    readout->showRelativeToRect(Rect(10, 10, 0, 0), &view, RectEdge::MaxX);
    ASSERT_TRUE(readout->isShown()) << "a readout shows at once, mid-press";
    const Qt::WindowFlags flags = readout->window()->windowFlags();
    // The window type is a group of shared bits: Qt::ToolTip contains those of Qt::Popup, so
    // testFlag(Qt::Popup) would be true for a tooltip as well. Hence the comparison through the
    // mask.
    EXPECT_NE(flags & Qt::WindowType_Mask, Qt::Popup);
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(readout->window()->hasFocus());

    QTest::mouseMove(&view, inside + QPoint(20, 0));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, inside + QPoint(20, 0));
    EXPECT_EQ(view.releases, 1) << "the readout took the release";
    readout->close();
    EXPECT_TRUE(test::processEventsUntil([&] { return !readout->isShown(); }, 30000));
}

TEST_F(PopoverGesture, AnInteractivePopoverAskedForMidPressShowsAtTheRelease) {
    ClosedCount closing;
    QTest::mousePress(&view, Qt::LeftButton, {}, inside);
    auto popover = popoverWithContent(PopoverInput::Interactive);
    popover->setDelegate(&closing);
    popover->setBehavior(PopoverBehavior::Transient);
    // The request is only held while the button is down: the call returns with nothing on screen
    // and no popup to take the coming release.
    popover->showRelativeToRect(Rect(10, 10, 0, 0), &view, RectEdge::MaxX);
    EXPECT_FALSE(popover->isShown());
    EXPECT_TRUE(popover->isWaitingForRelease());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    QTest::mouseRelease(&view, Qt::LeftButton, {}, inside);
    EXPECT_EQ(view.releases, 1);
    // The view has its release straight away, while the popover may need the event loop to run
    // before it shows, hence the poll.
    ASSERT_TRUE(test::processEventsUntil([&] { return popover->isShown(); }, 30000));
    EXPECT_FALSE(popover->isWaitingForRelease());
    popover->close();
    EXPECT_TRUE(test::processEventsUntil([&] { return !popover->isShown(); }, 30000));
    EXPECT_EQ(closing.closed, 1);
}

TEST_F(PopoverGesture, OneClosedWhileWaitingForTheReleaseNeverShowsAndSaysItClosed) {
    ClosedCount closing;
    std::weak_ptr<Popover> weak;
    QTest::mousePress(&view, Qt::LeftButton, {}, inside);
    {
        // The inner block drops the test's only strong reference while the button is still down,
        // so the popover's life then depends on references held elsewhere.
        auto popover = popoverWithContent(PopoverInput::Interactive);
        weak = popover;
        popover->setDelegate(&closing);
        popover->showRelativeToRect(Rect(10, 10, 0, 0), &view, RectEdge::MaxX);
        ASSERT_TRUE(popover->isWaitingForRelease());
        popover->close();
        EXPECT_FALSE(popover->isWaitingForRelease());
    }
    // Counted before the release: closing a waiting popover tells its delegate without the button
    // going up first.
    EXPECT_EQ(closing.closed, 1);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, inside);
    // A shown popover keeps itself alive, so the weak pointer running out proves that the release
    // did not bring this one up.
    EXPECT_TRUE(test::processEventsUntil([&] { return weak.expired(); }, 30000));
    EXPECT_EQ(view.releases, 1);
}

TEST_F(PopoverGesture, EveryInteractivePopoverClosesOnEscapeAndOnAClickOutside) {
    struct Case {
        const char* name;
        PopoverBehavior behavior;
        bool byEscape;
    };
    const Case cases[] = {
        {"application-defined, Escape", PopoverBehavior::ApplicationDefined, true},
        {"application-defined, click outside", PopoverBehavior::ApplicationDefined, false},
        {"transient, Escape", PopoverBehavior::Transient, true},
        {"transient, click outside", PopoverBehavior::Transient, false},
        {"semitransient, Escape", PopoverBehavior::Semitransient, true},
        {"semitransient, click outside", PopoverBehavior::Semitransient, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClosedCount closing;
        auto popover = popoverWithContent(PopoverInput::Interactive);
        popover->setBehavior(c.behavior);
        popover->setDelegate(&closing);
        popover->showRelativeToRect(Rect(10, 10, 0, 0), &view, RectEdge::MaxX);
        ASSERT_TRUE(test::processEventsUntil([&] { return popover->isShown(); }, 30000));
        // The key goes to the popover's window, the click to the view at (280, 190), far to the
        // right of the popover.
        if (c.byEscape)
            QTest::keyClick(popover->window(), Qt::Key_Escape);
        else
            QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(280, 190));
        EXPECT_TRUE(test::processEventsUntil([&] { return !popover->isShown(); }, 30000));
        EXPECT_EQ(closing.closed, 1);
        // wasClosedByKey tells the two ways apart: true after Escape, false after the click.
        EXPECT_EQ(popover->wasClosedByKey(), c.byEscape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

} // namespace
} // namespace vtl
