// Animated attributes of CompositionRectangularObject: defaults, the blended getters, the setters
// that edit or create keyframes, the scaling derived from the natural size, keyframe filling and
// the transforms.

#include "objects/CompositionRectangularObject.h"

#include "drawing/GeometryFunctions.h"
#include "model/CompositionObjectsContainer.h"
#include "model/EffectFilterDescriptions.h"
#include "model/TimingCurves.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SinglePrecision.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

using Object = CompositionRectangularObject;
using State = CompositionRectangularState;

// The group names as strings made once: the per-frame reads pass them without allocating.
const std::string& rectGroup() {
    // The function-local static is built on the first call, and C++ makes that initialisation safe
    // when several threads arrive at once. The returned reference stays valid until the program
    // ends. The three functions below follow the same pattern.
    static const std::string name = groupRectOrScaling;
    return name;
}
const std::string& opacityGroup() {
    static const std::string name = groupOpacity;
    return name;
}
const std::string& rotationGroup() {
    static const std::string name = groupRotation;
    return name;
}
const std::string& frameGroup() {
    static const std::string name = groupFrame;
    return name;
}

// Stands in for the canvas when applyDefaults runs on an object that has no container to ask.
constexpr Size defaultCanvasSize{1280, 720};

// Linear blend: 10 and 30 at progress 0.25 give 15. Progress is not clamped here, so a value
// outside 0 to 1 would carry the result past the two ends.
double mix(double from, double to, double progress) {
    return from + (to - from) * progress;
}

// The four components blend one by one, but deviceRGB is taken from the first colour, even at
// progress 1, where the components equal those of the second.
RGBAColor blendColors(const RGBAColor& a, const RGBAColor& b, double progress) {
    return RGBAColor{mix(a.red, b.red, progress), mix(a.green, b.green, progress),
                     mix(a.blue, b.blue, progress), mix(a.alpha, b.alpha, progress), a.deviceRGB};
}

// Setters keep the object as it was when a value is not a number or infinite.
bool refusesNonFinite(std::initializer_list<double> values, const char* what) {
    // One bad value refuses the whole set, and the log gets a single message for the first one
    // found. Callers return at once on true. A NaN stored in a keyframe would otherwise spread
    // through mix into the blended values on both sides of it.
    for (double value : values) {
        if (!std::isfinite(value)) {
            logMessage(std::string("Refused a value that is not a finite number for ") + what + ".");
            return true;
        }
    }
    return false;
}

// Guards the divisions by a natural size or a scaling factor below. Zero, NaN and infinity are
// refused; a negative length passes.
bool isUsableLength(double length) {
    return std::isfinite(length) && length != 0;
}

} // namespace

// Built once and shared by all objects of the class. Of these keys only timeCantManuallyBeSet is
// registered with property; the others go through the undoable variants.
const ModelKeyTable<CompositionRectangularObject>& Object::keyValueTable() {
    static const auto table =
        ModelKeyTable<Object>()
            .undoable("fromTransition", &Object::fromTransition, &Object::setFromTransition)
            .undoable("toTransition", &Object::toTransition, &Object::setToTransition)
            .undoableToMany("namesOfAllUsedEffects", &Object::countOfNamesOfAllUsedEffects,
                            &Object::objectInNamesOfAllUsedEffectsAtIndex,
                            &Object::insertObjectInNamesOfAllUsedEffectsAtIndex,
                            &Object::removeObjectFromNamesOfAllUsedEffectsAtIndex)
            .undoable("usesGlobalShadow", &Object::usesGlobalShadow, &Object::setUsesGlobalShadow)
            .property("timeCantManuallyBeSet", &Object::timeCantManuallyBeSet,
                      &Object::setTimeCantManuallyBeSet);
    return table;
}

// No defaults are set during construction. They wait for didConstruct because setRect is virtual,
// and a call from a constructor would not reach a subclass's override.
Object::CompositionRectangularObject(CompositionObjectsContainer* container)
    : ModelKeyCoding(container) {}

Object::CompositionRectangularObject(CompositionObjectsContainer* container,
                                     std::shared_ptr<CompositionBaseState> baseState)
    : ModelKeyCoding(container, std::move(baseState)) {}

// The test is made before the base class runs, so it sees the object as the constructor left it.
// An object that already has a none-animation state, or that waits for its archive, must not have
// its values overwritten by defaults.
void Object::didConstruct() {
    const bool isNew = noneAnimationState() == nullptr && !defaultsAwaitArchive();
    CompositionBaseObject::didConstruct();
    if (isNew) applyDefaults();
    // One observation for the four times, ended with the object, which owns it: an object read
    // from a document by the thousand pays for one registration, not four.
    static const int ownTimesContext = 0;
    // The address of the static is the context, so it is the same for every object. The callback
    // captures this without owning it, which is why the observation must not outlive the object.
    addObserver({"startTime", "endTime", "movieStartTime", "movieEndTime"}, KeyValueObservingOptions::none,
                &ownTimesContext, [this](const KeyValueChange&) { ownTimesChanged(); });
}

