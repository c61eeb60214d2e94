// Canvas services of CompositionRectangularObject: the mask relation, the enclosing box and the
// turned corners, snapping guides, alignment and resizing by handle, and ready-made animation
// groups.

#include "drawing/GeometryFunctions.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/CornerResize.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SinglePrecision.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vtl {

namespace {

using Object = CompositionRectangularObject;
using State = CompositionRectangularState;

// Computes where an object lies on the canvas and moves, resizes or animates it from there.
// enclosingRectAtTime is the base: corners, guides and alignment start from its box, which
// includes scaling and, on request, rotation. Changes to the rectangle go back through setRect,
// except that rectForResizeWithHandle returns its result to the caller. Animation groups are
// applied in two passes, first finding or creating the keyframes and then changing their values.
const char maskFilterName[] = "CIBlendWithAlphaMask";

// The resize handles, numbered anticlockwise from the bottom left in unflipped coordinates.
constexpr RectCorner handleCorners[] = {RectCorner::MinXMinY, RectCorner::MaxXMinY, RectCorner::MaxXMaxY,
                                        RectCorner::MinXMaxY};

// A missing key and a value that is not a number both give no result, so callers handle them
// alike.
std::optional<double> numberFor(const PlistDictionary& dictionary, const char* key) {
    const PropertyList* value = dictionary.find(key);
    return value ? value->numberValue() : std::nullopt;
}

} // namespace

// --- Masks

void Object::setMaskObject(const std::shared_ptr<CompositionBaseObject>& mask) {
    // Sets this object's side of the relation alone; the mask learns of it through its own
    // setMaskForObject. Clearing the mask leaves the filter name in place.
    maskObject_ = mask;
    if (mask) setupMaskFilter();
    invalidate();
}

void Object::setMaskForObject(const std::shared_ptr<CompositionBaseObject>& masked) {
    maskForObject_ = masked;
    invalidate();
}

// An object has at most one mask, so the list holds one entry or none.
std::vector<std::shared_ptr<CompositionBaseObject>> Object::maskObjects() const {
    if (auto mask = maskObject()) return {mask};
    return {};
}

std::vector<std::shared_ptr<CompositionBaseObject>> Object::maskForObjects() const {
    if (auto masked = maskForObject()) return {masked};
    return {};
}

void Object::setupMaskFilter() {
    // A filter name that is already set is kept.
    if (maskFilter_.empty()) maskFilter_ = maskFilterName;
}

// --- Canvas geometry

Rect Object::enclosingRectAtTime(double compositionTime, RotationHandling rotation) const {
    Rect rect = rectForTime(compositionTime);
    if (wantsRectSetInsteadOfScaling()) {
        rect.size.width *= xScalingFactorForTime(compositionTime);
        rect.size.height *= yScalingFactorForTime(compositionTime);
    }
    if (rotation == RotationHandling::Respect) {
        // Without a transform the scaled rectangle is already the answer.
        if (auto transform = handleTransformAtTime(compositionTime, rect))
            return boundingRectOfTransformedRect(*transform, rect);
    }
    return rect;
}

// Starts from the unturned box, because the transform does the turning; starting from the box
// around the turned object would count the rotation twice.
std::array<Point, 4> Object::rotatedHandlePositionsAtTime(double compositionTime) const {
    const Rect rect = enclosingRectAtTime(compositionTime, RotationHandling::Ignore);
    std::array<Point, 4> corners = pointsFromRect(rect);
    if (auto transform = handleTransformAtTime(compositionTime, rect)) {
        for (Point& corner : corners)
            corner = transform->apply(corner);
    }
    return corners;
}

// Guides at the box's low edge, centre and high edge on one axis, then at the turned corners.
std::vector<SnappingGuide> Object::snappingGuidesAtTime(double compositionTime, double Point::*axis) const {
    const Rect box = enclosingRectAtTime(compositionTime, RotationHandling::Ignore);
    const bool x = axis == &Point::x;
    const double low = x ? box.minX() : box.minY();
    const double extent = x ? box.size.width : box.size.height;
    std::vector<SnappingGuide> guides{{roundedToFloat(low), this},
                                      {roundedToFloat(low + extent / 2), this},
                                      {roundedToFloat(low + extent), this}};
    if (rotationForTime(compositionTime) != 0) {
        for (const Point& corner : rotatedHandlePositionsAtTime(compositionTime))
            guides.push_back({roundedToFloat(corner.*axis), this});
    }
    return guides;
}

// Horizontal here means positions along x, vertical positions along y.
std::vector<SnappingGuide> Object::horizontalSnappingGuidesAtTime(double compositionTime) const {
    return snappingGuidesAtTime(compositionTime, &Point::x);
}

std::vector<SnappingGuide> Object::verticalSnappingGuidesAtTime(double compositionTime) const {
    return snappingGuidesAtTime(compositionTime, &Point::y);
}

