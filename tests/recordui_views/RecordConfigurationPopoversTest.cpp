/*
 * Opens the record window's configuration popovers and their preview views as real widgets and
 * checks what they draw, store and report. The popover tests start from a PopoverSettings, create
 * a controller over it, open it at the anchor and then act through its widgets and methods.
 * Screens, cameras, sounds and audio devices come from callbacks that the tests install before
 * opening. Some results are there when a call returns, others arrive through the event loop and
 * are awaited with processEventsUntil, so the place of each wait is part of what is tested.
 */
#include "platform/capture/Camera.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/View.h"
#include "recordui/RecordWindowController.h"
#include "recordui/views/AudioConfigurationRecordWindowPopoverController.h"
#include "recordui/views/CameraPreviewView.h"
#include "recordui/views/DesktopConfigurationRecordWindowPopoverController.h"
#include "recordui/views/MouseClickPreviewView.h"
#include "recordui/views/MouseConfigurationRecordWindowPopoverController.h"
#include "recordui/views/MouseVisualizationPreviewView.h"
#include "recordui/views/RecordFullscreenRecordWindowPopoverController.h"
#include "recordui/views/TimerConfigurationRecordWindowPopoverController.h"
#include "recordui/views/iSightConfigurationRecordWindowPopoverController.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vtl;
using vtl::test::processEventsFor;
using vtl::test::processEventsUntil;
using vtl::test::renderWidget;
namespace fs = std::filesystem;

