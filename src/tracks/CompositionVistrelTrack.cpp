/*
 * Keeps a screen recording's movie, pointer data and media-entry count in step, and draws its
 * frames under the triggered state in effect. Attaching goes through setMovie, which loads the
 * package, fills unset end times and lets readMetadata pass the pointer lists to the track and its
 * event states. An unarchived track holds just the decoded movie until loadResources runs the same
 * path. For drawing, createImageAtTime takes the frame from the renderer's cache, applies the
 * state and scales it; the pointer overlay is added above and follows a lifted window. Global
 * times become media times by subtracting the start time.
 */
#include "tracks/CompositionVistrelTrack.h"

#include "drawing/GeometryFunctions.h"
#include "model/CompositionEventTriggeredState.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionRectangularState.h"
#include "model/SharedMediaManager.h"
#include "objects/MouseVisualization.h"
#include "objects/ObjectImageRequest.h"
#include "objects/ObjectRendererResources.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/imaging/CIImageTools.h"
#include "tracks/CompositionTrackObjectEventZoom.h"
#include "tracks/CompositionTrackObjectMouseImages.h"
#include "tracks/RecordingFrameCacheProvider.h"
#include "tracks/metadata/RecordedMouseData.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

using RecordingTrack = CompositionVistrelTrack;

// A function-local static is built on first use, so a provider can be installed during start-up
// whatever the order of static initialisation. It is shared by all tracks.
CompositionVistrelTrack::MouseVisualizationProvider& provider() {
    static CompositionVistrelTrack::MouseVisualizationProvider installed;
    return installed;
}

constexpr const char* mouseVisualizationPane = "MouseVisualization.nib";

} // namespace

void RecordingTrack::setMouseVisualizationProvider(MouseVisualizationProvider provider) {
    ::vtl::provider() = std::move(provider);
}

std::shared_ptr<MouseVisualization> RecordingTrack::defaultMouseVisualization() {
    // The provider may be absent or may answer null; either way the built-in style below is used,
    // so callers get a style in both cases.
    if (provider()) {
        if (std::shared_ptr<MouseVisualization> style = provider()()) return style;
    }
    auto style = makeModelObject<MouseVisualization>();
    style->vistrelOwn = true;
    return style;
}

void RecordingTrack::registerClasses(ArchiveClassRegistry& registry) {
    CompositionTrackObject::registerClasses(registry);
    CompositionVistrelMovie::registerClasses(registry);
    // The factory makes the track without a container; its values arrive afterwards through
    // initWithCoder.
    registry.registerClass("CompositionVistrelTrack", "CompositionTrackObject", [] {
        return std::static_pointer_cast<Archivable>(makeModelObject<CompositionVistrelTrack>(nullptr));
    });
}

RecordingTrack::~CompositionVistrelTrack() = default;

std::shared_ptr<CompositionBaseObject>
RecordingTrack::makeEmptyCopy(std::shared_ptr<CompositionBaseState> baseState) const {
    return makeModelObject<CompositionVistrelTrack>(compositionObjectsContainer(), std::move(baseState));
}

// --- The recording

void RecordingTrack::setMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry) {
    auto movie = std::make_shared<CompositionVistrelMovie>(entry);
    // Loading here makes the second load inside setMovie return at once when the package opened;
    // after a failure setMovie tries once more.
    movie->loadResources();
    setMovie(std::move(movie));
}

std::shared_ptr<CompositionMediaEntry> RecordingTrack::mediaEntry() const {
    return movie_ ? movie_->mediaEntry() : nullptr;
}

// The counterpart of addToUsageCounter(1). It leaves movie_ attached, so each call must be matched
// by one count up, or the entry is given up twice for one use.
void RecordingTrack::giveUpMediaEntry() {
    if (movie_ && movie_->mediaEntry())
        movie_->mediaEntry()->sharedManager().removedMediaEntry(movie_->mediaEntry());
}

