#include "snippets/SnippetLayouterFocusZoom.h"

#include "drawing/GeometryFunctions.h"
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionRectangularState.h"
#include "model/MediaTrackCapability.h"
#include "objects/CompositionShapeObject.h"
#include "platform/foundation/Log.h"

#include <array>
#include <cmath>

namespace vtl {

namespace {

constexpr const char* focusBlurEffect = "CIGaussianBlur";
constexpr const char* focusBlurRadius = "inputRadius";
constexpr double focusRampSeconds = 0.25;
// The last keyframes stand just inside the end so the objects show them.
constexpr double focusEndInsetSeconds = 0.01;
constexpr float focusDarkness = 0.5f;
constexpr float focusBlurRadiusValue = 10;

EffectEntry focusBlurEntry() {
    return EffectEntry{{"name", PropertyList(std::string(focusBlurEffect))}};
}

// Offsets from the start of the four keyframes: flying out, out, flying back, back.
std::array<double, 4> focusKeyframeOffsets(double durationSeconds) {
    return {0, focusRampSeconds, durationSeconds - focusRampSeconds, durationSeconds - focusEndInsetSeconds};
}

constexpr float focusBlurRadii[4] = {0, focusBlurRadiusValue, focusBlurRadiusValue, 0};

// The blur's values at one keyframe: the filter's defaults with the radius, and on the last the
// marker that ends the effect there.
PlistDictionary focusBlurValues(CompositionBaseObject& object, float radius, bool ends) {
    const std::shared_ptr<CompositionBaseState> scratch = object.newStateOfStateClass();
    scratch->setUndoDisabled(true);
    const EffectEntry blur = focusBlurEntry();
    scratch->addEffect(blur);
    object.setDefaultValuesForEffectInState(blur, *scratch);
    scratch->setFloatForEffectNamed(radius, focusBlurEffect, focusBlurRadius);
    if (auto* rectangular = dynamic_cast<CompositionRectangularState*>(scratch.get()); rectangular && ends)
        rectangular->setEndMarker(true, focusBlurEffect);
    const PlistDictionary* values = scratch->effectValuesForEffectNamed(focusBlurEffect);
    return values ? *values : PlistDictionary{};
}

// Whether the blur may go into a keyframe the object already has near its time.
enum class BlurKeyframe { New, JoinNearby };

// Puts the blur on the object at an object time: into a keyframe within the loose tolerance when
// joining is allowed (every change undoable), else into a new keyframe that carries only the blur.
std::shared_ptr<CompositionBaseState> addFocusBlur(CompositionBaseObject& object, double objectTime,
                                                   float radius, bool ends, BlurKeyframe keyframe) {
    const EffectEntry blur = focusBlurEntry();
    const PlistDictionary values = focusBlurValues(object, radius, ends);
    std::shared_ptr<CompositionBaseState> nearby;
    if (keyframe == BlurKeyframe::JoinNearby)
        for (const auto& candidate : object.states())
            if (std::abs(candidate->time() - objectTime) <= stateTimeTolerance &&
                (!nearby || std::abs(candidate->time() - objectTime) < std::abs(nearby->time() - objectTime)))
                nearby = candidate;
    if (nearby) {
        PlistDictionary all = nearby->effectValues();
        all.set(focusBlurEffect, PropertyList(values));
        nearby->setEffectValues(all);
        nearby->addEffect(blur);
        return nearby;
    }
    const std::shared_ptr<CompositionBaseState> state =
        object.createNewStateForTime(objectTime, NewStateValues::Empty);
    if (!state) return nullptr;
    const bool undoWasDisabled = state->undoDisabled();
    state->setUndoDisabled(true);
    state->disableAllAnimationProperties();
    state->setTime(objectTime);
    state->addEffect(blur);
    state->setEffectValues(PlistDictionary{{focusBlurEffect, PropertyList(values)}});
    state->setUndoDisabled(undoWasDisabled);
    object.addNewState(state);
    return state;
}

std::shared_ptr<CompositionShapeObject> makeFocusShape(double startSeconds, double endSeconds) {
    auto shape = makeModelObject<CompositionShapeObject>(static_cast<CompositionObjectsContainer*>(nullptr),
                                                         static_cast<std::int32_t>(ShapeKind::Rectangle));
    shape->setUndoDisabled(true);
    logIfFailed(TimelineModel::placeNew(*shape, startSeconds, endSeconds), "Snippet");
    return shape;
}

} // namespace

Rect SnippetLayouterFocusZoom::zoomedRect(const Rect& chosen, Size canvas, double spaceToUse) {
    const double margin = (1 - spaceToUse) / 2;
    const Rect middle{{margin * canvas.width, margin * canvas.height},
                      {spaceToUse * canvas.width, spaceToUse * canvas.height}};
    // The whole chosen part shows: it is fitted, not cropped to fill.
    return rectInRectWithOptions(RectInRectAspectFit, chosen, middle);
}

void SnippetLayouterFocusZoom::setTrack(const std::shared_ptr<CompositionBaseObject>& track) {
    ignoreObservations_ = true;
    // The zoomed picture is a copy of the track, so another track needs new objects.
    if (track != track_) dropObjects();
    adoptTrack(track);
    spaceToUse_ = defaultSpaceToUse;
    ignoreObservations_ = false;
    relayoutSnippet();
}

ObjectList SnippetLayouterFocusZoom::objects() const {
    ObjectList list{track_, darken_, zoom_, mask_};
    std::erase(list, nullptr);
    return list;
}

ObjectList SnippetLayouterFocusZoom::objectsNotToDrawWhileConfiguringKey(const std::string& key) const {
    if (key != rectKey || !zoom_) return {};
    return {darken_, mask_, zoom_};
}

std::array<std::shared_ptr<CompositionRectangularObject>, 3> SnippetLayouterFocusZoom::madeObjects() const {
    return {darken_, mask_, zoom_};
}

void SnippetLayouterFocusZoom::makeObjects(double startSeconds) {
    auto zoom = std::dynamic_pointer_cast<CompositionRectangularObject>(track_->copy());
    if (!zoom) return;
    const double endSeconds = startSeconds + duration_;
    darken_ = makeFocusShape(startSeconds, endSeconds);
    darken_->setColor(RGBAColor::device(0, 0, 0, 1), startSeconds);
    darken_->setRect(trackRectAt(*track_, startSeconds), startSeconds);
    darken_->setDrawsShadow(false, startSeconds);
    mask_ = makeFocusShape(startSeconds, endSeconds);
    mask_->setRect(rect_, startSeconds);
    zoom_ = zoom;
    zoom_->setUndoDisabled(true);
    zoom_->setContainerTrack(nullptr);
    // The zoomed part stays sharp while the track behind it blurs.
    zoom_->removeEffect(CompositionBaseState::groupNameForEffect(focusBlurEffect));
    for (const auto& object : madeObjects()) {
        container_->addObject(object);
        object->enableAnimations();
    }
    zoom_->setMaskObject(mask_);
    mask_->setMaskForObject(zoom_);
}

void SnippetLayouterFocusZoom::dropObjects() {
    cleanUp();
    for (const auto& object : madeObjects())
        if (object && container_ && container_->containsObject(object.get()))
            container_->removeObject(object.get());
    darken_.reset();
    mask_.reset();
    zoom_.reset();
}

void SnippetLayouterFocusZoom::revertToOriginal() {
    for (const auto& object : madeObjects())
        if (object) object->removeAllStates();
    removeBlur();
}

void SnippetLayouterFocusZoom::removeBlur() {
    const bool blurred = !inserted_.empty();
    SnippetKeyedLayouter::revertToOriginal();
    if (blurred && track_) track_->recacheNamesOfAllUsedEffects();
}

void SnippetLayouterFocusZoom::relayoutSnippet() {
    if (ignoreObservations_ || !container_ || !track_) return;
    const double s = startTime_;
    const double d = duration_;
    const Rect r = rect_;
    if (d <= 0 || r.size.width <= 0 || r.size.height <= 0) {
        revertToOriginal();
        return;
    }
    const Rect zoomed = zoomedRect(r, container_->canvasSize(), spaceToUse_);
    const Rect a = trackRectAt(*track_, s);
    const Rect aZoomed = transformFromRectToRect(r, zoomed).applyToRect(a);
    if (!zoom_) makeObjects(s);
    if (!zoom_) return;
    revertToOriginal();

    const double e = s + d;
    logIfFailed(TimelineModel::placeNew(*darken_, s, e), "Snippet");
    logIfFailed(TimelineModel::placeNew(*mask_, s, e), "Snippet");
    if (MediaTrackCapability* media = zoom_->asMediaTrack()) {
        media->setMovieStartTime(s - zoom_->startTime());
        media->setMovieEndTime(e - zoom_->startTime());
    }
    const std::array<double, 4> offsets = focusKeyframeOffsets(d);
    const Rect maskRects[4] = {r, zoomed, zoomed, r};
    const Rect zoomRects[4] = {a, aZoomed, aZoomed, a};
    const float darkness[4] = {0, focusDarkness, focusDarkness, 0};
    darken_->setRect(a, s);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        mask_->setRect(maskRects[i], s + offsets[i]);
        zoom_->setRect(zoomRects[i], s + offsets[i]);
        darken_->setOpacityForExactTime(darkness[i], s + offsets[i]);
    }

