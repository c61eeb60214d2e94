// CompositionShapeObject: defaults, keyframed shape attributes, the outline, the drawing of the
// picture over the canvas pixels it covers, and its cache key.

#include "objects/CompositionShapeObject.h"

#include "drawing/BezierPathAdditions.h"
#include "drawing/GeometryFunctions.h"
#include "model/CompositionObjectsContainer.h"
#include "model/TimingCurves.h"
#include "objects/ImageStamp.h"
#include "objects/ObjectRendererResources.h"
#include "objects/PictureListValues.h"
#include "objects/SharedPictureShelf.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/imaging/ColorSpace.h"
#include "platform/imaging/PixelSpan.h"
#include "platform/imaging/VTLImageWrapper.h"
#include "platform/imaging/pixels/PictureMemory.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

using ShapeObject = CompositionShapeObject;
using ShapeState = CompositionShapeState;

// Built on the first call, so that lookups by group pass a reference to one string instead of
// constructing a new one.
const std::string& shapeFrameGroup() {
    static const std::string name = groupFrame;
    return name;
}

// Linear, and not clamped: 6 to 3 at progress 0.5 gives 4.5, and a progress outside 0 to 1 runs
// past the ends.
double shapeMix(double from, double to, double progress) {
    return from + (to - from) * progress;
}

// One NaN or infinity among the values makes the answer false; an empty list answers true.
bool allFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The channel numbers pass through unconverted; the flag alone says which space they are read in.
Color drawingColor(const RGBAColor& c) {
    return Color(c.red, c.green, c.blue, c.alpha,
                 c.deviceRGB ? Color::Space::DeviceRGB : Color::Space::CalibratedRGB);
}

// Maps a stored style number to a join. Numbers other than 1 and 2 draw as a miter, so an unknown
// style still gives a picture.
LineJoin lineJoinFor(uint64_t style) {
    switch (style) {
    case 1:
        return LineJoin::Round;
    case 2:
        return LineJoin::Bevel;
    default:
        return LineJoin::Miter;
    }
}

// How far a stroke of that width reaches beyond its outline: half the width, a miter join up to
// the context's miter limit (10) widths from the corner.
double strokeOutset(double width, uint64_t lineJoinStyle) {
    // A width of 4 gives 40 for a miter join and 4 for the others, though those reach only 2
    // beyond the outline. Too much costs a few pixels; too little would clip the stroke.
    constexpr double miterLimit = 10;
    return lineJoinFor(lineJoinStyle) == LineJoin::Miter ? width * miterLimit : width;
}

// The whole pixels a drawing within the bounds grown by `outset` can touch, with a pixel more on
// every side for antialiasing; empty for bounds that are not finite.
PixelRegion pixelsCoveredBy(const Rect& bounds, double outset) {
    const double minX = bounds.minX() - outset, minY = bounds.minY() - outset;
    const double maxX = bounds.maxX() + outset, maxY = bounds.maxY() + outset;
    // Must come before the clamps: std::clamp hands a NaN through, and converting that to int is
    // undefined. Bounds turned inside out end here as well.
    if (!allFinite({minX, minY, maxX, maxY}) || maxX < minX || maxY < minY) return {};
    // Keeps the corners within about a million pixels of the origin, so that the conversions to
    // int and the widths, at most 2 * 2^20, cannot overflow.
    constexpr double limit = 1 << 20;
    // Bounds from 10.4 to 20.2 with no outset start at 10 - 1 = 9 and end at 21 + 1 = 22, a region
    // 13 pixels wide.
    const double x0 = std::clamp(std::floor(minX) - 1, -limit, limit);
    const double y0 = std::clamp(std::floor(minY) - 1, -limit, limit);
    const double x1 = std::clamp(std::ceil(maxX) + 1, -limit, limit);
    const double y1 = std::clamp(std::ceil(maxY) + 1, -limit, limit);
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

constexpr const char* polygonPane = "PolygonShapePropertiesView.nib";
constexpr const char* lineJoinPane = "ShapeLineJoinStyle.nib";

// Kinds 1 and 4 are the ovals of pathOf, which have no corners for a join to shape.
bool kindHasLineJoinPane(int32_t kind) {
    return kind != 1 && kind != 4;
}

} // namespace

const ModelKeyTable<CompositionShapeObject>& ShapeObject::keyValueTable() {
    // Built once and shared by all shapes. The kind is entered with property, where the four
    // drawing options are entered with undoable.
    static const auto table =
        ModelKeyTable<ShapeObject>()
            .undoable("fillsAround", &ShapeObject::fillsAround, &ShapeObject::setFillsAround)
            .undoable("isDashed", &ShapeObject::isDashed, &ShapeObject::setIsDashed)
            .undoable("dashSize", &ShapeObject::dashSize, &ShapeObject::setDashSize)
            .undoable("lineJoinStyle", &ShapeObject::lineJoinStyle, &ShapeObject::setLineJoinStyle)
            .property("shapeKind", &ShapeObject::shapeKind, &ShapeObject::setShapeKind);
    return table;
}

// Stores the kind and nothing else; the default values follow in didConstruct.
ShapeObject::CompositionShapeObject(CompositionObjectsContainer* container, int32_t shapeKind)
    : ModelKeyCoding(container)
    , thisShapeKind_(shapeKind) {}

// Starts from a base state that already exists, the way makeEmptyCopy builds a copy.
ShapeObject::CompositionShapeObject(CompositionObjectsContainer* container,
                                    std::shared_ptr<CompositionBaseState> baseState, int32_t shapeKind)
    : ModelKeyCoding(container, std::move(baseState))
    , thisShapeKind_(shapeKind) {}

void ShapeObject::didConstruct() {
    // Asked before the base class runs, because the answer may be different afterwards: the
    // defaults need a none state to be written into. An object that came with a state, or that
    // waits for its archive, keeps those values instead of the defaults.
    const bool isNew = noneAnimationState() == nullptr && !defaultsAwaitArchive();
    CompositionRectangularObject::didConstruct();
    if (isNew) applyShapeDefaults();
}

// Gives the defaults to an object whose didConstruct left them out. The base class goes first, so
// that the shape's values win where both set the same attribute.
void ShapeObject::applyNewObjectDefaults() {
    CompositionRectangularObject::applyNewObjectDefaults();
    applyShapeDefaults();
}

// Kinds 1 and 4 share a name, as do 3 and 5, just as pathOf draws each pair alike. An unknown kind
// has an empty name.
std::string ShapeObject::localizedNameForShapeKind(int32_t kind) {
    switch (kind) {
    case 0:
        return localizedString("ShapeKind_Name_Arrow");
    case 1:
    case 4:
        return localizedString("ShapeKind_Name_Circle");
    case 2:
        return localizedString("ShapeKind_Name_Polygon");
    case 3:
    case 5:
        return localizedString("ShapeKind_Name_Square");
    default:
        return {};
    }
}

