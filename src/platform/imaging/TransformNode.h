#pragma once
// An image recipe's node that moves its input by an affine transform. Made by the image value;
// shared, immutable.

#include "platform/foundation/AffineTransform.h"
#include "platform/foundation/Geometry.h"
#include "platform/imaging/ImageNode.h"

namespace vtl::detail {

// The input moved by an affine transform; resampled bilinearly unless it is a whole-pixel move.
class TransformNode final : public ImageNode {
public:
    TransformNode(ImageNodeRef input, const AffineTransform& transform, const Rect& extent);
    const AffineTransform& transform() const { return transform_; }
    const AffineTransform& inverse() const { return inverse_; }
    bool isWholePixelMove() const { return wholePixelMove_; }
    int moveX() const { return moveX_; }
    int moveY() const { return moveY_; }
    // Only a whole-pixel move keeps opaque pixels opaque; resampling softens the edges.
    bool isOpaque() const override { return wholePixelMove_ && inputs()[0]->isOpaque(); }

private:
    AffineTransform transform_;
    AffineTransform inverse_;
    bool wholePixelMove_ = false;
    int moveX_ = 0, moveY_ = 0;
};

} // namespace vtl::detail