// One use of the entry per attached movie: attaching counts one up, replacing or deleting one
// down, so a copy (which attaches its own movie) counts exactly once.
void RecordingTrack::setMovie(std::shared_ptr<CompositionVistrelMovie> movie) {
    // Passing the movie already attached leaves the usage count alone but still runs the rest,
    // which loadResources relies on. The old entry is given up before movie_ changes, because
    // giveUpMediaEntry reads it from there.
    if (movie != movie_) {
        giveUpMediaEntry();
        movie_ = std::move(movie);
        if (movie_ && movie_->mediaEntry()) movie_->mediaEntry()->addToUsageCounter(1);
    }
    if (!movie_) return;
    if (!movie_->loadResources()) logMessage("loading movie resources failed");
    const double movieDuration = movie_->duration();
    // Zero stands for an end not set yet. A 12 s recording on a new track gives 12 for both ends,
    // while an end already trimmed to 5 stays at 5.
    if (movieEndTime_ == 0) movieEndTime_ = movieDuration;
    if (endTime_ == 0) endTime_ = movieDuration;
    readMetadata();
}

// Needs movie_ to be set. After a failed load its recording is null, so the size becomes zero and
// the preparation receives a null pointer.
void RecordingTrack::readMetadata() {
    setSize(movie_->recordingDimensions());
    PreparedMouseMetadata prepared = prepareRecordingMouseMetadata(movie_->recording().get());
    // A style is supplied only when events were recorded and none is set, so a decoded or chosen
    // style survives a reload.
    if (prepared.hasRecordedEvents && !mouseVisualizationStyle())
        setMouseVisualization(defaultMouseVisualization());
    TrackMetadata lists;
    lists.mouseLocations = std::move(prepared.locations);
    lists.mouseClicks = std::move(prepared.clicks);
    lists.mouseWheelEvents = std::move(prepared.wheelEvents);
    lists.focusedWindowRects = std::move(prepared.focusRects);
    lists.mouseCursorImages = std::move(prepared.cursorImages);
    // The list is dereferenced unchecked: the preparation has to deliver a list object even when
    // it holds no locations.
    const bool hasLocations = !lists.mouseLocations->empty();
    setMetadata(lists);
    if (hasLocations) addPropertyName(mouseVisualizationPane);
    if (hasTriggeredStates()) {
        const PlistArray clicks = plistArrayOfClicks(*lists.mouseClicks);
        const PlistArray focus = plistArrayOfFocusRects(*lists.focusedWindowRects);
        // Event states keep the clicks and focus changes in property-list form, so they need them
        // again after each read. Both are set before the enter and leave events are recached;
        // other kinds of state are skipped.
        for (const auto& state : triggeredStates()) {
            auto* event = dynamic_cast<CompositionEventTriggeredState*>(state.get());
            if (!event) continue;
            event->setMouseEvents(clicks);
            event->setFocusEvents(focus);
            event->recacheMouseEnterLeaveEvents();
        }
    }
    // Runs after setMetadata and the choice of style, so that it sees the new lists and the style
    // now in effect.
    recacheMouseEventsToVisualize();
}

bool RecordingTrack::loadResources() {
    if (!movie_) return false;
    // setMovie fills in end times that are zero, so the track's own times are saved here and put
    // back afterwards. Without this a reload could change the range the user or the archive had
    // set.
    const double start = startTime_, end = endTime_;
    const double movieStart = movieStartTime_, movieEnd = movieEndTime_;
    const bool loaded = movie_->loadResources();
    // The same movie is attached again: the entry's usage count stays as it is, but size, pointer
    // lists and event states are refreshed.
    setMovie(movie_);
    setTrackIndex(trackIndex_);
    startTime_ = start;
    endTime_ = end;
    setMovieStartTimeMovieEndTime(movieStart, movieEnd);
    return loaded;
}

void RecordingTrack::reinitializeAfterPathChanged() {
    if (movie_) movie_->reinitializeAfterPathChanged();
    CompositionTrackObject::reinitializeAfterPathChanged();
}

