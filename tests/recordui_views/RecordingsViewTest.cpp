/*
 * Exercises the list of recordings, its tiles and the popovers they open, against a real library
 * over a temporary folder. The fixture joins a library, a hidden window and a view; tests write
 * small packages or movies into the folder, then either let the view find them through the folder
 * watch or place a tile of their own with tileFor(). User requests end in CountingActions, and
 * FakePlayback can take the place of the package player. The library and the movie player answer
 * through the main queue, so a Qt main loop is installed for each fixture test and results are
 * awaited by processing events. The last test only checks date text and needs none of this.
 */
#include "recordui/views/RecordingsView.h"

#include "platform/audio/NullAudioHardware.h"
#include "platform/mainloop/QtMainLoop.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "recordui/VTLRecordingsLibraryController.h"
#include "recordui/views/BrokenRecordingRecordWindowPopoverController.h"
#include "recordui/views/MouseOverPlayButton.h"
#include "recordui/views/MoviePlaybackView.h"
#include "recordui/views/QTMoviePreviewRecordWindowPopoverController.h"
#include "recordui/views/RecordingPreviewRecordWindowPopoverController.h"
#include "recordui/views/RecordingsViewRecordingView.h"
#include "recordui/views/RenameRecordingRecordWindowPopoverController.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QCursor>
#include <QDate>
#include <QDateTime>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vtl;
using vtl::test::processEventsFor;
using vtl::test::processEventsUntil;
namespace fs = std::filesystem;

namespace {

using LibraryItem = VTLRecordingsLibraryControllerRecording;

// Receives what tiles and popovers ask for and carries none of it out. Compositions keep their
// paths because a test checks which item was meant; for the others a count is enough.
struct CountingActions : RecordingActionsTarget {
    void createCompositionForRecording(const Recording& r) override { compositions.push_back(r->path()); }
    void exportRecording(const Recording&) override { ++exports; }
    void deleteRecording(const Recording&, View*) override { ++deletes; }
    void renameRecording(const Recording&, View*) override { ++renames; }
    void revealRecordingInFinder(const Recording&) override { ++reveals; }
    bool recordingIsUsedByUnsavedDocument(const Recording&) const override { return used; }
    std::vector<fs::path> compositions;
    int exports = 0, deletes = 0, renames = 0, reveals = 0;
    // The answer for every recording alike. Set it before a popover or menu is made.
    bool used = false;
};

// A package player that only keeps its state.
struct FakePlayback : RecordingPlaybackView {
    explicit FakePlayback(bool* playingOut)
        : out(playingOut) {}
    // Makes a new widget on every call and keeps no pointer to it, so the caller has to own it.
    QWidget* widget() override { return new QWidget; }
    // Chosen to fill hours, minutes and seconds: 3725.4 = 1 * 3600 + 2 * 60 + 5.4, which the
    // popover shows as 01:02:05 with the fraction dropped.
    double duration() const override { return 3725.4; }
    double currentTime() const override { return time; }
    void setCurrentTime(double seconds) override { time = seconds; }
    bool isPlaying() const override { return playing; }
    void setPlaying(bool p) override {
        playing = p;
        // Copies the state out to a flag of the test, which can still be read after the popover
        // has destroyed this player. The flag must outlive the player; null means nobody is
        // watching.
        if (out) *out = p;
    }
    double time = 0;
    bool playing = false;
    bool* out;
};

// The window owns the view, and the view refers to the library and the actions. Set-up and
// tear-down follow from that: the library is made before the window and goes after it, and the
// main loop surrounds both.
class RecordingsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Popovers closed by an earlier suite go first: a popup window still being taken down
        // would close the first one opened here.
        processEventsFor(100);
        // The library and the movie player answer through the main queue.
        installQtMainLoop();
        // The test's name joins the process id, so each test has a folder of its own and a late
        // file event from one cannot concern the next.
        folder_ =
            fs::temp_directory_path() / ("vistrel-recordings-view-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "Library");
        library_ = std::make_unique<VTLRecordingsLibraryController>(
            [this] { return folder_ / "Library"; }, VTLRecordingsLibraryController::Timing{0.05, 0.2, 0.1});
        window_ = std::make_unique<QWidget>();
        window_->resize(480, 300);
        // The window is the parent and deletes the view; view_ is only a borrowed pointer and
        // dangles once window_ is reset.
        view_ = new RecordingsView(*library_, &actions_, window_.get());
        view_->setGeometry(0, 0, 480, 300);
    }
    void TearDown() override {
        // The factory is shared by the whole process, and one set by a test captures locals that
        // are gone by now. It is cleared before anything else can run and call it.
        setRecordingPackagePlaybackFactory({});
        // Goes before the library, because the view and the tiles inside this window still refer
        // to it.
        window_.reset();
        // Closed popovers and their windows go before the next suite opens its own.
        processEventsFor(100);
        // Released ahead of the folder, so no watch is left to notice the files vanish.
        library_.reset();
        fs::remove_all(folder_);
        // Other suites of this binary serve the main queue themselves.
        uninstallQtMainLoop();
    }

