/*
 * Turns a frame index into a picture by reading meta records and applying them in order to one
 * frame buffer. decompressFrame picks the start, either the next record or a key frame, plans
 * which pieces to skip, then runs each record through decompressNextFrameLocked, which chooses the
 * decoder by kind. Before the picture is written, writablePicture supplies the buffer; noteChange
 * follows and raises the version that copies are compared with. Position and error state sit under
 * requestMutex_, pixels and versions under memoryMutex_.
 */
#include "tracks/reader/DecompressionInfo.h"

#include "platform/foundation/Log.h"
#include "recorder/format/LittleEndian.h"
#include "tracks/reader/CoveredWorkPlan.h"
#include "tracks/reader/VistrelDecoderFrameKeyFrame.h"
#include "tracks/reader/VistrelDecoderFrameMovedChangedFrame.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace vtl {

namespace {

const std::string dataName(dataFileName);
const std::string metaName(metaFileName);
// Changes remembered: a copy that fell further behind is brought up to date whole.
constexpr std::size_t rememberedChanges = 256;
// Pictures still held when decoding went on that are kept to be written again: those of a holder
// that keeps them longer are left to it.
constexpr std::size_t keptHeldPictures = 2;

// The release function is copied out before release() empties the owner. Empty memory gives a
// pointer that tests false, which writablePicture uses to detect a failed allocation.
std::shared_ptr<std::uint8_t[]> sharedFrame(FrameMemory memory) {
    const FrameMemoryRelease release = memory.get_deleter();
    return std::shared_ptr<std::uint8_t[]>(memory.release(), release);
}

} // namespace

Result<std::unique_ptr<DecompressionInfo>> DecompressionInfo::open(Source source) {
    if (!source.storage || !source.directory) return fail("The recording is not open.");
    std::unique_ptr<DecompressionInfo> info(new DecompressionInfo(std::move(source)));
    auto dataFile = info->source_.storage->openFile(dataName);
    auto metaFile = info->source_.storage->openFile(metaName);
    if (!dataFile) return fail("The package has no readable \"vtldata\".");
    if (!metaFile) return fail("The package has no readable \"vtlmeta\".");
    const std::size_t size = info->bufferSizeBytes_;
    // Zeroed, and touched only where frames are decoded.
    FrameMemory buffer = allocateFrameMemory(size);
    FrameMemory temporary = allocateFrameMemory(size);
    if (!buffer || !temporary) return fail("There is no memory for the frame buffers.");
    {
        // requestMutex_ is not taken while memoryMutex_ is held; methods that need both nest them
        // the other way round.
        MutexLock memoryLock(info->memoryMutex_);
        info->picture_ = sharedFrame(std::move(buffer));
    }
    MutexLock lock(info->requestMutex_);
    info->dataFile_ = std::move(dataFile);
    info->metaFile_ = std::move(metaFile);
    info->temporaryBuffer_ = std::move(temporary);
    info->structValid_ = true;
    return info;
}

// The later members are computed from source_, which is declared first, since the parameter is
// already moved from. A picture of 1920 × 1080 needs 8,294,400 bytes.
DecompressionInfo::DecompressionInfo(Source source)
    : source_(std::move(source))
    , path_(source_.storage ? source_.storage->path() : std::string())
    , bufferSizeBytes_(source_.height * source_.width * 4) {}

void DecompressionInfo::reportProblem(const std::string& problem) {
    lastFrameComplete_ = false;
    // Only the first problem since the last rewind is kept; rewindLocked clears it.
    if (lastError_.empty()) lastError_ = problem;
    // Keyed without the frame number, so a fault met in every frame is logged once.
    std::string key = problem;
    for (char& c : key)
        if (c >= '0' && c <= '9') c = '#';
    logOnce("decode:" + path_ + ":" + key, "Recording " + path_ + ": " + problem);
}

bool DecompressionInfo::decompressNextFrame(std::uint64_t index) {
    MutexLock lock(requestMutex_);
    return decompressNextFrameLocked(index);
}