// The defaults land in the none-animation state (animation is off). A new object is not part of
// the composition yet, so they register no undo.
void Object::applyDefaults() {
    // The earlier setting is saved and put back at the end, so a caller that had already switched
    // undo off finds it still off afterwards.
    const bool wasDisabled = undoDisabled();
    CompositionUndoObject::setUndoDisabled(true);
    const CompositionObjectsContainer* container = compositionObjectsContainer();
    const Size canvas = container ? container->canvasSize() : defaultCanvasSize;
    // The time argument 0 has no influence while animation is off, because writeAttribute then
    // goes straight to the none-animation state. Opacity and corner radius are not set here and
    // keep whatever a new state starts with.
    setRect(Rect(0, 0, canvas.width, canvas.height), 0);
    setRotation(0, 0);
    setShadowAngle(180, 0);
    setShadowColor(defaultShadowColor(), 0);
    setShadowDistance(5, 0);
    setShadowOpacity(0.5f, 0);
    setShadowRadius(5, 0);
    setFrameColor(defaultFrameColor(), 0);
    setFrameThickness(5, 0);
    setDrawsFrame(false, 0);
    setDrawsShadow(false, 0);
    CompositionUndoObject::setUndoDisabled(wasDisabled);
}

// The getters and writeAttribute cast states to CompositionRectangularState. A subclass that
// returns its own state class must derive it from that one, or its values are neither read nor
// written by the code here.
std::shared_ptr<CompositionBaseState> Object::newStateOfStateClass() {
    return makeModelObject<CompositionRectangularState>(this);
}

// --- Reading

Object::Bracket Object::bracketAt(double compositionTime, const std::string& group) const {
    // Keyframe times count from the object's start, so the start is subtracted for the lookup. The
    // result holds plain pointers into the state list, so callers keep statesLock for as long as
    // they use them. A null from means there is nothing to read, a null to means the value of from
    // holds unblended.
    Bracket result;
    const GroupBracket found = bracketForAttributeGroup(compositionTime - startTime(), group);
    result.from = dynamic_cast<const State*>(found.from);
    if (!result.from) {
        // No keyframes (or a keyframe of another class in a damaged archive): the none-animation state.
        result.from = dynamic_cast<const State*>(noneAnimationState().get());
        return result;
    }
    result.to = dynamic_cast<const State*>(found.to);
    if (!result.to) return result;
    // The earlier keyframe's curve governs the stretch to the next one.
    const double start = startTime();
    // The keyframe times are turned back into composition times here. With a start of 10,
    // keyframes at 2 and 6 and a composition time of 13, the lookup used 3 and this call gets 13,
    // 12 and 16.
    result.progress = animationProgressFromTimes(result.from->animationTimingKind(), compositionTime,
                                                 start + result.from->time(), start + result.to->time());
    return result;
}

// Value is a pointer to a State getter, so one body serves every float attribute. The lock covers
// both the lookup and the reads through its pointers. Blending is done in double and narrowed to
// float only at the end.
template <typename Value>
float Object::blendedFloat(double compositionTime, const std::string& group, Value value,
                           float fallback) const {
    RecursiveMutexLock lock(statesLock());
    const Bracket b = bracketAt(compositionTime, group);
    if (!b.from) return fallback;
    const double a = (b.from->*value)();
    if (!b.to) return static_cast<float>(a);
    return static_cast<float>(mix(a, (b.to->*value)(), b.progress));
}

// A state may hold no colour. If the earlier one has none, the fallback is used; if the later one
// has none, the earlier colour simply holds instead of fading towards the default.
RGBAColor Object::blendedColor(double compositionTime, const std::string& group,
                               const std::optional<RGBAColor>& (State::*value)() const,
                               const RGBAColor& fallback) const {
    RecursiveMutexLock lock(statesLock());
    const Bracket b = bracketAt(compositionTime, group);
    if (!b.from) return fallback;
    const RGBAColor a = (b.from->*value)().value_or(fallback);
    if (!b.to) return a;
    return blendColors(a, (b.to->*value)().value_or(a), b.progress);
}

// A switch cannot be blended, so the earlier keyframe decides until the next one is reached.
// Without any state the answer is false.
bool Object::firstFoundFlag(double compositionTime, const std::string& group,
                            bool (State::*value)() const) const {
    RecursiveMutexLock lock(statesLock());
    const Bracket b = bracketAt(compositionTime, group);
    return b.from && (b.from->*value)();
}

// All four components come from one lookup under one lock, so they belong to the same moment. For
// example, x from 0 to 100 and width from 200 to 400 at progress 0.5 give x 50 and width 300.
Rect Object::rectForTime(double compositionTime) const {
    RecursiveMutexLock lock(statesLock());
    const Bracket b = bracketAt(compositionTime, rectGroup());
    if (!b.from) return Rect();
    const Rect a = b.from->rect();
    if (!b.to) return a;
    const Rect c = b.to->rect();
    const double p = b.progress;
    return Rect(mix(a.origin.x, c.origin.x, p), mix(a.origin.y, c.origin.y, p),
                mix(a.size.width, c.size.width, p), mix(a.size.height, c.size.height, p));
}

