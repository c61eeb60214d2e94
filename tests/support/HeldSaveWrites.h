#pragma once
// Package files whose "composition" is written only once the test opens the way (or after ten
// seconds, so that a save held on the main thread cannot hang the test): a save of a window then
// runs beside the main thread, the window holding its input, for as long as the test wants.
// Header-only; the caller links the document library.

#include "document/DocumentPackage.h"
#include "document/DocumentPackageFiles.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>

namespace vtl::test {

class HeldSaveWrites final : public DocumentPackageFiles {
public:
    Status writeFileAtomically(const std::filesystem::path& path,
                               std::span<const std::uint8_t> bytes) override {
        if (path.filename() == package::compositionFileName) {
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
        }
        return DocumentPackageFiles::writeFileAtomically(path, bytes);
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // The next save waits again.
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
        held_ = false;
    }
    bool held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool open_ = false;
};

} // namespace vtl::test
