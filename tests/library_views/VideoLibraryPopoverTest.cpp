/*
 * Drives the video library popover inside the test process against a real folder that holds a
 * synthetic recording, a movie made by ffmpeg and an empty package. The fixture hands the popover
 * its library, its defaults and a counting beep, and puts in a preview factory that notes paths
 * instead of playing them. A test opens the popover through the window's menu action, waits until
 * the rows have their data, and then works the table, the search field or the quick look. The
 * registration and the factory outlive a single test, so TearDown has to replace them while the
 * fixture they point into still exists.
 */
#include "LibraryViewsSupport.h"
#include "library/views/LibraryPopovers.h"
#include "library/views/LibraryVideoPopoverViewController.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "recorder/synthetic/SyntheticRecording.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::test::processEventsUntil;

namespace {

// Stands for the program's players: a label that remembers what it plays.
class FakePreviewPlayer : public LibraryPreviewPlayer {
public:
    FakePreviewPlayer(std::string path, std::vector<std::string>& opened, bool& playing)
        : label_(new QLabel(QString::fromStdString(path)))
        , playing_(playing) {
        // The label has already copied the text, because members are initialised before the body
        // runs; only now may the path be moved away.
        opened.push_back(std::move(path));
    }
    ~FakePreviewPlayer() override {
        // Once widget() has handed the label out, its taker has to delete it. A player whose
        // widget was never asked for still owns the label and frees it here.
        if (!handedOut_) delete label_;
    }
    QWidget* widget() override {
        handedOut_ = true;
        return label_;
    }
    void setPlaying(bool playing) override { playing_ = playing; }

private:
    QLabel* label_;
    // Refers to the fixture's flag, so a test can still read the last state after the player
    // itself is gone.
    bool& playing_;
    bool handedOut_ = false;
};

// A library of a recording package made now, a movie and a broken package, in that order of age.
class VideoLibraryPopoverTest : public ::testing::Test {
protected:
    // Builds the files first, then the library that reads them, and registers the popover last,
    // because the services hold plain pointers to the library and the defaults.
    void SetUp() override {
        folder = test::scratchFolder("video-popover");
        fs::create_directories(folder / "Library");
        SyntheticRecordingSettings settings;
        settings.screen.width = 160;
        settings.screen.height = 90;
        settings.screen.movingRectSize = 16;
        settings.framesPerSecond = 5;
        settings.seconds = 1;
        settings.encodeThreads = 1;
        fs::create_directories(folder / "Library/Zeta demo.vistrelRecord");
        ASSERT_TRUE(
            writeSyntheticRecording((folder / "Library/Zeta demo.vistrelRecord").string(), settings).ok());
        // The path is in single quotes because the shell would otherwise split "alpha talk.mov" at
        // its space. ffmpeg must be on the PATH; a result other than 0 ends the set-up.
        ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=160x90:d=2:r=10 '" +
                               (folder / "Library/alpha talk.mov").string() + "'")
                                  .c_str()),
                  0);
        // An empty folder with a package's extension: it is one of the three rows that open()
        // waits for, but adding it only beeps.
        fs::create_directories(folder / "Library/Broken.vistrelRecord");
        defaults = std::make_unique<UserDefaults>(folder / "defaults.plist");
        library = std::make_unique<VTLRecordingsLibraryController>(
            [this] { return folder / "Library"; }, VTLRecordingsLibraryController::Timing{0.05, 0.2, 0.1});
        LibraryPopoverServices services;
        services.recordings = library.get();
        services.defaults = defaults.get();
        services.beep = [this] { ++beeps; };
        registerLibraryPopovers(services);
        // The factory captures the fixture and passes out references to its members, so it must
        // not stay installed after the test.
        setLibraryPreviewFactory([this](const std::string& path) {
            return std::make_unique<FakePreviewPlayer>(path, previewed, playing);
        });
    }
    void TearDown() override {
        // The window goes first, and an open popover with it, while the library, the defaults and
        // the player's flag are still there to be used.
        fixture.reset();
        setLibraryPreviewFactory({});
        registerLibraryPopovers();
        // Lets events that are still queued run before the library they may concern is destroyed.
        test::processEventsFor(20);
        library.reset();
        std::error_code error;
        // With an error code the removal does not throw, so a folder that cannot be deleted does
        // not fail the test.
        fs::remove_all(folder, error);
    }

    // Opens the popover from the menu and waits until every item's data is there.
    LibraryVideoPopoverViewController* open() {
        fixture->window->actionFor(WindowCommand::ShowVideoLibrary)->trigger();
        auto* popover = dynamic_cast<LibraryVideoPopoverViewController*>(
            fixture->controller().popovers().currentController());
        if (!popover) return nullptr;
        // SetUp made three entries, so fewer rows mean that the folder has not been read
        // completely yet. The data is awaited as well, since the tests compare names and dates
        // that belong to it.
        const bool listed = processEventsUntil(
            [&] {
                if (popover->showingMovieEntries().size() != 3) return false;
                for (const auto& row : popover->showingMovieEntries())
                    if (row->needsToQueryData()) return false;
                return true;
            },
            20000);
        // Null stands both for a popover that did not open and for rows that did not fill in time,
        // which is why callers assert on it before going on.
        return listed ? popover : nullptr;
    }

    std::vector<std::string> names(const LibraryVideoPopoverViewController& popover) {
        std::vector<std::string> shown;
        for (const auto& row : popover.showingMovieEntries())
            shown.push_back(row->displayName());
        return shown;
    }

    // Gives the position in the order shown at this moment, or -1 when the name is filtered out or
    // absent. Sorting and searching move rows, so a result should not be kept across either.
    int rowOf(const LibraryVideoPopoverViewController& popover, const std::string& name) {
        for (std::size_t row = 0; row < popover.showingMovieEntries().size(); ++row)
            if (popover.showingMovieEntries()[row]->displayName() == name) return int(row);
        return -1;
    }

    // Declared first, so it is built before the window fixture below and destroyed after it.
    test::QtMainLoopScope mainLoop;
    fs::path folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<VTLRecordingsLibraryController> library;
    std::unique_ptr<test::LibraryWindowFixture> fixture = std::make_unique<test::LibraryWindowFixture>();
    // Holds one path for each player the factory made, in the order they were asked for; its size
    // tells whether a step made a new one.
    std::vector<std::string> previewed;
    bool playing = false;
    int beeps = 0;
};

} // namespace

