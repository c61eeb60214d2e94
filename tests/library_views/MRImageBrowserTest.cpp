/*
 * Shows an image browser in a real widget and checks its pixels, selection, drops, keys and
 * handling of broken files. Painting asks for the pictures on screen and the event loop delivers
 * them, so the waits below paint again in each round until every picture has loaded or failed.
 * Most tests use a decoder that makes coloured pictures from their path; the last one runs the
 * thumbnail decoder on files. One source object serves as both data source and delegate and
 * records what the browser reports.
 */
#include "LibraryViewsSupport.h"
#include "library/ImageBrowserPaintPlan.h"
#include "library/LibraryThumbnails.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <fstream>
#include <sys/stat.h>

using namespace vtl;
using vtl::test::grabViewport;
using vtl::test::processEventsUntil;

namespace {

// Accepts every drag that carries file URLs.
class AcceptingDropTarget : public MRImageBrowserDraggingDelegate {
public:
    Qt::DropAction draggingEntered(MRImageBrowser&, const QMimeData& data) override {
        return data.hasUrls() ? Qt::CopyAction : Qt::IgnoreAction;
    }
    bool performDragOperation(MRImageBrowser& browser, const QMimeData&) override {
        // Read during the drop, because the browser forgets the index once the drop is over.
        droppedAt = browser.currentDragDestinationIndex();
        return true;
    }
    std::optional<std::size_t> droppedAt;
};

class MRImageBrowserTest : public ::testing::Test {
protected:
    MRImageBrowserTest() {
        browser = std::make_unique<MRImageBrowser>(test::colourDecoder(), nullptr);
        browser->resize(600, 400);
        browser->setItemWidth(80);
        // The browser works with the address of source, and reads paths from it again whenever it
        // asks for items.
        browser->setDataSource(&source);
        browser->setDelegate(&source);
    }

    // Shows the items and waits until every one on screen has loaded or failed.
    void showItems(std::vector<std::string> paths) {
        source.paths = std::move(paths);
        browser->reloadData();
        browser->show();
        // A failed ASSERT returns from this helper only, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(processEventsUntil([&] {
            // Grabbing paints the viewport, which is what requests the visible pictures; without
            // it nothing would be loaded.
            grabViewport(*browser);
            // Starts at 0, 0 and so assumes an unscrolled browser. Items below the viewport are
            // not waited for.
            const Rect visible(0, 0, browser->viewport()->width(), browser->viewport()->height());
            for (std::size_t index : imageBrowserIndexesMeeting(browser->layout(), visible))
                if (!browser->loader().image(source.paths[index]) &&
                    !browser->loader().hasFailed(source.paths[index]))
                    return false;
            return true;
        }));
    }

    // The centre of an item's cell in viewport pixels.
    QPoint centreOf(std::size_t index) const {
        // Cell rects are in content coordinates, so the scroll offset is taken off; for an item
        // scrolled out of view the point lies outside the viewport.
        const Rect cell = browser->rectForIndex(index);
        return QPoint(int(cell.midX()), int(cell.midY()) - browser->verticalScrollBar()->value());
    }

    // Members are destroyed in reverse order: the browser first, then the source it points to, and
    // the main loop last.
    test::QtMainLoopScope mainLoop;
    test::TestBrowserSource source;
    std::unique_ptr<MRImageBrowser> browser;
};

// Compares each channel on its own; the tolerance absorbs small differences from scaling and
// blending.
bool near(QRgb a, QColor b, int tolerance = 8) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

} // namespace

