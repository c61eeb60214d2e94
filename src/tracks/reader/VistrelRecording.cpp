/*
 * Opens a recording package from its storage, checks the header and frame directory against the
 * real file sizes, and answers frame, time and thumbnail questions from what it kept. open() takes
 * the lock and calls openLocked(), which fills the fields after the checks pass and sets the state
 * to Open last. Time and frame queries then read the directory without a lock.
 * makeDecompressionInfo() hands the storage and the shared directory to a new decoder, while
 * thumbnail pixels are read from their file on request, found by the times held in memory. Removal
 * observers have a mutex of their own and run from the destructor.
 */
#include "tracks/reader/VistrelRecording.h"

#include "platform/foundation/Log.h"
#include "recorder/format/LittleEndian.h"
#include "tracks/reader/DirectoryPackageStorage.h"
#include "tracks/reader/VistrelDecoderFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace vtl {

namespace {

// Larger pictures than any screen: refused before a frame buffer is sized by them.
constexpr std::uint64_t maxSidePixels = 16384;
// Tighter than the side limit alone: 16384 x 8192 is exactly 2^27 and passes, while 16384 x 16384
// is 2^28 and is refused.
constexpr std::uint64_t maxFramePixels = std::uint64_t(1) << 27;
// Side files are property lists and thumbnails; anything larger is not read whole.
constexpr std::uint64_t maxSideFileBytes = std::uint64_t(1) << 30;

const std::string recordingMetaName(metaFileName);
const std::string recordingDataName(dataFileName);
const std::string directoryName(directoryFileName);

} // namespace

VistrelRecording::VistrelRecording(std::string path)
    : storage_(std::make_shared<DirectoryPackageStorage>(std::move(path))) {}

VistrelRecording::VistrelRecording(std::shared_ptr<PackageStorage> storage)
    : storage_(std::move(storage)) {}

VistrelRecording::~VistrelRecording() {
    // The list is swapped out under the lock and called after it is released, so an observer may
    // call removeRemovalObserver() without deadlocking on the non-recursive mutex. Such a removal
    // no longer stops a callback that is already in the local list.
    std::vector<std::pair<int, RemovalObserver>> observers;
    {
        std::lock_guard lock(observerMutex_);
        observers.swap(removalObservers_);
    }
    for (auto& [token, observer] : observers)
        if (observer) observer(*this);
}

// Tokens start at 1 and rise by one for each call, so a caller can keep 0 to mean "not
// registered".
int VistrelRecording::addRemovalObserver(RemovalObserver observer) {
    std::lock_guard lock(observerMutex_);
    const int token = nextObserverToken_++;
    removalObservers_.emplace_back(token, std::move(observer));
    return token;
}

void VistrelRecording::removeRemovalObserver(int token) {
    std::lock_guard lock(observerMutex_);
    std::erase_if(removalObservers_, [token](const auto& entry) { return entry.first == token; });
}

// Takes the same mutex as open(), so it waits for an opening in progress and must not be called
// from openLocked(), which runs with that mutex held.
std::string VistrelRecording::openError() const {
    std::lock_guard lock(openMutex_);
    return openError_;
}

bool VistrelRecording::open() {
    // The states that settle the answer are read without the lock. Seeing Open here also makes the
    // fields written before it visible to this thread.
    const std::int32_t state = recordingState_.load();
    if (state == Open) return true;
    if (state == Failed) return false;
    std::lock_guard lock(openMutex_);
    // Another thread may have finished opening, or failed for good, while this one waited for the
    // mutex.
    if (recordingState_.load() == Open) return true;
    if (recordingState_.load() == Failed) return false;
    openError_.clear();
    const bool opened = openLocked();
    if (!opened && !openError_.empty())
        logOnce("open:" + path() + ":" + openError_, "Cannot open recording " + path() + ": " + openError_);
    return opened;
}