namespace {

// Settings of their own for one test.
struct PopoverSettings {
    // Declare this first in a test: locals are destroyed in reverse order, so popover handles
    // declared later let go before the destructor runs the events and frees the settings.
    PopoverSettings() {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name together keep test programs running side by side, and the tests
        // of one program, out of each other's settings.
        folder = fs::temp_directory_path() /
                 ("vistrel-configpopover-" + std::to_string(::getpid()) + "-" + info->name());
        // A process id can come round again, so a folder left by an aborted run is emptied first
        // and every test begins without stored values.
        fs::remove_all(folder);
        fs::create_directories(folder);
        defaults = std::make_unique<UserDefaults>(folder / "defaults.plist");
        window.resize(200, 100);
        // The window becomes the Qt parent and deletes the anchor, so the raw pointer needs no
        // delete and is valid as long as the window.
        anchor = new View(Rect{10, 10, 40, 40});
        anchor->setParent(&window);
        window.show();
    }
    ~PopoverSettings() {
        // Popovers let go of their controllers once their closing events have run.
        processEventsFor(50);
        // The settings object goes before its folder, so that it never outlives the place its file
        // lives in.
        defaults.reset();
        fs::remove_all(folder);
    }
    fs::path folder;
    std::unique_ptr<UserDefaults> defaults;
    // A button in a shown window for the popovers to open at.
    QWidget window;
    View* anchor = nullptr;
};

// Keeps the index of each screen asked to be recorded and ignores the other requests, so a test
// can tell what a click started without recording anything.
struct ConfigurationApplication : RecordWindowApplication {
    void startRecordFullscreen(int screenIndex) override { fullscreen.push_back(screenIndex); }
    void startRecordFixedArea(const Rect&, int, bool) override {}
    void startRecordSingleWindow(std::uint32_t, const Rect&, std::int64_t, int) override {}
    void setAreaSelectionCurrentlyOpen(bool) override {}
    std::filesystem::path storePath() const override { return {}; }
    bool recordingStateIsIdle() const override { return true; }
    std::vector<int> fullscreen;
};

// The tolerance counts per channel and includes its ends: 128 with tolerance 2 accepts 126 to 130.
// Alpha is not looked at.
bool isColour(QRgb pixel, int r, int g, int b, int tolerance = 8) {
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

// Whether some pixel of the row span is mostly of that primary (blue: 2, red: 0).
bool rowHasTint(const QImage& image, int y, int x0, int x1, int channel) {
    // The span is half open, so x1 itself is not read; the coordinates are image pixels, already
    // multiplied by the device pixel ratio.
    for (int x = x0; x < x1; ++x) {
        const QColor c = image.pixelColor(x, y);
        const int v[3] = {c.red(), c.green(), c.blue()};
        // Takes the stronger of the two remaining channels, which works for 0 and 2 only. White
        // has 255 in each channel and so fails the limit of 100, which lets a ring stand out from
        // the white stripe.
        const int other = channel == 0 ? std::max(v[1], v[2]) : std::max(v[0], v[1]);
        if (v[channel] > 150 && other < 100) return true;
    }
    return false;
}

} // namespace

TEST(MouseClickPreviewViewTest, StripesAndTheClicksRings) {
    PopoverSettings settings;
    MouseClickPreviewView view(*settings.defaults, ArchivedStyleCodec{});
    view.resize(300, 120);
    // A fixed time makes the drawing repeatable: the rings are always seen a tenth into the click,
    // however slow the machine is.
    view.setFixedTimeForTesting(0.1);
    QImage idle = renderWidget(view);
    // The image is in device pixels while the test thinks in widget points, so each coordinate is
    // scaled before a pixel is read.
    const qreal ratio = idle.devicePixelRatio();
    const auto at = [&](const QImage& image, int x, int y) {
        return image.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
    };
    // At a width of 300 the three stripes are 100 wide each, and 50, 150 and 250 are their
    // middles, well away from the edges.
    EXPECT_TRUE(isColour(at(idle, 50, 60), 255, 255, 255));
    // The grey gets the narrower tolerance of 2, so a slightly wrong middle tone fails.
    EXPECT_TRUE(isColour(at(idle, 150, 60), 128, 128, 128, 2));
    EXPECT_TRUE(isColour(at(idle, 250, 60), 0, 0, 0));

    // A left click in the white stripe draws blue rings, a right click red ones.
    const struct {
        std::int32_t button;
        // Index of the expected colour in rowHasTint: 2 for blue, 0 for red.
        int channel;
    } clicks[] = {{0, 2}, {1, 0}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.button);
        // The second round starts its click over the first one, so this also covers replacing a
        // click that is still running.
        view.startClick(click.button, 1, QPointF(50, 60));
        EXPECT_TRUE(view.isAnimating());
        // The row scanned is the click's own height, from x 40 up to 60. With the centre at 50,
        // rings of radius 4 and 2 cross it at 46 and 54 and at 48 and 52.
        const QImage drawn = renderWidget(view);
        // Strength 2, size 20 at a tenth: rings of radius 4 and 2 around the click.
        EXPECT_TRUE(rowHasTint(drawn, static_cast<int>(60 * ratio), static_cast<int>(40 * ratio),
                               static_cast<int>(60 * ratio), click.channel));
    }
    // Past the duration nothing is drawn and the animation stops.
    view.setFixedTimeForTesting(5.0);
    // The view stops its animation from the event loop, not inside the setter. The result of the
    // wait is dropped because the next line checks the same condition.
    processEventsUntil([&] { return !view.isAnimating(); });
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.currentClick(), nullptr);
}

TEST(MouseClickPreviewViewTest, ControlsReplayALeftClickAtTheCentre) {
    PopoverSettings settings;
    MouseClickPreviewView view(*settings.defaults, ArchivedStyleCodec{});
    view.resize(300, 120);
    // This click differs from the expected one in count and position, so a view that merely kept
    // it would fail below.
    view.startClick(1, 2, QPointF(10, 10));
    view.updateClick();
    ASSERT_NE(view.currentClick(), nullptr);
    EXPECT_EQ(view.currentClick()->button(), 1);
    EXPECT_EQ(view.currentClick()->clickCount(), 1u);
    // The centre of 300 by 120 is 150, 60.
    EXPECT_EQ(view.currentClick()->point(), (Point{150, 60}));
}

