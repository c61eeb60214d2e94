/*
 * Encodes queued frames and appends them to the package's data, meta and directory files, one
 * commit per frame. Frames enter through addRecorderFrame and are handled in processFrame, while
 * thumbnails go straight through encodeThumbnailFrame into two files of their own, under a mutex.
 * The first failure is kept and ends normal writing; after it the frame files can still take a
 * stop record. prepareForRecording must open the files before frames arrive, and finalizeRecord
 * then stops the queue, completes the header and closes the files. The summed cost of waiting
 * frames is reported as pressure.
 */
#include "recorder/VTL3RecordEndcodeQueue.h"

#include "platform/foundation/FileHandle.h"
#include "platform/foundation/Log.h"
#include "recorder/VTL3RecorderFrame.h"
#include "recorder/VTLRecorderStopFrame.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vtl {

namespace {

// The negated comparison sends NaN to 0 along with zero and negative sizes, and the cap keeps the
// cast within range. Fractions are cut off: 1919.9 gives 1919.
std::uint64_t truncatedPixels(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 1e15) return 1000000000000000ull;
    return static_cast<std::uint64_t>(value);
}

// A positive request is taken as it is; 0 leaves the choice to the processor count.
unsigned encodeWorkers(unsigned requested) {
    return requested > 0 ? requested : DispatchWorkerGroup::processorCount(8);
}

// Stops at 4294967295 instead of wrapping, which would make a huge area count as a small one.
std::uint32_t clampedPixelCount(std::uint64_t pixels) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(pixels, std::numeric_limits<std::uint32_t>::max()));
}

Status writerFailure(const VTLBufferedWriter& writer) {
    return fail(writer.error());
}

} // namespace

VTL3RecordEndcodeQueue::VTL3RecordEndcodeQueue(EncodeQueueSettings settings)
    : settings_(std::move(settings))
    , pool_(settings_.pool ? settings_.pool : &VTLMallocPool::sharedInstance())
    , thumbnailDownscaleFactor_(thumbnailFactor(truncatedPixels(settings_.areaWidthPixels),
                                                truncatedPixels(settings_.areaHeightPixels)))
    , keyFrameRate_(settings_.frameRate)
    , qualityTracker_(settings_.frameRate, settings_.areaWidthPixels, settings_.areaHeightPixels,
                      settings_.frameRate)
    , runner_(encodeWorkers(settings_.encodeThreads) - 1, "com.morlunesoftware.vistrel.encodeQueue")
    , grabQueue_([](const std::unique_ptr<VTL3RecorderFrame>& frame) { return frame->frameIndex(); }) {
    // Enough compressors for each worker the runner reports to have one of its own.
    for (unsigned i = 0; i < runner_.workerCount(); ++i)
        compressors_.push_back(std::make_unique<JpegCompressor>());
    // Holds the picture size that processFrame compares frames with. The number of entries is
    // filled in by finalizeRecord.
    header_ = makeRecordingHeader(truncatedPixels(settings_.areaWidthPixels),
                                  truncatedPixels(settings_.areaHeightPixels), keyFrameRate_,
                                  settings_.screenScaling);
    // Started last, because processFrame relies on the members set up above.
    grabQueue_.startProcessing(
        [this](std::unique_ptr<VTL3RecorderFrame> frame) { processFrame(std::move(frame)); });
}

// The queue is stopped before the files are closed, since its handler writes to them. Writers are
// null if the files were never opened. The header is not completed here; that takes
// finalizeRecord.
VTL3RecordEndcodeQueue::~VTL3RecordEndcodeQueue() {
    grabQueue_.stopProcessing(true);
    MutexLock lock(thumbnailMutex_);
    for (VTLBufferedWriter* writer : {metaDataWriter_.get(), dataWriter_.get(), directoryWriter_.get(),
                                      thumbnailMetaWriter_.get(), thumbnailDataWriter_.get()})
        if (writer) writer->closeFile();
}

// All five files are opened into local writers first, so if the third cannot be opened, the
// members still hold what they held before.
Status VTL3RecordEndcodeQueue::prepareForRecording(const std::string& packagePath) {
    const std::string base = packagePath + "/";
    std::unique_ptr<VTLBufferedWriter> writers[5];
    // The order must match the moves below: thumbnail data comes before thumbnail meta.
    const std::string_view names[5] = {metaFileName, dataFileName, directoryFileName, thumbDataFileName,
                                       thumbMetaFileName};
    for (int i = 0; i < 5; ++i) {
        auto writer = VTLBufferedWriter::open(base + std::string(names[i]), settings_.sinkFactory);
        if (!writer) return writer.asFailure();
        writers[i] = std::move(writer).value();
    }
    recordingBasePath_ = packagePath;
    metaDataWriter_ = std::move(writers[0]);
    dataWriter_ = std::move(writers[1]);
    directoryWriter_ = std::move(writers[2]);
    {
        MutexLock lock(thumbnailMutex_);
        thumbnailDataWriter_ = std::move(writers[3]);
        thumbnailMetaWriter_ = std::move(writers[4]);
    }
    // Makes the first processed frame write the header into the new meta file.
    headerInitialized_ = false;
    return {};
}

