/*
 * Draws paths, images and gradients with Qt on a bitmap of its own or on a painter lent by the
 * caller. Path points are turned into device coordinates as they are added, and fills, strokes and
 * clips then work on that device path. Nearly all drawing ends in Impl::render, which sets the
 * painter up afresh from the current graphics state and goes through a temporary layer when there
 * is a shadow, a mask or the Color blend. Saving and restoring copies the state, not the path. The
 * current context and its saved ones are kept per thread.
 */
#include "platform/graphics/GraphicsContext.h"

#include "platform/graphics/Blur.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QtBridge.h"
#include "platform/graphics/ScratchPixels.h"
#include "platform/imaging/pixels/PictureMemory.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// Draws an image at a device point. The raster engine hands the blend of an image taller than
// about 96 rows to its thread pool; for a picture this small the wake-ups cost more than the
// blend, so such pictures go in bands of rows it blends at once. Without a transform the engine
// places an image at the rounded point, so bands at the rounded point give the same pixels.
void drawImageInBands(QPainter& painter, QPointF at, const QImage& image) {
    // An image of 150 rows goes out as bands of 64, 64 and 22 rows.
    constexpr int rowsPerBand = 64;
    constexpr qint64 largestBandedPixels = 1 << 20;
    // Rounding to a whole point matches the engine only under the identity transform, so any other
    // transform takes the plain call. An image of 1024 by 1024 is exactly at the size limit and
    // still goes in bands.
    if (!painter.transform().isIdentity() || image.height() <= rowsPerBand ||
        qint64(image.width()) * image.height() > largestBandedPixels) {
        painter.drawImage(at, image);
        return;
    }
    // Rounded once for the whole image: each band starts a whole number of rows below the last, so
    // no gap or overlap can appear between them.
    const int x = qRound(at.x()), y = qRound(at.y());
    for (int top = 0; top < image.height(); top += rowsPerBand) {
        // The band is a view into the rows of `image`, not a copy, and keeps the full stride, so
        // `image` must stay alive and unchanged until the draw returns.
        const QImage band(image.constBits() + qsizetype(top) * image.bytesPerLine(), image.width(),
                          std::min(rowsPerBand, image.height() - top), image.bytesPerLine(), image.format());
        painter.drawImage(QPointF(x, y + top), band);
    }
}

// All that saveGState copies and restoreGState brings back. The current path is kept outside it,
// in Impl, so saving and restoring leave the path alone.
struct GState {
    AffineTransform ctm;
    Color fill = Color::black();
    Color stroke = Color::black();
    double alpha = 1;
    BlendMode blend = BlendMode::SourceOver;
    double lineWidth = 1;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    double miterLimit = 10;
    double dashPhase = 0;
    std::vector<double> dashes;
    Shadow shadow;
    // Tells "no clip" from "a clip that has become empty": `clip` is an empty path in both cases.
    bool hasClip = false;
    QPainterPath clip;            // Qt device coordinates
    // Copies of the state share this image. clipToMask therefore puts a new image here and never
    // draws into the old one, or saved states would change too.
    std::shared_ptr<QImage> mask; // device-sized coverage
    bool antialias = true;
    Font font{"", 12};
    Point textPosition;
};

// Color has no Qt mode and comes out as SourceOver. On the context's own bitmap render does that
// blend itself with colorBlend; on a lent painter SourceOver is what gets drawn.
QPainter::CompositionMode toQMode(BlendMode m) {
    switch (m) {
    case BlendMode::SourceOver:
        return QPainter::CompositionMode_SourceOver;
    case BlendMode::Copy:
        return QPainter::CompositionMode_Source;
    case BlendMode::Clear:
        return QPainter::CompositionMode_Clear;
    case BlendMode::SourceIn:
        return QPainter::CompositionMode_SourceIn;
    case BlendMode::SourceOut:
        return QPainter::CompositionMode_SourceOut;
    case BlendMode::SourceAtop:
        return QPainter::CompositionMode_SourceAtop;
    case BlendMode::DestinationOver:
        return QPainter::CompositionMode_DestinationOver;
    case BlendMode::DestinationIn:
        return QPainter::CompositionMode_DestinationIn;
    case BlendMode::DestinationOut:
        return QPainter::CompositionMode_DestinationOut;
    case BlendMode::DestinationAtop:
        return QPainter::CompositionMode_DestinationAtop;
    case BlendMode::Xor:
        return QPainter::CompositionMode_Xor;
    case BlendMode::PlusLighter:
        return QPainter::CompositionMode_Plus;
    case BlendMode::Multiply:
        return QPainter::CompositionMode_Multiply;
    case BlendMode::Screen:
        return QPainter::CompositionMode_Screen;
    case BlendMode::Overlay:
        return QPainter::CompositionMode_Overlay;
    case BlendMode::Darken:
        return QPainter::CompositionMode_Darken;
    case BlendMode::Lighten:
        return QPainter::CompositionMode_Lighten;
    case BlendMode::ColorDodge:
        return QPainter::CompositionMode_ColorDodge;
    case BlendMode::ColorBurn:
        return QPainter::CompositionMode_ColorBurn;
    case BlendMode::HardLight:
        return QPainter::CompositionMode_HardLight;
    case BlendMode::SoftLight:
        return QPainter::CompositionMode_SoftLight;
    case BlendMode::Difference:
        return QPainter::CompositionMode_Difference;
    case BlendMode::Exclusion:
        return QPainter::CompositionMode_Exclusion;
    case BlendMode::Color:
        return QPainter::CompositionMode_SourceOver;
    }
    return QPainter::CompositionMode_SourceOver;
}