// A new shape is not part of the composition yet: its defaults register no undo.
void ShapeObject::applyShapeDefaults() {
    // Remembered rather than assumed, so that a caller that had already switched undo off finds it
    // still off afterwards.
    const bool wasDisabled = undoDisabled();
    CompositionUndoObject::setUndoDisabled(true);
    std::vector<std::string> panes{"TranslationPropertiesView.nib", "ObjectFrameRectProperties.nib",
                                   "ObjectFramePropertiesView.nib", "ObjectFrameDrawingPropertiesView.nib"};
    // The panes that depend on the kind go between the frame panes and the shadow panes. Kind 2
    // gets both and ends with ten names, kinds 1 and 4 get neither and have eight, the others have
    // nine.
    if (thisShapeKind_ == 2) panes.emplace_back(polygonPane);
    if (kindHasLineJoinPane(thisShapeKind_)) panes.emplace_back(lineJoinPane);
    for (const char* pane : {"ObjectFrameShadowPropertiesView.nib", "ShapePropertiesView.nib",
                             "MaskProperties.nib", "DependentObjectPropertiesView.nib"})
        panes.emplace_back(pane);
    setPropertyNames(panes);
    // With animation off, writeShapeAttribute ignores the time 0 passed here and in the calls
    // below, and the values land in the none state.
    setColor(RGBAColor{2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1.0, false}, 0);
    // Corners, star and ray inset are set for every kind, although pathOf reads them for kind 2
    // alone.
    setNumberOfCorners(6, 0);
    setIsStar(false, 0);
    setFilled(true, 0);
    setRayInset(0.5, 0);
    setRect(Rect(0, 0, 200, 200), 0);
    setDrawsShadow(true, 0);
    setShadowColor(RGBAColor::device(0, 0, 0, 0.75), 0);
    setShadowDistance(5, 0);
    setShadowRadius(5, 0);
    setName(localizedNameForShapeKind(thisShapeKind_));
    CompositionUndoObject::setUndoDisabled(wasDisabled);
}

// The readers and writers here cast states to CompositionShapeState. A state of another class
// would fail those casts and be treated as if it were absent.
std::shared_ptr<CompositionBaseState> ShapeObject::newStateOfStateClass() {
    return makeModelObject<CompositionShapeState>(this);
}

// --- Plain fields

void ShapeObject::setFillsAround(bool fills) {
    // One value for the whole object, not a keyframed one: it holds at every composition time.
    setObservedValue("fillsAround", fillsAround_, fills);
    invalidate();
}

// Any number is stored as it is; lineJoinFor decides at drawing time what it means.
void ShapeObject::setLineJoinStyle(uint64_t style) {
    setObservedValue("lineJoinStyle", lineJoinStyle_, style);
    invalidate();
}

// The dash enters the picture's key, so a change must show at once.
void ShapeObject::setIsDashed(bool dashed) {
    setObservedValue("isDashed", isDashed_, dashed);
    invalidate();
}

void ShapeObject::setDashSize(float size) {
    // Zero and negative sizes do pass and are stored; outlineOf draws a solid stroke for sizes
    // below 1. A refused size leaves the old one in place and invalidates nothing.
    if (!std::isfinite(size)) {
        logMessage("Refused a dash size that is not a finite number.");
        return;
    }
    setObservedValue("dashSize", dashSize_, size);
    invalidate();
}

// --- Reading

ShapeObject::ShapeBracket ShapeObject::shapeBracketAt(double compositionTime) const {
    // Finds the keyframes around a time. With both ends set, a value is mixed by progress; with
    // from alone, it holds; with neither, the caller uses its own fallback. The pointers refer
    // into the state list without owning anything, so callers hold statesLock for as long as they
    // use the result.
    ShapeBracket result;
    // Keyframe times count from the object's start: with a start of 10, composition time 12 looks
    // for keyframes around 2.
    const GroupBracket found = bracketForAttributeGroup(compositionTime - startTime(), shapeFrameGroup());
    result.from = dynamic_cast<const ShapeState*>(found.from);
    if (!result.from) {
        // Without a keyframe for the frame group the none state supplies the value, and to stays
        // null, so nothing is mixed.
        result.from = dynamic_cast<const ShapeState*>(noneAnimationState().get());
        return result;
    }
    result.to = dynamic_cast<const ShapeState*>(found.to);
    if (!result.to) return result;
    const double start = startTime();
    // Both ends are moved back to composition time, to match the time asked for. With a start of
    // 10 and keyframes at 2 and 4, time 13 lies halfway between 12 and 14. The timing kind of the
    // earlier keyframe shapes the curve between them.
    result.progress = animationProgressFromTimes(result.from->animationTimingKind(), compositionTime,
                                                 start + result.from->time(), start + result.to->time());
    return result;
}

// Mixes the channels of the two keyframes around the time. drawingAtTime repeats this calculation,
// so a change here has to be made there too.
RGBAColor ShapeObject::colorForTime(double compositionTime) const {
    RecursiveMutexLock lock(statesLock());
    const auto* none = dynamic_cast<const ShapeState*>(noneAnimationState().get());
    // Stands in for a keyframe that carries no colour of its own: the none state's colour, or a
    // default RGBAColor if that has none either.
    const RGBAColor fallback = none && none->color() ? *none->color() : RGBAColor{};
    const ShapeBracket b = shapeBracketAt(compositionTime);
    if (!b.from) return fallback;
    const RGBAColor a = b.from->color().value_or(fallback);
    if (!b.to) return a;
    const RGBAColor c = b.to->color().value_or(fallback);
    const double p = b.progress;
    // The channels are mixed as plain numbers. The colour space flag cannot be mixed, so the
    // earlier keyframe's flag holds until the next keyframe takes over.
    return RGBAColor{shapeMix(a.red, c.red, p), shapeMix(a.green, c.green, p), shapeMix(a.blue, c.blue, p),
                     shapeMix(a.alpha, c.alpha, p), a.deviceRGB};
}

// The answer may be fractional, so that a polygon can grow a corner gradually: 3 to 6 corners at
// progress 0.5 gives 4.5. pathOf knows how to draw such a number.
float ShapeObject::numberOfCornersAtTime(double compositionTime) const {
    RecursiveMutexLock lock(statesLock());
    const ShapeBracket b = shapeBracketAt(compositionTime);
    if (!b.from) return 0;
    if (!b.to) return static_cast<float>(b.from->numberOfCorners());
    return static_cast<float>(shapeMix(b.from->numberOfCorners(), b.to->numberOfCorners(), b.progress));
}

// Mixed like the corners, and 0 if there is no state to read.
double ShapeObject::rayInsetAtTime(double compositionTime) const {
    RecursiveMutexLock lock(statesLock());
    const ShapeBracket b = shapeBracketAt(compositionTime);
    if (!b.from) return 0;
    if (!b.to) return b.from->rayInset();
    return shapeMix(b.from->rayInset(), b.to->rayInset(), b.progress);
}

// A flag cannot be mixed: it keeps the earlier keyframe's value until the next keyframe takes
// over, and is false if there is no state. The star and bubble flags below follow the same rule.
bool ShapeObject::isFilledForTime(double compositionTime) const {
    RecursiveMutexLock lock(statesLock());
    const ShapeBracket b = shapeBracketAt(compositionTime);
    return b.from && b.from->isFilled();
}

bool ShapeObject::isStarAtTime(double compositionTime) const {
    RecursiveMutexLock lock(statesLock());
    const ShapeBracket b = shapeBracketAt(compositionTime);
    return b.from && b.from->isStar();
}

bool ShapeObject::isBubbleAtTime(double compositionTime) const {
    RecursiveMutexLock lock(statesLock());
    const ShapeBracket b = shapeBracketAt(compositionTime);
    return b.from && b.from->isBubble();
}

// Runs a phase once from the first keyframe of the whole list to the last, whatever keyframes lie
// between them, so that it does not change pace at each one. The member pointer selects which
// phase is read.
double ShapeObject::phaseFactorAtTime(double compositionTime, double (ShapeState::*value)() const) const {
    RecursiveMutexLock lock(statesLock());
    // The ends alone, not a copy of a list that may hold very many keyframes, on every frame.
    const std::size_t count = countOfStates();
    // One keyframe spans no time, so there is nothing for a phase to move along.
    if (count < 2) return 0.0;
    const auto* first = dynamic_cast<const ShapeState*>(objectInStatesAtIndex(0).get());
    const auto* last = dynamic_cast<const ShapeState*>(objectInStatesAtIndex(count - 1).get());
    if (!first || !last) return 0.0;
    const double start = startTime();
    // The first keyframe's timing kind covers the whole span. With linear timing, factors 0 and 10
    // on keyframes 5 seconds apart give progress 0.4 and a phase of 4 two seconds after the first.
    const double p = animationProgressFromTimes(first->animationTimingKind(), compositionTime,
                                                start + first->time(), start + last->time());
    return shapeMix((first->*value)(), (last->*value)(), p);
}