TEST(ScreenChooserViewTest, ButtonDrawsItsMiniatureAndAReleaseOutsideDoesNothing) {
    QWidget window;
    window.resize(300, 200);
    auto* button =
        new RecordFullscreenRecordWindowPopoverControllerScreenButton(1, 1, Size{1920, 1080}, &window);
    button->setGeometry(10, 10, 170, 150);
    // A plain colour is enough: whichever part of the picture lands under the sampled point,
    // scaled or not, the point must be red.
    QImage red(170, 96, QImage::Format_RGB32);
    red.fill(Qt::red);
    button->setScreenImage(red);
    int pressed = 0;
    button->setAction([&](RecordFullscreenRecordWindowPopoverControllerScreenButton&) { ++pressed; });
    window.show();
    const QImage drawn = renderWidget(*button);
    const qreal ratio = drawn.devicePixelRatio();
    EXPECT_TRUE(isColour(drawn.pixel(static_cast<int>(85 * ratio), static_cast<int>(50 * ratio)), 255, 0, 0));

    // Positions are in the button's own coordinates. The press only arms the button; the action
    // waits for the release, which at 400, 300 lies outside its 170 by 150.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(80, 50));
    EXPECT_TRUE(button->mouseIsDown());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(button->mouseIsDown());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(80, 50));
    EXPECT_EQ(pressed, 1);
}

TEST(ScreenChooserViewTest, ButtonsInScreenOrderAndAClickRecordsThatScreen) {
    PopoverSettings settings;
    ConfigurationApplication application;
    RecordWindowController controller(application, *settings.defaults);
    std::vector<ScreenDescription> screens(2);
    screens[0].displayID = 11;
    screens[0].frame = Rect{0, 0, 1920, 1080};
    screens[1].displayID = 22;
    // The second screen in the list stands left of the first, so the order on the desk and the
    // order in the list differ.
    screens[1].frame = Rect{-1280, 0, 1280, 1024};
    auto shared = std::make_shared<std::vector<ScreenDescription>>(screens);
    // The reader and the test both hold the list and its mutex, so the reader may run on another
    // thread while the test changes the list.
    auto mutex = std::make_shared<std::mutex>();
    auto chooser =
        BaseRecordWindowPopoverController::create<RecordFullscreenRecordWindowPopoverController>(&controller);
    std::vector<std::string> counted;
    chooser->setSource(3);
    chooser->setCountStatistic([&](const std::string& key) { counted.push_back(key); });
    chooser->setReaders(
        [shared, mutex] {
            const std::lock_guard lock(*mutex);
            return *shared;
        },
        [](const ScreenDescription& s) {
            QImage image(170, 96, QImage::Format_RGB32);
            image.fill(s.displayID == 11 ? Qt::green : Qt::blue);
            return image;
        },
        [] {
            // Only display 22 has a name here; the other must come out with an empty one and not
            // with its neighbour's.
            return std::vector<std::pair<std::uint32_t, std::string>>{{22, "Side Monitor"}};
        });
    chooser->openAttachedToView(settings.anchor);
    // The buttons exist as soon as the popover is open; their miniatures follow later, which is
    // why only those are waited for.
    ASSERT_EQ(chooser->buttons().size(), 2u);
    // Numbers count from 1 in list order, while the buttons go by position: the screen at x -1280
    // is number 2 and stands first.
    EXPECT_EQ(chooser->buttons()[0]->screenNumber(), 2);
    EXPECT_LT(chooser->buttons()[0]->x(), chooser->buttons()[1]->x());
    EXPECT_TRUE(processEventsUntil([&] { return !chooser->buttons()[1]->screenImage().isNull(); }));
    EXPECT_EQ(chooser->buttons()[0]->screenName(), "Side Monitor");
    EXPECT_EQ(chooser->buttons()[1]->screenName(), "");

    // The second display goes: its button goes with the next pass.
    {
        // The block ends the lock before the refresh, whose reader takes the same mutex.
        const std::lock_guard lock(*mutex);
        shared->pop_back();
    }
    chooser->refreshMiniatures();
    EXPECT_TRUE(processEventsUntil([&] { return chooser->buttons().size() == 1; }));
    ASSERT_EQ(chooser->buttons().size(), 1u);
    EXPECT_EQ(chooser->buttons()[0]->screenNumber(), 1);

    // The remaining button carries number 1, and the application is told index 0: the number
    // counts from 1, the index from 0.
    chooser->recordingButtonPressed(*chooser->buttons()[0]);
    EXPECT_FALSE(chooser->isOpen());
    EXPECT_EQ(application.fullscreen, (std::vector<int>{0}));
    EXPECT_EQ(counted, (std::vector<std::string>{"Record_FullScreen_HotKey"}));
}

