/*
 * Measures text through the platform's string layout and searches for a font size by bisection.
 * maximumFontSizeForText wraps textFitsInSize in a callback for largestFittingSize, so each step
 * of the search costs one or two layouts.
 */
#include "drawing/VTLTextMeasurer.h"

#include "platform/graphics/Text.h"

#include <limits>

namespace vtl {

VTLTextMeasurer& VTLTextMeasurer::sharedInstance() {
    static VTLTextMeasurer instance;
    return instance;
}

bool VTLTextMeasurer::textFitsInSize(const std::optional<std::string>& text, Size box, const Font& font,
                                     float fontSize, const TextAttributes& attributes) const {
    // The font is replaced in a copy, so the caller's attributes keep their own.
    TextAttributes copy = attributes;
    copy.font = font.withSize(fontSize);
    Rect measured =
        text ? boundingRectForString(*text, box, copy, StringDrawingUsesLineFragmentOrigin) : Rect();
    // Written as negated "greater than", so a measure that is NaN counts as fitting.
    return !(measured.width() > box.width) && !(measured.height() > box.height);
}

float VTLTextMeasurer::largestFittingSize(float minimumSize, float maximumSize,
                                          const std::function<bool(float)>& fits) {
    // lo is either the minimum or a size that has passed the test. With bounds 10 and 20 and a
    // text that fits up to 14: 15 fails but 10 fits, 12.5 and 13.75 fit, 14.375 fails. The
    // interval is now under one point; its middle, 14.0625, fails, so 13.75 is returned.
    float lo = minimumSize, hi = maximumSize;
    std::optional<float> largestFit;
    while (true) {
        float mid = (lo + hi) * 0.5f;
        // The negated form also ends the loop when a bound is NaN.
        if (!(hi - lo > 1.0f)) {
            // The middle of the last interval is used only when it is known to fit.
            if (fits(mid)) return mid;
            // With nothing tested fitting, the minimum is the answer whether it fits or not.
            return largestFit ? *largestFit : minimumSize;
        }
        if (fits(mid)) {
            largestFit = mid;
            lo = mid;
        } else if (fits(lo)) {
            largestFit = lo;
            hi = mid;
        } else {
            // If the test answers consistently, this is reached only while lo is still the
            // minimum.
            return minimumSize;
        }
    }
}

float VTLTextMeasurer::maximumFontSizeForText(const std::optional<std::string>& text, Size box,
                                              const Font& font, const TextAttributes& attributes,
                                              float minimumSize, float maximumSize) const {
    return largestFittingSize(minimumSize, maximumSize,
                              [&](float size) { return textFitsInSize(text, box, font, size, attributes); });
}

float VTLTextMeasurer::requiredHeightForText(const std::optional<std::string>& text, float width, const Font&,
                                             const TextAttributes& attributes) const {
    if (!text) return 0;
    // The height is practically unlimited, so only the width constrains the layout.
    Size limit{width, std::numeric_limits<float>::max()};
    return static_cast<float>(
        boundingRectForString(*text, limit, attributes, StringDrawingUsesLineFragmentOrigin).height());
}

} // namespace vtl
