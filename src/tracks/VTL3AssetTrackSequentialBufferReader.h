#pragma once
// The export's way through a movie track: reads the pictures once, in order, keeping the two most
// recent, and answers each (increasing) time with the picture shown then, as the preview shows it.
// A picture that cannot be read ends the pictures and is kept as the reader's error, so the export
// can fail rather than write a frozen or empty picture. Owned by the movie track between
// beginExport and endExport; used under the track's lock.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/VideoFrame.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vtl {

class MediaFrameReader;

class VTL3AssetTrackSequentialBufferReader {
public:
    // The next picture, nullopt after the last one.
    using FrameSource = std::function<Result<std::optional<VideoFrame>>()>;

    // A reader of the file's track `trackIndex` with pictures at `size` (zero: the track's own);
    // one that cannot be opened gives no pictures (logged).
    VTL3AssetTrackSequentialBufferReader(std::shared_ptr<const MediaAsset> asset, std::size_t trackIndex,
                                         Size size = Size());
    // Over any source of pictures in display order.
    explicit VTL3AssetTrackSequentialBufferReader(FrameSource source);
    ~VTL3AssetTrackSequentialBufferReader();
    VTL3AssetTrackSequentialBufferReader(const VTL3AssetTrackSequentialBufferReader&) = delete;
    VTL3AssetTrackSequentialBufferReader& operator=(const VTL3AssetTrackSequentialBufferReader&) = delete;

    // Reads the first two pictures.
    void beginReading();
    // The picture whose display starts at or before `time` (the first one before it); after the
    // last picture, the last one. Null without pictures. Valid until the next call.
    const VideoFrame* copyPixelBufferAtTime(MediaTime time);
    // Why reading stopped before the end of the track, once a time past the last picture read
    // was asked for; empty until then.
    const std::string& readError() const { return missedError_; }
    // The reader stops when it is destroyed.
    void endReading() {}

private:
    std::optional<VideoFrame> next();

    std::unique_ptr<MediaFrameReader> reader_;
    FrameSource source_;
    std::optional<VideoFrame> previous_;
    std::optional<VideoFrame> current_;
    std::string readError_;
    std::string missedError_;
};

} // namespace vtl
