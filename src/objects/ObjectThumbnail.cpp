#include "objects/ObjectThumbnail.h"

#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"

#include <cmath>
#include <mutex>

namespace vtl {

namespace {

// A strip of any width stays a bounded amount of drawing.
constexpr std::size_t maximumTiles = 100000;

std::mutex painterMutex;
ObjectThumbnail::Painter& installedPainter() {
    static ObjectThumbnail::Painter painter;
    return painter;
}

} // namespace

void ObjectThumbnail::setPainter(Painter painter) {
    std::lock_guard lock(painterMutex);
    installedPainter() = std::move(painter);
}

std::vector<Rect> ObjectThumbnail::tileRects(Size thumbnailPixels, Size strip, Point origin, double skipped) {
    std::vector<Rect> tiles;
    if (!(thumbnailPixels.width >= 1) || !(thumbnailPixels.height >= 1)) return tiles;
    const double scale = std::floor(strip.height) / thumbnailPixels.height;
    const double width = std::round(thumbnailPixels.width * scale);
    const double height = std::round(thumbnailPixels.height * scale);
    if (!(width >= 1) || !(height >= 1) || !std::isfinite(strip.width) || !std::isfinite(origin.x) ||
        !std::isfinite(origin.y) || strip.width < 0)
        return tiles;
    if (!(skipped > 0) || !std::isfinite(skipped)) skipped = 0;
    // Only the tiles that reach into the strip: the first may start before it (a part of a clip),
    // the last may reach past its end.
    for (double i = std::floor(skipped / width);
         i * width - skipped < strip.width && tiles.size() < maximumTiles; ++i)
        tiles.push_back(Rect(origin.x - skipped + i * width, origin.y, width, height));
    return tiles;
}

void ObjectThumbnail::drawTiles(GraphicsContext& context, const Bitmap& thumbnail, Size strip, Point origin,
                                double skipped) {
    if (thumbnail.isNull()) return;
    const std::vector<Rect> tiles =
        tileRects(Size{double(thumbnail.width()), double(thumbnail.height())}, strip, origin, skipped);
    if (tiles.empty()) return;
    const Color dark = Color::deviceRGB(0, 0, 0, 0.6), light = Color::deviceRGB(1, 1, 1, 0.6);
    context.saveGState();
    context.setLineWidth(1.0);
    auto edge = [&context](Point from, Point to, const Color& color) {
        BezierPath line;
        line.moveTo(from);
        line.lineTo(to);
        context.setStrokeColor(color);
        context.stroke(line);
    };
    for (const Rect& r : tiles) {
        context.drawBitmap(thumbnail, r, Rect(), BlendMode::SourceOver, 1.0);
        edge(Point{r.minX(), r.minY()}, Point{r.maxX(), r.minY()}, dark);
        edge(Point{r.minX(), r.minY()}, Point{r.minX(), r.maxY()}, dark);
        edge(Point{r.minX(), r.maxY()}, Point{r.maxX(), r.maxY()}, light);
        edge(Point{r.maxX(), r.minY()}, Point{r.maxX(), r.maxY()}, light);
    }
    context.restoreGState();
}

ObjectThumbnail::ObjectThumbnail(CompositionRectangularObject& owner)
    : owner_(owner) {}

ObjectThumbnail::~ObjectThumbnail() {
    cancel();
}

void ObjectThumbnail::cancel() {
    if (timer_) timer_->cancel();
    timer_.reset();
}

bool ObjectThumbnail::isPending() const {
    return timer_ && timer_->isValid();
}

void ObjectThumbnail::regenerateThumb() {
    const CompositionObjectsContainer* container = owner_.compositionObjectsContainer();
    if (!owner_.containerTrack() || !container || container->isOffscreen() || container->undoDisabled())
        return;
    cancel();
    // The object may be gone by the time the timer fires: it then gets no thumbnail.
    std::weak_ptr<const CompositionUndoObject> weakOwner = owner_.weak_from_this();
    timer_ = DispatchTimer::scheduleOnce(delaySeconds, [weakOwner, this] {
        if (auto owner = weakOwner.lock()) delayedRegenerateThumbs();
    });
}

void ObjectThumbnail::delayedRegenerateThumbs() {
    timer_.reset();
    thumbnail_ = BitmapImage();
    built_ = true;
    ++generation_;
    const CompositionObjectsContainer* container = owner_.compositionObjectsContainer();
    if (container) {
        const double time = owner_.startTime() + owner_.snapDuration() / 2;
        const Size canvas = container->canvasSize();
        const Rect visible = owner_.enclosingRectAtTime(time, RotationHandling::Respect)
                                 .intersection(Rect(0, 0, canvas.width, canvas.height));
        Painter painter;
        {
            std::lock_guard lock(painterMutex);
            painter = installedPainter();
        }
        if (!visible.isEmpty() && std::isfinite(visible.width()) && std::isfinite(visible.height()) &&
            painter) {
            const double width = std::round(visible.width() / visible.height() * heightPixels);
            if (width >= 1 && width <= 16384)
                thumbnail_ = painter(owner_, time, visible, int(width), heightPixels);
        }
    }
    NotificationUserInfo info;
    // Observers register with the object as a whole.
    NotificationCenter::defaultCenter().post(objectRegeneratedThumbnailsNotification,
                                             dynamic_cast<const void*>(&owner_), std::move(info));
}

} // namespace vtl