// The caller holds openMutex_. A package file that cannot be opened sets Failed, which is final;
// the later refusals leave the state alone, so another open() runs all the checks again. Nothing
// but openError_ changes before the checks have passed.
bool VistrelRecording::openLocked() {
    auto directoryFile = storage_->openFile(directoryName);
    if (!directoryFile) {
        recordingState_ = Failed;
        openError_ = "the package has no readable \"vtldirectory\"";
        return false;
    }
    auto metaFile = storage_->openFile(recordingMetaName);
    if (!metaFile) {
        recordingState_ = Failed;
        openError_ = "the package has no readable \"vtlmeta\"";
        return false;
    }
    // Without its screen data a recording would open as an empty picture and say nothing.
    auto dataFile = storage_->openFile(recordingDataName);
    if (!dataFile) {
        recordingState_ = Failed;
        openError_ =
            "the package has no readable \"vtldata\" (its screen data is missing or not a plain file)";
        return false;
    }
    std::array<std::uint8_t, headerSizeBytes> headerBytes{};
    // A short read is passed on with its true length, so parseHeader() sees an incomplete header
    // and not the zeros the array was filled with.
    const std::size_t headerRead = metaFile->readAt(0, headerBytes.data(), headerBytes.size());
    auto header = parseHeader(std::span<const std::uint8_t>(headerBytes.data(), headerRead));
    if (!header) {
        openError_ = "the header in \"vtlmeta\" is incomplete";
        return false;
    }
    const RecordingHeader& h = header.value();
    if (h.displaySizeHorizontal == 0 || h.displaySizeVertical == 0) {
        openError_ = "the header gives no picture size";
        return false;
    }
    // The sides are tested before the product, so the product is at most 2^28 when it is computed
    // and cannot wrap.
    if (h.displaySizeHorizontal > maxSidePixels || h.displaySizeVertical > maxSidePixels ||
        h.displaySizeHorizontal * h.displaySizeVertical > maxFramePixels) {
        openError_ = "the header's picture size " + std::to_string(h.displaySizeHorizontal) + "x" +
                     std::to_string(h.displaySizeVertical) + " is impossible";
        return false;
    }

    // Only complete entries count, and only as many as the header allows (all of them while the
    // header still holds the provisional count of an unfinished recording).
    std::uint64_t count = usableFrameEntryCount(h, directoryFile->sizeBytes());

    // Both sizes are taken once, so every entry is judged against the same limits even if the
    // files change meanwhile.
    const std::uint64_t metaSize = metaFile->sizeBytes();
    const std::uint64_t dataSize = dataFile->sizeBytes();
    // Read in pieces: the file's size is only a claim (a sparse file costs nothing to make), and
    // memory grows only with entries that check out.
    constexpr std::uint64_t entriesPerRead = 4096;
    std::vector<std::uint8_t> directoryBytes;
    std::vector<DirectoryEntry> entries;
    std::vector<std::string> warnings;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t inPiece = i % entriesPerRead;
        if (inPiece == 0) {
            // With 10000 entries the reads start at 0, 4096 and 8192 and ask for 4096, 4096 and
            // 1808 entries.
            const std::uint64_t want = std::min(entriesPerRead, count - i) * directoryEntrySizeBytes;
            directoryBytes.resize(static_cast<std::size_t>(want));
            const std::size_t got = directoryFile->readAt(i * directoryEntrySizeBytes, directoryBytes.data(),
                                                          directoryBytes.size());
            // Only whole entries count: if the read at i = 4096 yields 100 of them and a fragment,
            // count drops to 4196. If it yields none, count equals i and the next line ends the
            // loop before stale bytes are parsed.
            if (got < want) count = i + got / directoryEntrySizeBytes; // the file shrank
            if (i >= count) break;
        }
        auto parsed = parseDirectoryEntry(std::span<const std::uint8_t>(
            directoryBytes.data() + inPiece * directoryEntrySizeBytes, directoryEntrySizeBytes));
        if (!parsed) break;
        const DirectoryEntry& e = parsed.value();
        std::string problem;
        // The least room a record may take. Meta offsets of neighbouring entries must be at least
        // this far apart, while data offsets and times may repeat.
        const std::uint64_t minimumRecord = metaRecordHeadSizeBytes + keyFrameContinuationSizeBytes;
        // The comparison with metaSize comes before the subtraction, which would otherwise wrap
        // for an offset past the end and let the entry through.
        if (e.metaOffsetBytes < headerSizeBytes || e.metaOffsetBytes > metaSize ||
            metaSize - e.metaOffsetBytes < minimumRecord)
            problem = "its meta record lies outside \"vtlmeta\"";
        else if (!entries.empty() && e.metaOffsetBytes < entries.back().metaOffsetBytes + minimumRecord)
            problem = "its meta record does not follow the previous one";
        else if (e.dataOffsetBytes > dataSize)
            problem = "its data lies outside \"vtldata\"";
        else if (!entries.empty() && e.dataOffsetBytes < entries.back().dataOffsetBytes)
            problem = "its data lies before the previous frame's";
        else if (!entries.empty() && e.time < entries.back().time)
            problem = "its time lies before the previous frame's";
        // Reading stops at the first damaged entry instead of skipping it, so a position in
        // entries stays the frame's position in the directory file. With 100 entries and damage at
        // 40, entries 0 to 39 remain and the warning speaks of 60.
        if (!problem.empty()) {
            warnings.push_back("directory entry " + std::to_string(i) + " is damaged (" + problem +
                               "); the " + std::to_string(count - i) + " entries from it on are not used");
            break;
        }
        entries.push_back(e);
    }
    // A recorder that ended abnormally can leave entries whose records were never written.
    while (!entries.empty() && !entryRecordIsComplete(*metaFile, dataFile.get(), entries.back())) {
        // Works backwards from the end and stops at the first complete record, so earlier records
        // are not examined here. The frame number is taken before pop_back() and names the entry
        // being dropped.
        warnings.push_back("the record of frame " + std::to_string(entries.size() - 1) +
                           " is incomplete; the recording ends before it");
        entries.pop_back();
    }
    // A recording cut after its first picture (its stop record lost to a full disk or a killed
    // recorder) still shows that picture: it ends one frame later, at an end entry that repeats it.
    if (entries.size() == 1 && entries.front().isKeyFrame) {
        // A rate outside 1 to 1000 is replaced by 30, which also keeps the division below from
        // dividing by zero.
        const std::uint64_t rate = h.keyFrameRate >= 1 && h.keyFrameRate <= 1000 ? h.keyFrameRate : 30;
        const std::uint64_t scale = h.timeScale == 0 ? formatTimeScale : h.timeScale;
        // The copy keeps the offsets and the key-frame flag, so both entries point at the same
        // record. This is the one case where two entries share a meta offset.
        DirectoryEntry end = entries.front();
        end.frameIndex += 1;
        // At scale 600 and rate 60 the end lies 10 ticks later. At scale 600 and rate 1000 the
        // division gives 0, and the minimum of 1 keeps the end after the picture.
        end.time += std::max<std::uint64_t>(1, scale / rate);
        entries.push_back(end);
        warnings.push_back("the recording holds one picture and no stop record; it lasts one frame");
    }
    // Two entries are the least that can be shown, since the last one's time gives the duration. A
    // single entry left here is not a key frame, because a lone key frame was doubled above.
    if (entries.size() < 2) {
        openError_ = entries.empty() ? "the directory holds no usable frame"
                                     : "the directory holds one frame and no picture";
        return false;
    }
    movieHeader_ = h;
    directory_ = std::make_shared<const std::vector<DirectoryEntry>>(std::move(entries));
    openWarnings_ = std::move(warnings);
    // open() does not accept this state as an answer, so other threads go on to the mutex and wait
    // there until the thumbnails are loaded too.
    recordingState_ = DirectoryRead;
    width_ = h.displaySizeHorizontal;
    height_ = h.displaySizeVertical;
    bytesPerRow_ = width_ * 4;
    // A zero scale would make duration() divide by zero, so the format's own scale stands in for
    // it.
    timeScale_ = h.timeScale == 0 ? formatTimeScale : h.timeScale;
    for (const std::string& warning : openWarnings_)
        logOnce("open:" + path() + ":" + warning, path() + ": " + warning);
    // Thumbnails are optional: without these two files the recording still opens, and the
    // thumbnail methods return empty results or -1.
    hasThumbMetaData_ =
        storage_->readWholeFile(std::string(thumbMetaFileName), thumbMetaData_, maxSideFileBytes);
    thumbImageFile_ = storage_->openFile(std::string(thumbDataFileName));
    // Must stay the last write. Threads that see Open skip the mutex and read the fields at once.
    recordingState_ = Open;
    return true;
}

