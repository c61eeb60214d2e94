#pragma once
// What a rectangular object's picture list (its shadow, its own picture with rounded corners,
// combined under a partial opacity) takes at one time besides the kind's own picture: read in one
// go on the model's thread, so that the list can be made later, on any thread, from these values
// alone. The object's own pipeline makes its images through the same functions, so both give the
// same pictures. A plain value; CompositionRectangularObject::pictureListValuesAt makes it.

#include "model/RGBAColor.h"
#include "objects/ObjectImageRequest.h"
#include "platform/foundation/Geometry.h"
#include "platform/imaging/CIImage.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vtl {

struct PictureListValues {
    double xFactor = 1.0;
    float yFactor = 1.0f;
    Rect rect;
    float rotation = 0;
    float cornerRadius = 0;
    // The frame's natural size at the factors: the corner mask's size before they scale it.
    Size frameImageSize;
    bool drawsFrame = false;
    float frameThickness = 0;
    bool drawsShadow = false;
    RGBAColor shadowColor;
    float shadowOpacity = 0, shadowRadius = 0, shadowAngle = 0, shadowDistance = 0;
    float opacity = 1;
    // Only the picture's extent shows in its silhouette.
    bool alwaysOpaque = false;
};

// The stamps of the corner mask, and of the shadow of a picture (its stamp, or what stands for it).
std::uint64_t cornerMaskStampOf(const PictureListValues& values);
std::uint64_t shadowStampOf(const PictureListValues& values, std::uint64_t pictureIdentity);
// The stamp under which objects share the shadow of a picture with that silhouette.
std::uint64_t sharedShadowStampOf(const PictureListValues& values, std::uint64_t silhouette);
// Whether the values round the picture's corners: a corner radius and a size to round.
bool cutsCorners(const PictureListValues& values);
// The corner mask, made now; none where the corners are not cut.
CIImage cornersMaskOf(const PictureListValues& values);
// The picture cut by the mask (none: the picture).
CIImage roundedPicture(const CIImage& picture, const CIImage& mask);
// The shadow of the picture, built afresh: its silhouette in the shadow colour, blurred, moved and
// faded. None for none.
CIImage shadowOf(const PictureListValues& values, const CIImage& picture);
// The list from its images (none where there is no shadow), combined into one under a partial
// opacity; effects are not applied here.
std::vector<CIImage> pictureListOf(const PictureListValues& values, const CIImage& shadow,
                                   const CIImage& picture);

} // namespace vtl
