#pragma once
// One item of the recordings library folder (a recording package or a movie file) and what the
// background query learned of it: duration, picture size, bytes, preview images, whether it is
// broken. Made and dropped by VTLRecordingsLibraryController on the main thread and shared with
// the lists; the query thread writes the queried fields under the recording's lock, readers take
// a snapshot under the same lock.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/ThreadAnnotations.h"
#include "platform/imaging/pixels/BitmapImage.h"
#include "recordui/RecordingsLibraryFormat.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vtl {

using RecordingDate = std::chrono::system_clock::time_point;

// What the query wrote, read as one consistent copy (images share their pixels).
struct RecordingQueriedData {
    bool needsToQueryData = true;
    bool isBroken = false;
    bool isIOSOnlyMovie = false;
    double duration = 0;
    Size size;
    std::int64_t fileSize = 0;
    std::vector<BitmapImage> previewImages;
};

class VTLRecordingsLibraryControllerRecording {
public:
    // `movieType`: whether the item's file type is a playable kind of movie (not protected, not
    // flash video). Reads the creation date.
    VTLRecordingsLibraryControllerRecording(std::filesystem::path path, bool movieType);

    const std::filesystem::path& path() const { return path_; }
    RecordingDate creationDate() const { return creationDate_; }
    RecordingKind recordingKind() const { return kind_; }
    bool isMovieType() const { return movieType_; }

    const std::string& displayName() const { return displayName_; }
    std::string displayCreationDate() const;

    RecordingQueriedData data() const VTL_EXCLUDES(propertyLock_);
    bool needsToQueryData() const VTL_EXCLUDES(propertyLock_);
    bool isBroken() const VTL_EXCLUDES(propertyLock_);
    bool isIOSOnlyMovie() const VTL_EXCLUDES(propertyLock_);
    double duration() const VTL_EXCLUDES(propertyLock_);
    std::int64_t fileSize() const VTL_EXCLUDES(propertyLock_);
    std::string displayDuration() const { return recordingDisplayDuration(duration()); }
    std::string displayFileSize() const { return recordingDisplayByteCount(fileSize()); }
    std::string displaySize() const { return recordingDisplaySize(data().size); }

    // Runs on the query thread: fills the queried fields. Returns early, with the item still
    // waiting, once `cancelled` is set.
    void queryData(const std::atomic<bool>& cancelled) VTL_EXCLUDES(propertyLock_);
    // Asks for another query (the item changed on disk since the last one).
    void setNeedsToQueryData() VTL_EXCLUDES(propertyLock_);

    // The newest modification time in the item (nanoseconds since 1970), links not followed;
    // what the last query saw.
    static std::int64_t modificationStamp(const std::filesystem::path& path);
    std::int64_t queriedStamp() const { return queriedStamp_.load(); }

    // The sum of the regular files below the path (the path's own size for a file); links count
    // as nothing and are not followed.
    static std::int64_t itemByteCount(const std::filesystem::path& path);

    // Installed by the views: the locale's short date and time.
    static void setDateFormatter(std::function<std::string(RecordingDate)> formatter);

private:
    void queryMovie(const std::filesystem::path& moviePath, const std::atomic<bool>& cancelled,
                    bool deviceMovie) VTL_EXCLUDES(propertyLock_);
    void finishQuery(bool broken) VTL_EXCLUDES(propertyLock_);

    const std::filesystem::path path_;
    // Read for every sort and every painted tile: made once.
    const std::string displayName_;
    const bool movieType_;
    const RecordingKind kind_;
    RecordingDate creationDate_;
    std::atomic<std::int64_t> queriedStamp_{0};

    mutable Mutex propertyLock_;
    RecordingQueriedData data_ VTL_GUARDED_BY(propertyLock_);
};

} // namespace vtl
