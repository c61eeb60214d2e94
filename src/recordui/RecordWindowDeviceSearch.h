#pragma once
// Keeps the record window controller's camera list current: searches on a worker (opening a
// device can block), at once and again a moment later, and whenever a "video…" device node comes
// or goes under /dev; the cameras not in use by another program reach the controller on the main
// thread. Owned beside the controller, which it must not outlive; main thread.

#include "platform/foundation/FolderWatcher.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class RecordWindowController;

class RecordWindowDeviceSearch {
public:
    // The unique ids of the cameras not in use; runs on a worker.
    using Search = std::function<std::vector<std::string>()>;

    // The machine's cameras, watched under /dev.
    explicit RecordWindowDeviceSearch(RecordWindowController& controller);
    RecordWindowDeviceSearch(RecordWindowController& controller, Search search,
                             const std::filesystem::path& deviceFolder);
    ~RecordWindowDeviceSearch();
    RecordWindowDeviceSearch(const RecordWindowDeviceSearch&) = delete;
    RecordWindowDeviceSearch& operator=(const RecordWindowDeviceSearch&) = delete;

    void doCameraSearch();

    struct Shared;

private:
    static void searchWith(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<FolderWatcher> watcher_;
};

// Every connected camera that no other program holds.
std::vector<std::string> availableCameraIDs();

} // namespace vtl
