/*
 * Keeps a dictionary of recordings in step with a library folder while delegates are registered.
 * Folder events first pass a quiet check on a background queue; then updateRecordings, on the main
 * thread, lists the folder, adds and drops entries, tells the delegates and queues new or
 * rewritten items. One worker reads their data, and the results return to the main queue in
 * batches. Work that leaves the main thread carries a weak Lifetime or a shared QueryState in
 * place of the controller, so it does not keep the controller alive or rely on it.
 */
#include "recordui/VTLRecordingsLibraryController.h"

#include "platform/filetypes/FileTypes.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FolderWatcher.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>
#include <unordered_set>

namespace vtl {

namespace {

namespace fs = std::filesystem;

constexpr double deliveryIntervalSeconds = 1.0 / 60;

VTLRecordingsLibraryController* sharedLibraryController = nullptr;

// An identifier containing "protected" or a Flash video type is turned away even if it conforms to
// the movie type.
bool isPlayableMovieType(const FileType& type) {
    return type.identifier.find("protected") == std::string::npos && !type.conformsTo(flashVideoFileType) &&
           type.conformsTo(movieFileType);
}

// One worker for the queries of every library, kept for the whole run (never let go, so nothing
// waits for it at exit): the thread, and the memory it allocated images from, stay warm.
const std::shared_ptr<DispatchQueue>& queryQueue() {
    static const auto* queue = new std::shared_ptr<DispatchQueue>(
        DispatchQueue::createSerial("com.morlunesoftware.vistrel.recordingsQuery"));
    return *queue;
}

// When no identity can be had, {0, 0} stands in, so two such checks compare equal and a folder
// that turns up later compares different.
std::pair<std::uint64_t, std::uint64_t> currentFolderIdentity(const fs::path& folder) {
    return folderIdentity(folder).value_or(std::pair<std::uint64_t, std::uint64_t>{0, 0});
}

// The error_code forms keep a missing or unreadable folder from throwing: the result is then
// empty, or holds what was read before the error.
std::vector<fs::path> visibleEntries(const fs::path& folder) {
    std::vector<fs::path> paths;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] != '.') paths.push_back(it->path());
    }
    return paths;
}

} // namespace

// Held strongly by the controller, while queued tasks keep only a weak pointer and lock it when
// they run on the main thread. The pointer inside covers the case where a task has locked it and
// something it calls destroys the controller.
struct VTLRecordingsLibraryController::Lifetime {
    // Main thread only; cleared when the controller goes.
    VTLRecordingsLibraryController* controller = nullptr;
};

// Shared by the controller and its running worker task, so it outlives the controller until the
// task ends. The mutex guards the lists and flags; cancelled is atomic because it is read and set
// without the lock.
struct VTLRecordingsLibraryController::QueryState {
    Mutex mutex;
    std::vector<std::shared_ptr<Recording>> waiting VTL_GUARDED_BY(mutex);
    bool running VTL_GUARDED_BY(mutex) = false;
    // Queried, not yet told to the delegates; one main-queue task takes all that are there.
    std::vector<std::shared_ptr<Recording>> finished VTL_GUARDED_BY(mutex);
    bool deliveryPosted VTL_GUARDED_BY(mutex) = false;
    // -1 lies more than one interval before a clock reading of zero or above, so the first
    // delivery is not delayed.
    double lastDeliverySeconds VTL_GUARDED_BY(mutex) = -1;
    std::atomic<bool> cancelled{false};
};

VTLRecordingsLibraryController* VTLRecordingsLibraryController::sharedRecordingsLibraryController() {
    return sharedLibraryController;
}

void VTLRecordingsLibraryController::setSharedRecordingsLibraryController(
    VTLRecordingsLibraryController* controller) {
    sharedLibraryController = controller;
}

VTLRecordingsLibraryController::VTLRecordingsLibraryController(StorePath storePath, Timing timing)
    : storePath_(std::move(storePath))
    , timing_(timing)
    , fileAccessWaitQueue_(DispatchQueue::createSerial("com.morlunesoftware.vistrel_waitFileAccess"))
    , lifetime_(std::make_shared<Lifetime>())
    , query_(std::make_shared<QueryState>()) {
    lifetime_->controller = this;
    notificationToken_ = NotificationCenter::defaultCenter().addObserver(
        libraryPathChangedNotification, nullptr, [this](const Notification&) { libraryPathChanged(); });
}

