/*
 * Turns requested snippets into pictures in two stages. requestPreview queues a snippet and
 * buildNext builds its container on the main thread; drawStill and requestHoverFrame then send the
 * container to the worker, whose result returns through the main queue. Blocks on a queue hold
 * Shared and Painter, not the pipeline, so they may outlive it, and they look at Shared's owner
 * before they deliver anything. The entries and the build queue need no lock, as the worker does
 * not touch them.
 */
#include "snippets/SnippetPreviewPipeline.h"

#include "document/CompositionDocument.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/imaging/ColorSpace.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "snippets/SnippetBrowserModel.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetPreviewBuild.h"

#include <cmath>

namespace vtl {

// What the worker and the main thread share. `owner` is read and written on the main thread only.
struct SnippetPreviewPipeline::Shared {
    // Both atomics are written on the main thread and read on the worker, which skips a picture
    // nobody would receive.
    std::atomic<bool> closed{false};
    std::atomic<std::uint64_t> hoverTicket{0};
    SnippetPreviewPipeline* owner = nullptr;
};

// The worker's side: one generator, kept while it draws the same container at the same size.
struct SnippetPreviewPipeline::Painter {
    std::unique_ptr<VTLObjectsContainerImageGenerator> generator;
    // Compared by owner, so a container made where a dropped one was is never taken for it.
    std::weak_ptr<CompositionObjectsContainer> drawn;
    // The picture size asked for, not the fitted one.
    Size size;

