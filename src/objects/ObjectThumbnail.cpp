#include "objects/ObjectThumbnail.h"

#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"

#include <cmath>
#include <cstring>
#include <list>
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

// The thumbnails clips have asked for: a slice at a time on the main queue takes each one's
// picture from the model, the latest request first (what was drawn last is what shows now), and a
// thread of the queue's own draws it; the main loop gets the picture back once it is drawn. Also
// the thumbnails kept, in the order they were last drawn, within the budget. Main thread, but for
// the drawing.
class ThumbnailBuildQueue {
public:
    static ThumbnailBuildQueue& shared() {
        // Never destroyed: objects may still cancel their builds while the program exits.
        static auto* queue = new ThumbnailBuildQueue();
        return *queue;
    }

    void add(ObjectThumbnail& thumbnail) {
        entries_.push_back(Entry{thumbnail.owner_.weak_from_this(), &thumbnail});
        ++waiting_;
        scheduleSlice();
    }
    // The thumbnail left the queue (begun or cancelled); its entry is skipped when reached.
    void left() { --waiting_; }
    std::size_t waiting() const { return waiting_ + drawing_; }

    // Draws the picture beside the main thread and hands it to the thumbnail, if it still wants
    // that build, back on the main thread.
    void draw(ObjectThumbnail& thumbnail, std::uint64_t build, ObjectThumbnail::Drawing drawing) {
        ++drawing_;
        std::weak_ptr<const CompositionUndoObject> owner = thumbnail.owner_.weak_from_this();
        ObjectThumbnail* target = &thumbnail;
        drawer_->async([owner = std::move(owner), target, build, drawing = std::move(drawing)]() mutable {
            BitmapRef picture = drawablePicture(drawing());
            // The pictures the drawing held go here, not on the main thread.
            drawing = nullptr;
            DispatchQueue::mainQueue()->async([owner, target, build, picture = std::move(picture)] {
                ThumbnailBuildQueue& queue = shared();
                --queue.drawing_;
                // The thumbnail lives as long as its object.
                if (const auto alive = owner.lock()) target->drawingDone(build, picture);
                queue.scheduleSlice();
            });
        });
    }

    // --- The thumbnails kept
    void keep(ObjectThumbnail& thumbnail) {
        forget(thumbnail);
        if (!thumbnail.thumbnail_) return;
        keptBytes_ += thumbnail.thumbnail_->byteCount();
        thumbnail.kept_ = kept_.insert(kept_.end(), &thumbnail);
        letGoBeyondBudget(&thumbnail);
    }
    void forget(ObjectThumbnail& thumbnail) {
        if (!thumbnail.kept_) return;
        if (thumbnail.thumbnail_) keptBytes_ -= thumbnail.thumbnail_->byteCount();
        kept_.erase(*thumbnail.kept_);
        thumbnail.kept_.reset();
    }
    // Drawn again: the last to be let go of.
    void drawn(ObjectThumbnail& thumbnail) {
        if (thumbnail.kept_) kept_.splice(kept_.end(), kept_, *thumbnail.kept_);
    }
    std::size_t keptBytes() const { return keptBytes_; }
    void setBudget(std::size_t bytes) {
        budget_ = bytes;
        letGoBeyondBudget(nullptr);
    }

private:
    struct Entry {
        // The thumbnail lives as long as its object.
        std::weak_ptr<const CompositionUndoObject> owner;
        ObjectThumbnail* thumbnail;
    };

    static BitmapRef drawablePicture(const BitmapImage& pixels) {
        if (pixels.isEmpty()) return nullptr;
        auto bitmap = std::make_shared<Bitmap>(int(pixels.width()), int(pixels.height()));
        if (bitmap->isNull() || bitmap->bytesPerRow() < pixels.width() * 4) return nullptr;
        for (std::size_t y = 0; y < pixels.height(); ++y)
            std::memcpy(bitmap->data() + y * bitmap->bytesPerRow(), pixels.rowAt(y), pixels.width() * 4);
        return bitmap;
    }

    void scheduleSlice() {
        if (scheduled_ || entries_.empty() || drawing_ >= ObjectThumbnail::drawingsAtOnce) return;
        scheduled_ = true;
        DispatchQueue::mainQueue()->async([this] { runSlice(); });
    }

    void runSlice() {
        scheduled_ = false;
        const double start = monotonicSeconds();
        while (!entries_.empty() && drawing_ < ObjectThumbnail::drawingsAtOnce) {
            const Entry entry = entries_.back();
            entries_.pop_back();
            const auto owner = entry.owner.lock();
            if (!owner || !entry.thumbnail->queued_) continue;
            entry.thumbnail->beginBuild();
            if (monotonicSeconds() - start >= ObjectThumbnail::sliceSeconds) break;
        }
        scheduleSlice();
    }

    // The one drawn longest ago first, never `spared`.
    void letGoBeyondBudget(const ObjectThumbnail* spared) {
        while (keptBytes_ > budget_ && !kept_.empty() && kept_.front() != spared)
            kept_.front()->dropThumbnail();
    }

