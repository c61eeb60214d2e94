/*
 * Runs RecordWindowDeviceSearch with a real controller, a real main loop and a temporary folder in
 * place of the device folder. The search function runs on a worker, and its list of cameras
 * reaches the controller, which enables or disables the camera button on the host. Files created
 * in the folder play the part of device nodes and set off new searches. The test thread must keep
 * running the main loop for results to arrive.
 */
#include "recordui/RecordWindowDeviceSearch.h"

#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "recordui/RecordWindowController.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

// Does nothing and reports no library, since the controller just has to exist here to receive the
// camera list.
struct SearchApplication : RecordWindowApplication {
    void startRecordFullscreen(int) override {}
    void startRecordSingleWindow(std::uint32_t, const Rect&, std::int64_t, int) override {}
    void startRecordFixedArea(const Rect&, int, bool) override {}
    void setAreaSelectionCurrentlyOpen(bool) override {}
    fs::path storePath() const override { return {}; }
    bool recordingStateIsIdle() const override { return true; }
};

// Only the camera button's state matters here.
struct CameraButtonHost : RecordWindowHost {
    double windowFrameHeight() const override { return 328; }
    Size contentSize() const override { return Size{650, 307}; }
    // Completes at once, so the controller is not left waiting for an animation.
    void resizeWindowToFrameHeight(double, bool, std::function<void()> done) override {
        if (done) done();
    }
    void setMinimumFrameHeight(double) override {}
    void applyLayout(const RecordWindowFrames&, ExpandTriangleState) override {}
    void scheduleLiveResizeEnd() override {}
    void orderOut() override {}
    void makeKeyAndOrderFront() override {}
    void beep() override {}
    void setButtonEnabled(RecordWindowButton button, bool on) override {
        if (button == RecordWindowButton::CameraConfiguration) cameraEnabled = on;
    }
    void setRecordingsDisplayCount(std::int64_t) override {}
    std::vector<Rect> screenFrames() const override { return {}; }
    bool openConfigurationPopover(RecordWindowButton) override { return false; }
    std::unique_ptr<AreaSelectionHandle> openAreaSelection(int, const Rect&, const Rect&, bool) override {
        return nullptr;
    }
    bool cameraEnabled = false;
};

TEST(RecordWindowDeviceSearch, SearchesOnAWorkerAndAgainWhenADeviceNodeComesOrGoes) {
    const fs::path folder = fs::temp_directory_path() / ("vistrel-devices-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    UserDefaults defaults(folder / "defaults.plist");
    SearchApplication application;
    RecordWindowController controller(application, defaults);
    CameraButtonHost host;
    controller.setHost(&host);
    // Without this the button would stay disabled whatever cameras are found, and the waits below
    // would time out.
    controller.setConfigurationAvailable(RecordWindowButton::CameraConfiguration, true);

    // The search function reads the list on a worker while the test changes it on the main thread,
    // so both sides take this lock.
    std::mutex mutex;
    std::vector<std::string> cameras; // what the "machine" has free
    std::atomic<int> searches{0};
    std::atomic<bool> onMainThread{false};
    {
        RecordWindowDeviceSearch search(
            controller,
            [&] {
                ++searches;
                if (isMainThread()) onMainThread = true;
                std::lock_guard<std::mutex> lock(mutex);
                // The returned copy is made while the lock is still held.
                return cameras;
            },
            folder);
        EXPECT_TRUE(runMainLoopUntil([&] { return searches >= 2; }, 5)) << "at once and a moment later";
        EXPECT_FALSE(host.cameraEnabled);

        {
            std::lock_guard<std::mutex> lock(mutex);
            cameras = {"usb-camera"};
        }
        // The list is changed before the node appears; the other way round, the search set off by
        // the node could still read the old list.
        std::ofstream(folder / "video0") << "";
        EXPECT_TRUE(runMainLoopUntil([&] { return host.cameraEnabled; }, 5)) << "a camera came";

        // Another program takes it: the next device change disables the button.
        {
            std::lock_guard<std::mutex> lock(mutex);
            cameras.clear();
        }
        std::ofstream(folder / "video1") << "";
        EXPECT_TRUE(runMainLoopUntil([&] { return !host.cameraEnabled; }, 5));
        EXPECT_FALSE(onMainThread);
        // Starts one more search right before the block ends, so that the search object may go
        // while its work is under way. The controller and host outlive it.
        search.doCameraSearch();
    }
    // A search still under way when the search object goes reaches no one.
    runMainLoopUntil([] { return false; }, 0.3);
    fs::remove_all(folder);
}

} // namespace