// The preference and the search text are changed while the popover is open, and the names are read
// straight afterwards without running the event loop. The rows must therefore be reordered and
// filtered within the call itself.
TEST_F(VideoLibraryPopoverTest, ListsTheLibraryWhileOpenSortedByThePreference) {
    EXPECT_TRUE(library->recordings().empty()) << "nobody follows the library yet";
    LibraryVideoPopoverViewController* popover = open();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(library->folderWatchIsRunning());
    // This order ignores case. Compared by character code, "Broken" (B is 66) and "Zeta demo" (Z
    // is 90) would both come before "alpha talk" (a is 97).
    const std::vector<std::string> byName = {"alpha talk", "Broken", "Zeta demo"};
    struct Case {
        std::int64_t index;
        std::vector<std::string> expected;
    };
    // The order of age is whatever the file system says; name order is known.
    std::vector<std::string> oldest = names(*popover);
    std::sort(oldest.begin(), oldest.end(), [&](const std::string& a, const std::string& b) {
        return popover->showingMovieEntries()[std::size_t(rowOf(*popover, a))]->creationDate() <
               popover->showingMovieEntries()[std::size_t(rowOf(*popover, b))]->creationDate();
    });
    // Index 7 must give the same name order as 0. Index 1 is checked as oldest first and 2 as
    // newest first; their empty lists are not compared, as the dates come from the file system.
    for (const Case& c : {Case{0, byName}, Case{7, byName}, Case{1, {}}, Case{2, {}}}) {
        ASSERT_TRUE(defaults->set(documentSortIndexKey, PropertyList(c.index)).ok());
        const std::vector<std::string> shown = names(*popover);
        if (c.index == 1 || c.index == 2) {
            // Only neighbours are compared, and equal dates pass, since entries made in quick
            // succession may share one.
            for (std::size_t i = 1; i < shown.size(); ++i) {
                const auto& rows = popover->showingMovieEntries();
                if (c.index == 1)
                    EXPECT_LE(rows[i - 1]->creationDate(), rows[i]->creationDate());
                else
                    EXPECT_GE(rows[i - 1]->creationDate(), rows[i]->creationDate());
            }
        } else {
            EXPECT_EQ(shown, c.expected) << c.index;
        }
    }
    // Back to name order, so that the list can be compared with byName once the search is cleared.
    ASSERT_TRUE(defaults->set(documentSortIndexKey, PropertyList(0)).ok());
    // Capitals find the lower-case "demo" in "Zeta demo", so the search ignores case too.
    popover->searchField()->setText("DEMO");
    EXPECT_EQ(names(*popover), std::vector<std::string>{"Zeta demo"});
    // A text of blanks alone counts as no search, and all three rows return.
    popover->searchField()->setText("  ");
    EXPECT_EQ(names(*popover), byName);

    // Closing lets go of the library: it stops watching the folder.
    fixture->controller().closeCurrentPopover();
    EXPECT_FALSE(library->folderWatchIsRunning());
}

