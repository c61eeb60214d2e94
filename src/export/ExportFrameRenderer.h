#pragma once
// Renders an H.264 export's frames in order, through the renderer of the export's generator, into
// frames of its own, as many as are in flight, made with the first frame and reused once the
// writer lets them go. Where a frame shows a recording
// over the whole picture at its own size with other pictures over it (its pointer, a caption), only
// what changed since the frame before is drawn: the parts of the recording that changed, and the
// places the other pictures take and left, with the recording's pixels copied there and the other
// pictures drawn over them. Such a frame holds the picture only in those parts, which it names for
// the encoder's conversion: the writer keeps the rest from the frame before (see
// MovieWriter::appendVideoFrame). The first frame, and any whose difference cannot be told, is
// drawn whole. Owned by the export's rendering thread; the model stays frozen.

#include "platform/foundation/Result.h"
#include "platform/imaging/ColorSpace.h"
#include "platform/imaging/pixels/ChangedTiles.h"
#include "render/RenderedFramePool.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vtl {

class CompositionObjectsContainer;
class VTLObjectsContainerImageGenerator;
class VistrelDecoderCachedBuffer;
class VistrelRecording;

// Whether frames are drawn only where they changed, or whole.
enum class ExportFrameReuse { ChangedParts, WholeFrames };

class ExportFrameRenderer {
public:
    // `framesInFlight`: how many of its frames are held at most at a time, the one being rendered
    // included.
    ExportFrameRenderer(VTLObjectsContainerImageGenerator& generator,
                        std::shared_ptr<CompositionObjectsContainer> container, ColorSpaceRef colorSpace,
                        std::size_t framesInFlight, ExportFrameReuse reuse = ExportFrameReuse::ChangedParts);
    ~ExportFrameRenderer();
    ExportFrameRenderer(const ExportFrameRenderer&) = delete;
    ExportFrameRenderer& operator=(const ExportFrameRenderer&) = delete;

    struct Frame {
        RenderedFrame pixels; // BGRX, the fourth byte as drawn
        // Where it differs from the frame rendered before it, and the only parts of `pixels` drawn;
        // none: drawn whole.
        std::optional<ChangedTiles> changedSincePrevious;
    };
    Result<Frame> render(double time);
    // Frames drawn only where they changed, so far.
    std::int64_t framesRedrawnInPart() const { return redrawnInPart_; }

private:
    // What a frame shows, as far as bringing it up to date needs to know.
    struct Content {
        bool known = false;
        VistrelDecoderCachedBuffer* recording = nullptr; // whose picture lies under the rest
        std::uint64_t version = 0;                       // of that picture
        std::vector<TileRect> over;                      // where the other pictures lie
    };
    // A frame's pixels no one else holds (all of them are made at the first call); null when
    // memory is short.
    std::shared_ptr<std::uint8_t[]> freeSlot();
    std::shared_ptr<std::uint8_t[]> addSlot();
    // Marks what differs between two frames' contents; false when that cannot be told.
    bool markDifference(const Content& from, const Content& to, ChangedTiles& into) const;

    VTLObjectsContainerImageGenerator& generator_;
    std::shared_ptr<CompositionObjectsContainer> container_;
    ColorSpaceRef colorSpace_;
    ExportFrameReuse reuse_;
    std::size_t framesInFlight_;
    int width_ = 0, height_ = 0;
    std::vector<std::shared_ptr<VistrelRecording>> recordings_;
    std::vector<std::shared_ptr<std::uint8_t[]>> slots_;
    Content previous_; // of the frame rendered last
    std::int64_t redrawnInPart_ = 0;
};

} // namespace vtl