TEST_F(MRImageBrowserTest, CellsShowSelectionFittedShadowedImagesAndPlaceholders) {
    // "bad" has no colon, so the decoder fails and item 1 keeps its placeholder.
    ASSERT_NO_FATAL_FAILURE(showItems({"red:160x90", "bad", "blue:90x160"}));
    browser->setSelectedIndexes({2});
    const QImage shown = grabViewport(*browser);

    // The wide red picture fills the image area's width, centred, with a shadow under it.
    const Rect red = browser->imageRectForIndex(0);
    EXPECT_TRUE(near(shown.pixel(int(red.midX()), int(red.midY())), Qt::red));
    EXPECT_TRUE(near(shown.pixel(int(red.midX()), int(red.minY()) - 3), Qt::white)) << "above: no shadow";
    const QRgb underneath = shown.pixel(int(red.midX()), int(red.maxY()) + 1);
    // White and the red picture both have 255 in the red channel, so a value under 250 can be
    // neither of them; the lower bound rules out a solid dark edge.
    EXPECT_LT(qRed(underneath), 250) << "the shadow falls below the picture";
    EXPECT_GT(qRed(underneath), 100);

    // The failed item keeps its dashed placeholder: dark on the outline, white inside.
    const Rect placeholder = browser->layout().placeholderRectForIndex(1);
    // Counts dark pixels along the outline's top row: more than 10 means there is a line, and more
    // than 10 fewer than the width means it has gaps.
    int dark = 0;
    for (int x = int(placeholder.minX()); x < int(placeholder.maxX()); ++x)
        if (qGray(shown.pixel(x, int(placeholder.minY()))) < 160) ++dark;
    EXPECT_GT(dark, 10);
    EXPECT_LT(dark, int(placeholder.width()) - 10) << "dashed, not solid";
    EXPECT_TRUE(near(shown.pixel(int(placeholder.midX()), int(placeholder.midY())), Qt::white));

    // The selected tall picture sits on the selection colour, which shows beside it.
    const Rect blue = browser->imageRectForIndex(2);
    EXPECT_TRUE(near(shown.pixel(int(blue.midX()), int(blue.midY())), Qt::blue));
    // The tall picture leaves the sides of its cell free, so a point 12 pixels in from the corner
    // shows the background. Item 0 is in the same row, which is why the check after this can reuse
    // this cell's top.
    const Rect cell = browser->rectForIndex(2);
    EXPECT_TRUE(
        near(shown.pixel(int(cell.minX()) + 12, int(cell.minY()) + 12), browser->selectionColor(), 20));
    EXPECT_TRUE(
        near(shown.pixel(int(browser->rectForIndex(0).minX()) + 12, int(cell.minY()) + 12), Qt::white))
        << "an unselected cell has no selection";
}

TEST_F(MRImageBrowserTest, ImagesGivenReadyAreDrawnWithoutTheLoader) {
    ASSERT_NO_FATAL_FAILURE(showItems({"ready:one", "ready:two"}));
    EXPECT_EQ(browser->loader().queuedCount(), 0u);
    EXPECT_FALSE(browser->loader().isLoading("ready:one"));
    const Rect image = browser->imageRectForIndex(1);
    // The source hands over a picture 30 pixels wide; it is enlarged to fit the image area of an
    // 80 wide item.
    EXPECT_EQ(image.width(), 68);
    EXPECT_TRUE(near(grabViewport(*browser).pixel(int(image.midX()), int(image.midY())), Qt::magenta));
}

TEST_F(MRImageBrowserTest, DropsShowTheInsertionBarOnlyWhileTheDelegateAccepts) {
    ASSERT_NO_FATAL_FAILURE(showItems({"red:80x80", "green:80x80", "blue:80x80"}));
    AcceptingDropTarget target;
    browser->setDraggingDelegate(&target);
    QMimeData refused;
    refused.setText("words");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/x.png")});
    // The refused data comes first, so an index left over from an accepted drag cannot hide a
    // mistake.
    for (QMimeData* data : {&refused, &files}) {
        // Past the middle of item 1, so the drop would go between items 1 and 2, at index 2.
        const QPoint at = centreOf(1) + QPoint(30, 0); // the right half of the second cell
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(browser->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // Qt sends moves only to a widget that accepted the enter event, and the test keeps to
        // that.
        if (enter.isAccepted()) QApplication::sendEvent(browser->viewport(), &move);
        const bool accepts = data == &files;
        EXPECT_EQ(browser->currentDragDestinationIndex().has_value(), accepts);
        if (!accepts) continue;
        EXPECT_EQ(browser->currentDragDestinationIndex(), std::optional<std::size_t>(2));
        // The bar stands left of the third cell, in the highlight colour.
        const QImage shown = grabViewport(*browser);
        const Rect third = browser->rectForIndex(2);
        const QColor highlight = browser->palette().color(QPalette::Active, QPalette::Highlight);
        EXPECT_TRUE(near(shown.pixel(int(third.minX()), int(third.midY())), highlight, 40));
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(browser->viewport(), &drop);
        EXPECT_EQ(target.droppedAt, std::optional<std::size_t>(2));
        // The drop ends the drag, so the index is cleared and the bar goes with it.
        EXPECT_FALSE(browser->currentDragDestinationIndex());
    }
}

TEST_F(MRImageBrowserTest, ClicksKeysAndDoubleClicksReachSelectionAndDelegate) {
    // Widths run from 40 to 119, so each path, which is also the item's ID, is different.
    std::vector<std::string> paths;
    for (int i = 0; i < 80; ++i)
        paths.push_back("gray:" + std::to_string(40 + i) + "x40");
    ASSERT_NO_FATAL_FAILURE(showItems(paths));
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(3));
    EXPECT_EQ(browser->selectedIndexes(), IndexSet{3});
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(5));
    EXPECT_EQ(browser->selectedIndexes(), (IndexSet{3, 5}));
    // Selects item 8 alone, which is where the arrow keys below start from.
    QTest::mouseDClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(8));
    // A double click ends with its release; popovers asked for while a button is held wait for it.
    QTest::mouseRelease(browser->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(8));
    EXPECT_EQ(source.doubleClicked, std::vector<std::size_t>{8});
    // Down past the rows on screen scrolls the item into view.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(browser.get(), Qt::Key_Down);
    // Seven items fit in a row, so five rows down from 8 is 8 + 35 = 43.
    EXPECT_EQ(browser->selectedIndexes(), IndexSet{8 + 5 * 7});
    EXPECT_GT(browser->verticalScrollBar()->value(), 0);
    // Keys that are not the browser's go to the delegate and on to the window.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(browser.get(), &escape);
    // The delegate's keyPressed() returns false, so the event stays unaccepted and can travel on.
    EXPECT_FALSE(escape.isAccepted());
    EXPECT_EQ(source.keys, std::vector<int>{Qt::Key_Escape});
    // A click beside the items clears the selection.
    browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum());
    // Eleven full rows hold 77 of the 80 items, so the last row has three and its right end is
    // empty once scrolled to the bottom.
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(590, 395));
    EXPECT_TRUE(browser->selectedIndexes().empty());
}