// The weights add up to 1, so adding the same amount to all three channels moves the result by
// exactly that amount. setLum relies on this.
double lum(double r, double g, double b) {
    return 0.3 * r + 0.59 * g + 0.11 * b;
}

// Gives the colour the luminance `l` and pulls channels that leave 0..1 back towards the grey of
// that luminance, which keeps the luminance. Red (1, 0, 0) set to 0.8 shifts by 0.5 to (1.5, 0.5,
// 0.5), and the pull gives about (1, 0.714, 0.714), still 0.8.
void setLum(double& r, double& g, double& b, double l) {
    double d = l - lum(r, g, b);
    r += d, g += d, b += d;
    double L = lum(r, g, b);
    // Taken once, before either correction. With channels in 0..1 on entry their spread is at most
    // 1, so the lowest cannot be below 0 while the highest is above 1, and at most one branch
    // runs.
    double n = std::min({r, g, b}), x = std::max({r, g, b});
    if (n < 0) {
        r = L + (r - L) * L / (L - n), g = L + (g - L) * L / (L - n), b = L + (b - L) * L / (L - n);
    }
    if (x > 1) {
        r = L + (r - L) * (1 - L) / (x - L), g = L + (g - L) * (1 - L) / (x - L),
        b = L + (b - L) * (1 - L) / (x - L);
    }
}

// The non-separable colour blend of `source` (premultiplied) over `dest`, at an opacity.
void colorBlend(QImage& dest, const QImage& source, double opacity) {
    // The loops follow the size of `dest`, so `source` must be at least as large, and both must
    // have 32-bit pixels.
    for (int y = 0; y < dest.height(); ++y) {
        auto* d = reinterpret_cast<QRgb*>(dest.scanLine(y));
        auto* s = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < dest.width(); ++x) {
            double as = qAlpha(s[x]) / 255.0 * opacity;
            // Skips pixels that add nothing, and also keeps the divisions by `sa` below away from
            // zero.
            if (as <= 0) continue;
            double ab = qAlpha(d[x]) / 255.0;
            double sa = qAlpha(s[x]) / 255.0;
            // Premultiplied channels are divided by the pixel's own alpha, without the opacity, to
            // get the plain colour back. The opacity enters only through `as`.
            double sr = qRed(s[x]) / 255.0 / sa, sg = qGreen(s[x]) / 255.0 / sa,
                   sb = qBlue(s[x]) / 255.0 / sa;
            double br = 0, bg = 0, bb = 0;
            if (ab > 0)
                br = qRed(d[x]) / 255.0 / ab, bg = qGreen(d[x]) / 255.0 / ab, bb = qBlue(d[x]) / 255.0 / ab;
            double mr = sr, mg = sg, mb = sb;
            // Keeps the hue and saturation of the source but takes the luminance of what lies
            // below.
            setLum(mr, mg, mb, lum(br, bg, bb));
            double ao = as + ab - as * ab;
            // Three shares: source alone, backdrop alone, and the mixed colour where both cover.
            // Over an opaque backdrop with `as` 0.5 this is half the backdrop plus half the mix;
            // over an empty one it is just the source. The result is already premultiplied, as
            // `dest` needs.
            auto comp = [&](double cs, double cb, double m) {
                return cs * as * (1 - ab) + cb * ab * (1 - as) + as * ab * m;
            };
            auto byte = [](double v) {
                return static_cast<int>(std::clamp(std::lround(v * 255.0), 0L, 255L));
            };
            d[x] = qRgba(byte(comp(sr, br, mr)), byte(comp(sg, bg, mg)), byte(comp(sb, bb, mb)), byte(ao));
        }
    }
}

// The thread's current context, held by a share so that it lives at least as long as it is
// current.
thread_local std::shared_ptr<GraphicsContext> tCurrent;
// Contexts that were current at each saveCurrentGraphicsState; an entry is null when there was
// none.
thread_local std::vector<std::shared_ptr<GraphicsContext>> tSaved;

} // namespace

// Holds the target, the state and the path, and does the drawing for the public methods. The
// target is either `image` with `ownPainter`, or a painter owned by the caller.
struct GraphicsContext::Impl {
    // Null in a context made over a caller's painter, and after takeImage. It does not own its
    // memory; `pixels` does.
    QImage image;
    // A bitmap context's pixels, which `image` is drawn over.
    std::shared_ptr<std::uint8_t[]> pixels;
    std::unique_ptr<QPainter> ownPainter;
    // The painter drawn with: `ownPainter`, or the caller's, which is not owned and must outlive
    // its use here.
    QPainter* painter = nullptr;
    int w = 0, h = 0;
    bool hasAlpha = true;
    bool flipped = false;
    bool screen = true;
    GState st;
    std::vector<GState> stack;
    QPainterPath path; // Qt device coordinates

    // User space has y going up from the bottom edge, Qt has it going down from the top. With a
    // height of 100, user y 10 lands on device y 90.
    QTransform base() const { return QTransform(1, 0, 0, -1, 0, h); }
    // Qt applies the left factor first: the CTM, then the flip. In a context with flipped
    // coordinates the CTM is itself a flip, so the two cancel and user y 10 lands on device y 10.
    QTransform userToQt() const { return qt::toQTransform(st.ctm) * base(); }
    QPointF dev(Point p) const { return userToQt().map(QPointF(p.x, p.y)); }

