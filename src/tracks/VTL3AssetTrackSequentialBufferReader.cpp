#include "tracks/VTL3AssetTrackSequentialBufferReader.h"

#include "platform/foundation/Log.h"
#include "platform/media/MediaFrameReader.h"

namespace vtl {

using Reader = VTL3AssetTrackSequentialBufferReader;

Reader::VTL3AssetTrackSequentialBufferReader(std::shared_ptr<const MediaAsset> asset, std::size_t trackIndex,
                                             Size size) {
    if (!asset) return;
    VideoDecodeOptions options;
    options.outputWidthPixels = static_cast<int>(size.width);
    options.outputHeightPixels = static_cast<int>(size.height);
    options.damagedPictures = DamagedPictures::Fail;
    auto reader = MediaFrameReader::open(std::move(asset), trackIndex, options);
    if (!reader) {
        logMessage("The movie track cannot be read for export: " + reader.error());
        readError_ = reader.error();
        return;
    }
    reader_ = std::move(reader).value();
    source_ = [reader = reader_.get()] { return reader->nextFrame(); };
}

Reader::VTL3AssetTrackSequentialBufferReader(FrameSource source)
    : source_(std::move(source)) {}

Reader::~VTL3AssetTrackSequentialBufferReader() = default;

std::optional<VideoFrame> Reader::next() {
    if (!source_) return std::nullopt;
    auto frame = source_();
    if (!frame) {
        logMessage("Reading a movie track for export stopped: " + frame.error());
        readError_ = frame.error();
        source_ = nullptr;
        return std::nullopt;
    }
    // A picture without a time cannot be placed: the track ends there.
    if (*frame && !(*frame)->time.isValid()) {
        source_ = nullptr;
        return std::nullopt;
    }
    if (!*frame) source_ = nullptr;
    return std::move(frame).value();
}

void Reader::beginReading() {
    previous_ = next();
    current_ = next();
}

const VideoFrame* Reader::copyPixelBufferAtTime(MediaTime time) {
    // Forward while the next picture is already shown at the time: `previous_` is then the one on
    // screen (or the first, before it), and an exhausted track keeps its last picture there.
    while (current_ && current_->time <= time) {
        previous_ = std::move(current_);
        current_ = next();
    }
    // Pictures read ahead of the time may fail without harm; a time past the last one read cannot
    // be shown as it should.
    if (!current_ && !readError_.empty() &&
        (!previous_ || !(time.seconds() < previous_->time.seconds() + previous_->duration.seconds())))
        missedError_ = readError_;
    if (previous_) return &*previous_;
    return current_ ? &*current_ : nullptr;
}

} // namespace vtl