void RecordingTrack::releaseAllCachedResources() {
    if (movie_) movie_->releaseCachedResources();
    CompositionTrackObject::releaseAllCachedResources();
}

void RecordingTrack::invalidate() {
    if (movie_) movie_->invalidate();
    CompositionTrackObject::invalidate();
}

void RecordingTrack::prepareForPlayBackAtTime(double globalTime) {
    // A time before the track begins is clamped to the first frame: global 3 s on a track starting
    // at 5 s prepares 0 s, not -2 s.
    if (movie_) movie_->prepareForPlayBackAtTime(std::max(0.0, globalTime - startTime()));
}

double RecordingTrack::duration() const {
    return movie_ ? movie_->longestTrackDuration() : 0.0;
}

Size RecordingTrack::originalSize() const {
    return movie_ ? movie_->recordingDimensions() : Size();
}

std::shared_ptr<VistrelRecording> RecordingTrack::underlyingRecording() const {
    return movie_ ? movie_->recording() : nullptr;
}

double RecordingTrack::recordingContentScale() const {
    const auto recording = underlyingRecording();
    return recording ? recording->recordingContentsScale() : 1.0;
}

std::string RecordingTrack::mediaPathForSerialization() const {
    const auto recording = underlyingRecording();
    return recording ? recording->path() : std::string();
}

std::shared_ptr<CompositionBaseTriggeredState> RecordingTrack::newTriggeredState(double start,
                                                                                 double end) const {
    return makeModelObject<CompositionEventTriggeredState>(start, end);
}

void RecordingTrack::setNoneAnimationStateFromTrackMatrix() {
    const Size recording = originalSize();
    CompositionObjectsContainer* container = compositionObjectsContainer();
    if (!container) return;
    const Size canvas = container->canvasSize();
    // Without both sizes there is nothing to fit; the frame stays as it is.
    if (!(recording.width > 0 && recording.height > 0 && canvas.width > 0 && canvas.height > 0)) return;
    // The larger ratio decides, so both sides fit. A 3840 × 2160 recording on a 1920 × 1200 canvas
    // gives max(1.8, 2) = 2 and a frame of 1920 × 1080. A recording smaller than the canvas gives
    // a factor below 1 and is enlarged.
    const double factor = std::max(recording.height / canvas.height, recording.width / canvas.width);
    auto* state = dynamic_cast<CompositionRectangularState*>(noneAnimationState().get());
    if (!state || !(factor > 0) || !std::isfinite(factor)) return;
    state->setRect(Rect(0, 0, size().width / factor, size().height / factor));
    invalidate();
}

void RecordingTrack::setMouseLocations(const TrackMetadata& lists,
                                       std::shared_ptr<MouseVisualization> style) {
    setMetadata(lists);
    setMouseVisualization(std::move(style));
    recacheMouseEventsToVisualize();
}

// --- Lifecycle

void RecordingTrack::awakeAfterUndelete() {
    // Takes back the use that prepareForDeletion gave up. This works because the deleted track
    // keeps its movie, and with it the entry.
    if (const auto entry = mediaEntry()) entry->addToUsageCounter(1);
    CompositionTrackObject::awakeAfterUndelete();
}

void RecordingTrack::prepareForDeletion() {
    removeObservers();
    giveUpMediaEntry();
    CompositionTrackObject::prepareForDeletion();
}

void RecordingTrack::copyValuesInto(CompositionBaseObject& base) const {
    CompositionTrackObject::copyValuesInto(base);
    auto* target = dynamic_cast<CompositionVistrelTrack*>(&base);
    if (!target) return;
    // The order matters. Attaching the copied movie reads the pointer data afresh and may fill in
    // end times, so the source's lists, style and movie range are set after it and win.
    if (movie_) target->setMovie(movie_->copy());
    target->setMouseLocations(metadata(), mouseVisualizationStyle());
    target->setMovieStartTimeMovieEndTime(movieStartTime_, movieEndTime_);
}

// --- Archive

