/*
 * Moves statistics files to the server in two stages. The zip thread packs them and queues a step
 * on the main queue, which posts every archive in the folder, leftovers of earlier passes
 * included. A shared Pass carries the state from one stage to the next. Callbacks first check
 * alive_ to learn whether the manager still exists, then compare their pass with pass_ to learn
 * whether it is still the current one.
 */
#include "app/stats/MorluneStatsSendingManager.h"

#include "app/stats/StatsText.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/zip/ZipException.h"
#include "platform/zip/ZipFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

namespace vtl {

namespace fs = std::filesystem;

// Shared by the zip thread and the reply callbacks, so it can outlive stop(). The files and folder
// are set before the thread starts, the connections belong to the main thread, and only the cancel
// flag is written while the other thread may read it, hence the atomic.
struct MorluneStatsSendingManager::Pass {
    std::vector<fs::path> files;
    fs::path folder;
    std::atomic<bool> cancelled{false};
    // The uploads this pass started that have not answered yet.
    std::set<std::uint64_t> connections;
    std::uint64_t nextConnection = 0;
};

namespace {

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The size must match too: "OK" with a line feed is three bytes and does not count.
bool isOkReply(const std::vector<std::uint8_t>& body) {
    return body.size() == 2 && body[0] == 'O' && body[1] == 'K';
}

} // namespace

MorluneStatsSendingManager::MorluneStatsSendingManager(StatsUploadTransport* transport,
                                                       std::function<void()> passEnded)
    : transport_(transport)
    , passEnded_(std::move(passEnded))
    , alive_(std::make_shared<bool>(true)) {}

MorluneStatsSendingManager::~MorluneStatsSendingManager() {
    // stop() returns early when nothing is being sent, so the thread is joined separately:
    // destroying a joinable std::thread ends the program. Dropping alive_ then turns callbacks
    // still queued into no-ops.
    stop();
    joinZipThread();
    alive_.reset();
}

void MorluneStatsSendingManager::joinZipThread() {
    if (zipThread_.joinable()) zipThread_.join();
}

std::vector<fs::path> MorluneStatsSendingManager::allZipFilesForSending(const fs::path& folder) {
    std::vector<fs::path> archives;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".zip") archives.push_back(it->path());
    // Directory order is unspecified; sorting makes the upload order repeatable.
    std::sort(archives.begin(), archives.end());
    return archives;
}

bool MorluneStatsSendingManager::startSendingFiles(const std::vector<fs::path>& files,
                                                   const fs::path& folder) {
    if (isSending_ || files.empty() || folder.empty()) return false;
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // ends the program.
    joinZipThread();
    auto pass = std::make_shared<Pass>();
    pass->files = files;
    pass->folder = folder;
    pass_ = pass;
    isSending_ = true;
    std::weak_ptr<bool> alive = alive_;
    // The observer is copied into the thread, so setting another one later does not touch the copy
    // in use.
    zipThread_ = std::thread([this, pass, alive, observer = zipStepObserver_] {
        const fs::path archive = pass->folder / (stats::makeUniqueString() + ".zip");
        bool failed = false;
        std::size_t packed = 0;
        try {
            ZipFile zip(archive.string(), ZipFileMode::Create);
            std::error_code ignored;
            fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace, ignored);
            for (std::size_t i = 0; i < pass->files.size() && !pass->cancelled; ++i) {
                if (observer) observer(i);
                // Checked again because stop() may have come while the observer ran.
                if (pass->cancelled) break;
                const std::vector<std::uint8_t> bytes = fileBytes(pass->files[i]);
                if (bytes.empty()) continue;
                auto stream = zip.writeFileInZipWithName(pass->files[i].filename().string(),
                                                         std::chrono::system_clock::now(), 9);
                stream->writeData(bytes);
                stream->finishedWriting();
                ++packed;
            }
            zip.close();
        } catch (const ZipException& exception) {
            logMessage(std::string("Zip Exception: ") + exception.reason());
            failed = true;
        }
        std::error_code error;
        // A cancelled pass loses its archive but keeps its source files, so they can be packed
        // again. Nothing is queued, as stop() resets the state itself.
        if (pass->cancelled) {
            fs::remove(archive, error);
            return;
        }
        if (failed) {
            logMessage("Error creating zip file");
            fs::remove(archive, error);
            // By the time this runs, stop() may have dropped the pass and another may have begun;
            // only the current pass may be ended.
            DispatchQueue::mainQueue()->async([this, pass, alive] {
                if (!alive.expired() && pass == pass_) endSendingPasses();
            });
            return;
        }
        logMessage("Zip Stats Files " + std::to_string(packed));
        // The sources go only after the archive was closed without an exception. A stop() from
        // here on leaves the archive in the folder, where a later pass finds it.
        for (const fs::path& file : pass->files)
            fs::remove(file, error);
        DispatchQueue::mainQueue()->async([this, pass, alive] {
            if (!alive.expired()) sendingZipFilesToServer(pass);
        });
    });
    return true;
}