    // Writes one second of 160 by 90 video at 5 frames per second, small enough to encode quickly.
    // The package lands in the library folder itself, so a view that is shown finds it on its own
    // as well. The check is an EXPECT because the fatal ASSERT form cannot be used in a function
    // that returns a value.
    fs::path writePackage(const std::string& name) {
        const fs::path path = folder_ / "Library" / name;
        SyntheticRecordingSettings settings;
        settings.screen.width = 160;
        settings.screen.height = 90;
        settings.screen.movingRectSize = 16;
        settings.screen.changingRectWidth = 32;
        settings.screen.changingRectHeight = 8;
        settings.framesPerSecond = 5;
        settings.seconds = 1;
        settings.encodeThreads = 1;
        fs::create_directories(path);
        EXPECT_TRUE(writeSyntheticRecording(path.string(), settings).ok());
        return path;
    }

    // A recording with its data gathered here and now.
    std::shared_ptr<LibraryItem> queried(const fs::path& path, bool movie = false) {
        auto recording = std::make_shared<LibraryItem>(path, movie);
        // Nobody sets this flag, so the query runs through to its end.
        std::atomic<bool> cancelled{false};
        recording->queryData(cancelled);
        return recording;
    }

    // Builds a tile apart from the grid. It is given the view to work with, but its parent is the
    // window, so it keeps the frame set here and is deleted along with the window. Reparenting
    // also puts it on top of the view it overlaps.
    RecordingsViewRecordingView* tileFor(std::shared_ptr<LibraryItem> recording) {
        auto* tile = new RecordingsViewRecordingView(std::move(recording), view_);
        tile->setParent(window_.get());
        tile->setFrame(Rect(10, 10, 200, 105));
        // A child added to a window that is already visible stays hidden until it is shown itself.
        tile->show();
        return tile;
    }

    // Registering with the library is part of being shown and may come with a later event, so this
    // waits for it.
    void showWindow() {
        window_->show();
        processEventsUntil([&] { return view_->isRegistered(); });
    }

    fs::path folder_;
    CountingActions actions_;
    std::unique_ptr<VTLRecordingsLibraryController> library_;
    std::unique_ptr<QWidget> window_;
    RecordingsView* view_ = nullptr;
};

TEST_F(RecordingsViewTest, EmptyLibraryShowsTheCentredLabelAndRegistersWhileShown) {
    showWindow();
    EXPECT_TRUE(library_->folderWatchIsRunning());
    EXPECT_TRUE(view_->noRecordingsPresentLabel()->isVisible());
    EXPECT_FALSE(view_->scrollView()->isVisible());
    const QRect label = view_->noRecordingsPresentLabel()->geometry();
    // QRect::center() rounds down, which makes the expected row depend on the label's height. In
    // the 300 high view a label 20 high covers rows 140 to 159 with its centre at 149 = 300 / 2 -
    // 1; one 17 high covers 142 to 158 with its centre at 150.
    EXPECT_EQ(label.center().y(), view_->height() / 2 - 1 + (label.height() % 2 ? 1 : 0));
    EXPECT_EQ(label.width(), view_->width());
    window_->hide();
    // Checked without processing events: hiding must unregister at once. With the view gone as
    // delegate, the library stops its watch too.
    EXPECT_FALSE(view_->isRegistered());
    EXPECT_FALSE(library_->folderWatchIsRunning()) << "the last delegate went";
}

