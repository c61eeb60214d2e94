// Colour effects: each pixel changes by its own colour (and, for the vignettes, its place).

#include "platform/imaging/EffectExtents.h"
#include "platform/imaging/EffectFilter.h"
#include "platform/imaging/EffectPixels.h"
#include "platform/imaging/FilterAttributeBuilders.h"
#include "platform/imaging/PixelKernels.h"
#include "platform/imaging/PositionKernel.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vtl::detail {

namespace {

// Both strings are built during this file's static initialisation, so registerColorEffects must
// not run from another file's static initialiser, where they may not exist yet.
const std::string colorAdjustment = "CICategoryColorAdjustment";
const std::string colorEffect = "CICategoryColorEffect";

// Red, green and blue through the matrix's colour part and bias; alpha kept. Opaque pixels (most
// of any frame) take a 16.16 fixed-point path, the others the exact float one.
CIImage withMatrix(const CIImage& input, const ColorMatrix& m) {
    // Three rows of four, one per output channel in red, green, blue order: three weights, then
    // the bias.
    std::array<std::int64_t, 12> fixed{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j)
            fixed[i * 4 + j] = std::llround(double(m.rows[i][j]) * 65536);
        // The bias is scaled to byte units, and the added 32768 is half of 65536, so the later
        // shift rounds to nearest instead of down.
        fixed[i * 4 + 3] = std::llround(double(m.bias[i]) * 255 * 65536) + 32768;
    }
    return EffectFilter::imageOf(
        input,
        makePositionKernel(input.node(), [m, fixed](int, int, const std::uint8_t* s, std::uint8_t* d, int n) {
            // Source and target must not overlap: d[2] is written in the first channel round,
            // while s[2] is still read in the next two.
            for (int i = 0; i < n; ++i, s += 4, d += 4) {
                if (s[3] == 255) {
                    for (std::size_t c = 0; c < 3; ++c) {
                        const std::int64_t* row = fixed.data() + c * 4;
                        // Bytes lie blue, green, red, alpha, hence s[2] for red. The sum needs 64
                        // bits: an exposure of 10 EV gives a weight of 1024 * 65536, which times
                        // 255 is about 1.7e10.
                        std::int64_t v = (row[0] * s[2] + row[1] * s[1] + row[2] * s[0] + row[3]) >> 16;
                        // The clamp comes before the narrowing cast, which would otherwise wrap:
                        // 400 would turn into 144 instead of 255.
                        d[2 - c] = std::uint8_t(std::clamp<std::int64_t>(v, 0, 255));
                    }
                    d[3] = 255;
                } else if (s[3] == 0) {
                    // The bias is skipped here, so inverting a fully transparent pixel leaves it
                    // transparent black rather than adding white.
                    std::memset(d, 0, 4);
                } else {
                    UnitColor c = unitColorOf(s);
                    // Works on unit colours, so the bias is used as it stands, without the factor
                    // 255 of the fixed-point path.
                    auto row = [&](std::size_t k) {
                        return m.rows[k][0] * c.r + m.rows[k][1] * c.g + m.rows[k][2] * c.b + m.bias[k];
                    };
                    storeUnitColor(d, {row(0), row(1), row(2), c.a});
                }
            }
        }));
}

// Writes just the diagonal. The other entries and the bias keep ColorMatrix's own defaults, which
// must be zero for the callers' sums to hold.
ColorMatrix identityMatrix() {
    ColorMatrix m;
    for (int i = 0; i < 4; ++i)
        m.rows[std::size_t(i)][std::size_t(i)] = 1;
    return m;
}

// The same curve on red, green and blue; alpha kept. Opaque pixels go through a table of the exact
// values, the others through the curve itself.
template <class Curve> ImageNodeRef makeCurveKernel(ImageNodeRef input, Curve curve) {
    std::array<std::uint8_t, 256> table{};
    // The curve takes and returns unit values; clamping before the cast keeps an overshoot from
    // wrapping. With a power of 2, byte 128 becomes 128 * 128 / 255 = 64.25, stored as 64.
    for (int v = 0; v < 256; ++v)
        table[std::size_t(v)] = std::uint8_t(std::lround(clampUnit(curve(v / 255.0f)) * 255));
    return makePositionKernel(std::move(input),
                              [table, curve](int, int, const std::uint8_t* s, std::uint8_t* d, int n) {
                                  for (int i = 0; i < n; ++i, s += 4, d += 4) {
                                      if (s[3] == 255) {
                                          d[0] = table[s[0]];
                                          d[1] = table[s[1]];
                                          d[2] = table[s[2]];
                                          d[3] = 255;
                                      } else if (s[3] == 0) {
                                          std::memset(d, 0, 4);
                                      } else {
                                          UnitColor c = unitColorOf(s);
                                          // The curve's result is handed on unclamped here, unlike
                                          // in the table.
                                          storeUnitColor(d, {curve(c.r), curve(c.g), curve(c.b), c.a});
                                      }
                                  }
                              });
}

