/*
 * Decodes images off the main thread and caches the results. load() puts a request in the shared
 * queue and starts a drain on the worker if none is running; the drain decodes, collects results
 * and posts one main-queue task, which hands the batch to deliver(). That fills the cache, notes
 * failures and tells the owner. Queue, results and the two flags are shared between the threads
 * under the mutex, while the cache and the sets of ids belong to the main thread and need no lock.
 */
#include "library/ImageLoadQueue.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ThreadAnnotations.h"

#include <algorithm>
#include <utility>

namespace vtl {

namespace {

// One worker for every browser of the program: it stays warm between popover openings, and as it
// never goes, letting go of a loader never waits for a decode.
const std::shared_ptr<DispatchQueue>& imageLoadWorker() {
    // The pointer is deliberately left on the heap, so no static destructor takes the worker down
    // at program exit.
    static const auto* worker =
        new std::shared_ptr<DispatchQueue>(DispatchQueue::createSerial("image browser loader"));
    return *worker;
}

} // namespace

struct ImageLoadQueue::Shared {
    using Finished = std::pair<Request, Result<BitmapImage>>;

    // Set in the constructor before any request can be queued, so the worker reads it without the
    // mutex.
    Decoder decoder;
    std::atomic<bool> cancelled{false};
    // Main thread only: null once the owner is gone.
    ImageLoadQueue* owner = nullptr;

    Mutex mutex;
    // The newest request at the back.
    std::vector<Request> queued VTL_GUARDED_BY(mutex);
    std::vector<Finished> finished VTL_GUARDED_BY(mutex);
    // True from the load() that posts a drain until that drain finds nothing to do. It changes
    // under the same lock as the queue, so a request either is seen by the running drain or starts
    // a new one.
    bool draining VTL_GUARDED_BY(mutex) = false;
    // True while a delivery task is on its way; results finished meanwhile join its batch instead
    // of posting another.
    bool deliveryPosted VTL_GUARDED_BY(mutex) = false;

    static void drain(const std::shared_ptr<Shared>& shared);
};

void ImageLoadQueue::Shared::drain(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        Request request;
        {
            MutexLock lock(shared->mutex);
            if (shared->cancelled || shared->queued.empty()) {
                shared->draining = false;
                return;
            }
            request = std::move(shared->queued.back());
            shared->queued.pop_back();
        }
        // Decoded without the lock, so the main thread can queue or drop requests meanwhile.
        Result<BitmapImage> decoded = shared->decoder(request.path, shared->cancelled);
        // Goes back to the top rather than returning, because that is where draining is reset.
        if (shared->cancelled) continue;
        bool post = false;
        {
            MutexLock lock(shared->mutex);
            shared->finished.emplace_back(std::move(request), std::move(decoded));
            post = !std::exchange(shared->deliveryPosted, true);
        }
        if (!post) continue;
        DispatchQueue::mainQueue()->async([weak = std::weak_ptr<Shared>(shared)] {
            std::shared_ptr<Shared> shared = weak.lock();
            // The worker may still hold the shared state after the owner has gone, so a successful
            // lock() is not enough and the owner is checked too. Both this task and the destructor
            // run on the main thread, so the owner cannot go in between.
            if (!shared || !shared->owner) return;
            std::vector<Finished> finished;
            {
                MutexLock lock(shared->mutex);
                finished = std::move(shared->finished);
                // A moved-from vector has no guaranteed content, so it is emptied explicitly
                // before the worker adds to it again.
                shared->finished.clear();
                shared->deliveryPosted = false;
            }
            // Called after the lock is released: the owner's callback may call load(), which takes
            // the same mutex.
            shared->owner->deliver(std::move(finished));
        });
    }
}

ImageLoadQueue::ImageLoadQueue(Decoder decoder, Delivery delivery, std::size_t cacheLimitBytes)
    : shared_(std::make_shared<Shared>())
    , delivery_(std::move(delivery))
    , cacheLimitBytes_(cacheLimitBytes) {
    shared_->decoder = std::move(decoder);
    shared_->owner = this;
}

ImageLoadQueue::~ImageLoadQueue() {
    shared_->owner = nullptr;
    shared_->cancelled = true;
    MutexLock lock(shared_->mutex);
    shared_->queued.clear();
    shared_->finished.clear();
}

const BitmapImage* ImageLoadQueue::image(const std::string& id) {
    auto found = cache_.find(id);
    if (found == cache_.end()) return nullptr;
    // Moves the list node to the front without copying it, and the iterator stored in the entry
    // stays valid.
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return &found->second.image;
}

