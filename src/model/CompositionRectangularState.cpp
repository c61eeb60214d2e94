/*
 * Stores a keyframe's visual values and routes edits through setGroupValue or setObservedValue
 * under the keys listed in the key-value table. A missing optional means the keyframe does not
 * carry that group; groups can be cleared together or switched on with the value the owner shows
 * at that moment. End markers live in the per-effect value dictionaries, and start markers are not
 * stored but derived from the preceding keyframe that carries the effect. Copying assigns the
 * fields directly and so bypasses the setters.
 */
#include "model/CompositionRectangularState.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionUndoManager.h"
#include "model/VisualCapability.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdio>

namespace vtl {

namespace {

using RectState = CompositionRectangularState;

const char* carried(bool flag) {
    return flag ? "+" : "-";
}

} // namespace

const ModelKeyTable<CompositionRectangularState>& CompositionRectangularState::keyValueTable() {
    // Values with an optional form appear twice, for example "opacity" and "opacityNumber": the
    // first reads 0 for a missing value, the second can express its absence. The two marker
    // entries have no setter because they are computed; end markers change through setEndMarker.
    static const auto table =
        ModelKeyTable<RectState>()
            .undoable("animationTimingKind", &RectState::animationTimingKind,
                      &RectState::setAnimationTimingKind)
            .undoable("xScalingFactor", &RectState::xScalingFactor, &RectState::setXScalingFactor)
            .undoable("yScalingFactor", &RectState::yScalingFactor, &RectState::setYScalingFactor)
            .undoable("rect", &RectState::rect, &RectState::setRect)
            .undoable("opacity", &RectState::opacity, &RectState::setOpacity)
            .undoable("rotation", &RectState::rotation, &RectState::setRotation)
            .undoable("frameThickness", &RectState::frameThickness, &RectState::setFrameThickness)
            .undoable("frameColor", &RectState::frameColor, &RectState::setFrameColor)
            .undoable("shadowColor", &RectState::shadowColor, &RectState::setShadowColor)
            .undoable("shadowOpacity", &RectState::shadowOpacity, &RectState::setShadowOpacity)
            .undoable("shadowRadius", &RectState::shadowRadius, &RectState::setShadowRadius)
            .undoable("shadowAngle", &RectState::shadowAngle, &RectState::setShadowAngle)
            .undoable("shadowDistance", &RectState::shadowDistance, &RectState::setShadowDistance)
            // The optional form, so an undo can take the group away again.
            .undoable("cornerRadius", &RectState::cornerRadiusNumber, &RectState::setCornerRadiusNumber)
            .undoable("drawsFrame", &RectState::drawsFrame, &RectState::setDrawsFrame)
            .undoable("drawsShadow", &RectState::drawsShadow, &RectState::setDrawsShadow)
            .undoable("drawsBackground", &RectState::drawsBackground, &RectState::setDrawsBackground)
            .undoable("backgroundColor", &RectState::backgroundColor, &RectState::setBackgroundColor)
            .undoable("rectObject", &RectState::rectObject, &RectState::setRectObject)
            .undoable("opacityNumber", &RectState::opacityNumber, &RectState::setOpacityNumber)
            .undoable("rotationNumber", &RectState::rotationNumber, &RectState::setRotationNumber)
            .undoable("frameThicknessNumber", &RectState::frameThicknessNumber,
                      &RectState::setFrameThicknessNumber)
            .property("endMarkerForAnyEffect", &RectState::endMarkerForAnyEffect, nullptr)
            .property("startMarkerForAnyEffect", &RectState::startMarkerForAnyEffect, nullptr);
    return table;
}

CompositionRectangularState::CompositionRectangularState(CompositionBaseObject* owner)
    : ModelKeyCoding(owner) {
    frameColor_ = RGBAColor::device(1, 0, 0, 1);
    shadowColor_ = RGBAColor::device(0, 0, 0, 1);
    if (owner) setUndoDisabled(owner->undoDisabled());
    opacityNumber_ = 1.0f;
}

// The plain accessors report their change under the optional's key, so one undo step restores
// "no value" as well as a value.
void RectState::setAnimationTimingKind(AnimationTimingKind kind) {
    setObservedValue("animationTimingKind", timingKind_, kind);
}
void RectState::setRectObject(const std::optional<Rect>& rect) {
    setGroupValue("rectObject", rectValue_, rect);
}
void RectState::setRect(const Rect& rect) {
    // A 0 x 50 rectangle leaves the old value in place. setRectObject has no such test, so it is
    // the way to clear the group or store any rectangle unfiltered.
    if (rect.size.width == 0 || rect.size.height == 0) return;
    setRectObject(rect);
}
Rect RectState::scaledRect() const {
    Rect r = rect();
    // The origin stays fixed and the size alone is scaled: 200 x 100 with factors 1.5 and 0.5
    // gives 300 x 50.
    return Rect(r.origin, Size{r.size.width * xScalingFactor_, r.size.height * yScalingFactor_});
}
void RectState::setXPosition(float x) {
    // A coordinate alone does not create the rectangle group; without a rectangle the call has no
    // effect.
    if (!rectValue_) return;
    Rect r = *rectValue_;
    r.origin.x = x;
    setRect(r);
}
void RectState::setYPosition(float y) {
    // Same rule as for the x position.
    if (!rectValue_) return;
    Rect r = *rectValue_;
    r.origin.y = y;
    setRect(r);
}
void RectState::moveByPointValue(Point delta) {
    // Goes through setRect, so the zero-size test applies to the moved rectangle too.
    setRect(rect().offsetBy(delta.x, delta.y));
}
void RectState::setOpacityNumber(const std::optional<float>& value) {
    setGroupValue("opacityNumber", opacityNumber_, value);
}
void RectState::setRotationNumber(const std::optional<float>& value) {
    setGroupValue("rotationNumber", rotationNumber_, value);
}
void RectState::setFrameThicknessNumber(const std::optional<float>& value) {
    setGroupValue("frameThicknessNumber", frameThicknessNumber_, value);
}
void RectState::setCornerRadiusNumber(const std::optional<float>& value) {
    // Corner radius is optional but is not among the groups carriesAttributeGroup answers for, nor
    // among those the disable methods clear.
    setObservedValue("cornerRadius", cornerRadiusNumber_, value);
}
void RectState::setXScalingFactor(double factor) {
    setObservedValue("xScalingFactor", xScalingFactor_, factor);
}
void RectState::setYScalingFactor(double factor) {
    setObservedValue("yScalingFactor", yScalingFactor_, factor);
}
void RectState::setFrameColor(const std::optional<RGBAColor>& color) {
    setObservedValue("frameColor", frameColor_, color);
}
void RectState::setShadowColor(const std::optional<RGBAColor>& color) {
    setGroupValue("shadowColor", shadowColor_, color);
}
void RectState::setBackgroundColor(const std::optional<RGBAColor>& color) {
    setObservedValue("backgroundColor", backgroundColor_, color);
}
void RectState::setShadowOpacity(float value) {
    setObservedValue("shadowOpacity", shadowOpacity_, value);
}
void RectState::setShadowRadius(float value) {
    setObservedValue("shadowRadius", shadowRadius_, value);
}
void RectState::setShadowAngle(float value) {
    setObservedValue("shadowAngle", shadowAngle_, value);
}
void RectState::setShadowDistance(float value) {
    setObservedValue("shadowDistance", shadowDistance_, value);
}
void RectState::setDrawsFrame(bool value) {
    setObservedValue("drawsFrame", drawsFrame_, value);
}
void RectState::setDrawsShadow(bool value) {
    setObservedValue("drawsShadow", drawsShadow_, value);
}
void RectState::setDrawsBackground(bool value) {
    setObservedValue("drawsBackground", drawsBackground_, value);
}

// Unknown names answer false. The tests go through the has... methods, so a subclass that
// overrides hasFrame changes the answer here too.
bool RectState::carriesAttributeGroup(const std::string& group) const {
    if (group == groupRectOrScaling) return hasRectOrScaling();
    if (group == groupOpacity) return hasOpacity();
    if (group == groupRotation) return hasRotation();
    if (group == groupFrame) return hasFrame();
    if (group == "hasShadow") return hasShadow();
    return false;
}

void RectState::disableAllAnimationProperties() {
    // The name passed matches no group, so all four are removed.
    disableAllAnimationPropertiesExcept({});
}

void RectState::disableAllAnimationPropertiesExcept(const std::string& group) {
    // Each setter reports its own change. Scaling factors, corner radius, colours and shadow
    // values stay as they are, and a name that matches none of the four spares nothing.
    if (group != groupRectOrScaling) setRectObject(std::nullopt);
    if (group != groupOpacity) setOpacityNumber(std::nullopt);
    if (group != groupRotation) setRotationNumber(std::nullopt);
    if (group != groupFrame) setFrameThicknessNumber(std::nullopt);
}

void RectState::enableAnimationsForAnimationProperty(const std::string& group) {
    const VisualCapability* owner = baseObject() ? baseObject()->asVisual() : nullptr;
    // A group already carried keeps its value. Without a visual owner there is nothing to read a
    // value from, so the call does nothing.
    if (!owner || carriesAttributeGroup(group)) return;
    // Keyframe time counts from the object's start, while the owner is asked in absolute time: a
    // start of 10 and a keyframe time of 2.5 give 12.5.
    const double at = baseObject()->startTime() + time();
    if (group == groupRectOrScaling) {
        // In each branch the owner is asked before the setter runs, so its answer is computed
        // while this keyframe still lacks the group. If it returns a rectangle without width or
        // height, setRect ignores it and the group stays missing.
        setRect(owner->rectForTime(at));
    } else if (group == groupOpacity) {
        setOpacity(owner->opacityForTime(at));
    } else if (group == groupRotation) {
        setRotation(owner->rotationForTime(at));
    } else if (group == groupFrame) {
        setFrameThickness(owner->frameThicknessForTime(at));
    }
}

void RectState::scaleStateByFactor(double factor) {
    if (rectValue_) {
        const Rect r = *rectValue_;
        // Origin and size are both scaled: factor 0.5 turns origin (100, 40) and size 200 x 80
        // into origin (50, 20) and size 100 x 40.
        setRectObject(
            Rect(r.origin.x * factor, r.origin.y * factor, r.size.width * factor, r.size.height * factor));
        const float f = static_cast<float>(factor);
        setXScalingFactor(static_cast<float>(xScalingFactor_) * f);
        setYScalingFactor(static_cast<float>(yScalingFactor_) * f);
    }
    const float f = static_cast<float>(factor);
    // Shadow lengths are scaled even when the keyframe has no rectangle. Angle and opacity are not
    // lengths and stay unchanged.
    setShadowDistance(shadowDistance_ * f);
    setShadowRadius(shadowRadius_ * f);
}

bool RectState::isDuringATransition() const {
    const VisualCapability* owner = baseObject() ? baseObject()->asVisual() : nullptr;
    // Answers false when there is no owner or the owner is not visual.
    return owner && owner->stateIsDuringTransition(*this);
}

bool RectState::endMarkerForAttributeGroupNamed(const std::string& effectName) const {
    const PlistDictionary* values = effectValuesForEffectNamed(effectName);
    // An effect without values, a dictionary without the marker and a marker that does not read as
    // a boolean all count as "no end marker".
    if (!values) return false;
    const PropertyList* marker = values->find(effectEndMarkerKey);
    return marker && marker->boolValue().value_or(false);
}

void RectState::setEndMarker(bool flag, const std::string& effectName) {
    // Tested before willChangeValueForKey, so a refused change sends no notification and registers
    // no undo.
    if (refusesChanges("endMarkerForAnyEffect")) return;
    willChangeValueForKey("endMarkerForAnyEffect");
    if (CompositionUndoManager* manager = acceptsUndoRegistration() ? undoManager() : nullptr) {
        // shared_from_this throws if no std::shared_ptr owns the keyframe, so shared ownership is
        // required whenever undo is registered. The captured pointer keeps the keyframe alive as
        // long as the undo step exists.
        if (auto self = std::dynamic_pointer_cast<RectState>(shared_from_this())) {
            // Must be read before the dictionary is changed below, or the undo step would restore
            // the new flag. The step calls setEndMarker again and so repeats the same checks and
            // notifications.
            const bool previous = endMarkerForAttributeGroupNamed(effectName);
            manager->registerUndo(this,
                                  [self, previous, effectName] { self->setEndMarker(previous, effectName); });
        }
    }
    if (const PlistDictionary* values = effectValuesForEffectNamed(effectName)) {
        // The stored dictionary is reachable only as const, so a copy is changed and put back,
        // which keeps the effect's other values. An effect without values gets no marker.
        PlistDictionary changed = *values;
        changed.set(effectEndMarkerKey, PropertyList(flag));
        setEffectValuesForEffectNamed(changed, effectName);
    }
    if (baseObject()) baseObject()->invalidate();
    didChangeValueForKey("endMarkerForAnyEffect");
    if (CompositionBaseObject* owner = baseObject()) {
        StateList list = owner->states();
        // An end marker here can make the following keyframe a start, so that keyframe's derived
        // value is announced as well. The bound i + 1 < size copes with an empty list and leaves
        // out the last keyframe, which has no follower.
        for (std::size_t i = 0; i + 1 < list.size(); ++i) {
            if (list[i].get() == this) {
                list[i + 1]->willChangeValueForKey("startMarkerForAnyEffect");
                list[i + 1]->didChangeValueForKey("startMarkerForAnyEffect");
                break;
            }
        }
    }
}

bool RectState::endMarkerForAnyEffect() const {
    for (const EffectEntry& entry : effects()) {
        const PropertyList* name = entry.find("name");
        // Entries with no name, or with a name that is not a string, are skipped.
        if (name && name->stringValue() && endMarkerForAttributeGroupNamed(*name->stringValue())) return true;
    }
    return false;
}

bool RectState::startMarkerForAttributeGroupNamed(const std::string& effectName) const {
    CompositionBaseObject* owner = baseObject();
    if (!owner) return false;
    // Position is judged among the keyframes carrying this effect, not among all of the owner's.
    // With A, B and C carrying it and an end marker on B, A is a start as the first, B is not, and
    // C is because B ended the segment.
    StateList carrying = owner->statesForEffectNamed(effectName, NoneAnimationState::Exclude);
    for (std::size_t i = 0; i < carrying.size(); ++i) {
        if (carrying[i].get() != this) continue;
        if (i == 0) return true;
        auto* previous = dynamic_cast<const RectState*>(carrying[i - 1].get());
        // A predecessor of another keyframe class has no end marker to offer, so the answer is
        // false.
        return previous && previous->endMarkerForAttributeGroupNamed(effectName);
    }
    // Reached when this keyframe is not among those carrying the effect.
    return false;
}

bool RectState::startMarkerForAnyEffect() const {
    for (const auto& entry : effectValues()) {
        // Walks the keys of the effect values, whereas endMarkerForAnyEffect walks the effect
        // entries and their names.
        if (startMarkerForAttributeGroupNamed(entry.first)) return true;
    }
    return false;
}

void RectState::updateAfterUndo() {
    // Observers of this notification are told before the base class does its own update.
    NotificationCenter::defaultCenter().post(rectangularStateDidUndoChangeNotification, this);
    CompositionBaseState::updateAfterUndo();
}

std::shared_ptr<CompositionBaseState> RectState::makeEmptyCopy() const {
    // The copy gets the same owner, and through the constructor its undo setting. The
    // constructor's defaults are then replaced by copyValuesInto.
    return makeModelObject<CompositionRectangularState>(baseObject());
}

void RectState::copyValuesInto(CompositionBaseState& base) const {
    CompositionBaseState::copyValuesInto(base);
    // The cast is unchecked: the target must be a CompositionRectangularState or derived from it,
    // as makeEmptyCopy provides. Missing optionals are copied as missing, so they also clear the
    // constructor's opacity of 1.0. A new field has to be added to this list, or copies will keep
    // its default.
    auto& target = static_cast<RectState&>(base);
    target.timingKind_ = timingKind_;
    target.rectValue_ = rectValue_;
    target.opacityNumber_ = opacityNumber_;
    target.rotationNumber_ = rotationNumber_;
    target.frameThicknessNumber_ = frameThicknessNumber_;
    target.cornerRadiusNumber_ = cornerRadiusNumber_;
    target.xScalingFactor_ = xScalingFactor_;
    target.yScalingFactor_ = yScalingFactor_;
    target.frameColor_ = frameColor_;
    target.shadowColor_ = shadowColor_;
    target.backgroundColor_ = backgroundColor_;
    target.shadowOpacity_ = shadowOpacity_;
    target.shadowRadius_ = shadowRadius_;
    target.shadowAngle_ = shadowAngle_;
    target.shadowDistance_ = shadowDistance_;
    target.drawsFrame_ = drawsFrame_;
    target.drawsShadow_ = drawsShadow_;
    target.drawsBackground_ = drawsBackground_;
}

std::string RectState::descriptionDetails() const {
    char buffer[256];
    // The plus or minus sign tells a missing value from a real zero, since opacity() reads 0 in
    // both cases. snprintf cuts the text at the buffer's size instead of writing past it.
    std::snprintf(buffer, sizeof buffer, "\n  %s  Rect    %s\n  %s  Scaling %1.1f x %1.1f\n  %s  Opacity %f",
                  carried(hasRectOrScaling()), stringFromRect(rect()).c_str(), carried(hasRectOrScaling()),
                  xScalingFactor_, yScalingFactor_, carried(hasOpacity()), opacity());
    return buffer;
}

} // namespace vtl