double ShapeObject::dashPhaseFactorForTime(double compositionTime) const {
    return phaseFactorAtTime(compositionTime, &ShapeState::dashPhaseFactor);
}

double ShapeObject::dentPhaseFactorForTime(double compositionTime) const {
    return phaseFactorAtTime(compositionTime, &ShapeState::dentPhaseFactor);
}

// --- Writing

// A new keyframe always takes the values shown at its time: one made for the colour alone would
// otherwise carry no corners and no frame group, and the shape would collapse towards it.
template <typename Write>
void ShapeObject::writeShapeAttribute(double compositionTime, bool alsoNoneState, Write&& write) {
    // With animation on, the value goes to the keyframe at this time, which is made if there is
    // none; with animation off it goes to the none state and the time does not matter. If there is
    // no state to write to, the value is dropped.
    auto* none = dynamic_cast<ShapeState*>(noneAnimationState().get());
    if (isAnimationEnabled()) {
        const double time = compositionTime - startTime();
        // The loose tolerance lets a keyframe close to the time take the value, instead of a
        // second one being made right beside it.
        std::shared_ptr<CompositionBaseState> found =
            stateForWritingAttributeGroupAtTime(time, TimeTolerance::Loose, shapeFrameGroup());
        if (auto* state = dynamic_cast<ShapeState*>(found.get())) {
            write(*state);
        } else {
            std::shared_ptr<CompositionBaseState> created =
                createNewStateForTime(time, shapeFrameGroup(), NewStateValues::Interpolated);
            if (auto* fresh = dynamic_cast<ShapeState*>(created.get())) {
                // Written before the keyframe joins the list, so that the list does not show it
                // with the old value first.
                write(*fresh);
                addNewState(created);
            }
        }
        // Flags and the ray inset ask for this, which keeps the none state in step with the
        // keyframe. Colour and corners do not: they leave the none state, and with it the fallback
        // of colorForTime, as it was.
        if (alsoNoneState && none) write(*none);
    } else if (none) {
        write(*none);
    }
    // Runs on all the paths above, so the picture and the thumbnail are renewed even when no state
    // took the value.
    invalidate();
}

void ShapeObject::setColor(const RGBAColor& color, double compositionTime) {
    // Returning here leaves the states untouched and the cached picture valid. The time is checked
    // along with the channels because it may become the time of a new keyframe.
    if (!allFinite({color.red, color.green, color.blue, color.alpha, compositionTime})) {
        logMessage("Refused a shape colour that is not finite.");
        return;
    }
    writeShapeAttribute(compositionTime, false, [&](ShapeState& state) { state.setColor(color); });
}

// The number has no upper limit here; pathOf caps it when it draws. A time that is not finite is
// ignored without a message.
void ShapeObject::setNumberOfCorners(uint32_t corners, double compositionTime) {
    if (!std::isfinite(compositionTime)) return;
    writeShapeAttribute(compositionTime, false,
                        [&](ShapeState& state) { state.setNumberOfCorners(corners); });
}

// Passing true writes the none state as well while animation is on; the star, bubble and ray inset
// setters do the same.
void ShapeObject::setFilled(bool filled, double compositionTime) {
    if (!std::isfinite(compositionTime)) return;
    writeShapeAttribute(compositionTime, true, [&](ShapeState& state) { state.setFilled(filled); });
}

void ShapeObject::setIsStar(bool star, double compositionTime) {
    if (!std::isfinite(compositionTime)) return;
    writeShapeAttribute(compositionTime, true, [&](ShapeState& state) { state.setIsStar(star); });
}

void ShapeObject::setIsBubble(bool bubble, double compositionTime) {
    if (!std::isfinite(compositionTime)) return;
    writeShapeAttribute(compositionTime, true, [&](ShapeState& state) { state.setIsBubble(bubble); });
}

// Negative and very large insets are accepted. pathOf turns the number into a length and keeps the
// inner radius from dropping below 0.
void ShapeObject::setRayInset(double inset, double compositionTime) {
    if (!allFinite({inset, compositionTime})) {
        logMessage("Refused a ray inset that is not finite.");
        return;
    }
    writeShapeAttribute(compositionTime, true, [&](ShapeState& state) { state.setRayInset(inset); });
}

void ShapeObject::fillStateWithInterpolatedValuesForTime(CompositionBaseState& base, double compositionTime) {
    // With animation off the shape's own values are left alone, but the base class still fills in
    // its part at the end.
    if (isAnimationEnabled()) {
        if (auto* state = dynamic_cast<ShapeState*>(&base)) {
            // Truncates: halfway between 3 and 6 corners the keyframe gets 4, not 4.5. The max is
            // needed because a progress outside 0 to 1 can push the mix below zero, and converting
            // a negative float to an unsigned type is undefined.
            state->setNumberOfCorners(
                static_cast<uint32_t>(std::max(0.0f, numberOfCornersAtTime(compositionTime))));
            state->setColor(colorForTime(compositionTime));
            // Star and bubble exclude each other: the one that is set goes last.
            const bool star = isStarAtTime(compositionTime), bubble = isBubbleAtTime(compositionTime);
            state->setIsStar(star);
            state->setIsBubble(bubble);
            if (star) state->setIsStar(true);
            state->setFilled(isFilledForTime(compositionTime));
            state->setRayInset(rayInsetAtTime(compositionTime));
        }
    }
    CompositionRectangularObject::fillStateWithInterpolatedValuesForTime(base, compositionTime);
}

void ShapeObject::takeAttributesFromShape(const CompositionShapeObject& other) {
    // Reads a single state of the other shape, its none state or else its first keyframe, and
    // writes to this shape's none state. Keyframes on either side are not touched, and the kind,
    // line join and dash stay this shape's own.
    auto source = std::dynamic_pointer_cast<ShapeState>(other.noneAnimationStateOrFirstAnimationState());
    auto target = std::dynamic_pointer_cast<ShapeState>(noneAnimationState());
    // Without both states nothing is taken over, not even fillsAround.
    if (!source || !target) return;
    target->setColor(source->color());
    target->setNumberOfCorners(source->numberOfCorners());
    target->setIsStar(source->isStar());
    target->setFilled(source->isFilled());
    target->setRayInset(source->rayInset());
    target->setOpacityNumber(source->opacityNumber());
    target->setFrameThicknessNumber(source->frameThicknessNumber());
    target->setFrameColor(source->frameColor());
    target->setShadowColor(source->shadowColor());
    target->setShadowOpacity(source->shadowOpacity());
    target->setShadowRadius(source->shadowRadius());
    target->setShadowAngle(source->shadowAngle());
    target->setShadowDistance(source->shadowDistance());
    target->setCornerRadiusNumber(source->cornerRadiusNumber());
    target->setDrawsFrame(source->drawsFrame());
    target->setDrawsShadow(source->drawsShadow());
    target->setDrawsBackground(source->drawsBackground());
    target->setBackgroundColor(source->backgroundColor());
    // Goes through the setter, whose invalidate also makes the values written directly to the
    // state above show.
    setFillsAround(other.fillsAround());
}

// --- Copying

