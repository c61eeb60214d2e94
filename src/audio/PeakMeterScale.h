#pragma once
// The level meter's scale and layout (-60 dB to 0 dB), apart from any drawing: fractions of the
// bar for levels in decibels, and where the bar, the scale lines and the hold marker go in a view
// of a given size. Untrusted levels (NaN, out of scale) are clamped, never asserted on.

#include <array>

namespace vtl::peakmeter {

constexpr double floorDecibels = -60;
constexpr std::array<int, 7> scaleDecibels = {-60, -50, -40, -30, -20, -10, 0};

// 20 log10 of a linear amplitude; minus infinity for silence and for what is not a number.
double decibelsFromAmplitude(double amplitude);
// Share of the bar lit at a level: 0 at -60 dB and below (and for NaN), 1 at 0 dB and above.
double levelFraction(double decibels);

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct Layout {
    Rect bar;
    // Left edges of the one-point scale lines, in the order of scaleDecibels.
    std::array<double, scaleDecibels.size()> scaleLineX{};
    // Left edge of the two-point hold marker.
    double holdMarkerX = 0;
    double levelFraction = 0;
    double holdFraction = 0;
};

// The bar leaves 12 points on the left for the labels and 4 above and below; lines sit on whole
// points. A view too small for a bar gets an empty one.
Layout layout(double viewWidth, double viewHeight, double levelDecibels, double holdDecibels);

} // namespace vtl::peakmeter