void RecordingTrack::encodeWithCoder(KeyedArchiver& coder) const {
    CompositionTrackObject::encodeWithCoder(coder);
    if (mouseVisualizationStyle())
        coder.encodeObject("key_mouseVisualization", ArchivedValue(mouseVisualizationStyle()));
    // The pointer lists are not written here; they are read from the package again when
    // loadResources attaches the movie.
    if (movie_) coder.encodeObject("movie", ArchivedValue(movie_));
}

void RecordingTrack::initWithCoder(KeyedUnarchiver& coder) {
    CompositionTrackObject::initWithCoder(coder);
    setMouseVisualization(coder.decodeObjectOfClass<MouseVisualization>("key_mouseVisualization"));
    // Assigned directly instead of through setMovie: nothing is opened, counted or read during
    // decoding, so loadResources has to follow before the track can draw.
    movie_ = coder.decodeObjectOfClass<CompositionVistrelMovie>("movie");
}

// --- Drawing

namespace {

std::shared_ptr<CompositionEventTriggeredState> lastTrackEventState(const CompositionVistrelTrack& track,
                                                                    double m) {
    // The last state in the list decides. If that one is not an event-triggered state the answer
    // is null, even when an earlier one is.
    const TriggeredStateList states = track.triggeredStatesAtObjectTime(m);
    if (states.empty()) return nullptr;
    return std::dynamic_pointer_cast<CompositionEventTriggeredState>(states.back());
}

// How far a focus-highlight state is on at m (0 … 1); none once it has faded out after its end.
std::optional<float> focusHighlightStrength(const CompositionEventTriggeredState& state, double m) {
    const double zoomTime = std::isfinite(state.zoomTime()) && state.zoomTime() > 0 ? state.zoomTime() : 0.0;
    const double dEnd = m - state.endTime();
    // Written as a negated comparison so that a time that is not a number also ends here. For a
    // state from 10 to 14 s with a zoom time of 0.5 s, the strength is 0.5 at 9.75 s, 1 from 10 to
    // 14 s, 0.5 again at 14.25 s, and none at 14.6 s.
    if (!(dEnd <= zoomTime)) return std::nullopt;
    const double lead = state.startTime() - m;
    double f = 1.0;
    // A zoom time of zero or less switches at once.
    if (lead > 0)
        f = zoomTime > 0 ? 1.0 - lead / zoomTime : 0.0;
    else if (dEnd > 0)
        f = zoomTime > 0 ? 1.0 - dEnd / zoomTime : 0.0;
    if (!std::isfinite(f)) return std::nullopt;
    return std::clamp(float(f), 0.0f, 1.0f);
}

} // namespace