// Edges are aligned by the visible, turned box, but it is the unscaled rectangle that gets moved
// and written back.
void Object::alignWithValueAtTime(ArrangeCriterion criterion, double value, double compositionTime) {
    if (!std::isfinite(value) || !std::isfinite(compositionTime)) {
        logMessage("Refused an alignment to a value that is not a finite number.");
        return;
    }
    // Centres do not move when the object turns about its centre: those align the unturned box.
    const bool centres = criterion == ArrangeCriterion::HorizontalCentres ||
                         criterion == ArrangeCriterion::VerticalCentres ||
                         criterion == ArrangeCriterion::DistributeVertically ||
                         criterion == ArrangeCriterion::DistributeHorizontally;
    Rect rect = rectForTime(compositionTime);
    const Rect box =
        enclosingRectAtTime(compositionTime, centres ? RotationHandling::Ignore : RotationHandling::Respect);
    switch (criterion) {
    case ArrangeCriterion::LeftEdges:
        // Shifting the rectangle shifts its box by the same amount, so adding the gap is enough:
        // with the box's edge at 30 and a value of 50, the origin moves by 20.
        rect.origin.x += value - box.minX();
        break;
    case ArrangeCriterion::HorizontalCentres:
    case ArrangeCriterion::DistributeHorizontally:
        // The last term makes up for scaling, which grows the box from its origin. For a width of
        // 100 scaled to 200 and a value of 300, the origin is 300 - 50 - 50 = 200, and the box
        // from 200 to 400 is centred on 300.
        rect.origin.x = value - rect.size.width / 2 + roundedToFloat((rect.size.width - box.size.width) / 2);
        break;
    case ArrangeCriterion::RightEdges:
        rect.origin.x += value - box.maxX();
        break;
    case ArrangeCriterion::TopEdges:
        // The y axis points upwards, so the top edge is the largest y.
        rect.origin.y += value - box.maxY();
        break;
    case ArrangeCriterion::VerticalCentres:
    case ArrangeCriterion::DistributeVertically:
        rect.origin.y = value - rect.size.height / 2 + (rect.size.height - box.size.height) / 2;
        break;
    case ArrangeCriterion::BottomEdges:
        rect.origin.y += value - box.minY();
        break;
    }
    setRect(rect, compositionTime);
}

// Handle -1 moves the whole rectangle, 0 to 3 drag a corner, and any other number returns the
// rectangle unchanged.
Rect Object::rectForResizeWithHandle(int32_t handle, Size delta, ResizeProportion proportion,
                                     const Rect& rect) const {
    if (!std::isfinite(delta.width) || !std::isfinite(delta.height)) {
        logMessage("Refused a resize by a distance that is not finite.");
        return rect;
    }
    Rect result = rect;
    const double dx = delta.width;
    if (handle == -1) {
        result.origin.x += dx;
        result.origin.y += delta.height;
        return result;
    }
    double dy = delta.height;
    if (proportion == ResizeProportion::Proportional) {
        if (wantsRectSetInsteadOfScaling()) {
            // The natural proportions, or the rectangle's own where there is no natural size.
            const Size natural = originalSize();
            double aspect =
                natural.width > 0 && natural.height > 0 ? roundedToFloat(natural.width / natural.height) : 0;
            // If neither the natural size nor the rectangle gives a usable aspect, the caller's
            // vertical distance stays in force.
            if (!(aspect > 0) || !std::isfinite(aspect))
                aspect = rect.size.width > 0 && rect.size.height > 0 ? rect.size.width / rect.size.height : 0;
            if (aspect > 0 && std::isfinite(aspect)) {
                // The height follows the width, so the vertical distance passed in is ignored.
                // With an aspect of 2 and dx 20, dy is 10.
                dy = dx / aspect;
                // At these two corners, growing the width and growing the height need opposite
                // signs, so dy becomes -10 in that example.
                if (handle == 1 || handle == 3) dy = -dy;
            }
        } else if (handle == 0 || handle == 1) {
            dy = 0;
        }
    }
    // The range must be checked before the handle is used as an index into handleCorners.
    if (handle < 0 || handle >= static_cast<int32_t>(std::size(handleCorners))) return result;
    return rectResizedAtCorner(result, handleCorners[static_cast<std::size_t>(handle)], dx, dy);
}

// --- Animation groups

double Object::timeForAnimationGroup(const PlistDictionary& group, const PlistDictionary& step,
                                     double compositionTime) const {
    const double stepTime = numberFor(step, "Time").value_or(0);
    const std::optional<double> insertion = numberFor(group, "InsertionTime");
    switch (insertion ? static_cast<int64_t>(*insertion) : 0) {
    case 0:
        return snapStartTime() + stepTime;
    case 1:
        return snapEndTime() - stepTime;
    case 2:
        return compositionTime + stepTime;
    default:
        logMessage("Animation Group Time could not be determined");
        return compositionTime;
    }
}

void Object::addAnimationGroupFromDictionary(const PlistDictionary& group) {
    // The start time passed here matters only for groups placed relative to the given time.
    addAnimationGroupFromDictionary(group, snapStartTime());
}

