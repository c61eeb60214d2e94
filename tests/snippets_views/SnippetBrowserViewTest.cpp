// The snippet browser's widgets on the offscreen platform: the grid's pixels where the geometry
// puts them, a disabled item drawn at half opacity that neither plays nor takes clicks, a built-in
// preview scrubbed under the pointer and back to its still, the naming sheet's OK rule, and the
// insert popover's choices with Return as OK.

#include "document/CompositionDocument.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/SharedMediaManager.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetManager.h"
#include "snippets/SnippetPreviewPipeline.h"
#include "snippets/views/SnippetGridItemView.h"
#include "snippets/views/SnippetGridView.h"
#include "snippets/views/SnippetItemInsertPopover.h"
#include "snippets/views/SnippetNamingSheet.h"
#include "snippets/views/SnippetsPopoverViewController.h"
#include "support/ProcessEventsUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

// Drives the browser's widgets with hand-made pointer and key events and judges them by grabbed
// pixels, counters and callback results. Small helpers build flat pictures, classify a pixel and
// send the events, while two small classes feed the grid its sections and count what an item
// reports. The fixture joins a document, a window controller, a snippet catalog and the popover
// under one temporary folder for the tests that need the built-in snippets. Items and preview
// pictures turn up while the event loop runs, so those tests pump events until a condition holds
// before they look.
QImage solidPicture(QColor color, int width = 230, int height = 129) {
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(color);
    return picture;
}

// The limits leave room for colour rounding but turn away a half-opaque red: over a backdrop of
// 240 it comes out near 248, 120, 120, and its green and blue miss the limit of 60.
bool isRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

// Delivers the event to the widget at once, without the window system. The position is in the
// widget's own coordinates, and Leave ignores it.
void sendPointer(QWidget& widget, QEvent::Type type, QPointF at) {
    if (type == QEvent::Enter) {
        QEnterEvent enter(at, widget.mapTo(widget.window(), at), widget.mapToGlobal(at));
        QApplication::sendEvent(&widget, &enter);
    } else if (type == QEvent::Leave) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    } else {
        // No button is held, and Qt passes such a move on only to a widget with mouse tracking, so
        // the tests that rely on it also need the tracking to be on.
        QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
    }
}

// Two sections of red pictures: five items, then one.
class RedSections final : public SnippetGridDataSource {
public:
    std::size_t numberOfSectionsInGrid() override { return 2; }
    std::string identifierForSection(std::size_t index) override { return index == 0 ? "five" : "one"; }
    std::string titleOfSectionWithID(const std::string& id) override { return id; }
    std::size_t numberOfItemsInSectionWithID(const std::string& id) override { return id == "five" ? 5 : 1; }
    // Makes a new view without a parent on every call and keeps no pointer to it, so the source
    // has nothing to delete.
    SnippetGridItemView* viewForSectionWithID(const std::string&, std::size_t index) override {
        auto* view = new SnippetGridItemView;
        view->setTitle("Item " + std::to_string(index));
        view->setImage(solidPicture(Qt::red, 64, 36));
        return view;
    }
};

