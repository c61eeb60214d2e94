/*
 * Gathers what a library list shows about one recording package or movie: size, duration,
 * dimensions, preview pictures and whether it can be played. The constructor settles path, name,
 * kind and creation date; queryData does the slow reading and can run on another thread. It opens
 * a package with the recording reader, turns to queryMovie for plain movies and for a package that
 * holds only a device movie, and ends in finishQuery unless cancelled. Results go into data_ in
 * short steps under propertyLock_, so getters never wait for file reading but may see a
 * half-finished query.
 */
#include "recordui/VTLRecordingsLibraryControllerRecording.h"

#include "platform/foundation/Trash.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaImageGenerator.h"
#include "tracks/reader/VistrelRecording.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>
#include <system_error>

namespace vtl {

namespace {

namespace fs = std::filesystem;

// A function-local static is built on first use, so a formatter can be installed during another
// file's static initialization.
std::mutex& formatterMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers must hold formatterMutex() for as long as they use the returned reference.
std::function<std::string(RecordingDate)>& installedFormatter() {
    static std::function<std::string(RecordingDate)> formatter;
    return formatter;
}

// Ignores case, so "clip.MOV" matches "mov". The path's extension includes its dot, hence the one
// put before the wanted text.
bool extensionIs(const fs::path& path, const char* wanted) {
    std::string extension = path.extension().string();
    std::string target = std::string(".") + wanted;
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    std::transform(target.begin(), target.end(), target.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == target;
}

// Scales a picture down (never up) to fit the box, averaging the source pixels each one covers.
BitmapImage thumbnailFitting(const BitmapImage& source, double boxWidth, double boxHeight) {
    if (source.isEmpty() || source.width() == 0 || source.height() == 0) return {};
    // The 1.0 keeps small pictures at their own size. A 1600 x 800 source in a 200 x 200 box gets
    // min(0.125, 0.25, 1.0) = 0.125, giving 200 x 100.
    const double scale = std::min({boxWidth / static_cast<double>(source.width()),
                                   boxHeight / static_cast<double>(source.height()), 1.0});
    // A very long, thin source could round to 0 on its short side; at least one pixel is kept.
    const std::size_t width =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(source.width() * scale)));
    const std::size_t height =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(source.height() * scale)));
    BitmapImage out(width, height);
    if (out.isEmpty()) return {};
    for (std::size_t y = 0; y < height; ++y) {
        // Integer arithmetic splits the source into adjoining bands without gaps or overlap: 5
        // source rows onto 2 give rows 0-1 and 2-4. The y0 + 1 below guarantees a row, so the
        // pixel count divided by later is never 0.
        const std::size_t y0 = y * source.height() / height;
        const std::size_t y1 = std::max(y0 + 1, (y + 1) * source.height() / height);
        std::uint8_t* row = out.mutableData() + y * out.bytesPerRow();
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t x0 = x * source.width() / width;
            const std::size_t x1 = std::max(x0 + 1, (x + 1) * source.width() / width);
            unsigned long sums[4] = {0, 0, 0, 0};
            for (std::size_t sy = y0; sy < y1; ++sy) {
                const std::uint8_t* in = source.rowAt(sy) + x0 * 4;
                for (std::size_t sx = x0; sx < x1; ++sx, in += 4)
                    for (int c = 0; c < 4; ++c)
                        sums[c] += in[c];
            }
            const unsigned long count = static_cast<unsigned long>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 4; ++c)
                row[x * 4 + c] = static_cast<std::uint8_t>(sums[c] / count);
        }
    }
    return out;
}

} // namespace

// The initializers read path_ because the parameter has been moved from. A package extension
// outranks movieType when the kind is chosen, and an unreadable creation time becomes the default
// date.
VTLRecordingsLibraryControllerRecording::VTLRecordingsLibraryControllerRecording(fs::path path,
                                                                                 bool movieType)
    : path_(std::move(path))
    , displayName_(path_.stem().string())
    , movieType_(movieType)
    , kind_(hasRecordingPackageExtension(path_) ? RecordingKind::Package
            : movieType                         ? RecordingKind::Movie
                                                : RecordingKind::Unplayable) {
    creationDate_ = itemCreationTime(path_).value_or(RecordingDate{});
}