TEST_F(RecordingsViewTest, TilesFollowTheLibraryAndSettingsRelayoutOnlyOnChange) {
    writePackage("A.vistrelRecord");
    writePackage("B.vistrelRecord");
    showWindow();
    ASSERT_TRUE(processEventsUntil([&] { return view_->currentlyDisplayedRecordings() == 2; }));
    EXPECT_TRUE(view_->scrollView()->isVisible());
    EXPECT_FALSE(view_->noRecordingsPresentLabel()->isVisible());
    // Baseline for the next two calls, which set the values already in force and must not lay out
    // again. The change to 0 afterwards must cost exactly one layout.
    const int layouts = view_->layoutCount();
    view_->setSorting(view_->sorting());
    view_->setPreviewSize(view_->previewSize());
    EXPECT_EQ(view_->layoutCount(), layouts) << "the same values";
    view_->setPreviewSize(0);
    EXPECT_EQ(view_->layoutCount(), layouts + 1);
    const auto tiles = view_->sortedRecordingViews();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0]->recording()->displayName(), "A");
    EXPECT_EQ(tiles[0]->frame().size.height, 90);

    // The removal reaches the view through the folder watch. The tile for A goes with it, so the
    // pointers in tiles are not used from here on and the remaining tile is fetched again.
    fs::remove_all(folder_ / "Library" / "A.vistrelRecord");
    ASSERT_TRUE(processEventsUntil([&] { return view_->currentlyDisplayedRecordings() == 1; }));
    // A grid shorter than the list starts at its top, not at its bottom.
    const auto* left = view_->sortedRecordingViews().front();
    EXPECT_EQ(left->mapTo(view_->scrollView()->viewport(), QPoint(0, 0)), QPoint(10, 10));
    ASSERT_TRUE(processEventsUntil(
        [&] {
            // Looked up again on every poll, and allowed to be null, because the tile may be
            // replaced while its data is loading. Gathering data takes longer than a layout, hence
            // the explicit limit.
            const auto* tile = view_->recordingViewForPath(folder_ / "Library" / "B.vistrelRecord");
            return tile && !tile->spinnerIsShown();
        },
        10000));
}

TEST_F(RecordingsViewTest, ClickOnALoadingTileOpensNothingButADoubleClickComposes) {
    showWindow();
    const fs::path path = writePackage("Loading.vistrelRecord");
    // This item is never queried, so it stays in the loading state for the whole test.
    auto* tile = tileFor(std::make_shared<LibraryItem>(path, false));
    tile->updateFromRecording();
    EXPECT_TRUE(tile->spinnerIsShown());
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(tile->popoverOpenIsPending());
    // A click normally opens its popover after a delay. Waiting here gives a wrongly scheduled one
    // the time to appear before its absence is checked.
    processEventsFor(300);
    EXPECT_FALSE(tile->currentlyOpenPopoverController());
    QTest::mouseDClick(tile, Qt::LeftButton, {}, QPoint(50, 50));
    // A double click ends with its release; popovers asked for while a button is held wait for it.
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(50, 50));
    // Composing needs only the path, so it works before the data is there.
    ASSERT_EQ(actions_.compositions.size(), 1u);
    EXPECT_EQ(actions_.compositions[0], path);
}

TEST_F(RecordingsViewTest, EachKindOfItemGetsItsPopover) {
    showWindow();
    const fs::path package = writePackage("Package.vistrelRecord");
    // An empty folder with the package extension stands for a damaged recording.
    fs::create_directories(folder_ / "Library" / "Broken.vistrelRecord");
    const fs::path movie = folder_ / "Library" / "Movie.mov";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x90:r=10:d=1 -c:v libx264 "
                           "-preset ultrafast -threads 1 -pix_fmt yuv420p '" +
                           movie.string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // item is queried.
    std::ofstream(folder_ / "Library" / "notes.txt") << "text";

    auto* packageTile = tileFor(queried(package));
    // Called directly to skip the delay that follows a click. The cast gives null both for a
    // popover of another kind and for none at all, so one check covers both.
    packageTile->delayedOpenPopover();
    EXPECT_TRUE(dynamic_cast<RecordingPreviewRecordWindowPopoverController*>(
        packageTile->currentlyOpenPopoverController().get()));
    packageTile->closePopover();

    auto* movieTile = tileFor(queried(movie, true));
    movieTile->delayedOpenPopover();
    auto* moviePopover = dynamic_cast<QTMoviePreviewRecordWindowPopoverController*>(
        movieTile->currentlyOpenPopoverController().get());
    ASSERT_TRUE(moviePopover);
    // The movie is loaded in the background, so playback starts some time after the popover has
    // opened.
    EXPECT_TRUE(processEventsUntil([&] { return moviePopover->playback()->isPlaying(); }, 5000))
        << "plays once loaded";
    // Ten frames at 10 per second last one second.
    EXPECT_EQ(moviePopover->maxTimeLabel()->text(), "00:00:01");
    movieTile->closePopover();

    auto* brokenTile = tileFor(queried(folder_ / "Library" / "Broken.vistrelRecord"));
    brokenTile->delayedOpenPopover();
    auto* broken = dynamic_cast<BrokenRecordingRecordWindowPopoverController*>(
        brokenTile->currentlyOpenPopoverController().get());
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->messageLabel()->text().contains("Broken"));
    brokenTile->closePopover();

    auto* textTile = tileFor(queried(folder_ / "Library" / "notes.txt"));
    textTile->delayedOpenPopover();
    EXPECT_TRUE(dynamic_cast<BrokenRecordingRecordWindowPopoverController*>(
        textTile->currentlyOpenPopoverController().get()))
        << "a file that is no movie is broken";
    textTile->closePopover();
}

