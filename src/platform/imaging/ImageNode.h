#pragma once
// The node of an image recipe: immutable, shared by every image value that refers to it, and
// read by the evaluator from any number of threads. Filters build kernel nodes; the image value
// builds the others.

#include "platform/foundation/Geometry.h"
#include "platform/imaging/PixelSpan.h"

#include <memory>
#include <vector>

namespace vtl::detail {

class ImageNode;
using ImageNodeRef = std::shared_ptr<const ImageNode>;

enum class ImageNodeKind { Raster, Constant, Crop, Transform, Kernel, Deferred };

class ImageNode {
public:
    ImageNode(ImageNodeKind kind, const Rect& extent, std::vector<ImageNodeRef> inputs);
    virtual ~ImageNode() = default;
    ImageNode(const ImageNode&) = delete;
    ImageNode& operator=(const ImageNode&) = delete;

    ImageNodeKind kind() const { return kind_; }
    // Exact extent in image space (y up); possibly infinite, possibly empty.
    const Rect& extent() const { return extent_; }
    // The whole pixels the extent touches; every pixel outside it is transparent.
    const PixelRegion& pixelRegion() const { return pixelRegion_; }
    const std::vector<ImageNodeRef>& inputs() const { return inputs_; }
    // Whether every pixel inside the extent is known to be opaque (false when not known).
    virtual bool isOpaque() const { return false; }

private:
    ImageNodeKind kind_;
    Rect extent_;
    PixelRegion pixelRegion_;
    std::vector<ImageNodeRef> inputs_;
};

} // namespace vtl::detail
