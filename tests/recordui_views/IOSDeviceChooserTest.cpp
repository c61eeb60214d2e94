// The iOS-device chooser on the synthetic device: a device button turns its spinner until the
// device's first decodable picture, then shows the picture and its size; a release outside does
// nothing. The chooser centres its buttons in 550 points, runs the devices' pictures only while
// open, and a click records that device.
#include "platform/capture/MobileDevice.h"
#include "platform/capture/SyntheticMobileDevice.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/H264SampleEncoder.h"
#include "platform/ui/SpinningProgressIndicator.h"
#include "platform/ui/View.h"
#include "recorder/synthetic/TestPatternMobileDevice.h"
#include "recordui/MobileDeviceCamera.h"
#include "recordui/RecordWindowController.h"
#include "recordui/views/IOSRecordWindowPopoverController.h"
#include "recordui/views/RecordiOSDevicePopoverControllerButton.h"
#include "support/MobileDeviceSamples.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QTest>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace vtl;
using vtl::test::processEventsFor;
using vtl::test::processEventsUntil;
namespace fs = std::filesystem;

namespace {

constexpr int waitMs = 20000;

struct DeviceChooserApplication : RecordWindowApplication {
    void startRecordFullscreen(int) override {}
    void startRecordFixedArea(const Rect&, int, bool) override {}
    void startRecordSingleWindow(std::uint32_t, const Rect&, std::int64_t, int) override {}
    void startRecordIOSDevice(const std::string& uniqueID) override { devices.push_back(uniqueID); }
    void setAreaSelectionCurrentlyOpen(bool) override {}
    std::filesystem::path storePath() const override { return {}; }
    bool recordingStateIsIdle() const override { return true; }
    std::vector<std::string> devices;
};

// The synthetic device as the button's camera; the test keeps it (the camera, which the preview
// frees when it stops, only borrows it) and hands it its samples.
struct HandFedDevice {
    struct Borrowed final : MobileDevice {
        explicit Borrowed(std::shared_ptr<SyntheticMobileDevice> kept)
            : device(std::move(kept)) {}
        const MobileDeviceDescription& description() const override { return device->description(); }
        Status start(MobileDeviceCallback callback) override { return device->start(std::move(callback)); }
        void stop() override { device->stop(); }
        std::shared_ptr<SyntheticMobileDevice> device;
    };

    std::shared_ptr<SyntheticMobileDevice> device =
        std::make_shared<SyntheticMobileDevice>(MobileDeviceDescription{"phone-1", "Test Phone"});

