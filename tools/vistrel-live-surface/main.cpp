// vistrel-live-surface [--size WIDTHxHEIGHT]
// A 400 x 400 window that shows the test device's moving picture the way the iOS-device sheet
// shows a device: the device's H.264 samples go through the recorder's iOS-device recorder into its
// live picture, a shared surface, whose id the window's surface view opens.

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/mainloop/QtMainLoop.h"
#include "platform/ui/IOSurfaceView.h"
#include "recorder/IOSDeviceLivePicture.h"
#include "recorder/IOSDeviceMovieInputs.h"
#include "recorder/IOSRecorderCoordinator.h"
#include "recorder/VTLiOSDeviceRecorder.h"
#include "recorder/synthetic/TestPatternMobileDevice.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

constexpr const char* usageText =
    "usage: vistrel-live-surface [--size WIDTHxHEIGHT]\n"
    "  WIDTHxHEIGHT  the test device's picture in pixels, even sides (default 360x640)\n";

constexpr int viewSide = 400;

int usage() {
    std::fputs(usageText, stderr);
    return 2;
}

bool parseSize(const std::string& text, int& width, int& height) {
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    if (!end || *end != 'x') return false;
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (!end || *end != '\0' || end == rest) return false;
    if (w < 2 || h < 2 || w > 4096 || h > 4096 || w % 2 != 0 || h % 2 != 0) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// What the recorder asks of its coordinator: here it only hands the surface's id to the view.
class ViewCoordinator final : public vtl::IOSRecorderCoordinator {
public:
    explicit ViewCoordinator(vtl::IOSurfaceView* view)
        : view_(view) {}
    bool recorderStartedProducingData(vtl::Recorder&) override { return true; }
    void recorderDone(vtl::Recorder&) override {}
    bool unpause() override { return false; }
    void iOSRecordingResolutionChangeToSize(vtl::Size) override {}
    void forwardIOSSurfaceID(std::uint32_t surfaceID) override {
        vtl::DispatchQueue::mainQueue()->async([view = view_, surfaceID] {
            if (view) view->setSurfaceID(surfaceID);
        });
    }
    void disableIOSAudioPreviewFromRecorder() override {}
    void disableIOSVideoPreviewFromRecorder() override {
        vtl::logMessage("The live picture fell behind the device and was switched off.");
    }

private:
    QPointer<vtl::IOSurfaceView> view_;
};

// No movie here: the samples are shown, not kept.
class NoMovie final : public vtl::IOSDeviceMovieInputs {
public:
    vtl::Status prepareVideo(const vtl::MobileDeviceSample&) override { return {}; }
    bool isReadyForMoreMediaData(vtl::MobileSampleKind) const override { return true; }
    vtl::Status append(const vtl::MobileDeviceSample&, double) override { return {}; }
    void markFinished() override {}
};

} // namespace

// Running out of memory is reported as any other failure is, never an abort.
int main(int argc, char** argv) try {
    vtl::TestPatternMobileDeviceSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(usageText, stdout);
            return 0;
        }
        if (arg == "--size" && i + 1 < argc &&
            parseSize(argv[i + 1], settings.widthPixels, settings.heightPixels)) {
            ++i;
        } else if (arg.rfind("--", 0) == 0 && arg != "--size") {
            std::fprintf(stderr, "vistrel-live-surface: unknown option %s\n", arg.c_str());
            return usage();
        } else {
            return usage();
        }
    }

    QApplication app(argc, argv);
    vtl::installQtMainLoop();

    QWidget window;
    window.setWindowTitle("Live Surface");
    window.setFixedSize(viewSide, viewSide);
    // A slate no blend of the test pattern's bars makes, so the fitted picture's edges show.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(40, 60, 80));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* view = new vtl::IOSurfaceView(&window);
    view->setObjectName("surfaceView");
    view->setGeometry(0, 0, viewSide, viewSide);
    view->awakeFromNib();

    ViewCoordinator coordinator(view);
    auto recorder = vtl::VTLiOSDeviceRecorder::create(
        vtl::makeTestPatternMobileDevice({"test-device", "Test Device"}, settings),
        std::make_unique<NoMovie>(), vtl::makeIOSLivePicture(coordinator), coordinator, true, false);
    if (!recorder) {
        std::fprintf(stderr, "vistrel-live-surface: %s\n", recorder.error().c_str());
        return 1;
    }
    window.show();
    const int status = app.exec();
    // The device stops before the view and the coordinator go.
    recorder.value()->stopRecord();
    recorder.value().reset();
    return status;
} catch (const std::bad_alloc&) {
    std::fprintf(stderr, "vistrel-live-surface: there is not enough memory.\n");
    return 1;
}
