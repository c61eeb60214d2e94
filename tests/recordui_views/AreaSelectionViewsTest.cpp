/*
 * Drives the window for choosing a fixed recording area, together with its magnifier, through
 * simulated mouse and keyboard input. The fixture opens a selection over made-up screens, with a
 * temporary defaults file and a delegate that notes what it is told. Tests then check three
 * outcomes of the same input: the area held by the window, the pixels drawn by its content view
 * and the calls to the delegate. Areas are measured from the lower-left corner with y going up,
 * while mouse positions and pixels count from the top, so many expected values are flipped within
 * the 600-point height. The magnifier tests need no fixture and draw from a fake screen.
 */
#include "drawing/views/ActivatablePanel.h"
#include "platform/foundation/UserDefaults.h"
#include "recordui/views/AreaSelectionMagnificationView.h"
#include "recordui/views/AreaSelectionMagnificationWindow.h"
#include "recordui/views/AreaSelectionWindow.h"
#include "recordui/views/AreaSelectionWindowContentView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vtl;
using vtl::test::renderWidget;

namespace {

namespace fs = std::filesystem;

// Counts and lists are never reset, so they add up over all windows a test opens with the same
// fixture.
struct RecordingAreaDelegate : AreaSelectionDelegate {
    void fixedAreaRecordStart() override { ++starts; }
    void fixedAreaRecordCancelled() override { ++cancels; }
    void reshowAreaSelectionOnDisplayAtIndex(int index) override { reshows.push_back(index); }
    int starts = 0, cancels = 0;
    std::vector<int> reshows;
};

// An 800 x 600 screen without an X display behind it; the area is (200, 150, 400, 300), which is
// (200, 150)-(600, 450) in widget pixels too.
class AreaSelectionViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test programs running side by side out of each other's folders.
        // Clearing the folder first drops anything left by an earlier process with the same
        // number.
        folder = fs::temp_directory_path() / ("vistrel-areaselection-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        defaults = std::make_unique<UserDefaults>(folder / "defaults.plist");
    }
    void TearDown() override {
        // The window was given a reference to the defaults and must go before them; the folder
        // holding the defaults file goes last.
        window.reset();
        defaults.reset();
        fs::remove_all(folder);
    }
    // Opening again replaces the previous window, so references returned by earlier calls are
    // dangling from then on. The delegate and the defaults are shared by all windows of a test.
    AreaSelectionWindow& open(int screens = 1) {
        std::vector<AreaSelectionScreen> list;
        for (int i = 0; i < screens; ++i) {
            AreaSelectionScreen screen;
            // Screens stand side by side: the second one begins at x = 800.
            screen.frame = Rect(800 * i, 0, 800, 600);
            list.push_back(screen);
        }
        window = std::make_unique<AreaSelectionWindow>(std::move(list), 0, Rect(200, 150, 400, 300),
                                                       &delegate, *defaults, nullptr);
        window->present();
        // Mouse positions and pixels match the area only once the view has its full width, so the
        // layout is awaited before a test touches it.
        vtl::test::processEventsUntil([&] { return window->selectionView()->width() == 800; });
        return *window;
    }

    fs::path folder;
    std::unique_ptr<UserDefaults> defaults;
    RecordingAreaDelegate delegate;
    std::unique_ptr<AreaSelectionWindow> window;
};

// Looks at three neighbouring pixels in a row, so a thin vertical line is still found when it is
// drawn one pixel to the left or right.
int maxAlphaAround(const QImage& image, int x, int y) {
    int alpha = 0;
    for (int dx = -1; dx <= 1; ++dx)
        alpha = std::max(alpha, qAlpha(image.pixel(x + dx, y)));
    return alpha;
}