    CameraPreviewView::Opener opener() {
        return [kept = device](const std::string&) -> Result<std::unique_ptr<Camera>> {
            return makeMobileDeviceCamera(std::make_unique<Borrowed>(kept));
        };
    }
    // False while the preview has not started the device (or has stopped it).
    bool deliver(const MobileDeviceSample& sample) { return device->deliver(sample); }
};

TEST(IOSDeviceChooserViewTest, TheDeviceButtonSpinsUntilTheFirstPicture) {
    HandFedDevice fed;
    QWidget window;
    window.resize(300, 200);
    auto* button =
        new RecordiOSDevicePopoverControllerButton({"phone-1", "Test Phone"}, fed.opener(), &window);
    button->setGeometry(10, 10, 170, 150);
    int pressed = 0;
    button->setAction([&](RecordiOSDevicePopoverControllerButton&) { ++pressed; });
    window.show();
    button->startPreview();
    SpinningProgressIndicator* spinner = button->progressIndicator();
    EXPECT_TRUE(button->isWaitingForFirstPicture());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(button->previewView()->isVisible());
    // Centred in the picture's area, above the title.
    EXPECT_EQ(spinner->geometry(), QRect(73, 39, 24, 24));

    auto encoder = H264SampleEncoder::create(72, 128, 30, 4);
    ASSERT_TRUE(encoder);
    MobileDeviceSample first = test::encodedPictureSample(**encoder, 0xc0);
    MobileDeviceSample later = test::encodedPictureSample(**encoder, 0xc0);
    ASSERT_FALSE(first.dependsOnOthers);
    ASSERT_TRUE(later.dependsOnOthers);
    // A picture that needs the ones before it shows nothing yet.
    ASSERT_TRUE(processEventsUntil([&] { return fed.deliver(later); }, waitMs));
    processEventsFor(100);
    EXPECT_TRUE(button->isWaitingForFirstPicture());
    EXPECT_TRUE(button->previewView()->currentCameraSize().isEmpty());

    ASSERT_TRUE(fed.deliver(first));
    ASSERT_TRUE(processEventsUntil([&] { return !button->isWaitingForFirstPicture(); }, waitMs));
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(button->previewView()->isVisible());
    EXPECT_EQ(button->previewView()->currentCameraSize(), QSize(72, 128));
    // More pictures change nothing.
    ASSERT_TRUE(fed.deliver(later));
    processEventsFor(50);
    EXPECT_FALSE(spinner->isVisible());

    // The picture does not catch the clicks; a release outside cancels the press.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(85, 50));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_EQ(pressed, 0);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(85, 50));
    EXPECT_EQ(pressed, 1);

    button->stopPreview();
    EXPECT_TRUE(processEventsUntil([&] { return !fed.deliver(later); }, waitMs)) << "the device stops";
}

TEST(IOSDeviceChooserViewTest, TheChooserCentresItsDevicesShowsThemWhileOpenAndRecordsTheClickedOne) {
    const fs::path folder = fs::temp_directory_path() / ("vistrel-ioschooser-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    {
        UserDefaults defaults(folder / "defaults.plist");
        DeviceChooserApplication application;
        RecordWindowController controller(application, defaults);
        QWidget window;
        window.resize(200, 100);
        auto* anchor = new View(Rect{10, 10, 40, 40});
        anchor->setParent(&window);
        window.show();

        auto opened = std::make_shared<std::atomic<int>>(0);
        auto chooser =
            BaseRecordWindowPopoverController::create<IOSRecordWindowPopoverController>(&controller);
        chooser->setOpener([opened](const std::string& id) -> Result<std::unique_ptr<Camera>> {
            ++*opened;
            return makeMobileDeviceCamera(makeTestPatternMobileDevice({id, id}, {64, 112, 30}));
        });
        std::vector<std::string> counted;
        chooser->setCountStatistic([&](const std::string& key) { counted.push_back(key); });
        chooser->setDevices({{"phone-1", "First Phone"}, {"phone-2", "Second Phone"}});
        chooser->openAttachedToView(anchor);
        ASSERT_TRUE(chooser->isOpen());
        const std::vector<RecordiOSDevicePopoverControllerButton*> buttons = chooser->buttons();
        ASSERT_EQ(buttons.size(), 2u);
        // Two buttons of 170 and margins of 24 (388) centred in 550.
        EXPECT_EQ(buttons[0]->parentWidget()->size(), QSize(550, 270));
        EXPECT_EQ(buttons[0]->geometry(), QRect(24 + 81, 60, 170, 150));
        EXPECT_EQ(buttons[1]->geometry(), QRect(24 + 170 + 81, 60, 170, 150));
        EXPECT_EQ(buttons[1]->captureDevice().localizedName, "Second Phone");
        for (auto* button : buttons)
            EXPECT_TRUE(processEventsUntil([&] { return !button->isWaitingForFirstPicture(); }, waitMs));
        EXPECT_EQ(opened->load(), 2);

        chooser->recordingButtonPressed(*buttons[1]);
        EXPECT_FALSE(chooser->isOpen());
        EXPECT_EQ(application.devices, (std::vector<std::string>{"phone-2"}));
        EXPECT_EQ(counted, (std::vector<std::string>{"Record_iOS_RecordWindow"}));
        // Closed: nobody looks, so the devices stop.
        for (auto* button : chooser->buttons())
            EXPECT_FALSE(button->previewView()->camera());
        processEventsFor(50);
    }
    fs::remove_all(folder);
}

} // namespace