// Stored without a lock, as is the error handler, so both belong in place before the first frame
// is added.
void VTL3RecordEndcodeQueue::setPressureHandler(std::function<void(double)> handler) {
    pressureHandler_ = std::move(handler);
}

// Called at most once, for the first failure, on the thread where it happened; thumbnailMutex_ may
// be held at that moment.
void VTL3RecordEndcodeQueue::setErrorHandler(std::function<void(const std::string&)> handler) {
    errorHandler_ = std::move(handler);
}

void VTL3RecordEndcodeQueue::addRecorderFrame(std::unique_ptr<VTL3RecorderFrame> frame) {
    if (!frame) return;
    if (finalizing_) {
        logMessage("A frame arrived after the recording was finalized; it is dropped.");
        return;
    }
    // The cost is added before the hand-over: once queued, the frame may be processed and its cost
    // subtracted at any moment.
    totalQueueCost_.fetch_add(frame->costToEncodeFrame());
    grabQueue_.addObject(std::move(frame));
}

// Adds up to 20 points to the base quality as the tracker's factor falls from 1 to 0. With a base
// of 0.75, a factor of 1 gives 75 and a factor of 0 gives 95.
int VTL3RecordEndcodeQueue::jpegQuality(const VTL3RecorderFrame& frame) {
    const std::uint64_t to = secondsToTicks(frame.time());
    const std::uint64_t from = secondsToTicks(frame.time() - 1.0);
    // Asked before this frame's pixels are added, so a key frame does not influence its own
    // quality, only that of later frames.
    const float factor = qualityTracker_.qualityFactorForTime(from, to);
    // Key frames count their whole area once; changed-block frames count their changed pixels
    // after encoding. (Counting the whole area for every frame would pin the quality to the base.)
    if (frame.isKeyFrame())
        qualityTracker_.addNumberOfPixels(clampedPixelCount(frame.surfaceWidth() * frame.surfaceHeight()),
                                          to);
    const float quality =
        ((1.0f - factor) * 0.2f + VTL3RecorderFrame::baseQualityForRecordQuality(frame.recordQuality())) *
        100.0f;
    return static_cast<int>(quality);
}

// The buffers only grow and are reused from frame to frame. A call that needs more of them may
// move them all, so a span from an earlier call must not be used after it.
std::span<JpegOutputBuffer> VTL3RecordEndcodeQueue::streamBuffers(std::size_t count) {
    if (streamBuffers_.size() < count) streamBuffers_.resize(count);
    return std::span<JpegOutputBuffer>(streamBuffers_.data(), count);
}

// Appends the directory entry, the picture streams and the meta record without committing. The
// caller must follow with commitFrameFiles or rollBackFrameFiles, as a failure midway leaves some
// files longer than others.
Status VTL3RecordEndcodeQueue::writeFrame(const VTL3RecorderFrame& frame, EncodedFrame& encoded,
                                          std::uint64_t entryIndex) {
    if (!encoded.record)
        return fail("Frame " + std::to_string(frame.frameIndex()) + " gave no record to write.");
    FrameMetaRecord& record = *encoded.record;
    // The index comes from the caller, because a stop frame written after a failure takes another
    // one than its own.
    record.frameIndex = entryIndex;
    // Tells how far back the key frame lies. A key frame sets the counter to 0 and processFrame
    // raises it afterwards, so a block frame right behind it stores 1.
    if (record.kind == FrameKind::Block) record.framesSinceKeyFrame = frameCounterSinceLastKeyFrame_;
    // The entry points at where the frame's bytes begin; it makes the frame visible to a reader.
    const DirectoryEntry entry{entryIndex, secondsToTicks(frame.time()), metaDataWriter_->currentPosition(),
                               dataWriter_->currentPosition(), record.isKeyFrame()};
    const auto entryBytes = serializeDirectoryEntry(entry);
    if (!directoryWriter_->writeData(entryBytes.data(), entryBytes.size()))
        return writerFailure(*directoryWriter_);
    for (const JpegOutputBuffer& stream : encoded.streams)
        if (!dataWriter_->writeData(stream.data(), stream.sizeBytes())) return writerFailure(*dataWriter_);
    recordBytes_.clear();
    appendFrameMetaRecord(record, recordBytes_);
    if (!metaDataWriter_->writeData(recordBytes_.data(), recordBytes_.size()))
        return writerFailure(*metaDataWriter_);
    return {};
}