// Step values are relative: opacity and scale multiply what the object has at that time, while
// rotation and position are added to it.
void Object::addAnimationGroupFromDictionary(const PlistDictionary& group, double compositionTime) {
    if (!std::isfinite(compositionTime)) {
        logMessage("Refused an animation group at a time that is not a finite number.");
        return;
    }
    std::vector<PlistDictionary> steps;
    if (const PropertyList* list = group.find("Steps"); list && list->arrayValue()) {
        for (const PropertyList& item : *list->arrayValue()) {
            const PlistDictionary* step = item.dictionaryValue();
            const std::optional<double> time = step ? numberFor(*step, "Time") : std::nullopt;
            // A step without a time is kept and counts as 0; one with an infinite or NaN time is
            // dropped.
            if (step && (!time || std::isfinite(*time))) steps.push_back(*step);
        }
    }
    const bool fromEnd = numberFor(group, "InsertionTime").value_or(0) == 1;
    std::stable_sort(
        steps.begin(), steps.end(), [fromEnd](const PlistDictionary& a, const PlistDictionary& b) {
            const double ta = numberFor(a, "Time").value_or(0), tb = numberFor(b, "Time").value_or(0);
            // Steps counted from the end are sorted by descending offset, which still places them
            // in rising time: with an end at 10, offsets 3 and 1 give 7 and 9.
            return fromEnd ? ta > tb : ta < tb;
        });
    enableAnimations();
    const double timing = numberFor(group, "TimingFunction").value_or(0);
    // The range test comes before the cast, and NaN fails it as well, so unsuitable values select
    // kind 0.
    const auto timingKind =
        static_cast<AnimationTimingKind>(timing >= 0 && timing <= 3 ? static_cast<uint32_t>(timing) : 0);

    // The step pointer refers into the sorted list, which must not change while these entries are
    // in use.
    struct Placed {
        const PlistDictionary* step;
        double time;
        std::shared_ptr<CompositionBaseState> keyframe;
    };
    std::vector<Placed> placed;
    // Keyframes are all placed before any value is written. Otherwise a later step would
    // interpolate its starting values from keyframes already changed by this group.
    for (const PlistDictionary& step : steps) {
        const double time = timeForAnimationGroup(group, step, compositionTime);
        const bool moves =
            step.find("Rect") || step.find("Scale") || step.find("scaling") || step.find("Rotation");
        // Movement takes precedence over opacity when choosing the group; a step with both still
        // gets its alpha written to the same keyframe below.
        const char* groupName = moves ? groupRectOrScaling : step.find("Alpha") ? groupOpacity : nullptr;
        if (!groupName) {
            // Without a value there is no group to look a keyframe up in: the step is left out.
            logMessage("no animation group name!");
            continue;
        }
        const double objectTime = time - startTime();
        // The exact match reuses a keyframe at this very time instead of adding a second one
        // beside it.
        auto keyframe = stateForWritingAttributeGroupAtTime(objectTime, TimeTolerance::Exact, groupName);
        if (!keyframe) {
            keyframe = createNewStateForTime(objectTime, groupName, NewStateValues::Interpolated);
            addNewState(keyframe);
        }
        placed.push_back({&step, time, keyframe});
    }

    // Without a container the canvas is zero by zero, so position offsets have no effect.
    const Size canvas = compositionObjectsContainer() ? compositionObjectsContainer()->canvasSize() : Size{};
    for (const Placed& entry : placed) {
        auto* keyframe = dynamic_cast<State*>(entry.keyframe.get());
        if (!keyframe) continue;
        const PlistDictionary& step = *entry.step;
        keyframe->setAnimationTimingKind(timingKind);
        if (std::optional<double> alpha = numberFor(step, "Alpha"); alpha && std::isfinite(*alpha))
            keyframe->setOpacity(static_cast<float>(opacityForTime(entry.time) * *alpha));
        if (const PropertyList* text = step.find("Rect"); text && text->stringValue()) {
            const Rect offset = rectFromString(*text->stringValue());
            if (std::isfinite(offset.origin.x) && std::isfinite(offset.origin.y))
                keyframe->moveByPointValue({offset.origin.x * canvas.width, offset.origin.y * canvas.height});
        }
        std::optional<double> scale = numberFor(step, "Scale");
        if (!scale) scale = numberFor(step, "scaling");
        if (scale && std::isfinite(*scale)) {
            if (wantsRectSetInsteadOfScalingForAnimationGroup()) {
                // Read after the move above, so the scaling keeps the centre of the moved
                // rectangle. At x 50 with width 100, a scale of 2 gives width 200 and x 0, and the
                // centre stays at 100.
                const Rect r = rectForTime(entry.time);
                const Size size{r.size.width * *scale, r.size.height * *scale};
                setRect(Rect(r.origin.x + (r.size.width - size.width) / 2,
                             r.origin.y + (r.size.height - size.height) / 2, size.width, size.height),
                        entry.time);
            } else {
                setScalingFactor(scalingFactorForTime(entry.time) * *scale, entry.time);
            }
        }
        if (std::optional<double> rotation = numberFor(step, "Rotation");
            rotation && std::isfinite(*rotation))
            keyframe->setRotation(static_cast<float>(keyframe->rotation() + *rotation));
    }
    invalidate();
}

} // namespace vtl