std::string VTLRecordingsLibraryControllerRecording::displayCreationDate() const {
    {
        // The formatter runs with the lock held, so it must not call setDateFormatter or
        // displayCreationDate itself: the mutex is not recursive.
        std::lock_guard<std::mutex> lock(formatterMutex());
        if (installedFormatter()) return installedFormatter()(creationDate_);
    }
    const std::time_t seconds = std::chrono::system_clock::to_time_t(creationDate_);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof text, "%x %H:%M", &local);
    return text;
}

void VTLRecordingsLibraryControllerRecording::setDateFormatter(
    std::function<std::string(RecordingDate)> formatter) {
    std::lock_guard<std::mutex> lock(formatterMutex());
    installedFormatter() = std::move(formatter);
}

// Copies everything under one lock. Separate getter calls can straddle a step of a running query,
// so use this when values must belong together.
RecordingQueriedData VTLRecordingsLibraryControllerRecording::data() const {
    MutexLock lock(propertyLock_);
    return data_;
}

bool VTLRecordingsLibraryControllerRecording::needsToQueryData() const {
    MutexLock lock(propertyLock_);
    return data_.needsToQueryData;
}

bool VTLRecordingsLibraryControllerRecording::isBroken() const {
    MutexLock lock(propertyLock_);
    return data_.isBroken;
}

bool VTLRecordingsLibraryControllerRecording::isIOSOnlyMovie() const {
    MutexLock lock(propertyLock_);
    return data_.isIOSOnlyMovie;
}

double VTLRecordingsLibraryControllerRecording::duration() const {
    MutexLock lock(propertyLock_);
    return data_.duration;
}

std::int64_t VTLRecordingsLibraryControllerRecording::fileSize() const {
    MutexLock lock(propertyLock_);
    return data_.fileSize;
}

// Only raises the flag; the earlier results stay readable until queryData runs again.
void VTLRecordingsLibraryControllerRecording::setNeedsToQueryData() {
    MutexLock lock(propertyLock_);
    data_.needsToQueryData = true;
}

std::int64_t VTLRecordingsLibraryControllerRecording::modificationStamp(const fs::path& path) {
    return itemTreeSummary(path).newestModificationNs;
}

std::int64_t VTLRecordingsLibraryControllerRecording::itemByteCount(const fs::path& path) {
    return itemTreeSummary(path).bytes;
}

void VTLRecordingsLibraryControllerRecording::queryData(const std::atomic<bool>& cancelled) {
    // One pass gives both the bytes and what a later change must differ from.
    const ItemTreeSummary tree = itemTreeSummary(path_);
    // Taken before the contents are read, so a write during the query leaves a newer stamp on disk
    // than the one kept here.
    queriedStamp_ = tree.newestModificationNs;
    {
        MutexLock lock(propertyLock_);
        data_.previewImages.clear();
        data_.fileSize = tree.bytes;
    }
    if (kind_ == RecordingKind::Package) {
        VistrelRecording reader(path_.string());
        if (reader.open()) {
            const double duration = reader.duration();
            const Size size{static_cast<double>(reader.width()), static_cast<double>(reader.height())};
            {
                MutexLock lock(propertyLock_);
                data_.isBroken = false;
                data_.duration = std::isfinite(duration) && duration > 0 ? duration : 0;
                data_.size = size;
            }
            const int count = recordingPreviewImageCount(size);
            std::vector<BitmapImage> images;
            images.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                // Leaving here skips finishQuery, so needsToQueryData is not cleared and the
                // pictures stay empty, while size and duration are already stored.
                if (cancelled) return;
                // Spreads the pictures from the start and leaves out the very end: with 4 pictures
                // over 8 seconds, the times are 0, 2, 4 and 6.
                const float fraction = static_cast<float>(i) / static_cast<float>(count);
                BitmapImage image = reader.posterImageAtTime(static_cast<double>(fraction) * duration);
                if (!image.isEmpty()) images.push_back(std::move(image));
            }
            {
                MutexLock lock(propertyLock_);
                data_.previewImages = std::move(images);
            }
            finishQuery(false);
            return;
        }
        std::error_code error;
        const fs::path deviceMovie = path_ / deviceMovieName;
        // symlink_status does not follow links, so a link in the movie's place counts as broken.
        // Passing the error code makes a missing file an ordinary "no" instead of an exception.
        if (!fs::is_regular_file(fs::symlink_status(deviceMovie, error))) {
            finishQuery(true);
            return;
        }
        {
            MutexLock lock(propertyLock_);
            data_.isIOSOnlyMovie = true;
        }
        queryMovie(deviceMovie, cancelled, true);
        return;
    }
    // A .mov file is tried even if it was not recognised as a movie at construction; anything else
    // that reaches this point is marked broken unread.
    if (!extensionIs(path_, "mov") && !movieType_) {
        finishQuery(true);
        return;
    }
    queryMovie(path_, cancelled, false);
}