    QBrush brushFor(const Color& c) const {
        if (c.space == Color::Space::Pattern && c.pattern) {
            // A pattern that yields no bitmap falls through to the plain colour below.
            if (auto bmp = c.pattern->bestBitmapForPixelSize(c.pattern->size())) {
                // The copy gives the brush pixels of its own, so it does not depend on the bitmap
                // staying alive.
                QBrush brush(qt::wrap(*bmp).copy());
                // Filled paths are already in device coordinates and painted without a transform,
                // so the brush must carry the user transform for its tiles to follow the CTM.
                brush.setTransform(userToQt());
                return brush;
            }
        }
        return QBrush(qt::toQColor(c));
    }

    QPen pen() const {
        QPen p(brushFor(st.stroke), st.lineWidth);
        p.setCapStyle(st.cap == LineCap::Butt    ? Qt::FlatCap
                      : st.cap == LineCap::Round ? Qt::RoundCap
                                                 : Qt::SquareCap);
        p.setJoinStyle(st.join == LineJoin::Miter   ? Qt::MiterJoin
                       : st.join == LineJoin::Round ? Qt::RoundJoin
                                                    : Qt::BevelJoin);
        p.setMiterLimit(st.miterLimit);
        if (!st.dashes.empty()) {
            double unit = st.lineWidth > 0 ? st.lineWidth : 1;
            QList<qreal> pattern;
            for (double l : st.dashes)
                pattern.append(std::max(l, 1e-6) / unit);
            // Qt needs an even number of entries, dash then gap. A single 3 becomes 3, 3, and an
            // odd list of three is run through twice, so dashes and gaps swap the second time.
            if (pattern.size() % 2) pattern.append(pattern);
            p.setDashPattern(pattern);
            p.setDashOffset(st.dashPhase / unit);
        }
        return p;
    }

    // Sets every painter property the state governs, so no drawing depends on what an earlier one
    // left behind. The transform is reset first because the clip path is in device coordinates and
    // Qt reads it under the transform in force.
    void setUp(QPainter& p) const {
        p.setTransform(QTransform());
        if (st.hasClip)
            p.setClipPath(st.clip);
        else
            p.setClipping(false);
        p.setRenderHint(QPainter::Antialiasing, st.antialias);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setOpacity(1);
    }

    bool hasShadow() const { return st.shadow.color && st.shadow.color->alpha > 0; }

    // Draws with the state's clip, alpha, blend mode, mask and shadow. `paint` sets its own transform.
    void render(const std::function<void(QPainter&)>& paint, BlendMode mode, double opacity) {
        if (!painter) return;
        // A shadow needs the finished shape, a mask must cut the whole drawing, and the Color
        // blend needs separate source pixels. These cases go through a layer; the others draw
        // straight on the target.
        bool layered = hasShadow() || st.mask || mode == BlendMode::Color;
        if (!layered) {
            // save and restore also give a lent painter back to its owner in the state it came in.
            painter->save();
            setUp(*painter);
            painter->setCompositionMode(toQMode(mode));
            painter->setOpacity(std::clamp(opacity, 0.0, 1.0));
            paint(*painter);
            painter->restore();
            return;
        }
        const ScratchPixels layerPixels(std::size_t(w) * h * 4);
        // Without memory for the layer nothing is drawn at all.
        if (!layerPixels.data()) return;
        QImage layer(layerPixels.data(), w, h, qsizetype(w) * 4, QImage::Format_ARGB32_Premultiplied);
        // Needed before painting: the layer is composited whole, so whatever the scratch memory
        // held would show.
        layer.fill(Qt::transparent);
        {
            // The layer is painted at full opacity in SourceOver. Alpha and blend mode apply once,
            // when the layer goes to the target, so overlapping parts within one drawing do not
            // show through each other. The inner scope ends this painter before the pixels are
            // read.
            QPainter lp(&layer);
            setUp(lp);
            paint(lp);
            if (st.mask) {
                lp.setTransform(QTransform());
                lp.setClipping(false);
                lp.setOpacity(1);
                // DestinationIn multiplies the layer by the alpha of the mask. Transform and clip
                // are dropped first because the mask covers the whole device and must reach every
                // pixel.
                lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                lp.drawImage(0, 0, *st.mask);
            }
        }
        painter->save();
        setUp(*painter);
        if (hasShadow()) {
            // The colour premultiplied as the raster engine's solid fills take it.
            const std::uint32_t shade = qPremultiply(qt::toQColor(*st.shadow.color).rgba64()).toArgb32();
            // Without memory for it the drawing goes without its shadow.
            const ScratchPixels shadowPixels(std::size_t(w) * h * 4);
            if (shadowPixels.data()) {
                QImage shadow(shadowPixels.data(), w, h, qsizetype(w) * 4,
                              QImage::Format_ARGB32_Premultiplied);
                // Made from the layer after masking, so the shadow follows the clipped and masked
                // shape. The blur is given half the stored radius, 4 for a radius of 8.
                tintedGaussianBlur(layer.constBits(), static_cast<size_t>(layer.bytesPerLine()),
                                   shadow.bits(), static_cast<size_t>(shadow.bytesPerLine()), w, h,
                                   st.shadow.blurRadius * 0.5, shade);
                painter->setOpacity(std::clamp(opacity, 0.0, 1.0));
                // The offset is in device pixels and ignores the CTM, so scaling or rotating does
                // not move the shadow. Its height is negated as device y goes down: an offset of
                // (3, -2) falls 3 right and 2 down. The shadow is blended in SourceOver, whatever
                // the mode.
                drawImageInBands(*painter, QPointF(st.shadow.offset.width, -st.shadow.offset.height), shadow);
            }
        }
        // This blend reads and writes the pixels of `image` directly, which only a context with
        // its own bitmap can do.
        if (mode == BlendMode::Color && painter == ownPainter.get()) {
            painter->restore();
            // The painter must let go of the image before its pixels are changed behind it. The
            // saved state is restored first, so that none is left open when it ends.
            painter->end();
            QImage clipped = layer;
            // colorBlend goes pixel by pixel and knows no clip, so the layer is cut to it
            // beforehand.
            if (st.hasClip) {
                QImage inside(w, h, QImage::Format_ARGB32_Premultiplied);
                inside.fill(Qt::transparent);
                QPainter cp(&inside);
                cp.setClipPath(st.clip);
                cp.drawImage(0, 0, layer);
                cp.end();
                clipped = inside;
            }
            colorBlend(image, clipped, opacity);
            // Later drawings expect an active painter. It starts with default settings, which does
            // no harm as setUp runs before each drawing.
            painter->begin(&image);
            return;
        }
        painter->setCompositionMode(toQMode(mode));
        painter->setOpacity(std::clamp(opacity, 0.0, 1.0));
        drawImageInBands(*painter, QPointF(0, 0), layer);
        painter->restore();
    }