// Applies record k on top of the current picture; an empty visiblePieces means all pieces. A
// request past the end leaves frameNumber_ alone, while a record that cannot be read or decoded
// still moves it to k, which the loop in decompressFrameLocked needs to go on.
bool DecompressionInfo::decompressNextFrameLocked(std::uint64_t k, std::vector<bool> visiblePieces) {
    if (!structValid_) return false;
    const std::vector<DirectoryEntry>& entries = *source_.directory;
    if (k >= entries.size()) {
        reportProblem("frame " + std::to_string(k) + " is past the last frame");
        return false;
    }
    const DirectoryEntry& entry = entries[static_cast<std::size_t>(k)];
    std::uint8_t head[8];
    if (metaFile_->readAt(entry.metaOffsetBytes, head, sizeof head) != sizeof head) {
        reportProblem("Movie file error: the record of frame " + std::to_string(k) + " cannot be read");
        frameNumber_ = k;
        return false;
    }
    // The kind dispatch: each kind of record has its decoder.
    const std::uint64_t kind = loadU64LE(head);
    std::unique_ptr<VistrelDecoderFrame> frame;
    if (kind == static_cast<std::uint64_t>(FrameKind::Key))
        frame = std::make_unique<VistrelDecoderFrameKeyFrame>(entry, k, source_.width, source_.height);
    else if (kind == static_cast<std::uint64_t>(FrameKind::Block))
        frame =
            std::make_unique<VistrelDecoderFrameMovedChangedFrame>(entry, k, source_.width, source_.height);
    bool complete = false;
    if (!frame) {
        reportProblem("unknown frame kind " + std::to_string(kind) + " in frame " + std::to_string(k));
    } else {
        frame->setTemporaryBuffer(temporaryBuffer_.get());
        frame->setVisiblePieces(std::move(visiblePieces));
        // Read before the memory lock is taken, so threads copying the picture out do not wait for
        // the files.
        frame->readDataFromDataFile(*dataFile_, *metaFile_);
        {
            MutexLock memoryLock(memoryMutex_);
            complete = frame->decodeAndApplyFrameToBuffer(writablePicture());
            // Noted even when decoding failed, as part of the picture may have been written. It
            // shares the lock with the write, so no reader sees new pixels under the old version.
            noteChange(frame->touchedParts());
        }
        if (!complete)
            reportProblem(frame->error().empty() ? "frame " + std::to_string(k) + " did not decode"
                                                 : frame->error());
    }
    frameNumber_ = k;
    ++decodedFrameCount_;
    return complete;
}

bool DecompressionInfo::rewindToKeyframeBeforeFrame(std::uint64_t index) {
    MutexLock lock(requestMutex_);
    return rewindLocked(index);
}

bool DecompressionInfo::rewindLocked(std::uint64_t index, std::vector<bool> visiblePieces) {
    if (!structValid_) return false;
    const std::vector<DirectoryEntry>& entries = *source_.directory;
    const std::uint64_t key = keyFrameAtOrBefore(entries, index);
    lastFrameComplete_ = true;
    lastError_.clear();
    // Without a real key frame to start from, build on an empty picture rather than a stale one.
    std::uint8_t head[8] = {};
    if (key >= entries.size() ||
        metaFile_->readAt(entries[static_cast<std::size_t>(key)].metaOffsetBytes, head, sizeof head) !=
            sizeof head ||
        loadU64LE(head) != static_cast<std::uint64_t>(FrameKind::Key)) {
        MutexLock memoryLock(memoryMutex_);
        if (std::uint8_t* picture = writablePicture()) std::memset(picture, 0, bufferSizeBytes_);
        noteChange(std::nullopt);
    }
    const bool complete = decompressNextFrameLocked(key, std::move(visiblePieces));
    lastFrameComplete_ = complete;
    return complete;
}

// The request lock is held from planning to the last record, so no other request moves the
// position in between. Readers take only the memory lock and can see a picture from the middle of
// the run.
bool DecompressionInfo::decompressFrame(std::uint64_t index) {
    MutexLock lock(requestMutex_);
    return decompressFrameLocked(index);
}