TEST(CameraPreviewViewTest, ShowsTheTestPatternCameraFittedAndStopsCleanly) {
    // Shared and atomic, so that the opener can count from another thread and after the view is
    // gone.
    auto opened = std::make_shared<std::atomic<int>>(0);
    const auto testCamera = [opened](const std::string& id) -> Result<std::unique_ptr<Camera>> {
        if (id == "broken") return fail("The camera cannot be opened.");
        ++*opened;
        return makeTestPatternCamera(640, 360, 30);
    };
    {
        // The inner block frees the view before the last events run, so a frame still on its way
        // would arrive with no view left.
        CameraPreviewView view;
        view.resize(320, 240);
        view.setOpener(testCamera);
        view.show();
        int pictures = 0;
        view.setFirstImageCallback([&] { ++pictures; });
        // True means only that a camera was asked for. Opening goes on afterwards, and the first
        // picture is the sign that it worked.
        EXPECT_TRUE(view.setCamera("pattern"));
        ASSERT_TRUE(processEventsUntil([&] { return pictures > 0; }));
        // 16:9 in 4:3: scaled to the width, letterboxed.
        EXPECT_EQ(view.currentImage().width(), static_cast<int>(320 * view.devicePixelRatioF()));
        // 320 times 360/640 is 180, which leaves 30 points empty above and below in the height of
        // 240. The sizes are in device pixels, hence the ratio.
        EXPECT_EQ(view.currentImage().height(), static_cast<int>(180 * view.devicePixelRatioF()));
        EXPECT_EQ(view.currentCameraSize(), QSize(640, 360));
        const QImage drawn = renderWidget(view);
        const qreal ratio = drawn.devicePixelRatio();
        // The centre lies inside the picture and not in the empty bands, so it must be opaque.
        EXPECT_EQ(qAlpha(drawn.pixel(static_cast<int>(160 * ratio), static_cast<int>(120 * ratio))), 255);

        // Off: cleared at once.
        EXPECT_FALSE(view.setCamera(std::nullopt));
        EXPECT_TRUE(view.currentImage().isNull());

        std::string failure;
        view.setFailureCallback([&](const std::string& message) { failure = message; });
        // An opener that fails still gets true here; the error comes later through the failure
        // callback, and no camera stays behind.
        EXPECT_TRUE(view.setCamera("broken"));
        EXPECT_TRUE(processEventsUntil([&] { return !failure.empty(); }));
        EXPECT_FALSE(view.camera());

        // Started and at once replaced and freed: no frame reaches the gone view.
        view.setCamera("pattern");
        view.setCamera("pattern");
    }
    processEventsFor(200);
    // No exact count, because it depends on timing how many of the last two requests reach the
    // opener before the view goes.
    EXPECT_GE(opened->load(), 1);
}

