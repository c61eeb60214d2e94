/*
 * Paints a bright head running a closed loop and the particle trail behind it. renderBitmap checks
 * its arguments, reads colour and particle count from the input values, tints the sprite once and
 * draws trail and head through one lambda; render wraps that bitmap as a CIImage. A particle's
 * place, size and opacity follow from its index, the time and the canvas size, so equal arguments
 * give equal pictures.
 */
#include "platform/quartz/QuartzRenderer.h"

#include "platform/graphics/QtBridge.h"

#include <QPainter>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vtl::quartz {

namespace {

constexpr double maximumSidePixels = 16384;
constexpr double loopSeconds = 6.0;
constexpr double trailSeconds = 1.2;
constexpr InputColor warmWhite{1.0, 0.93, 0.8, 1.0};
constexpr double defaultParticles = 300;
// The sizes below are for a 960-pixel-high canvas and scale with the smaller side.
constexpr double referenceSide = 960;
constexpr double headSidePixels = 120;
constexpr double particleSidePixels = 48;

// A stable pseudo-random number in [0, 1) from a particle's index and a salt.
double unitHash(std::uint32_t index, std::uint32_t salt) {
    std::uint32_t x = index * 0x9E3779B1u ^ salt * 0x85EBCA77u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    // Dividing by 2^32 keeps the result below 1, since x is at most 2^32 - 1.
    return static_cast<double>(x) / 4294967296.0;
}

struct CometInputs {
    InputColor color = warmWhite;
    int particles = static_cast<int>(defaultParticles);
};

// A missing key or a value of another type leaves the default in place. The count is clamped
// before the cast because converting an out-of-range double to int is undefined; 12.5 becomes 13
// and 2000 becomes 1000.
CometInputs cometInputs(const InputValues& values) {
    CometInputs inputs;
    if (auto found = values.find("Color"); found != values.end())
        if (const InputColor* color = std::get_if<InputColor>(&found->second)) inputs.color = *color;
    if (auto found = values.find("Particles"); found != values.end())
        if (const double* count = std::get_if<double>(&found->second); count && std::isfinite(*count))
            inputs.particles = static_cast<int>(std::clamp(std::round(*count), 0.0, 1000.0));
    return inputs;
}

// The vertical sine runs twice as fast as the horizontal one, which draws a figure of eight every
// 6 seconds. At 0 s the head is in the centre, at 0.75 s near 0.77 of the width and 0.8 of the
// height, at 1.5 s at 0.88 of the width and half the height.
QPointF headPosition(double time, double width, double height) {
    const double phase = 2 * std::numbers::pi * time / loopSeconds;
    return QPointF(width / 2 + 0.38 * width * std::sin(phase),
                   height / 2 + 0.3 * height * std::sin(2 * phase));
}

// The sprite multiplied by the colour, premultiplied: the tint of one frame.
QImage tintedSprite(const Bitmap& sprite, const InputColor& color) {
    // A deep copy, since the sprite belongs to the shared composition and must not be changed.
    QImage tinted = qt::wrap(sprite).copy();
    // Factors are in 256ths, so 1.0 gives 256 and the shift by 8 returns a byte unchanged, while
    // 0.5 gives 128 and turns 255 into 127. Colour factors include alpha to keep the pixels
    // premultiplied.
    const int factorR = static_cast<int>(std::lround(color.red * color.alpha * 256));
    const int factorG = static_cast<int>(std::lround(color.green * color.alpha * 256));
    const int factorB = static_cast<int>(std::lround(color.blue * color.alpha * 256));
    const int factorA = static_cast<int>(std::lround(color.alpha * 256));
    for (int y = 0; y < tinted.height(); ++y) {
        auto* pixel = reinterpret_cast<std::uint8_t*>(tinted.scanLine(y));
        for (int x = 0; x < tinted.width(); ++x, pixel += 4) {
            pixel[0] = static_cast<std::uint8_t>(pixel[0] * factorB >> 8);
            pixel[1] = static_cast<std::uint8_t>(pixel[1] * factorG >> 8);
            pixel[2] = static_cast<std::uint8_t>(pixel[2] * factorR >> 8);
            pixel[3] = static_cast<std::uint8_t>(pixel[3] * factorA >> 8);
        }
    }
    return tinted;
}

} // namespace

