/*
 * Checks where popovers open and how long they live, a window-modal sheet, the enabling of a
 * toolbar item by its target, and a spinner that turns and draws. Each test builds its own widgets
 * and shares nothing with the others. Placement is checked through popoverWindowOrigin with
 * made-up screens and through real popovers. What needs the event loop, such as a spinner step or
 * the end of a closed popover, is polled for with test::processEventsUntil.
 */
#include "WidgetsTestEnvironment.h"
#include "platform/ui/Popover.h"
#include "platform/ui/PopoverDelegate.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/SpinningProgressIndicator.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ToolbarItem.h"
#include "platform/ui/View.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace vtl {
namespace {

struct ClosingLog : PopoverDelegate {
    void popoverWillClose(Popover&) override { log.push_back("will"); }
    void popoverDidClose(Popover&) override { log.push_back("did"); }
    std::vector<std::string> log;
};

TEST(Popover, ShowsBesideItsRectangleAndKeepsItselfAliveWhileShown) {
    View anchor(Rect(0, 0, 300, 200));
    anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
    struct Case {
        RectEdge edge;
        bool flipped;
        // The popover is centred along the edge it opens on. Below, x is 10 / 2 − 40 / 2 = −15 and
        // y is the rectangle's height, 10. On the left, x is the content's width negated, −40, and
        // y is 10 / 2 − 20 / 2 = −5.
        QPoint expectedOffset; // of the popup's top-left from the anchor rectangle's Qt top-left
    };
    // A 40 × 20 content beside the rectangle (100, 100, 10, 10): Qt top-left (100, 90).
    const Case cases[] = {
        {RectEdge::MinY, false, QPoint(-15, 10)},  // below
        {RectEdge::MaxY, false, QPoint(-15, -20)}, // above
        {RectEdge::MinX, false, QPoint(-40, -5)},
        {RectEdge::MaxX, false, QPoint(10, -5)},
    };
    for (const Case& c : cases) {
        std::weak_ptr<Popover> weak;
        // Outside the inner block because the popover outlives that block and still calls the
        // delegate when closed.
        ClosingLog delegate;
        {
            auto popover = Popover::create();
            weak = popover;
            auto* content = new QWidget;
            content->resize(40, 20);
            popover->setContentView(content);
            popover->setDelegate(&delegate);
            popover->showRelativeToRect(Rect(100, 100, 10, 10), &anchor, c.edge);
            ASSERT_TRUE(popover->isShown());
            const QPoint anchorTopLeft = anchor.mapToGlobal(QPoint(100, 90));
            EXPECT_EQ(popover->window()->pos() - anchorTopLeft, c.expectedOffset) << int(c.edge);
        }
        ASSERT_FALSE(weak.expired()) << "a shown popover keeps itself";
        // The locked pointer is a temporary, gone at the end of the statement, so it does not hold
        // up the expiry awaited next.
        weak.lock()->close();
        EXPECT_TRUE(test::processEventsUntil([&] { return weak.expired(); }));
        EXPECT_EQ(delegate.log, (std::vector<std::string>{"will", "did"}));
    }
}

TEST(Popover, WindowStaysOnTheScreen) {
    const QRect screen(0, 0, 1000, 800);
    const QSize size(200, 100);
    struct Case {
        const char* what;
        QRect anchor;
        PopoverSide side;
        QPoint expected;
        QRect available;
    };
    // A side that does not fit gives way to the opposite one, and the result is then kept within
    // the screen. The low tile: 770 + 100 passes 800, so it goes above, 720 − 100 = 620. Near the
    // right edge, 900 + 50 − 100 = 850 becomes 1000 − 200 = 800. With no room either way, above
    // gives 60 − 100 = −40, which becomes 0. An empty available rectangle turns all of this off,
    // so 770 stands.
    const Case cases[] = {
        {"room below", QRect(400, 300, 100, 50), PopoverSide::Below, QPoint(350, 350), screen},
        {"a low tile opens above", QRect(400, 720, 100, 50), PopoverSide::Below, QPoint(350, 620), screen},
        {"no room above opens below", QRect(400, 30, 100, 50), PopoverSide::Above, QPoint(350, 80), screen},
        {"near the right edge moves left", QRect(900, 300, 100, 50), PopoverSide::Below, QPoint(800, 350),
         screen},
        {"near the left edge moves right", QRect(0, 300, 60, 50), PopoverSide::Below, QPoint(0, 350), screen},
        {"no room on the right opens left", QRect(900, 300, 50, 50), PopoverSide::Right, QPoint(700, 275),
         screen},
        {"no room either way stays on the screen", QRect(400, 60, 100, 700), PopoverSide::Below,
         QPoint(350, 0), screen},
        {"a second screen's left edge", QRect(1000, 300, 40, 40), PopoverSide::Below, QPoint(1000, 340),
         QRect(1000, 0, 800, 600)},
        {"no screen known", QRect(400, 720, 100, 50), PopoverSide::Below, QPoint(350, 770), QRect()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(popoverWindowOrigin(c.anchor, size, c.side, c.available), c.expected) << c.what;

    // A real popover under a view at the bottom of the screen opens above it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    View low(Rect(0, 0, 300, 40));
    // Leaves 10 pixels under the 40 high view, too few for content 150 high.
    low.move(available.x() + 100, available.y() + available.height() - 50);
    low.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&low));
    auto popover = Popover::create();
    auto* content = new QWidget;
    content->resize(200, 150);
    popover->setContentView(content);
    popover->showRelativeToRect(Rect(0, 0, 300, 40), &low, RectEdge::MinY);
    // Read before close(), while the window is still up. An unshown popover gives an empty
    // rectangle, which contains() rejects below.
    const QRect shown = popover->isShown() ? popover->window()->geometry() : QRect();
    popover->close();
    const int viewTop = low.mapToGlobal(QPoint(0, 0)).y();
    // Checks the set-up itself: if the window system placed the view elsewhere, the popover could
    // have had room below and the test would prove nothing.
    EXPECT_GT(viewTop + 40 + 150, available.y() + available.height()) << "no room below";
    EXPECT_TRUE(available.contains(shown));
    EXPECT_EQ(shown.y(), viewTop - 150) << "above the view";
}

TEST(Sheet, IsModalToItsParentWindowUntilEnded) {
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    QWidget sheet;
    sheet.resize(100, 50);
    beginSheet(&sheet, &parent);
    EXPECT_TRUE(isSheet(&sheet));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.parentWidget(), &parent);
    endSheet(&sheet);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(isSheet(&sheet));
    sheet.setParent(nullptr);
}