    std::vector<Entry> entries_;
    std::size_t waiting_ = 0;
    std::size_t drawing_ = 0;
    bool scheduled_ = false;
    const std::shared_ptr<DispatchQueue> drawer_ = DispatchQueue::createSerial("object thumbnails");
    std::list<ObjectThumbnail*> kept_;
    std::size_t keptBytes_ = 0;
    std::size_t budget_ = ObjectThumbnail::defaultKeptBytesBudget;
};

std::size_t ObjectThumbnail::queuedBuilds() {
    return ThumbnailBuildQueue::shared().waiting();
}

std::size_t ObjectThumbnail::keptBytes() {
    return ThumbnailBuildQueue::shared().keptBytes();
}

void ObjectThumbnail::setKeptBytesBudget(std::size_t bytes) {
    ThumbnailBuildQueue::shared().setBudget(bytes);
}

ObjectThumbnail::ObjectThumbnail(CompositionRectangularObject& owner)
    : owner_(owner) {}

ObjectThumbnail::~ObjectThumbnail() {
    cancel();
    ThumbnailBuildQueue::shared().forget(*this);
}

void ObjectThumbnail::dropThumbnail() {
    ThumbnailBuildQueue::shared().forget(*this);
    thumbnail_ = nullptr;
    built_ = false;
}

void ObjectThumbnail::cancel() {
    if (timer_) timer_->cancel();
    timer_.reset();
    drawing_.reset();
    if (queued_) {
        queued_ = false;
        ThumbnailBuildQueue::shared().left();
    }
}

bool ObjectThumbnail::isPending() const {
    return queued_ || drawing_ || (timer_ && timer_->isValid());
}

void ObjectThumbnail::enqueue() {
    if (queued_) return;
    queued_ = true;
    ThumbnailBuildQueue::shared().add(*this);
}

void ObjectThumbnail::regenerateThumb() {
    const CompositionObjectsContainer* container = owner_.compositionObjectsContainer();
    if (!owner_.containerTrack() || !container || container->isOffscreen() || container->undoDisabled())
        return;
    // Nobody draws it: it is built when a clip first asks.
    if (!shown_) {
        outOfDate_ = true;
        return;
    }
    if (timer_) timer_->cancel();
    // The object may be gone by the time the timer fires: it then gets no thumbnail.
    std::weak_ptr<const CompositionUndoObject> weakOwner = owner_.weak_from_this();
    timer_ = DispatchTimer::scheduleOnce(delaySeconds, [weakOwner, this] {
        if (auto owner = weakOwner.lock()) {
            timer_.reset();
            outOfDate_ = true;
            enqueue();
        }
    });
}

void ObjectThumbnail::request(int height) {
    shown_ = true;
    ThumbnailBuildQueue::shared().drawn(*this);
    if (height < 1 || height > 4 * heightPixels) height = heightPixels;
    const bool otherHeight = built_ && thumbnail_ && thumbnail_->height() != height;
    wantedHeight_ = height;
    if (built_ && !outOfDate_ && !otherHeight) return;
    // A change waiting out its delay is built when the delay is over; a picture of this height
    // being drawn lands soon.
    if (timer_ && timer_->isValid()) return;
    if (drawing_ && drawingHeight_ == height && !outOfDate_) return;
    enqueue();
}

void ObjectThumbnail::delayedRegenerateThumbs() {
    if (timer_) timer_->cancel();
    timer_.reset();
    if (queued_) {
        queued_ = false;
        ThumbnailBuildQueue::shared().left();
    }
    beginBuild();
}

void ObjectThumbnail::beginBuild() {
    if (queued_) {
        queued_ = false;
        ThumbnailBuildQueue::shared().left();
    }
    outOfDate_ = false;
    const std::uint64_t build = ++builds_;
    drawing_.reset();
    Drawing drawing;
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
            const double width = std::round(visible.width() / visible.height() * wantedHeight_);
            if (width >= 1 && width <= 16384)
                drawing = painter(owner_, time, visible, int(width), wantedHeight_);
        }
    }
    if (!drawing) return finishBuild(nullptr);
    drawing_ = build;
    drawingHeight_ = wantedHeight_;
    ThumbnailBuildQueue::shared().draw(*this, build, std::move(drawing));
}

void ObjectThumbnail::drawingDone(std::uint64_t build, BitmapRef picture) {
    // A newer build, or a cancel, came meanwhile.
    if (!drawing_ || *drawing_ != build) return;
    drawing_.reset();
    finishBuild(std::move(picture));
}

void ObjectThumbnail::finishBuild(BitmapRef picture) {
    ThumbnailBuildQueue& queue = ThumbnailBuildQueue::shared();
    queue.forget(*this);
    thumbnail_ = std::move(picture);
    built_ = true;
    queue.keep(*this);
    NotificationUserInfo info;
    // Observers register with the object as a whole.
    NotificationCenter::defaultCenter().post(objectRegeneratedThumbnailsNotification,
                                             dynamic_cast<const void*>(&owner_), std::move(info));
}

} // namespace vtl