// Blocks until the zip thread notices the flag, which it reads between files. Replies to running
// uploads still delete their acknowledged archives afterwards.
void MorluneStatsSendingManager::stop() {
    if (!isSending_) return;
    if (pass_) pass_->cancelled = true;
    joinZipThread();
    pass_.reset();
    isSending_ = false;
}

void MorluneStatsSendingManager::sendingZipFilesToServer(const std::shared_ptr<Pass>& pass) {
    joinZipThread();
    if (pass != pass_) {
        // Stopped meanwhile: nothing goes, but the pass still counts as one.
        if (passEnded_) passEnded_();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    for (const fs::path& archive : allZipFilesForSending(pass->folder)) {
        std::vector<std::uint8_t> body = fileBytes(archive);
        // An archive that is skipped stays in the folder for a later pass.
        if (body.empty() || !transport_) continue;
        const std::uint64_t id = pass->nextConnection++;
        pass->connections.insert(id);
        transport_->post(StatsUploadRequest{archive.filename().string(), std::move(body), false},
                         [this, alive, pass, archive, id](StatsUploadTransport::Reply reply) {
                             if (alive.expired() || !pass->connections.erase(id)) return;
                             connectionFinished(pass, archive, reply);
                         });
    }
    // With nothing posted no reply will come, so the pass has to end here or isSending_ would stay
    // set.
    if (pass->connections.empty()) endSendingPasses();
}

void MorluneStatsSendingManager::connectionFinished(const std::shared_ptr<Pass>& pass, const fs::path& file,
                                                    const StatsUploadTransport::Reply& reply) {
    // Any other reply, or none, keeps the archive for another try. The opt-out record comes with
    // an empty path, as it has no file to delete.
    if (reply && isOkReply(*reply) && !file.empty()) {
        std::error_code error;
        fs::remove(file, error);
    }
    if (pass->connections.empty() && pass == pass_) endSendingPasses();
}

void MorluneStatsSendingManager::sendDenyInfoWithCSVString(const std::string& text) {
    if (!transport_) return;
    // The record goes on its own; a pass of files under way keeps its state.
    auto pass = pass_ ? pass_ : std::make_shared<Pass>();
    pass_ = pass;
    // When no pass was under way, the record gets one without files, and startSendingFiles()
    // refuses until the reply ends it.
    isSending_ = true;
    const std::uint64_t id = pass->nextConnection++;
    pass->connections.insert(id);
    std::weak_ptr<bool> alive = alive_;
    transport_->post(StatsUploadRequest{stats::makeUniqueString() + ".csv",
                                        std::vector<std::uint8_t>(text.begin(), text.end()), true},
                     [this, alive, pass, id](StatsUploadTransport::Reply reply) {
                         if (alive.expired() || !pass->connections.erase(id)) return;
                         connectionFinished(pass, {}, reply);
                     });
}

// The state is cleared before the callback runs, so the callback can start the next pass at once.
void MorluneStatsSendingManager::endSendingPasses() {
    pass_.reset();
    isSending_ = false;
    if (passEnded_) passEnded_();
}

} // namespace vtl
