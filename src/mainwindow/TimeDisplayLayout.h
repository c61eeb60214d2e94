#pragma once
// The numbers of the transport bar's eight-digit clock (hours, minutes, seconds, hundredths):
// seconds to the shown number, the number to its digits, which digits show faint, and where each
// digit and colon sits. Qt-free, so the clock's rules are tested without a window.

#include "platform/foundation/Geometry.h"

#include <array>
#include <cstdint>

namespace vtl {

class TimeDisplayLayout {
public:
    static constexpr double oneDigitWidth = 13;
    static constexpr double colonWidth = 4;
    static constexpr double oneDigitHeight = 22;
    static constexpr double interImageSpacing = 1;
    static constexpr double colonYOff = 2;
    // Leading zeros of hours and minutes.
    static constexpr double faintOpacity = 0.25;
    static constexpr int digitCount = 8;

    // hours × 1 000 000 + minutes × 10 000 + seconds × 100 + hundredths, negative for a negative
    // time. The time is first rounded to a microsecond, so 2.10 s shows 02:10, not 02:09; times
    // that are not finite show 0, and the hours stop at 99.
    static std::int32_t numberForTime(double seconds);
    // Most significant first, of |number|.
    static std::array<int, digitCount> digits(std::int32_t number);
    // 1 for every digit from the first non-zero one on and for seconds and hundredths; faint for
    // the leading zeros of hours and minutes.
    static std::array<double, digitCount> opacities(const std::array<int, digitCount>& digits);

    // For a view of the given size (y down from the top, as the widget draws).
    explicit TimeDisplayLayout(Size viewSize);
    double firstDigitOffset() const { return firstDigitOffset_; }
    double digitsBaseOffset() const { return digitsBaseOffset_; }
    Rect digitRect(int index) const;
    // The colon after digits 1, 3 and 5 (index 0, 1, 2).
    Rect colonRect(int index) const;
    Rect minusRect() const;

private:
    double firstDigitOffset_;
    double digitsBaseOffset_;
};

} // namespace vtl