VTLRecordingsLibraryControllerDelegate::~VTLRecordingsLibraryControllerDelegate() {
    stopFollowingLibraries();
}

bool VTLRecordingsLibraryControllerDelegate::follows(const VTLRecordingsLibraryController* library) const {
    return library && std::find(followed_.begin(), followed_.end(), library) != followed_.end();
}

void VTLRecordingsLibraryControllerDelegate::stopFollowingLibraries() {
    // Works on a copy, because stopWithDelegate erases the library from followed_ during the loop.
    const std::vector<VTLRecordingsLibraryController*> libraries = followed_;
    for (VTLRecordingsLibraryController* library : libraries)
        library->stopWithDelegate(this);
    followed_.clear();
}

VTLRecordingsLibraryController::~VTLRecordingsLibraryController() {
    // Takes this library out of each delegate's list, so a delegate destroyed later does not call
    // stopWithDelegate on a library that is gone.
    for (VTLRecordingsLibraryControllerDelegate* delegate : delegates_)
        std::erase(delegate->followed_, this);
    delegates_.clear();
    NotificationCenter::defaultCenter().removeObserver(notificationToken_);
    if (sharedLibraryController == this) sharedLibraryController = nullptr;
    lifetime_->controller = nullptr;
    stopFolderWatch();
    // The worker holds what it uses and never waits for the main thread: it stops after the item
    // in hand, and nobody waits for it.
    query_->cancelled = true;
}

// A path set explicitly wins; otherwise storePath_ is asked anew at each call, and without either
// the path is empty.
fs::path VTLRecordingsLibraryController::libraryPath() const {
    if (!libraryPath_.empty()) return libraryPath_;
    return storePath_ ? storePath_() : fs::path();
}

// Compares with the explicit path alone, so setting the path that storePath_ already yields still
// counts as a change the first time. The old watch is stopped first, since
// checkIfFolderWatchIsNeccessary starts one only when none is running.
void VTLRecordingsLibraryController::setLibraryPath(fs::path path) {
    if (path == libraryPath_) return;
    stopFolderWatch();
    libraryPath_ = std::move(path);
    checkIfFolderWatchIsNeccessary();
    updateRecordingsIfNecessary();
}

void VTLRecordingsLibraryController::libraryPathChanged() {
    setLibraryPath(storePath_ ? storePath_() : fs::path());
}

std::vector<std::shared_ptr<VTLRecordingsLibraryController::Recording>>
VTLRecordingsLibraryController::recordings() const {
    std::vector<std::shared_ptr<Recording>> all;
    all.reserve(recordingsDictionary_.size());
    for (const auto& [path, recording] : recordingsDictionary_)
        all.push_back(recording);
    return all;
}

bool VTLRecordingsLibraryController::anyRecordingPresent() const {
    return !completeRecordingPathsInLibraryFolder().empty();
}

std::vector<fs::path> VTLRecordingsLibraryController::completeRecordingPathsInLibraryFolder() const {
    return visibleEntries(libraryPath());
}

// Null and repeated delegates are ignored. Both sides note the link, which lets whichever goes
// first undo it. If the listing finds nothing new, the delegate gets no call from it and must read
// recordings() itself.
void VTLRecordingsLibraryController::startWithDelegate(VTLRecordingsLibraryControllerDelegate* delegate) {
    if (!delegate || std::find(delegates_.begin(), delegates_.end(), delegate) != delegates_.end()) return;
    delegates_.push_back(delegate);
    delegate->followed_.push_back(this);
    checkIfFolderWatchIsNeccessary();
    updateRecordingsIfNecessary();
}

void VTLRecordingsLibraryController::stopWithDelegate(VTLRecordingsLibraryControllerDelegate* delegate) {
    const auto it = std::find(delegates_.begin(), delegates_.end(), delegate);
    if (it == delegates_.end()) return;
    delegates_.erase(it);
    std::erase(delegate->followed_, this);
    checkIfFolderWatchIsNeccessary();
}

void VTLRecordingsLibraryController::checkIfFolderWatchIsNeccessary() {
    if (!delegates_.empty() && !watching_)
        startFolderWatch();
    else if (delegates_.empty() && watching_)
        stopFolderWatch();
}

