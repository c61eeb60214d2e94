#pragma once
// An image recipe's node that crops its input. Made by the image value; shared, immutable.

#include "platform/foundation/Geometry.h"
#include "platform/imaging/ImageNode.h"

namespace vtl::detail {

// The input limited to the whole pixels its rectangle touches.
class CropNode final : public ImageNode {
public:
    CropNode(ImageNodeRef input, const Rect& rect);
    // Opaque input cropped to whole pixels stays opaque.
    bool isOpaque() const override;
};

} // namespace vtl::detail