std::shared_ptr<CompositionBaseObject>
ShapeObject::makeEmptyCopy(std::shared_ptr<CompositionBaseState> baseState) const {
    // Only the state and the kind travel here; copyValuesInto brings the plain fields.
    return makeModelObject<CompositionShapeObject>(compositionObjectsContainer(), std::move(baseState),
                                                   thisShapeKind_);
}

// The dash travels with the copy: a copy that drew solid would not look like what was copied.
void ShapeObject::copyValuesInto(CompositionBaseObject& base) const {
    CompositionRectangularObject::copyValuesInto(base);
    auto* target = dynamic_cast<ShapeObject*>(&base);
    // A target that is not a shape keeps what the base class copied and gets nothing more.
    if (!target) return;
    // The fields are assigned directly, past the setters, so copying does not go through
    // setObservedValue or invalidate.
    target->thisShapeKind_ = thisShapeKind_;
    target->fillsAround_ = fillsAround_;
    target->usesSpecialAlphaGradient_ = usesSpecialAlphaGradient_;
    target->lineJoinStyle_ = lineJoinStyle_;
    target->isDashed_ = isDashed_;
    target->dashSize_ = dashSize_;
}

// --- Outline

BezierPath ShapeObject::pathInRect(const Rect& rect, double compositionTime) const {
    // The outline for a rectangle of the caller's choosing, not turned by the shape's rotation;
    // outlineOf applies that separately.
    return pathOf(drawingAtTime(compositionTime), rect);
}

// Works from the snapshot alone and touches no object, so it may run on any thread. An empty path
// means there is nothing to draw, which outlineOf tests for.
BezierPath ShapeObject::pathOf(const Drawing& drawing, const Rect& rect) {
    BezierPath path;
    const double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    if (!allFinite({x, y, w, h})) return path;
    switch (drawing.kind) {
    case 0:
        // An arrow pointing towards larger x. In a 300 by 90 rectangle at the origin the tip is at
        // (300, 45), the head begins at x = 150, and the shaft fills the middle third of the
        // height, y from 30 to 60.
        path.moveTo({x + w / 2, y});
        path.lineTo({x + w, y + h / 2});
        path.lineTo({x + w / 2, y + h});
        path.lineTo({x + w / 2, y + 2 * h / 3});
        path.lineTo({x, y + 2 * h / 3});
        path.lineTo({x, y + h / 3});
        path.lineTo({x + w / 2, y + h / 3});
        path.closePath();
        return path;
    case 1:
    case 4:
        path.appendOvalInRect(rect);
        return path;
    case 3:
    case 5:
        path.appendRect(rect);
        return path;
    case 2:
        break;
    default:
        // An unknown kind outlines nothing, so the shape gives no picture.
        return path;
    }

    float n = drawing.corners;
    // An inset of 1 is a third of the shorter side. In a 200 by 100 rectangle, 0.5 becomes 0.5 / 3
    // * 100, about 16.7.
    const double inset = drawing.rayInset * (1.0 / 3.0) * static_cast<float>(std::min(w, h));
    // NaN would pass through the min and max below, and converting it to an integer is undefined.
    if (!std::isfinite(n) || !std::isfinite(inset)) return path;
    // A state can hold any 32-bit number of corners. The cap bounds the length of the path and the
    // time spent on it; a star still doubles it afterwards.
    n = std::min(n, static_cast<float>(maximumDrawnCorners));
    if (drawing.bubble) {
        // A bubble takes whole dents, so 4.9 corners draw 4. With none there is no outline.
        const auto dents = static_cast<uint32_t>(std::max(0.0f, n));
        if (dents == 0) return path;
        return BezierPathAdditions::bezierPathWithBubbleInRect(rect, dents, static_cast<float>(inset * 0.5),
                                                               static_cast<float>(drawing.dentPhase));
    }
    // Fewer than two corners outline nothing.
    if (n < 2) return path;
    const double cx = x + w / 2, cy = y + h / 2;
    const float rx = static_cast<float>(w / 2), ry = static_cast<float>(h / 2);
    const bool star = drawing.star;
    // Each ray needs an outer point and an inner one.
    if (star) n *= 2;
    // An inset larger than the radius would put the inner points on the far side of the centre, so
    // they stop at the centre instead.
    const float irx = std::max(static_cast<float>(rx - inset), 0.0f);
    const float iry = std::max(static_cast<float>(ry - inset), 0.0f);
    // A fractional count draws its last corner part of the way round. For 4.5 the step is 80
    // degrees and there are 5 corners, at 45, 125, 205, 285 and 365, leaving 40 degrees back to
    // the first. Just above 4 the fifth corner sits on top of the first and then moves away from
    // it, so the outline does not jump.
    const int count = static_cast<int>(std::ceil(n));
    const float step = static_cast<float>(2 * M_PI) / n;
    // Point 0 of a star is an inner one, which fits the loop, where even points are inner and odd
    // ones outer.
    const float firstRx = star ? irx : rx, firstRy = star ? iry : ry;
    // 0.70710677 is the sine and cosine of 45 degrees, the angle the loop's formula would give for
    // i = 0.
    path.moveTo({cx + firstRx * 0.70710677, cy + firstRy * 0.70710677});
    for (int i = 1; i < count; ++i) {
        // The sine goes to x and the cosine to y, so the angle is measured from the y axis. A
        // quarter of pi, 45 degrees, makes four corners a rectangle with level sides.
        const double a = i * step + M_PI / 4;
        const bool outer = !star || i % 2 == 1;
        const double px = outer ? rx : irx, py = outer ? ry : iry;
        path.lineTo({cx + px * std::sin(a), cy + py * std::cos(a)});
    }
    path.closePath();
    return path;
}

// --- Drawing

ShapeObject::Pass ShapeObject::passAtTime(double compositionTime) const {
    // Collects the pass through the individual getters, each of which finds its keyframes again.
    // drawingAtTime arrives at the same values with one search for the colour and fill.
    Pass pass;
    pass.fillsAround = fillsAround_;
    pass.fills = isFilledForTime(compositionTime);
    pass.color = colorForTime(compositionTime);
    pass.frameColor = frameColorForTime(compositionTime);
    pass.frameThickness = frameThicknessForTime(compositionTime);
    pass.drawsFrame = drawsFrameAtTime(compositionTime);
    pass.dashed = isDashed_;
    pass.dashSize = dashSize_;
    return pass;
}

ShapeObject::Drawing ShapeObject::drawingAtTime(double compositionTime) const {
    return drawingAtTime(compositionTime, frameGroupValuesAt(compositionTime));
}