// Checks in three steps: the fixed part must be readable, then the whole record at the size it
// declares, then the data file must hold the JPEG streams it lists. A null dataFile skips the last
// step.
bool VistrelRecording::entryRecordIsComplete(const PackageFile& metaFile, const PackageFile* dataFile,
                                             const DirectoryEntry& entry) const {
    std::array<std::uint8_t, metaRecordHeadSizeBytes + blockFrameContinuationSizeBytes> fixed{};
    const std::size_t got = metaFile.readAt(entry.metaOffsetBytes, fixed.data(), fixed.size());
    // The read asks for a block frame's fixed part but accepts the length of a key frame's, since
    // a key record may be the last thing in the file.
    if (got < metaRecordHeadSizeBytes + keyFrameContinuationSizeBytes) return false;
    const std::uint64_t kind = loadU64LE(fixed.data());
    if (kind != static_cast<std::uint64_t>(FrameKind::Key) &&
        kind != static_cast<std::uint64_t>(FrameKind::Block))
        return true; // an unknown kind is reported when the frame is decoded
    const std::uint64_t metaSize = metaFile.sizeBytes();
    const std::uint64_t metaAvailable =
        metaSize > entry.metaOffsetBytes ? metaSize - entry.metaOffsetBytes : 0;
    const std::uint64_t needed = VistrelDecoderFrame::metaRecordSizeBytes(
        std::span<const std::uint8_t>(fixed.data(), got), metaAvailable);
    if (needed == 0) return false;
    // Each size is capped at 32 bits before it is added, so a few huge values in a damaged record
    // cannot wrap the 64-bit sum to something small.
    std::uint64_t jpegBytes = 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(needed));
    if (metaFile.readAt(entry.metaOffsetBytes, bytes.data(), bytes.size()) != bytes.size()) return false;
    FrameMetaRecord record;
    if (!parseFrameMetaRecord(bytes, record)) return false;
    for (const StripeRecord& s : record.stripes)
        jpegBytes += std::min<std::uint64_t>(s.jpegSizeBytes, UINT32_MAX);
    for (const ChangedRectRecord& c : record.changedRects)
        jpegBytes += std::min<std::uint64_t>(c.jpegSizeBytes, UINT32_MAX);
    if (!dataFile) return true;
    const std::uint64_t dataSize = dataFile->sizeBytes();
    // The offset is compared first so that the subtraction cannot wrap. With 1000 bytes of data
    // and an offset of 900, streams of up to 100 bytes in total are complete.
    return entry.dataOffsetBytes <= dataSize && jpegBytes <= dataSize - entry.dataOffsetBytes;
}