// Needs thumbnailMutex_ held and leaves the commit to encodeThumbnailFrame. The record carries the
// present counter, which moves on only after a commit, so a failed thumbnail uses up no number.
Status VTL3RecordEndcodeQueue::writeThumbnail(const EncodedFrame& encoded) {
    if (!encoded.thumbnailTimeSeconds) return fail("A thumbnail frame gave no thumbnail to write.");
    const auto record = serializeThumbnailRecord({*encoded.thumbnailTimeSeconds, thumbCounter_});
    if (!thumbnailMetaWriter_->writeData(record.data(), record.size()))
        return writerFailure(*thumbnailMetaWriter_);
    if (!thumbnailDataWriter_->writeData(encoded.thumbnailPixels.data(), encoded.thumbnailPixels.size()))
        return writerFailure(*thumbnailDataWriter_);
    return {};
}

// The header is committed by itself ahead of the first frame, so rolling that frame back does not
// take the header with it.
bool VTL3RecordEndcodeQueue::ensureHeaderWritten() {
    if (headerInitialized_) return true;
    const auto bytes = serializeHeader(header_);
    if (!metaDataWriter_->writeData(bytes.data(), bytes.size()) || !metaDataWriter_->commit()) {
        metaDataWriter_->rollback();
        return false;
    }
    headerInitialized_ = true;
    return true;
}

bool VTL3RecordEndcodeQueue::commitFrameFiles() {
    // Every file takes the frame's bytes before any of them commits, so a failure in one file
    // rolls all of them back to the same frame. Data and meta go first: the directory entry
    // makes the frame visible to a reader.
    if (!dataWriter_->flush() || !metaDataWriter_->flush() || !directoryWriter_->flush()) return false;
    return dataWriter_->commit() && metaDataWriter_->commit() && directoryWriter_->commit();
}

void VTL3RecordEndcodeQueue::failRecording(const std::string& message) {
    std::string error;
    {
        MutexLock lock(errorMutex_);
        // The first reason wins; later failures, often mere results of it, change nothing and do
        // not reach the handler.
        if (!error_.empty()) return;
        error_ = message.empty() ? std::string("Writing the recording failed.") : message;
        error = error_;
    }
    // Set after the message is stored, so code that sees the flag finds a reason in errorMessage.
    failed_ = true;
    logMessage("Recording stopped: " + error);
    // Called with errorMutex_ released, so the handler can ask for errorMessage without blocking
    // on it.
    if (errorHandler_) errorHandler_(error);
}

std::string VTL3RecordEndcodeQueue::errorMessage() const {
    MutexLock lock(errorMutex_);
    return error_;
}