bool DecompressionInfo::decompressFrameLocked(std::uint64_t index) {
    const std::vector<DirectoryEntry>& entries = *source_.directory;
    // An empty directory has to be ruled out here, or entries.size() - 1 below would wrap round.
    if (!structValid_ || entries.empty()) {
        lastError_ = "the frame data is not open";
        return false;
    }
    // Past the end keeps the last picture.
    const std::uint64_t target = std::min<std::uint64_t>(index, entries.size() - 1);
    // With keyFrameRate 30 and frame 100 held, frames 101 to 130 are stepped to; frame 131 or
    // frame 99 starts from a key frame.
    bool rewind = true;
    if (lastFrameValid_) {
        const std::uint64_t last = frameNumber_;
        if (target == last) return lastFrameComplete_;
        // Differences are taken only in the direction they are known to be positive.
        rewind = target < last || target - last > source_.keyFrameRate;
    }
    // Stays false until the run ends, so an exception on the way makes the next request start from
    // a key frame.
    lastFrameValid_ = false;
    const std::uint64_t first = rewind ? keyFrameAtOrBefore(entries, target) : frameNumber_ + 1;
    // More than one record to apply: find the pieces that frame `target` still shows.
    CoveredWorkPlan plan;
    if (target > first && first < entries.size()) {
        // Real records are a few kilobytes; a damaged package whose entries all point at one huge
        // record is decoded without a plan rather than held in memory many times over.
        constexpr std::uint64_t maximumPlanRecordBytes = std::uint64_t(8) << 20;
        std::vector<FrameMetaRecord> records;
        bool readAll = true;
        std::uint64_t recordBytes = 0;
        for (std::uint64_t k = first; k <= target && readAll; ++k) {
            records.emplace_back();
            // One record that cannot be read drops the whole plan: with a gap it could not be
            // known what later frames still need. Every piece is then decoded.
            readAll = readMetaRecordLocked(k, records.back());
            recordBytes += frameMetaRecordSize(records.back());
            readAll = readAll && recordBytes <= maximumPlanRecordBytes;
        }
        if (readAll) {
            plan = CoveredWorkPlan::make(records, source_.width, source_.height);
            skippedPieceCount_ += plan.skippedPieces();
        }
    }
    // Plan entries count from first: with first 56, frame 57 has entry 1. An empty list tells the
    // decoder to decode every piece.
    auto visibleOf = [&](std::uint64_t k) {
        return k >= first ? plan.visiblePieces(static_cast<std::size_t>(k - first)) : std::vector<bool>();
    };
    // rewindLocked looks up the key frame for target again and finds first, so the list handed in
    // belongs to the record it decodes.
    if (rewind) rewindLocked(target, visibleOf(first));
    while (frameNumber_ < target) {
        const std::uint64_t next = frameNumber_ + 1;
        // A failed record does not end the run: later ones are still applied, and the result stays
        // false to the end.
        if (!decompressNextFrameLocked(next, visibleOf(next))) lastFrameComplete_ = false;
        if (frameNumber_ != next) break; // cannot happen with the files open; never loop on it
    }
    // Valid means that the position is known, not that decoding succeeded; lastFrameComplete_
    // tells that.
    lastFrameValid_ = true;
    return lastFrameComplete_;
}

// Reads twice: first a fixed head, from which the record's size is worked out, then the whole
// record for parsing. On false the caller goes on without a plan.
bool DecompressionInfo::readMetaRecordLocked(std::uint64_t k, FrameMetaRecord& record) {
    const std::vector<DirectoryEntry>& entries = *source_.directory;
    if (k >= entries.size()) return false;
    const std::uint64_t offset = entries[static_cast<std::size_t>(k)].metaOffsetBytes;
    const std::uint64_t size = metaFile_->sizeBytes();
    // Also keeps size - offset below from wrapping round.
    if (offset >= size) return false;
    std::uint8_t fixed[metaRecordHeadSizeBytes + blockFrameContinuationSizeBytes] = {};
    const std::size_t got = metaFile_->readAt(offset, fixed, sizeof fixed);
    const std::uint64_t bytes =
        VistrelDecoderFrame::metaRecordSizeBytes(std::span<const std::uint8_t>(fixed, got), size - offset);
    if (bytes == 0) return false;
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(bytes));
    if (metaFile_->readAt(offset, whole.data(), whole.size()) != whole.size()) return false;
    return static_cast<bool>(parseFrameMetaRecord(whole, record));
}

void DecompressionInfo::forgetLastFrame() {
    MutexLock lock(requestMutex_);
    lastFrameValid_ = false;
}