float Object::xPositionForTime(double compositionTime) const {
    return blendedFloat(compositionTime, rectGroup(), &State::xPosition, 0.0f);
}

float Object::yPositionForTime(double compositionTime) const {
    return blendedFloat(compositionTime, rectGroup(), &State::yPosition, 0.0f);
}

// The fallback is 1 here, not 0 as for the other floats, so an object without a usable state
// counts as fully opaque rather than invisible.
float Object::opacityForTime(double compositionTime) const {
    return blendedFloat(compositionTime, opacityGroup(), &State::opacity, 1.0f);
}

float Object::rotationForTime(double compositionTime) const {
    return blendedFloat(compositionTime, rotationGroup(), &State::rotation, 0.0f);
}

float Object::frameThicknessForTime(double compositionTime) const {
    return blendedFloat(compositionTime, frameGroup(), &State::frameThickness, 0.0f);
}

RGBAColor Object::frameColorForTime(double compositionTime) const {
    return blendedColor(compositionTime, frameGroup(), &State::frameColor, defaultFrameColor());
}

bool Object::drawsFrameAtTime(double compositionTime) const {
    return firstFoundFlag(compositionTime, frameGroup(), &State::drawsFrame);
}

// The global shadow replaces the object's own only if there is a container to supply it; otherwise
// the object's keyframes are used. The same rule holds for the four shadow getters below and must
// stay in step with frameGroupValuesAt. The shadow has no group of its own: its values are
// keyframed in the frame group.
RGBAColor Object::shadowColorForTime(double compositionTime) const {
    if (usesGlobalShadow_) {
        if (const CompositionObjectsContainer* container = compositionObjectsContainer())
            return container->globalShadowColor();
    }
    return blendedColor(compositionTime, frameGroup(), &State::shadowColor, defaultShadowColor());
}

float Object::shadowOpacityForTime(double compositionTime) const {
    if (usesGlobalShadow_) {
        if (const CompositionObjectsContainer* container = compositionObjectsContainer())
            return container->globalShadowOpacity();
    }
    return blendedFloat(compositionTime, frameGroup(), &State::shadowOpacity, 0.0f);
}

float Object::shadowRadiusForTime(double compositionTime) const {
    if (usesGlobalShadow_) {
        if (const CompositionObjectsContainer* container = compositionObjectsContainer())
            return container->globalShadowRadius();
    }
    return blendedFloat(compositionTime, frameGroup(), &State::shadowRadius, 0.0f);
}

float Object::shadowDistanceForTime(double compositionTime) const {
    if (usesGlobalShadow_) {
        if (const CompositionObjectsContainer* container = compositionObjectsContainer())
            return container->globalShadowDistance();
    }
    return blendedFloat(compositionTime, frameGroup(), &State::shadowDistance, 0.0f);
}

float Object::shadowAngleForTime(double compositionTime) const {
    if (usesGlobalShadow_) {
        if (const CompositionObjectsContainer* container = compositionObjectsContainer())
            return container->globalShadowAngle();
    }
    return blendedFloat(compositionTime, frameGroup(), &State::shadowAngle, 0.0f);
}

// The global shadow does not decide this. Whether a shadow is drawn stays the object's own
// keyframed choice even when its look comes from the container.
bool Object::drawsShadowAtTime(double compositionTime) const {
    return firstFoundFlag(compositionTime, frameGroup(), &State::drawsShadow);
}

// Reads the whole frame group with a single lookup instead of one for each getter. The two lambdas
// repeat the rules of blendedFloat and blendedColor, so a change to fallbacks or blending there
// has to be made here as well.
Object::FrameGroupValues Object::frameGroupValuesAt(double compositionTime) const {
    FrameGroupValues values;
    RecursiveMutexLock lock(statesLock());
    const Bracket b = bracketAt(compositionTime, frameGroup());
    const auto blended = [&](auto value, float fallback) -> float {
        if (!b.from) return fallback;
        const double a = (b.from->*value)();
        if (!b.to) return static_cast<float>(a);
        return static_cast<float>(mix(a, (b.to->*value)(), b.progress));
    };
    const auto color = [&](const std::optional<RGBAColor>& (State::*value)() const,
                           const RGBAColor& fallback) {
        if (!b.from) return fallback;
        const RGBAColor a = (b.from->*value)().value_or(fallback);
        if (!b.to) return a;
        return blendColors(a, (b.to->*value)().value_or(a), b.progress);
    };
    values.frameColor = color(&State::frameColor, defaultFrameColor());
    values.frameThickness = blended(&State::frameThickness, 0.0f);
    // This is the radius as stored, not yet limited. cornerRadiusForTime and pictureListValuesFrom
    // apply limitedCornerRadius themselves, the latter to the value gathered here.
    values.cornerRadius = blended(&State::cornerRadius, 0.0f);
    values.drawsFrame = b.from && b.from->drawsFrame();
    values.drawsShadow = b.from && b.from->drawsShadow();
    // Null both when the object uses its own shadow and when there is no container, so both cases
    // take the branch that reads the keyframes.
    const CompositionObjectsContainer* container =
        usesGlobalShadow_ ? compositionObjectsContainer() : nullptr;
    if (container) {
        values.shadowColor = container->globalShadowColor();
        values.shadowOpacity = container->globalShadowOpacity();
        values.shadowRadius = container->globalShadowRadius();
        values.shadowDistance = container->globalShadowDistance();
        values.shadowAngle = container->globalShadowAngle();
    } else {
        values.shadowColor = color(&State::shadowColor, defaultShadowColor());
        values.shadowOpacity = blended(&State::shadowOpacity, 0.0f);
        values.shadowRadius = blended(&State::shadowRadius, 0.0f);
        values.shadowDistance = blended(&State::shadowDistance, 0.0f);
        values.shadowAngle = blended(&State::shadowAngle, 0.0f);
    }
    return values;
}