TEST_F(AreaSelectionViewsTest, DimsAroundTheAreaWithAlternatingMovingAnts) {
    AreaSelectionWindow& w = open();
    AreaSelectionWindowContentView& view = *w.selectionView();
    const QImage idle = renderWidget(view);
    EXPECT_NEAR(qAlpha(idle.pixel(20, 20)), 128, 2) << "dimmed outside";
    EXPECT_EQ(qAlpha(idle.pixel(400, 300)), 0) << "clear inside";
    // Along the top border the dashes alternate white and black, 12 points each.
    const auto borderColour = [](const QImage& image, int x) { return qRed(image.pixel(x, 149)); };
    // Counts the nearly opaque pixels of row 149, just above the area's top edge at 150. The 380
    // pixels should split into about 190 of each colour; the margins leave room for cut-off dashes
    // at the ends.
    int whites = 0, blacks = 0;
    for (int x = 210; x < 590; ++x)
        (borderColour(idle, x) > 200 ? whites : blacks) += qAlpha(idle.pixel(x, 149)) > 200 ? 1 : 0;
    EXPECT_NEAR(whites, blacks, 30);
    EXPECT_GT(whites, 150);
    // Half a period later every dash has moved onto the other colour.
    for (int i = 0; i < 8; ++i)
        view.animateOneStep();
    // Eight steps make 12 points, so one step moves the dashes by 1.5. White and black together
    // repeat after 24 points, which makes 12 the shift that swaps the colours.
    EXPECT_EQ(view.currentPhase(), 12.0f);
    const QImage later = renderWidget(view);
    // Samples 52 positions, 7 points apart. Up to 4 may keep their colour, since a sample can fall
    // on the edge of a dash.
    int flipped = 0;
    for (int x = 220; x < 580; x += 7)
        flipped += (borderColour(idle, x) > 200) != (borderColour(later, x) > 200) ? 1 : 0;
    EXPECT_GE(flipped, 48);
    // A step repaints the band around the border, not the screen.
    EXPECT_TRUE(view.animationRegion().contains(QPoint(400, 149)));
    EXPECT_FALSE(view.animationRegion().contains(QPoint(400, 300)));
    EXPECT_FALSE(view.animationRegion().contains(QPoint(20, 20)));
}

TEST_F(AreaSelectionViewsTest, HandlesHideWhileResizingAndCornerSquaresShowWhileMoving) {
    AreaSelectionWindow& w = open();
    AreaSelectionWindowContentView& view = *w.selectionView();
    // The right-middle handle reaches beyond the border line.
    EXPECT_GT(qAlpha(renderWidget(view).pixel(605, 300)), 200);
    // The area's bottom edge is at y = 450 in the widget, so this point is its lower-right corner.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(600, 450));
    ASSERT_EQ(view.clickedHandle(), AreaHandle::LowerRight);
    EXPECT_TRUE(w.currentlyDragging());
    EXPECT_FALSE(w.inspectorPanel()->isVisible());
    EXPECT_TRUE(w.magnificationWindow()->isVisible());
    // The mouse has not moved yet and the area still ends at x = 600, so this pixel shows the
    // plain dimming once the handle is gone.
    EXPECT_NEAR(qAlpha(renderWidget(view).pixel(605, 300)), 128, 2) << "no handles while resizing";
    QTest::mouseMove(&view, QPoint(400, 350));
    // The upper-left corner stays fixed. The dragged corner at widget y 350 is 600 - 350 = 250
    // from below, and the top stays at 450, which leaves a height of 200; the width is 400 - 200.
    EXPECT_EQ(w.recordRect(), Rect(200, 250, 200, 200));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(400, 350));
    EXPECT_FALSE(w.currentlyDragging());
    EXPECT_TRUE(w.inspectorPanel()->isVisible());
    EXPECT_FALSE(w.magnificationWindow()->isVisible());

    // Moving: grey 48-point squares on the four corners of (200, 250, 200, 200).
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(300, 250));
    ASSERT_EQ(view.clickedHandle(), AreaHandle::Inside);
    const QImage moving = renderWidget(view);
    // In widget pixels the area now covers x 200 to 400 and y 150 to 350. The squares are centred
    // on the corners, so their sides lie 24 points away: 200 - 24 = 176 and 400 + 24 = 424.
    EXPECT_GT(maxAlphaAround(moving, 176, 350), 230) << "left side of the lower-left square";
    EXPECT_GT(maxAlphaAround(moving, 424, 150), 230) << "right side of the upper-right square";
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(300, 250));
}