// The mouse popover's colour and font panels run the event loop; the record window may let go of
// the popover meanwhile (a click elsewhere closes it), and the controller must outlive its call.
TEST(MousePopoverViewTest, LetGoOfWhileItsColourOrFontPanelIsOpen) {
    for (const char* button : {"mouseFont", "mouseColorLeft"}) {
        SCOPED_TRACE(button);
        PopoverSettings settings;
        ArchivedStyleCodec codec;
        // A stub codec: reading yields no stored colour or font, and writing yields a single byte,
        // so what is picked can be stored without a real archive format.
        codec.colorFromData = [](const PlistBytes&) { return std::optional<ArchivedColor>(); };
        codec.dataFromColor = [](const ArchivedColor&) { return PlistBytes{1}; };
        codec.fontFromData = [](const PlistBytes&) { return std::optional<ArchivedFont>(); };
        codec.dataFromFont = [](const ArchivedFont&) { return PlistBytes{1}; };
        auto popover =
            BaseRecordWindowPopoverController::create<MouseConfigurationRecordWindowPopoverController>(
                *settings.defaults, codec, nullptr);
        popover->openAttachedToView(settings.anchor);
        ASSERT_TRUE(popover->isOpen());
        auto* pressed = popover->popover().window()->findChild<QPushButton*>(button);
        ASSERT_TRUE(pressed);
        ASSERT_TRUE(pressed->isEnabled());
        // Watches the controller without owning it, so the test can tell when the last owner has
        // let go.
        const std::weak_ptr<MouseConfigurationRecordWindowPopoverController> watched = popover;
        // Once the panel shows: the popover closes, its last owner lets go, and the panel is
        // answered OK, so that the call goes on to keep what was picked.
        QTimer answer;
        // The click below does not return while the panel is open, so the panel has to be answered
        // from a timer that runs inside its event loop.
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* panel = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // No modal panel yet: the timer simply tries again in 10 ms.
            if (!panel) return;
            // Stopped first, so that no later tick closes the popover or answers the panel again.
            answer.stop();
            popover->close();
            popover.reset();
            // Last of the three steps: the interrupted call resumes only after the test has given
            // up its ownership, which is the case under test.
            panel->accept();
        });
        answer.start();
        pressed->click();
        // An empty handle proves that the timer found the panel; without this a panel that never
        // opened would go unnoticed.
        EXPECT_FALSE(popover);
        processEventsFor(50);
        // Outliving the call must not become a leak: once the pending events have run, the
        // controller is gone.
        EXPECT_TRUE(watched.expired());
    }
}

TEST(CameraPopoverViewTest, UnpluggedCameraShowsTheHintAndReturns) {
    PopoverSettings settings;
    (void)settings.defaults->set("iSightCapture", PropertyList(true));
    // The lister reads this shared list anew at each call, so changing it and calling
    // camerasChanged plays the part of plugging and unplugging.
    auto cameras =
        std::make_shared<std::vector<CameraListEntry>>(std::vector<CameraListEntry>{{"cam", "Desk", false}});
    auto popover =
        BaseRecordWindowPopoverController::create<iSightConfigurationRecordWindowPopoverController>(
            *settings.defaults, nullptr);
    popover->setCameraLister([cameras] { return *cameras; });
    popover->setPreviewOpener([](const std::string&) -> Result<std::unique_ptr<Camera>> {
        return makeTestPatternCamera(320, 240, 30);
    });
    popover->openAttachedToView(settings.anchor);
    ASSERT_TRUE(popover->preview());
    EXPECT_EQ(popover->cameraList()->count(), 1);
    // isVisibleTo asks about the hint relative to the preview and does not depend on the window
    // around them being shown.
    EXPECT_FALSE(popover->noCameraSelectedTextField()->isVisibleTo(popover->preview()));
    EXPECT_TRUE(processEventsUntil([&] { return !popover->preview()->currentImage().isNull(); }));

    cameras->clear();
    popover->camerasChanged();
    EXPECT_TRUE(popover->noCameraSelectedTextField()->isVisibleTo(popover->preview()));
    // Checked without running events: the last picture goes within camerasChanged, so no stale
    // image stands behind the hint.
    EXPECT_TRUE(popover->preview()->currentImage().isNull());
    EXPECT_FALSE(popover->enableCamera()->isEnabled());

    // The same id comes back, and the preview must resume by itself, since the test neither
    // chooses the camera nor ticks the box again.
    cameras->push_back({"cam", "Desk", false});
    popover->camerasChanged();
    EXPECT_FALSE(popover->noCameraSelectedTextField()->isVisibleTo(popover->preview()));
    EXPECT_TRUE(processEventsUntil([&] { return !popover->preview()->currentImage().isNull(); }));
    popover->close();
}