TEST(SnippetGridViews, TheGridDrawsEachPictureInItsCell) {
    // Declared before the grid so that it is destroyed after it; the grid holds a pointer to it
    // until the end of the test.
    RedSections source;
    SnippetGridView grid;
    grid.setDataSource(&source);
    grid.reloadData();
    grid.resize(520, grid.heightForWidth(520));
    // Each section is a 36-point header, rows of 170 and 10 more. At 520 wide, two columns put
    // five items in three rows, 36 + 3 * 170 + 10 = 556, and the single item in one, 36 + 170 + 10
    // = 216.
    ASSERT_EQ(grid.height(), 556 + 216);
    EXPECT_EQ(grid.numberOfColumns(), 2u);
    const QImage shown = grid.grab().toImage();
    // The probes sit on cell centres: columns of 260 have theirs at 130 and 390, and the third row
    // lies two rows below the first, 116 + 2 * 170 = 456. With five items, the cell at (390, 456)
    // stays empty.
    struct Probe {
        int x, y;
        bool red;
        const char* what;
    };
    // Cells of the first section start under its 36-point header; the second section at 556.
    for (const Probe p :
         {Probe{130, 116, true, "first cell"}, Probe{390, 116, true, "second column"},
          Probe{130, 456, true, "third row"}, Probe{390, 456, false, "no sixth item"},
          Probe{260, 116, false, "the gap between columns"}, Probe{130, 20, false, "the header"},
          Probe{130, 556 + 116, true, "the second section's cell"}}) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(isRed(shown.pixel(p.x, p.y)), p.red) << std::hex << shown.pixel(p.x, p.y);
    }
    // The columns stay 260 wide, 780 / 3, so the first section loses a row and becomes 36 + 2 *
    // 170 + 10 = 386 high, while the second keeps its 216.
    grid.resize(780, grid.heightForWidth(780));
    EXPECT_EQ(grid.numberOfColumns(), 3u);
    // A width of 780 holds three columns: five items take two rows.
    EXPECT_EQ(grid.height(), 386 + 216);
    grid.setDataSource(nullptr);
}

class CountingRenderer final : public SnippetPreviewRenderer {
public:
    void mouseEnteredPreview(SnippetGridItemView&) override { ++entered; }
    void mouseExitedPreview(SnippetGridItemView&) override { ++exited; }
    void previewPointerMoved(SnippetGridItemView&, double) override { ++moved; }
    void previewNeeded(SnippetGridItemView&) override { ++needed; }
    int entered = 0, exited = 0, moved = 0, needed = 0;
};

TEST(SnippetGridViews, ADisabledItemDrawsAtHalfOpacityAndTakesNoClick) {
    // Lives outside the loop, so its counters add up over the enabled and the disabled pass.
    CountingRenderer renderer;
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        SnippetGridItemView view;
        view.resize(240, 160);
        view.setTitle("Zoom");
        view.setLivePreview(&renderer);
        view.setStill(solidPicture(Qt::red));
        view.setSnippetEnabled(enabled);
        int clicks = 0;
        view.setClickHandler([&](SnippetGridItemView&) { ++clicks; });
        // Grabbed before any pointer event, so this pixel can only come from the still. The blue
        // live frame further down makes the two pictures easy to tell apart.
        const QPoint centre = view.contentRect().center();
        const QRgb still = view.grab().toImage().pixel(centre);
        EXPECT_EQ(isRed(still), enabled) << std::hex << still;
        if (!enabled) {
            EXPECT_GT(qGreen(still), 60) << "half the red over the backdrop";
        }
        sendPointer(view, QEvent::Enter, centre);
        sendPointer(view, QEvent::MouseMove, centre + QPoint(20, 0));
        // Handed over while the pointer is inside, to both items alike: the enabled one switches
        // to it, and the disabled one has to keep drawing its still.
        view.setLiveFrame(solidPicture(Qt::blue));
        EXPECT_EQ(view.drawsLive(), enabled) << "only an enabled item plays";
        const QRgb hovered = view.grab().toImage().pixel(centre);
        EXPECT_EQ(qBlue(hovered) > 200, enabled) << std::hex << hovered;
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre);
        EXPECT_EQ(clicks, enabled ? 1 : 0);
        sendPointer(view, QEvent::Leave, {});
        EXPECT_FALSE(view.drawsLive());
    }
    // One enter and one exit per pass: a disabled item still reports the pointer to its renderer,
    // though it does not play.
    EXPECT_EQ(renderer.entered, 2) << "the browser decides what a disabled item does";
    EXPECT_EQ(renderer.exited, 2);
}

class SnippetBrowserView : public ::testing::Test {
protected:
    // Both the window and the browser get the document before the popover's view is made and
    // shown.
    SnippetBrowserView() {
        registerVisualObjectClasses();
        document->setSharedMediaManager(&media);
        window.setDocument(document.get());
        browser.setDocument(document.get());
        view = browser.popoverView();
        view->show();
    }
    // The order matters: the browser lets go of its resources before its view is deleted, and the
    // window drops the document before that is torn down. The view is the fixture's to delete.
    ~SnippetBrowserView() override {
        browser.freeResources();
        delete view;
        window.setDocument(nullptr);
        document->tearDown();
        fs::remove_all(folder);
    }