// Takes a snapshot of what the drawing depends on, so that the functions working from a Drawing
// need neither the object nor its lock. The caller hands in the frame values, which lets
// pictureListMakerAt read them once for two purposes.
ShapeObject::Drawing ShapeObject::drawingAtTime(double compositionTime, const FrameGroupValues& frame) const {
    Drawing drawing;
    drawing.kind = thisShapeKind_;
    drawing.fillsAround = fillsAround_;
    drawing.lineJoinStyle = lineJoinStyle_;
    Pass& pass = drawing.pass;
    pass.fillsAround = fillsAround_;
    pass.dashed = isDashed_;
    pass.dashSize = dashSize_;
    {
        // Each value as its getter answers it, the keyframes found once.
        RecursiveMutexLock lock(statesLock());
        // Repeats the rules of colorForTime, numberOfCornersAtTime, rayInsetAtTime and the flag
        // getters. The two must stay in step, or the outline from a getter would not fit the
        // picture.
        const ShapeBracket b = shapeBracketAt(compositionTime);
        const auto* none = dynamic_cast<const ShapeState*>(noneAnimationState().get());
        const RGBAColor fallback = none && none->color() ? *none->color() : RGBAColor{};
        if (b.from) {
            const RGBAColor a = b.from->color().value_or(fallback);
            if (b.to) {
                const RGBAColor c = b.to->color().value_or(fallback);
                const double p = b.progress;
                pass.color =
                    RGBAColor{shapeMix(a.red, c.red, p), shapeMix(a.green, c.green, p),
                              shapeMix(a.blue, c.blue, p), shapeMix(a.alpha, c.alpha, p), a.deviceRGB};
                drawing.corners = static_cast<float>(
                    shapeMix(b.from->numberOfCorners(), b.to->numberOfCorners(), b.progress));
                drawing.rayInset = shapeMix(b.from->rayInset(), b.to->rayInset(), b.progress);
            } else {
                pass.color = a;
                drawing.corners = static_cast<float>(b.from->numberOfCorners());
                drawing.rayInset = b.from->rayInset();
            }
            // Flags come from the earlier keyframe whether or not there is a later one to mix
            // with.
            pass.fills = b.from->isFilled();
            drawing.star = b.from->isStar();
            drawing.bubble = b.from->isBubble();
        } else {
            // Without any state the corners, inset and flags keep the defaults of Drawing.
            pass.color = fallback;
        }
    }
    pass.frameColor = frame.frameColor;
    pass.frameThickness = frame.frameThickness;
    pass.drawsFrame = frame.drawsFrame;
    drawing.rect = rectForTime(compositionTime);
    drawing.rotation = rotationForTime(compositionTime);
    drawing.dentPhase = dentPhaseFactorForTime(compositionTime);
    drawing.dashPhaseFactor = dashPhaseFactorForTime(compositionTime);
    // Without a container the canvas stays unset, and outlineOf then finds nothing to draw.
    if (const CompositionObjectsContainer* container = compositionObjectsContainer())
        drawing.canvas = container->canvasSize();
    // The snapshot carries the counter along, since rasterisedOutline has no object to ask for it.
    drawing.picturesMade = picturesMade_;
    return drawing;
}

CIImage ShapeObject::ciImageAtTime(double compositionTime, const ColorSpaceRef& colorSpace,
                                   Rasterise when) const {
    return drawingPicture(drawingAtTime(compositionTime), colorSpace, when);
}

CIImage ShapeObject::ciImageAtTime(double compositionTime, const Pass& pass, const ColorSpaceRef& colorSpace,
                                   Rasterise when) const {
    // The geometry comes from the time, but the caller's pass replaces the snapshot's in choosing
    // what is filled, stroked and dashed.
    return passPicture(drawingAtTime(compositionTime), pass, colorSpace, when);
}

CIImage ShapeObject::drawingPicture(const Drawing& drawing, const ColorSpaceRef& colorSpace, Rasterise when) {
    const Pass& pass = drawing.pass;
    // A pass that both fills around and strokes would stroke the canvas rectangle too, since
    // outlineOf adds it to the path. Split in two, the frame pass has no fill and so gets no
    // canvas rectangle. The price is a second picture.
    if (pass.fillsAround && pass.fills && pass.drawsFrame && pass.frameThickness > 0) {
        // The frame follows the shape's own outline, not the canvas edge the fill goes around.
        Pass fill = pass;
        fill.drawsFrame = false;
        Pass frame = pass;
        frame.fills = false;
        CIImage below = passPicture(drawing, fill, colorSpace, when);
        CIImage above = passPicture(drawing, frame, colorSpace, when);
        // A null picture is a pass that gave nothing; the other one then stands alone.
        if (below.isNull()) return above;
        if (above.isNull()) return below;
        return above.imageByCompositingOverImage(below);
    }
    return passPicture(drawing, pass, colorSpace, when);
}

std::optional<ShapeObject::Outline> ShapeObject::outlineOf(const Drawing& drawing, const Pass& pass) {
    // No result means there is nothing to draw: no usable canvas or no outline. A result whose
    // covered region is empty is a different case, a shape that lies entirely off the canvas.
    // passPicture answers the first with a null image and the second with an empty one.
    if (!drawing.canvas) return std::nullopt;
    const Size canvas = *drawing.canvas;
    if (!allFinite({canvas.width, canvas.height}) || canvas.width < 1 || canvas.height < 1)
        return std::nullopt;
    const Rect& rect = drawing.rect;
    Outline drawn;
    // The order matters: outline first, then the turn about the centre, then the canvas rectangle
    // for a fill-around. Added earlier, that rectangle would be turned along with the shape.
    drawn.path = pathOf(drawing, rect);
    if (drawn.path.isEmpty()) return std::nullopt;
    // handleTransformAtTime's turn, from the rotation read with the other values.
    if (std::optional<AffineTransform> turn =
            scaleAndRotateAtPointTransform(rect.center(), 1, 1, drawing.rotation))
        drawn.path.transform(*turn);
    // A frame thickness of zero, below zero or not finite draws no stroke at all.
    drawn.strokes = pass.drawsFrame && pass.frameThickness > 0 && std::isfinite(pass.frameThickness);
    const PixelRegion canvasPixels{0, 0, pixelCount(canvas.width), pixelCount(canvas.height)};
    drawn.covered = canvasPixels;
    if (pass.fills && pass.fillsAround) {
        // Under the even-odd rule a point inside the shape lies within both the shape and the
        // canvas rectangle and stays clear, while one outside the shape lies within the rectangle
        // alone and is filled.
        drawn.path.appendRect(Rect(0, 0, canvas.width, canvas.height));
        drawn.rule = FillRule::EvenOdd;
    } else {
        // Only the pixels the shape can touch are drawn (a canvas-sized picture per object would
        // cost the canvas's memory for every shape): the outline, the stroke with its miters,
        // and the antialiased edge.
        const double outset = drawn.strokes ? strokeOutset(pass.frameThickness, drawing.lineJoinStyle) : 0.0;
        // A curve never leaves the hull of its control points, so their bounds contain the outline
        // without its exact extent being worked out. The intersection drops what lies off the
        // canvas.
        drawn.covered = pixelsCoveredBy(drawn.path.controlPointBounds(), outset).intersection(canvasPixels);
    }
    drawn.dashed = pass.dashed && std::isfinite(pass.dashSize) && pass.dashSize >= 1;
    // A dash and its gap together measure 1.6 dash sizes, so a factor of 1 moves the pattern by
    // one full repeat. With a size of 10 the repeat is 10 + 6 = 16, and a factor of 0.5 gives a
    // phase of 8.
    drawn.dashPhase = drawn.dashed ? drawing.dashPhaseFactor * 1.6 * pass.dashSize : 0.0;
    return drawn;
}

