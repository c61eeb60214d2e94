#pragma once
// Renders an H.264 export's frames in order, through the renderer of the export's generator, into
// frames of its own that it reuses once the writer lets them go. Where a frame shows a recording
// over the whole picture at its own size with other pictures over it (its pointer, a caption), a
// reused frame is brought up to date by copying only what changed in the recording since it last
// held it, and drawing the other pictures again over their places and the places they left: the
// same pixels as drawing the whole frame. Each frame says what changed since the one before, for
// the encoder's conversion. Owned by the export's rendering thread; the model stays frozen.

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

// Whether reused frames are redrawn only where they changed, or whole.
enum class ExportFrameReuse { ChangedParts, WholeFrames };

class ExportFrameRenderer {
public:
    ExportFrameRenderer(VTLObjectsContainerImageGenerator& generator,
                        std::shared_ptr<CompositionObjectsContainer> container, ColorSpaceRef colorSpace,
                        ExportFrameReuse reuse = ExportFrameReuse::ChangedParts);
    ~ExportFrameRenderer();
    ExportFrameRenderer(const ExportFrameRenderer&) = delete;
    ExportFrameRenderer& operator=(const ExportFrameRenderer&) = delete;

    struct Frame {
        RenderedFrame pixels; // BGRX, the fourth byte as drawn
        // Where it differs from the frame rendered before it; none: anywhere.
        std::optional<ChangedTiles> changedSincePrevious;
    };
    Result<Frame> render(double time);
    // Frames drawn again only where they changed, so far.
    std::int64_t framesRedrawnInPart() const { return redrawnInPart_; }

private:
    // What a frame shows, as far as bringing it up to date needs to know.
    struct Content {
        bool known = false;
        VistrelDecoderCachedBuffer* recording = nullptr; // whose picture lies under the rest
        std::uint64_t version = 0;                       // of that picture
        std::vector<TileRect> over;                      // where the other pictures lie
    };
    struct Slot {
        std::shared_ptr<std::uint8_t[]> pixels;
        Content content;
        std::uint64_t sequence = 0; // when it was drawn last
    };
    Slot* freeSlot();
    // Marks what differs between two frames' contents; false when that cannot be told.
    bool markDifference(const Content& from, const Content& to, ChangedTiles& into) const;

    VTLObjectsContainerImageGenerator& generator_;
    std::shared_ptr<CompositionObjectsContainer> container_;
    ColorSpaceRef colorSpace_;
    ExportFrameReuse reuse_;
    int width_ = 0, height_ = 0;
    std::vector<std::shared_ptr<VistrelRecording>> recordings_;
    std::vector<Slot> slots_;
    Content previous_;
    std::uint64_t sequence_ = 0;
    std::int64_t redrawnInPart_ = 0;
};

} // namespace vtl