TEST_F(AreaSelectionViewsTest, FieldsFilterTypingAndFitWhenEditingEnds) {
    AreaSelectionWindow& w = open();
    QLineEdit& width = *w.field(RecordAreaField::Width);
    width.setFocus();
    // Without selecting the old text first, the typed digits would be added to it instead of
    // replacing it.
    width.selectAll();
    QTest::keyClicks(&width, "-25");
    EXPECT_EQ(width.text(), "25");
    width.selectAll();
    QTest::keyClicks(&width, "5000");
    // The upper limit of 4000 applies during typing and does not depend on the screen, which is
    // only 800 wide.
    EXPECT_EQ(width.text(), "4000");
    width.selectAll();
    QTest::keyClicks(&width, "12");
    // A number below the minimum may stand while it is being typed, as more digits could follow.
    // It is raised to 40 when editing ends; the signal is sent by hand because no Return key is
    // pressed.
    emit width.editingFinished();
    EXPECT_EQ(w.recordWidth(), 40);
    EXPECT_EQ(w.selectionView()->selectedRect(), Rect(200, 150, 40, 300));

    QLineEdit& x = *w.field(RecordAreaField::X);
    x.setFocus();
    x.selectAll();
    QTest::keyClicks(&x, "790");
    emit x.editingFinished();
    // The area is 40 wide by now, so the largest x that keeps it on the screen is 800 - 40 = 760.
    EXPECT_EQ(w.recordXPosition(), 760) << "kept on the screen";
    EXPECT_EQ(x.text(), "760");
}

TEST_F(AreaSelectionViewsTest, StartCancelAndTheDisplayChooser) {
    AreaSelectionWindow& single = open();
    std::vector<std::string> counted;
    single.setStatisticsCounter([&](const std::string& key) { counted.push_back(key); });
    // The source number selects the key that is counted when recording starts; here 3 gives the
    // hot key entry checked below.
    single.setSourceIdentifierForStats(3);
    EXPECT_FALSE(single.displayChooser()->isEnabled());
    QLineEdit& height = *single.field(RecordAreaField::Height);
    height.setFocus();
    height.selectAll();
    QTest::keyClicks(&height, "100");
    // Starting takes a number typed but not confirmed.
    single.startRecord();
    EXPECT_EQ(delegate.starts, 1);
    EXPECT_EQ(single.recordHeight(), 100);
    EXPECT_EQ(counted, std::vector<std::string>{"Record_FixedArea_HotKey"});
    EXPECT_FALSE(single.inspectorPanel()->isVisible());

    // This destroys the first window, so "single" must not be used below. The new window has no
    // source number set, which is why its start adds nothing to the counted keys.
    AreaSelectionWindow& two = open(2);
    two.setStatisticsCounter([&](const std::string& key) { counted.push_back(key); });
    EXPECT_TRUE(two.displayChooser()->isEnabled());
    EXPECT_EQ(two.displayChooser()->itemText(1).toStdString(), "800 x 600, 24 bits, at 800, 0")
        << "no product name, no brackets";
    emit two.displayChooser()->activated(1);
    // Choosing a display passes its index to the delegate, which is asked to show the selection
    // there.
    EXPECT_EQ(delegate.reshows, std::vector<int>{1});
    two.cancelRecord();
    EXPECT_EQ(delegate.cancels, 1);
    two.startRecord();
    // The one start of the first window is included in this count.
    EXPECT_EQ(delegate.starts, 2);
    EXPECT_EQ(counted.size(), 1u) << "an unknown source counts nothing";
    two.closeSelection();
    two.startRecord();
    EXPECT_EQ(delegate.starts, 2) << "a closed selection tells nothing";
}