namespace {

// The outline filled and stroked over the pixels it covers, made at the origin and moved by whole
// pixels, so that a later move resamples it as it would a picture drawn at once.
CIImage rasterisedOutline(BezierPath outline, FillRule rule, const PixelRegion& covered, LineJoin join,
                          const ShapeObject::Pass& pass, bool strokes, bool dashed, double dashPhase,
                          const ColorSpaceRef& colorSpace, ShapeObject::Rasterise when,
                          std::atomic<uint64_t>* picturesMade) {
    // Everything the drawing reads, so that it may run later on another thread.
    auto rasterise = [outline = std::move(outline), rule, covered, join, pass, strokes, dashed, dashPhase,
                      colorSpace]() -> CIImage {
        VTLImageWrapper wrapper;
        std::shared_ptr<GraphicsContext> context = wrapper.beginContextWithSize(
            Size{double(covered.width), double(covered.height)}, colorSpace, false);
        if (!context) return {};
        // Whole-pixel offsets rasterise exactly as the canvas-sized drawing would.
        context->translateCTM(-covered.x, -covered.y);
        context->setLineJoin(join);
        // The fill goes first, so that the inner half of the stroke lies over it.
        if (pass.fills) {
            context->setFillColor(drawingColor(pass.color));
            context->fill(outline, rule);
        }
        if (strokes) {
            context->setStrokeColor(drawingColor(pass.frameColor));
            context->setLineWidth(pass.frameThickness);
            // Dashes shorter than a unit (or from a damaged document) would stall the stroker: solid.
            if (dashed)
                context->setLineDash(std::isfinite(dashPhase) ? dashPhase : 0.0,
                                     {pass.dashSize, pass.dashSize * 0.6});
            context->stroke(outline);
        }
        return wrapper.releaseContextAndCreateCIImage();
    };
    // Counts the pictures asked for, including deferred ones that may never be drawn. Relaxed
    // order is enough for a bare count that publishes no other data.
    if (picturesMade) picturesMade->fetch_add(1, std::memory_order_relaxed);
    // Now draws before returning, so a failure shows up at once as a null image. Otherwise the
    // closure moves into an image that has its size already and gets its pixels when first drawn.
    const CIImage drawn =
        when == ShapeObject::Rasterise::Now
            ? rasterise()
            : CIImage::imageMadeOnFirstDraw(PixelRegion{0, 0, covered.width, covered.height},
                                            std::move(rasterise), colorSpace);
    if (drawn.isNull() || (covered.x == 0 && covered.y == 0)) return drawn;
    // Moves the picture back from the origin to its place on the canvas.
    return drawn.imageByApplyingTransform(AffineTransform::translation(covered.x, covered.y));
}

// The outline as the drawing's pixels see it: moved by whole pixels, which is exact.
void addOutline(ImageStamp& stamp, const BezierPath& path, const PixelRegion& covered) {
    // Coordinates are taken relative to the covered region, so shapes a whole number of pixels
    // apart stamp alike: 10.25 with a region at 9, and 40.25 with one at 39, both give 1.25. A
    // move by half a pixel changes the antialiasing, and the stamp with it.
    stamp.add(std::uint64_t(covered.width)).add(std::uint64_t(covered.height));
    for (const BezierPath::Element& element : path.elements()) {
        // The type goes in before the points, because the same coordinates as a move or as a line
        // make different outlines.
        stamp.add(std::uint64_t(element.type));
        // Only the points this element type uses are stamped: three for a curve, none for a close.
        const int points = element.type == BezierPath::ElementType::CurveTo     ? 3
                           : element.type == BezierPath::ElementType::ClosePath ? 0
                                                                                : 1;
        for (int i = 0; i < points; ++i)
            stamp.add(element.points[i].x - covered.x).add(element.points[i].y - covered.y);
    }
}

// The space flag counts too, as the same numbers in another space are another colour.
void addDrawnColor(ImageStamp& stamp, const RGBAColor& c) {
    stamp.add(c.red).add(c.green).add(c.blue).add(c.alpha).add(c.deviceRGB);
}

} // namespace

CIImage ShapeObject::passPicture(const Drawing& drawing, const Pass& pass, const ColorSpaceRef& colorSpace,
                                 Rasterise when) {
    std::optional<Outline> shape = outlineOf(drawing, pass);
    if (!shape) return {};
    // The shape exists but covers no canvas pixel: an empty image tells the caller that nothing
    // failed.
    if (shape->covered.isEmpty()) return CIImage::emptyImage();
    return rasterisedOutline(std::move(shape->path), shape->rule, shape->covered,
                             lineJoinFor(drawing.lineJoinStyle), pass, shape->strokes, shape->dashed,
                             shape->dashPhase, colorSpace, when, drawing.picturesMade.get());
}

namespace {

// The key under which a shape's own picture is kept. A new value that changes the pixels has to be
// added here, or createImageAtTime would go on returning the picture made before that value
// changed.
uint64_t drawingStamp(const ShapeObject::Drawing& d) {
    // Exact values: a picture kept under this key is the one these values draw, so that shapes
    // whose keys agree may share what is made from it.
    ImageStamp key(0x7368617065706963ull);
    key.add(static_cast<uint64_t>(static_cast<int64_t>(d.kind)));
    key.add(d.fillsAround);
    key.add(d.pass.fills);
    key.add(d.star);
    key.add(d.bubble);
    key.add(d.rayInset);
    key.add(d.pass.drawsFrame);
    key.add(d.corners);
    key.add(d.dashPhaseFactor);
    key.add(d.dentPhase);
    // The position is included, so moving a shape changes its own key. The shared stamp in
    // pictureOf ignores whole-pixel moves and can still find the picture.
    key.add(d.rect.size.width).add(d.rect.size.height).add(d.rect.origin.x).add(d.rect.origin.y);
    key.add(d.lineJoinStyle);
    key.add(d.rotation);
    for (const RGBAColor& c : {d.pass.color, d.pass.frameColor})
        key.add(c.red).add(c.green).add(c.blue).add(c.alpha);
    key.add(d.pass.frameThickness);
    // The dash and the canvas (which a fill-around covers) change the picture as well.
    key.add(d.pass.dashed);
    key.add(d.pass.dashSize);
    if (d.canvas) key.add(d.canvas->width).add(d.canvas->height);
    return key.value();
}

} // namespace

// The key without the request's scale factors, which pictureKeyOf adds.
uint64_t ShapeObject::shapeImageCacheHashForTime(double t) const {
    return drawingStamp(drawingAtTime(t));
}

uint64_t ShapeObject::pictureKeyOf(const Drawing& drawing, const ObjectImageRequest& request) {
    // The scale is part of what is stored under the path.
    return ImageStamp(drawingStamp(drawing)).add(request.xFactor).add(request.yFactor).value();
}

std::optional<std::uint64_t> ShapeObject::silhouetteStampOf(const Drawing& drawing, const Rect& extent) {
    // A fill around the shape covers the canvas: no other shape has its silhouette.
    if (drawing.fillsAround) return std::nullopt;
    const Pass& pass = drawing.pass;
    const std::optional<Outline> shape = outlineOf(drawing, pass);
    // With nothing drawn on the canvas there is no silhouette to share.
    if (!shape || shape->covered.isEmpty()) return std::nullopt;
    // The outline as the drawing's pixels see it, and what sets the picture's alpha: a colour's
    // alpha, never its hue.
    ImageStamp stamp(0x73696c686f756574ull);
    addOutline(stamp, shape->path, shape->covered);
    // The resolved join goes in rather than the stored number, so that two style numbers which
    // both draw a miter agree.
    stamp.add(std::uint64_t(shape->rule)).add(std::uint64_t(lineJoinFor(drawing.lineJoinStyle)));
    stamp.add(pass.fills).add(shape->strokes);
    // A red and a blue shape of equal alpha get the same stamp and can share one shadow. The alpha
    // of a fill that is not drawn is left out, as it would only keep equal silhouettes apart.
    if (pass.fills) stamp.add(pass.color.alpha);
    if (shape->strokes) {
        stamp.add(pass.frameThickness).add(pass.frameColor.alpha).add(shape->dashed);
        if (shape->dashed) stamp.add(pass.dashSize).add(shape->dashPhase);
    }
    // The shadow is made from the placed and scaled picture, so where that lies and how large it
    // is must match as well.
    stamp.add(extent.origin.x).add(extent.origin.y).add(extent.size.width).add(extent.size.height);
    return stamp.value();
}

std::optional<std::uint64_t> ShapeObject::silhouetteStampAtTime(const ObjectImageRequest& request,
                                                                const CIImage& picture) const {
    if (picture.isNull()) return std::nullopt;
    return silhouetteStampOf(drawingAtTime(request.compositionTime), picture.extent());
}