TEST(TimerPopoverViewTest, TypedLengthIsLimitedAndCommittedOnClose) {
    PopoverSettings settings;
    (void)settings.defaults->set("recordDelaySeconds", PropertyList(3));
    auto popover = BaseRecordWindowPopoverController::create<TimerConfigurationRecordWindowPopoverController>(
        *settings.defaults, nullptr);
    std::vector<std::int64_t> played;
    popover->setSoundPlayer([&](std::int64_t n) { played.push_back(n); });
    popover->openAttachedToView(settings.anchor);
    QSpinBox* field = popover->timerTimeField();
    ASSERT_TRUE(field);
    // A stored 3 shows as 4 and stays stored.
    EXPECT_EQ(field->value(), 4);
    // Opening must not write: the adjusted value belongs to the field alone until the user enters
    // something.
    EXPECT_EQ(settings.defaults->integerForKey("recordDelaySeconds"), 3);

    // Everything is selected so that the typed digits replace the shown 4 instead of being added
    // to it.
    field->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(field->findChild<QLineEdit*>(), "5000");
    popover->timerTimeEntered();
    // 5000 is above the limit, so both the stored value and the field end at 1800.
    EXPECT_EQ(settings.defaults->integerForKey("recordDelaySeconds"), 1800);
    EXPECT_EQ(field->value(), 1800);

    (void)settings.defaults->set("countdownSoundNumber", PropertyList(0));
    (void)settings.defaults->set("countdownSoundNumber", PropertyList(1));
    // Two changes, one sound: number 0 plays nothing, and 1 is played as soon as the setting
    // changes.
    EXPECT_EQ(played, (std::vector<std::int64_t>{1}));

    // Typed, not confirmed, then closed.
    field->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(field->findChild<QLineEdit*>(), "42");
    // No timerTimeEntered here: closing itself must take over the pending text, and 42 lies within
    // the limits and is stored as typed.
    popover->close();
    EXPECT_EQ(settings.defaults->integerForKey("recordDelaySeconds"), 42);
}

TEST(DesktopPopoverViewTest, EnablingPicturesAndRefusals) {
    PopoverSettings settings;
    const fs::path pictures = settings.folder / "DesktopBackgound";
    auto popover =
        BaseRecordWindowPopoverController::create<DesktopConfigurationRecordWindowPopoverController>(
            *settings.defaults, pictures, ArchivedStyleCodec{}, nullptr);
    popover->openAttachedToView(settings.anchor);
    // The setting that hides the desktop background has not been switched on, so none of the
    // picture controls can be used.
    EXPECT_FALSE(popover->setImageButton()->isEnabled());
    EXPECT_FALSE(popover->removeImageButton()->isEnabled());
    EXPECT_FALSE(popover->imageStretchModePopupButton()->isEnabled());

    (void)settings.defaults->set("hideDesktopBackground", PropertyList(true));
    // The popover follows the setting itself: the button is enabled as soon as the value is set,
    // with no call on the controller.
    EXPECT_TRUE(popover->setImageButton()->isEnabled());
    // Removing also needs a picture, and there is none yet.
    EXPECT_FALSE(popover->removeImageButton()->isEnabled());

    // The name ends in png but the content is text, so the refusal has to come from reading the
    // file and not from its suffix.
    const fs::path notAPicture = settings.folder / "notes.png";
    std::ofstream(notAPicture) << "not a picture";
    EXPECT_FALSE(popover->takePicture(notAPicture));
    EXPECT_FALSE(popover->messageLabel()->isHidden());
    // A refused file leaves the setting unset and does not store a path that cannot be shown.
    EXPECT_FALSE(settings.defaults->stringForKey("desktopBackgroundImage"));

    QImage sky(32, 18, QImage::Format_RGB32);
    sky.fill(Qt::cyan);
    const fs::path picture = settings.folder / "sky.png";
    ASSERT_TRUE(sky.save(QString::fromStdString(picture.string())));
    EXPECT_TRUE(popover->takePicture(picture));
    // Success also takes away the message left by the refused file.
    EXPECT_TRUE(popover->messageLabel()->isHidden());
    EXPECT_TRUE(popover->removeImageButton()->isEnabled());
    EXPECT_FALSE(popover->imageView()->pixmap().isNull());

    popover->removeExistingImage();
    EXPECT_TRUE(popover->imageView()->pixmap().isNull());
    EXPECT_FALSE(popover->removeImageButton()->isEnabled());
    popover->close();
}

