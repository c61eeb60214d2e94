/*
 * Drives the record window and the small views it is built from with made-up mouse, menu and
 * dialog input, then reads back geometry, state and rendered pixels. Tests of the whole window go
 * through WindowFixture, which sets a real controller on top of an application that only notes
 * full-screen starts, while the callbacks passed in as RecordWindowActions write into locals of
 * the test. Tests of a single view build just that view and look at its state or at pixels drawn
 * by renderWidget. Effects that arrive later, such as the end of a resize or a chooser going away,
 * are awaited with processEventsUntil before they are checked.
 */
#include "platform/foundation/UserDefaults.h"
#include "recordui/RecordWindowController.h"
#include "recordui/VTLRecordingsLibraryControllerRecording.h"
#include "recordui/views/RecordFullscreenRecordWindowPopoverController.h"
#include "recordui/views/RecordWindow.h"
#include "recordui/views/RecordWindowActionButton.h"
#include "recordui/views/RecordWindowButtonBar.h"
#include "recordui/views/RecordWindowConfigurationPopovers.h"
#include "recordui/views/RecordWindowContainerView.h"
#include "recordui/views/RecordWindowContentView.h"
#include "recordui/views/RecordWindowSubtitleAndAccessoryView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using namespace vtl;
using vtl::test::processEventsUntil;
using vtl::test::renderWidget;
namespace fs = std::filesystem;

namespace {

// Keeps the index of each full-screen start and drops the other requests. It reports idle even
// after a start, so nothing here ever has to be stopped.
struct WindowApplication : RecordWindowApplication {
    void startRecordFullscreen(int index) override { starts.push_back(index); }
    void startRecordSingleWindow(std::uint32_t, const Rect&, std::int64_t, int) override {}
    void startRecordFixedArea(const Rect&, int, bool) override {}
    void setAreaSelectionCurrentlyOpen(bool) override {}
    fs::path storePath() const override { return library; }
    bool recordingStateIsIdle() const override { return true; }
    std::vector<int> starts;
    fs::path library;
};

// A record window over its own defaults file and an empty library.
struct WindowFixture {
    // The process id keeps parallel runs of the binary apart, and remove_all clears what an
    // aborted run with the same id left behind. The name is the same for every fixture in one
    // process, so two of them must not be alive at once: the second would delete the folder of the
    // first.
    explicit WindowFixture(RecordWindowActions actions = {}) {
        folder = fs::temp_directory_path() / ("vistrel-recordwindow-views-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "library");
        // Set before the controller is built, so storePath() names an existing folder whenever it
        // is asked.
        application.library = folder / "library";
        defaults = std::make_unique<UserDefaults>(folder / "defaults.plist");
        controller = std::make_unique<RecordWindowController>(application, *defaults);
        window = std::make_unique<RecordWindow>(*controller, std::move(actions));
    }
    // Tears down from the user to the used: the window refers to the controller, and the
    // controller to the defaults. Member destruction would follow the same order, but only after
    // this body, when the folder holding the defaults file would already be gone.
    ~WindowFixture() {
        window.reset();
        controller.reset();
        defaults.reset();
        fs::remove_all(folder);
    }
    fs::path folder;
    WindowApplication application;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<RecordWindowController> controller;
    std::unique_ptr<RecordWindow> window;
};

// Looks one level deep, at the entries directly inside each menu of the menu bar, and returns the
// first whose text matches exactly. Entries of nested submenus are not found. The result is null
// when nothing matches, so callers assert it before use.
QAction* menuAction(RecordWindow& window, const QString& text) {
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu())
            for (QAction* action : menu->menu()->actions())
                if (action->text() == text) return action;
    return nullptr;
}

// Takes separate points for press and release, in the view's own coordinates. Both events go to
// the same view even when the release point lies outside it, which is how a press that is dragged
// off a button is played.
void clickView(View& view, QPoint press, QPoint release) {
    QTest::mousePress(&view, Qt::LeftButton, {}, press);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, release);
}

