/*
 * Names the undoable values of a shape keyframe, changes them and copies them. The setters go
 * through setObservedValue under the same key strings that the static table binds to getter and
 * setter pairs, so a key must be spelled alike in both places. Copying bypasses the setters and
 * writes the fields directly.
 */
#include "model/CompositionShapeState.h"

namespace vtl {

namespace {

using ShapeState = CompositionShapeState;

} // namespace

// The dash and dent phase factors have no entry here, and their setters assign without notifying,
// yet copyValuesInto still carries them over.
const ModelKeyTable<CompositionShapeState>& CompositionShapeState::keyValueTable() {
    static const auto table =
        ModelKeyTable<ShapeState>()
            .undoable("color", &ShapeState::color, &ShapeState::setColor)
            .undoable("numberOfCorners", &ShapeState::numberOfCorners, &ShapeState::setNumberOfCorners)
            .undoable("isStar", &ShapeState::isStar, &ShapeState::setIsStar)
            .undoable("isBubble", &ShapeState::isBubble, &ShapeState::setIsBubble)
            .undoable("isFilled", &ShapeState::isFilled, &ShapeState::setFilled)
            .undoable("rayInset", &ShapeState::rayInset, &ShapeState::setRayInset);
    return table;
}

void ShapeState::setColor(const std::optional<RGBAColor>& color) {
    setObservedValue("color", color_, color);
}
void ShapeState::setNumberOfCorners(uint32_t corners) {
    setObservedValue("numberOfCorners", numberOfCorners_, corners);
}
// Turning the star on for a bubble makes two observed changes: isStar false to true, then isBubble
// true to false. Passing false leaves the other flag alone, so both may be off.
void ShapeState::setIsStar(bool star) {
    setObservedValue("isStar", isStar_, star);
    if (star) setObservedValue("isBubble", isBubble_, false);
}
void ShapeState::setIsBubble(bool bubble) {
    setObservedValue("isBubble", isBubble_, bubble);
    if (bubble) setObservedValue("isStar", isStar_, false);
}
void ShapeState::setFilled(bool filled) {
    setObservedValue("isFilled", isFilled_, filled);
}
void ShapeState::setRayInset(double inset) {
    setObservedValue("rayInset", rayInset_, inset);
}

std::shared_ptr<CompositionBaseState> ShapeState::makeEmptyCopy() const {
    return makeModelObject<ShapeState>(baseObject());
}

// The cast is unchecked, so the target must be a shape state.
void ShapeState::copyValuesInto(CompositionBaseState& base) const {
    CompositionRectangularState::copyValuesInto(base);
    auto& target = static_cast<ShapeState&>(base);
    target.color_ = color_;
    target.numberOfCorners_ = numberOfCorners_;
    target.isStar_ = isStar_;
    target.isBubble_ = isBubble_;
    target.isFilled_ = isFilled_;
    target.rayInset_ = rayInset_;
    target.dashPhaseFactor_ = dashPhaseFactor_;
    target.dentPhaseFactor_ = dentPhaseFactor_;
}

} // namespace vtl