Renderer::Renderer(CompositionRef composition)
    : composition_(std::move(composition)) {}

BitmapRef Renderer::renderBitmap(double timeSeconds, const InputValues& values, Size size) const {
    if (!composition_ || !std::isfinite(timeSeconds)) return nullptr;
    // The negated comparisons also reject NaN, which fails every ordered comparison.
    if (!(size.width >= 1) || !(size.height >= 1) || !(size.width <= maximumSidePixels) ||
        !(size.height <= maximumSidePixels))
        return nullptr;
    auto bitmap = std::make_shared<Bitmap>(pixelCount(size.width), pixelCount(size.height));
    // Painted in place: the bitmap's bytes are Qt's premultiplied ARGB32 on this byte order.
    QImage target(bitmap->data(), bitmap->width(), bitmap->height(),
                  static_cast<qsizetype>(bitmap->bytesPerRow()), QImage::Format_ARGB32_Premultiplied);
    const double width = bitmap->width();
    const double height = bitmap->height();
    const CometInputs inputs = cometInputs(values);
    // A 640 by 480 canvas gives 0.5, so the head is 60 pixels wide instead of 120.
    const double scale = std::min(width, height) / referenceSide;

    QPainter painter(&target);
    // Particles add up where they overlap: the head burns brightest.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    const BitmapRef& sprite = composition_->sprite();
    QImage tinted;
    if (sprite) tinted = tintedSprite(*sprite, inputs.color);
    const QColor dotColor =
        QColor::fromRgbF(static_cast<float>(inputs.color.red), static_cast<float>(inputs.color.green),
                         static_cast<float>(inputs.color.blue), static_cast<float>(inputs.color.alpha));
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor);

    auto drawParticle = [&](QPointF centre, double side, double opacity) {
        const QRectF rect(centre.x() - side / 2, centre.y() - side / 2, side, side);
        painter.setOpacity(opacity);
        // Without a sprite a plain dot takes its place, inset by a quarter on each side: a side of
        // 48 draws a circle 24 across.
        if (sprite)
            painter.drawImage(rect, tinted);
        else
            painter.drawEllipse(rect.adjusted(side / 4, side / 4, -side / 4, -side / 4));
    };

    // Oldest first; each particle is where the head was when it left, drifted since.
    const int count = inputs.particles;
    // A count of zero skips the loop, so the division by count below is never reached and just the
    // head is drawn.
    for (int i = count - 1; i >= 0; --i) {
        // u is the particle's relative age at the middle of its slot. With 300 particles, index
        // 299 gives about 0.998: it left the head almost 1.2 s ago, is about a fifth of full size
        // and is nearly transparent.
        const double u = (i + 0.5) / count;
        const double age = u * trailSeconds;
        const QPointF origin = headPosition(timeSeconds - age, width, height);
        // The salts 1 and 2 give direction and speed separate hashes of the same index, and both
        // stay the same from frame to frame.
        const double angle = 2 * std::numbers::pi * unitHash(static_cast<std::uint32_t>(i), 1);
        const double speed = (20 + 60 * unitHash(static_cast<std::uint32_t>(i), 2)) * scale;
        const QPointF drift(std::cos(angle) * speed * age, std::sin(angle) * speed * age);
        drawParticle(origin + drift, particleSidePixels * scale * (1 - 0.8 * u), 0.9 * std::pow(1 - u, 1.5));
    }
    drawParticle(headPosition(timeSeconds, width, height), headSidePixels * scale, 1.0);
    painter.end();
    return bitmap;
}

CIImage Renderer::render(double timeSeconds, const InputValues& values, Size size) const {
    BitmapRef bitmap = renderBitmap(timeSeconds, values, size);
    return bitmap ? CIImage::imageWithBitmap(std::move(bitmap)) : CIImage();
}

} // namespace vtl::quartz