    // Pumps events until the grid has the item, and gives null if it never turns up in time, so
    // callers assert on the result before they use it.
    SnippetGridItemView* item(const std::string& identifier) {
        SnippetGridItemView* found = nullptr;
        processEventsUntil(
            [&] { return (found = browser.grid()->itemWithIdentifier(identifier)) != nullptr; });
        return found;
    }

    // The members depend on their order: the media manager and the catalog take their paths from
    // the folder, and the browser is built from the window and the catalog. The process id keeps
    // test processes that run side by side out of each other's folders.
    fs::path folder = fs::temp_directory_path() / ("snippet-browser-view-" + std::to_string(::getpid()));
    SharedMediaManager media{folder / "tmp"};
    SnippetManager catalog{folder / "support"};
    std::unique_ptr<CompositionDocument> document = CompositionDocument::makeNewDocument();
    CompositionMainWindowController window;
    SnippetsPopoverViewController browser{window, catalog};
    QWidget* view = nullptr;
};

TEST_F(SnippetBrowserView, APreviewScrubsUnderThePointerAndGoesBackToItsStill) {
    SnippetGridItemView* ticker = item("ticker_0");
    ASSERT_TRUE(ticker);
    ASSERT_TRUE(processEventsUntil([&] { return !ticker->still().isNull(); }));
    EXPECT_FALSE(ticker->isSpinning());
    // Has to be over 2, since 2.0 is the time an item rests at; a shorter animation could not be
    // scrubbed on both sides of it.
    const double end = browser.previews()->maximumTime("ticker_0").value_or(0);
    ASSERT_GT(end, 2);
    const QRect content = ticker->contentRect();
    const QImage still = ticker->grab().toImage();
    struct Step {
        double fraction;
        double time;
    };
    for (const Step step : {Step{0, 0}, Step{0.5, 0.5 * end}, Step{1, end}}) {
        SCOPED_TRACE(step.fraction);
        // The time follows the pointer's share of the width, counted to the last pixel inside: for
        // a content 201 wide, the three steps land 0, 100 and 200 pixels in. The first step is an
        // Enter, so entering alone must already set the time.
        const QPointF at(content.x() + step.fraction * (content.width() - 1), content.center().y());
        sendPointer(*ticker, step.fraction == 0 ? QEvent::Enter : QEvent::MouseMove, at);
        EXPECT_NEAR(ticker->animationTime(), step.time, 1e-9);
    }
    ASSERT_TRUE(processEventsUntil([&] { return ticker->drawsLive() && ticker->grab().toImage() != still; }))
        << "the last frame shows under the right edge";
    sendPointer(*ticker, QEvent::Leave, {});
    EXPECT_EQ(ticker->animationTime(), 2.0);
    EXPECT_EQ(ticker->grab().toImage(), still) << "the still again once the pointer leaves";

    // Without a video track the zoom is disabled: the pointer does not play it.
    SnippetGridItemView* zoom = item("zoom_");
    ASSERT_TRUE(zoom);
    EXPECT_FALSE(zoom->isSnippetEnabled());
    // The same events that scrubbed the ticker leave this item at its resting time of 2.0.
    sendPointer(*zoom, QEvent::Enter, zoom->contentRect().center());
    sendPointer(*zoom, QEvent::MouseMove, zoom->contentRect().center() + QPoint(30, 0));
    EXPECT_EQ(zoom->animationTime(), 2.0);
}

TEST_F(SnippetBrowserView, TheSearchFieldFiltersTheGrid) {
    ASSERT_TRUE(item("text_0"));
    // The two words differ in case, and the grid is checked without pumping events, so the filter
    // must ignore case and act within setText.
    browser.searchField()->setText("fancy DARK");
    ASSERT_EQ(browser.grid()->numberOfSections(), 2u);
    EXPECT_EQ(browser.grid()->allItems().size(), 2u);
    browser.searchField()->clear();
    // The whole built-in catalog; the number has to follow when a built-in snippet is added or
    // removed.
    EXPECT_EQ(browser.grid()->allItems().size(), 42u);
}