CIImage RecordingTrack::createImageAtTime(const ObjectImageRequest& request) {
    takeInvalidateCachedVersionNextRun();
    RecordingFrameCacheProvider* frames =
        request.renderer ? request.renderer->recordingFrameCaches() : nullptr;
    // Without the renderer's recording caches there is no fallback to the movie's still decoder;
    // the track simply draws nothing.
    if (!movie_ || !frames) return {};
    const double t = request.compositionTime;
    const double m = t - startTime();
    const BitmapImage frame = movie_->createImageAtTime(m, frames);
    if (frame.isEmpty()) return {};
    CIImage image = request.renderer->cachedAndUploadPixelBuffer(frame, *this);
    if (image.isNull() || image.isEmpty()) return {};

    const Size original = originalSize();
    // Kind 3 darkens the frame and lifts focused windows out of it. Of the other kinds, 1 and 5
    // leave the frame unchanged here and the rest may zoom it.
    if (const auto state = lastTrackEventState(*this, m); state && state->kind() == 3) {
        const std::optional<float> strength = focusHighlightStrength(*state, m);
        if (!strength) return scaledForRequest(image, request);
        const float f = *strength;
        std::vector<Rect> sources, targets;
        std::vector<float> alphas;
        bool valid = false;
        // Only the validity matters here; the rectangles come from the entries. Without a valid
        // focus the lists stay empty, yet the overlay below is still applied, so the frame is
        // darkened with nothing lifted.
        focusRectAtTime(m, &valid);
        if (valid) {
            if (const auto entries = focusEntriesValidAtTime(m)) {
                // The lifted rectangles u are measured in the track's size, the image in recording
                // pixels, and dividing by these ratios converts them. With a track 960 wide and a
                // recording 1920 wide, qx is 0.5 and an x of 100 becomes 200. The source rectangle
                // r is passed on unconverted.
                const float qx = float(size().width / original.width);
                const float qy = float(size().height / original.height);
                for (const FocusRectEntry& entry : *entries) {
                    float a = 0;
                    Rect r, u;
                    if (!focusedZoomTransformFromEntry(*this, entry, m, state->maximumZoomFactor(), size(),
                                                       &a, &r, &u, state->zoomTime()))
                        continue;
                    const Rect target(u.origin.x / qx, u.origin.y / qy, u.size.width / qx,
                                      u.size.height / qy);
                    // An entry whose target is not finite is left out on its own; the other
                    // windows are still lifted.
                    if (!std::isfinite(target.origin.x) || !std::isfinite(target.size.width) ||
                        !std::isfinite(target.origin.y) || !std::isfinite(target.size.height))
                        continue;
                    sources.push_back(r);
                    targets.push_back(target);
                    // The three lists run in parallel, so they are filled only after all checks
                    // have passed. The entry's own alpha is multiplied by the state's strength, so
                    // windows fade with the state.
                    alphas.push_back(a * f);
                }
            }
        }
        // The shade also scales with the strength: 0.5 when the state is fully on, 0.25 halfway
        // through its fade.
        image = imageByGeneratingOverlayOfRects(sources, targets, alphas, Color::deviceRGB(0, 0, 0, 1),
                                                0.5 * f, image);
    } else if (state && state->kind() != 1 && state->kind() != 5) {
        // The state is evaluated at media time m, but the track's rectangle is animated and is
        // read at global time t. Without a transform the frame stays as it is.
        if (const std::optional<AffineTransform> zoom =
                eventTransformForTime(*this, m, *state, rectForTime(t))) {
            // The zoomed picture covers the frame's own extent: what the zoom pushes beyond it is
            // cut away after the transform, which also keeps the edge pixels whole.
            const Rect extent = image.extent();
            image = image.imageByApplyingTransform(*zoom).imageByCroppingToRect(extent);
        }
    }
    return scaledForRequest(image, request);
}

CIImage RecordingTrack::scaledForRequest(const CIImage& image, const ObjectImageRequest& request) {
    if (request.xFactor == 1.0 && request.yFactor == 1.0f) return image;
    return imageScaledBy(image, request.xFactor, request.yFactor);
}

// There is no lower bound on the difference, so this also holds while the state runs. With an end
// at 14 s it is true at 12 s and at 14.5 s, and false at 14.6 s. The half second is fixed and does
// not follow the state's zoom time.
bool RecordingTrack::isInsideTriggeredStateAnimationAtTime(double m) const {
    const auto state = lastTrackEventState(*this, m);
    return state && state->kind() == 3 && m - state->endTime() <= 0.5;
}