TEST(RecordWindowViews, WindowSectionsAndTheRecordingsTitle) {
    WindowFixture f;
    RecordWindow& w = *f.window;
    w.openRecordWindow();
    EXPECT_EQ(w.windowTitle(), "Vistrel 3");
    EXPECT_EQ(w.width(), 650);
    EXPECT_EQ(w.contentView()->width(), 650);
    EXPECT_EQ(w.windowFrameHeight(), 328) << "opens collapsed";
    // The three sections are stacked without gaps: 0 + 200 = 200 is the top of the second, 200 +
    // 86 = 286 the top of the third. Changing one height therefore moves every frame below it.
    EXPECT_EQ(w.recordContainer()->frame(), Rect(0, 0, 650, 200));
    EXPECT_EQ(w.configurationContainer()->frame(), Rect(0, 200, 650, 86));
    EXPECT_EQ(w.recordingsContainer()->frame(), Rect(0, 286, 650, 21));
    EXPECT_EQ(w.recordButtonBar()->buttons().size(), 3u);
    EXPECT_EQ(w.configurationButtonBar()->buttons().size(), 6u);
    EXPECT_EQ(w.recordingsTitle()->expandTriangleState(), ExpandTriangleState::Collapsed);
    EXPECT_FALSE(w.recordingsTitle()->accessoryView()->isVisible()) << "options hidden while collapsed";

    // A click in the middle of the title, 650 / 2 = 325, expands the list. The height changes in
    // an animation, so it may only be read once that has ended; earlier it would be some value
    // between 328 and 578.
    clickView(*w.recordingsTitle(), QPoint(325, 10), QPoint(325, 10));
    ASSERT_TRUE(processEventsUntil([&] { return !w.isResizeAnimating(); }));
    EXPECT_EQ(w.windowFrameHeight(), 578);
    EXPECT_EQ(w.recordingsTitle()->expandTriangleState(), ExpandTriangleState::Expanded);
    EXPECT_TRUE(w.recordingsTitle()->accessoryView()->isVisible());
    EXPECT_TRUE(w.emptyListLabel()->isVisible());
    EXPECT_EQ(f.defaults->integerForKey("RecordWindowLastHeight"), 578);

    // The list options open at their button, once.
    auto* options = w.recordingsTitle()->accessoryView()->findChild<QPushButton*>();
    ASSERT_TRUE(options);
    options->click();
    // Holding the shared pointer keeps this popover alive through the second click, so the
    // comparison afterwards cannot match a new object that happens to get the same address.
    const std::shared_ptr<BaseRecordWindowPopoverController> optionsPopover = w.lastRecordingPopover();
    ASSERT_TRUE(optionsPopover && optionsPopover->isOpen());
    EXPECT_EQ(optionsPopover->currentAttachedView(), w.recordingsTitle()->accessoryView());
    options->click();
    EXPECT_EQ(w.lastRecordingPopover(), optionsPopover);
    optionsPopover->close();

    // The full-screen button opens the screen chooser, whose screen button records; the area
    // button opens the area selection, which records nothing before it is confirmed.
    RecordWindowActionButton* full = w.button(RecordWindowButton::FullScreen);
    RecordWindowActionButton* area = w.button(RecordWindowButton::Area);
    ASSERT_TRUE(full && area);
    EXPECT_TRUE(full->isEnabled());
    EXPECT_TRUE(area->isEnabled());
    clickView(*full, QPoint(10, 10), QPoint(10, 10));
    auto chooser =
        std::dynamic_pointer_cast<RecordFullscreenRecordWindowPopoverController>(w.popovers()->current());
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(chooser->isOpen());
    EXPECT_TRUE(f.application.starts.empty());
    // The chooser's handler is called directly with a button built here, so the test does not
    // depend on finding the chooser's own button on screen. Built with 1 and 1, it has to lead to
    // a start with index 0.
    RecordFullscreenRecordWindowPopoverControllerScreenButton first(1, 1, Size{1920, 1080});
    chooser->recordingButtonPressed(first);
    clickView(*area, QPoint(10, 10), QPoint(10, 10));
    EXPECT_TRUE(f.controller->areaSelectionIsOpen());
    // Checked after both clicks, so it shows two things at once: the chooser's button started one
    // recording, and opening the area selection added none.
    EXPECT_EQ(f.application.starts, (std::vector<int>{0}));
    // Pressed inside, released outside: nothing.
    clickView(*full, QPoint(10, 10), QPoint(full->width() + 20, 10));
    // The release lands 20 points to the right of the button's edge, so the number of starts must
    // stay as it was.
    EXPECT_EQ(f.application.starts.size(), 1u);
}