TEST_F(VideoLibraryPopoverTest, SpaceOpensTheQuickLookAndDownMovesTheRowUnderIt) {
    LibraryVideoPopoverViewController* popover = open();
    ASSERT_NE(popover, nullptr);
    VTLQuickLookTableView* table = popover->moviesTable();
    // Space previews the selected row, so one has to be selected before the key is sent.
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_NE(popover->quickLookWindow(), nullptr);
    EXPECT_EQ(popover->quickLookRow(), std::optional<int>(0));
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_EQ(previewed[0], popover->showingMovieEntries()[0]->path().string());
    EXPECT_TRUE(playing);
    // Keys in the quick look: Down reaches the table, which moves the row under it.
    QWidget* content = popover->quickLookWindow()->focusWidget();
    ASSERT_NE(content, nullptr);
    QTest::keyClick(content, Qt::Key_Down);
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 1);
    EXPECT_EQ(popover->quickLookRow(), std::optional<int>(1));
    // A second path shows that moving the row made a new player for row 1; the one for row 0 was
    // not reused.
    ASSERT_EQ(previewed.size(), 2u);
    EXPECT_EQ(previewed[1], popover->showingMovieEntries()[1]->path().string());
    QTest::keyClick(popover->quickLookWindow()->focusWidget(), Qt::Key_Space);
    EXPECT_EQ(popover->quickLookWindow(), nullptr);
    EXPECT_FALSE(playing);
    // Space in the table toggles too; Escape in the quick look closes it.
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_NE(popover->quickLookWindow(), nullptr);
    QTest::keyClick(popover->quickLookWindow()->focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(popover->quickLookWindow(), nullptr);
    EXPECT_TRUE(fixture->controller().popovers().hasPopover()) << "only the quick look closed";
}

// Calls the double-click handler with an index directly, so the clicked row and the selected row
// can differ.
TEST_F(VideoLibraryPopoverTest, DoubleClickAddsTheClickedRowAndBrokenOnesBeep) {
    LibraryVideoPopoverViewController* popover = open();
    ASSERT_NE(popover, nullptr);
    // The container belongs to the document, so this reference stays good after the popover has
    // closed.
    CompositionObjectsContainer& container = *fixture->document.objectsContainer();
    // Below the rows: nothing, even with a row selected.
    popover->moviesTable()->selectRow(0);
    // An invalid index is what a view reports for a point below its last row. It is ignored
    // without a beep, unlike the broken package that follows.
    popover->movieTableDoubleClicked(QModelIndex());
    EXPECT_TRUE(container.allObjects().empty());
    EXPECT_EQ(beeps, 0);
    popover->movieTableDoubleClicked(popover->moviesTable()->model()->index(rowOf(*popover, "Broken"), 0));
    EXPECT_TRUE(container.allObjects().empty());
    EXPECT_EQ(beeps, 1);
    // A time other than 0 shows that the new object starts at the current time and not at the
    // beginning.
    fixture->controller().setCurrentTime(1.5);
    // Adding closes the popover (the composition's objects changed): it is not touched afterwards.
    popover->movieTableDoubleClicked(
        popover->moviesTable()->model()->index(rowOf(*popover, "alpha talk"), 0));
    ASSERT_FALSE(container.allObjects().empty());
    EXPECT_DOUBLE_EQ(container.allObjects()[0]->startTime(), 1.5);
}

TEST_F(VideoLibraryPopoverTest, RowsDragOutAsMoviePaths) {
    LibraryVideoPopoverViewController* popover = open();
    ASSERT_NE(popover, nullptr);
    QAbstractItemModel* model = popover->moviesTable()->model();
    // The model gives up ownership of the mime data it creates, so the test has to free it.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(0, 0)}));
    ASSERT_TRUE(data);
    const QByteArray bytes = data->data("dragType_Movie");
    // The view only points into the byte array, which must therefore live until the list has been
    // parsed.
    Result<PropertyList> list =
        PropertyList::fromBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    ASSERT_TRUE(list.ok());
    // The payload is a list of path strings with one entry for each dragged row, here just row 0.
    ASSERT_EQ(list.value().count(), 1u);
    EXPECT_EQ(*list.value().at(0)->stringValue(), popover->showingMovieEntries()[0]->path().string());
    EXPECT_EQ(data->urls().size(), 1);
}