// Makes the pointer travel with a lifted window by mapping that window's source rectangle to its
// target. It reads the same state, strength and entries as createImageAtTime, so changes to the
// lifting there have to be matched here.
AffineTransform RecordingTrack::additionalMouseTransformAtTime(double m) const {
    const auto state = lastTrackEventState(*this, m);
    if (!state || state->kind() != 3) return AffineTransform::identity();
    const std::optional<float> strength = focusHighlightStrength(*state, m);
    if (!strength) return AffineTransform::identity();
    bool valid = false;
    const Rect focus = focusRectAtTime(m, &valid);
    if (!valid) return AffineTransform::identity();
    std::optional<std::pair<Rect, Rect>> lifted;
    if (const auto entries = focusEntriesValidAtTime(m)) {
        // Only a window at full alpha and full strength counts, compared exactly with 1; during a
        // fade the pointer stays where it was recorded. If several qualify, the last one is used.
        for (const FocusRectEntry& entry : *entries) {
            float a = 0;
            Rect r, u;
            if (focusedZoomTransformFromEntry(*this, entry, m, state->maximumZoomFactor(), size(), &a, &r, &u,
                                              state->zoomTime()) &&
                a * *strength == 1.0f)
                lifted = std::make_pair(r, u);
        }
    }
    if (!lifted) return AffineTransform::identity();
    bool pointerValid = false;
    const Point pointer = mouseLocationAtTime(m, &pointerValid);
    // A pointer outside the focus rectangle is over the darkened part, which does not move, so it
    // gets no transform.
    if (!pointerValid || !focus.containsPoint(pointer)) return AffineTransform::identity();
    const Rect& r = lifted->first;
    const Rect& u = lifted->second;
    // The width alone gives the scale, and it is used for both axes, so the cursor is not
    // distorted.
    const float k = float(u.size.width / r.size.width);
    const Point c{r.origin.x + 0.5 * r.size.width, r.origin.y + 0.5 * r.size.height};
    // p goes to U's centre + k × (p − c).
    AffineTransform transform = scaleAtPointTransform(c, k, k);
    // The translation is divided by k because it takes effect before the scaling. With r = (100,
    // 100, 200 × 100) and u = (50, 50, 400 × 200), k is 2, c is (200, 150) and the translation is
    // (25, 0). A pointer at c then lands on (250, 150), the centre of u.
    transform.prepend(AffineTransform::translation((0.5 * u.size.width - c.x + u.origin.x) / k,
                                                   (0.5 * u.size.height - c.y + u.origin.y) / k));
    return isFiniteTransform(transform) ? transform : AffineTransform::identity();
}

std::vector<CIImage>
RecordingTrack::additionalImagesInObjectSpaceToDrawAboveImage(const ObjectImageRequest& request,
                                                              const CIImage& baseImage) {
    std::vector<CIImage> images =
        CompositionTrackObject::additionalImagesInObjectSpaceToDrawAboveImage(request, baseImage);
    const double t = request.compositionTime;
    CIImage cursor = mouseCursorAndEventImageAtTime(*this, t, request.renderer, request.backingScalingFactor);
    if (cursor.isNull()) return images;
    const double m = t - startTime();
    // The overlay was asked for at global time t, whereas these two methods take media time m. The
    // transform is the identity unless a window is fully lifted under the pointer.
    if (isInsideTriggeredStateAnimationAtTime(m))
        cursor = cursor.imageByApplyingTransform(additionalMouseTransformAtTime(m));
    images.push_back(std::move(cursor));
    return images;
}

BitmapImage RecordingTrack::imageAtTime(double globalTime) const {
    if (!movie_) return BitmapImage();
    // Uses the movie's own decoder, so it needs no renderer, and shows the plain frame without
    // state effects or pointer.
    return movie_->imageAtTime(globalTime - startTime());
}

