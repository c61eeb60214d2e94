#pragma once
// A cell renderer of the effect preview grid. Made on the main thread, then prepared and drawn by
// the grid's preview worker only; the name and the drag dictionary are fixed when it is made, so
// the main thread may read them at any time. Shared by the grid and its worker.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "platform/graphics/Bitmap.h"
#include "platform/imaging/RasterTarget.h"

#include <cstddef>
#include <string>

namespace vtl {

class MatrixRenderingDelegate {
public:
    virtual ~MatrixRenderingDelegate() = default;

    // --- Worker side
    // Keeps the picture the previews show, and the size they are made for.
    virtual void prepareRenderingForImage(BitmapRef image, Size finalSize) = 0;
    // The still preview into the rectangle of the target (its pixels, y up).
    virtual Status drawPreviewInRect(const RasterTarget& target, const Rect& rect) = 0;
    // One frame of the hover animation, progress 0 … 1.
    virtual Status drawImageForProgress(float progress, const RasterTarget& target, const Rect& rect) = 0;
    // Back to the look of the still preview.
    virtual void reset() = 0;

    // --- Any thread
    virtual const std::string& filterDisplayName() const = 0;
    // What a click applies and a drag carries.
    virtual PlistDictionary dragDictionary() const = 0;

    std::size_t index() const { return index_; }
    void setIndex(std::size_t index) { index_ = index; }

private:
    std::size_t index_ = 0;
};

} // namespace vtl
