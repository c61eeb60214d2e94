/*
 * Holds what drawing a container's objects keeps between passes: pictures by object and cache
 * path, uploaded frames, contexts, and one decode buffer per recording. Entries are keyed by
 * object address and checked against the owner, so a new object at a reused address inherits
 * nothing. Picture bytes are counted against a budget, and a store that exceeds it evicts the
 * objects asked for longest ago. Notifications from the container drop what belongs to removed
 * objects. The caches are guarded by mutex_; most dropped values move to locals declared before
 * the lock, or to retired lists that releaseRetiredResources empties, so that they are destroyed
 * after unlocking.
 */
#include "render/VTLObjectsContainerRenderer.h"

#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Log.h"
#include "platform/imaging/CIFilter.h"
#include "platform/imaging/FilterRegistry.h"
#include "render/LateObjectDraws.h"
#include "tracks/CompositionMovieTrackObjectPlaybackContext.h"
#include "tracks/CompositionVistrelTrack.h"
#include "tracks/reader/VistrelRecording.h"

#include <algorithm>

namespace vtl {

namespace {

// Frames the decode threads prepared and the draws have not taken yet.
constexpr std::size_t maximumPreparedFrames = 32;

// Null for a null object and for one that is not a recording's track, since the cast then yields
// null; callers need no check of their own.
std::shared_ptr<VistrelRecording> recordingShownBy(const CompositionBaseObject* object) {
    auto track = dynamic_cast<const CompositionVistrelTrack*>(object);
    return track ? track->underlyingRecording() : nullptr;
}

// Compares the control blocks, not the objects, so it still tells two owners apart after either
// has expired. The address alone could not, as a later object may get the same one.
bool sameOwner(const std::weak_ptr<const CompositionUndoObject>& a,
               const std::weak_ptr<const CompositionUndoObject>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

// The LatePictureKeeping made here points back to this renderer by a bare pointer, so the
// destructor has to end it before anything else goes.
VTLObjectsContainerRenderer::VTLObjectsContainerRenderer(
    const std::shared_ptr<CompositionObjectsContainer>& container)
    : keeping_(std::make_shared<LatePictureKeeping>(this)) {
    // The objects' pictures use the named filters (shadows, effects).
    registerBuiltinFilters();
    setObjectsContainer(container);
}

void VTLObjectsContainerRenderer::setObjectsContainer(
    const std::shared_ptr<CompositionObjectsContainer>& container) {
    // The old observations go first, so that only one container is followed at a time. A null
    // container leaves the renderer following none; pictures already kept stay in either case.
    observations_.clear();
    container_ = container;
    if (!container) return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The callbacks capture a bare this, so observations_ must be cleared before the renderer's
    // other members go.
    observations_.emplace_back(
        center, center.addObserver(objectsAddedOrRemovedNotification, container.get(),
                                   [this](const Notification& n) { objectsAddedOrRemoved(n); }));
    observations_.emplace_back(center,
                               center.addObserver(objectWillBeDeletedNotification, container.get(),
                                                  [this](const Notification& n) { objectWillBeDeleted(n); }));
    observations_.emplace_back(center,
                               center.addObserver(objectChangedNotificationName, container.get(),
                                                  [this](const Notification& n) { objectChanged(n); }));
}

// Drops only what was read of the object; its kept pictures and their stamps stay. The methods
// here use reads_ without taking mutex_, so those that touch it must not run at the same time.
void VTLObjectsContainerRenderer::objectChanged(const Notification& notification) {
    const auto* object =
        notification.value<std::shared_ptr<CompositionBaseObject>>(compositionChangedObjectKey);
    // A notice without its object may stand for any change (an undo step).
    if (object && *object)
        reads_.erase(object->get());
    else
        reads_.clear();
}

// Hands over the pictures and reads as one opaque object, so the caller decides when and on which
// thread they are freed. Under the lock the containers are only swapped, however many pictures
// there are.
std::shared_ptr<void> VTLObjectsContainerRenderer::takeKeptPictures() {
    struct Kept {
        std::map<const void*, ObjectEntry> objects;
        std::list<const void*> recency;
        std::map<SharedKey, SharedImage> sharedImages;
        std::pmr::unordered_map<const void*, ObjectRead> reads;
    };
    // Moved rather than swapped like the others: a pmr map takes its allocator along when moved,
    // while swapping maps with unequal allocators is undefined. The memory resource behind reads_
    // must therefore outlive the returned object.
    auto kept = std::make_shared<Kept>(Kept{{}, {}, {}, std::move(reads_)});
    reads_.clear();
    unkeptRead_ = ObjectRead{};
    MutexLock lock(mutex_);
    kept->objects.swap(objects_);
    kept->recency.swap(recency_);
    kept->sharedImages.swap(sharedImages_);
    // Zero is exact here, since both the objects' own images and the shared ones have just left
    // the counted maps.
    cachedImageBytes_ = 0;
    // A movie's player stays, to stop with the renderer's decoding as it always has.
    for (auto& [object, entry] : kept->objects)
        if (entry.movieContext) retiredMovieContexts_.push_back(std::move(entry.movieContext));
    return kept;
}

VTLObjectsContainerRenderer::~VTLObjectsContainerRenderer() {
    // Frames still on their way keep nothing here from now on.
    keeping_->rendererGone();
    // No notification may reach the renderer while its members are being taken apart below.
    observations_.clear();
    std::vector<std::unique_ptr<VistrelDecoderCachedBuffer>> buffers;
    {
        MutexLock lock(mutex_);
        for (auto& [recording, entry] : decodeBuffers_) {
            // The removal observer captures this renderer, and the recording may live on after it.
            entry.recording->removeRemovalObserver(entry.removalObservation);
            buffers.push_back(std::move(entry.buffer));
        }
        decodeBuffers_.clear();
        for (auto& retired : retiredBuffers_)
            buffers.push_back(std::move(retired));
        retiredBuffers_.clear();
    }
    // Done without mutex_: the upload hook takes that lock on the decode thread, so waiting for
    // the thread while holding it would never end.
    for (auto& buffer : buffers)
        if (buffer) buffer->cancelCaching();
    buffers.clear();
    // Only now, with the decode threads stopped, can no hook add another prepared frame behind
    // this clearing.
    MutexLock lock(mutex_);
    objects_.clear();
    recency_.clear();
    staleEntries_.clear();
    retiredMovieContexts_.clear();
    preparedFrames_.clear();
}

// --- Object entries

VTLObjectsContainerRenderer::ObjectEntry*
VTLObjectsContainerRenderer::entryFor(const CompositionBaseObject& object, bool create) const {
    return entryFor(&object, object.weak_from_this(), create);
}

// Finds or creates an object's entry; the caller holds mutex_. Every successful lookup, even one
// that only reads, counts as a use in this pass: dropImagesNotUsedInPass goes by lastUsedPass,
// trimImageCache by lastAskedPass. The pointer is good until the entry is erased. Without create,
// an unknown object gives null.
VTLObjectsContainerRenderer::ObjectEntry* VTLObjectsContainerRenderer::entryFor(
    const void* object, const std::weak_ptr<const CompositionUndoObject>& owner, bool create) const {
    auto found = objects_.find(object);
    // Same address but another owner: the former object is gone and a new one took its place. Its
    // images are uncounted while the entry still has them, then the entry waits in staleEntries_
    // to be destroyed outside this lock.
    if (found != objects_.end() && !sameOwner(found->second.owner, owner)) {
        uncountImages(found->second);
        staleEntries_.push_back(std::move(found->second));
        eraseEntry(found);
        found = objects_.end();
    }
    if (found == objects_.end()) {
        if (!create) return nullptr;
        found = objects_.emplace(object, ObjectEntry{}).first;
        found->second.owner = owner;
        found->second.recency = recency_.insert(recency_.end(), object);
    }
    ObjectEntry& entry = found->second;
    entry.lastUsedPass = pass_;
    entry.lastAskedPass = pass_;
    // Moves the node to the end without invalidating the stored iterator, so the list runs from
    // longest ago to latest. With A, B, C in the list, asking for A gives B, C, A.
    recency_.splice(recency_.end(), recency_, entry.recency);
    return &entry;
}

// Reads the entry's recency iterator, so it must run before the map node goes. It also works after
// the entry's value was moved out, as moving a list iterator leaves a usable copy behind; the
// entry moved away must not use its own any more.
void VTLObjectsContainerRenderer::eraseEntry(std::map<const void*, ObjectEntry>::iterator entry) const {
    recency_.erase(entry->second.recency);
    objects_.erase(entry);
}

void VTLObjectsContainerRenderer::eraseEntry(const void* key) const {
    if (auto found = objects_.find(key); found != objects_.end()) eraseEntry(found);
}

// Adds an image to the byte count; the caller holds mutex_. A shared image counts once, at its
// first holder: three objects showing the same 4 MB picture give three holders and 4 MB, not 12.
void VTLObjectsContainerRenderer::countImage(const std::string& cachePath, const CachedImage& cached) const {
    if (!cached.shared) {
        cachedImageBytes_ += cached.bytes;
        return;
    }
    SharedImage& shared = sharedImages_[SharedKey(cachePath, *cached.shared)];
    if (shared.holders++ > 0) return;
    shared.image = cached.image;
    shared.bytes = cached.bytes;
    cachedImageBytes_ += cached.bytes;
}

// Undoes countImage. For a shared image only the last holder gives the bytes back: with three
// holders the first two calls merely lower the number. The bytes come from the shared record,
// because a holder's own figure may be that of a picture that gave way to the kept one. The
// minimum keeps the unsigned total from wrapping below zero.
void VTLObjectsContainerRenderer::uncountImage(const std::string& cachePath,
                                               const CachedImage& cached) const {
    if (!cached.shared) {
        cachedImageBytes_ -= std::min(cachedImageBytes_, cached.bytes);
        return;
    }
    auto found = sharedImages_.find(SharedKey(cachePath, *cached.shared));
    if (found == sharedImages_.end() || --found->second.holders > 0) return;
    // The holder being forgotten keeps the image until it is freed outside the lock.
    cachedImageBytes_ -= std::min(cachedImageBytes_, found->second.bytes);
    sharedImages_.erase(found);
}

// Changes the totals only and leaves the images in the entry. Callers must clear, move or erase
// them under the same lock, or they would be subtracted twice.
void VTLObjectsContainerRenderer::uncountImages(const ObjectEntry& entry) const {
    for (const auto& [path, cached] : entry.images)
        uncountImage(path, cached);
}

// Gives up the object's cached pictures only; its contexts, movie images and uploaded frame stay.
// The images go to the caller's list so that they are freed after the lock is released.
void VTLObjectsContainerRenderer::evictImages(ObjectEntry& entry, std::vector<CIImage>& dropped) {
    uncountImages(entry);
    for (auto& [path, cached] : entry.images)
        dropped.push_back(std::move(cached.image));
    entry.images.clear();
    // Entries left with nothing are erased by the next sweep or lookup of their object.
}

// Returns whether the total now fits the budget; the caller holds mutex_. The entry named by keep
// is passed over, as its caller still holds a reference into it. With evenRecent, objects of the
// current and previous pass may go too.
bool VTLObjectsContainerRenderer::trimImageCache(std::vector<CIImage>& dropped, const void* keep,
                                                 bool evenRecent) {
    // The objects asked for longest ago go first. Those the pass in progress or the one before
    // asked for stay: passes over more pictures than the budget holds keep the ones they hold
    // rather than trading each for the next, which would build every picture anew in every pass
    // (they are the last ones of the order, so the walk ends at the first of them). Objects drawn
    // from a kept layer are not asked for, so the edited ones find room.
    for (auto it = recency_.begin(); it != recency_.end() && cachedImageBytes_ > imageCacheBudgetBytes_;) {
        // Steps on before the entry is handled; evictImages leaves recency_ alone, so the walk
        // stays valid.
        const void* key = *it++;
        if (key == keep) continue;
        auto found = objects_.find(key);
        if (found == objects_.end()) continue;
        // In pass 7, an object last asked for in pass 6 ends the walk, since 6 + 1 reaches 7,
        // while one last asked for in pass 5 is evicted.
        if (!evenRecent && found->second.lastAskedPass + 1 >= pass_) break;
        // An image still shared with other objects frees no bytes here, so the walk may need
        // several holders before the total falls.
        if (!found->second.images.empty()) evictImages(found->second, dropped);
    }
    return cachedImageBytes_ <= imageCacheBudgetBytes_;
}

// Clears the images, movie images and uploaded frame of every object not looked up or otherwise
// marked as used in this pass, whatever the budget. Renderer and movie contexts stay, and an entry
// that has one survives.
void VTLObjectsContainerRenderer::dropImagesNotUsedInPass(std::vector<CIImage>& dropped) {
    for (auto it = objects_.begin(); it != objects_.end();) {
        ObjectEntry& entry = it->second;
        if (entry.lastUsedPass == pass_) {
            ++it;
            continue;
        }
        uncountImages(entry);
        for (auto& [path, cached] : entry.images)
            dropped.push_back(std::move(cached.image));
        entry.images.clear();
        entry.movieImages.clear();
        if (!entry.uploadedFrame.isNull()) dropped.push_back(std::move(entry.uploadedFrame));
        entry.uploadedFrame = CIImage();
        if (entry.isEmpty()) {
            // The iterator moves on before the erase, which invalidates only the erased position.
            auto erased = it++;
            eraseEntry(erased);
        } else {
            ++it;
        }
    }
}

// A budget of 0 evicts until no counted bytes remain. The images are freed when the list goes,
// after the lock.
void VTLObjectsContainerRenderer::setImageCacheBudgetBytes(std::size_t bytes) {
    std::vector<CIImage> dropped;
    MutexLock lock(mutex_);
    imageCacheBudgetBytes_ = bytes;
    // A smaller budget applies at once, to the pass in progress too.
    trimImageCache(dropped, nullptr, true);
}

std::size_t VTLObjectsContainerRenderer::imageCacheBudgetBytes() const {
    MutexLock lock(mutex_);
    return imageCacheBudgetBytes_;
}

std::size_t VTLObjectsContainerRenderer::cachedImageBytes() const {
    MutexLock lock(mutex_);
    return cachedImageBytes_;
}

// Keeps the picture for this object alone, so its bytes count for each object that stores one. A
// null image removes what is kept under the path.
void VTLObjectsContainerRenderer::setCachedImage(const CIImage& image, const CompositionBaseObject& object,
                                                 const std::string& cachePath, std::uint64_t stamp) {
    storeImage(image, &object, object.weak_from_this(), cachePath, stamp, std::nullopt);
}

// Two stamps with different tasks: stamp is the object's own and comes back from timeForObject,
// while sharedStamp together with the path names the picture that several objects can hold.
void VTLObjectsContainerRenderer::setSharedCachedImage(const CIImage& image,
                                                       const CompositionBaseObject& object,
                                                       const std::string& cachePath, std::uint64_t stamp,
                                                       std::uint64_t sharedStamp) {
    // The threads that draw find it there too, while anyone holds it.
    storeImage(shelf_->keep(cachePath, sharedStamp, image), &object, object.weak_from_this(), cachePath,
               stamp, sharedStamp);
}

// Stores pictures that were made while drawing and arrive through LatePictureKeeping. The object
// is only an address here, so the weak owner vouches for it.
void VTLObjectsContainerRenderer::keepMade(const void* object,
                                           const std::weak_ptr<const CompositionUndoObject>& owner,
                                           const std::vector<KeptPicture>& kept) {
    // Its owner gone, the object is too: nothing of it is kept (not even looked up, so that no
    // thread but the model's ends an object).
    if (owner.expired()) return;
    // Each picture takes the lock by itself, so other threads may get in between two of them. A
    // null picture removes what is kept under its path and never reaches the shelf.
    for (const KeptPicture& picture : kept)
        storeImage(picture.shared && !picture.image.isNull()
                       ? shelf_->keep(picture.cachePath, *picture.shared, picture.image)
                       : picture.image,
                   object, owner, picture.cachePath, picture.image.isNull() ? 0 : picture.stamp,
                   picture.shared);
}

void LatePictureKeeping::keep(const void* object, const std::weak_ptr<const CompositionUndoObject>& owner,
                              const std::vector<KeptPicture>& kept) {
    // This is the keeping's own mutex, held while the renderer takes its mutex_ inside. Code that
    // already holds the renderer's lock must not call this, or the two could wait for each other.
    // Once the renderer is gone the pictures are simply not kept.
    MutexLock lock(mutex_);
    if (renderer_) renderer_->keepMade(object, owner, kept);
}

// The one way into the image cache: it replaces what the path had, shares where it can, counts the
// bytes and then trims. The order matters, since trimming needs a total that already includes the
// new image, and the image may still be refused at the end.
void VTLObjectsContainerRenderer::storeImage(const CIImage& image, const void* object,
                                             const std::weak_ptr<const CompositionUndoObject>& owner,
                                             const std::string& cachePath, std::uint64_t stamp,
                                             std::optional<std::uint64_t> shared) {
    // Declared before the lock, so the replaced and evicted images are destroyed after it is
    // released.
    CIImage replaced;
    std::vector<CIImage> dropped;
    const std::size_t bytes = image.retainedPixelBytes();
    MutexLock lock(mutex_);
    // A null image means removal. It creates no entry for an unknown object, and an entry it
    // leaves empty waits for a later sweep.
    if (image.isNull()) {
        ObjectEntry* entry = entryFor(object, owner, false);
        if (!entry) return;
        auto found = entry->images.find(cachePath);
        if (found == entry->images.end()) return;
        uncountImage(cachePath, found->second);
        replaced = std::move(found->second.image);
        entry->images.erase(found);
        return;
    }
    ObjectEntry* entry = entryFor(object, owner, true);
    CachedImage& cached = entry->images[cachePath];
    // Must come before the search for a kept image. If this object was the last holder under the
    // same path and shared stamp, the old picture is forgotten here and the new one takes its
    // place; otherwise the object would get its old picture back.
    uncountImage(cachePath, cached);
    replaced = std::move(cached.image);
    // Taking up an image another object keeps makes nothing: only a new one counts as stored. One
    // made meanwhile on another thread gives way to the kept one, whose bytes alone are counted.
    const auto kept = shared ? sharedImages_.find(SharedKey(cachePath, *shared)) : sharedImages_.end();
    const bool made = kept == sharedImages_.end();
    // When another object already holds the picture, that one is taken and the image passed in is
    // not kept, so both objects show the same pixels.
    cached.image = made ? image : kept->second.image;
    cached.stamp = stamp;
    cached.bytes = bytes;
    cached.shared = shared;
    // Needs image, bytes and shared already set, as a first holder copies them into the shared
    // record.
    countImage(cachePath, cached);
    // Counted before the budget is checked, so a new picture that is then refused raises both the
    // store and the refused count.
    if (made) ++storeCounts_[cachePath];
    // With a budget of 100 and 90 held by objects asked for in this pass, a picture of 20 makes
    // 110 and nothing may go: it is refused and the total returns to 90. Older pictures evicted on
    // the way stay evicted.
    if (trimImageCache(dropped, object)) return;
    // Nothing left to give up for it: this one is not kept (the caller draws it all the same and
    // builds it again next time).
    uncountImage(cachePath, cached);
    dropped.push_back(std::move(cached.image));
    entry->images.erase(cachePath);
    ++refusedCounts_[cachePath];
}

// Looks without becoming a holder and without marking any object as used. To keep the picture, the
// caller has to store it for its object with setSharedCachedImage.
CIImage VTLObjectsContainerRenderer::sharedCachedImage(const std::string& cachePath,
                                                       std::uint64_t sharedStamp) const {
    MutexLock lock(mutex_);
    auto found = sharedImages_.find(SharedKey(cachePath, sharedStamp));
    return found == sharedImages_.end() ? CIImage() : found->second.image;
}

std::size_t VTLObjectsContainerRenderer::sharedImageCount() const {
    MutexLock lock(mutex_);
    return sharedImages_.size();
}

// Asking also protects the object's pictures from ordinary trimming in this pass and the next,
// because the lookup renews its place in the order. Null if nothing is kept under the path.
CIImage VTLObjectsContainerRenderer::cachedImageForObject(const CompositionBaseObject& object,
                                                          const std::string& cachePath) const {
    MutexLock lock(mutex_);
    const ObjectEntry* entry = entryFor(object, false);
    if (!entry) return {};
    auto found = entry->images.find(cachePath);
    return found == entry->images.end() ? CIImage() : found->second.image;
}

// Returns the stamp the picture was stored with, or invalidStamp if there is none. isValid may be
// null; it separates the two cases even if a stored stamp equals invalidStamp.
std::uint64_t VTLObjectsContainerRenderer::timeForObject(const CompositionBaseObject& object,
                                                         const std::string& cachePath, bool* isValid) const {
    MutexLock lock(mutex_);
    const ObjectEntry* entry = entryFor(object, false);
    // Without an entry the iterator is an empty placeholder; valid tests the entry first, so it is
    // neither compared nor read.
    auto found = entry ? entry->images.find(cachePath) : decltype(entry->images)::const_iterator();
    const bool valid = entry && found != entry->images.end();
    if (isValid) *isValid = valid;
    return valid ? found->second.stamp : invalidStamp;
}

// Takes the object's images and movie images but leaves its contexts and uploaded frame, so the
// entry is erased only if it has none of these. The swapped maps are destroyed after unlocking.
void VTLObjectsContainerRenderer::removeCachedImagesForObject(const CompositionBaseObject& object) {
    std::map<std::string, CachedImage, std::less<>> dropped;
    std::map<std::string, CachedMovieImage, std::less<>> droppedMovieImages;
    MutexLock lock(mutex_);
    if (ObjectEntry* entry = entryFor(object, false)) {
        uncountImages(*entry);
        dropped.swap(entry->images);
        droppedMovieImages.swap(entry->movieImages);
        if (entry->isEmpty()) eraseEntry(&object);
    }
}

void VTLObjectsContainerRenderer::removeAllCachedImages() {
    std::vector<CIImage> dropped;
    MutexLock lock(mutex_);
    // The total is reset at once instead of image by image, which is right only because the shared
    // records and every entry's images are cleared under the same lock.
    cachedImageBytes_ = 0;
    for (auto& [key, shared] : sharedImages_)
        dropped.push_back(std::move(shared.image));
    sharedImages_.clear();
    for (auto it = objects_.begin(); it != objects_.end();) {
        for (auto& [path, cached] : it->second.images)
            dropped.push_back(std::move(cached.image));
        it->second.images.clear();
        it->second.movieImages.clear();
        if (it->second.isEmpty()) {
            auto erased = it++;
            eraseEntry(erased);
        } else {
            ++it;
        }
    }
}

CIImage VTLObjectsContainerRenderer::materializedImage(const CIImage& image) {
    // Computed by the thread that draws, in the first frame that shows it, not by the one that
    // asks for it (the model's thread, planning a frame).
    return image.imageComputedOnFirstDraw();
}

CIImage VTLObjectsContainerRenderer::materializedAlphaImage(const CIImage& image) {
    return image.imageOfAlphaComputedOnFirstDraw();
}

std::shared_ptr<const ColorSpace> VTLObjectsContainerRenderer::workingColorSpace() const {
    return ColorSpace::deviceRGB();
}

// --- Contexts and frames

std::shared_ptr<RendererContext>
VTLObjectsContainerRenderer::rendererContextForObject(const CompositionBaseObject& object) const {
    MutexLock lock(mutex_);
    const ObjectEntry* entry = entryFor(object, false);
    return entry ? entry->context : nullptr;
}

// A null context takes the present one away and creates no entry. The swap leaves the old context
// in the parameter, which is destroyed after the lock is released.
void VTLObjectsContainerRenderer::setRendererContext(std::shared_ptr<RendererContext> context,
                                                     const CompositionBaseObject& object) {
    MutexLock lock(mutex_);
    ObjectEntry* entry = entryFor(object, context != nullptr);
    if (!entry) return;
    std::swap(entry->context, context);
    if (entry->isEmpty()) eraseEntry(&object);
}

// Turns a decoded frame into an image, taking the one the decode thread prepared if there is one.
// An empty frame gives a null image and lets go of the frame kept for the object.
CIImage VTLObjectsContainerRenderer::cachedAndUploadPixelBuffer(const BitmapImage& frame,
                                                                const CompositionBaseObject& object) {
    CIImage prepared;
    if (!frame.isEmpty()) {
        {
            MutexLock lock(mutex_);
            // Matched by pixel address: a prepared image holds its frame's pixels, so no other
            // frame can have that address meanwhile. It is taken out of the list, so it serves one
            // draw.
            auto found = std::find_if(preparedFrames_.begin(), preparedFrames_.end(),
                                      [&](const PreparedFrame& p) { return p.pixels == frame.data(); });
            if (found != preparedFrames_.end()) {
                prepared = std::move(found->image);
                preparedFrames_.erase(found);
            }
        }
        // Made here, outside the lock, when the decode thread was not ahead or the prepared frame
        // was already discarded.
        if (prepared.isNull())
            prepared = CIImage::imageWithBitmapImage(
                frame, workingColorSpace(), recordingShownBy(&object) ? ImageAlpha::Opaque : ImageAlpha::Any);
    }
    CIImage replaced;
    MutexLock lock(mutex_);
    // An entry is created only if there is a frame to keep. An existing one is still looked up
    // otherwise, so that its earlier frame is released.
    ObjectEntry* entry = entryFor(object, keepsUploadedFrames_ && !prepared.isNull());
    if (!entry) return prepared;
    replaced = std::move(entry->uploadedFrame);
    if (keepsUploadedFrames_) entry->uploadedFrame = prepared;
    if (entry->isEmpty()) eraseEntry(&object);
    return prepared;
}

void VTLObjectsContainerRenderer::setKeepsUploadedFrames(bool keeps) {
    // A frame kept before goes at its object's next one.
    MutexLock lock(mutex_);
    keepsUploadedFrames_ = keeps;
}

// --- Movie tracks

CompositionMovieTrackObjectPlaybackContext*
VTLObjectsContainerRenderer::movieContextForObject(const CompositionBaseObject& object) {
    // The pointer outlives a replacement or removal, since those contexts are retired rather than
    // destroyed. It must not be used past the next releaseRetiredResources, which
    // decoderCachedBufferForRecording also calls.
    MutexLock lock(mutex_);
    const ObjectEntry* entry = entryFor(object, false);
    return entry ? entry->movieContext.get() : nullptr;
}

// A null context retires the object's present one without creating an entry for an unknown object.
void VTLObjectsContainerRenderer::setMovieContext(
    std::unique_ptr<CompositionMovieTrackObjectPlaybackContext> context,
    const CompositionBaseObject& object) {
    MutexLock lock(mutex_);
    ObjectEntry* entry = entryFor(object, context != nullptr);
    if (!entry) return;
    // The context replaced may still be in use further up the caller's stack.
    if (entry->movieContext) retiredMovieContexts_.push_back(std::move(entry->movieContext));
    entry->movieContext = std::move(context);
    if (entry->isEmpty()) eraseEntry(&object);
}

std::optional<CachedMovieImage>
VTLObjectsContainerRenderer::cachedMovieImage(const CompositionBaseObject& object,
                                              const std::string& cachePath) const {
    MutexLock lock(mutex_);
    const ObjectEntry* entry = entryFor(object, false);
    if (!entry) return std::nullopt;
    auto found = entry->movieImages.find(cachePath);
    if (found == entry->movieImages.end()) return std::nullopt;
    return found->second;
}

// Each path holds one image with its key, which cachedMovieImage returns with it for the caller to
// compare. An empty image removes the path's entry. These images are not part of the byte budget.
void VTLObjectsContainerRenderer::setCachedMovieImage(const BitmapImage& image,
                                                      const CompositionBaseObject& object,
                                                      const std::string& cachePath, std::int64_t key) {
    CachedMovieImage replaced;
    MutexLock lock(mutex_);
    ObjectEntry* entry = entryFor(object, !image.isEmpty());
    if (!entry) return;
    if (image.isEmpty()) {
        auto found = entry->movieImages.find(cachePath);
        if (found == entry->movieImages.end()) return;
        replaced = std::move(found->second);
        entry->movieImages.erase(found);
        if (entry->isEmpty()) eraseEntry(&object);
        return;
    }
    CachedMovieImage& cached = entry->movieImages[cachePath];
    replaced = std::move(cached);
    cached = CachedMovieImage{image, key};
}

// Includes contexts that are retired or in stale entries: replacing an object's only context gives
// 2 until releaseRetiredResources runs.
std::size_t VTLObjectsContainerRenderer::movieContextCount() const {
    MutexLock lock(mutex_);
    std::size_t count = retiredMovieContexts_.size();
    for (const auto& [key, entry] : objects_)
        if (entry.movieContext) ++count;
    for (const ObjectEntry& entry : staleEntries_)
        if (entry.movieContext) ++count;
    return count;
}

VistrelDecoderCachedBuffer::UploadHook VTLObjectsContainerRenderer::uploadHook() {
    // Buffers stop (and join their thread) before the renderer goes, so the hook may hold it.
    return [this](std::uint64_t, const BitmapImage& image) {
        if (image.isEmpty()) return;
        // The prepared image shares the frame's pixels, so their address stays its own while kept.
        // A recording's frames are screen pictures decoded with full alpha.
        CIImage prepared = CIImage::imageWithBitmapImage(image, workingColorSpace(), ImageAlpha::Opaque);
        MutexLock lock(mutex_);
        // From here cachedAndUploadPixelBuffer can find the image by the address of its pixels.
        preparedFrames_.push_back({image.data(), std::move(prepared)});
        // Each prepared frame holds a decoded frame. One prepared after its draw asked for it is
        // never taken: a cap of what the caches keep ahead lets those go at once, so the decoders'
        // frames go back to their pools instead of piling up.
        const std::size_t kept =
            std::min(maximumPreparedFrames, VistrelDecoderCachedBuffer::uploadedFrames *
                                                std::max<std::size_t>(1, decodeBuffers_.size()));
        // The oldest go first, as the draws have most likely moved past them.
        while (preparedFrames_.size() > kept)
            preparedFrames_.pop_front();
    };
}

// --- Recordings

VistrelDecoderCachedBuffer* VTLObjectsContainerRenderer::decoderCachedBufferForRecording(
    const std::shared_ptr<VistrelRecording>& recording) {
    // Retired buffers are released first, before the lock, because that call takes mutex_ itself.
    // The returned buffer stays owned by the renderer: after its recording is removed it lasts
    // only until the next release.
    if (!recording) return nullptr;
    releaseRetiredResources();
    MutexLock lock(mutex_);
    auto found = decodeBuffers_.find(recording.get());
    if (found != decodeBuffers_.end()) return found->second.buffer.get();
    DecodeEntry& entry = decodeBuffers_[recording.get()];
    entry.recording = recording;
    entry.buffer = std::make_unique<VistrelDecoderCachedBuffer>(recording, 0, decodeWindowFrames);
    // The observer captures a bare this, so whoever takes the entry out, retireDecodeBuffer or the
    // destructor, must also remove the observer.
    entry.removalObservation = recording->addRemovalObserver(
        [this](const VistrelRecording& removed) { recordingIsBeingRemoved(&removed); });
    return entry.buffer.get();
}

std::unique_ptr<VistrelDecoderCachedBuffer>
VTLObjectsContainerRenderer::retireDecodeBuffer(const VistrelRecording* recording) {
    // The caller holds mutex_. The observer is removed while the entry still holds the recording,
    // and the buffer is handed back still running, to be cancelled outside the lock. A second call
    // for the same recording finds nothing and returns null.
    auto found = decodeBuffers_.find(recording);
    if (found == decodeBuffers_.end()) return nullptr;
    found->second.recording->removeRemovalObserver(found->second.removalObservation);
    std::unique_ptr<VistrelDecoderCachedBuffer> buffer = std::move(found->second.buffer);
    decodeBuffers_.erase(found);
    return buffer;
}

void VTLObjectsContainerRenderer::recordingIsBeingRemoved(const VistrelRecording* recording) {
    if (!recording) {
        logMessage("VTLObjectsContainerRenderer: Received VistrelRecordingIsBeingRemovedNotification with "
                   "(recording == nil)!");
        return;
    }
    std::unique_ptr<VistrelDecoderCachedBuffer> buffer;
    {
        MutexLock lock(mutex_);
        buffer = retireDecodeBuffer(recording);
    }
    if (!buffer) return;
    // Cancelled between the two locked steps, because the decode thread's upload hook needs mutex_
    // to finish.
    buffer->cancelCaching();
    MutexLock lock(mutex_);
    // Retired rather than destroyed, since a draw may still hold the pointer it got from
    // decoderCachedBufferForRecording.
    retiredBuffers_.push_back(std::move(buffer));
}

// Frees what earlier calls set aside, so it may run only when no draw uses a buffer or movie
// context handed out before. The lists are swapped into locals and destroyed after the lock is
// released.
void VTLObjectsContainerRenderer::releaseRetiredResources() {
    std::vector<std::unique_ptr<VistrelDecoderCachedBuffer>> retired;
    std::vector<std::unique_ptr<CompositionMovieTrackObjectPlaybackContext>> retiredMovieContexts;
    std::vector<ObjectEntry> vanished;
    MutexLock lock(mutex_);
    retired.swap(retiredBuffers_);
    retiredMovieContexts.swap(retiredMovieContexts_);
    vanished.swap(staleEntries_);
    for (auto it = objects_.begin(); it != objects_.end();) {
        // Catches objects that died without a removal notice. An object that no shared pointer
        // owns counts as expired from the start, so its entry lasts only until this sweep.
        if (it->second.owner.expired()) {
            uncountImages(it->second);
            vanished.push_back(std::move(it->second));
            auto erased = it++;
            eraseEntry(erased);
        } else {
            ++it;
        }
    }
}

// --- Removals

void VTLObjectsContainerRenderer::forgetObject(const CompositionBaseObject* object) {
    // Found by address alone, without comparing owners. What is moved in here is destroyed after
    // unlocking, except the movie context, which is retired.
    ObjectEntry dropped;
    MutexLock lock(mutex_);
    auto found = objects_.find(object);
    if (found == objects_.end()) return;
    uncountImages(found->second);
    dropped = std::move(found->second);
    eraseEntry(found);
    // The drawing thread may be decoding with it right now.
    if (dropped.movieContext) retiredMovieContexts_.push_back(std::move(dropped.movieContext));
}

void VTLObjectsContainerRenderer::objectsAddedOrRemoved(const Notification& notification) {
    const auto* removed = notification.value<std::shared_ptr<CompositionBaseObject>>(objectsRemovedKey);
    // A notice of an addition carries no removed object and ends here; a new object gets its entry
    // when something is first stored for it.
    if (!removed || !*removed) return;
    reads_.erase(removed->get());
    layerSplit_.stamps.erase(removed->get());
    forgetObject(removed->get());
    // The buffer keeps its recording, whose own removal thus waits for the renderer: the last
    // object showing the recording takes the buffer with it.
    const std::shared_ptr<VistrelRecording> recording = recordingShownBy(removed->get());
    if (!recording) return;
    // The removed object is skipped by address, so the result is the same whether or not the
    // container still lists it. If the container is gone, no other object can claim the recording
    // and its buffer goes.
    if (auto container = container_.lock()) {
        for (const auto& object : container->objects())
            if (object.get() != removed->get() && recordingShownBy(object.get()) == recording) return;
    }
    recordingIsBeingRemoved(recording.get());
}

// Does less than a removal: only the contexts go, while the pictures stay until the object is
// removed, evicted or swept.
void VTLObjectsContainerRenderer::objectWillBeDeleted(const Notification& notification) {
    const auto* object = notification.value<std::shared_ptr<CompositionBaseObject>>(compositionObjectKey);
    if (object && *object) removeRendererContext(object->get());
}

void VTLObjectsContainerRenderer::removeRendererContext(const CompositionBaseObject* object) {
    std::shared_ptr<RendererContext> dropped;
    MutexLock lock(mutex_);
    auto found = objects_.find(object);
    if (found == objects_.end()) return;
    dropped = std::move(found->second.context);
    if (found->second.movieContext) retiredMovieContexts_.push_back(std::move(found->second.movieContext));
    // An entry that still has pictures or an uploaded frame stays.
    if (found->second.isEmpty()) eraseEntry(found);
}

// --- Counters

std::uint64_t VTLObjectsContainerRenderer::storeCount(const std::string& cachePath) const {
    MutexLock lock(mutex_);
    auto found = storeCounts_.find(cachePath);
    return found == storeCounts_.end() ? 0 : found->second;
}

std::uint64_t VTLObjectsContainerRenderer::refusedCount(const std::string& cachePath) const {
    MutexLock lock(mutex_);
    auto found = refusedCounts_.find(cachePath);
    return found == refusedCounts_.end() ? 0 : found->second;
}

// Counts entries whose object has died but has not been swept yet, but not those already moved to
// staleEntries_.
std::size_t VTLObjectsContainerRenderer::objectEntryCount() const {
    MutexLock lock(mutex_);
    return objects_.size();
}

// Buffers already retired are not counted, even though they exist until the next release.
std::size_t VTLObjectsContainerRenderer::decodeBufferCount() const {
    MutexLock lock(mutex_);
    return decodeBuffers_.size();
}

std::size_t VTLObjectsContainerRenderer::uploadedFrameCount() const {
    MutexLock lock(mutex_);
    return std::size_t(std::count_if(objects_.begin(), objects_.end(),
                                     [](const auto& o) { return !o.second.uploadedFrame.isNull(); }));
}

} // namespace vtl