    void render(const std::function<void(QPainter&)>& paint) { render(paint, st.blend, st.alpha); }

    // Takes a copy of the path, since the fill rule is stored in the path itself.
    void fillDevicePath(QPainterPath devicePath, FillRule rule) {
        devicePath.setFillRule(rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
        QBrush brush = brushFor(st.fill);
        render([&](QPainter& p) { p.fillPath(devicePath, brush); });
    }

    void strokeDevicePath(const QPainterPath& devicePath) {
        bool invertible = false;
        QTransform toUser = userToQt().inverted(&invertible);
        // A CTM that flattens the plane, such as a scale by 0, has no way back to user space, so
        // nothing is stroked.
        if (!invertible) return;
        QPainterPath user = toUser.map(devicePath);
        QPen p = pen();
        QTransform t = userToQt();
        render([&](QPainter& painter) {
            painter.setTransform(t);
            painter.strokePath(user, p);
        });
    }

    // A clip can only shrink: each new path is intersected with the one in force. The way to widen
    // it again is to restore a state saved earlier.
    void clipDevicePath(QPainterPath devicePath, FillRule rule) {
        devicePath.setFillRule(rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
        if (st.hasClip) {
            QPainterPath current = st.clip;
            st.clip = current.intersected(devicePath);
        } else {
            st.clip = devicePath;
        }
        st.hasClip = true;
    }

    // Everything the user space can reach inside the clip, as a length in user units.
    double userReach() const {
        QRectF bounds = st.hasClip ? st.clip.boundingRect() : QRectF(0, 0, w, h);
        bool ok = false;
        QTransform inv = userToQt().inverted(&ok);
        // Without an inverse the bounds cannot be measured in user space, so a large fixed length
        // stands in.
        if (!ok) return 1e6;
        QRectF u = inv.mapRect(bounds);
        // Diagonal, plus the distance of the corner from the origin, plus a margin: no point of
        // the bounds is farther from the user origin than this. Bounds of 300 by 400 at the origin
        // give 500 + 0 + 10 = 510.
        return std::hypot(u.width(), u.height()) + std::hypot(u.x(), u.y()) + 10;
    }
};

GraphicsContext::GraphicsContext()
    : d(std::make_unique<Impl>()) {}
// Ends only the context's own painter, while its image still exists. A lent painter is left
// running for its owner.
GraphicsContext::~GraphicsContext() {
    if (d->ownPainter && d->ownPainter->isActive()) d->ownPainter->end();
}

// Returns null for sizes that are not positive, are too large, or for which no memory can be had;
// callers must check.
std::shared_ptr<GraphicsContext> GraphicsContext::createBitmapContext(int width, int height, bool hasAlpha,
                                                                      bool flippedCoordinates) {
    if (width <= 0 || height <= 0) return nullptr;
    // The painter cannot address more than 32767 pixels a side, and sizes come from documents
    // and scaling factors: an absurd one must fail here rather than reserve gigabytes.
    constexpr int maxSide = 32767;
    // 16384 by 16384 takes exactly this many bytes and passes; 20000 by 20000 fits the side limit
    // but is refused here.
    constexpr size_t maxBytes = size_t(1) << 30;
    if (width > maxSide || height > maxSide ||
        static_cast<size_t>(width) * static_cast<size_t>(height) * 4 > maxBytes)
        return nullptr;
    std::shared_ptr<GraphicsContext> ctx(new GraphicsContext());
    Impl& d = *ctx->d;
    d.w = width, d.h = height, d.hasAlpha = hasAlpha;
    // From the memory pictures let go of: a context is often made for one picture, which then
    // takes its pixels (takeImage).
    d.pixels = PictureMemory::take(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!d.pixels) return nullptr;
    // The image draws straight into `pixels` with rows of width * 4 bytes and no padding.
    // takeImage checks for this layout before handing the memory on.
    d.image = QImage(d.pixels.get(), width, height, qsizetype(width) * 4,
                     hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (d.image.isNull()) return nullptr;
    // Recycled memory may still hold an old picture, so it must be cleared. Without alpha the
    // bitmap starts out opaque black.
    d.image.fill(hasAlpha ? Qt::transparent : Qt::black);
    d.ownPainter = std::make_unique<QPainter>(&d.image);
    d.painter = d.ownPainter.get();
    if (flippedCoordinates) {
        // Turns y round once more so that user space starts at the top left. The flag alone would
        // not move anything.
        d.st.ctm = AffineTransform{1, 0, 0, -1, 0, static_cast<double>(height)};
        d.flipped = true;
    }
    return ctx;
}

// There is no bitmap behind such a context, so makeImage and takeImage return null. Width and
// height still matter: they set the flip of y and the size of layers and masks.
std::shared_ptr<GraphicsContext> GraphicsContext::createOverPainter(QPainter* painter, int width, int height,
                                                                    bool flippedCoordinates) {
    if (!painter || width <= 0 || height <= 0) return nullptr;
    std::shared_ptr<GraphicsContext> ctx(new GraphicsContext());
    Impl& d = *ctx->d;
    d.w = width, d.h = height;
    d.painter = painter;
    if (flippedCoordinates) {
        d.st.ctm = AffineTransform{1, 0, 0, -1, 0, static_cast<double>(height)};
        d.flipped = true;
    }
    return ctx;
}

int GraphicsContext::width() const {
    return d->w;
}
int GraphicsContext::height() const {
    return d->h;
}
bool GraphicsContext::hasAlpha() const {
    return d->hasAlpha;
}

BitmapRef GraphicsContext::makeImage() const {
    if (d->image.isNull()) return nullptr;
    return qt::toBitmap(d->image);
}

// Ends the drawing and hands over the result, without copying the pixels when they still lie where
// the context put them. A second call returns null, as the image is gone by then.
BitmapRef GraphicsContext::takeImage() {
    if (d->image.isNull()) return nullptr;
    // Must come first: the painter may not go on drawing into memory that now belongs to the
    // bitmap.
    if (d->ownPainter && d->ownPainter->isActive()) d->ownPainter->end();
    std::shared_ptr<Bitmap> taken;
    // The pixels drawn are where the context put them unless a copy of the image was written to.
    if (d->pixels && d->image.constBits() == d->pixels.get() &&
        d->image.bytesPerLine() == qsizetype(d->w) * 4)
        taken = std::make_shared<Bitmap>(d->w, d->h,
                                         d->hasAlpha ? Bitmap::AlphaInfo::PremultipliedFirst
                                                     : Bitmap::AlphaInfo::NoneSkipFirst,
                                         d->pixels);
    else
        taken = qt::toBitmap(d->image);
    // The image is only a view of `pixels`, so it is dropped before the context gives up its share
    // of them.
    d->image = QImage();
    d->pixels.reset();
    return taken;
}

bool GraphicsContext::isFlipped() const {
    return d->flipped;
}
// Changes only what isFlipped reports. The CTM stays as it is, so a caller who wants y turned
// round must change that too.
void GraphicsContext::setFlipped(bool flipped) {
    d->flipped = flipped;
}
bool GraphicsContext::isDrawingToScreen() const {
    return d->screen;
}
void GraphicsContext::setDrawingToScreen(bool screen) {
    d->screen = screen;
}

void GraphicsContext::saveGState() {
    d->stack.push_back(d->st);
}
// Without a matching save this does nothing. It brings back CTM, clip and mask along with the
// colours, but the path being built stays.
void GraphicsContext::restoreGState() {
    if (d->stack.empty()) return;
    d->st = std::move(d->stack.back());
    d->stack.pop_back();
}
int GraphicsContext::gStateDepth() const {
    return static_cast<int>(d->stack.size());
}

AffineTransform GraphicsContext::ctm() const {
    return d->st.ctm;
}
// Affects only points added from now on; those already in the path are in device coordinates and
// stay put.
void GraphicsContext::concatCTM(const AffineTransform& t) {
    d->st.ctm = t.concatenated(d->st.ctm);
}
void GraphicsContext::translateCTM(double dx, double dy) {
    concatCTM(AffineTransform::translation(dx, dy));
}
void GraphicsContext::scaleCTM(double sx, double sy) {
    concatCTM(AffineTransform::scale(sx, sy));
}
void GraphicsContext::rotateCTM(double radians) {
    concatCTM(AffineTransform::rotationRadians(radians));
}

void GraphicsContext::setFillColor(const Color& c) {
    d->st.fill = c;
}
void GraphicsContext::setStrokeColor(const Color& c) {
    d->st.stroke = c;
}
Color GraphicsContext::fillColor() const {
    return d->st.fill;
}
Color GraphicsContext::strokeColor() const {
    return d->st.stroke;
}
// Combined with the fraction in drawBitmap, and applied to the whole of each drawing.
void GraphicsContext::setAlpha(double alpha) {
    d->st.alpha = std::clamp(alpha, 0.0, 1.0);
}
double GraphicsContext::alpha() const {
    return d->st.alpha;
}
void GraphicsContext::setBlendMode(BlendMode mode) {
    d->st.blend = mode;
}
BlendMode GraphicsContext::blendMode() const {
    return d->st.blend;
}
void GraphicsContext::setLineWidth(double w) {
    d->st.lineWidth = w;
}
double GraphicsContext::lineWidth() const {
    return d->st.lineWidth;
}
void GraphicsContext::setLineCap(LineCap cap) {
    d->st.cap = cap;
}
void GraphicsContext::setLineJoin(LineJoin join) {
    d->st.join = join;
}
void GraphicsContext::setMiterLimit(double limit) {
    d->st.miterLimit = limit;
}
void GraphicsContext::setLineDash(double phase, const std::vector<double>& lengths) {
    d->st.dashPhase = phase;
    d->st.dashes = lengths;
}
// Passing no colour, or one with zero alpha, turns the shadow off. A negative blur counts as 0.
void GraphicsContext::setShadow(Size offset, double blurRadius, std::optional<Color> color) {
    d->st.shadow = Shadow{offset, std::max(0.0, blurRadius), std::move(color)};
}
void GraphicsContext::setShadow(Size offset, double blurRadius) {
    setShadow(offset, blurRadius, Color::white(0, 1.0 / 3.0));
}
Shadow GraphicsContext::shadow() const {
    return d->st.shadow;
}
void GraphicsContext::setShouldAntialias(bool on) {
    d->st.antialias = on;
}
void GraphicsContext::setFont(const Font& font) {
    d->st.font = font;
}
Font GraphicsContext::font() const {
    return d->st.font;
}
void GraphicsContext::setTextPosition(Point p) {
    d->st.textPosition = p;
}
Point GraphicsContext::textPosition() const {
    return d->st.textPosition;
}

void GraphicsContext::beginPath() {
    d->path = QPainterPath();
}
void GraphicsContext::moveTo(Point p) {
    d->path.moveTo(d->dev(p));
}
// On an empty path a line has nowhere to start, and Qt would begin at device (0, 0), the top left
// corner. The point itself becomes the start instead.
void GraphicsContext::addLineTo(Point p) {
    if (d->path.elementCount() == 0)
        d->path.moveTo(d->dev(p));
    else
        d->path.lineTo(d->dev(p));
}
void GraphicsContext::addCurveTo(Point c1, Point c2, Point end) {
    // With no current point the curve starts at its first control point, for the same reason as in
    // addLineTo.
    if (d->path.elementCount() == 0) d->path.moveTo(d->dev(c1));
    d->path.cubicTo(d->dev(c1), d->dev(c2), d->dev(end));
}
void GraphicsContext::addQuadCurveTo(Point c, Point end) {
    if (d->path.elementCount() == 0) d->path.moveTo(d->dev(c));
    d->path.quadTo(d->dev(c), d->dev(end));
}
// Builds the arc in user space and then feeds its pieces through the methods above, which map them
// to the device.
void GraphicsContext::addArc(Point center, double radius, double startRadians, double endRadians,
                             bool clockwise) {
    BezierPath arc;
    if (d->path.elementCount() > 0) {
        bool ok = false;
        // The path holds device points, so the current one is mapped back to user space, where the
        // arc is built.
        QPointF cur = d->userToQt().inverted(&ok).map(d->path.currentPosition());
        arc.moveTo({cur.x(), cur.y()});
    }
    arc.appendArc(center, radius, startRadians * 180.0 / M_PI, endRadians * 180.0 / M_PI, clockwise);
    // True when the arc begins with the move put in above. That move must be skipped, or it would
    // start a new subpath and cut the arc off from what is already drawn. On an empty path the
    // arc's own move is kept.
    bool first = d->path.elementCount() > 0;
    for (const auto& e : arc.elements()) {
        if (first) { // the move to the current point
            first = false;
            continue;
        }
        switch (e.type) {
        case BezierPath::ElementType::MoveTo:
            moveTo(e.points[0]);
            break;
        case BezierPath::ElementType::LineTo:
            addLineTo(e.points[0]);
            break;
        case BezierPath::ElementType::CurveTo:
            addCurveTo(e.points[0], e.points[1], e.points[2]);
            break;
        case BezierPath::ElementType::ClosePath:
            closePath();
            break;
        }
    }
}
void GraphicsContext::addRect(const Rect& r) {
    BezierPath p;
    p.appendRect(r);
    addPath(p);
}
void GraphicsContext::addEllipseInRect(const Rect& r) {
    BezierPath p;
    p.appendOvalInRect(r);
    addPath(p);
}
void GraphicsContext::addPath(const BezierPath& path) {
    d->path.addPath(d->userToQt().map(qt::toQPath(path)));
}
void GraphicsContext::closePath() {
    if (d->path.elementCount() > 0) d->path.closeSubpath();
}
bool GraphicsContext::isPathEmpty() const {
    return d->path.elementCount() == 0;
}
// Maps back with the CTM of now. Points added under another CTM come out as the coordinates that
// reach the same device place today.
BezierPath GraphicsContext::currentPath() const {
    bool ok = false;
    QTransform inv = d->userToQt().inverted(&ok);
    return qt::fromQPath(inv.map(d->path));
}

// Uses the path up: it is emptied before drawing, and the next one starts fresh. strokePath and
// clip do the same, so filling and stroking one shape means building it twice or using fill and
// stroke with a BezierPath.
void GraphicsContext::fillPath(FillRule rule) {
    QPainterPath p = d->path;
    d->path = QPainterPath();
    d->fillDevicePath(p, rule);
}
void GraphicsContext::strokePath() {
    QPainterPath p = d->path;
    d->path = QPainterPath();
    d->strokeDevicePath(p);
}
void GraphicsContext::clip(FillRule rule) {
    QPainterPath p = d->path;
    d->path = QPainterPath();
    d->clipDevicePath(p, rule);
}

// Works on the path given and leaves the path being built untouched, as stroke and clipToPath do.
void GraphicsContext::fill(const BezierPath& path, FillRule rule) {
    d->fillDevicePath(d->userToQt().map(qt::toQPath(path)), rule);
}
void GraphicsContext::stroke(const BezierPath& path) {
    d->strokeDevicePath(d->userToQt().map(qt::toQPath(path)));
}
void GraphicsContext::clipToPath(const BezierPath& path, FillRule rule) {
    d->clipDevicePath(d->userToQt().map(qt::toQPath(path)), rule);
}
void GraphicsContext::fillRect(const Rect& r) {
    BezierPath p;
    p.appendRect(r);
    fill(p);
}
void GraphicsContext::strokeRect(const Rect& r) {
    BezierPath p;
    p.appendRect(r);
    stroke(p);
}
void GraphicsContext::fillEllipseInRect(const Rect& r) {
    BezierPath p;
    p.appendOvalInRect(r);
    fill(p);
}
// Goes round render, so alpha, blend mode, shadow and mask have no say; only the clip and the
// antialiasing setting hold.
void GraphicsContext::clearRect(const Rect& r) {
    if (!d->painter) return;
    QPainterPath p = d->userToQt().map(qt::toQPath([&] {
        BezierPath b;
        b.appendRect(r);
        return b;
    }()));
    d->painter->save();
    d->setUp(*d->painter);
    d->painter->setCompositionMode(QPainter::CompositionMode_Clear);
    // In Clear mode the colour does not matter, only the area covered.
    d->painter->fillPath(p, Qt::black);
    d->painter->restore();
}
void GraphicsContext::clipToRect(const Rect& r) {
    BezierPath p;
    p.appendRect(r);
    clipToPath(p);
}
void GraphicsContext::clipToMask(const Rect& r, const Bitmap& mask) {
    // Covers the whole device and starts transparent, so everything outside the rectangle is
    // masked out.
    auto coverage = std::make_shared<QImage>(d->w, d->h, QImage::Format_ARGB32_Premultiplied);
    coverage->fill(Qt::transparent);
    {
        QPainter p(coverage.get());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Mirrors y within the rectangle, so that the top row of the mask lands at maxY. For a
        // rectangle from y 10 to 30, 10 goes to 30 and 30 to 10.
        QTransform flip(1, 0, 0, -1, 0, r.minY() + r.maxY());
        p.setTransform(flip * d->userToQt());
        QImage m = qt::wrap(mask);
        p.drawImage(QRectF(r.minX(), r.minY(), r.width(), r.height()), m);
        if (d->st.mask) {
            p.resetTransform();
            // Multiplies by the earlier mask, so masks add up like clips: coverage 0.5 under 0.5
            // leaves 0.25.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, *d->st.mask);
        }
    }
    d->st.mask = coverage;
    // Narrows the clip path too, so that clipBoundingBox takes the rectangle into account.
    clipToRect(r);
}
// Without a clip this is the whole device. Under a rotated CTM it is the upright rectangle around
// the turned area, so larger than the clip itself.
Rect GraphicsContext::clipBoundingBox() const {
    QRectF bounds = d->st.hasClip ? d->st.clip.boundingRect() : QRectF(0, 0, d->w, d->h);
    bool ok = false;
    QRectF u = d->userToQt().inverted(&ok).mapRect(bounds);
    return {u.x(), u.y(), u.width(), u.height()};
}

namespace {

QGradientStops stopsFor(const Gradient& g) {
    std::vector<std::pair<double, QColor>> stops;
    // Locations can come from documents: a NaN one counts as 0, since sorting NaN is undefined.
    for (size_t i = 0; i < g.colors.size(); ++i) {
        double location = g.locationAt(i);
        stops.emplace_back(location > 0 ? std::min(location, 1.0) : 0.0, qt::toQColor(g.colors[i]));
    }
    // Stable, so that colours given the same location stay in the order of the gradient; the step
    // below relies on it.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Stops that share a location keep their order: the earlier ones move just below it, since the
    // painter keeps only one stop per location.
    for (size_t i = stops.size(); i-- > 1;)
        if (stops[i - 1].first >= stops[i].first) stops[i - 1].first = std::max(0.0, stops[i].first - 1e-6);
    // Going from last to first lets the shift add up: three stops at 0.5 are now at 0.499998,
    // 0.499999 and 0.5, which keeps a hard edge between colours.
    QGradientStops out;
    if (!stops.empty() && stops.front().first > 0) out.append(QGradientStop(0.0, stops.front().second));
    for (auto& s : stops)
        out.append(QGradientStop(s.first, s.second));
    return out;
}

// The area swept by the circles between two circles: their convex hull.
QPainterPath circleHull(QPointF c0, double r0, QPointF c1, double r1) {
    QPainterPath hull;
    hull.addEllipse(c0, r0, r0);
    QPainterPath second;
    second.addEllipse(c1, r1, r1);
    hull = hull.united(second);
    double dx = c1.x() - c0.x(), dy = c1.y() - c0.y();
    double dist = std::hypot(dx, dy);
    // When one circle lies within the other, or they share a centre, there are no outer tangents
    // and the union is already the hull.
    if (dist <= std::abs(r1 - r0) || dist == 0) return hull;
    double ux = dx / dist, uy = dy / dist;
    // Angle between the axis and the normals of the two outer tangents. Equal radii give 0 and 1,
    // normals square to the axis. Radii 3 and 1 at a distance of 10 give 0.2 and about 0.98.
    double cosT = (r0 - r1) / dist, sinT = std::sqrt(std::max(0.0, 1 - cosT * cosT));
    QPointF n1(ux * cosT - uy * sinT, uy * cosT + ux * sinT);
    QPointF n2(ux * cosT + uy * sinT, uy * cosT - ux * sinT);
    QPolygonF quad;
    // The four points where the tangents touch. For circles at (0, 0) and (10, 0) with radii 3 and
    // 1, one side runs from about (0.6, 2.94) to (10.2, 0.98).
    quad << c0 + n1 * r0 << c1 + n1 * r1 << c1 + n2 * r1 << c0 + n2 * r0;
    QPainterPath q;
    q.addPolygon(quad);
    q.closeSubpath();
    return hull.united(q);
}

} // namespace

void GraphicsContext::drawLinearGradient(const Gradient& g, Point start, Point end, unsigned options) {
    if (g.colors.empty()) return;
    double dx = end.x - start.x, dy = end.y - start.y;
    double len = std::hypot(dx, dy);
    // Equal points give no direction to spread the colours along, so nothing is painted.
    if (len == 0) return;
    double ux = dx / len, uy = dy / len;
    double big = d->userReach() + len;
    // `t` runs along the gradient from the start point. The painted band ends at the start and end
    // unless an option pushes that side out.
    double t0 = (options & GradientDrawsBeforeStartLocation) ? -big : 0;
    double t1 = (options & GradientDrawsAfterEndLocation) ? len + big : len;
    // Point at distance `t` along the gradient and `s` across it. For a gradient from (0, 0) to
    // (100, 0) the band is x 0 to 100 and runs far out both ways in y.
    auto at = [&](double t, double s) {
        return QPointF(start.x + ux * t - uy * s, start.y + uy * t + ux * s);
    };
    QPolygonF band;
    band << at(t0, -big) << at(t1, -big) << at(t1, big) << at(t0, big);
    QLinearGradient lg(QPointF(start.x, start.y), QPointF(end.x, end.y));
    lg.setStops(stopsFor(g));
    // Past the ends the end colours go on, which is what the widened band shows.
    lg.setSpread(QGradient::PadSpread);
    QTransform t = d->userToQt();
    d->render([&](QPainter& p) {
        p.setTransform(t);
        // Without this drawPolygon would also draw an outline round the band.
        p.setPen(Qt::NoPen);
        p.setBrush(lg);
        p.drawPolygon(band);
    });
}

void GraphicsContext::drawRadialGradient(const Gradient& g, Point c0, double r0, Point c1, double r1,
                                         unsigned options) {
    if (g.colors.empty()) return;
    QPointF q0(c0.x, c0.y), q1(c1.x, c1.y);
    QPainterPath region = circleHull(q0, std::max(0.0, r0), q1, std::max(0.0, r1));
    if (options & GradientDrawsBeforeStartLocation) {
        QPainterPath inner;
        inner.addEllipse(q0, r0, r0);
        region = region.united(inner);
    }
    if (options & GradientDrawsAfterEndLocation) {
        // Measured from the user origin, so a square of this reach on each side covers the whole
        // clip.
        double big = d->userReach();
        region = QPainterPath();
        region.addRect(QRectF(-big, -big, 2 * big, 2 * big));
    }
    // Qt takes the outer circle first and the focal one second, and puts location 0 at the focal
    // one. So the end circle comes first and the start circle second.
    QRadialGradient rg(q1, std::max(0.0, r1), q0, std::max(0.0, r0));
    rg.setStops(stopsFor(g));
    rg.setSpread(QGradient::PadSpread);
    QTransform t = d->userToQt();
    d->render([&](QPainter& p) {
        p.setTransform(t);
        p.fillPath(region, rg);
    });
}

void GraphicsContext::drawImage(const Rect& rect, const Bitmap& image) {
    drawBitmap(image, rect, Rect(), d->st.blend, 1.0);
}

void GraphicsContext::drawBitmap(const Bitmap& image, const Rect& rect, const Rect& sourcePixels,
                                 BlendMode operation, double fraction, bool topAtMinY) {
    if (image.isNull()) return;
    QImage q = qt::wrap(image);
    // An empty source rectangle means the whole image. Otherwise it is in pixels of the image, not
    // in user units.
    QRectF source = sourcePixels.isEmpty() ? QRectF(q.rect())
                                           : QRectF(sourcePixels.minX(), sourcePixels.minY(),
                                                    sourcePixels.width(), sourcePixels.height());
    QTransform t = d->userToQt();
    // Qt puts the first row at the smaller y, which is the bottom when y goes up. The mirror puts
    // it at maxY: for a rectangle from 20 to 50, y becomes 70 - y.
    if (!topAtMinY) t = QTransform(1, 0, 0, -1, 0, rect.minY() + rect.maxY()) * t;
    QRectF target(rect.minX(), rect.minY(), rect.width(), rect.height());
    d->render(
        [&](QPainter& p) {
            p.setTransform(t);
            p.drawImage(target, q, source);
        },
        operation, d->st.alpha * fraction);
}

// Lets a caller paint with Qt in user coordinates under the state's clip, alpha, mask and shadow.
// The painter may belong to a temporary layer, so it must not be kept after the call. Where y goes
// up, Qt text comes out upside down unless the caller turns it.
void GraphicsContext::paintInUserSpace(const std::function<void(QPainter&)>& paint) {
    QTransform t = d->userToQt();
    d->render([&](QPainter& p) {
        p.setTransform(t);
        paint(p);
    });
}

// Null when the thread has none. The pointer holds no share, so code that may change the current
// context while using it should take currentShared.
GraphicsContext* GraphicsContext::current() {
    return tCurrent.get();
}
std::shared_ptr<GraphicsContext> GraphicsContext::currentShared() {
    return tCurrent;
}
void GraphicsContext::setCurrent(std::shared_ptr<GraphicsContext> context) {
    tCurrent = std::move(context);
}

// Records the current context as well as its state, so that the matching restore can undo a
// setCurrent made in between. Having no current context is recorded too.
void GraphicsContext::saveCurrentGraphicsState() {
    tSaved.push_back(tCurrent);
    if (tCurrent) tCurrent->saveGState();
}

void GraphicsContext::restoreCurrentGraphicsState() {
    if (tSaved.empty()) return;
    std::shared_ptr<GraphicsContext> previous = std::move(tSaved.back());
    tSaved.pop_back();
    // The state is restored on the context that was current at the save, not on the one current
    // now. States saved in between on another context are left to whoever saved them.
    if (previous) previous->restoreGState();
    tCurrent = std::move(previous);
}

} // namespace vtl