ShapeObject::MadePicture ShapeObject::pictureOf(const Drawing& drawing, const ObjectImageRequest& request,
                                                const ColorSpaceRef& colorSpace,
                                                const std::function<CIImage(uint64_t)>& findShared) {
    // Works from the snapshot, so the thread that draws may call it. Whether sharedStamp is set
    // tells the caller if the picture may be kept for other shapes; findShared may be empty, and
    // then nothing is looked up.
    MadePicture made;
    const Pass& pass = drawing.pass;
    const Rect& rect = drawing.rect;
    // Where the picture lies in object space, and at what scale.
    const auto placed = [&](CIImage canvasPicture) {
        if (canvasPicture.isNull()) return canvasPicture;
        // Moves first and scales second, so the offset is scaled along with the picture. With the
        // shape's corner at 40, a covered region at 39 and a factor of 2, the picture begins at
        // -2.
        canvasPicture = canvasPicture.imageByApplyingTransform(
            AffineTransform::translation(-rect.origin.x, -rect.origin.y));
        if (request.xFactor != 1.0 || request.yFactor != 1.0f)
            canvasPicture = canvasPicture.imageByApplyingTransform(
                AffineTransform::scale(request.xFactor, request.yFactor));
        return canvasPicture;
    };
    // A fill around the shape covers the canvas: its picture is its own.
    if (drawing.fillsAround) {
        made.image = placed(drawingPicture(drawing, colorSpace, Rasterise::OnFirstDraw));
        return made;
    }
    std::optional<Outline> shape = outlineOf(drawing, pass);
    // Without an outline both the image and the shared stamp stay unset.
    if (!shape) return made;
    if (shape->covered.isEmpty()) {
        made.image = placed(CIImage::emptyImage());
        return made;
    }
    // Everything the pixels are made of, and where they lie from the shape's corner: shapes whose
    // stamps agree draw the same picture, wherever they lie.
    const LineJoin join = lineJoinFor(drawing.lineJoinStyle);
    ImageStamp stamp(0x706978656c736861ull);
    addOutline(stamp, shape->path, shape->covered);
    stamp.add(std::uint64_t(shape->rule)).add(std::uint64_t(join)).add(pass.fills).add(shape->strokes);
    // Colours, thickness and dash are stamped only if they are drawn, so an unused setting does
    // not keep equal pictures apart.
    if (pass.fills) addDrawnColor(stamp, pass.color);
    if (shape->strokes) {
        stamp.add(pass.frameThickness).add(shape->dashed);
        addDrawnColor(stamp, pass.frameColor);
        if (shape->dashed) stamp.add(pass.dashSize).add(shape->dashPhase);
    }
    // The distance from the shape's corner to its pixels is part of the result: a corner at 10.25
    // with pixels from 9 gives -1.25. Shapes that agree on it can use the placed picture as it is.
    stamp.add(double(shape->covered.x) - rect.origin.x).add(double(shape->covered.y) - rect.origin.y);
    stamp.add(request.xFactor).add(request.yFactor).add(std::uint64_t(request.purpose));
    made.sharedStamp = stamp.value();
    // Looks before anything is drawn. What is found was stored already placed and scaled, so it is
    // returned without passing through placed again.
    if (findShared)
        if (CIImage found = findShared(*made.sharedStamp); !found.isNull()) {
            made.image = std::move(found);
            return made;
        }
    // The path is moved away here and no earlier, because the stamp above had to read it first.
    made.image = placed(rasterisedOutline(std::move(shape->path), shape->rule, shape->covered, join, pass,
                                          shape->strokes, shape->dashed, shape->dashPhase, colorSpace,
                                          Rasterise::OnFirstDraw, drawing.picturesMade.get()));
    return made;
}

CIImage ShapeObject::createImageAtTime(const ObjectImageRequest& request) {
    // Scales from a damaged document or a broken caller give no picture rather than an empty one.
    if (!std::isfinite(request.xFactor) || !std::isfinite(request.yFactor) || !(request.xFactor > 0) ||
        !(request.yFactor > 0))
        return {};
    // Export pictures are kept apart from screen pictures, so neither replaces the other in the
    // cache.
    const std::string path = request.forExport() ? cachePathExportImage : cachePathImage;
    ObjectRendererResources* cache = request.renderer;
    const Drawing drawing = drawingAtTime(request.compositionTime);
    const uint64_t key = pictureKeyOf(drawing, request);
    // Asked once and kept in a local, because the answer governs both the shape's own entry and
    // the pictures shared by others.
    const bool bypass = takeInvalidateCachedVersionNextRun();
    if (cache && !bypass) {
        bool valid = false;
        const uint64_t stored = cache->timeForObject(*this, path, &valid);
        // The entry counts only if its key matches the present values. A matching entry without an
        // image falls through and is drawn again.
        if (valid && stored == key) {
            CIImage cached = cache->cachedImageForObject(*this, path);
            if (!cached.isNull()) return cached;
        }
    }
    // Filled by the thread that draws it: the model's thread only reads what it shows. A rebuild
    // asked for is one: no other shape's picture stands for it.
    std::function<CIImage(uint64_t)> findShared;
    // Captures by reference, which holds because pictureOf calls it before returning and does not
    // keep it.
    if (cache && !bypass) findShared = [&](uint64_t stamp) { return cache->sharedCachedImage(path, stamp); };
    const MadePicture made =
        pictureOf(drawing, request, cache ? cache->workingColorSpace() : ColorSpaceRef(), findShared);
    // Without a renderer there is nowhere to keep the picture: it was made with a default colour
    // space and goes straight back.
    if (!cache) return made.image;
    // A shadow kept from before belongs to the previous picture and must not be combined with the
    // new one.
    cache->setCachedImage(CIImage(), *this, cachePathShadowImage, 0);
    // Clears the entry, so that an old picture is not left standing for a shape that now draws
    // nothing.
    if (made.image.isNull())
        cache->setCachedImage(CIImage(), *this, path, 0);
    else if (made.sharedStamp)
        cache->setSharedCachedImage(made.image, *this, path, key, *made.sharedStamp);
    else
        cache->setCachedImage(made.image, *this, path, key);
    return made.image;
}

// --- Pictures made by the thread that draws

namespace {

// The shape's list from values read on the model's thread, as createScaledImagesForTime makes it:
// the picture (shared with shapes that draw alike), rounded, its shadow from the rounded picture
// (shared with shapes of the same silhouette), combined under a partial opacity.
class ShapePictureList final : public PictureListMaker {
public:
    // Holds what make needs by value and has no pointer to the shape, so the list can be made
    // while the model changes.
    ShapeObject::Drawing drawing;
    PictureListValues values;
    ObjectImageRequest request;
    ColorSpaceRef colorSpace;
    const char* path = cachePathImage;
    // The picture's stamp (what stands for it in the shadow's) and its key at the factors.
    uint64_t pictureStamp = 0;
    uint64_t pictureKey = 0;
    // A rebuild was asked for when the values were read.
    bool rebuild = false;

    Rect rect() const override { return drawing.rect; }

    std::optional<uint64_t> stamp() const override {
        // Without a stamp, no list made earlier can be taken for this one.
        if (rebuild) return std::nullopt;
        ImageStamp stamp(0x73686170656c6973ull);
        stamp.add(pictureKey).add(request.backingScalingFactor).add(uint64_t(request.purpose));
        stamp.add(values.cornerRadius);
        // The mask and the shadow enter the stamp only when they are used: changing the colour of
        // a shadow that is switched off leaves the list as it is.
        if (values.cornerRadius != 0) stamp.add(cornerMaskStampOf(values));
        stamp.add(values.drawsShadow);
        if (values.drawsShadow) stamp.add(shadowStampOf(values, pictureStamp));
        stamp.add(values.opacity);
        return stamp.value();
    }