// A frame takes one of three ways: it is written, or after a failure only a stop frame is tried,
// or without files it is dropped. The cost accounting at the end applies to dropped movie frames
// as well.
void VTL3RecordEndcodeQueue::processFrame(std::unique_ptr<VTL3RecorderFrame> frame) {
    const bool movieEncodable = frame->isMovieEncodableNonMetaFrame();
    if (!failed_ && metaDataWriter_) {
        // A gap in the numbering is only logged; the frame is written all the same.
        if (movieEncodable && frame->frameIndex() != lastProcessedIndex_ + 1)
            logMessage("WRONG FRAME INDEX!");
        lastProcessedIndex_ = frame->frameIndex();
        std::string error;
        bool written = ensureHeaderWritten();
        // A picture of another size than the header's would be stored as garbage.
        if (written && movieEncodable &&
            (frame->surfaceWidth() != header_.displaySizeHorizontal ||
             frame->surfaceHeight() != header_.displaySizeVertical)) {
            error = "The size of the recorded picture changed during the recording.";
            written = false;
        }
        if (written) {
            // Reset before encoding, because writeFrame copies this counter into block records.
            if (frame->isKeyFrame()) frameCounterSinceLastKeyFrame_ = 0;
            Result<EncodedFrame> encoded = frame->encode(*this);
            Status status =
                encoded ? writeFrame(*frame, *encoded, static_cast<std::uint64_t>(frame->frameIndex()))
                        : encoded.asFailure();
            // Key frames were already counted in jpegQuality; this adds the changed area of the
            // others, for the quality of later frames.
            if (encoded && encoded->changedPixels)
                qualityTracker_.addNumberOfPixels(clampedPixelCount(*encoded->changedPixels),
                                                  secondsToTicks(frame->time()));
            if (!status) error = status.error();
            written = status && commitFrameFiles();
        }
        if (written) {
            ++overallFrameCounter_;
            // One more than the present counter, which is raised only further down: the distance
            // the next record would store. writeStopFrameAfterFailure goes back to it.
            if (movieEncodable) committedFramesSinceKeyFrame_ = frameCounterSinceLastKeyFrame_ + 1;
        } else {
            // Must come before failRecording, since it fills in the reason when the error came
            // from flush or commit and the text is still empty.
            rollBackFrameFiles(error);
            failRecording(error);
        }
        // Counts committed bytes only, so a rolled back frame does not show in the total.
        frameBytesWritten_ = metaDataWriter_->committedPosition() + dataWriter_->committedPosition() +
                             directoryWriter_->committedPosition();
        bytesWritten_ = frameBytesWritten_ + thumbnailBytesWritten_;
    } else if (metaDataWriter_ && dynamic_cast<const VTLRecorderStopFrame*>(frame.get())) {
        writeStopFrameAfterFailure(*frame);
    } else if (!metaDataWriter_) {
        logMessage("A frame reached an encode queue that has no files; it is dropped.");
    }
    if (movieEncodable) {
        // Done for frames dropped after a failure too; otherwise the cost would stay up and the
        // pressure with it.
        totalQueueCost_.fetch_sub(frame->costToEncodeFrame());
        ++frameCounterSinceLastKeyFrame_;
        adjustFrameRate();
    }
}

// A reason already given is kept; if there is none, the first failed writer supplies it. All three
// files go back together, so they end at the same frame.
void VTL3RecordEndcodeQueue::rollBackFrameFiles(std::string& error) {
    for (VTLBufferedWriter* writer : {dataWriter_.get(), metaDataWriter_.get(), directoryWriter_.get()}) {
        if (error.empty() && writer->failed()) error = writer->error();
        writer->rollback();
    }
}

// Tries to end a failed recording with a stop record. It needs a written header and all three
// files ready to be written again; if one is not, nothing is added.
void VTL3RecordEndcodeQueue::writeStopFrameAfterFailure(VTL3RecorderFrame& frame) {
    if (!headerInitialized_) return;
    for (VTLBufferedWriter* writer : {dataWriter_.get(), metaDataWriter_.get(), directoryWriter_.get()})
        if (!writer->resumeAfterRollback()) return;
    // It follows the last frame that reached the files, whatever was dropped after it.
    frameCounterSinceLastKeyFrame_ = committedFramesSinceKeyFrame_;
    Result<EncodedFrame> encoded = frame.encode(*this);
    // The entry index is the number of committed frames, not the frame's own. With 42 frames
    // committed the stop entry gets 42, even if its frame was numbered 50, so the directory has no
    // gap.
    Status status = encoded ? writeFrame(frame, *encoded, overallFrameCounter_.load()) : encoded.asFailure();
    if (status && commitFrameFiles()) {
        ++overallFrameCounter_;
        logMessage("The recording ends with its stop record after the failure.");
    } else {
        std::string error;
        // Only logged: the failure that led here is already the recording's error.
        rollBackFrameFiles(error);
        logMessage("No stop record fits after the failure: " +
                   (error.empty() ? (status ? std::string("it was not written") : status.error()) : error));
    }
    frameBytesWritten_ = metaDataWriter_->committedPosition() + dataWriter_->committedPosition() +
                         directoryWriter_->committedPosition();
    bytesWritten_ = frameBytesWritten_ + thumbnailBytesWritten_;
}

// Encodes on the calling thread and does not pass through the grab queue. The mutex is held
// throughout, so finalizeRecord cannot close the files halfway; a call after that returns false.
bool VTL3RecordEndcodeQueue::encodeThumbnailFrame(VTL3RecorderFrame& frame) {
    MutexLock lock(thumbnailMutex_);
    if (failed_ || finalized_ || !thumbnailMetaWriter_) return false;
    Result<EncodedFrame> encoded = frame.encode(*this);
    Status written = encoded ? writeThumbnail(*encoded) : encoded.asFailure();
    // Both files take the thumbnail before either commits: a record never outlives its pixels.
    if (written && thumbnailDataWriter_->flush() && thumbnailMetaWriter_->flush() &&
        thumbnailDataWriter_->commit() && thumbnailMetaWriter_->commit()) {
        ++thumbCounter_;
        thumbnailBytesWritten_ =
            thumbnailMetaWriter_->committedPosition() + thumbnailDataWriter_->committedPosition();
        bytesWritten_ = frameBytesWritten_ + thumbnailBytesWritten_;
        return true;
    }
    std::string error = written ? std::string() : written.error();
    for (VTLBufferedWriter* writer : {thumbnailMetaWriter_.get(), thumbnailDataWriter_.get()}) {
        if (error.empty() && writer->failed()) error = writer->error();
        writer->rollback();
    }
    // A thumbnail that cannot be encoded or written fails the whole recording, not just the
    // thumbnail.
    failRecording(error);
    return false;
}