TEST_F(RecordingsViewTest, MoviePreviewThatLoadsAfterClosingMakesNoPlayer) {
    showWindow();
    const fs::path movie = folder_ / "Library" / "Late.mov";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x90:r=10:d=1 -c:v libx264 "
                           "-preset ultrafast -threads 1 -pix_fmt yuv420p '" +
                           movie.string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    auto* tile = tileFor(queried(movie, true));
    tile->delayedOpenPopover();
    // Keeps the popover alive after the tile lets go of it, so it can still be asked about its
    // player.
    std::shared_ptr<BaseRecordWindowPopoverController> popover = tile->currentlyOpenPopoverController();
    auto* preview = dynamic_cast<QTMoviePreviewRecordWindowPopoverController*>(popover.get());
    ASSERT_TRUE(preview);
    // Closed before any events are processed, so the answer from loading can only arrive
    // afterwards, during the wait below. It must then find a closed popover and start nothing.
    tile->closePopover();
    processEventsFor(500);
    EXPECT_FALSE(preview->playback()->isPlaying());
}

TEST_F(RecordingsViewTest, MoviePreviewPlaysItsSoundWithThePicture) {
    auto hardware = std::make_shared<NullAudioHardware>();
    // Installed before the preview opens, so its player sends the sound to hardware that the test
    // can read back.
    AudioHardware::setShared(hardware);
    showWindow();
    const fs::path movie = folder_ / "Library" / "Tone.mov";
    // The tone has an amplitude of 0.5, and the check for more than 0.2 leaves room for what
    // encoding does to it. Three seconds are long enough for the pause to come before the clip
    // ends.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x90:r=10:d=3 -f lavfi -i "
                           "aevalsrc='0.5*sin(2*PI*440*t)':d=3 -c:v libx264 -preset ultrafast -threads 1 "
                           "-pix_fmt yuv420p -c:a aac -shortest '" +
                           movie.string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    const auto loudest = [&] {
        // Asks the hardware for 4410 more samples and takes the largest magnitude in the left
        // channel. Silence gives exactly 0, which is why the checks after pausing and closing can
        // compare with 0.0f.
        const NullAudioHardware::RenderedAudio rendered = hardware->render(4410);
        float peak = 0;
        for (const float sample : rendered.left)
            peak = std::max(peak, std::fabs(sample));
        return peak;
    };
    auto* tile = tileFor(queried(movie, true));
    tile->delayedOpenPopover();
    auto* preview = dynamic_cast<QTMoviePreviewRecordWindowPopoverController*>(
        tile->currentlyOpenPopoverController().get());
    ASSERT_TRUE(preview);
    ASSERT_TRUE(processEventsUntil([&] { return preview->playback()->isPlaying(); }, 5000));
    // The sound is asked about on the concrete movie view, not through the general playback
    // interface.
    auto* player = dynamic_cast<MoviePlaybackView*>(preview->playback());
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->hasSound());
    EXPECT_TRUE(player->soundIsPlaying());
    EXPECT_GT(loudest(), 0.2f) << "the tone is heard";

    QTest::mouseClick(preview->playButton(), Qt::LeftButton);
    EXPECT_FALSE(preview->playback()->isPlaying());
    EXPECT_FALSE(player->soundIsPlaying()) << "pausing the picture pauses its sound";
    EXPECT_EQ(loudest(), 0.0f);
    QTest::mouseClick(preview->playButton(), Qt::LeftButton);
    EXPECT_TRUE(player->soundIsPlaying());

    tile->closePopover();
    EXPECT_EQ(loudest(), 0.0f) << "closing stops the sound";
    // The shared hardware outlives the test unless it is taken back. The popover is closed first,
    // so no player is still using it.
    AudioHardware::setShared(nullptr);
}