void DecompressionInfo::release() {
    MutexLock lock(requestMutex_);
    structValid_ = false;
    lastFrameValid_ = false;
    dataFile_.reset();
    metaFile_.reset();
    temporaryBuffer_.reset();
    MutexLock memoryLock(memoryMutex_);
    // Dropping picture_ frees the pixels only if nobody else holds them; a pointer from
    // sharedPicture stays usable.
    picture_.reset();
    heldPictures_.clear();
}

bool DecompressionInfo::copyFrame(std::uint8_t* destination, std::size_t bytesPerRow) const {
    MutexLock lock(memoryMutex_);
    if (!picture_ || !destination) return false;
    const std::uint8_t* const picture = picture_.get();
    const std::size_t rowBytes = source_.width * 4;
    // Bands of 256 rows: one copy each when the rows have no padding.
    constexpr std::size_t bandRows = 256;
    for (std::size_t first = 0; first < source_.height; first += bandRows) {
        const std::size_t rows = std::min(bandRows, source_.height - first);
        if (bytesPerRow == rowBytes) {
            std::memcpy(destination + first * rowBytes, picture + first * rowBytes, rows * rowBytes);
        } else {
            for (std::size_t r = first; r < first + rows; ++r)
                std::memcpy(destination + r * bytesPerRow, picture + r * rowBytes, rowBytes);
        }
    }
    return true;
}

// Versions rise by one per entry, so changes_ has no gaps. At version 300 it holds 45 to 300: a
// copy at 44 can be updated in parts, one at 43 cannot.
void DecompressionInfo::noteChange(std::optional<std::vector<TileRect>> parts) {
    changes_.push_back({++contentVersion_, std::move(parts)});
    if (changes_.size() > rememberedChanges) changes_.pop_front();
}

std::uint64_t DecompressionInfo::contentVersion() const {
    MutexLock lock(memoryMutex_);
    return contentVersion_;
}

bool DecompressionInfo::markChanges(std::uint64_t since, std::uint64_t upTo, ChangedTiles& into) const {
    MutexLock lock(memoryMutex_);
    return markChangesLocked(since, upTo, into);
}

bool DecompressionInfo::markChangesLocked(std::uint64_t since, std::uint64_t upTo, ChangedTiles& into) const {
    if (since > upTo || upTo > contentVersion_) return false;
    if (since == upTo) return true;
    // Every version from since + 1 on has to be remembered.
    if (changes_.empty() || changes_.front().version > since + 1) return false;
    // With since 5 and upTo 7, the parts of changes 6 and 7 are marked; the change that made
    // version 5 is already in the copy.
    for (const Change& change : changes_) {
        if (change.version <= since) continue;
        if (change.version > upTo) break;
        if (!change.parts) {
            into.markAll();
            return true;
        }
        for (const TileRect& part : *change.parts)
            into.markRect(part.x, part.y, part.width, part.height);
    }
    return true;
}

// The version is read under the same lock as the pixels are copied, so the pair the caller stores
// belongs together.
std::optional<std::uint64_t> DecompressionInfo::updateCopy(std::optional<std::uint64_t> held,
                                                           std::uint8_t* destination,
                                                           std::size_t bytesPerRow) const {
    MutexLock lock(memoryMutex_);
    if (!picture_ || !destination) return std::nullopt;
    updateCopyLocked(held, destination, bytesPerRow);
    return contentVersion_;
}

void DecompressionInfo::updateCopyLocked(std::optional<std::uint64_t> held, std::uint8_t* destination,
                                         std::size_t bytesPerRow) const {
    const int width = int(source_.width), height = int(source_.height);
    ChangedTiles changed(width, height);
    if (!held || !markChangesLocked(*held, contentVersion_, changed)) changed.markAll();
    const std::size_t rowBytes = source_.width * 4;
    const std::uint8_t* const picture = picture_.get();
    if (changed.isFull() && bytesPerRow == rowBytes) {
        std::memcpy(destination, picture, bufferSizeBytes_);
        return;
    }
    // A part at x 16, y 8 in a picture 1920 wide is read from byte 8 × 7680 + 16 × 4 = 61,504 on.
    for (const TileRect& part : changed.rects())
        for (int y = part.y; y < part.y + part.height; ++y)
            std::memcpy(destination + std::size_t(y) * bytesPerRow + std::size_t(part.x) * 4,
                        picture + std::size_t(y) * rowBytes + std::size_t(part.x) * 4,
                        std::size_t(part.width) * 4);
}