// Premultiplied colour times a factor that depends on the place; alpha kept.
template <class Factor> ImageNodeRef makeShadingKernel(ImageNodeRef input, Factor factor) {
    return makePositionKernel(std::move(input),
                              [factor](int x0, int y, const std::uint8_t* s, std::uint8_t* d, int n) {
                                  for (int i = 0; i < n; ++i, s += 4, d += 4) {
                                      if (s[3] == 0) {
                                          std::memset(d, 0, 4);
                                          continue;
                                      }
                                      // The half steps sample the factor at the pixel's centre, in
                                      // the same coordinates as the image's extent.
                                      float f = factor(x0 + i + 0.5, y + 0.5);
                                      // Capping at alpha keeps the colour validly premultiplied
                                      // when the factor exceeds 1: 200 * 1.5 at alpha 255 gives
                                      // 255. There is no lower bound, so the factor must not be
                                      // negative.
                                      for (int c = 0; c < 3; ++c)
                                          d[c] = std::uint8_t(std::min(float(s[3]), s[c] * f + 0.5f));
                                      d[3] = s[3];
                                  }
                              });
}

CIImage gammaAdjust(const EffectFilter& f, const CIImage& input) {
    const float power = float(f.ranged("inputPower"));
    // A power of 1 changes nothing, so the input is returned without adding a kernel.
    if (power == 1) return input;
    // The floor at zero matters because pow of a negative base with a fractional exponent is NaN.
    return EffectFilter::imageOf(input, makeCurveKernel(input.node(), [power](float v) {
                                     return std::pow(std::max(v, 0.0f), power);
                                 }));
}

CIImage exposureAdjust(const EffectFilter& f, const CIImage& input) {
    const double ev = f.ranged("inputEV");
    if (ev == 0) return input;
    ColorMatrix m = identityMatrix();
    // Each EV doubles the light: at 1 EV byte 100 becomes 200, and 200 becomes 400, clamped to
    // 255. Alpha's diagonal entry stays 1.
    for (int i = 0; i < 3; ++i)
        m.rows[std::size_t(i)][std::size_t(i)] = float(std::exp2(ev));
    return withMatrix(input, m);
}

CIImage colorPosterize(const EffectFilter& f, const CIImage& input) {
    // A fractional count is rounded down, and n levels have n - 1 steps between them. At least 2
    // levels are needed, since 1 would make the curve divide by zero.
    const float steps = float(std::floor(f.ranged("inputLevels"))) - 1;
    // Rounds to the nearest level: with 6 levels, 0.5 gives floor(0.5 * 5 + 0.5) / 5 = 0.6.
    return EffectFilter::imageOf(input, makeCurveKernel(input.node(), [steps](float v) {
                                     return std::floor(v * steps + 0.5f) / steps;
                                 }));
}

CIImage colorInvert(const EffectFilter&, const CIImage& input) {
    ColorMatrix m = identityMatrix();
    // Output is 1 minus input, so byte 200 becomes 55.
    for (std::size_t i = 0; i < 3; ++i) {
        m.rows[i][i] = -1;
        m.bias[i] = 1;
    }
    return withMatrix(input, m);
}

CIImage sepiaTone(const EffectFilter& f, const CIImage& input) {
    const float t = float(f.ranged("inputIntensity"));
    if (t == 0) return input;
    const float sepia[3][3] = {{0.393f, 0.769f, 0.189f}, {0.349f, 0.686f, 0.168f}, {0.272f, 0.534f, 0.131f}};
    ColorMatrix m = identityMatrix();
    // Blends identity and sepia by the intensity: at 0.5 red keeps 0.5 + 0.5 * 0.393 = 0.6965 of
    // itself. The red and green sepia rows sum to more than 1, so at full strength opaque white
    // clamps there and becomes 255, 255, 239.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            m.rows[i][j] = (i == j ? 1 - t : 0) + t * sepia[i][j];
    return withMatrix(input, m);
}

// A turn of every colour about the grey axis: greys stay, hues move by the angle.
CIImage hueAdjust(const EffectFilter& f, const CIImage& input) {
    const double angle = f.ranged("inputAngle");
    if (angle == 0) return input;
    // Terms of a rotation about the axis (1, 1, 1), with the angle in radians. Each row below sums
    // to c + 3k = 1, which is what keeps greys fixed. At 120 degrees c = -0.5 and k = r = 0.5, so
    // pure red turns into pure green.
    const double c = std::cos(angle), s = std::sin(angle), k = (1 - c) / 3, r = std::sqrt(1.0 / 3) * s;
    ColorMatrix m = identityMatrix();
    const double rows[3][3] = {{c + k, k - r, k + r}, {k + r, c + k, k - r}, {k - r, k + r, c + k}};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            m.rows[i][j] = float(rows[i][j]);
    return withMatrix(input, m);
}