TEST_F(RecordingsViewTest, PlayButtonDrawsACutOutGlyphAndTogglesPlayback) {
    // With the second argument false nothing is drawn, whatever the third says. With it true, the
    // third picks the triangle or the bars.
    const QImage hidden = MouseOverPlayButton::buttonImage(QSize(120, 60), false, true);
    EXPECT_EQ(qAlpha(hidden.pixel(60, 30)), 0);
    const QImage pause = MouseOverPlayButton::buttonImage(QSize(120, 60), true, false);
    // Disc 10…50; glyph 20…40 with bars at 20…26.7 and 33.3…40.
    EXPECT_GT(qAlpha(pause.pixel(60, 15)), 200) << "the disc";
    // Those spans are measured down the 60 high image. Across its width of 120 everything shifts
    // by 30: the disc covers 40 to 80, the bars 50 to 56.7 and 63.3 to 70. So column 60 is in the
    // gap and column 52 inside the left bar.
    EXPECT_GT(qAlpha(pause.pixel(60, 30)), 200) << "the disc between the bars";
    EXPECT_EQ(qAlpha(pause.pixel(52, 30)), 0) << "a bar is cut out of the disc";
    const QImage play = MouseOverPlayButton::buttonImage(QSize(120, 60), true, true);
    EXPECT_EQ(qAlpha(play.pixel(58, 30)), 0) << "the triangle is cut out";
    EXPECT_EQ(qAlpha(pause.pixel(5, 30)), 0) << "outside the disc";

    bool playing = false;
    // Every package now gets a FakePlayback that reports into the local flag. It is set before the
    // tile opens its popover, since that is when the player is made.
    setRecordingPackagePlaybackFactory(
        [&](const std::string&) { return std::make_unique<FakePlayback>(&playing); });
    showWindow();
    auto* tile = tileFor(queried(writePackage("Long.vistrelRecord")));
    // The pointer far from where the popover opens: the button must not cover the picture.
    const QPoint away = QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(2, 2);
    QCursor::setPos(away);
    processEventsUntil([&] { return QCursor::pos() == away; }, 30);
    tile->delayedOpenPopover();
    auto* preview = dynamic_cast<RecordingPreviewRecordWindowPopoverController*>(
        tile->currentlyOpenPopoverController().get());
    ASSERT_TRUE(preview);
    EXPECT_TRUE(playing) << "starts at once";
    EXPECT_EQ(preview->maxTimeLabel()->text(), "01:02:05");
    MouseOverPlayButton* button = preview->playButton();
    ASSERT_TRUE(processEventsUntil([&] { return button->isVisible(); }, 30));
    EXPECT_FALSE(button->currentlyDraws()) << "shown with the pointer elsewhere";
    // Enter and leave are sent by hand, so the drawing state does not depend on where the system
    // puts the pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->currentlyDraws()) << "the pointer came";
    EXPECT_FALSE(button->drawPlay()) << "pause bars while playing";
    // Clicking switches both the player and the glyph: bars while it plays, the triangle once it
    // is paused.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(button->drawPlay());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(playing);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->currentlyDraws()) << "hidden with the pointer outside";
    tile->closePopover();
    // The flag belongs to the test, so it can be read even if the player went with the popover.
    EXPECT_FALSE(playing) << "closing stops playback";
}

