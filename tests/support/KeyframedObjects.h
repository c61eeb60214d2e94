#pragma once
// Builds, in a composition in memory, objects with very many keyframes: what a save must count
// before it writes. A rectangle's keyframe is the smallest the program writes (about thirteen
// stored values), a shape's carries its fill too (about seventeen). Header-only; the caller links
// the objects library.

#include "model/CompositionObjectsContainer.h"
#include "model/CompositionRectangularState.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionShapeObject.h"
#include "support/TimeMoveKeyForTests.h"

#include <cstdint>
#include <memory>

namespace vtl::test {

enum class KeyframeKind { Rectangle, Shape };

// A 10 s object from `startSeconds` with `keyframes` keyframes spread over it, each at a place of
// its own, added to the container.
inline std::shared_ptr<CompositionRectangularObject>
addKeyframedObject(CompositionObjectsContainer& container, std::int64_t keyframes, KeyframeKind kind,
                   double startSeconds = 0) {
    std::shared_ptr<CompositionRectangularObject> object;
    if (kind == KeyframeKind::Shape)
        object = makeModelObject<CompositionShapeObject>(&container, std::int32_t(ShapeKind::Rectangle));
    else
        object = makeModelObject<CompositionRectangularObject>(&container);
    object->setStartTimeEndTime(vtl::test::timeMoveKey(), startSeconds, startSeconds + 10);
    object->setRect(Rect(10, 20, 200, 120), 0);
    StateList states;
    states.reserve(std::size_t(keyframes));
    for (std::int64_t i = 0; i < keyframes; ++i) {
        auto state = std::dynamic_pointer_cast<CompositionRectangularState>(object->newStateOfStateClass());
        if (!state) return nullptr;
        state->setTime(10.0 * double(i) / double(keyframes));
        state->setRect(Rect(double(i % 500), 20, 200, 120));
        states.push_back(state);
    }
    object->setStates(states);
    object->setAnimationEnabled(true);
    container.addObject(object);
    return object;
}

} // namespace vtl::test
