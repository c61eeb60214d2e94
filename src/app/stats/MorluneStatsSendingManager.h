#pragma once
// Packs finished statistics files into one zip archive on a thread of its own, deletes the packed
// files, then posts every waiting archive of the folder and deletes each one the server
// acknowledges with exactly "OK". Also posts the opt-out record. One pass at a time. Owned by
// MorluneStats; main thread, but for its zip thread.

#include "app/stats/StatsUploadTransport.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vtl {

class MorluneStatsSendingManager {
public:
    // `passEnded` runs on the main thread when a pass ends, whether its uploads went or not.
    MorluneStatsSendingManager(StatsUploadTransport* transport, std::function<void()> passEnded);
    ~MorluneStatsSendingManager();
    MorluneStatsSendingManager(const MorluneStatsSendingManager&) = delete;
    MorluneStatsSendingManager& operator=(const MorluneStatsSendingManager&) = delete;

    // False when a pass runs, the list is empty or there is no folder.
    bool startSendingFiles(const std::vector<std::filesystem::path>& files,
                           const std::filesystem::path& folder);
    // Cancels the zip step (its half-made archive goes) and drops the pass; running uploads go on.
    void stop();
    void sendDenyInfoWithCSVString(const std::string& text);
    bool isSending() const { return isSending_; }

    // Tests: runs on the zip thread before each file is packed, with its index.
    void setZipStepObserver(std::function<void(std::size_t)> observer) {
        zipStepObserver_ = std::move(observer);
    }

    // Every ".zip" file of the folder.
    static std::vector<std::filesystem::path> allZipFilesForSending(const std::filesystem::path& folder);

private:
    struct Pass;
    void sendingZipFilesToServer(const std::shared_ptr<Pass>& pass);
    void connectionFinished(const std::shared_ptr<Pass>& pass, const std::filesystem::path& file,
                            const StatsUploadTransport::Reply& reply);
    void endSendingPasses();
    void joinZipThread();

    StatsUploadTransport* transport_;
    std::function<void()> passEnded_;
    std::function<void(std::size_t)> zipStepObserver_;
    std::shared_ptr<Pass> pass_;
    std::thread zipThread_;
    bool isSending_ = false;
    std::shared_ptr<bool> alive_;
};

} // namespace vtl
