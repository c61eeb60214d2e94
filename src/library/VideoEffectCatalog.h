#pragma once
// What the video effects popover offers and how it makes its pictures: the picker's thirty filters
// with the input each preview sweeps, the scale the selection is drawn at, and the shrinking of
// that picture to the previews' size (the longer side 138 pixels, or 414 for a picture more than
// three times that). Free functions; the catalogue is built once and read from any thread.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"
#include "platform/graphics/Bitmap.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <optional>
#include <string>
#include <vector>

namespace vtl {

struct VideoEffectEntry {
    std::string filterName;
    // Empty: the preview is still.
    std::string animationKeyName;
};

// The picker's filters in display order: the first thirty of effectFilterNames().
const std::vector<VideoEffectEntry>& videoEffectCatalogue();

// Cells, and the previews' final size, are this many points wide.
inline constexpr double effectPreviewSide = 138;

// 0.25 when the selection is wider and higher than 600 points, else 0.5 when wider and higher
// than 300, else 1.
float selectionRenderScale(Size selectionSize);

struct PreviewPictureSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PreviewPictureSize&, const PreviewPictureSize&) = default;
};
// The previews' picture size for a picture of the size in pixels; none for an empty one.
std::optional<PreviewPictureSize> previewPictureSize(int width, int height);
// The picture drawn at that size into 8-bit premultiplied ARGB. Fails for an empty picture.
Result<BitmapRef> shrinkPreviewPicture(const BitmapImage& picture);

} // namespace vtl