void VTLRecordingsLibraryController::startFolderWatch() {
    if (watching_) return;
    watching_ = true;
    const fs::path folder = libraryPath();
    // Taken before the watcher is made, so a folder replaced in between is noticed at the next
    // identity check.
    watchedIdentity_ = currentFolderIdentity(folder);
    std::weak_ptr<Lifetime> weak = lifetime_;
    // Names starting with "." count too: a hidden entry renamed to a visible one is a new item.
    Result<std::unique_ptr<FolderWatcher>> watcher = FolderWatcher::watch(
        folder, "",
        [weak] {
            if (std::shared_ptr<Lifetime> lifetime = weak.lock(); lifetime && lifetime->controller)
                lifetime->controller->folderWatchRecordingsChanged();
        },
        timing_.coalescingSeconds);
    if (watcher) watcher_ = std::move(*watcher);
    // A missing folder is watched for once it comes; a folder that goes is noticed the same way.
    scheduleFolderCheck();
}

void VTLRecordingsLibraryController::stopFolderWatch() {
    watching_ = false;
    watcher_.reset();
    // Timers already posted are not withdrawn; raising both counters makes them return without
    // effect when they fire.
    ++checkGeneration_;
    ++retryGeneration_;
}

void VTLRecordingsLibraryController::scheduleFolderCheck() {
    // Only the newest check counts: one posted with generation 5 does nothing if the counter has
    // reached 6. That keeps a restart of the watch from leaving two check loops running.
    const std::uint64_t generation = ++checkGeneration_;
    std::weak_ptr<Lifetime> weak = lifetime_;
    DispatchQueue::mainQueue()->after(timing_.folderCheckSeconds, [weak, generation] {
        std::shared_ptr<Lifetime> lifetime = weak.lock();
        if (!lifetime || !lifetime->controller || lifetime->controller->checkGeneration_ != generation)
            return;
        lifetime->controller->checkFolderIdentity();
    });
}

void VTLRecordingsLibraryController::checkFolderIdentity() {
    if (!watching_) return;
    if (currentFolderIdentity(libraryPath()) == watchedIdentity_) {
        scheduleFolderCheck();
        return;
    }
    // Removed, made again or replaced: watch what is there now and list it.
    stopFolderWatch();
    startFolderWatch();
    updateRecordingsIfNecessary();
}

// The walk runs on a background queue with copies of the folder and the quiet time, so it touches
// no member. It reports either busy, which postpones the listing, or a stamp for each visible
// entry, which lets updateRecordings spot rewritten items.
void VTLRecordingsLibraryController::folderWatchRecordingsChanged() {
    std::weak_ptr<Lifetime> weak = lifetime_;
    const fs::path folder = libraryPath();
    const double quietSeconds = timing_.quietSeconds;
    fileAccessWaitQueue_->async([weak, folder, quietSeconds] {
        const std::int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
        const auto quietNs = static_cast<std::int64_t>(quietSeconds * 1e9);
        auto stamps = std::make_shared<EntryStamps>();
        bool busy = false;
        for (const fs::path& entry : visibleEntries(folder)) {
            const std::int64_t stamp = VTLRecordingsLibraryControllerRecording::modificationStamp(entry);
            // With a quiet time of 2 seconds, an entry written 0.5 seconds ago makes the folder
            // busy. One such entry settles it, and the incomplete stamps are not used.
            if (nowNs - stamp < quietNs) {
                busy = true;
                break;
            }
            stamps->emplace(entry.native(), stamp);
        }
        DispatchQueue::mainQueue()->async([weak, busy, stamps] {
            std::shared_ptr<Lifetime> lifetime = weak.lock();
            if (!lifetime || !lifetime->controller) return;
            if (busy)
                lifetime->controller->scheduleQuietRetry();
            else
                lifetime->controller->updateRecordings(stamps.get());
        });
    });
}

// Repeats the whole check after the quiet time, so a file still being written puts the listing off
// again until it rests.
void VTLRecordingsLibraryController::scheduleQuietRetry() {
    // A newer retry replaces the pending one.
    const std::uint64_t generation = ++retryGeneration_;
    std::weak_ptr<Lifetime> weak = lifetime_;
    DispatchQueue::mainQueue()->after(timing_.quietSeconds, [weak, generation] {
        std::shared_ptr<Lifetime> lifetime = weak.lock();
        if (!lifetime || !lifetime->controller || lifetime->controller->retryGeneration_ != generation)
            return;
        lifetime->controller->folderWatchRecordingsChanged();
    });
}

void VTLRecordingsLibraryController::updateRecordingsIfNecessary() {
    updateRecordings(nullptr);
}