// New holders of the current picture come from here under memoryMutex_, or from a holder that
// already exists. A use count of 1 seen in writablePicture therefore cannot grow while its caller
// writes.
std::shared_ptr<std::uint8_t[]> DecompressionInfo::sharedPicture() {
    MutexLock lock(memoryMutex_);
    return picture_;
}

std::optional<std::uint64_t> DecompressionInfo::versionOfPicture(const std::uint8_t* pixels) const {
    MutexLock lock(memoryMutex_);
    if (!picture_ || pixels != picture_.get()) return std::nullopt;
    return contentVersion_;
}

std::uint64_t DecompressionInfo::pictureCopyCount() const {
    MutexLock lock(memoryMutex_);
    return pictureCopies_;
}

// Call it directly before writing and follow with noteChange while the lock is still held. The
// pointer may differ from the one of the last call.
std::uint8_t* DecompressionInfo::writablePicture() {
    if (!picture_) return nullptr;
    // Copies exist only where the picture was handed on; the count is read relaxed, so this
    // orders a holder's last reads, which its release of the picture ended, before the writing.
    if (picture_.use_count() == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        return picture_.get();
    }
    std::shared_ptr<std::uint8_t[]> next;
    std::optional<std::uint64_t> nextVersion;
    // Looks for a picture whose holders have let go; it already shows an older version, so only
    // the changes since then are copied. Held at 12 with the picture at 15, that is changes 13 to
    // 15.
    for (auto it = heldPictures_.begin(); it != heldPictures_.end(); ++it)
        if (it->pixels.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            next = std::move(it->pixels);
            nextVersion = it->version;
            heldPictures_.erase(it);
            break;
        }
    if (!next) next = sharedFrame(allocateFrameMemory(bufferSizeBytes_));
    if (!next) {
        logOnce("decode-memory:" + path_, "Recording " + path_ +
                                              ": there is no memory for another picture; a frame handed on "
                                              "is decoded over.");
        return picture_.get();
    }
    // Runs while picture_ is still the source. A new buffer has no version and is copied whole.
    updateCopyLocked(nextVersion, next.get(), source_.width * 4);
    // The old picture is stored with the version it shows, as noteChange has not run yet for the
    // coming write.
    heldPictures_.push_back({std::move(picture_), contentVersion_});
    // With a third held picture the oldest is let go here; its holder keeps the pixels alive, and
    // they are freed afterwards, not written again.
    if (heldPictures_.size() > keptHeldPictures) heldPictures_.erase(heldPictures_.begin());
    picture_ = std::move(next);
    ++pictureCopies_;
    return picture_.get();
}

std::vector<std::uint8_t> DecompressionInfo::frameBytes() const {
    MutexLock lock(memoryMutex_);
    if (!picture_) return {};
    return std::vector<std::uint8_t>(picture_.get(), picture_.get() + bufferSizeBytes_);
}

bool DecompressionInfo::isValid() const {
    MutexLock lock(requestMutex_);
    return structValid_;
}

std::uint64_t DecompressionInfo::frameNumber() const {
    MutexLock lock(requestMutex_);
    return frameNumber_;
}

bool DecompressionInfo::lastFrameValid() const {
    MutexLock lock(requestMutex_);
    return lastFrameValid_;
}

bool DecompressionInfo::lastFrameComplete() const {
    MutexLock lock(requestMutex_);
    return lastFrameComplete_;
}

std::string DecompressionInfo::lastError() const {
    MutexLock lock(requestMutex_);
    return lastError_;
}

// Includes records of unknown kind and failed decodes, but not records whose head could not be
// read.
std::uint64_t DecompressionInfo::decodedFrameCount() const {
    MutexLock lock(requestMutex_);
    return decodedFrameCount_;
}

std::uint64_t DecompressionInfo::skippedPieceCount() const {
    MutexLock lock(requestMutex_);
    return skippedPieceCount_;
}

// Only stored: no decoding step here reads it.
void DecompressionInfo::setColorSpace(std::string colorSpace) {
    MutexLock lock(requestMutex_);
    colorSpace_ = std::move(colorSpace);
}

std::string DecompressionInfo::colorSpace() const {
    MutexLock lock(requestMutex_);
    return colorSpace_;
}

} // namespace vtl