TEST(SnippetNamingSheets, OKTakesANameOfThreeCharactersOrMore) {
    // The outer optional tells whether the sheet has answered at all, the inner one whether it
    // gave a name or was cancelled.
    std::optional<std::optional<std::string>> answer;
    auto* sheet = new SnippetNamingSheet([&](std::optional<std::string> name) { answer = name; }, nullptr);
    QPointer<SnippetNamingSheet> alive(sheet);
    sheet->begin();
    EXPECT_EQ(sheet->nameField()->text(), "New Snippet");
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    // Length counts after trimming: "  ab  " has six characters but only two that matter, while "
    // My Clip " keeps seven.
    for (const auto& [text, enabled] : std::vector<std::pair<QString, bool>>{
             {"ab", false}, {"  ab  ", false}, {"", false}, {"abc", true}, {" My Clip ", true}}) {
        SCOPED_TRACE(text.toStdString());
        sheet->nameField()->setText(text);
        EXPECT_EQ(sheet->okButton()->isEnabled(), enabled);
    }
    sheet->nameField()->setText("ab");
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_FALSE(answer) << "Return does not take a name OK refuses";
    sheet->nameField()->setText("Lower Third");
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::optional<std::string>("Lower Third"));
    EXPECT_TRUE(processEventsUntil([&] { return alive.isNull(); })) << "the sheet goes when done";

    // Emptied so that the assertion after Escape can only be met by the second sheet's own answer.
    answer.reset();
    auto* cancelled =
        new SnippetNamingSheet([&](std::optional<std::string> name) { answer = name; }, nullptr);
    cancelled->begin();
    QTest::keyClick(cancelled->nameField(), Qt::Key_Escape);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

TEST(SnippetInsertPopovers, TheModeShowsTheTransitionFieldsAndReturnInserts) {
    std::vector<SnippetInsertChoice> inserted;
    SnippetItemInsertPopover popover([&](const SnippetInsertChoice& choice) { inserted.push_back(choice); });
    // Needed for the visibility checks: a child of a window that is not shown reports itself as
    // not visible.
    popover.show();
    EXPECT_TRUE(popover.overlayButton()->isChecked());
    EXPECT_FALSE(popover.transitionField()->isVisible());
    EXPECT_EQ(popover.transitionField()->value(), 0.5);
    EXPECT_TRUE(popover.okButton()->isDefault());
    QTest::keyClick(popover.okButton(), Qt::Key_Return);
    popover.insertButton()->setChecked(true);
    EXPECT_TRUE(popover.transitionField()->isVisible());
    EXPECT_TRUE(popover.leaveSpaceBox()->isVisible());
    popover.leaveSpaceBox()->setChecked(true);
    // Sent to the spin box rather than the button, so Return has to reach OK from the field as
    // well. The popover stays usable after each OK, which lets one instance give all three
    // choices.
    QTest::keyClick(popover.transitionField(), Qt::Key_Return);
    popover.leaveSpaceBox()->setChecked(false);
    QTest::keyClick(popover.okButton(), Qt::Key_Enter);
    ASSERT_EQ(inserted.size(), 3u);
    EXPECT_EQ(inserted[0].mode, SnippetInsertMode::Overlay);
    // Zero although the field holds 0.5: the transition counts only for an insert that leaves
    // space, as the second choice does.
    EXPECT_EQ(inserted[0].transitionTimeForInsertion(), 0);
    EXPECT_EQ(inserted[1].mode, SnippetInsertMode::Insert);
    EXPECT_EQ(inserted[1].transitionTimeForInsertion(), 0.5);
    EXPECT_EQ(inserted[2].transitionTimeForInsertion(), 0) << "no space left: no transition";
}

} // namespace
} // namespace vtl::test