TEST_F(MRImageBrowserTest, BrokenFilesKeepPlaceholdersAndNothingHangs) {
    // The real thumbnail decoder over files that cannot be pictures.
    const std::filesystem::path folder = test::scratchFolder("broken-pictures");
    const std::string good = (folder / "good.png").string();
    // Needs the ffmpeg tool on the path; the broken files below are cut from this good one.
    ASSERT_EQ(std::system(
                  ("ffmpeg -nostdin -v error -y -f lavfi -i color=c=green:s=64x48 -frames:v 1 '" + good + "'")
                      .c_str()),
              0);
    std::ifstream in(good, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(folder / "empty.png");
    std::ofstream(folder / "truncated.png", std::ios::binary) << png.substr(0, png.size() / 2);
    std::ofstream(folder / "text.png") << "not a picture at all";
    // A header claiming 60000 × 60000 pixels (its checksum is not even right).
    std::string huge = png.substr(0, 33);
    // Width is stored at byte 16 and height at byte 20, four bytes each with the highest first:
    // 0xEA60 is 234 * 256 + 96 = 60000.
    for (int at : {16, 20}) {
        huge[std::size_t(at)] = 0;
        huge[std::size_t(at) + 1] = 0;
        huge[std::size_t(at) + 2] = char(0xEA);
        huge[std::size_t(at) + 3] = char(0x60);
    }
    std::ofstream(folder / "huge.png", std::ios::binary) << huge << png.substr(33);
    // Opening a pipe for reading blocks until something writes to it, and nothing here does, so a
    // decoder that simply opened it would hang.
    ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    // deleted.png is never created and stands for a file that has gone.
    const std::vector<std::string> broken = {"empty.png", "truncated.png", "text.png",
                                             "huge.png",  "pipe.jpg",      "deleted.png"};

    MRImageBrowser real(
        [](const std::string& path, const std::atomic<bool>& cancelled) {
            return decodeLibraryThumbnail(path, libraryThumbnailSidePoints, cancelled);
        },
        nullptr);
    real.resize(600, 400);
    real.setItemWidth(80);
    source.paths = {good};
    for (const std::string& name : broken)
        source.paths.push_back((folder / name).string());
    real.setDataSource(&source);
    real.reloadData();
    real.show();
    ASSERT_TRUE(processEventsUntil(
        [&] {
            // Unlike showItems() this waits for every path, not just the visible ones; the seven
            // items fit on screen at this size.
            grabViewport(real);
            for (const std::string& path : source.paths)
                if (!real.loader().image(path) && !real.loader().hasFailed(path)) return false;
            return true;
        },
        20000));
    EXPECT_NE(real.loader().image(good), nullptr);
    // Starts at 1 because item 0 is the good picture.
    for (std::size_t i = 1; i < source.paths.size(); ++i)
        EXPECT_TRUE(real.loader().hasFailed(source.paths[i])) << source.paths[i];
    // Painting again asks for nothing more: failures wait for the next reload.
    grabViewport(real);
    EXPECT_EQ(real.loader().queuedCount(), 0u);
    real.reloadData();
    // No events run between the reload and this check, so the reload itself must have cleared the
    // failure.
    EXPECT_FALSE(real.loader().hasFailed(source.paths[1]));
    std::filesystem::remove_all(folder);
}