TEST_F(AreaSelectionViewsTest, PresetsAndRatiosAreKeptInTheDefaults) {
    // One usable preset and one entry of the wrong type, stored before the window opens so that it
    // finds them there.
    PlistArray stored = {
        PropertyList::dictionary(
            {{"name", PropertyList("Small")}, {"rect", PropertyList("{{-1, -1}, {320, 200}}")}}),
        PropertyList("garbage"),
    };
    ASSERT_TRUE(defaults->set("CustomRecordingPresets", PropertyList(stored)));
    AreaSelectionWindow& w = open();
    ASSERT_EQ(w.attributes().customSettings().size(), 1u);
    w.setFromPresetTag(1000, 0);
    // The preset's origin of -1, -1 does not move the area: it stays at (200, 150) and takes over
    // just the size of 320 x 200.
    EXPECT_EQ(w.recordRect(), Rect(200, 150, 320, 200));
    w.savePreset("", true);
    std::optional<PlistArray> written = defaults->arrayForKey("CustomRecordingPresets");
    ASSERT_TRUE(written);
    // The two entries are the loaded preset and the one just saved; a third would mean the wrong
    // entry had been carried along.
    EXPECT_EQ(written->size(), 2u) << "the malformed entry is not written back";

    w.manageAspectRatios();
    w.addNewAspectRatio();
    ASSERT_EQ(w.aspectRatioTable()->rowCount(), 1);
    // The second number divides the first, so zero is turned down and the cell goes back to 1.
    // With 2 in the first cell the ratio becomes 2 / 1 = 2, shown as "2:1".
    w.aspectRatioTable()->item(0, 1)->setText("0");
    EXPECT_EQ(w.aspectRatioTable()->item(0, 1)->text(), "1") << "refused";
    w.aspectRatioTable()->item(0, 0)->setText("2");
    w.manageAspectRatiosDone();
    EXPECT_EQ(w.attributes().aspectRatio(), 2);
    EXPECT_EQ(defaults->arrayForKey("CustomAspectRatios")->size(), 1u);
    EXPECT_EQ(w.aspectRatioChooser()->currentText(), "2:1");
}

// A fake screen: red, with a green pixel at its lower-left corner.
QImage fakeScreenPart(const Rect& r) {
    QImage image(int(r.width()), int(r.height()), QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    // Image rows run downwards while the rectangle's y runs upwards, so the screen's lowest row is
    // the last row of the image.
    if (r.minX() == 0 && r.minY() == 0) image.setPixel(0, image.height() - 1, qRgb(0, 255, 0));
    return image;
}

TEST(AreaSelectionMagnifier, ASpotAtFactor3AtTheScreensCornerGrabsOnlyItsNeighbourhood) {
    // The grabber below writes to both variables through references, so they are declared before
    // the view and outlive it.
    std::vector<Rect> asked;
    int calls = 0;
    AreaSelectionMagnificationView view(nullptr, Size{1920, 1080}, [&](const std::vector<Rect>& rects) {
        ++calls;
        std::vector<QImage> parts;
        for (const Rect& r : rects) {
            asked.push_back(r);
            parts.push_back(fakeScreenPart(r));
        }
        return parts;
    });
    view.setMagnificationCenter(Point{0, 0});
    const QImage image = renderWidget(view);
    // From the middle to the edge of the view are about 100 pixels, or 33.3 screen points at
    // factor 3, so 35 points are enough. The part starts at 0, 0 because nothing is requested
    // beyond the screen.
    EXPECT_EQ(asked, std::vector<Rect>{Rect(0, 0, 35, 35)});
    // The corner pixel, three times as large, just above and right of the middle.
    EXPECT_EQ(image.pixel(101, 98), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(104, 98), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(101, 95), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(150, 50), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(50, 150), qRgb(0, 0, 0)) << "beyond the screen";

    asked.clear();
    view.setMagnificationRect(Rect(100, 100, 300, 200));
    renderWidget(view);
    EXPECT_EQ(asked.size(), 4u) << "one small part per corner";
    EXPECT_EQ(calls, 2) << "all parts of one drawing in one go";
    // Bounds the cost of a drawing: no part may exceed 52 x 52 points, however large the selected
    // area is.
    for (const Rect& r : asked)
        EXPECT_LE(r.width() * r.height(), 52.0 * 52.0);
}

TEST(AreaSelectionMagnifier, TheWindowIsPlacedByItsLowerLeftCorner) {
    auto* view = new AreaSelectionMagnificationView(nullptr, Size{1920, 1080}, nullptr);
    AreaSelectionMagnificationWindow window(view, nullptr);
    EXPECT_EQ(window.size(), QSize(240, 250));
    window.setFrameOrigin(Point{100, 200}, 1080);
    // Qt places a window by its top-left corner, counted from the top. A lower edge 200 above the
    // bottom of a 1080-point screen and a height of 250 give y = 630.
    EXPECT_EQ(window.pos(), QPoint(100, 1080 - 200 - 250));
    EXPECT_EQ(view->pos(), QPoint(20, 20));
}

} // namespace