// White, as opaque as the input is bright.
CIImage maskToAlpha(const EffectFilter&, const CIImage& input) {
    return EffectFilter::imageOf(
        input, makePositionKernel(input.node(), [](int, int, const std::uint8_t* s, std::uint8_t* d, int n) {
            for (int i = 0; i < n; ++i, s += 4, d += 4) {
                // The luminance carries 8 fractional bits; adding 128 rounds it, so 25600 gives
                // 100.
                auto a = std::uint8_t((byteLuminance256(s) + 128) >> 8);
                // Colour equal to alpha is white in premultiplied form.
                d[0] = d[1] = d[2] = d[3] = a;
            }
        }));
}

// Darkens (or, for a negative intensity, lightens) towards the corners of the image's extent.
CIImage vignette(const EffectFilter& f, const CIImage& input) {
    const float intensity = float(f.ranged("inputIntensity"));
    const double radius = f.ranged("inputRadius");
    const Rect e = input.extent();
    // A zero radius would divide by zero below, and an unbounded extent has no centre or corners
    // to measure from.
    if (intensity == 0 || radius == 0 || isUnbounded(e)) return input;
    // The distance at which the effect is full: half the diagonal over the radius. For 600 by 800
    // that is 500, the corners, at radius 1, and 250 at radius 2.
    const double cx = e.midX(), cy = e.midY(), reach = std::hypot(e.width(), e.height()) / 2 / radius;
    return EffectFilter::imageOf(input, makeShadingKernel(input.node(), [=](double x, double y) {
                                     // Squaring keeps the middle nearly untouched: halfway out at
                                     // intensity 0.8 the factor is 1 - 0.8 * 0.25 = 0.8. Beyond
                                     // the reach it stays constant.
                                     double t = std::min(
                                         std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / reach, 1.0);
                                     return 1 - intensity * float(t * t);
                                 }));
}

// Darkens outside a circle around the centre, with a soft edge as wide as the falloff asks.
CIImage vignetteEffect(const EffectFilter& f, const CIImage& input) {
    const Point c = f.center();
    const double radius = f.ranged("inputRadius"), falloff = f.ranged("inputFalloff");
    const float intensity = float(f.ranged("inputIntensity"));
    if (intensity == 0) return input;
    // The edge straddles the radius: 150 with a falloff of 0.5 fades from 75 to 225. It depends on
    // the given centre and not on the extent, so unbounded input needs no special case.
    const double inner = radius * (1 - falloff), outer = radius * (1 + falloff);
    return EffectFilter::imageOf(
        input, makeShadingKernel(input.node(), [=](double x, double y) {
            return 1 -
                   intensity * float(smoothStep(inner, outer,
                                                std::sqrt((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y))));
        }));
}

} // namespace

// Ties each filter name to its inputs and the function that renders it. The keys given here must
// match the strings those functions pass to ranged, and the limits must keep out values they can't
// handle, such as fewer than 2 posterize levels.
void registerColorEffects() {
    const FilterAttribute image = effectImageInput();
    registerEffect("CIGammaAdjust", "Gamma Adjust", colorAdjustment,
                   {image, numberInput("inputPower", "Power", 1, 0.25, 4, 0.25, 4)}, gammaAdjust);
    registerEffect("CIExposureAdjust", "Exposure Adjust", colorAdjustment,
                   {image, numberInput("inputEV", "EV", 0, -10, 10, -10, 10)}, exposureAdjust);
    registerEffect("CIHueAdjust", "Hue Adjust", colorAdjustment, {image, angleInput(0, -pi, pi)}, hueAdjust);
    registerEffect("CIColorPosterize", "Color Posterize", colorEffect,
                   {image, numberInput("inputLevels", "Levels", 6, 2, 30, 2, 30)}, colorPosterize);
    registerEffect("CIColorInvert", "Color Invert", colorEffect, {image}, colorInvert);
    registerEffect("CISepiaTone", "Sepia Tone", colorEffect,
                   {image, numberInput("inputIntensity", "Intensity", 1, 0, 1, 0, 1)}, sepiaTone);
    registerEffect("CIMaskToAlpha", "Mask to Alpha", colorEffect, {image}, maskToAlpha);
    registerEffect("CIVignette", "Vignette", colorEffect,
                   {image, numberInput("inputIntensity", "Intensity", 0, -1, 1, -1, 1),
                    numberInput("inputRadius", "Radius", 1, 0, 2, 0, 2)},
                   vignette);
    registerEffect(
        "CIVignetteEffect", "Vignette Effect", colorEffect,
        {image, centerInput(),
         numberInput("inputRadius", "Radius", 150, 0, 2000, 0, 2000, FilterAttributeType::Distance),
         numberInput("inputIntensity", "Intensity", 1, -1, 1, -1, 1),
         numberInput("inputFalloff", "Falloff", 0.5, 0, 1, 0, 1)},
        vignetteEffect);
}

} // namespace vtl::detail
