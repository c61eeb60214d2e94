#pragma once
// The image browser's loader and cache. Images given as paths are decoded on the one serial worker
// of the dispatch layer that all browsers share, newest request first, by the decoder the owner hands in;
// results come back on the main queue in batches (one main-queue task per batch, however many finished) and
// go into a least-recently-used cache bounded in bytes that never evicts the items on screen. A file that
// fails stays failed (the caller draws its placeholder) until forgetFailures(). Requests for items
// no longer on screen are dropped before they are decoded.
//
// The worker and the owner share a cancel token: when the owner goes, the decode in hand finishes
// on the worker, its result is dropped, and nothing on the main thread waits for it. Owned by the
// browser; its calls and the delivery are on the main thread.

#include "platform/foundation/Result.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vtl {

class ImageLoadQueue {
public:
    static constexpr std::size_t defaultCacheLimitBytes = std::size_t{128} << 20;

    struct Request {
        std::string id;
        std::string path;
        std::size_t index = 0;
    };
    struct Loaded {
        std::string id;
        std::size_t index = 0;
        bool succeeded = false;
    };
    // Runs on the worker; may give up early once `cancelled` is set.
    using Decoder =
        std::function<Result<BitmapImage>(const std::string& path, const std::atomic<bool>& cancelled)>;
    // Main thread, once per batch of finished requests.
    using Delivery = std::function<void(const std::vector<Loaded>& loaded)>;

    ImageLoadQueue(Decoder decoder, Delivery delivery, std::size_t cacheLimitBytes = defaultCacheLimitBytes);
    ~ImageLoadQueue();
    ImageLoadQueue(const ImageLoadQueue&) = delete;
    ImageLoadQueue& operator=(const ImageLoadQueue&) = delete;

    // The cached image, marked as just used; null when there is none.
    const BitmapImage* image(const std::string& id);
    // Stores an image given ready-made (an empty image removes the entry).
    void cacheImage(const std::string& id, BitmapImage image);
    void flushCache();

    // Queues the request unless its image is cached, it is queued or being decoded, or it failed.
    void load(const Request& request);
    bool isLoading(const std::string& id) const { return loading_.count(id) != 0; }
    bool hasFailed(const std::string& id) const { return failed_.count(id) != 0; }
    // Failed items may be tried again (the owner reloads its data).
    void forgetFailures() { failed_.clear(); }

    // The items on screen: spared from eviction; queued requests for any other item are dropped.
    void setVisibleItems(const std::vector<std::string>& ids);
    // Drops what is queued; what is being decoded still arrives and is cached.
    void stopLoading();

    std::size_t cachedBytes() const { return cachedBytes_; }
    std::size_t cachedCount() const { return cache_.size(); }
    std::size_t queuedCount() const;

    struct Shared;

private:
    void deliver(std::vector<std::pair<Request, Result<BitmapImage>>> finished);
    void evict();

    std::shared_ptr<Shared> shared_;
    Delivery delivery_;
    std::size_t cacheLimitBytes_;
    struct Entry {
        BitmapImage image;
        std::list<std::string>::iterator use;
    };
    std::unordered_map<std::string, Entry> cache_;
    // Most recently used at the front.
    std::list<std::string> uses_;
    std::size_t cachedBytes_ = 0;
    std::unordered_set<std::string> loading_;
    std::unordered_set<std::string> failed_;
    std::unordered_set<std::string> visible_;
};

} // namespace vtl
