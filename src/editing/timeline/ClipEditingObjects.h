#pragma once
// What the clip-editing gestures ask of timeline objects, answered for every kind: transitions
// into and out of an object, whether it joins transitions, masks, media trim windows and track
// numbers. Objects without the capability answer neutrally. Free functions; nobody owns anything.

#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/MediaTrackCapability.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionTransition.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace vtl::detail {

inline const CompositionRectangularObject* rectangularOf(const CompositionBaseObject& object) {
    return dynamic_cast<const CompositionRectangularObject*>(&object);
}
inline CompositionRectangularObject* rectangularOf(CompositionBaseObject& object) {
    return dynamic_cast<CompositionRectangularObject*>(&object);
}

inline bool transitionsToOtherObjects(const CompositionBaseObject& object) {
    const auto* rectangular = rectangularOf(object);
    return rectangular && rectangular->transitionsToOtherObjects();
}
inline std::shared_ptr<CompositionBaseObject> fromTransitionOf(const CompositionBaseObject& object) {
    const auto* rectangular = rectangularOf(object);
    return rectangular ? rectangular->fromTransition() : nullptr;
}
inline std::shared_ptr<CompositionBaseObject> toTransitionOf(const CompositionBaseObject& object) {
    const auto* rectangular = rectangularOf(object);
    return rectangular ? rectangular->toTransition() : nullptr;
}
inline std::shared_ptr<CompositionBaseObject> transitionFromObject(const CompositionBaseObject& transition) {
    const auto* t = dynamic_cast<const CompositionTransition*>(&transition);
    return t ? t->fromObject() : nullptr;
}
inline std::shared_ptr<CompositionBaseObject> transitionToObject(const CompositionBaseObject& transition) {
    const auto* t = dynamic_cast<const CompositionTransition*>(&transition);
    return t ? t->toObject() : nullptr;
}
inline bool belongsToTransition(const CompositionBaseObject& transition,
                                const CompositionBaseObject& object) {
    return transitionFromObject(transition).get() == &object ||
           transitionToObject(transition).get() == &object;
}
inline bool isAMask(const CompositionBaseObject& object) {
    const auto* visual = object.asVisual();
    return visual && visual->isAMask();
}
inline bool hasMask(const CompositionBaseObject& object) {
    const auto* visual = object.asVisual();
    return visual && visual->hasMask();
}
inline std::shared_ptr<CompositionBaseObject> maskObjectOf(const CompositionBaseObject& object) {
    const auto* visual = object.asVisual();
    return visual ? visual->maskObject() : nullptr;
}
inline bool timeCantManuallyBeSet(const CompositionBaseObject& object) {
    const auto* rectangular = rectangularOf(object);
    return rectangular && rectangular->timeCantManuallyBeSet();
}
// Objects that show a span of a media file: their edges move the trim window into the media,
// which lasts the object's duration().
inline MediaTrackCapability* mediaTrackOf(CompositionBaseObject& object) {
    return object.asMediaTrack();
}
inline const MediaTrackCapability* mediaTrackOf(const CompositionBaseObject& object) {
    return object.asMediaTrack();
}
inline std::optional<int32_t> trackNumberOf(const CompositionBaseObject& object) {
    const auto& track = object.containerTrack();
    if (!track) return std::nullopt;
    return track->trackNumber();
}

// The owning pointer of an object held by std::shared_ptr.
inline std::shared_ptr<CompositionBaseObject> sharedOf(const CompositionBaseObject& object) {
    return std::const_pointer_cast<CompositionBaseObject>(
        std::static_pointer_cast<const CompositionBaseObject>(object.shared_from_this()));
}

inline bool listContains(const ObjectList& list, const CompositionBaseObject* object) {
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.get() == object; });
}

} // namespace vtl::detail
