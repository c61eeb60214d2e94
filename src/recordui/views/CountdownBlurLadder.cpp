#include "recordui/views/CountdownBlurLadder.h"

#include "platform/graphics/QtBridge.h"
#include "platform/imaging/CIContext.h"
#include "platform/imaging/CIFilter.h"
#include "platform/imaging/CIImage.h"
#include "platform/imaging/FilterRegistry.h"

#include <algorithm>
#include <cmath>

namespace vtl {

std::vector<QImage> CountdownBlurLadder::blurredImages(const QImage& sharp) {
    std::vector<QImage> images(steps);
    if (sharp.isNull()) return images;
    registerBuiltinFilters();
    const QImage source = sharp.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const CIImage input = CIImage::imageWithBitmap(qt::toBitmap(source));
    const Rect bounds(0, 0, source.width(), source.height());
    // One worker for all steps: spread over every core, the blur of the first numbers competes
    // with the main thread just as the countdown's window first paints. A second is due only a
    // second later.
    for (std::size_t index = 0; index < std::size_t(steps); ++index) {
        auto filter = CIFilter::filterWithName("CIGaussianBlur");
        QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        if (filter) {
            filter->setValue("inputImage", input);
            filter->setValue("inputRadius", maximumRadius * double(index + 1) / steps);
            const RasterTarget target{out.bits(), out.width(), out.height(), std::size_t(out.bytesPerLine())};
            // The context stays on this thread.
            auto context = CIContext::contextWithTarget(target, CIContextOptions{1, nullptr});
            if (!context || !context->drawImage(filter->outputImage(), bounds, bounds)) out = source;
        }
        images[index] = std::move(out);
    }
    return images;
}

const QImage& CountdownBlurLadder::imageForRadius(double radius) const {
    if (!ready_ || !(radius > 0)) return sharp_;
    const int step = int(std::lround(std::min(radius, maximumRadius) / maximumRadius * steps));
    if (step <= 0) return sharp_;
    return blurred_[std::size_t(std::min(step, steps) - 1)];
}

void CountdownBlurLadder::setSharp(QImage sharp) {
    if (sharp_.isNull()) sharp_ = std::move(sharp);
}

void CountdownBlurLadder::setBlurred(std::vector<QImage> blurred) {
    if (ready_ || blurred.size() != std::size_t(steps)) return;
    blurred_ = std::move(blurred);
    ready_ = true;
}

} // namespace vtl
