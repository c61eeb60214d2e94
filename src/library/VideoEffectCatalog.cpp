/*
 * Builds the list of effects for the picker and prepares the picture their previews are drawn
 * from. The list pairs each filter name with the input to animate, looked up in a fixed table, and
 * is built on first use. For the picture, selectionRenderScale picks a drawing scale from the
 * selection's size, and shrinkPreviewPicture redraws a finished picture at the size
 * previewPictureSize works out.
 */
#include "library/VideoEffectCatalog.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/imaging/EffectFilters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

namespace vtl {

namespace {

constexpr std::size_t pickerEffectCount = 30;

// The input each picker preview sweeps; filters not listed stay still.
const std::map<std::string, std::string>& animatedInputs() {
    static const std::map<std::string, std::string> inputs{
        {"ChromaKey", "inputThreshold"},
        {"CIGammaAdjust", "inputPower"},
        {"CIGaussianBlur", "inputRadius"},
        {"CIZoomBlur", "inputAmount"},
        {"CIMotionBlur", "inputRadius"},
        {"CISharpenLuminance", "inputSharpness"},
        {"CIUnsharpMask", "inputRadius"},
        {"CICrystallize", "inputRadius"},
        {"CIPointillize", "inputRadius"},
        {"CIPixellate", "inputScale"},
        {"CIHexagonalPixellate", "inputScale"},
        {"CIKaleidoscope", "inputCount"},
        {"CIBumpDistortionLinear", "inputAngle"},
        {"CIHoleDistortion", "inputRadius"},
        {"CITwirlDistortion", "inputRadius"},
        {"CIVortexDistortion", "inputRadius"},
        {"CIVignette", "inputIntensity"},
        {"CIBloom", "inputIntensity"},
        {"CIGloom", "inputIntensity"},
        {"CISepiaTone", "inputIntensity"},
        {"CIColorControls", "inputSaturation"},
        {"CIExposureAdjust", "inputEV"},
        {"CIColorPosterize", "inputLevels"},
        {"CICircularScreen", "inputWidth"},
        {"CIDotScreen", "inputWidth"},
        {"CIHatchedScreen", "inputWidth"},
        {"CILineScreen", "inputWidth"},
    };
    return inputs;
}

} // namespace

const std::vector<VideoEffectEntry>& videoEffectCatalogue() {
    // The static's initializer runs once, even when several threads ask first at the same time;
    // later calls return the same vector.
    static const std::vector<VideoEffectEntry> entries = [] {
        std::vector<VideoEffectEntry> made;
        const std::vector<std::string>& names = effectFilterNames();
        // The smaller count keeps the index inside the names when there are fewer than the picker
        // wants.
        for (std::size_t i = 0; i < std::min(pickerEffectCount, names.size()); ++i) {
            const auto animated = animatedInputs().find(names[i]);
            made.push_back({names[i], animated == animatedInputs().end() ? std::string() : animated->second});
        }
        return made;
    }();
    return entries;
}

float selectionRenderScale(Size selectionSize) {
    // Both sides must pass the limit: 1000 by 200 keeps scale 1, and 600 by 600 gets 0.5 because
    // the comparison is strict.
    if (selectionSize.width > 600 && selectionSize.height > 600) return 0.25f;
    if (selectionSize.width > 300 && selectionSize.height > 300) return 0.5f;
    return 1.0f;
}

std::optional<PreviewPictureSize> previewPictureSize(int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    // f = longer side ÷ 138, divided by 3 when above 3: the longer side becomes 138, or 414
    // beyond 414; worked out in whole pixels so the longer side is exact.
    const std::int64_t longer = std::max(width, height);
    const std::int64_t target = longer > 3 * std::int64_t(effectPreviewSide)
                                    ? 3 * std::int64_t(effectPreviewSide)
                                    : std::int64_t(effectPreviewSide);
    // Rounds up, so a thin picture never loses its shorter side: 400 by 300 gives 138 by 104
    // (103.5 rounded up), and 1000 by 1 gives 414 by 1. The product is taken in 64 bits so that
    // large sides do not overflow. A picture smaller than the target is enlarged by the same
    // formula.
    const auto scaled = [&](std::int64_t side) { return int((side * target + longer - 1) / longer); };
    return PreviewPictureSize{scaled(width), scaled(height)};
}

Result<BitmapRef> shrinkPreviewPicture(const BitmapImage& picture) {
    const std::optional<PreviewPictureSize> size =
        picture.isEmpty() ? std::nullopt : previewPictureSize(int(picture.width()), int(picture.height()));
    if (!size) return fail("There is no picture of the selection.");
    Bitmap source(int(picture.width()), int(picture.height()), Bitmap::AlphaInfo::PremultipliedFirst);
    if (source.isNull()) return fail("There is not enough memory for the picture.");
    // Copied row by row, since the two pictures may pad their rows differently; a pixel takes four
    // bytes in both.
    for (std::size_t y = 0; y < picture.height(); ++y)
        std::memcpy(source.data() + y * source.bytesPerRow(), picture.rowAt(y), picture.width() * 4);
    const std::shared_ptr<GraphicsContext> context =
        GraphicsContext::createBitmapContext(size->width, size->height, true);
    if (!context) return fail("The preview picture could not be made.");
    context->drawImage(Rect(0, 0, size->width, size->height), source);
    BitmapRef shrunk = context->makeImage();
    if (!shrunk) return fail("The preview picture could not be made.");
    return shrunk;
}

} // namespace vtl
