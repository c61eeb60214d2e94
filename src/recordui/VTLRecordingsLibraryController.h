#pragma once
// The program's view of the recordings library folder: lists the recording packages and movies
// directly in it, watches it while anybody is interested, and gathers each item's data on one
// background worker at a time. One shared instance, installed by the program and made with
// the application's library folder; it follows "VistrelLibraryPathChangedNotification". Main
// thread only (the query worker touches only the waiting list and the recordings it queries);
// delegates are called on the main queue, at most once a frame while a query runs.

#include "platform/foundation/Result.h"
#include "platform/foundation/ThreadAnnotations.h"
#include "platform/foundation/Trash.h"
#include "recordui/VTLRecordingsLibraryControllerRecording.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vtl {

class DispatchQueue;
class FolderWatcher;
class VTLRecordingsLibraryController;

// Told (without object) when the application's library folder changed; the library follows it.
inline constexpr const char* libraryPathChangedNotification = "VistrelLibraryPathChangedNotification";

// A delegate and the libraries it follows know each other until either goes: a delegate that goes
// stops following, and a library that goes is forgotten by its delegates.
class VTLRecordingsLibraryControllerDelegate {
public:
    VTLRecordingsLibraryControllerDelegate() = default;
    VTLRecordingsLibraryControllerDelegate(const VTLRecordingsLibraryControllerDelegate&) = delete;
    VTLRecordingsLibraryControllerDelegate& operator=(const VTLRecordingsLibraryControllerDelegate&) = delete;
    virtual ~VTLRecordingsLibraryControllerDelegate();
    // Whether it follows the library (which then still exists).
    bool follows(const VTLRecordingsLibraryController* library) const;
    // Stops following every library that is still there.
    void stopFollowingLibraries();

    // Items were added or removed.
    virtual void
    recordingsLibraryControllerDidChangeAvailableRecordings(VTLRecordingsLibraryController& controller) = 0;
    // The query has finished with one recording.
    virtual void recordingsLibraryControllerDidUpdateRecording(
        VTLRecordingsLibraryController& controller,
        const std::shared_ptr<VTLRecordingsLibraryControllerRecording>& recording) = 0;

private:
    friend class VTLRecordingsLibraryController;
    std::vector<VTLRecordingsLibraryController*> followed_;
};

class VTLRecordingsLibraryController {
public:
    using Recording = VTLRecordingsLibraryControllerRecording;
    using StorePath = std::function<std::filesystem::path()>;

    struct Timing {
        double coalescingSeconds = 0.1;
        // A refresh waits while an entry was modified this recently (something is still writing).
        double quietSeconds = 1.0;
        // How often the watched folder's identity is checked (removed, made again, replaced).
        double folderCheckSeconds = 1.0;
    };

    // `storePath`: the application's library folder, read when no path was set.
    explicit VTLRecordingsLibraryController(StorePath storePath, Timing timing);
    explicit VTLRecordingsLibraryController(StorePath storePath)
        : VTLRecordingsLibraryController(std::move(storePath), Timing{}) {}
    // Cancels the query between items; waits for nothing. Its delegates forget it.
    ~VTLRecordingsLibraryController();
    VTLRecordingsLibraryController(const VTLRecordingsLibraryController&) = delete;
    VTLRecordingsLibraryController& operator=(const VTLRecordingsLibraryController&) = delete;

    // The program's instance (null until installed); the installer keeps ownership.
    static VTLRecordingsLibraryController* sharedRecordingsLibraryController();
    static void setSharedRecordingsLibraryController(VTLRecordingsLibraryController* controller);

    std::filesystem::path libraryPath() const;
    void setLibraryPath(std::filesystem::path path);
    void libraryPathChanged();

    std::vector<std::shared_ptr<Recording>> recordings() const;
    bool anyRecordingPresent() const;
    // Entries directly in the folder whose names do not begin with "."; empty when unreadable.
    std::vector<std::filesystem::path> completeRecordingPathsInLibraryFolder() const;

    void startWithDelegate(VTLRecordingsLibraryControllerDelegate* delegate);
    void stopWithDelegate(VTLRecordingsLibraryControllerDelegate* delegate);

    void updateRecordingsIfNecessary();
    // From the folder watch: checks the folder is quiet off the main thread, then refreshes.
    void folderWatchRecordingsChanged();
    bool folderWatchIsRunning() const { return watcher_ != nullptr; }
    void checkIfFolderWatchIsNeccessary();

    // Moves the item to the trash; fails, keeping it, when no trash can take it.
    Status deleteRecording(const Recording& recording);
    // Gives the item a new name (its extension kept); refuses bad names and an existing target.
    Status renameRecording(const Recording& recording, const std::string& newName);

    void setTrashPlaces(TrashPlaces places) { trashPlaces_ = std::move(places); }
    // For tests: list refreshes so far, and whether the query worker is at work.
    std::uint64_t refreshCount() const { return refreshCount_; }
    bool queryThreadIsRunning() const;

    struct QueryState;
    struct Lifetime;

private:
    void startFolderWatch();
    void stopFolderWatch();
    void scheduleFolderCheck();
    void checkFolderIdentity();
    void scheduleQuietRetry();
    // Each visible entry's newest modification (from the quiet check), by path.
    using EntryStamps = std::unordered_map<std::string, std::int64_t>;
    // Lists the folder; with stamps, also asks again for items changed since their query.
    void updateRecordings(const EntryStamps* stamps);
    void startQueryDataOnBackgroundThreadForChangedRecordings(
        const std::vector<std::shared_ptr<Recording>>& recordings);
    void deliverQueriedRecordings();
    void informDelegatesOfChangedRecording(const std::shared_ptr<Recording>& recording);

    StorePath storePath_;
    Timing timing_;
    std::filesystem::path libraryPath_;
    // By the path's text.
    std::unordered_map<std::string, std::shared_ptr<Recording>> recordingsDictionary_;
    std::vector<VTLRecordingsLibraryControllerDelegate*> delegates_;
    std::unique_ptr<FolderWatcher> watcher_;
    bool watching_ = false;
    // The watched folder's device and inode (0, 0 while it is missing).
    std::pair<std::uint64_t, std::uint64_t> watchedIdentity_{0, 0};
    std::shared_ptr<DispatchQueue> fileAccessWaitQueue_;
    std::shared_ptr<Lifetime> lifetime_;
    std::shared_ptr<QueryState> query_;
    std::uint64_t retryGeneration_ = 0;
    std::uint64_t checkGeneration_ = 0;
    std::uint64_t refreshCount_ = 0;
    std::uint64_t notificationToken_ = 0;
    TrashPlaces trashPlaces_;
};

} // namespace vtl