// No pressure up to a cost of 20, then a square curve: a cost of 40 gives ((40 - 10) / 30)² = 1
// and 70 gives 4. Just above 20 it starts at about 0.11, not at 0.
double VTL3RecordEndcodeQueue::pressureForCost(double totalQueueCost) {
    const float cost = static_cast<float>(totalQueueCost);
    if (!(cost > 20.0f)) return 0.0;
    const float x = (cost - 10.0f) / 30.0f;
    return x * x;
}

// Only works out and reports the pressure; any change of the frame rate is up to the handler. It
// runs after the finished frame's cost was subtracted, so it reflects the frames still waiting.
void VTL3RecordEndcodeQueue::adjustFrameRate() {
    const double pressure = pressureForCost(totalQueueCost_.load());
    pressure_ = pressure;
    if (pressureHandler_) pressureHandler_(pressure);
}

// The flag turns new frames away before the queue is stopped, and the queue is stopped before the
// header is completed, because the entry count must be final by then. A second call skips the
// closing and reports the same outcome.
Status VTL3RecordEndcodeQueue::finalizeRecord() {
    finalizing_ = true;
    grabQueue_.stopProcessing(false);
    MutexLock lock(thumbnailMutex_);
    if (!finalized_ && metaDataWriter_) {
        finalized_ = true;
        // A recording without any frame still gets its header, with no entries.
        if (!failed_ && !headerInitialized_ && !ensureHeaderWritten())
            failRecording(metaDataWriter_->error());
        if (headerInitialized_) {
            // Frames that were rolled back or dropped are not counted, so the number matches the
            // committed directory entries.
            header_.numberFrameEntries = overallFrameCounter_;
            header_.numberThumbs = 0;
            const auto bytes = serializeHeader(header_);
            // Overwrites the header at the start of the file, which works because
            // ensureHeaderWritten committed it there before anything else.
            if (!metaDataWriter_->rewriteCommitted(0, bytes.data(), bytes.size()))
                failRecording(metaDataWriter_->error());
        }
        for (VTLBufferedWriter* writer : {metaDataWriter_.get(), dataWriter_.get(), directoryWriter_.get(),
                                          thumbnailMetaWriter_.get(), thumbnailDataWriter_.get()}) {
            // Noted before closing, so a writer that had already failed does not report its old
            // error again as a closing failure. The remaining files are closed in either case.
            const bool hadFailed = writer->failed();
            if (!writer->closeFile() && !hadFailed) failRecording(writer->error());
        }
    } else if (!metaDataWriter_) {
        failRecording("The recording was never prepared.");
    }
    if (failed_) return fail(errorMessage());
    return {};
}

// Read back from the directory file on disk: the time of the last usable entry. It relies on the
// entry count that finalizeRecord puts in the header, and gives 0 if the file cannot be opened,
// read or parsed.
double VTL3RecordEndcodeQueue::duration() const {
    auto file =
        FileHandle::open(recordingBasePath_ + "/" + std::string(directoryFileName), FileOpenMode::Read);
    if (!file) return 0.0;
    const std::uint64_t entries = usableFrameEntryCount(header_, file->size().valueOr(0));
    // Without this test the subtraction below would wrap around for an empty directory. With three
    // entries, the third is read at twice the entry size.
    if (entries == 0) return 0.0;
    std::array<std::uint8_t, directoryEntrySizeBytes> bytes{};
    if (!file->readAllAt((entries - 1) * directoryEntrySizeBytes, bytes.data(), bytes.size())) return 0.0;
    const auto entry = parseDirectoryEntry(bytes);
    return entry ? ticksToSeconds(entry->time, header_.timeScale) : 0.0;
}

// Fixed at construction from the area's whole pixels; processFrame refuses movie frames of any
// other size, so it holds for all the stored ones.
Size VTL3RecordEndcodeQueue::size() const {
    return Size{static_cast<double>(header_.displaySizeHorizontal),
                static_cast<double>(header_.displaySizeVertical)};
}

} // namespace vtl