TEST(RecordWindowViews, ExportingAMovieCopiesItAndCountsTheExport) {
    // Both lists are declared before the fixture and so outlive the window, whose callbacks hold
    // references to them.
    std::vector<std::string> counted;
    std::vector<std::pair<std::string, double>> averaged;
    RecordWindowActions actions;
    actions.countStatistic = [&](const std::string& key) { counted.push_back(key); };
    actions.averageStatistic = [&](const std::string& key, double value) {
        averaged.emplace_back(key, value);
    };
    WindowFixture f(std::move(actions));
    const fs::path movie = f.application.library / "Clip.mov";
    // Makes two seconds of test pattern at 10 frames per second. Since ffmpeg's output is thrown
    // away, its exit status is the one sign of failure, and the test ends here if it is not 0.
    // ffmpeg with libx264 has to be on the path.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x90:r=10:d=2 -c:v libx264 "
                           "-preset ultrafast -threads 1 -pix_fmt yuv420p '" +
                           movie.string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    auto recording = std::make_shared<VTLRecordingsLibraryControllerRecording>(movie, true);
    const std::atomic<bool> cancelled{false};
    // Gathers the movie's data before the export, with a flag that nobody sets. The length
    // reported to the statistics further down belongs to this data.
    recording->queryData(cancelled);
    f.window->openRecordWindow();
    f.window->exportRecording(recording);
    // exportRecording() has to return while its dialog is still open, and the dialog has to be a
    // descendant of the window. A call that blocked until the dialog was answered would never let
    // this line run.
    auto* dialog = f.window->findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->defaultSuffix() == "mov");
    const fs::path copy = f.folder / "Copy.mov";
    dialog->selectFile(QString::fromStdString(copy.string()));
    // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
    // No events are processed after accept(), so the copy must be complete by the time it returns.
    EXPECT_EQ(fs::file_size(copy), fs::file_size(movie));
    EXPECT_EQ(counted, (std::vector<std::string>{"Recording_Export_File_RecordWindow"}));
    // The expected value is the clip's length in seconds: 20 frames at 10 per second make 2.
    EXPECT_EQ(averaged, (std::vector<std::pair<std::string, double>>{
                            {"Recording_Export_VideoTimeLength_RecordWindow", 2}}));
}

TEST(RecordWindowViews, RecordingMenuFollowsTheStateAndCloseAsksTheApplication) {
    bool idle = true;
    int stops = 0, pauses = 0, closes = 0;
    RecordWindowActions actions;
    actions.pauseResume = [&] { ++pauses; };
    actions.stop = [&] { ++stops; };
    actions.closeRequested = [&] { ++closes; };
    // Reads the local through a reference, so the loop below can switch the state under the
    // window; refresh() then makes the menu follow.
    actions.isIdle = [&] { return idle; };
    actions.isPaused = [] { return false; };
    WindowFixture f(actions);
    RecordWindow& window = *f.window;
    QAction* record = menuAction(window, "Record Full Screen");
    QAction* pause = menuAction(window, "Pause/Resume");
    QAction* stop = menuAction(window, "Stop Recording");
    ASSERT_TRUE(record && pause && stop);
    EXPECT_TRUE(record->shortcut().isEmpty()) << "the global keys serve";
    // The order matters: the loop ends with idle false, which leaves Stop and Pause enabled. A
    // disabled QAction ignores trigger(), so with the two states swapped the counts after the loop
    // would stay 0.
    for (const bool state : {true, false}) {
        idle = state;
        window.refresh();
        EXPECT_EQ(record->isEnabled(), state);
        EXPECT_EQ(pause->isEnabled(), !state);
        EXPECT_EQ(stop->isEnabled(), !state);
    }
    stop->trigger();
    pause->trigger();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(pauses, 1);
    window.show();
    // Closing only passes the request on through closeRequested. The window must refuse the close
    // itself, or it would be hidden by the next check.
    window.close();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(window.isVisible()) << "the application decides whether it goes";
}

// The window choosers shown now.
std::vector<QWidget*> shownWindowChoosers() {
    std::vector<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->findChild<QWidget*>("SingleWindowSelection"))
            shown.push_back(widget);
    return shown;
}