Result<std::unique_ptr<DecompressionInfo>> VistrelRecording::makeDecompressionInfo() {
    if (!open()) {
        const std::string why = openError();
        return fail("The recording cannot be opened" + (why.empty() ? std::string(".") : ": " + why + "."));
    }
    auto info = DecompressionInfo::open({storage_, directory_, static_cast<std::size_t>(width_),
                                         static_cast<std::size_t>(height_), movieHeader_.keyFrameRate});
    if (!info) {
        // A frame file gone since opening fails the recording for good; a lack of memory does not.
        const bool dataReadable = storage_->openFile(recordingDataName) != nullptr;
        // Opening both files again tells a vanished file from other failures. Once Failed is set,
        // duration() answers 0 and open() answers no for everyone sharing this reader.
        if (!dataReadable || !storage_->openFile(recordingMetaName)) {
            recordingState_ = Failed;
            // Taken only here, because open() and openError() above lock the same mutex
            // themselves.
            std::lock_guard lock(openMutex_);
            openError_ = dataReadable ? "the package has no readable \"vtlmeta\""
                                      : "the package has no readable \"vtldata\"";
            logOnce("open:" + path() + ":" + openError_,
                    "Cannot open recording " + path() + ": " + openError_);
        }
    }
    return info;
}

std::optional<PropertyList> VistrelRecording::metaDataWithPath(const std::string& fileName) const {
    // Only a plain file name is accepted; a name with a slash and the two dot names are refused
    // before the storage is asked.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (!storage_->readWholeFile(fileName, bytes, maxSideFileBytes)) return std::nullopt;
    auto parsed = PropertyList::fromBytes(std::span<const std::uint8_t>(bytes));
    if (!parsed) {
        logOnce("plist:" + path() + ":" + fileName,
                "Recording " + path() + ": \"" + fileName + "\" is not readable: " + parsed.error());
        return std::nullopt;
    }
    return std::move(parsed.value());
}