void ImageLoadQueue::cacheImage(const std::string& id, BitmapImage image) {
    if (auto found = cache_.find(id); found != cache_.end()) {
        // The old entry goes first, with its bytes and its place in the use list, so a replaced
        // image is not counted twice.
        cachedBytes_ -= found->second.image.byteCount();
        uses_.erase(found->second.use);
        cache_.erase(found);
    }
    if (image.isEmpty()) return;
    uses_.push_front(id);
    cachedBytes_ += image.byteCount();
    cache_.emplace(id, Entry{std::move(image), uses_.begin()});
    evict();
}

void ImageLoadQueue::flushCache() {
    cache_.clear();
    uses_.clear();
    cachedBytes_ = 0;
}

void ImageLoadQueue::evict() {
    // Walks from the least recently used end. With a limit of 100 and, oldest first, A of 60 on
    // screen, B of 30 and a new C of 40, the total is 130: A is skipped, B goes and the walk stops
    // at 100. If everything left is on screen, the cache stays over its limit.
    auto it = uses_.end();
    while (cachedBytes_ > cacheLimitBytes_ && it != uses_.begin()) {
        --it;
        if (visible_.count(*it)) continue;
        auto found = cache_.find(*it);
        cachedBytes_ -= found->second.image.byteCount();
        cache_.erase(found);
        it = uses_.erase(it);
    }
}

void ImageLoadQueue::load(const Request& request) {
    if (request.id.empty() || request.path.empty()) {
        logMessage("The image browser cannot load \"" + request.path + "\" with the item \"" + request.id +
                   "\".");
        return;
    }
    if (cache_.count(request.id) || loading_.count(request.id) || failed_.count(request.id)) return;
    // The id stays here while the request is queued, being decoded or waiting for delivery, which
    // keeps a repeated load() from decoding it twice.
    loading_.insert(request.id);
    bool start = false;
    {
        MutexLock lock(shared_->mutex);
        shared_->queued.push_back(request);
        start = !std::exchange(shared_->draining, true);
    }
    if (start) imageLoadWorker()->async([shared = shared_] { Shared::drain(shared); });
}

void ImageLoadQueue::setVisibleItems(const std::vector<std::string>& ids) {
    // Evicts nothing by itself; items that left the screen become candidates the next time an
    // image is cached.
    visible_ = std::unordered_set<std::string>(ids.begin(), ids.end());
    std::vector<Request> dropped;
    {
        MutexLock lock(shared_->mutex);
        // The stable partition keeps the remaining requests in their order, on which taking the
        // newest from the back relies.
        auto kept =
            std::stable_partition(shared_->queued.begin(), shared_->queued.end(),
                                  [&](const Request& request) { return visible_.count(request.id) != 0; });
        dropped.assign(std::make_move_iterator(kept), std::make_move_iterator(shared_->queued.end()));
        shared_->queued.erase(kept, shared_->queued.end());
    }
    // Forgetting the ids lets load() queue these items again when they come back on screen.
    for (const Request& request : dropped)
        loading_.erase(request.id);
}

void ImageLoadQueue::stopLoading() {
    std::vector<Request> dropped;
    {
        MutexLock lock(shared_->mutex);
        dropped = std::move(shared_->queued);
        shared_->queued.clear();
    }
    for (const Request& request : dropped)
        loading_.erase(request.id);
}

std::size_t ImageLoadQueue::queuedCount() const {
    MutexLock lock(shared_->mutex);
    return shared_->queued.size();
}

void ImageLoadQueue::deliver(std::vector<std::pair<Request, Result<BitmapImage>>> finished) {
    std::vector<Loaded> loaded;
    loaded.reserve(finished.size());
    for (auto& [request, result] : finished) {
        loading_.erase(request.id);
        // An empty image counts as a failure, since cacheImage() would not store it and load()
        // would otherwise decode the file again on each request.
        const bool succeeded = result.ok() && !result.value().isEmpty();
        if (succeeded) {
            failed_.erase(request.id);
            cacheImage(request.id, std::move(result).value());
        } else {
            failed_.insert(request.id);
        }
        loaded.push_back({request.id, request.index, succeeded});
    }
    // Runs once the whole batch is cached. An image reported as loaded may already have been
    // evicted by a later one, so image() can still answer null.
    if (delivery_) delivery_(loaded);
}

} // namespace vtl