namespace {

// The radius the frame group holds, limited by half the scaled rectangle's sides.
float limitedCornerRadius(float radius, const Rect& rect, double xScaling, double yScaling) {
    // The smallest of three values wins. A rect of 200 by 100 with both factors at 0.5 gives
    // limits of 50 by width and 25 by height, so a radius of 40 becomes 25.
    const float byHeight = roundedToFloat(yScaling * (rect.size.height / 2));
    const float byWidth = roundedToFloat(xScaling * (rect.size.width / 2));
    return std::min({radius, byHeight, byWidth});
}

} // namespace

float Object::cornerRadiusForTime(double compositionTime) const {
    return limitedCornerRadius(blendedFloat(compositionTime, frameGroup(), &State::cornerRadius, 0.0f),
                               rectForTime(compositionTime), xScalingFactorForTime(compositionTime),
                               yScalingFactorForTime(compositionTime));
}

// The caller passes in the rect, rotation and frame values it has already looked up, so they are
// not searched again. Opacity and the scaling factors are still read here, at the time of the
// request.
PictureListValues Object::pictureListValuesFrom(const ObjectImageRequest& request, const Rect& rect,
                                                float rotation, const FrameGroupValues& frame) const {
    const double t = request.compositionTime;
    PictureListValues v;
    v.xFactor = request.xFactor;
    v.yFactor = request.yFactor;
    v.rect = rect;
    v.rotation = rotation;
    v.cornerRadius =
        limitedCornerRadius(frame.cornerRadius, rect, xScalingFactorForTime(t), yScalingFactorForTime(t));
    v.frameImageSize = frameImageSizeAtTime(t, request.xFactor, request.yFactor);
    v.drawsFrame = frame.drawsFrame;
    // Without a frame the thickness keeps the default of PictureListValues, whatever the keyframes
    // hold. The shadow values, by contrast, are copied even when no shadow is drawn.
    if (v.drawsFrame) v.frameThickness = frame.frameThickness;
    v.drawsShadow = frame.drawsShadow;
    v.shadowColor = frame.shadowColor;
    v.shadowOpacity = frame.shadowOpacity;
    v.shadowRadius = frame.shadowRadius;
    v.shadowAngle = frame.shadowAngle;
    v.shadowDistance = frame.shadowDistance;
    v.opacity = opacityForTime(t);
    v.alwaysOpaque = isAlwaysCompletelyOpaque();
    return v;
}

// --- Writing

template <typename Write>
void Object::writeAttribute(double compositionTime, const std::string& group, Lookup lookup, NewKeyframe fill,
                            Write&& write) {
    // Refused before a keyframe is made for it.
    if (refusesChanges(group)) return;
    // With animation on, the value goes into a keyframe found at this time or into a new one; with
    // animation off, it goes into the none-animation state and the time plays no part. Keyframes
    // are looked up in object time, while the filling below takes composition time.
    if (isAnimationEnabled()) {
        const double time = compositionTime - startTime();
        std::shared_ptr<CompositionBaseState> found = stateForWritingAttributeGroupAtTime(
            time, lookup == Lookup::Exact ? TimeTolerance::Exact : TimeTolerance::Loose, group);
        if (auto* state = dynamic_cast<State*>(found.get())) {
            write(*state);
        } else {
            // Reached when no keyframe was found, and also when the one found is not a
            // CompositionRectangularState. The new state stays outside the list until addNewState,
            // so the interpolated reads that fill it cannot pick it up as one of their own
            // neighbours.
            std::shared_ptr<CompositionBaseState> created = createNewStateForTime(
                time, group,
                fill == NewKeyframe::Interpolated ? NewStateValues::Interpolated : NewStateValues::Empty);
            auto* fresh = dynamic_cast<State*>(created.get());
            if (!fresh) return;
            if (fill == NewKeyframe::EmptyThenFilled)
                fillStateWithInterpolatedValuesForTime(*fresh, compositionTime);
            // The write must follow the filling, which would otherwise replace the new value with
            // the interpolated one. It comes before addNewState, so the keyframe is complete when
            // it enters the list.
            write(*fresh);
            addNewState(created);
        }
    } else if (auto* state = dynamic_cast<State*>(noneAnimationState().get())) {
        write(*state);
    }
    invalidate();
}