    Made make(SharedPictureShelf& shelf) const override {
        // Goes from picture to rounded picture to shadow to list, since each step works on the
        // result of the one before. Every part made is also recorded in kept, under the key that
        // planPicturesAt will look for.
        Made made;
        ShapeObject::MadePicture picture = ShapeObject::pictureOf(
            drawing, request, colorSpace, [&](uint64_t stamp) { return shelf.find(path, stamp); });
        // What the shelf answers replaces the local picture, so the list and the record both use
        // the shelf's.
        if (!picture.image.isNull() && picture.sharedStamp)
            picture.image = shelf.keep(path, *picture.sharedStamp, picture.image);
        made.kept.push_back({path, pictureKey, picture.sharedStamp, picture.image});
        // The record above is made even for a null picture, but the list stays empty.
        if (picture.image.isNull()) return made;
        CIImage image = picture.image;
        if (cutsCorners(values)) {
            const CIImage mask = cornersMaskOf(values).imageComputedOnFirstDraw();
            // The mask has no shared stamp: it is recorded for this shape alone.
            made.kept.push_back({cachePathCornerMask, cornerMaskStampOf(values), std::nullopt, mask});
            image = roundedPicture(image, mask);
        }
        CIImage shadow;
        if (values.drawsShadow) {
            const uint64_t stamp = shadowStampOf(values, pictureStamp);
            // Uses the extent of the picture after rounding, which is what the shadow is made
            // from.
            const std::optional<uint64_t> silhouette =
                ShapeObject::silhouetteStampOf(drawing, image.extent());
            const std::optional<uint64_t> shared =
                silhouette ? std::optional<uint64_t>(sharedShadowStampOf(values, *silhouette)) : std::nullopt;
            if (shared) shadow = shelf.find(cachePathShadowImage, *shared);
            // Null either because this silhouette cannot be shared or because the shelf has no
            // such shadow yet.
            if (shadow.isNull()) {
                shadow = shadowOf(values, image);
                // A black shadow's colour channels are 0 throughout.
                const RGBAColor& c = values.shadowColor;
                // Written as not greater than zero, so that negative channels and NaN count as
                // black too.
                const bool black = !(c.red > 0) && !(c.green > 0) && !(c.blue > 0);
                if (!shadow.isNull())
                    shadow =
                        black ? shadow.imageOfAlphaComputedOnFirstDraw() : shadow.imageComputedOnFirstDraw();
                if (shared) shadow = shelf.keep(cachePathShadowImage, *shared, shadow);
            }
            // Recorded under two stamps: stamp finds it again for this shape, and shared, if there
            // is one, for other shapes of the same silhouette.
            made.kept.push_back({cachePathShadowImage, stamp, shared, shadow});
        }
        made.list = pictureListOf(values, shadow, image);
        return made;
    }
};

// A missing entry, one no longer valid and one made from other values all give a null image, so
// callers have a single case to test.
CIImage keptUnder(const ObjectRendererResources& cache, const ShapeObject& shape, const std::string& path,
                  uint64_t stamp) {
    bool valid = false;
    const uint64_t stored = cache.timeForObject(shape, path, &valid);
    return valid && stored == stamp ? cache.cachedImageForObject(shape, path) : CIImage();
}

} // namespace

std::shared_ptr<const PictureListMaker> ShapeObject::pictureListMakerAt(const ObjectImageRequest& request) {
    // No maker is given without a renderer, with effects at this time, or for scales that are not
    // positive and finite; planPicturesAt then leaves the work to the base class.
    const double t = request.compositionTime;
    if (!request.renderer || hasEffectsAtTime(t) || !std::isfinite(request.xFactor) ||
        !std::isfinite(request.yFactor) || !(request.xFactor > 0) || !(request.yFactor > 0))
        return nullptr;
    // Object and reference count share one block from the value pools. The allocator refers to the
    // pools by pointer, so they have to outlive every list made here.
    auto list = std::allocate_shared<ShapePictureList>(
        std::pmr::polymorphic_allocator<ShapePictureList>(&PictureMemory::valuePools()));
    // Each group of values read once: the shape's frame and corners are the base's.
    const FrameGroupValues frame = frameGroupValuesAt(t);
    // The same frame reading serves the drawing and the list values, so the two cannot disagree.
    list->drawing = drawingAtTime(t, frame);
    list->values = pictureListValuesFrom(request, list->drawing.rect, list->drawing.rotation, frame);
    list->request = request;
    // The drawing thread gets no way to the renderer; the colour space it needs from there is read
    // on the next line.
    list->request.renderer = nullptr;
    list->colorSpace = request.renderer->workingColorSpace();
    list->path = request.forExport() ? cachePathExportImage : cachePathImage;
    list->pictureStamp = drawingStamp(list->drawing);
    // Must match pictureKeyOf: createImageAtTime stores under that key, and planPicturesAt looks
    // under this one at the same path.
    list->pictureKey = ImageStamp(list->pictureStamp).add(request.xFactor).add(request.yFactor).value();
    // Reads the request for a rebuild without taking it; planPicturesAt takes it once the maker
    // exists.
    list->rebuild = invalidateCachedVersionNextRun();
    return list;
}

CompositionRectangularObject::PlannedPictures
ShapeObject::planPicturesAt(const ObjectImageRequest& request,
                            std::shared_ptr<const PictureListMaker> values) {
    // Comes before the rebuild request is taken below, because the new maker has to note that
    // request for itself.
    if (!values) values = pictureListMakerAt(request);
    const auto* list = dynamic_cast<const ShapePictureList*>(values.get());
    // A null maker, or one that is not a shape's, falls back to the base class.
    if (!list) return CompositionRectangularObject::planPicturesAt(request);
    // pictureListMakerAt gives no maker without a renderer; a caller that passes its own values
    // must have set one in the request.
    const ObjectRendererResources& cache = *request.renderer;
    // A rebuild asked for is one: nothing kept stands for it.
    if (takeInvalidateCachedVersionNextRun()) return {{}, values};
    CIImage picture = keptUnder(cache, *this, list->path, list->pictureKey);
    // Here and below, one missing part is enough to hand back an empty list with the maker, which
    // then makes the whole list.
    if (picture.isNull()) return {{}, values};
    if (cutsCorners(list->values)) {
        const CIImage mask = keptUnder(cache, *this, cachePathCornerMask, cornerMaskStampOf(list->values));
        if (mask.isNull()) return {{}, values};
        picture = roundedPicture(picture, mask);
    }
    CIImage shadow;
    if (list->values.drawsShadow) {
        // Looks under the stamp of this shape's own values, not the silhouette stamp that shapes
        // share.
        shadow =
            keptUnder(cache, *this, cachePathShadowImage, shadowStampOf(list->values, list->pictureStamp));
        if (shadow.isNull()) return {{}, values};
    }
    // All parts were kept, so the list is complete and no maker is returned.
    return {pictureListOf(list->values, shadow, picture), nullptr};
}

// --- Timeline thumbnail

void CompositionShapeObject::invalidate() {
    // The setters end in invalidate, which is how the thumbnail follows each change along with the
    // cached picture.
    thumbnail_.regenerateThumb();
    CompositionRectangularObject::invalidate();
}

void CompositionShapeObject::tearDown() {
    // Work on the thumbnail is cancelled before the thumbnail is dropped, and both happen before
    // the base class tears down the rest.
    thumbnail_.cancel();
    thumbnail_.dropThumbnail();
    CompositionRectangularObject::tearDown();
}

} // namespace vtl