// The hot key pressed twice: the chooser it opened stays the only one; once closed, the key opens
// a new one.
TEST(RecordWindowViews, TheWindowChooserAskedForAgainIsTheOneAlreadyOpen) {
    WindowFixture f;
    f.window->recordSingleWindow(3);
    ASSERT_TRUE(processEventsUntil([] { return shownWindowChoosers().size() == 1; }));
    QWidget* first = shownWindowChoosers().front();
    f.window->recordSingleWindow(3);
    // A different argument must not open a second chooser either.
    f.window->recordSingleWindow(1);
    EXPECT_EQ(shownWindowChoosers(), std::vector<QWidget*>{first});

    first->close();
    ASSERT_TRUE(processEventsUntil([] { return shownWindowChoosers().empty(); }));
    f.window->recordSingleWindow(3);
    EXPECT_TRUE(processEventsUntil([] { return shownWindowChoosers().size() == 1; }));
    // Choosers are found among all top-level widgets of the process, so one left open here would
    // be counted by any later test that looks for them.
    for (QWidget* chooser : shownWindowChoosers())
        chooser->close();
    EXPECT_TRUE(processEventsUntil([] { return shownWindowChoosers().empty(); }));
}

TEST(RecordWindowViews, SubtitleCountTriangleAndClicks) {
    RecordWindowSubtitleView title;
    title.setFrame(Rect(0, 0, 300, 20));
    title.setText("Recordings");
    EXPECT_EQ(title.displayedString(), "Recordings");
    // A count of 0 is shown as well. Only a title that was never given a count appears without the
    // brackets.
    title.setDisplayCount(0);
    EXPECT_EQ(title.displayedString(), "Recordings (0)");

    // Without an action the title does not react.
    clickView(title, QPoint(150, 10), QPoint(150, 10));
    EXPECT_FALSE(title.mouseIsDown());
    int clicks = 0;
    title.setAction([&] { ++clicks; });
    // The title is 20 high, so a release at y = 40 is outside while one at y = 12 is inside.
    // Moving a little between press and release still counts as a click.
    clickView(title, QPoint(150, 10), QPoint(150, 40));
    EXPECT_EQ(clicks, 0) << "released outside: only the press ends";
    EXPECT_FALSE(title.mouseIsDown());
    clickView(title, QPoint(150, 10), QPoint(150, 12));
    EXPECT_EQ(clicks, 1);

    // The triangle sits left of the centred text: dark there only with a state.
    auto triangleInk = [&] {
        const QImage image = renderWidget(title);
        int ink = 0;
        // Counts pixels more than half opaque in the 110 leftmost of 300 columns; faint
        // antialiased edges do not count. The first call, without a state, has to give 0, which
        // proves that the centred text stays out of these columns. Ink found later can then only
        // come from the triangle.
        for (int x = 0; x < 110; ++x)
            for (int y = 0; y < 20; ++y)
                if (qAlpha(image.pixel(x, y)) > 128) ++ink;
        return ink;
    };
    EXPECT_EQ(triangleInk(), 0);
    title.setExpandTriangleState(ExpandTriangleState::Collapsed);
    EXPECT_GT(triangleInk(), 20);
    title.setExpandTriangleState(ExpandTriangleState::Expanded);
    EXPECT_GT(triangleInk(), 20);
}

TEST(RecordWindowViews, ContainerPaintsItsTintAndHairlines) {
    struct Case {
        int style;
        int white; // the grey level in the middle
    };
    // Each style has its own grey, and the hairlines are expected relative to it rather than as
    // fixed values.
    for (const Case c : {Case{0, 246}, Case{1, 244}, Case{2, 242}}) {
        RecordWindowContainerView container(c.style);
        container.setFrame(Rect(0, 0, 40, 20));
        container.setHasLineAtTop(true);
        container.setHasLineAtBottom(true);
        const QImage image = renderWidget(container);
        EXPECT_NEAR(qRed(image.pixel(20, 10)), c.white, 1) << c.style;
        // The line may fall on either of the two outermost rows, so the darker one is taken. It is
        // an eighth darker than the tint: for style 0 that is 246 * 0.875 = 215.25, give or take 2
        // for rounding.
        EXPECT_NEAR(std::min(qRed(image.pixel(20, 0)), qRed(image.pixel(20, 1))), c.white * 0.875, 2)
            << "top hairline";
        EXPECT_NEAR(std::min(qRed(image.pixel(20, 18)), qRed(image.pixel(20, 19))), c.white * 0.875, 2)
            << "bottom hairline";
    }
}