TEST(MouseVisualizationPreviewLoopTest, OneSecondOfClickThenOneOfPause) {
    MouseVisualizationPreviewView view;
    view.setDuration(1.0);
    // Times are absolute, not steps. With a duration of 1.0 the fraction equals the elapsed time
    // up to one second, so 0.75 gives 0.75; 1.2 and 1.9 fall in the pause and give 0.
    const std::pair<double, float> ticks[] = {{0.25, 0.25f}, {0.75, 0.75f}, {1.2, 0.0f}, {1.9, 0.0f}};
    for (const auto& [elapsed, fraction] : ticks) {
        SCOPED_TRACE(elapsed);
        view.advanceAnimationTo(elapsed);
        EXPECT_FLOAT_EQ(view.fraction(), fraction);
    }
}

TEST(AudioPopoverViewTest, RowsFollowTheDeviceListAndTicksAreStored) {
    PopoverSettings settings;
    auto devices = std::make_shared<std::vector<CompositionAudioRecordDevice>>();
    auto mutex = std::make_shared<std::mutex>();
    const auto input = [](const char* uid, const char* name) {
        CompositionAudioRecordDevice device(1, name, uid, 1, 1);
        // The cast gives the null pointer a definite type, which settles the overload to call.
        device.setNumberOfChannels(2, 1, 0, static_cast<const AudioDeviceDescription*>(nullptr));
        return device;
    };
    devices->push_back(input("mic", "Desk Microphone"));
    auto popover = BaseRecordWindowPopoverController::create<AudioConfigurationRecordWindowPopoverController>(
        *settings.defaults, nullptr);
    popover->setDeviceReader([devices, mutex] {
        const std::lock_guard lock(*mutex);
        return *devices;
    });
    popover->openAttachedToView(settings.anchor);
    // Looked up anew each time, because a reload may replace the rows and a kept list could then
    // point to deleted boxes.
    const auto boxes = [&] { return popover->rowsView()->findChildren<QCheckBox*>("recordDeviceCheckbox"); };
    // The rows come through the event loop after the device list has been read, so they cannot be
    // expected right after opening.
    ASSERT_TRUE(processEventsUntil([&] { return boxes().size() == 1; }));
    EXPECT_FALSE(popover->installSoundFlowerHelpButton()->isHidden());

    boxes().front()->click();
    ASSERT_TRUE(processEventsUntil([&] { return !audioDevicesToRecord(*settings.defaults).empty(); }));
    EXPECT_EQ(audioDevicesToRecord(*settings.defaults).front().persistentDeviceUID(), "mic");

    // What the machine plays comes in front: the tick stays with its row, the help replaces the install hint.
    {
        const std::lock_guard lock(*mutex);
        // Inserted at the front, so that the microphone moves from row 0 to row 1; a tick
        // remembered by position would end up on the wrong device.
        devices->insert(devices->begin(), input("monitor", AudioHardware::systemAudioDeviceName));
    }
    popover->reloadDevices();
    ASSERT_TRUE(processEventsUntil([&] { return boxes().size() == 2; }));
    // Lets the rows settle before they are read, since the count alone may be right a moment
    // earlier.
    processEventsFor(50);
    const QList<QCheckBox*> rows = boxes();
    ASSERT_EQ(rows.size(), 2);
    std::vector<bool> ticked;
    for (QWidget* row : popover->rowsView()->findChildren<QWidget*>(QRegularExpression("^AudioRow")))
        ticked.push_back(row->findChild<QCheckBox*>()->isChecked());
    // The new first row is not ticked, and the microphone, now second, still is.
    EXPECT_EQ(ticked, (std::vector<bool>{false, true}));
    EXPECT_TRUE(popover->installSoundFlowerHelpButton()->isHidden());
    popover->close();
}