struct ActionTarget : Responder {
    bool respondsToAction(const std::string& action) const override { return actions.count(action) > 0; }
    // Records without looking at actions, so an action sent to a receiver that does not answer it
    // would show up in performed.
    void performAction(const std::string& action, const std::any&) override { performed.push_back(action); }
    std::set<std::string> actions;
    std::vector<std::string> performed;
};

TEST(Toolbar, AnImageItemIsEnabledWhenItsReceiverAnswersItsAction) {
    QWidget window;
    auto* toolbar = new Toolbar(&window);
    ActionTarget target;
    target.actions = {"play:"};
    auto owned = std::make_unique<ToolbarItem>("play");
    ToolbarItem* item = toolbar->insertItem(std::move(owned));
    item->setAction("play:");
    item->setTarget(&target);
    // The enabled state follows from an explicit validation, so it is asked for again after the
    // action changes.
    toolbar->validateVisibleItems();
    EXPECT_TRUE(item->isEnabled());
    item->performAction();
    EXPECT_EQ(target.performed, (std::vector<std::string>{"play:"}));

    item->setAction("stop:");
    toolbar->validateVisibleItems();
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(toolbar->actions().front()->isEnabled());
}

TEST(SpinningProgressIndicator, TurnsOnlyWhileAnimated) {
    SpinningProgressIndicator spinner;
    EXPECT_FALSE(spinner.isAnimating());
    spinner.startAnimation();
    const int start = spinner.phase();
    // Waits for a change of phase, not for a length of time, so a slow machine only takes longer.
    ASSERT_TRUE(test::processEventsUntil([&] { return spinner.phase() != start; }));
    spinner.stopAnimation();
    EXPECT_FALSE(spinner.isAnimating());
    // Drawn spokes: some pixel is inked.
    const QImage image = test::renderWidget(spinner);
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_TRUE(inked);
}

} // namespace
} // namespace vtl