    BitmapImage draw(const std::shared_ptr<CompositionObjectsContainer>& container, Size pictureSize,
                     double time) {
        const Size canvas = container->canvasSize();
        const Rect fitted =
            SnippetBrowserModel::aspectFitRect(canvas, Rect(0, 0, pictureSize.width, pictureSize.height));
        // The negated comparisons also catch NaN. Past this line the canvas width is above zero,
        // so it can be divided by below.
        if (!(canvas.width > 0) || !(fitted.size.width >= 1) || !(fitted.size.height >= 1)) return {};
        // Two pointers share an owner when neither orders before the other. Successive hover
        // frames of one snippet thus reuse the generator.
        const bool same = generator && size == pictureSize && !drawn.owner_before(container) &&
                          !container.owner_before(drawn) && !drawn.expired();
        if (!same) {
            // The scale is fitted width over canvas width: a canvas 1920 wide fitted to 230 gives
            // about 0.12.
            generator = std::make_unique<VTLObjectsContainerImageGenerator>(
                canvas, float(fitted.size.width / canvas.width), ColorSpace::deviceRGB(),
                GeneratorAlpha::With);
            drawn = container;
            size = pictureSize;
        }
        Result<BitmapImage> frame = generator->bitmapFromObjectsContainer(*container, time, false);
        if (!frame) {
            logMessage("A snippet preview could not be drawn: " + frame.error());
            return {};
        }
        return std::move(frame).value();
    }
};

// The queue is serial, which lets Painter go without a lock: its pictures are drawn one after
// another.
const std::shared_ptr<DispatchQueue>& SnippetPreviewPipeline::pictureQueue() {
    // Kept for the life of the program: a browser that closes never waits for the worker.
    static const auto* queue = new std::shared_ptr<DispatchQueue>(
        DispatchQueue::createSerial("com.morlunesoftware.vistrel_snippetPreviewGeneration"));
    return *queue;
}

SnippetPreviewPipeline::SnippetPreviewPipeline(CompositionDocument& document,
                                               const SnippetBuilderRegistry& builders)
    : document_(document)
    , builders_(builders)
    , shared_(std::make_shared<Shared>())
    , painter_(std::make_shared<Painter>()) {
    shared_->owner = this;
}

SnippetPreviewPipeline::~SnippetPreviewPipeline() {
    // Has to come before the wait, so that queued pictures turn into empty work. The wait cannot
    // deadlock on results, since the worker hands them to the main queue with async.
    close();
    // Closed, the queued pictures are skipped; the one being drawn (a cell-sized picture) is let
    // finish, so no draw is left running while the program exits and its statics go.
    pictureQueue()->sync([] {});
}

// May be called more than once; the destructor calls it again. The raised ticket outdates the
// hover frames under way. The entries stay, so state() and still() go on answering.
void SnippetPreviewPipeline::close() {
    closed_ = true;
    shared_->closed = true;
    shared_->owner = nullptr;
    ++shared_->hoverTicket;
    pending_.clear();
}

void SnippetPreviewPipeline::setPictureSize(Size size) {
    if (size == pictureSize_) return;
    pictureSize_ = size;
    // Stills of another size are drawn again when next asked for.
    for (auto& [identifier, entry] : entries_)
        if (entry.state == State::Built && !entry.still.isEmpty()) {
            // Dropped before the redraw, so that still() stops giving out this picture at once.
            // The redraw looks up a key that exists, so the map is not changed during the loop.
            entry.still = {};
            drawStill(identifier);
        }
}

SnippetPreviewPipeline::State SnippetPreviewPipeline::state(const std::string& identifier) const {
    auto found = entries_.find(identifier);
    return found == entries_.end() ? State::None : found->second.state;
}

const BitmapImage* SnippetPreviewPipeline::still(const std::string& identifier) const {
    auto found = entries_.find(identifier);
    return found == entries_.end() || found->second.still.isEmpty() ? nullptr : &found->second.still;
}

std::optional<double> SnippetPreviewPipeline::maximumTime(const std::string& identifier) const {
    auto found = entries_.find(identifier);
    // The entry's time is 0 until the build is done; the state check keeps that 0 from passing for
    // a real length.
    if (found == entries_.end() || found->second.state != State::Built) return std::nullopt;
    return found->second.maximumTime;
}

std::shared_ptr<CompositionObjectsContainer>
SnippetPreviewPipeline::container(const std::string& identifier) const {
    auto found = entries_.find(identifier);
    return found == entries_.end() ? nullptr : found->second.container;
}

void SnippetPreviewPipeline::requestPreview(const std::shared_ptr<SnippetItem>& item) {
    if (closed_ || !item || !item->isProtected()) return;
    const std::string identifier = item->identifier();
    Entry& entry = entries_[identifier];
    // Any state but None ends here: a repeated request queues nothing, and a failed snippet is not
    // tried again by this pipeline.
    if (entry.state != State::None) return;
    if (const SnippetPreviewCacheEntry* cached = document_.snippetPreviewCache().find(identifier);
        cached && cached->container) {
        entry.state = State::Built;
        entry.container = cached->container;
        entry.maximumTime = cached->container->maximumTime();
        // A cached still serves only at the current picture size; otherwise the cached container
        // is drawn again, without a build.
        if (!cached->still.isEmpty() && cached->stillSize == pictureSize_) {
            entry.still = cached->still;
            // Here the handler runs before requestPreview returns, so a caller must be ready for
            // it by then.
            if (stillReady_) stillReady_(identifier);
        } else {
            drawStill(identifier);
        }
        return;
    }
    entry.state = State::Building;
    pending_.push_back(item);
    scheduleBuild();
}

void SnippetPreviewPipeline::scheduleBuild() {
    // At most one build block waits on the main queue; buildNext lowers the flag and schedules the
    // next.
    if (buildScheduled_ || pending_.empty()) return;
    buildScheduled_ = true;
    // One snippet per turn: the window's events come between two builds.
    DispatchQueue::mainQueue()->async([shared = shared_] {
        if (shared->owner) shared->owner->buildNext();
    });
}

void SnippetPreviewPipeline::buildNext() {
    buildScheduled_ = false;
    if (closed_ || pending_.empty()) return;
    const std::shared_ptr<SnippetItem> item = pending_.front();
    pending_.pop_front();
    const std::string identifier = item->identifier();
    Entry& entry = entries_[identifier];
    Result<std::shared_ptr<CompositionObjectsContainer>> built =
        buildSnippetPreview(document_, *item, builders_);
    if (!built) {
        logMessage("The preview of " + identifier + " cannot be built: " + built.error());
        entry.state = State::Failed;
        // The handler hears of a failure too, and has to ask state() to tell it from a finished
        // still.
        if (stillReady_) stillReady_(identifier);
    } else {
        entry.state = State::Built;
        entry.container = built.value();
        entry.maximumTime = entry.container->maximumTime();
        // Cached before the still exists, so that a later pipeline finding only the container is
        // spared the build.
        document_.snippetPreviewCache().entry(identifier).container = entry.container;
        drawStill(identifier);
    }
    // Reached after a failure as well, so one snippet that cannot be built does not hold up the
    // rest.
    scheduleBuild();
}

void SnippetPreviewPipeline::drawStill(const std::string& identifier) {
    const Entry& entry = entries_[identifier];
    if (!entry.container) return;
    ++picturesInFlight_;
    // The lambda is mutable so that the container can be moved out of it; a const capture would be
    // copied, leaving the worker with a reference to let go.
    pictureQueue()->async([shared = shared_, painter = painter_, container = entry.container,
                           size = pictureSize_, identifier]() mutable {
        BitmapImage still;
        if (!shared->closed) still = painter->draw(container, size, stillTimeSeconds);
        // The container goes back with the result, so that it is let go on the main thread.
        DispatchQueue::mainQueue()->async(
            [shared, container = std::move(container), identifier, still = std::move(still)] {
                if (shared->owner) shared->owner->stillDrawn(identifier, still);
            });
    });
}

void SnippetPreviewPipeline::stillDrawn(const std::string& identifier, const BitmapImage& still) {
    if (picturesInFlight_ > 0) --picturesInFlight_;
    if (closed_) return;
    Entry& entry = entries_[identifier];
    entry.still = still;
    // An empty still leaves the state at Built and still() at null, and is kept out of the cache,
    // where it would replace a usable picture.
    if (!still.isEmpty()) {
        SnippetPreviewCacheEntry& cached = document_.snippetPreviewCache().entry(identifier);
        cached.container = entry.container;
        cached.still = still;
        cached.stillSize = pictureSize_;
    }
    if (stillReady_) stillReady_(identifier);
}

void SnippetPreviewPipeline::requestHoverFrame(const std::string& identifier, double time) {
    // A NaN or infinite time is dropped before the ticket moves, so a frame asked for earlier is
    // still reported.
    if (closed_ || !std::isfinite(time)) return;
    auto found = entries_.find(identifier);
    if (found == entries_.end() || !found->second.container) return;
    // If tickets 5, 6 and 7 queue up behind a slow draw, 5 and 6 find the counter at 7 and are
    // skipped.
    const std::uint64_t ticket = ++shared_->hoverTicket;
    pictureQueue()->async([shared = shared_, painter = painter_, container = found->second.container,
                           size = pictureSize_, identifier, time, ticket]() mutable {
        BitmapImage frame;
        // A newer request makes this one pointless.
        if (!shared->closed && shared->hoverTicket == ticket) frame = painter->draw(container, size, time);
        DispatchQueue::mainQueue()->async(
            [shared, container = std::move(container), identifier, time, ticket, frame = std::move(frame)] {
                SnippetPreviewPipeline* owner = shared->owner;
                // The ticket is compared a second time because a newer request or a cancel may
                // have come while the frame was being drawn.
                if (!owner || frame.isEmpty() || shared->hoverTicket != ticket) return;
                if (owner->hoverFrame_) owner->hoverFrame_(identifier, time, frame);
            });
    });
}

void SnippetPreviewPipeline::cancelHoverFrames() {
    // No block holds the new number, so frames still queued, or drawn but not delivered, fail
    // their ticket check.
    ++shared_->hoverTicket;
}

} // namespace vtl
