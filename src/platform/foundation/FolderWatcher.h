#pragma once
// Watches one folder (not its subfolders) for entries that appear, go, are renamed or written, and
// tells the main queue once per burst of changes: the first change arms a short delay, and the
// callback runs when it ends. Only names starting with the given prefix count. Owned by whoever
// watches; made and destroyed on the main thread, which is where the callback runs (never after
// the watcher is gone). Destroying it never waits: closing a kernel watch can take a scheduler
// tick or more, so its thread does that on its way out.

#include "platform/foundation/Result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vtl {

class FolderWatcher {
public:
    static constexpr double defaultCoalescingSeconds = 0.1;

    static Result<std::unique_ptr<FolderWatcher>> watch(const std::filesystem::path& folder,
                                                        std::string namePrefix,
                                                        std::function<void()> onChange,
                                                        double coalescingSeconds = defaultCoalescingSeconds);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    struct Shared;

private:
    FolderWatcher() = default;

    std::shared_ptr<Shared> shared_;
};

} // namespace vtl