    // The blur stands where OK will put it on the document's track, relative to the track's start.
    const double objectStart = s - track_->startTime();
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (auto state = addFocusBlur(*track_, objectStart + offsets[i], focusBlurRadii[i],
                                      i + 1 == offsets.size(), BlurKeyframe::New))
            inserted_.push_back(state);
    }
    track_->recacheNamesOfAllUsedEffects();
}

void SnippetLayouterFocusZoom::willStartConfigurationForKey(const std::string& key) {
    SnippetKeyedLayouter::willStartConfigurationForKey(key);
    if (key == rectKey) removeBlur();
}

void SnippetLayouterFocusZoom::cleanUp() {
    if (zoom_) zoom_->setMaskObject(nullptr);
    if (mask_) mask_->setMaskForObject(nullptr);
}

Status SnippetLayouterFocusZoom::applyStatesToObjectAndFinalize(CompositionBaseObject& object) {
    CompositionObjectsContainer* document = object.compositionObjectsContainer();
    if (!document) return fail("The video track of the zoom focus is no longer in the composition.");
    if (!zoom_ || duration_ <= 0) return fail("The zoom focus has nothing laid out to add.");
    // The copy's blur only showed the sheet what OK does to the track.
    removeBlur();
    // The document gets copies made within OK: undoing it then gives back exactly what was there,
    // the uses of the recording's media included, and the sheet keeps its own objects.
    added_.clear();
    for (const auto& shown : madeObjects()) {
        auto copy = std::dynamic_pointer_cast<CompositionRectangularObject>(shown->copy());
        if (!copy) return fail("The zoom focus could not be copied into the composition.");
        copy->setName(shown->name());
        copy->setUndoDisabled(false);
        document->addObjectAndAssignFreeTrackID(copy, TrackAssignment::FreeTrack);
        if (!document->containsObject(copy.get()))
            return fail("The zoom focus could not be added to the composition.");
        copy->setObjectsContainer(document);
        added_.push_back(copy);
    }
    document->establishMaskRelation(added_[1], added_[2]);

    object.enableAnimations();
    const std::array<double, 4> offsets = focusKeyframeOffsets(duration_);
    const double objectStart = startTime_ - object.startTime();
    for (std::size_t i = 0; i < offsets.size(); ++i)
        // A keyframe the track already has this close takes the blur instead of getting a twin.
        if (!addFocusBlur(object, objectStart + offsets[i], focusBlurRadii[i], i + 1 == offsets.size(),
                          BlurKeyframe::JoinNearby))
            return fail("The blur of the zoom focus could not be added to the video track.");
    object.recacheNamesOfAllUsedEffects();
    return {};
}

} // namespace vtl
