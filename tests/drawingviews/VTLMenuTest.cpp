/*
 * Checks a popup bubble of menu items from layout through showing, choosing and closing to
 * drawing. The choice and close tests share a helper that opens a menu in a window and records
 * which items fired. Frames are given with y pointing up, while mouse events and rendered images
 * use Qt's downward y, so points are converted between the two. Closing has a fixed order: the
 * delegate is told while the bubble still stands unfaded in the window, then the bubble fades, and
 * only after that does it leave.
 */
#include "drawing/views/VTLMenu.h"

#include "drawing/views/VTLMenuDelegate.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/TextAttributes.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vtl {
namespace {

using test::processEventsUntil;

// Stands in for the timeline's clip views: closing asks the menu to close, as the window's
// hideMenu does; what the menu tells it is logged with the bubble's state at that moment.
struct StandInDelegate : VTLMenuDelegate {
    // Logged before the call because menu.closeMenu() leads straight into vtlMenuWillClose; a
    // close through the delegate therefore reads closeMenu, then willClose.
    void closeMenu(VTLMenu& menu) override {
        log.push_back("closeMenu");
        menu.closeMenu();
    }
    void vtlMenuWillClose(VTLMenu& menu) override {
        VTLMenuView* bubble = menu.menuView();
        log.push_back(std::string("willClose fading=") + (bubble->isFadingAlpha() ? "yes" : "no") +
                      " inTree=" + (bubble->superview() ? "yes" : "no"));
    }
    std::vector<std::string> log;
};

// A window with a holding view; the menu is shown in it at (200, 150).
struct ShownMenu {
    // Each item's action appends its index to chosen, so a test sees which item fired and how
    // often. The actions capture this, so the struct must not be moved.
    explicit ShownMenu(VTLMenuOrigin origin = VTLMenuOrigin::PointerTop, int items = 3) {
        window.show();
        menu = std::make_unique<VTLMenu>(VTLMenuItemSize::Small, origin);
        for (int i = 0; i < items; ++i)
            menu->addItem("Item " + std::to_string(i), nullptr,
                          [this, i](VTLMenuItem&) { chosen.push_back(i); });
        menu->setDelegate(&delegate);
        menu->animatedShowRelativeToPoint(Point{200, 150}, &window, &window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Let the show animation end so that item views sit where their frames say.
        EXPECT_TRUE(processEventsUntil([&] {
            return !menu->menuView()->isFadingAlpha() &&
                   menu->menuView()->presentationLayerTransform().isIdentity();
        }));
    }
    // The Qt point of the window at the centre of item i.
    QPoint itemCentre(int i) const {
        // The default PointerTop bubble sits at (88, 32), y up, in the 300-high window. Item 0
        // starts 16 in from the bubble's corner and is 60 × 64, so its centre comes out near Qt
        // (133, 219).
        VTLMenuItemView* view = menu->itemViews()[std::size_t(i)];
        return view->mapTo(&window, view->rect().center());
    }

    View window{Rect(0, 0, 400, 300)};
    std::unique_ptr<VTLMenu> menu;
    StandInDelegate delegate;
    std::vector<int> chosen;
};

// A row has a margin of 16 at both ends and gaps of 6: three small items give 16 + 3 × 60 + 2 × 6
// + 16 = 224, and the height is 16 + 64 + 16 = 96. The pointer adds 14 along its own axis, so
// PointerTop gives 224 × 110 and PointerLeft 238 × 96. Left and bottom pointers also push the
// items from 16 to 30. A title sits above the items and adds 24 for small ones, 30 for medium.
TEST(VTLMenuLayout, BubbleItemsAndTitleFollowSizeOriginAndItemCount) {
    struct Case {
        VTLMenuItemSize size;
        VTLMenuOrigin origin;
        int items;
        bool title;
        Size bubble;
        std::vector<double> itemX;
        double itemY;
        Rect titleRect;
    } cases[] = {
        {VTLMenuItemSize::Small, VTLMenuOrigin::PointerTop, 3, false, {224, 110}, {16, 82, 148}, 16, {}},
        {VTLMenuItemSize::Small, VTLMenuOrigin::PointerLeft, 3, false, {238, 96}, {30, 96, 162}, 16, {}},
        {VTLMenuItemSize::Small,
         VTLMenuOrigin::PointerTop,
         3,
         true,
         {224, 134},
         {16, 82, 148},
         16,
         Rect(16, 80, 192, 24)},
        {VTLMenuItemSize::Small,
         VTLMenuOrigin::PointerBottom,
         3,
         true,
         {224, 134},
         {16, 82, 148},
         30,
         Rect(16, 94, 192, 24)},
        {VTLMenuItemSize::Large, VTLMenuOrigin::PointerRight, 2, false, {244, 144}, {16, 118}, 16, {}},
        {VTLMenuItemSize::Medium,
         VTLMenuOrigin::PointerLeft,
         1,
         true,
         {118, 142},
         {30},
         16,
         Rect(30, 96, 72, 30)},
    };
    for (const Case& c : cases) {
        VTLMenu menu(c.size, c.origin);
        if (c.title) menu.setMenuTitle("Title");
        for (int i = 0; i < c.items; ++i)
            menu.addItem("x", nullptr, {});
        const std::string label =
            "size " + std::to_string(int(c.size)) + " origin " + std::to_string(int(c.origin));
        EXPECT_EQ(menu.menuView()->frame().size, c.bubble) << label;
        EXPECT_EQ(menu.requiredHeight(), float(c.bubble.height)) << label;
        const Size item = VTLMenuItemView::requiredDimensionsForSize(c.size);
        for (int i = 0; i < c.items; ++i)
            EXPECT_EQ(menu.itemViews()[std::size_t(i)]->frame(),
                      Rect(c.itemX[std::size_t(i)], c.itemY, item.width, item.height))
                << label << " item " << i;
        if (c.title) {
            EXPECT_EQ(menu.titleRect(), c.titleRect) << label;
        }
    }
}

// The image is centred in the upper half and the label fills the lower half. Small: 14 + 32 + 14 =
// 60 wide and 32 + 32 = 64 high, which puts the image at x 14, y 32.
TEST(VTLMenuLayout, ItemDimensionsImageAndLabelRectangles) {
    struct Case {
        VTLMenuItemSize size;
        Size dimensions;
        Rect image;
        Rect text;
        double fontPoints;
    } cases[] = {
        {VTLMenuItemSize::Small, {60, 64}, Rect(14, 32, 32, 32), Rect(0, 0, 60, 32), 10},
        {VTLMenuItemSize::Medium, {72, 80}, Rect(16, 40, 40, 40), Rect(0, 0, 72, 40), 12},
        {VTLMenuItemSize::Large, {96, 112}, Rect(20, 56, 56, 56), Rect(0, 0, 96, 56), 14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VTLMenuItemView::requiredDimensionsForSize(c.size), c.dimensions);
        VTLMenuItemView view(std::make_shared<VTLMenuItem>(), c.size);
        EXPECT_EQ(view.imageRect(), c.image);
        EXPECT_EQ(view.textRect(), c.text);
        const TextAttributes attributes = VTLMenuItemView::fontAttributesForSize(c.size);
        EXPECT_EQ(attributes.font->pointSize(), c.fontPoints);
        EXPECT_EQ(attributes.paragraphStyle->alignment, TextAlignment::Center);
    }

    std::vector<std::string> logged;
    LogSink previous = setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    const int failures = assertionFailureCount();
    // A size outside the enum gives 0 × 0, one counted assertion failure and one log line. The
    // font lookup at the end of the test falls back to 10 points, the small size.
    const Size invalid = VTLMenuItemView::requiredDimensionsForSize(static_cast<VTLMenuItemSize>(3));
    // Put back before the checks, because the sink writes to a local vector and must not outlive
    // it.
    setLogSink(previous);
    EXPECT_EQ(invalid, (Size{0, 0}));
    EXPECT_EQ(assertionFailureCount(), failures + 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("VTLMenuItemView"), std::string::npos);
    EXPECT_NE(logged[0].find("invalid size"), std::string::npos);
    EXPECT_EQ(VTLMenuItemView::fontAttributesForSize(static_cast<VTLMenuItemSize>(7)).font->pointSize(), 10);
}

// Across the pointer's axis the bubble is centred on its target. PointerLeft at the point: x 200 −
// 8 = 192, y 150 − 96 / 2 = 102. At the view the frame overlaps the anchor's edge by 8 in each
// row, such as 100 + 8 − 238 = −130 for PointerRight and 140 − 8 = 132 for PointerBottom. At the
// point the vertical rows stand off by 8 instead: 150 + 8 = 158 for PointerBottom.
TEST(VTLMenuShow, ThePointerTouchesThePointOrTheAnchorsEdge) {
    struct Case {
        VTLMenuOrigin origin;
        Point atPoint; // bubble origin when shown at (200, 150)
        Point atView;  // bubble origin when shown at the view (100, 100, 50, 40)
    } cases[] = {
        // Bubble 224 × 96 (pointer on a side: 238 × 96) for three small items.
        {VTLMenuOrigin::PointerLeft, {192, 102}, {142, 72}},
        {VTLMenuOrigin::PointerRight, {-30, 102}, {-130, 72}},
        {VTLMenuOrigin::PointerTop, {88, 32}, {13, -2}},
        {VTLMenuOrigin::PointerBottom, {88, 158}, {13, 132}},
    };
    for (const Case& c : cases) {
        View window(Rect(0, 0, 400, 300));
        auto* anchor = new View(Rect(100, 100, 50, 40));
        window.addSubview(anchor);
        VTLMenu atPoint(VTLMenuItemSize::Small, c.origin);
        VTLMenu atView(VTLMenuItemSize::Small, c.origin);
        for (int i = 0; i < 3; ++i) {
            atPoint.addItem("x", nullptr, {});
            atView.addItem("x", nullptr, {});
        }
        // No events run between showing and checking, so the animations are still at their start.
        // The frame already holds the final place; only the presentation values begin at zero.
        atPoint.animatedShowRelativeToPoint(Point{200, 150}, &window, &window);
        atView.animatedShowRelativeToView(anchor, &window);
        EXPECT_EQ(atPoint.menuView()->frame().origin, c.atPoint) << int(c.origin);
        EXPECT_EQ(atView.menuView()->frame().origin, c.atView) << int(c.origin);
        EXPECT_EQ(atPoint.menuView()->superview(), &window);
        // Grows into place: transparent and collapsed at first, three or four transform animations.
        const bool extra =
            c.origin == VTLMenuOrigin::PointerRight || c.origin == VTLMenuOrigin::PointerBottom;
        EXPECT_EQ(atPoint.menuView()->animationCount(), extra ? 4u : 3u);
        EXPECT_EQ(atPoint.menuView()->presentationAlphaValue(), 0.0);
        EXPECT_EQ(atPoint.menuView()->presentationLayerTransform().a, 0.0);
    }
}

TEST(VTLMenuShow, TheShowAnimationEndsWithAPlainOpaqueBubble) {
    ShownMenu shown(VTLMenuOrigin::PointerBottom);
    VTLMenuView* bubble = shown.menu->menuView();
    EXPECT_EQ(bubble->alphaValue(), 1.0);
    EXPECT_EQ(bubble->presentationAlphaValue(), 1.0);
    EXPECT_TRUE(bubble->presentationLayerTransform().isIdentity());
}

// The point (5, 5) lies outside the bubble, so the press on item 0 ends without an action or a
// request to close, yet the item's pressed state is cleared.
TEST(VTLMenuChoice, PressDragOutAndReleaseChoosesNothing) {
    ShownMenu shown;
    QTest::mouseMove(&shown.window, shown.itemCentre(0));
    QTest::mousePress(&shown.window, Qt::LeftButton, {}, shown.itemCentre(0));
    EXPECT_TRUE(shown.menu->itemViews()[0]->mouseIsDown());
    QTest::mouseMove(&shown.window, QPoint(5, 5));
    QTest::mouseRelease(&shown.window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(shown.chosen.empty());
    EXPECT_TRUE(shown.delegate.log.empty());
    EXPECT_FALSE(shown.menu->itemViews()[0]->mouseIsDown());
}

TEST(VTLMenuChoice, AReleaseInsideSendsTheActionAndClosesWhenAsked) {
    for (bool closes : {true, false}) {
        ShownMenu shown;
        shown.menu->setClosesAfterItemWasChosen(closes);
        ASSERT_FALSE(shown.menu->menuItems()[1]->enabled()); // the flag does not stop the action
        QTest::mouseMove(&shown.window, shown.itemCentre(1));
        QTest::mouseClick(&shown.window, Qt::LeftButton, {}, shown.itemCentre(1));
        EXPECT_EQ(shown.chosen, std::vector<int>{1});
        if (closes) {
            EXPECT_EQ(shown.delegate.log,
                      (std::vector<std::string>{"closeMenu", "willClose fading=no inTree=yes"}));
        } else {
            EXPECT_TRUE(shown.delegate.log.empty());
            // Gives a fade time to run its course, had one been started; the bubble still being in
            // the window shows that the menu stayed open.
            test::processEventsFor(400);
            EXPECT_EQ(shown.menu->menuView()->superview(), &shown.window);
        }
    }
}

TEST(VTLMenuClose, TheDelegateHearsBeforeTheFadeAndTheBubbleLeavesAfterIt) {
    ShownMenu shown;
    auto area = std::make_shared<TrackingArea>(shown.menu->menuView()->frame(), TrackingMouseEnteredAndExited,
                                               nullptr, std::string("menu"));
    shown.window.addTrackingArea(area);
    shown.menu->setTrackingAreaView(&shown.window);
    shown.menu->setMenuViewTrackingArea(area);

    VTLMenuView* bubble = shown.menu->menuView();
    // Called directly and not through the delegate, so the log holds willClose without closeMenu
    // before it. The tracking area is gone at once, while the bubble stays in the window until the
    // fade is over.
    shown.menu->closeMenu();
    EXPECT_EQ(shown.delegate.log, std::vector<std::string>{"willClose fading=no inTree=yes"});
    EXPECT_TRUE(shown.window.trackingAreas().empty());
    EXPECT_EQ(shown.menu->menuViewTrackingArea(), nullptr);
    EXPECT_TRUE(bubble->isFadingAlpha());
    EXPECT_EQ(bubble->superview(), &shown.window);
    ASSERT_TRUE(processEventsUntil([&] { return bubble->superview() == nullptr; }));
    EXPECT_EQ(bubble->presentationAlphaValue(), 0.0);
}

// Nothing calls closeMenu here, so the clean-up falls to the menu's destructor. The area must be
// gone at once; the bubble may be deleted a little later, which the QPointer shows by turning
// null.
TEST(VTLMenuClose, AMenuReleasedWithoutClosingTakesItsAreaAndBubbleAlong) {
    ShownMenu shown;
    auto area = std::make_shared<TrackingArea>(Rect(0, 0, 10, 10), TrackingMouseEnteredAndExited, nullptr);
    shown.window.addTrackingArea(area);
    shown.menu->setTrackingAreaView(&shown.window);
    shown.menu->setMenuViewTrackingArea(area);
    QPointer<VTLMenuView> bubble = shown.menu->menuView();
    shown.menu.reset();
    EXPECT_TRUE(shown.window.trackingAreas().empty());
    EXPECT_TRUE(processEventsUntil([&] { return bubble.isNull(); }));
}

TEST(VTLMenuClose, ReleasingTheMenuDuringTheFadeIsSafe) {
    ShownMenu shown;
    QPointer<VTLMenuView> bubble = shown.menu->menuView();
    shown.menu->closeMenu();
    shown.menu.reset(); // the fade's completion holds the bubble only weakly
    EXPECT_TRUE(processEventsUntil([&] { return bubble.isNull(); }));
    test::processEventsFor(400);
}

TEST(VTLMenuClose, AnActionMayReleaseTheMenu) {
    ShownMenu shown;
    // The action destroys the menu while the click is still being handled, so the code that called
    // it must not go back to the menu. That is why the delegate hears neither closeMenu nor
    // willClose, although closing after a choice is the default.
    shown.menu->menuItems()[0]->setAction([&](VTLMenuItem&) { shown.menu.reset(); });
    QTest::mouseMove(&shown.window, shown.itemCentre(0));
    QTest::mouseClick(&shown.window, Qt::LeftButton, {}, shown.itemCentre(0));
    EXPECT_EQ(shown.menu, nullptr);
    EXPECT_TRUE(shown.delegate.log.empty());
    test::processEventsFor(50);
}

TEST(VTLMenuDrawing, TheBubbleIsFilledInsideItsOutlineWithThePointerOnItsSide) {
    VTLMenu menu(VTLMenuItemSize::Small, VTLMenuOrigin::PointerTop);
    for (int i = 0; i < 3; ++i)
        menu.addItem("", nullptr, {});
    const QImage image = test::renderWidget(*menu.menuView()); // 224 × 110, Qt rows y down
    // The control background, darkened a little near the outline by the stroke's shadow.
    const QColor base = menu.menuView()->palette().color(QPalette::Base);
    // Red and blue may each differ by 8 from the palette's base colour, but the alpha must be
    // exactly 255, so a half-covered edge pixel fails.
    auto opaqueBase = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return qAlpha(p) == 255 && std::abs(qRed(p) - base.red()) <= 8 &&
               std::abs(qBlue(p) - base.blue()) <= 8;
    };
    EXPECT_TRUE(opaqueBase(112, 60)) << "body";
    // The pointer rises from the body's top edge (y up 88) to the inset edge (y up 102).
    EXPECT_TRUE(opaqueBase(112, 110 - 98)) << "pointer, near its tip";
    // The same row as the pointer's check, 110 − 98 = 12, but 52 points left of the middle, where
    // nothing rises above the body's top edge.
    EXPECT_FALSE(opaqueBase(60, 110 - 98)) << "beside the pointer";
    EXPECT_FALSE(opaqueBase(10, 100)) << "outside a rounded corner";
}

} // namespace
} // namespace vtl