void VTLRecordingsLibraryControllerRecording::queryMovie(const fs::path& moviePath,
                                                         const std::atomic<bool>& cancelled,
                                                         bool deviceMovie) {
    // Shared by plain movies and device movies inside packages. It expects queryData to have
    // cleared the old pictures and stored the item's total size.
    Result<std::shared_ptr<const MediaAsset>> asset = MediaAsset::open(moviePath.string());
    if (!asset) {
        finishQuery(true);
        return;
    }
    const std::vector<std::size_t> videoTracks = (*asset)->trackIndexes(MediaType::Video);
    // The last video track, as the player would show it; one without a decoder cannot be played.
    const MediaTrack* track = videoTracks.empty() ? nullptr : (*asset)->track(videoTracks.back());
    if (!track || !track->hasDecoder || track->widthPixels <= 0 || track->heightPixels <= 0) {
        finishQuery(true);
        return;
    }
    const MediaTime assetDuration = (*asset)->duration();
    // The division is between integers, so the duration drops to whole seconds: 4500 / 600 gives
    // 7, and 300 / 600 gives 0.
    const double durationSeconds = assetDuration.isValid() && assetDuration.value > 0
                                       ? static_cast<double>(assetDuration.value / assetDuration.timeScale)
                                       : 0.0;
    const Size size{static_cast<double>(track->widthPixels), static_cast<double>(track->heightPixels)};
    std::int64_t movieBytes = 0;
    if (deviceMovie) movieBytes = itemByteCount(moviePath);
    {
        MutexLock lock(propertyLock_);
        // Replaces the whole package's size with that of the movie alone.
        if (deviceMovie) data_.fileSize = movieBytes;
        data_.duration = durationSeconds;
        data_.size = size;
    }
    const int count = recordingPreviewImageCount(size);
    std::vector<BitmapImage> images;
    Result<std::unique_ptr<MediaImageGenerator>> generator =
        MediaImageGenerator::create(*asset, videoTracks.back());
    // Without a generator the movie still counts as playable and simply ends up with no pictures.
    if (generator) {
        // Movies shorter than a second still get pictures from their first second.
        const double exactSeconds = assetDuration.isValid() ? assetDuration.seconds() : 0.0;
        const double spanSeconds = durationSeconds > 0 ? durationSeconds : exactSeconds;
        for (int i = 0; i < count; ++i) {
            if (cancelled) return;
            // Times are whole milliseconds, matching the time scale of 1000 below. A span of 7
            // seconds and 4 pictures give 0, 1750, 3500 and 5250.
            const auto value = static_cast<std::int64_t>(std::floor(i * (spanSeconds / count * 1000.0)));
            Result<VideoFrame> frame = (*generator)->imageAtTime(MediaTime{value, 1000});
            // A frame that fails is skipped, so there can be fewer pictures than count and their
            // positions need not match i.
            if (!frame) continue;
            BitmapImage thumbnail = thumbnailFitting(frame->image, 200, 200);
            if (!thumbnail.isEmpty()) images.push_back(std::move(thumbnail));
        }
    }
    {
        MutexLock lock(propertyLock_);
        data_.previewImages = std::move(images);
    }
    finishQuery(false);
}

// Comes last, after the other results are stored, and changes both flags under one lock, so nobody
// sees the query finished with an outdated isBroken.
void VTLRecordingsLibraryControllerRecording::finishQuery(bool broken) {
    MutexLock lock(propertyLock_);
    data_.isBroken = broken;
    data_.needsToQueryData = false;
}

} // namespace vtl