std::vector<RecordingTrack::ThumbTile> RecordingTrack::thumbTiles(Size size, double pixelsPerSecond,
                                                                  Point origin, double scrubTime) const {
    std::vector<ThumbTile> tiles;
    const std::shared_ptr<VistrelRecording> recording = underlyingRecording();
    if (!recording) return tiles;
    const Size thumb = recording->thumbSize();
    const float tw = float(thumb.width), th = float(thumb.height);
    if (!(tw > 0 && th > 0) || !(pixelsPerSecond > 0) || !std::isfinite(pixelsPerSecond)) return tiles;
    // The scale comes from the whole-point height of the strip. A 160 × 90 thumbnail in a strip 45
    // high gives g = 0.5 and tiles of 80 × 45.
    const double g = std::floor(size.height) / double(th);
    const double w = std::round(double(tw) * g), h = std::round(g * double(th));
    if (!(w >= 1) || !(h >= 1) || !std::isfinite(origin.x) || !std::isfinite(size.width)) return tiles;
    // Tiles lie on a grid that starts at x = 0, not at origin.x, so they keep their places and
    // times while the strip scrolls. With tiles 80 wide, an origin of 100 and a width of 200, k0
    // is 1 and n is ceil(220 / 80) = 3: tiles at 80, 160 and 240 cover 100 to 300.
    const double k0 = std::floor(origin.x / w);
    const double n = std::ceil(((origin.x - k0 * w) + size.width) / w);
    // A strip wider than any screen is a caller's mistake, not a reason to loop for ever.
    if (!(n >= 0) || n > 100000) return tiles;
    for (double k = k0; k < k0 + n; ++k) {
        const double x = k * w;
        double time = x / pixelsPerSecond;
        // A tile normally shows the time at its left edge. At 40 points per second the tile from
        // 80 to 160 spans 2 to 4 s and shows 2 s, but a scrub time of 3 s replaces that. A scrub
        // time exactly on an edge needs no replacement, since the tile starting there already
        // shows it.
        if (scrubTime > 0 && x / pixelsPerSecond < scrubTime && scrubTime < (x + w) / pixelsPerSecond)
            time = scrubTime;
        tiles.push_back(ThumbTile{time, Rect(x, origin.y, w, h)});
    }
    return tiles;
}

void RecordingTrack::drawThumbs(GraphicsContext& context, Size size, double pixelsPerSecond, Point origin,
                                double scrubTime) const {
    const std::shared_ptr<VistrelRecording> recording = underlyingRecording();
    if (!recording) return;
    const Size thumb = recording->thumbSize();
    const int tw = int(thumb.width), th = int(thumb.height);
    context.saveGState();
    for (const ThumbTile& tile : thumbTiles(size, pixelsPerSecond, origin, scrubTime)) {
        const std::vector<std::uint8_t> bytes = recording->thumbnailDataAtTime(tile.time);
        // The size check keeps the copy below inside the stored bytes. Leaving the loop rather
        // than returning makes sure restoreGState is still reached.
        if (bytes.empty() || bytes.size() < std::size_t(tw) * std::size_t(th) * 4) break;
        // B, G, R and an unused byte, top row first.
        Bitmap bitmap(tw, th, Bitmap::AlphaInfo::NoneSkipFirst);
        // Copied row by row because the source rows are packed at tw × 4 bytes, while the bitmap
        // has a row length of its own.
        for (int y = 0; y < th; ++y) {
            const std::uint8_t* from = bytes.data() + std::size_t(y) * std::size_t(tw) * 4;
            std::uint8_t* to = bitmap.data() + std::size_t(y) * bitmap.bytesPerRow();
            for (int x = 0; x < tw; ++x) {
                to[x * 4 + 0] = from[x * 4 + 0];
                to[x * 4 + 1] = from[x * 4 + 1];
                to[x * 4 + 2] = from[x * 4 + 2];
                to[x * 4 + 3] = 255;
            }
        }
        const Rect& r = tile.rect;
        context.drawImage(r, bitmap);
        context.setLineWidth(1.0);
        auto edge = [&context](Point from, Point to, const Color& color) {
            BezierPath line;
            line.moveTo(from);
            line.lineTo(to);
            context.setStrokeColor(color);
            context.stroke(line);
        };
        const Color dark = Color::deviceRGB(0, 0, 0, 0.6), light = Color::deviceRGB(1, 1, 1, 0.6);
        edge(Point{r.minX(), r.minY()}, Point{r.maxX(), r.minY()}, dark);
        edge(Point{r.minX(), r.minY()}, Point{r.minX(), r.maxY()}, dark);
        edge(Point{r.minX(), r.maxY()}, Point{r.maxX(), r.maxY()}, light);
        edge(Point{r.maxX(), r.minY()}, Point{r.maxX(), r.maxY()}, light);
    }
    context.restoreGState();
}

} // namespace vtl
