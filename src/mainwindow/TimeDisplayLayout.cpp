/*
 * Turns a time into the clock's packed number, splits that into digits with their opacities, and
 * places digits, colons and minus sign in a view. The number side is static and needs no view; the
 * placing side derives everything from two offsets fixed at construction.
 */
#include "mainwindow/TimeDisplayLayout.h"

#include <cmath>
#include <cstdlib>

namespace vtl {

std::int32_t TimeDisplayLayout::numberForTime(double seconds) {
    if (!std::isfinite(seconds)) return 0;
    // The hundredths are taken from the time rounded to a microsecond: 2.1 is 2.0999… in binary.
    const double rounded = std::round(seconds * 1e6) / 1e6;
    // The sign is read after rounding, so a tiny negative such as -0.0000001 counts as zero.
    const bool negative = rounded < 0;
    const double magnitude = std::fabs(rounded);
    // Only the hours are capped; minutes and seconds run on, so 100 h 1 min shows as 99 h 1 min.
    // The largest number, 99595999, fits 32 bits.
    const double hours = std::min(std::trunc(magnitude / 3600), 99.0);
    const double whole = std::trunc(magnitude);
    const auto wholeSeconds = static_cast<std::int64_t>(std::fmod(whole, 3600.0));
    const auto hundredths = static_cast<std::int64_t>(std::trunc(std::round(magnitude * 1e6) / 1e4)) % 100;
    // For 3725.5 s this is 1 h, 2 min, 5 s and 50 hundredths: 1000000 + 20000 + 500 + 50 =
    // 1020550.
    const std::int64_t number = static_cast<std::int64_t>(hours) * 1'000'000 + (wholeSeconds / 60) * 10'000 +
                                (wholeSeconds % 60) * 100 + hundredths;
    return static_cast<std::int32_t>(negative ? -number : number);
}

std::array<int, TimeDisplayLayout::digitCount> TimeDisplayLayout::digits(std::int32_t number) {
    std::array<int, digitCount> out{};
    // Widened first, because the lowest 32-bit value has no positive counterpart in 32 bits.
    std::int64_t n = std::llabs(static_cast<std::int64_t>(number));
    for (int i = digitCount - 1; i >= 0; --i) {
        out[i] = static_cast<int>(n % 10);
        n /= 10;
    }
    return out;
}

std::array<double, TimeDisplayLayout::digitCount>
TimeDisplayLayout::opacities(const std::array<int, digitCount>& digits) {
    std::array<double, digitCount> out{};
    double a = faintOpacity;
    for (int i = 0; i < digitCount; ++i) {
        const double opacity = (digits[i] != 0 || i >= 4) ? 1.0 : a;
        // Once a digit is full, this carries 1.0 on, so later zeros are full too: 0, 0, 1, 0 gives
        // faint, faint, full, full.
        a = opacity;
        out[i] = opacity;
    }
    return out;
}

TimeDisplayLayout::TimeDisplayLayout(Size viewSize)
    : firstDigitOffset_(
          std::floor((viewSize.width - 8 * oneDigitWidth - 3 * colonWidth - 20 * interImageSpacing) * 0.5) +
          oneDigitWidth * 0.5)
    , digitsBaseOffset_(std::floor((viewSize.height - oneDigitHeight) * 0.5) + 1) {}

// The index runs from 0 to 7. Neighbouring digits lie 15 apart, or 20 across a colon. The sum
// keeps its fraction and is floored only at the end, so rounding does not build up.
Rect TimeDisplayLayout::digitRect(int index) const {
    double x = firstDigitOffset_;
    for (int i = 0; i <= index; ++i) {
        x += interImageSpacing;
        if (i == index) break;
        x += oneDigitWidth + interImageSpacing;
        if (i == 1 || i == 3 || i == 5) x += interImageSpacing + colonWidth;
    }
    return Rect{Point{std::floor(x), digitsBaseOffset_}, Size{oneDigitWidth, oneDigitHeight}};
}

Rect TimeDisplayLayout::colonRect(int index) const {
    const Rect digit = digitRect(index * 2 + 1);
    const double x = digit.origin.x + oneDigitWidth + interImageSpacing;
    return Rect{Point{std::floor(x) + 1, digitsBaseOffset_ + colonYOff}, Size{colonWidth, oneDigitHeight}};
}

Rect TimeDisplayLayout::minusRect() const {
    return Rect{Point{firstDigitOffset_ - oneDigitWidth - 1, digitsBaseOffset_},
                Size{oneDigitWidth, oneDigitHeight}};
}

} // namespace vtl
