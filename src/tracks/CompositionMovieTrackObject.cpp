/*
 * Supplies the pictures of a movie track: full frames for drawing and export, and a list of small
 * thumbnails made in the background. A frame request arrives with composition time, is turned into
 * media time, and is answered by the first source that has a picture: the renderer's cache, the
 * export reader, the player, or a still image decoder. Thumbnails are decoded on a generator's
 * thread, collected in a run object and published on the main thread, where tracks copied from
 * this one pick them up through a notification. One mutex guards the still decoder and the export
 * reader, another the thumbnail list and its size. An export calls beginExport() before its
 * frames, and reads exportReadError() before endExport() drops the reader.
 */
#include "tracks/CompositionMovieTrackObject.h"

#include "model/CompositionEventTriggeredState.h"
#include "model/CompositionMovieTrackState.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionRectangularState.h"
#include "model/SharedMediaManager.h"
#include "objects/MouseVisualization.h"
#include "objects/ObjectRendererResources.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/imaging/CIImage.h"
#include "tracks/CompositionMovieTrackObjectPlaybackContext.h"
#include "tracks/MovieFrameRenderer.h"
#include "tracks/VTL3AssetTrackSequentialBufferReader.h"

#include <algorithm>
#include <cmath>

namespace vtl {

using MovieTrack = CompositionMovieTrackObject;

namespace {

// Export and preview pictures are cached under separate paths, so neither replaces the other's
// last picture.
constexpr const char* movieImageCachePath = "image";
constexpr const char* movieExportImageCachePath = "exportImage";
// Scrubbing seeks only when the player stands further than this from the time.
constexpr double scrubSeekThresholdSeconds = 0.01;

// A size a decoder can produce as whole pixels; zero otherwise.
Size decodableSize(Size size) {
    // The comparisons are negated so that NaN, which fails every comparison, is turned away too. A
    // size of 1920.7 by 1080.2 becomes 1920 by 1080, and a width of 0.5 gives a zero size.
    if (!(size.width >= 1) || !(size.height >= 1) || size.width > 16384 || size.height > 16384) return Size();
    return Size{std::floor(size.width), std::floor(size.height)};
}

VideoDecodeOptions decodeOptionsForSize(Size size) {
    VideoDecodeOptions options;
    const Size whole = decodableSize(size);
    options.outputWidthPixels = static_cast<int>(whole.width);
    options.outputHeightPixels = static_cast<int>(whole.height);
    return options;
}

// Folds time and scale into one number, so the same time drawn at another scale misses the cache.
// A time value of 600 with factors 0.5 and 0.5 gives 600 × 100 × 0.25 = 15000. Keys are comparable
// only between times of the same time scale. The range check comes before the cast because
// converting a double that does not fit into 64 bits is undefined.
std::int64_t movieCacheKey(const MediaTime& time, double xFactor, double yFactor) {
    const double key = std::floor(static_cast<double>(time.value) * 100.0 * xFactor * yFactor);
    if (!std::isfinite(key) || std::fabs(key) > 9.0e18) return 0;
    return static_cast<std::int64_t>(key);
}

} // namespace

// One thumbnail run. Its fields are touched only on the generator's thread until the run hands
// them to the main thread; `scope` keeps the track alive and marked as the extracting track until
// the main thread ends the run.
struct CompositionMovieTrackObject::ThumbnailRun {
    // Weak, so tasks posted to the main queue can find the track gone and do nothing.
    std::weak_ptr<CompositionUndoObject> self;
    const CompositionMovieTrackObject* track = nullptr; // alive while `scope` is
    std::unique_ptr<ExtractionScope> scope;
    // Counts pictures asked of the generator, not list slots; the list gets copiesPerImage slots
    // for each picture.
    std::size_t requested = 0;
    std::size_t copiesPerImage = 1;
    std::size_t handled = 0;
    // Set once the end of the run has been posted; later pictures are ignored.
    bool stopped = false;
    ThumbnailList images;
};

void MovieTrack::registerClasses(ArchiveClassRegistry& registry) {
    CompositionQTTrack::registerClasses(registry);
    registry.registerClass("CompositionMovieTrackObject", "CompositionQTTrack", [] {
        return std::static_pointer_cast<Archivable>(makeModelObject<CompositionMovieTrackObject>(nullptr));
    });
}

MovieTrack::CompositionMovieTrackObject(CompositionObjectsContainer* container)
    : CompositionQTTrack(container) {
    movieStartTime_ = 0;
    startTime_ = 0;
}

MovieTrack::CompositionMovieTrackObject(CompositionObjectsContainer* container,
                                        std::shared_ptr<CompositionBaseState> baseState)
    : CompositionQTTrack(container, std::move(baseState)) {}

MovieTrack::~CompositionMovieTrackObject() {
    // The observer's handler captures this, so it must be removed before the object goes away.
    stopObservingThumbnails();
    // Joins the generator's thread; its handler only posts to the main queue, so it never waits
    // for this thread.
    imageGenerator_.reset();
}

void MovieTrack::didConstruct() {
    CompositionQTTrack::didConstruct();
    setAudiblizesMouseClicks(true);
    observeThumbnailsOfOriginal();
}

std::shared_ptr<CompositionBaseState> MovieTrack::newStateOfStateClass() {
    return makeModelObject<CompositionMovieTrackState>(this);
}

std::shared_ptr<CompositionBaseTriggeredState> MovieTrack::newTriggeredState(double start, double end) const {
    return makeModelObject<CompositionEventTriggeredState>(start, end);
}

std::shared_ptr<CompositionBaseObject>
MovieTrack::makeEmptyCopy(std::shared_ptr<CompositionBaseState> baseState) const {
    return makeModelObject<CompositionMovieTrackObject>(compositionObjectsContainer(), std::move(baseState));
}

// --- MovieTrack and picture

void MovieTrack::setTrackIndex(std::uint32_t index) {
    {
        MutexLock lock(frameMutex_);
        // The still decoder belongs to the old track. The lock covers only this reset, not the
        // base call and the redraw that follow.
        stillGenerator_.reset();
    }
    CompositionQTTrack::setTrackIndex(index);
    const MediaTrack* track = assetTrack();
    if (track)
        setSize(Size{static_cast<double>(track->widthPixels), static_cast<double>(track->heightPixels)});
    if (auto* state = dynamic_cast<CompositionRectangularState*>(noneAnimationState().get())) {
        // Only an empty frame is fitted to the canvas; one that already has a size keeps its
        // place.
        if (state->rect().width() <= 0 || state->rect().height() <= 0) setNoneAnimationStateFromTrackMatrix();
    }
    // Movie files carry no pointer metadata that this system writes: the lists stay empty, and
    // triggered states follow the (empty) events like those of any track.
    setMetadata({});
    if (hasTriggeredStates()) {
        for (const auto& state : triggeredStates()) {
            auto* event = dynamic_cast<CompositionEventTriggeredState*>(state.get());
            if (!event) continue;
            event->setMouseEvents({});
            event->setFocusEvents({});
            event->recacheMouseEnterLeaveEvents();
        }
    }
    recacheMouseEventsToVisualize();
    invalidate();
    isInitialRead_ = false;
}

Size MovieTrack::originalSize() const {
    return hasOverrideSize_ ? overrideSize_ : size();
}

// Replaces the picture size without moving the track in time. The four times are saved and put
// back around setTrackIndex(), so whatever it does to them does not last. The frame is then
// refitted explicitly, since setTrackIndex() does that only for an empty one.
void MovieTrack::setOverrideSize(Size size) {
    overrideSize_ = size;
    hasOverrideSize_ = true;
    const double start = startTime_, end = endTime_;
    const double movieStart = movieStartTime_, movieEnd = movieEndTime_;
    setTrackIndex(trackIndex_);
    setNoneAnimationStateFromTrackMatrix();
    startTime_ = start;
    endTime_ = end;
    setMovieStartTimeMovieEndTime(movieStart, movieEnd);
}

// Uses the movie's own size at the canvas origin, even when an override size is set.
void MovieTrack::setNoneAnimationStateOriginalSize() {
    auto* state = dynamic_cast<CompositionRectangularState*>(noneAnimationState().get());
    if (!state || !qtMovieWrapper()) return;
    const Size movie = qtMovieWrapper()->movieSize();
    state->setRect(Rect(0, 0, movie.width, movie.height));
}

void MovieTrack::setNoneAnimationStateFromTrackMatrix() {
    const Size picture =
        hasOverrideSize_ ? overrideSize_ : (qtMovieWrapper() ? qtMovieWrapper()->movieSize() : Size());
    CompositionObjectsContainer* container = compositionObjectsContainer();
    auto* state = dynamic_cast<CompositionRectangularState*>(noneAnimationState().get());
    if (!container || !state) return;
    const Size canvas = container->canvasSize();
    // Without both sizes there is nothing to fit; the frame stays as it is.
    if (!(picture.width > 0 && picture.height > 0 && canvas.width > 0 && canvas.height > 0)) return;
    // The larger ratio wins, so the whole picture fits and keeps its shape. A 1920 by 1080 picture
    // on a 1280 by 1280 canvas has ratios 1.5 and about 0.84; dividing by 1.5 gives 1280 by 720,
    // centred at x 0 and y 280.
    const double factor = std::max(picture.width / canvas.width, picture.height / canvas.height);
    if (!(factor > 0) || !std::isfinite(factor)) return;
    const Size fitted{picture.width / factor, picture.height / factor};
    const float originX = static_cast<float>((canvas.width - fitted.width) * 0.5);
    const float originY = static_cast<float>((canvas.height - fitted.height) * 0.5);
    state->setRect(Rect(originX, originY, fitted.width, fitted.height));
}

// --- Frames

std::shared_ptr<MediaImageGenerator> MovieTrack::stillImageGenerator() const {
    // The caller must hold frameMutex_, since this may replace the kept decoder. That decoder is
    // reused only while both track index and size are unchanged; after a failure nothing is kept,
    // so the next call tries again.
    const std::shared_ptr<const MediaAsset> asset = assetMovie();
    if (!asset || !assetTrack()) return nullptr;
    const Size size = decodableSize(originalSize());
    if (stillGenerator_ && stillGeneratorTrack_ == trackIndex_ && stillGeneratorSize_ == size)
        return stillGenerator_;
    stillGenerator_.reset();
    auto generator = MediaImageGenerator::create(asset, trackIndex_, decodeOptionsForSize(size));
    if (!generator) {
        logMessage("The movie track's pictures cannot be decoded: " + generator.error());
        return nullptr;
    }
    stillGenerator_ = std::move(generator).value();
    stillGeneratorTrack_ = trackIndex_;
    stillGeneratorSize_ = size;
    return stillGenerator_;
}

// Takes media time, not composition time, and goes straight to the still decoder without touching
// the renderer's cache. A missing track, an invalid time or a failed decode all give an empty
// image.
BitmapImage MovieTrack::imageAtTime(double mediaSeconds) const {
    MutexLock lock(frameMutex_);
    std::shared_ptr<MediaImageGenerator> generator = stillImageGenerator();
    if (!generator) return BitmapImage();
    const MediaTime time = MediaTime::fromSeconds(mediaSeconds, MediaTime::defaultTimeScale);
    if (!time.isValid()) return BitmapImage();
    auto frame = generator->imageAtTime(time);
    return frame ? frame->image : BitmapImage();
}

MovieTrackFrame MovieTrack::createImageAtTime(double time, MovieFrameUse use, MovieFrameRenderer& renderer,
                                              double xFactor, double yFactor) {
    // Held for the whole call, so beginExport() and endExport() cannot replace the reader while a
    // frame is being taken from it.
    MutexLock lock(frameMutex_);
    MovieTrackFrame result;
    result.xScale = xFactor;
    result.yScale = yFactor;
    const std::shared_ptr<const MediaAsset> asset = assetMovie();
    if (!asset || !assetTrack()) return result;

    // The playback context, with its player, is kept by the renderer for this track and is created
    // on the first request.
    CompositionMovieTrackObjectPlaybackContext* context = renderer.movieContextForObject(*this);
    if (!context) {
        renderer.setMovieContext(std::make_unique<CompositionMovieTrackObjectPlaybackContext>(
                                     asset, trackIndex_, decodableSize(originalSize())),
                                 *this);
        context = renderer.movieContextForObject(*this);
        if (!context) return result;
    }
    // prepareForPlayBackAtTime() changes this stamp. A player still running under an older stamp
    // is paused and marked as not playing, so the next playback request starts it again at the new
    // time instead of letting it run on from the old one.
    const double stamp = timePlayersNeedToBePreparedFor_.load();
    if (context->playerPlaying() && context->preparedForTime() != stamp) {
        if (context->player()) context->player()->pause();
        context->setPlayerPlaying(false);
        context->setPreparedForTime(stamp);
    }

    const double mediaSeconds = time - startTime();
    PlaybackContext* player = context->player();
    // The finer of the two scales is used, so times from the player are not rounded more coarsely
    // than the player counts them. The same scale is used for the shown frame's key below, which
    // keeps both keys comparable.
    const std::int32_t scale =
        std::max<std::int32_t>(MediaTime::defaultTimeScale, player ? player->currentTime().timeScale : 0);
    const MediaTime mediaTime = MediaTime::fromSeconds(mediaSeconds, scale);
    if (!mediaTime.isValid()) return result;
    const std::int64_t key = movieCacheKey(mediaTime, xFactor, yFactor);
    const std::string cachePath =
        use == MovieFrameUse::Export ? movieExportImageCachePath : movieImageCachePath;

    // When this returns true the exact match is skipped, so a picture drawn before the
    // invalidation is not handed out again for the same key.
    if (!takeInvalidateCachedVersionNextRun()) {
        std::optional<CachedMovieImage> cached = renderer.cachedMovieImage(*this, cachePath);
        if (cached && cached->key == key && !cached->image.isEmpty()) {
            result.image = cached->image;
            return result;
        }
    }

    if (use == MovieFrameUse::Export) {
        // Export does not follow the running clock, so a playing player is paused first. If the
        // reader is absent or has no frame for this time, control falls through to the sources
        // further down.
        if (context->playerPlaying()) {
            if (player) player->pause();
            context->setPlayerPlaying(false);
        }
        if (sequentialExportReader_) {
            if (const VideoFrame* frame = sequentialExportReader_->copyPixelBufferAtTime(mediaTime)) {
                result.image = frame->image;
                return result;
            }
        }
    } else if (player) {
        if (use == MovieFrameUse::Playback) {
            // The player is started once and then runs by itself; later playback requests only
            // collect the frame for their time.
            if (!context->playerPlaying()) {
                player->play(mediaTime);
                context->setPlayerPlaying(true);
                context->setPlayerPositioned();
            }
        } else if (context->playerPlaying() || !context->playerPositioned() ||
                   std::fabs(mediaTime.seconds() - player->currentTime().seconds()) >
                       scrubSeekThresholdSeconds) {
            // The seek's end is heard on the main queue, where the track asks to be drawn again.
            std::weak_ptr<CompositionUndoObject> weakSelf = weak_from_this();
            // Reached when the player was running, was never positioned, or stands more than 0.01
            // s away. Smaller moves keep the current position, which spares a seek for requests
            // that land on nearly the same time. The callback holds the track weakly because the
            // seek can outlast it.
            player->pause();
            player->seek(mediaTime, [weakSelf] {
                if (auto self = weakSelf.lock())
                    static_cast<CompositionMovieTrackObject&>(*self).invalidate();
            });
            context->setPlayerPlaying(false);
            context->setPlayerPositioned();
        }
    }

    if (player) {
        if (std::optional<VideoFrame> frame = player->frameForTime(mediaTime)) {
            // The picture is stored under the time it really shows, not the time asked for. At
            // scale 600, a request for value 601 answered by a frame at 600 is stored, at full
            // size, as 60000, while the request's key is 60100. The next request for 601 therefore
            // misses and asks the player again, which may by then have the right frame.
            const MediaTime shown = frame->time.convertedToScale(scale, MediaTime::Rounding::Down);
            renderer.setCachedMovieImage(frame->image, *this, cachePath,
                                         movieCacheKey(shown, xFactor, yFactor));
            result.image = std::move(frame->image);
            return result;
        }
    }

    // The player has no picture yet: the last one drawn, else the exact still image.
    if (std::optional<CachedMovieImage> cached = renderer.cachedMovieImage(*this, cachePath);
        cached && !cached->image.isEmpty()) {
        // Here the key is not compared: an older picture is shown rather than none while the
        // player catches up.
        result.image = cached->image;
        return result;
    }
    // The lock is already held here, so the decoder is used directly rather than through
    // imageAtTime(), which takes the lock itself.
    if (std::shared_ptr<MediaImageGenerator> generator = stillImageGenerator()) {
        if (auto frame = generator->imageAtTime(mediaTime)) {
            renderer.setCachedMovieImage(frame->image, *this, cachePath, key);
            result.image = std::move(frame->image);
        }
    }
    return result;
}

// Turns a drawing request into an uploaded picture. Export is tested before playback, so a request
// that is both counts as export, and one that is neither counts as scrubbing. Without a renderer
// or a frame the result is an empty picture.
CIImage MovieTrack::createImageAtTime(const ObjectImageRequest& request) {
    ObjectRendererResources* resources = request.renderer;
    MovieFrameRenderer* frames = resources ? resources->movieFrameRenderer() : nullptr;
    if (!frames) return {};
    const MovieFrameUse use = request.forExport()     ? MovieFrameUse::Export
                              : request.forPlayback() ? MovieFrameUse::Playback
                                                      : MovieFrameUse::Scrubbing;
    MovieTrackFrame frame =
        createImageAtTime(request.compositionTime, use, *frames, request.xFactor, double(request.yFactor));
    if (frame.image.isEmpty()) return {};
    const CIImage picture = resources->cachedAndUploadPixelBuffer(frame.image, *this);
    if (picture.isNull() || picture.isEmpty()) return {};
    if (frame.xScale == 1.0 && frame.yScale == 1.0) return picture;
    // Frames are decoded at the track's whole size whatever the factors are, so the scaling
    // happens here, after the upload.
    return imageScaledBy(picture, frame.xScale, float(frame.yScale));
}

void MovieTrack::beginExport() {
    const std::shared_ptr<const MediaAsset> asset = assetMovie();
    MutexLock lock(frameMutex_);
    // A reader left from an earlier export is dropped even when there is no track to read, so
    // frames never come from the old one.
    sequentialExportReader_.reset();
    if (!asset || !assetTrack()) return;
    sequentialExportReader_ = std::make_unique<VTL3AssetTrackSequentialBufferReader>(
        asset, trackIndex_, decodableSize(originalSize()));
    sequentialExportReader_->beginReading();
}

// An empty string is also the answer when no reader exists, so it tells something about the export
// only between beginExport() and endExport().
std::string MovieTrack::exportReadError() const {
    MutexLock lock(frameMutex_);
    return sequentialExportReader_ ? sequentialExportReader_->readError() : std::string();
}

void MovieTrack::endExport() {
    MutexLock lock(frameMutex_);
    if (sequentialExportReader_) sequentialExportReader_->endReading();
    sequentialExportReader_.reset();
}

void MovieTrack::prepareForPlayBackAtTime(double globalTime) {
    const double stored = timePlayersNeedToBePreparedFor_.load();
    // The stored value serves as a stamp that createImageAtTime() only compares for a difference.
    // Asking for 5 s twice in a row stores 5 and then -5, so the second request is noticed
    // although the time is the same.
    timePlayersNeedToBePreparedFor_.store(stored == globalTime ? -globalTime : globalTime);
}

// --- Thumbnails

bool MovieTrack::previewThumbnailsGenerated() const {
    return previewThumbnailsGenerated_.load();
}

void MovieTrack::setPreviewThumbnailsGenerated(bool generated) {
    previewThumbnailsGenerated_.store(generated);
}

// Hands out a shared, unchangeable list. A reader keeps its own list intact even if
// setPreviewThumbnails() puts a new one in place meanwhile.
std::shared_ptr<const MovieTrack::ThumbnailList> MovieTrack::previewThumbnails() const {
    MutexLock lock(thumbnailsMutex_);
    return previewThumbnails_;
}

Size MovieTrack::currentBitmapImageSize() const {
    MutexLock lock(thumbnailsMutex_);
    return thumbSize_;
}

// Publishes a new list and tells observers. The size comes from the first picture that is not
// empty; if there is none, the previous size stays.
void MovieTrack::setPreviewThumbnails(ThumbnailList thumbnails) {
    {
        MutexLock lock(thumbnailsMutex_);
        for (const BitmapImage& image : thumbnails) {
            if (image.isEmpty()) continue;
            thumbSize_ = Size{static_cast<double>(image.width()), static_cast<double>(image.height())};
            break;
        }
        previewThumbnails_ = std::make_shared<const ThumbnailList>(std::move(thumbnails));
    }
    previewThumbnailsGenerated_.store(true);
    auto self = std::dynamic_pointer_cast<CompositionBaseObject>(shared_from_this());
    // Posted after the lock is released, because observers call previewThumbnails(), which takes
    // the same lock.
    NotificationCenter::defaultCenter().post(thumbnailsPartiallyGeneratedNotification,
                                             compositionObjectsContainer(), {{extractedTrackKey, self}});
}

// Lets a copied track show the thumbnails of the track it was copied from instead of decoding them
// again. A second call does nothing while an observer is registered.
void MovieTrack::observeThumbnailsOfOriginal() {
    if (thumbnailObserver_) return;
    thumbnailObserver_ = NotificationCenter::defaultCenter().addObserver(
        thumbnailsPartiallyGeneratedNotification, nullptr, [this](const Notification& notification) {
            auto found = notification.userInfo.find(extractedTrackKey);
            if (found == notification.userInfo.end()) return;
            const auto* other = std::any_cast<std::shared_ptr<CompositionBaseObject>>(&found->second);
            auto* movie = other ? dynamic_cast<CompositionMovieTrackObject*>(other->get()) : nullptr;
            // The track's own notification is ignored; setPreviewThumbnails() posts one, so
            // reacting to it would never end.
            if (!movie || movie == this || originalObjectUniqueID().empty() ||
                movie->uniqueID() != originalObjectUniqueID())
                return;
            std::shared_ptr<const ThumbnailList> thumbnails = movie->previewThumbnails();
            if (thumbnails) setPreviewThumbnails(*thumbnails);
        });
}

void MovieTrack::stopObservingThumbnails() {
    if (thumbnailObserver_) NotificationCenter::defaultCenter().removeObserver(*thumbnailObserver_);
    thumbnailObserver_.reset();
}

// The index pointer is optional and receives the computed position even when no thumbnail exists
// there.
BitmapImage MovieTrack::thumbAtTime(double seconds, std::size_t* index) const {
    const std::size_t at = thumbIndexAtTime(seconds);
    if (index) *index = at;
    return thumbAtMovieIndex(at);
}

BitmapImage MovieTrack::thumbAtMovieIndex(std::size_t index) const {
    std::shared_ptr<const ThumbnailList> thumbnails = previewThumbnails();
    if (!thumbnails || index >= thumbnails->size()) return BitmapImage();
    return (*thumbnails)[index];
}

std::vector<ThumbnailPlacement> MovieTrack::thumbPlacements(Size size, double fromSecond,
                                                            double pixelsPerSecond, Point origin,
                                                            double scrubTime) const {
    // One snapshot supplies both the picture size and the count, so they agree even if a new list
    // is published meanwhile.
    std::shared_ptr<const ThumbnailList> thumbnails = previewThumbnails();
    if (!thumbnails || thumbnails->empty()) return {};
    // The first thumbnail gives the size; slots of failed pictures are empty.
    Size first;
    for (const BitmapImage& image : *thumbnails) {
        if (image.isEmpty()) continue;
        first = Size{static_cast<double>(image.width()), static_cast<double>(image.height())};
        break;
    }
    return thumbnailPlacements(size, fromSecond, pixelsPerSecond, origin, scrubTime, first,
                               thumbnails->size());
}

// Starts one background run for the whole track, or reports the track as done when nothing can be
// decoded. The checks at the top keep a second run from starting while one is active or after
// thumbnails exist.
void MovieTrack::generateThumbnails() {
    // A cancelled (deleted) track starts nothing: its run would stop at once and be asked again.
    if (previewThumbnailsGenerated() || currentlyExtractingTrack() || !extractionOK()) return;
    const std::shared_ptr<const MediaAsset> asset = assetMovie();
    const MediaTrack* track = assetTrack();
    const ThumbnailSchedule schedule = thumbnailSchedule(duration());
    const ThumbnailSize size =
        track ? thumbnailSizeForPicture(track->widthPixels, track->heightPixels) : ThumbnailSize{};
    std::unique_ptr<MediaImageGenerator> generator;
    if (asset && track && track->type == MediaType::Video && size.width > 0 && !schedule.times.empty()) {
        VideoDecodeOptions options;
        options.outputWidthPixels = size.width;
        options.outputHeightPixels = size.height;
        auto made = MediaImageGenerator::create(asset, trackIndex_, options);
        if (made)
            generator = std::move(made).value();
        else
            logMessage("Thumbnails of the movie track cannot be made: " + made.error());
    }
    auto self = std::dynamic_pointer_cast<CompositionTrackObject>(shared_from_this());
    if (!generator) {
        // Nothing to make: the track counts as done so that the queue moves on.
        setPreviewThumbnails({});
        std::weak_ptr<CompositionUndoObject> weakSelf = self;
        // The container hears of this from a queued task rather than from within this call, and
        // only if the track still exists and is still in a container.
        DispatchQueue::mainQueue()->async([weakSelf] {
            auto strong = std::dynamic_pointer_cast<CompositionBaseObject>(weakSelf.lock());
            if (!strong || !strong->compositionObjectsContainer()) return;
            strong->compositionObjectsContainer()->thumbnailGenerationDone(strong);
        });
        return;
    }
    {
        MutexLock lock(thumbnailsMutex_);
        // The planned size is set now, so currentBitmapImageSize() has an answer before the first
        // picture arrives; real pictures replace it later.
        thumbSize_ = Size{static_cast<double>(size.width), static_cast<double>(size.height)};
    }
    auto run = std::make_shared<ThumbnailRun>();
    run->self = self;
    run->track = this;
    run->scope = std::make_unique<ExtractionScope>(self);
    run->requested = schedule.times.size();
    run->copiesPerImage = schedule.copiesPerImage;
    run->images.reserve(schedule.times.size() * schedule.copiesPerImage);
    // Stored before generation starts, because tasks posted by the first pictures compare their
    // run with this field.
    thumbnailRun_ = run;
    imageGenerator_ = std::move(generator);
    imageGenerator_->generateImagesAsynchronously(
        schedule.times, [run](GeneratedImage image) { handleGeneratedThumbnail(run, std::move(image)); });
}

// On the generator's thread. Hands everything to the main thread without waiting for it: the
// main thread may be destroying the generator, which waits for this thread.
void MovieTrack::handleGeneratedThumbnail(const std::shared_ptr<ThumbnailRun>& run, GeneratedImage image) {
    // This must come before run->track is touched. Once the end has been posted, the main thread
    // may release the scope that keeps the track alive.
    if (run->stopped) return;
    const auto finish = [run] {
        run->stopped = true;
        DispatchQueue::mainQueue()->async([run] {
            auto self = std::dynamic_pointer_cast<CompositionMovieTrackObject>(run->self.lock());
            if (self) self->thumbExtractionDone(run);
        });
    };
    if (image.status == ImageGenerationStatus::Cancelled || !run->track->extractionOK()) {
        // With the list emptied, thumbExtractionDone() publishes nothing, and thumbnails shown so
        // far stay.
        run->images.clear();
        finish();
        return;
    }
    // A picture that cannot be made keeps its slots empty, so thumbnail i still shows i ÷ 3 s.
    const BitmapImage picture =
        image.status == ImageGenerationStatus::Succeeded ? image.frame.image : BitmapImage();
    // Every picture fills the same number of slots. With two copies per image, the fourth picture
    // takes slots 6 and 7.
    for (std::size_t copy = 0; copy < run->copiesPerImage; ++copy)
        run->images.push_back(picture);
    // The count before this picture drives the updates, so the very first one already reports. Of
    // 100 pictures, progress is sent after 1, 11, 21 and so on, as 0.01, 0.11, 0.21. The last
    // picture skips this and ends the run instead.
    const std::size_t before = run->handled++;
    if (run->handled == run->requested) {
        finish();
        return;
    }
    if (before % 10 == 0) {
        const double progress = static_cast<double>(run->handled) / static_cast<double>(run->requested);
        DispatchQueue::mainQueue()->async([run, progress] {
            auto self = std::dynamic_pointer_cast<CompositionMovieTrackObject>(run->self.lock());
            if (!self || !self->extractionOK() || !self->compositionObjectsContainer()) return;
            self->compositionObjectsContainer()->takeVideoExtractionProgress(progress);
        });
    }
    if (before % 40 == 0) {
        // The task gets its own copy of the list, since this thread goes on adding to run->images
        // while the main thread reads. Partial lists go out after 1, 41, 81 pictures, which limits
        // the copying.
        DispatchQueue::mainQueue()->async([run, partial = run->images] {
            auto self = std::dynamic_pointer_cast<CompositionMovieTrackObject>(run->self.lock());
            // A task from a run that has since ended or been replaced must not overwrite newer
            // thumbnails.
            if (!self || !self->extractionOK() || self->thumbnailRun_ != run) return;
            self->setPreviewThumbnails(partial);
        });
    }
}

// Main thread: the run ended (every picture handled, or stopped).
void MovieTrack::thumbExtractionDone(const std::shared_ptr<ThumbnailRun>& run) {
    // Held until the end of this call: ending the run may let go of the last other owner.
    auto self = std::dynamic_pointer_cast<CompositionBaseObject>(shared_from_this());
    // A run that is no longer the current one only gives up its hold on the track; the current
    // run's generator and list are left alone.
    if (thumbnailRun_ != run) {
        run->scope.reset();
        return;
    }
    if (!run->images.empty()) setPreviewThumbnails(std::move(run->images));
    run->images.clear();
    // Closing the decoder joins its threads: done off the main thread, which must not stall.
    std::shared_ptr<MediaImageGenerator> finished(std::move(imageGenerator_));
    DispatchQueue::globalQueue()->async([finished = std::move(finished)]() mutable { finished.reset(); });
    // The run and its scope are cleared before the container is told. generateThumbnails() refuses
    // to start while a track counts as extracting, so a container that asks for the next one at
    // once finds the way free.
    thumbnailRun_.reset();
    run->scope.reset();
    if (CompositionObjectsContainer* container = compositionObjectsContainer())
        container->thumbnailGenerationDone(self);
}

// Does not end the run itself. The handler does that when it next sees a cancelled picture or
// extractionOK() turned false, and then posts the end to the main thread.
void MovieTrack::cancelTrackExtraction() {
    if (imageGenerator_) imageGenerator_->cancelAllImageGeneration();
    cancelExtraction();
}

// --- Lifecycle

void MovieTrack::prepareForDeletion() {
    stopObservingThumbnails();
    giveUpMediaEntry();
    CompositionQTTrack::prepareForDeletion();
}

void MovieTrack::awakeAfterUndelete() {
    // generateThumbnails() does nothing while extractionOK() is false, so a restored track needs
    // this before it can make thumbnails again.
    allowExtraction();
    if (const auto entry = mediaEntry()) entry->addToUsageCounter(1);
    CompositionQTTrack::awakeAfterUndelete();
}

void MovieTrack::copyValuesInto(CompositionBaseObject& base) const {
    CompositionQTTrack::copyValuesInto(base);
    auto* target = dynamic_cast<CompositionMovieTrackObject*>(&base);
    // A target of another class keeps just what the base class copied.
    if (!target) return;
    target->setMetadata(metadata());
    target->setMouseVisualization(mouseVisualizationStyle());
    // Comes after the metadata and the visualization style have been set on the target, so the
    // rebuilt cache sees the new values.
    target->recacheMouseEventsToVisualize();
    target->setMovieStartTimeMovieEndTime(movieStartTime_, movieEndTime_);
    if (hasOverrideSize_) {
        // Written straight to the fields because setOverrideSize() would also set the track index
        // again and refit the target's frame.
        target->hasOverrideSize_ = true;
        target->overrideSize_ = overrideSize_;
    }
    if (previewThumbnailsGenerated()) {
        // The target gets its own list and stops listening to its original. A copy made before any
        // thumbnails exist stays registered and receives them by notification.
        if (std::shared_ptr<const ThumbnailList> thumbnails = previewThumbnails())
            target->setPreviewThumbnails(*thumbnails);
        target->stopObservingThumbnails();
    }
    target->setAudiblizesMouseClicks(audiblizesMouseClicks());
}

} // namespace vtl