// Position and size are written together into one keyframe. The scaling setters also end here, so
// a subclass that overrides setRect sees their changes too.
void Object::setRect(const Rect& rect, double compositionTime) {
    if (refusesNonFinite({rect.origin.x, rect.origin.y, rect.size.width, rect.size.height, compositionTime},
                         "a rect"))
        return;
    writeAttribute(compositionTime, rectGroup(), Lookup::Loose, NewKeyframe::Interpolated,
                   [&](State& state) { state.setRect(rect); });
}

void Object::setXPosition(float x, double compositionTime) {
    if (refusesNonFinite({x, compositionTime}, "a position")) return;
    writeAttribute(compositionTime, rectGroup(), Lookup::Loose, NewKeyframe::Interpolated,
                   [&](State& state) { state.setXPosition(x); });
}

void Object::setYPosition(float y, double compositionTime) {
    if (refusesNonFinite({y, compositionTime}, "a position")) return;
    writeAttribute(compositionTime, rectGroup(), Lookup::Loose, NewKeyframe::Interpolated,
                   [&](State& state) { state.setYPosition(y); });
}

void Object::setOpacity(float opacity, double compositionTime) {
    if (refusesNonFinite({opacity, compositionTime}, "the opacity")) return;
    writeAttribute(compositionTime, opacityGroup(), Lookup::Loose, NewKeyframe::Interpolated,
                   [&](State& state) { state.setOpacity(opacity); });
}

// Differs from setOpacity only in the lookup: a keyframe that merely lies near this time is left
// alone and a new one is made at the exact time.
void Object::setOpacityForExactTime(float opacity, double compositionTime) {
    if (refusesNonFinite({opacity, compositionTime}, "the opacity")) return;
    writeAttribute(compositionTime, opacityGroup(), Lookup::Exact, NewKeyframe::Interpolated,
                   [&](State& state) { state.setOpacity(opacity); });
}

// A new keyframe can start empty because rotation is the one value written to this group, and it
// is set right afterwards. The groups with several values need the others filled in.
void Object::setRotation(float degrees, double compositionTime) {
    if (refusesNonFinite({degrees, compositionTime}, "the rotation")) return;
    writeAttribute(compositionTime, rotationGroup(), Lookup::Loose, NewKeyframe::Empty,
                   [&](State& state) { state.setRotation(degrees); });
}

// The frame group also holds the colour, the switches, the corner radius and the shadow. A new
// keyframe therefore starts from interpolated values, so that changing the thickness does not
// disturb the rest at that time.
void Object::setFrameThickness(float thickness, double compositionTime) {
    if (refusesNonFinite({thickness, compositionTime}, "the frame thickness")) return;
    writeAttribute(compositionTime, frameGroup(), Lookup::Loose, NewKeyframe::Interpolated,
                   [&](State& state) { state.setFrameThickness(thickness); });
}

void Object::setFrameColor(const RGBAColor& color, double compositionTime) {
    if (refusesNonFinite({color.red, color.green, color.blue, color.alpha, compositionTime},
                         "the frame colour"))
        return;
    writeAttribute(compositionTime, frameGroup(), Lookup::Loose, NewKeyframe::Interpolated,
                   [&](State& state) { state.setFrameColor(color); });
}

void Object::setDrawsFrame(bool draws, double compositionTime) {
    if (refusesNonFinite({compositionTime}, "the frame switch")) return;
    writeAttribute(compositionTime, frameGroup(), Lookup::Loose, NewKeyframe::Interpolated,
                   [&](State& state) { state.setDrawsFrame(draws); });
}

void Object::setShadowColor(const RGBAColor& color, double compositionTime) {
    if (refusesNonFinite({color.red, color.green, color.blue, color.alpha, compositionTime},
                         "the shadow colour"))
        return;
    // The shadow setters have the new keyframe created empty and then filled by
    // fillStateWithInterpolatedValuesForTime. That filling reads through the public getters, so
    // while the global shadow is in use the other shadow values of the keyframe are copied from
    // the container.
    writeAttribute(compositionTime, frameGroup(), Lookup::Loose, NewKeyframe::EmptyThenFilled,
                   [&](State& state) { state.setShadowColor(color); });
}

void Object::setShadowOpacity(float opacity, double compositionTime) {
    if (refusesNonFinite({opacity, compositionTime}, "the shadow opacity")) return;
    writeAttribute(compositionTime, frameGroup(), Lookup::Loose, NewKeyframe::EmptyThenFilled,
                   [&](State& state) { state.setShadowOpacity(opacity); });
}