// A mask button alone in a window of its own.
struct MaskButton {
    // The mask is solid black, so an untinted icon pixel is fully opaque with no blue in it, and
    // blue can only come from the hover tint. The host becomes the button's parent and deletes it.
    // The action captures this, so the struct has to stay where it was built.
    MaskButton() {
        QImage mask(32, 32, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::black);
        button = new RecordWindowActionButton;
        button->setIconMask(mask);
        button->setAction([this](RecordWindowActionButton&) { ++clicks; });
        host.resize(60, 60);
        button->setParent(&host);
        button->setFrame(Rect(0, 0, 60, 60));
    }
    // Renders the button afresh on each call, so the pixel shows the current state. The point is
    // in the middle column of the 60 wide button, at a height the icon covers.
    QRgb iconPixel() { return renderWidget(*button).pixel(30, 20); }
    QWidget host;
    RecordWindowActionButton* button = nullptr;
    int clicks = 0;
};

TEST(RecordWindowViews, DisabledButtonDrawsAtHalfStrengthWithoutHoverOrClicks) {
    MaskButton b;
    EXPECT_EQ(qAlpha(b.iconPixel()), 255);
    // Called directly, this tints the icon although the host window was never shown. A real enter
    // event first has to pass the check for an active window, which the next test covers.
    b.button->mouseEntered();
    EXPECT_GT(qBlue(b.iconPixel()), 200) << "hover tints the mask";
    b.button->mouseExited();

    b.button->setEnabled(false);
    // Half of 255 is 127.5, and the tolerance takes up the rounding.
    EXPECT_NEAR(qAlpha(b.iconPixel()), 128, 2);
    b.button->mouseEntered();
    EXPECT_EQ(qBlue(b.iconPixel()), 0) << "no tint while disabled";
    clickView(*b.button, QPoint(30, 30), QPoint(30, 30));
    EXPECT_EQ(b.clicks, 0);
    // The same click at the same point counts once the button is enabled again, so the 0 before
    // came from the disabled state and not from a miss.
    b.button->setEnabled(true);
    clickView(*b.button, QPoint(30, 30), QPoint(30, 30));
    EXPECT_EQ(b.clicks, 1);
}

TEST(RecordWindowViews, NoHoverWhileTheWindowIsNotKey) {
    MaskButton b;
    // Never shown, so never the active window.
    QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), QPointF(30, 30));
    // sendEvent() delivers at once, so the state can be checked without processing events.
    QApplication::sendEvent(b.button, &enter);
    EXPECT_FALSE(b.button->mouseIsInside());
}

TEST(RecordWindowViews, SequencePlaysBackFromWhereTheHoverLeftIt) {
    RecordWindowActionButton button;
    // Only the index is examined, so the pixels of the 21 frames are left unset.
    std::vector<QImage> frames(21, QImage(8, 8, QImage::Format_ARGB32_Premultiplied));
    button.setIconImageSequence(frames);
    button.mouseEntered();
    // No events are processed here, so the button's own timer cannot add ticks. Nine calls bring
    // the index from 0 to 9, well short of the last frame, 20.
    for (int i = 0; i < 9; ++i)
        button.imageSequenceTimerFired();
    EXPECT_EQ(button.currentImageSequenceIndex(), 9);
    button.mouseExited();
    // Leaving neither jumps to the start nor finishes the sequence: the next tick steps from 9 to
    // 8. After that the real timer runs it down to 0 and stops.
    button.imageSequenceTimerFired();
    EXPECT_EQ(button.currentImageSequenceIndex(), 8);
    ASSERT_TRUE(processEventsUntil([&] { return !button.imageSequenceIsPlaying(); }));
    EXPECT_EQ(button.currentImageSequenceIndex(), 0);
}

TEST(RecordWindowViews, BarIgnoresADuplicateAndTakesTheKeyOpacity) {
    RecordWindowButtonBar bar;
    // With 1.0 for the pointer outside the bar, the multiplier alone decides the result: 1.0 * 0.5
    // = 0.5 while the window is not key, and 1.0 once it is.
    bar.setButtonOpacityWhenMouseOutsideBar(1.0);
    bar.setButtonOpacityMultiplierWhenWindowIsInactive(0.5);
    auto* button = new RecordWindowActionButton;
    bar.addButton(button);
    bar.addButton(button);
    EXPECT_EQ(bar.buttons().size(), 1u);
    bar.didChangeKeyWindowState(false);
    EXPECT_DOUBLE_EQ(button->alphaValue(), 0.5);
    bar.didChangeKeyWindowState(true);
    EXPECT_DOUBLE_EQ(button->alphaValue(), 1.0);
}

} // namespace