const DirectoryEntry* VistrelRecording::directoryEntryAtIndex(std::uint64_t index) const {
    // Compared in 64 bits before narrowing to size_t. Before opening, entries() is an empty list,
    // so every index gives null.
    if (index >= entries().size()) return nullptr;
    return &entries()[static_cast<std::size_t>(index)];
}

double VistrelRecording::duration() const {
    if (recordingState_.load() != Open || entries().size() < 2) return 0.0;
    // Measured from tick 0 to the last entry's time, not from the first entry: 6000 ticks at scale
    // 600 give 10 seconds.
    return static_cast<double>(entries().back().time) / static_cast<double>(timeScale_);
}

double VistrelRecording::averageFrameRate() const {
    const double seconds = duration();
    // The closing entry is counted as well, so 301 entries over 10 seconds give 30.1.
    return seconds > 0 ? static_cast<double>(entries().size()) / seconds : 0.0;
}

std::int64_t VistrelRecording::indexOfTime(double seconds) const {
    const std::int64_t count = static_cast<std::int64_t>(entries().size());
    if (count == 0) return -1;
    // Negative, NaN and too large times lie outside the recording: no frame.
    const double ticksDouble = seconds * static_cast<double>(timeScale_);
    // The negated comparison is what catches NaN. The upper bound is 2^64, the first double that
    // does not fit the conversion below.
    if (!(ticksDouble >= 0.0) || ticksDouble >= 18446744073709551616.0) return count;
    const std::uint64_t ticks = static_cast<std::uint64_t>(ticksDouble);
    if (ticks > entries().back().time) return count;
    // The last entry whose time is at or before ticks, or 0 before the first.
    auto after = std::upper_bound(entries().begin(), entries().end(), ticks,
                                  [](std::uint64_t t, const DirectoryEntry& e) { return t < e.time; });
    if (after == entries().begin()) return 0;
    // With times 0, 20 and 40, tick 25 finds the entry at 40 (position 2) and answers 1. Among
    // entries with equal times the last one wins.
    return static_cast<std::int64_t>(after - entries().begin()) - 1;
}

std::uint64_t VistrelRecording::timeOfFrame(std::uint64_t index) const {
    const DirectoryEntry* entry = directoryEntryAtIndex(index);
    // 0 can also be a real timestamp, so a caller that must tell the two apart checks the index
    // first.
    return entry ? entry->time : 0;
}

std::uint64_t VistrelRecording::indexOfKeyframeAtOrBeforeIndex(std::uint64_t index) const {
    return keyFrameAtOrBefore(entries(), index);
}