void Object::setShadowRadius(float radius, double compositionTime) {
    if (refusesNonFinite({radius, compositionTime}, "the shadow radius")) return;
    writeAttribute(compositionTime, frameGroup(), Lookup::Loose, NewKeyframe::EmptyThenFilled,
                   [&](State& state) { state.setShadowRadius(radius); });
}

void Object::setShadowDistance(float distance, double compositionTime) {
    if (refusesNonFinite({distance, compositionTime}, "the shadow distance")) return;
    writeAttribute(compositionTime, frameGroup(), Lookup::Loose, NewKeyframe::EmptyThenFilled,
                   [&](State& state) { state.setShadowDistance(distance); });
}

void Object::setShadowAngle(float degrees, double compositionTime) {
    if (refusesNonFinite({degrees, compositionTime}, "the shadow angle")) return;
    writeAttribute(compositionTime, frameGroup(), Lookup::Loose, NewKeyframe::EmptyThenFilled,
                   [&](State& state) { state.setShadowAngle(degrees); });
}

void Object::setDrawsShadow(bool draws, double compositionTime) {
    if (refusesNonFinite({compositionTime}, "the shadow switch")) return;
    writeAttribute(compositionTime, frameGroup(), Lookup::Loose, NewKeyframe::Interpolated,
                   [&](State& state) { state.setDrawsShadow(draws); });
}

void Object::setCornerRadius(float radius, double compositionTime) {
    if (refusesNonFinite({radius, compositionTime}, "the corner radius")) return;
    writeAttribute(compositionTime, frameGroup(), Lookup::Loose, NewKeyframe::Interpolated,
                   [&](State& state) { state.setCornerRadius(radius); });
}

// One flag for the whole object, not a keyframed value. The object's own shadow values stay in its
// states and apply again once the flag is cleared.
void Object::setUsesGlobalShadow(bool uses) {
    setObservedValue("usesGlobalShadow", usesGlobalShadow_, uses);
    invalidate();
}

// --- Scaling

double Object::xScalingFactorForTime(double compositionTime) const {
    // Scaling is derived, not stored on the object: a natural width of 640 shown in a rect 320
    // wide gives 0.5. Without a usable natural width the factor is 1.
    const double natural = originalSize().width;
    if (!isUsableLength(natural)) return 1.0;
    return rectForTime(compositionTime).size.width / natural;
}

double Object::yScalingFactorForTime(double compositionTime) const {
    const double natural = originalSize().height;
    if (!isUsableLength(natural)) return 1.0;
    return rectForTime(compositionTime).size.height / natural;
}

// Vertical scaling divided by horizontal: 0.5 across and 1 down give 2. A rect of zero width makes
// the horizontal factor 0, and the answer is then 1 instead of a division by zero.
double Object::ratioForTime(double compositionTime) const {
    const double x = xScalingFactorForTime(compositionTime);
    if (!isUsableLength(x)) return 1.0;
    return yScalingFactorForTime(compositionTime) / x;
}

void Object::setXScalingFactor(double factor, double compositionTime) {
    if (refusesNonFinite({factor, compositionTime}, "the scaling")) return;
    const double natural = originalSize().width;
    if (!isUsableLength(natural)) {
        logMessage("The object has no natural width; its horizontal scaling stays as it is.");
        return;
    }
    // Zero and negative factors end up at the minimum as well, so this setter cannot collapse or
    // mirror the object.
    const double clamped = factor > minimumScalingFactor ? factor : minimumScalingFactor;
    const float width = roundedToFloat(natural * clamped);
    Rect rect = rectForTime(compositionTime);
    // Moves the origin by half the change so the centre stays put. With natural width 400, x 100,
    // width 200 and factor 1, the new width is 400 and x becomes 0; the centre is 200 before and
    // after. This line needs the old width, so it must come before the assignment below.
    rect.origin.x += roundedToFloat((rect.size.width - width) / 2);
    rect.size.width = width;
    setRect(rect, compositionTime);
}

void Object::setYScalingFactor(double factor, double compositionTime) {
    if (refusesNonFinite({factor, compositionTime}, "the scaling")) return;
    const double natural = originalSize().height;
    if (!isUsableLength(natural)) {
        logMessage("The object has no natural height; its vertical scaling stays as it is.");
        return;
    }
    const double clamped = factor > minimumScalingFactor ? factor : minimumScalingFactor;
    const float height = roundedToFloat(natural * clamped);
    Rect rect = rectForTime(compositionTime);
    // As with the width, the old height is needed to keep the vertical centre in place, so the
    // origin moves before the height is replaced.
    rect.origin.y += roundedToFloat((rect.size.height - height) / 2);
    rect.size.height = height;
    setRect(rect, compositionTime);
}

