/*
 * Runs each camera search on a worker and hands the result to the controller on the main thread.
 * The constructor, its delayed block and the folder watcher all end in searchWith, which goes from
 * the global queue to the main queue and then to setAvailableCameras. Queued blocks hold the
 * Shared state rather than the search object, so they may finish after it is gone; the cleared
 * controller pointer makes them drop their result.
 */
#include "recordui/RecordWindowDeviceSearch.h"

#include "platform/capture/Camera.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "recordui/RecordWindowController.h"

namespace vtl {

// The controller is reached only on the main thread, and only while the search object lives.
struct RecordWindowDeviceSearch::Shared {
    RecordWindowController* controller = nullptr;
    Search search;
};

std::vector<std::string> availableCameraIDs() {
    std::vector<std::string> ids;
    for (const CameraDescription& camera : listCameras())
        if (!cameraIsInUse(camera)) ids.push_back(camera.uniqueID);
    return ids;
}

RecordWindowDeviceSearch::RecordWindowDeviceSearch(RecordWindowController& controller)
    : RecordWindowDeviceSearch(controller, availableCameraIDs, "/dev") {}

RecordWindowDeviceSearch::RecordWindowDeviceSearch(RecordWindowController& controller, Search search,
                                                   const std::filesystem::path& deviceFolder)
    : shared_(std::make_shared<Shared>()) {
    shared_->controller = &controller;
    shared_->search = std::move(search);
    Result<std::unique_ptr<FolderWatcher>> watcher =
        FolderWatcher::watch(deviceFolder, "video", [this] { doCameraSearch(); });
    // A failed watch is not fatal: both searches at start still run, and later ones then depend on
    // calls to doCameraSearch.
    if (watcher)
        watcher_ = std::move(watcher.value());
    else
        logMessage("Cameras that come or go are not noticed: " + watcher.error());
    // The result comes through the main queue, so the controller hears of it only after this
    // constructor has returned.
    doCameraSearch();
    // Device nodes may still be settling at start.
    DispatchQueue::mainQueue()->after(0.1, [shared = shared_] {
        if (shared->controller) searchWith(shared);
    });
}

RecordWindowDeviceSearch::~RecordWindowDeviceSearch() {
    // The watcher's callback captures this, so the watcher goes before the rest is torn down.
    watcher_.reset();
    shared_->controller = nullptr;
}

void RecordWindowDeviceSearch::doCameraSearch() {
    searchWith(shared_);
}

void RecordWindowDeviceSearch::searchWith(const std::shared_ptr<Shared>& shared) {
    // Copied before the hop, so the worker calls its own function object and not the shared one.
    Search search = shared->search;
    DispatchQueue::globalQueue()->async([shared, search = std::move(search)] {
        std::vector<std::string> cameras = search();
        // A snapshot: the main thread never reads what the worker builds.
        DispatchQueue::mainQueue()->async([shared, cameras = std::move(cameras)]() mutable {
            if (shared->controller) shared->controller->setAvailableCameras(std::move(cameras));
        });
    });
}

} // namespace vtl