// stamps is null when no quiet check came before; known recordings are then kept as they are and
// only arrivals and removals are handled.
void VTLRecordingsLibraryController::updateRecordings(const EntryStamps* stamps) {
    if (delegates_.empty()) return;
    ++refreshCount_;
    const std::vector<fs::path> paths = completeRecordingPathsInLibraryFolder();
    std::unordered_set<std::string> admitted;
    admitted.reserve(paths.size());
    std::vector<std::shared_ptr<Recording>> toQuery;
    std::vector<std::shared_ptr<Recording>> changedOnDisk;
    bool changed = false;
    for (const fs::path& path : paths) {
        const bool package = hasRecordingPackageExtension(path);
        // A package is a package whatever its contents say; only other items need their type.
        const std::optional<FileType> type = package ? std::nullopt : fileTypeAtPath(path.string());
        const bool movie = type && isPlayableMovieType(*type);
        if (!movie && !package) {
            logMessage("Non-movie UTI \"" + (type ? type->identifier : std::string()) + "\" for file " +
                       path.string());
            continue;
        }
        admitted.insert(path.native());
        const auto it = recordingsDictionary_.find(path.native());
        if (it == recordingsDictionary_.end()) {
            auto recording = std::make_shared<Recording>(path, movie);
            recordingsDictionary_.emplace(path.native(), recording);
            toQuery.push_back(std::move(recording));
            changed = true;
            continue;
        }
        // Written since its query (copied in slowly): ask again. The stamps come from the quiet
        // check, which walked the items off the main thread.
        if (!stamps) continue;
        const auto stamp = stamps->find(path.native());
        // An item still marked for querying is left alone, because its data has yet to be read
        // anyway.
        if (stamp != stamps->end() && !it->second->needsToQueryData() &&
            stamp->second != it->second->queriedStamp()) {
            it->second->setNeedsToQueryData();
            toQuery.push_back(it->second);
            changedOnDisk.push_back(it->second);
        }
    }
    for (auto it = recordingsDictionary_.begin(); it != recordingsDictionary_.end();) {
        if (admitted.count(it->first) == 0) {
            it = recordingsDictionary_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed) {
        const std::vector<VTLRecordingsLibraryControllerDelegate*> delegates = delegates_;
        for (VTLRecordingsLibraryControllerDelegate* delegate : delegates)
            delegate->recordingsLibraryControllerDidChangeAvailableRecordings(*this);
    }
    // Delegates can hear of these twice: now, with the data marked as out of date, and again once
    // the new query has been delivered.
    for (const std::shared_ptr<Recording>& recording : changedOnDisk)
        informDelegatesOfChangedRecording(recording);
    if (!toQuery.empty()) startQueryDataOnBackgroundThreadForChangedRecordings(toQuery);
}

void VTLRecordingsLibraryController::startQueryDataOnBackgroundThreadForChangedRecordings(
    const std::vector<std::shared_ptr<Recording>>& recordings) {
    {
        MutexLock lock(query_->mutex);
        for (const std::shared_ptr<Recording>& recording : recordings)
            if (std::find(query_->waiting.begin(), query_->waiting.end(), recording) == query_->waiting.end())
                query_->waiting.push_back(recording);
        // running is set here and cleared by the worker under the same lock, so an item added now
        // is either seen by the running task or starts a new one.
        if (query_->running || query_->waiting.empty()) return;
        query_->running = true;
    }
    std::shared_ptr<QueryState> state = query_;
    std::weak_ptr<Lifetime> weak = lifetime_;
    queryQueue()->async([state, weak] {
        for (;;) {
            std::shared_ptr<Recording> recording;
            {
                MutexLock lock(state->mutex);
                if (state->waiting.empty() || state->cancelled) {
                    state->running = false;
                    return;
                }
                // Taken from the back, so the item queued last is read first: A, B, C are read as
                // C, B, A.
                recording = std::move(state->waiting.back());
                state->waiting.pop_back();
            }
            if (!recording->needsToQueryData()) continue;
            recording->queryData(state->cancelled);
            if (state->cancelled) continue;
            // Delegates hear at most once a frame while more items wait (waking the main thread
            // for each small item costs more than querying it), and at once after the last.
            std::optional<double> delaySeconds;
            {
                // An empty delaySeconds means a delivery already posted will pick this item up.
                // The last item posts its own even so; a delayed one that fires later then finds
                // the list empty and tells nobody.
                MutexLock lock(state->mutex);
                state->finished.push_back(std::move(recording));
                if (state->waiting.empty()) {
                    delaySeconds = 0;
                } else if (!state->deliveryPosted) {
                    // If the last delivery was at 10.000 and it is now 10.005, the delay is about
                    // 0.012 seconds; at 10.030 it is 0.
                    delaySeconds = std::max(0.0, state->lastDeliverySeconds + deliveryIntervalSeconds -
                                                     monotonicSeconds());
                }
                if (delaySeconds) state->deliveryPosted = true;
            }
            if (!delaySeconds) continue;
            // Posted, never waited for: the main thread may be waiting for this thread.
            auto deliver = [weak] {
                std::shared_ptr<Lifetime> lifetime = weak.lock();
                if (lifetime && lifetime->controller) lifetime->controller->deliverQueriedRecordings();
            };
            if (*delaySeconds > 0)
                DispatchQueue::mainQueue()->after(*delaySeconds, std::move(deliver));
            else
                DispatchQueue::mainQueue()->async(std::move(deliver));
        }
    });
}

void VTLRecordingsLibraryController::deliverQueriedRecordings() {
    std::vector<std::shared_ptr<Recording>> finished;
    {
        // Taking the list and clearing deliveryPosted under one lock means an item finished
        // afterwards posts a new delivery. Delegates are called after the lock is released, since
        // they may call back into methods that take it.
        MutexLock lock(query_->mutex);
        finished.swap(query_->finished);
        query_->deliveryPosted = false;
        query_->lastDeliverySeconds = monotonicSeconds();
    }
    for (const std::shared_ptr<Recording>& recording : finished)
        informDelegatesOfChangedRecording(recording);
}

bool VTLRecordingsLibraryController::queryThreadIsRunning() const {
    MutexLock lock(query_->mutex);
    return query_->running;
}

void VTLRecordingsLibraryController::informDelegatesOfChangedRecording(
    const std::shared_ptr<Recording>& recording) {
    // A recording dropped from the list meanwhile is news to nobody.
    const auto it = recordingsDictionary_.find(recording->path().native());
    // The pointer is compared as well: a file removed and listed again has a new object under the
    // same path, and results for the old one are dropped.
    if (it == recordingsDictionary_.end() || it->second != recording) return;
    // The copy lets a callback add or remove delegates during the loop, and the check against
    // delegates_ skips one that has left meanwhile.
    const std::vector<VTLRecordingsLibraryControllerDelegate*> delegates = delegates_;
    for (VTLRecordingsLibraryControllerDelegate* delegate : delegates)
        if (std::find(delegates_.begin(), delegates_.end(), delegate) != delegates_.end())
            delegate->recordingsLibraryControllerDidUpdateRecording(*this, recording);
}

// The dictionary is not touched; the entry leaves it at a later listing, once the path is gone
// from the folder.
Status VTLRecordingsLibraryController::deleteRecording(const Recording& recording) {
    Result<fs::path> moved = moveItemToTrash(recording.path(), trashPlaces_);
    if (!moved) return moved.asFailure();
    return {};
}

// The extension is kept from the old path: renaming Demo.mov to Trip gives Trip.mov. An unchanged
// name counts as success with nothing done. A later listing takes the renamed item in as a new
// recording.
Status VTLRecordingsLibraryController::renameRecording(const Recording& recording,
                                                       const std::string& newName) {
    const std::string extension = recording.path().extension().string();
    if (const RecordingNameProblem problem = recordingNameProblem(newName, extension);
        problem != RecordingNameProblem::None)
        return fail(recordingNameProblemText(problem));
    const fs::path target = recording.path().parent_path() / (newName + extension);
    if (target == recording.path()) return {};
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is missing still counts as an
    // existing item.
    if (fs::exists(fs::symlink_status(target, error)))
        return fail(localizedString("_RenameRecordingRecordWindowPopoverController_RenameFailedExists"));
    Status renamed = renameItemWithoutReplacing(recording.path(), target);
    // Something may have taken the name between the check above and the rename; looking again
    // turns that failure into the clearer message.
    if (!renamed && fs::exists(fs::symlink_status(target, error)))
        return fail(localizedString("_RenameRecordingRecordWindowPopoverController_RenameFailedExists"));
    return renamed;
}

} // namespace vtl