void Object::setScalingFactor(double factor, double compositionTime) {
    if (refusesNonFinite({factor, compositionTime}, "the scaling")) return;
    const double clamped = factor > minimumScalingFactor ? factor : minimumScalingFactor;
    // The ratio has to be read before the horizontal factor changes. With factors 0.5 and 1 the
    // ratio is 2, and a new factor of 0.75 gives 0.75 and 1.5. Read after setXScalingFactor, the
    // ratio would be 1 / 0.75 and the vertical factor would stay at 1.
    const double ratio = ratioForTime(compositionTime);
    setXScalingFactor(clamped, compositionTime);
    setYScalingFactor(ratio * clamped, compositionTime);
}

void Object::setRatio(double ratio, double compositionTime) {
    if (refusesNonFinite({ratio, compositionTime}, "the ratio")) return;
    setYScalingFactor(xScalingFactorForTime(compositionTime) * ratio, compositionTime);
}

// Starts from the blended position at this time, so between two keyframes the step is added to the
// interpolated x. A sum that overflows to infinity is refused by setXPosition.
void Object::increaseXBy(float delta, double compositionTime) {
    if (refusesNonFinite({delta, compositionTime}, "a position")) return;
    setXPosition(xPositionForTime(compositionTime) + delta, compositionTime);
}

void Object::increaseYBy(float delta, double compositionTime) {
    if (refusesNonFinite({delta, compositionTime}, "a position")) return;
    setYPosition(yPositionForTime(compositionTime) + delta, compositionTime);
}

// --- Keyframes

std::shared_ptr<CompositionBaseState>
Object::createNewStateForTime(double objectTime, const std::string& group, NewStateValues values) {
    std::shared_ptr<CompositionBaseState> state =
        CompositionBaseObject::createNewStateForTime(objectTime, values);
    // The new keyframe is limited to the group it was made for, so one created for opacity does
    // not also become a keyframe of the rect. The curve set here shapes the stretch from this
    // keyframe to the next. A state of another class is returned as the base class made it.
    if (auto* rectangular = dynamic_cast<State*>(state.get())) {
        rectangular->disableAllAnimationPropertiesExcept(group);
        rectangular->setAnimationTimingKind(AnimationTimingKind::EaseInOut);
    }
    return state;
}

void Object::fillStateWithInterpolatedValuesForTime(CompositionBaseState& base, double compositionTime) {
    // For a state of another class, or with animation off, this part is skipped and only the base
    // class's filling at the end runs.
    auto* state = dynamic_cast<State*>(&base);
    if (state && isAnimationEnabled()) {
        // Everything is read before anything is written, so a keyframe of the list that is being
        // filled does not feed its own half-written values back.
        const Rect rect = rectForTime(compositionTime);
        const float opacity = opacityForTime(compositionTime);
        const float rotation = rotationForTime(compositionTime);
        const float frameThickness = frameThicknessForTime(compositionTime);
        const RGBAColor frameColor = frameColorForTime(compositionTime);
        // While the global shadow is in use, the five shadow getters return the container's
        // values, and those are what the keyframe stores.
        const RGBAColor shadowColor = shadowColorForTime(compositionTime);
        const float shadowRadius = shadowRadiusForTime(compositionTime);
        const float shadowOpacity = shadowOpacityForTime(compositionTime);
        const float shadowDistance = shadowDistanceForTime(compositionTime);
        const float shadowAngle = shadowAngleForTime(compositionTime);
        const bool drawsFrame = drawsFrameAtTime(compositionTime);
        const bool drawsShadow = drawsShadowAtTime(compositionTime);
        const double xScaling = xScalingFactorForTime(compositionTime);
        const double yScaling = yScalingFactorForTime(compositionTime);
        // This is the limited radius, not the raw one, so a radius too large for the rect at this
        // time is stored already cut down.
        const float cornerRadius = cornerRadiusForTime(compositionTime);
        state->setRect(rect);
        state->setOpacity(opacity);
        state->setRotation(rotation);
        state->setFrameThickness(frameThickness);
        state->setFrameColor(frameColor);
        state->setShadowColor(shadowColor);
        state->setShadowRadius(shadowRadius);
        state->setShadowOpacity(shadowOpacity);
        state->setShadowDistance(shadowDistance);
        state->setShadowAngle(shadowAngle);
        state->setDrawsFrame(drawsFrame);
        state->setDrawsShadow(drawsShadow);
        state->setXScalingFactor(xScaling);
        state->setYScalingFactor(yScaling);
        state->setCornerRadius(cornerRadius);
        for (const std::string& group : namesOfAllUsedEffects()) {
            const std::string effectName = CompositionBaseState::effectNameForGroup(group);
            // An empty name means the group does not belong to an effect, so there is nothing to
            // fill for it.
            if (effectName.empty()) continue;
            // Gives the effect a fresh, empty set of values first. Only attributes configured in
            // the states around this time are then added.
            state->setEmptyEffectValuesForEffectNamed(effectName);
            for (const std::string& attribute :
                 configuredAttributesForFilterWithName(effectName, compositionTime)) {
                const FilterAttributeDescription* description =
                    attributeDescriptionForAttribute(attribute, effectName);
                // An attribute the filter's description does not know is left out, since its class
                // decides how the value is read and stored. Numbers are stored as doubles and
                // colours as text; other classes are not stored by this loop.
                if (!description) continue;
                if (description->attributeClass == effectAttributeClassNumber) {
                    const float value = floatForEffectNamed(effectName, attribute, compositionTime);
                    state->storeEffectValue(effectName, attribute, PropertyList(static_cast<double>(value)));
                } else if (description->attributeClass == effectAttributeClassColor) {
                    const RGBAColor value = colorForEffectNamed(effectName, attribute, compositionTime);
                    state->storeEffectValue(effectName, attribute, PropertyList(effectColorText(value)));
                }
            }
            if (filterHasAttribute(effectName, "inputCenter"))
                state->setCenterForEffectNamed(centerForEffectAtTime(effectName, compositionTime),
                                               effectName);
            // maskForEffectAtTime reports through this flag whether there is a mask. Without one
            // nothing is written, so an unset mask does not turn into an empty rectangle.
            bool valid = false;
            const Rect mask = maskForEffectAtTime(effectName, compositionTime, &valid);
            if (valid) state->setMaskForEffectNamed(mask, effectName);
        }
    }
    CompositionBaseObject::fillStateWithInterpolatedValuesForTime(base, compositionTime);
}