TEST_F(RecordingsViewTest, ItemUsedByAnUnsavedDocumentCannotBeDeletedOrRenamed) {
    actions_.used = true;
    showWindow();
    auto* tile = tileFor(queried(writePackage("Used.vistrelRecord")));
    tile->delayedOpenPopover();
    auto* preview = dynamic_cast<RecordingPreviewRecordWindowPopoverController*>(
        tile->currentlyOpenPopoverController().get());
    ASSERT_TRUE(preview);
    // Export leaves the item untouched and so stays available, while deleting or renaming would
    // pull it from under the open document.
    EXPECT_FALSE(preview->deleteButton()->isEnabled());
    EXPECT_FALSE(preview->renameButton()->isEnabled());
    EXPECT_TRUE(preview->exportButton()->isEnabled());
    // The caller owns the menu it gets back, hence the unique_ptr. The popover disables its delete
    // button, but the menu leaves the entry out altogether; entries are told apart by the
    // RecordingMenuAction value in their data.
    std::unique_ptr<QMenu> menu(tile->menuForEvent());
    for (QAction* action : menu->actions())
        EXPECT_NE(action->data().toInt(), static_cast<int>(RecordingMenuAction::Delete));
    tile->closePopover();
}

TEST_F(RecordingsViewTest, RenamePopoverBeepsAndSaysWhy) {
    showWindow();
    const fs::path clip = writePackage("Clip.vistrelRecord");
    // Puts the name Taken on disk, so the second attempt below runs into an existing package.
    writePackage("Taken.vistrelRecord");
    auto* tile = tileFor(queried(clip));
    auto popover = BaseRecordWindowPopoverController::create<RenameRecordingRecordWindowPopoverController>(
        *library_, tile->recording());
    int beeps = 0;
    // Replaces the audible beep with a counter before the popover is opened.
    popover->setBeep([&] { ++beeps; });
    popover->openAttachedToView(tile);
    ASSERT_TRUE(popover->isOpen());
    QLineEdit* field = popover->newNameTextField();
    EXPECT_EQ(field->text(), "Clip");
    // The old name is selected in full, so typing replaces it.
    EXPECT_EQ(field->selectedText(), "Clip");

    field->setText("");
    // Refused names leave the popover open for another try. The empty one goes through rename()
    // directly, the later ones through the Return key, so both ways in are covered.
    popover->rename();
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(popover->isOpen());

    field->setText("Taken");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(popover->isOpen());
    EXPECT_FALSE(popover->problemLabel()->isHidden());
    EXPECT_FALSE(popover->problemLabel()->text().isEmpty());
    EXPECT_TRUE(fs::exists(clip)) << "nothing replaced";

    // The same popover is still in use after two refusals. Success closes it, and the typed name
    // gets the package extension: Demo becomes Demo.vistrelRecord.
    field->setText("Demo");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(popover->isOpen());
    EXPECT_TRUE(fs::exists(folder_ / "Library" / "Demo.vistrelRecord"));

    // A new popover, since the first one has closed; this one only has to go away on Escape.
    auto again = BaseRecordWindowPopoverController::create<RenameRecordingRecordWindowPopoverController>(
        *library_, tile->recording());
    again->openAttachedToView(tile);
    QTest::keyClick(again->newNameTextField(), Qt::Key_Escape);
    EXPECT_FALSE(again->isOpen());
}

TEST_F(RecordingsViewTest, TilesKeepTheirScaledStrip) {
    showWindow();
    auto* tile = tileFor(queried(writePackage("Strip.vistrelRecord")));
    // grab() paints the tile at once. The first paint scales the strip to the tile's size, and the
    // second must reuse it, so the count stays at 1 until the frame changes size.
    tile->grab();
    tile->grab();
    EXPECT_EQ(tile->stripRenderCount(), 1);
    tile->setFrame(Rect(10, 10, 300, 145));
    tile->grab();
    EXPECT_EQ(tile->stripRenderCount(), 2);
}

TEST(RecordingTileDate, ShortFormsWithoutSecondsAndNumbersForTheCLocale) {
    // Day and month are both 12, so the search for 12 succeeds whichever of them a locale puts
    // first. The seconds, 08, occur nowhere else in the date or time, so finding them would mean
    // that seconds were printed.
    const QDateTime date(QDate(2026, 12, 12), QTime(18, 17, 8));
    EXPECT_EQ(RecordingsViewRecordingView::tileDateText(date, QLocale::c()), "2026-12-12 18:17");
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German)}) {
        const QString text = RecordingsViewRecordingView::tileDateText(date, locale);
        EXPECT_FALSE(text.contains("08")) << text.toStdString() << ": no seconds";
        EXPECT_TRUE(text.contains("12")) << text.toStdString();
    }
}

} // namespace