Size VistrelRecording::thumbSize() const {
    return {static_cast<double>(movieHeader_.thumbWidth), static_cast<double>(movieHeader_.thumbHeight)};
}

// Binary search that relies on the thumbnail times rising. It answers the last thumbnail at or
// before the time, the first one for earlier times, and -1 when there are none.
std::int32_t VistrelRecording::indexOfTimeInThumbnails(double seconds) const {
    const std::uint64_t count64 = numberOfThumbnails();
    if (count64 == 0) return -1;
    const std::int32_t n = static_cast<std::int32_t>(std::min<std::uint64_t>(count64, INT32_MAX));
    if (n == 1) return 0;
    auto timeAt = [this](std::int32_t i) {
        return loadF64LE(thumbMetaData_.data() + static_cast<std::size_t>(i) * thumbnailRecordSizeBytes);
    };
    std::int32_t low = 0;
    std::int32_t high = n - 1;
    std::int32_t middle = 0;
    while (low <= high) {
        middle = low + (high - low) / 2;
        const double t = timeAt(middle);
        if (t == seconds) return middle;
        if (t > seconds) {
            if (middle == 0) return 0;
            high = middle - 1;
        } else {
            low = middle + 1;
            // With times 0, 2, 4, 6 and 5 seconds asked, the search tries 2, then 4, and stops
            // there because 6 is later, answering index 2.
            if (middle < n - 1 && seconds < timeAt(middle + 1)) return middle;
        }
    }
    // Reached for times after the last thumbnail, and for NaN: the search moves right until it has
    // tried the last index.
    return middle;
}

std::vector<std::uint8_t> VistrelRecording::thumbnailDataAtTime(double seconds) const {
    const std::int32_t index = indexOfTimeInThumbnails(seconds);
    const std::uint64_t size = thumbnailSizeBytes(movieHeader_);
    // The header's thumbnail size is outside data: no larger than a frame.
    if (index < 0 || size == 0 || size > maxFramePixels * 4 || !thumbImageFile_) return {};
    // Rounds down, so a partly written last thumbnail does not count. The times and the pixels are
    // in separate files, and there may be more times than pictures.
    const std::uint64_t count = thumbImageFile_->sizeBytes() / size;
    if (static_cast<std::uint64_t>(index) >= count) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (thumbImageFile_->readAt(static_cast<std::uint64_t>(index) * size, bytes.data(), bytes.size()) !=
        bytes.size())
        return {};
    return bytes;
}

BitmapImage VistrelRecording::posterImageAtTime(double seconds) const {
    if (movieHeader_.thumbWidth == 0 || movieHeader_.thumbHeight == 0) return {};
    const auto bytes = thumbnailDataAtTime(seconds);
    if (bytes.empty()) return {};
    BitmapImage image(static_cast<std::size_t>(movieHeader_.thumbWidth),
                      static_cast<std::size_t>(movieHeader_.thumbHeight));
    // The copy below is one block, so the image's size must match the thumbnail's exactly.
    if (image.isEmpty() || image.byteCount() != bytes.size()) return {};
    std::memcpy(image.mutableData(), bytes.data(), bytes.size());
    return image;
}

BitmapImage VistrelRecording::posterImage() const {
    return posterImageAtTime(duration() / 2.0);
}

std::vector<BitmapImage> VistrelRecording::posterImages() const {
    const BitmapImage middle = posterImage();
    // For a recording shorter than 0.1 s the last time is negative, which the thumbnail search
    // answers with the first thumbnail.
    std::vector<BitmapImage> images = {posterImageAtTime(0.1), middle, posterImageAtTime(duration() - 0.1)};
    for (BitmapImage& image : images) {
        if (!image.isEmpty()) continue;
        // The middle picture is itself in the list, so without it the result is empty even if the
        // other two were found.
        if (middle.isEmpty()) return {};
        image = middle;
    }
    return images;
}

} // namespace vtl