std::vector<std::string> Object::configuredAttributesForFilterWithName(const std::string& effectName,
                                                                       double compositionTime) const {
    // Collects the union over the states around this time, so an attribute set in only one of them
    // still counts. If the first has a and the second a and b, the result is a, b. Names keep the
    // order in which they are first met, without duplicates.
    std::vector<std::string> names;
    for (const auto& state :
         findStatesToInterpolateForTimeForEffectNamed(compositionTime - startTime(), effectName)) {
        // The list can contain a null entry, because with animation off it holds
        // noneAnimationState() as it is. Such an entry, or a state without values for this effect,
        // adds nothing.
        const PlistDictionary* values = state ? state->effectValuesForEffectNamed(effectName) : nullptr;
        if (!values) continue;
        for (const auto& [attribute, value] : *values) {
            if (std::find(names.begin(), names.end(), attribute) == names.end()) names.push_back(attribute);
        }
    }
    return names;
}

StateList Object::findStatesToInterpolateForTimeForEffectNamed(double time,
                                                               const std::string& effectName) const {
    // The time is relative to the object's start. With animation off the one entry is the
    // none-animation state; with animation on but no keyframes the list is empty.
    if (!isAnimationEnabled()) return {noneAnimationState()};
    if (countOfStates() == 0) return {};
    // A keyframe exactly at this time is returned alone, so there is no neighbour to blend with.
    if (auto exact = stateForTimeForEffectNamed(time, TimeTolerance::Exact, effectName)) return {exact};
    StateList found =
        bracketStatesInList(statesForEffectNamed(effectName, NoneAnimationState::Include), time);
    // An end marker on the earlier keyframe closes the effect's animation there. That keyframe is
    // dropped and only the later one is left, so no blend runs across the gap.
    if (found.size() == 2) {
        auto* earlier = dynamic_cast<const State*>(found.front().get());
        if (earlier && earlier->endMarkerForAttributeGroupNamed(effectName)) found.erase(found.begin());
    }
    return found;
}

// Effects count as groups under their own names, after the inherited groups and the four fixed
// ones. An effect added to the object therefore appears here without further registration.
std::vector<std::string> Object::namesOfGroupedAnimationAttributes() const {
    std::vector<std::string> names = VisualCapability::namesOfGroupedAnimationAttributes();
    names.insert(names.end(), {rectGroup(), opacityGroup(), rotationGroup(), frameGroup()});
    const auto& effects = namesOfAllUsedEffects();
    names.insert(names.end(), effects.begin(), effects.end());
    return names;
}

// --- Transforms

std::optional<AffineTransform> Object::compositingTransformWithRect(const Rect& rect,
                                                                    double compositionTime) const {
    // Rotation only: both scales are 1, and the turn is about the centre of the rect passed in,
    // not the one stored for this time. rotateAndScaleAtTime uses the same helper with real
    // factors, narrowed to float.
    return scaleAtZeroAndRotateAtPointTransform(rect.center(), 1, 1, rotationForTime(compositionTime));
}

std::optional<AffineTransform> Object::rotateAndScaleAtTime(double compositionTime, const Rect& rect,
                                                            double xScaling, double yScaling) const {
    return scaleAtZeroAndRotateAtPointTransform(rect.center(), static_cast<float>(xScaling),
                                                static_cast<float>(yScaling),
                                                rotationForTime(compositionTime));
}

std::optional<AffineTransform> Object::handleTransformAtTime(double compositionTime, const Rect& rect) const {
    return scaleAndRotateAtPointTransform(rect.center(), 1, 1, rotationForTime(compositionTime));
}

} // namespace vtl
