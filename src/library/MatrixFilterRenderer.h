#pragma once
// The grid's renderer for one image filter: the picture under the filter, fitted into the cell on
// light grey, the hover animation sweeping one input across its slider range. Name, display name
// and range are read from the filter registry when it is made; the filter itself is made, set and
// drawn by the preview worker only. Owned (shared) by the grid and its worker.

#include "library/MatrixRenderingDelegate.h"
#include "platform/imaging/CIImage.h"
#include "platform/imaging/FilterAttributes.h"

#include <memory>
#include <optional>

namespace vtl {

class CIFilter;

class MatrixFilterRenderer : public MatrixRenderingDelegate {
public:
    // Light grey under every preview.
    static constexpr std::uint8_t backgroundGrey = 170;

    // displayName empty: the filter's own; animationKeyName empty: a still preview.
    MatrixFilterRenderer(std::string filterName, std::string displayName = {},
                         std::string animationKeyName = {});
    ~MatrixFilterRenderer() override;

    void prepareRenderingForImage(BitmapRef image, Size finalSize) override;
    Status drawPreviewInRect(const RasterTarget& target, const Rect& rect) override;
    Status drawImageForProgress(float progress, const RasterTarget& target, const Rect& rect) override;
    void reset() override;
    const std::string& filterDisplayName() const override { return displayName_; }
    PlistDictionary dragDictionary() const override;

    const std::string& filterName() const { return filterName_; }
    const std::string& animationKeyName() const { return animationKeyName_; }
    // The slider range the animation sweeps (0 … 0 without an animated input).
    double animationMinimum() const { return animationMinimum_; }
    double animationMaximum() const { return animationMaximum_; }
    // The value the animated input takes at the progress.
    double animationValue(float progress) const;
    // The picture fitted into the rectangle, keeping its aspect, centred.
    Rect scaledImageRectInRect(const Rect& rect) const;
    Size finalSize() const { return finalSize_; }

    // The filter's output for the prepared picture with the inputs as a draw would set them
    // (none before the picture is prepared). Worker side.
    CIImage outputImage(std::optional<float> progress);
    // An input's current value (none before the picture is prepared). Worker side.
    FilterValue filterValue(const std::string& key) const;

private:
    Status draw(std::optional<float> progress, const RasterTarget& target, const Rect& rect);

    std::string filterName_;
    std::string displayName_;
    std::string animationKeyName_;
    double animationMinimum_ = 0;
    double animationMaximum_ = 0;
    BitmapRef originalImage_;
    CIImage ciImage_;
    Size finalSize_;
    std::unique_ptr<CIFilter> filter_;
};

// Fills the rectangle of the target (its pixels, y up) with opaque grey.
void fillRasterRect(const RasterTarget& target, const Rect& rect, std::uint8_t grey);

} // namespace vtl
