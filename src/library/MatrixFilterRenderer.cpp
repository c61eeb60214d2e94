/*
 * Draws a picture under one image filter into a grid cell, still or at a point of its hover
 * animation. The constructor settles the names and the animated range from the registry;
 * prepareRenderingForImage then makes the filter and sets its defaults, and both kinds of drawing
 * go through draw and outputImage. The filter keeps its input values between draws, so a still
 * preview after an animation needs reset first. Without a prepared picture or a filter, drawing
 * leaves just the grey background.
 */
#include "library/MatrixFilterRenderer.h"

#include "platform/foundation/Log.h"
#include "platform/imaging/CIContextWrapper.h"
#include "platform/imaging/CIFilter.h"
#include "platform/imaging/FilterRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vtl {

namespace {

// The zoom blur's own range reaches far past anything a thumbnail shows.
constexpr double zoomBlurAnimationMaximum = 80;

} // namespace

void fillRasterRect(const RasterTarget& target, const Rect& rect, std::uint8_t grey) {
    if (!target.isValid()) return;
    // Clipping to the target keeps the writes below inside its memory; a rectangle wholly outside
    // draws nothing.
    const PixelRegion region = pixelRegionCovering(rect).intersection({0, 0, target.width, target.height});
    if (region.isEmpty()) return;
    const PixelSpan span = target.span().sub(region.x, region.y, region.width, region.height);
    const std::uint8_t pixel[4] = {grey, grey, grey, 255};
    for (int y = 0; y < span.height; ++y) {
        std::uint8_t* row = span.row(y);
        for (int x = 0; x < span.width; ++x)
            std::memcpy(row + std::size_t(x) * 4, pixel, 4);
    }
}

MatrixFilterRenderer::MatrixFilterRenderer(std::string filterName, std::string displayName,
                                           std::string animationKeyName)
    : filterName_(std::move(filterName))
    , displayName_(std::move(displayName))
    , animationKeyName_(std::move(animationKeyName)) {
    const std::shared_ptr<const FilterAttributes> attributes =
        FilterRegistry::shared().attributesOfFilter(filterName_);
    if (displayName_.empty())
        displayName_ = attributes && !attributes->displayName.empty() ? attributes->displayName : filterName_;
    if (animationKeyName_.empty()) return;
    const FilterAttribute* input = attributes ? attributes->input(animationKeyName_) : nullptr;
    // The slider's limit is preferred to the input's full limit, at both ends, since the full
    // range may be far wider than is useful to show.
    const std::optional<double> low =
        input ? (input->sliderMinimum ? input->sliderMinimum : input->minimum) : std::nullopt;
    const std::optional<double> high =
        input ? (input->sliderMaximum ? input->sliderMaximum : input->maximum) : std::nullopt;
    if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high)) {
        logMessage("The effect " + filterName_ + " has no range for " + animationKeyName_ +
                   "; its preview stays still.");
        // With the key cleared, outputImage ignores the progress, so every animation frame equals
        // the still preview, and the range stays 0 … 0.
        animationKeyName_.clear();
        return;
    }
    animationMinimum_ = *low;
    animationMaximum_ = filterName_ == "CIZoomBlur" ? zoomBlurAnimationMaximum : *high;
}

MatrixFilterRenderer::~MatrixFilterRenderer() = default;

void MatrixFilterRenderer::prepareRenderingForImage(BitmapRef image, Size finalSize) {
    originalImage_ = std::move(image);
    ciImage_ = CIImage::imageWithBitmap(originalImage_);
    finalSize_ = finalSize;
    // The filter is made once and kept when another picture is prepared; only its inputs are set
    // again.
    if (!filter_) filter_ = FilterRegistry::shared().filterWithName(filterName_);
    // This must follow the storing of the picture, because reset takes the filter's centre from
    // its size.
    reset();
}

void MatrixFilterRenderer::reset() {
    if (!filter_) return;
    filter_->setDefaults();
    // The default centre is a fixed point that knows nothing of this picture, so it is replaced by
    // the middle: 200, 150 for a 400 × 300 picture.
    if (filter_->hasInput("inputCenter") && originalImage_)
        filter_->setValue("inputCenter",
                          CIVector{originalImage_->width() * 0.5, originalImage_->height() * 0.5});
}

// Linear between the two ends: for a range of 10 … 50, progress 0.25 gives 20. The progress is not
// clamped here; outputImage does that before calling.
double MatrixFilterRenderer::animationValue(float progress) const {
    return animationMinimum_ + double(progress) * (animationMaximum_ - animationMinimum_);
}

Rect MatrixFilterRenderer::scaledImageRectInRect(const Rect& rect) const {
    if (!originalImage_ || originalImage_->isNull()) return Rect(rect.center(), Size{});
    const double width = originalImage_->width(), height = originalImage_->height();
    // The smaller ratio makes the whole picture fit: 400 × 200 in a 90 × 90 rectangle scales by
    // 0.225 to 90 × 45, with 22.5 left above and below. Smaller pictures are enlarged.
    const double scale = std::min(rect.width() / width, rect.height() / height);
    const Size fitted{width * scale, height * scale};
    return Rect(rect.midX() - fitted.width * 0.5, rect.midY() - fitted.height * 0.5, fitted.width,
                fitted.height);
}

PlistDictionary MatrixFilterRenderer::dragDictionary() const {
    return PlistDictionary{{"name", PropertyList(filterName_)}, {"displayName", PropertyList(displayName_)}};
}

CIImage MatrixFilterRenderer::outputImage(std::optional<float> progress) {
    if (!filter_ || ciImage_.isNull()) return CIImage();
    filter_->setValue("inputImage", ciImage_);
    // Without a progress the animated input is left as it is, at its default after a reset or at
    // the last frame's value otherwise.
    if (progress && !animationKeyName_.empty())
        filter_->setValue(animationKeyName_, animationValue(std::clamp(*progress, 0.0f, 1.0f)));
    return filter_->outputImage();
}

FilterValue MatrixFilterRenderer::filterValue(const std::string& key) const {
    return filter_ ? filter_->value(key) : FilterValue();
}

Status MatrixFilterRenderer::draw(std::optional<float> progress, const RasterTarget& target,
                                  const Rect& rect) {
    if (!target.isValid()) return fail("There is nothing to draw the preview into.");
    fillRasterRect(target, rect, backgroundGrey);
    const CIImage output = outputImage(progress);
    // No output counts as success: the cell stays plain grey.
    if (output.isNull()) return {};
    CIContextWrapper& wrapper = CIContextWrapper::sharedCIContextWrapper();
    std::unique_ptr<CIContext> context = wrapper.newCIContextWithTarget(target);
    // The source is the picture's own area, not the output's extent, so a filter that spreads past
    // the edges does not change the fit.
    const Rect from(0, 0, originalImage_->width(), originalImage_->height());
    Status drawn = wrapper.drawCIImage(output, *context, scaledImageRectInRect(rect), from);
    // The context goes back to the wrapper whether or not the drawing succeeded, so the status is
    // held until then.
    wrapper.releaseCIContext(std::move(context));
    return drawn;
}

Status MatrixFilterRenderer::drawPreviewInRect(const RasterTarget& target, const Rect& rect) {
    return draw(std::nullopt, target, rect);
}

Status MatrixFilterRenderer::drawImageForProgress(float progress, const RasterTarget& target,
                                                  const Rect& rect) {
    return draw(progress, target, rect);
}

} // namespace vtl
