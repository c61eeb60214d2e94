/*
 * Builds the arrow, bubble and focus snippets. Each builder makes an object that starts at the
 * insert time and lasts highlightDuration, gives it keyframes, describes its adjustable parts as
 * attributes tied to those keyframes, and ends with handSnippetToController. Two clocks are in
 * use: keyframe helpers count seconds from the object's start, while the shape's setters take
 * composition time, hence the t added there. Closures put into the attributes keep the layout in
 * step with edits and hold the edited object weakly.
 */
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionShapeState.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/Log.h"
#include "snippets/SnippetBuilderScheme.h"
#include "snippets/SnippetBuilders.h"

namespace vtl {

namespace {

using HighlightKeyframe = std::shared_ptr<CompositionRectangularState>;

// Seconds. The keyframes at 3.5 and 3.99 are written as plain numbers that assume this length, so
// they have to change along with it.
constexpr double highlightDuration = 4;
constexpr const char* opacityGroup = "hasOpacity";

// The origin goes negative when the rect exceeds the canvas: 3840 by 2160 on a 1920 by 1080 canvas
// starts at (-960, -540).
Rect centredHighlightRect(Size canvas, double width, double height) {
    return Rect{{canvas.width / 2 - width / 2, canvas.height / 2 - height / 2}, {width, height}};
}

// The keyframe at the time that carries a rect: setters at a time may each make a keyframe of
// their own group there. Made when there is none.
HighlightKeyframe rectKeyframeAt(CompositionRectangularObject& object, double time) {
    // States carrying a rect are preferred, because the first state at this time may belong to
    // another group, such as opacity. The time must be equal exactly.
    for (const auto& state : object.states()) {
        auto rectangular = std::dynamic_pointer_cast<CompositionRectangularState>(state);
        if (rectangular && rectangular->time() == time && rectangular->rectObject()) return rectangular;
    }
    // Next best is any rectangular state at the time; callers then set the rect on it themselves.
    if (auto existing = std::dynamic_pointer_cast<CompositionRectangularState>(
            object.stateForTime(time, TimeTolerance::Exact)))
        return existing;
    return addSnippetKeyframe(object, time, std::nullopt, std::nullopt);
}

// A keyframe that carries only an opacity.
HighlightKeyframe addOpacityKeyframe(CompositionRectangularObject& object, double time, float opacity) {
    // Starting from empty values in the opacity group leaves the position to the neighbouring
    // keyframes. The opacity is set before the state joins the object.
    auto state = std::dynamic_pointer_cast<CompositionRectangularState>(
        object.createNewStateForTime(time, opacityGroup, NewStateValues::Empty));
    // Nothing is added to the object in this case, and the caller receives null.
    if (!state) return nullptr;
    state->setOpacity(opacity);
    object.addNewState(state);
    return state;
}

// The shape is made without a container and runs from t to t + highlightDuration.
std::shared_ptr<CompositionShapeObject> makeHighlightShape(ShapeKind kind, double t) {
    auto shape = makeModelObject<CompositionShapeObject>(static_cast<CompositionObjectsContainer*>(nullptr),
                                                         static_cast<std::int32_t>(kind));
    // A failed placement is logged and the shape is still returned, so building goes on.
    logIfFailed(TimelineModel::placeNew(*shape, t, t + highlightDuration), "Snippet");
    shape->enableAnimations();
    shape->setStretchMode(StretchMode::ShiftSecondHalf);
    return shape;
}

// The callout text of the arrow caption and the bubbles.
std::shared_ptr<CompositionTextObject> makeCalloutText(const SnippetBuildContext& context,
                                                       std::optional<RGBAColor> textColor,
                                                       std::optional<RGBAColor> background,
                                                       bool drawsBackground) {
    SnippetTextStyleOptions options;
    options.fontFractionOfHeight = 0.1;
    options.textColor = textColor;
    options.backgroundColor = background;
    auto style = makeStandardTextStyle(context.canvasSize, options);
    // Drawing of the background is switched separately from its colour, so a style can carry a
    // background colour that is not drawn.
    if (style->state()) style->state()->setDrawsBackground(drawsBackground);
    const double t = context.insertTimeSeconds;
    return makeSnippetTextObject(t, t + highlightDuration, style);
}

// Keeps the keyframe's origin and gives it the text's current size.
std::function<void()> resizeToText(const std::shared_ptr<CompositionTextObject>& text,
                                   const HighlightKeyframe& keyframe) {
    // The text is held weakly, so the closure does not keep it alive, but the keyframe is held
    // strongly. Once the text is gone the closure does nothing.
    std::weak_ptr<CompositionTextObject> weak = text;
    return [weak, keyframe] {
        const auto text = weak.lock();
        if (!text) return;
        // With the origin fixed, longer text grows away from it and is not centred again.
        keyframe->setRect(Rect{keyframe->rect().origin, text->requiredSize()});
    };
}

// The text takes the contrast colour of the type and the background the type's own colour.
SnippetConfiguration arrowCaption(const SnippetBuildContext& context, int type, const Rect& arrow) {
    auto text = makeCalloutText(context, contrastColorForType(type), colorForType(type), true);
    const Size size = text->requiredSize();
    // Centred on the arrow and ending where the arrow starts. For an arrow at (860, 500) that is
    // 200 wide and text of 300 by 80, the caption gets the origin (810, 420).
    const Rect rect{{arrow.origin.x + arrow.size.width / 2 - size.width / 2, arrow.origin.y - size.height},
                    size};
    // This keyframe alone is given the rect; the three after it carry just opacity. Moving or
    // resizing the caption therefore means editing this one. It fades in over half a second, holds
    // until 3.5 and is gone at 4.
    const HighlightKeyframe first = addSnippetKeyframe(*text, 0, rect, 0.0f);
    addOpacityKeyframe(*text, 0.5, 1);
    addOpacityKeyframe(*text, 3.5, 1);
    addOpacityKeyframe(*text, highlightDuration, 0);
    const auto resize = resizeToText(text, first);
    SnippetAttribute textAttribute = snippetTextAttribute(text);
    // Both the wording and the font change the size the text needs, so both observations run the
    // same closure.
    textAttribute.observationInfo.push_back(snippetObservation(text, "text", resize));
    SnippetAttribute fontAttribute = snippetStateAttribute(SnippetAttributeKind::Font, first);
    fontAttribute.observationInfo.push_back(snippetObservation(text, "textVisualization.font", resize));
    SnippetAttribute frameAttribute = snippetStateAttribute(SnippetAttributeKind::Frame, first);
    // The size follows from the text, so the frame may be moved but not resized.
    frameAttribute.onlyMovable = true;
    return makeSnippetConfiguration(context, text, {text}, {textAttribute, fontAttribute, frameAttribute});
}

} // namespace

// The arrow slides in from the side during the first half second, rests in the middle and fades
// out after 3.5 seconds. The attributes are tied to the resting keyframe and name the entering one
// as the previous state, since the slide depends on both.
void buildArrowSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                       VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    const double t = context.insertTimeSeconds;
    auto arrow = makeHighlightShape(ShapeKind::Arrow, t);
    // The size the new shape already has is kept; only its position is changed.
    const Size size = arrow->rectForTime(t).size;
    const Rect centred = centredHighlightRect(canvas, size.width, size.height);
    arrow->setRect(centred, t);
    arrow->setFilled(true, t);
    arrow->setDrawsFrame(false, t);
    arrow->setDrawsShadow(false, t);
    // A type without a colour leaves the shape's own colour in place.
    if (const auto color = colorForType(call.type)) arrow->setColor(*color, t);

    const HighlightKeyframe entering = rectKeyframeAt(*arrow, 0);
    // One canvas width to the left of the resting place. On a canvas 1920 wide, an arrow 200 wide
    // rests at x 860 and enters from -1060.
    entering->setRect(Rect{{centred.origin.x - canvas.width, centred.origin.y}, centred.size});
    entering->setAnimationTimingKind(AnimationTimingKind::EaseOut);
    const HighlightKeyframe entered = addSnippetKeyframe(*arrow, 0.5, centred, std::nullopt);
    // This keyframe starts the fade and is created with an opacity only. The frame attribute names
    // it as the next state, flagged to take the same rect, so that the arrow stays put until it
    // fades.
    const HighlightKeyframe leaving = addOpacityKeyframe(*arrow, 3.5, 1);
    addOpacityKeyframe(*arrow, highlightDuration, 0);

    SnippetAttribute color = snippetStateAttribute(SnippetAttributeKind::Color, entered);
    color.previousState = entering;
    SnippetAttribute frame = snippetStateAttribute(SnippetAttributeKind::Frame, entered);
    frame.previousState = entering;
    frame.computesPreviousRectFromAngle = true;
    frame.nextState = leaving;
    frame.setsNextStateToSameRect = true;
    SnippetAttribute angle = snippetStateAttribute(SnippetAttributeKind::Angle, entered);
    angle.previousState = entering;
    std::vector<SnippetConfiguration> configurations = {makeSnippetConfiguration(
        context, arrow, {arrow},
        {color, frame, angle, snippetStateAttribute(SnippetAttributeKind::Timing, entered)})};
    // The caption is a configuration of its own after the arrow's, placed from the arrow's initial
    // centred rect.
    if (call.withText) configurations.push_back(arrowCaption(context, call.type, centred));
    handSnippetToController(context, std::move(configurations), controller);
}

// Prepares the text and the values for the sheet, but adds just one keyframe, at time 0. The rest
// of the animation is left to the actions named in the attributes and in initialAction.
void buildBubblesSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                         VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    auto text = makeCalloutText(context, colorForType(call.type), colorForType(call.type), false);
    const Size size = text->requiredSize();
    // An eighth of the free width stays on the left, and the height is centred. On 1920 by 1080,
    // text of 400 by 100 lands at (190, 490).
    const Rect rect{{(canvas.width - size.width) * 0.125, (canvas.height - size.height) * 0.5}, size};
    const HighlightKeyframe first = addSnippetKeyframe(*text, 0, rect, 0.0f);
    // The state used without animation gets the same rect, so the text has one position in both.
    // It may be absent or of another type, hence the test.
    const auto resting = std::dynamic_pointer_cast<CompositionRectangularState>(text->noneAnimationState());
    if (resting) resting->setRect(rect);

    const auto resize = resizeToText(text, first);
    SnippetAttribute number;
    number.kind = SnippetAttributeKind::Number;
    number.numberObject = 6;
    SnippetAttribute textAttribute = snippetTextAttribute(text);
    textAttribute.observationInfo.push_back(snippetObservation(text, "text", resize));
    SnippetAttribute fontAttribute = snippetStateAttribute(SnippetAttributeKind::Font, first);
    fontAttribute.observationInfo.push_back(snippetObservation(text, "textVisualization.font", resize));
    SnippetAttribute frameAttribute = snippetStateAttribute(SnippetAttributeKind::Frame, first);
    frameAttribute.onlyMovable = true;
    frameAttribute.doneAction = SnippetSheetAction::TakeBubbleEnd;
    std::weak_ptr<CompositionRectangularState> weakResting = resting;
    // The resize closure changes only the first keyframe; this observation of its rect passes each
    // change on to the resting state. Moving the frame takes the same way, so the two rects stay
    // equal. If the cast above gave null, the weak pointer is empty and the block does nothing.
    frameAttribute.observationInfo.push_back(snippetObservation(first, "rect", [first, weakResting] {
        if (const auto resting = weakResting.lock()) resting->setRect(first->rect());
    }));
    SnippetAttribute point;
    point.kind = SnippetAttributeKind::Point;
    // On a 1920 by 1080 canvas the starting value is (1440, 810).
    point.point = Point{0.75 * canvas.width, 0.75 * canvas.height};
    point.doneAction = SnippetSheetAction::TakeBubbleStart;
    SnippetAttribute timing = snippetStateAttribute(SnippetAttributeKind::Timing, first);
    timing.doneAction = SnippetSheetAction::TakeBubbleEnd;
    SnippetConfiguration configuration = makeSnippetConfiguration(
        context, text, {text}, {number, textAttribute, fontAttribute, frameAttribute, point, timing});
    // Has the sheet configure the animation as soon as the configuration is set up, before the
    // user changes a value.
    configuration.initialAction = SnippetSheetAction::ConfigureBubbleAnimation;
    handSnippetToController(context, {std::move(configuration)}, controller);
}

namespace {

// The four keyframes of a focus in time order, at 0, 0.5, 3.5 and 3.99 seconds. The rect shrinks
// between the first two, rests between the middle two and grows between the last two.
struct FocusKeyframes {
    HighlightKeyframe closing;
    HighlightKeyframe closed;
    HighlightKeyframe opening;
    HighlightKeyframe open;
};

// Closes in from twice the canvas to a quarter of it and opens out again at the end.
FocusKeyframes addFocusKeyframes(CompositionShapeObject& shape, Size canvas, bool clearGroups) {
    // Twice the canvas in each direction, so the shape's edge starts and ends outside the picture.
    const Rect wide = centredHighlightRect(canvas, 2 * canvas.width, 2 * canvas.height);
    // Half the width and half the height, which makes a quarter of the area: 960 by 540 at (480,
    // 270) on a 1920 by 1080 canvas.
    const Rect narrow = centredHighlightRect(canvas, canvas.width / 2, canvas.height / 2);
    FocusKeyframes keyframes;
    keyframes.closing = rectKeyframeAt(shape, 0);
    keyframes.closing->setRect(wide);
    keyframes.closing->setAnimationTimingKind(AnimationTimingKind::EaseOut);
    const auto add = [&](double time, const Rect& rect) {
        auto state = std::dynamic_pointer_cast<CompositionRectangularState>(
            shape.createNewStateForTime(time, NewStateValues::Interpolated));
        // An interpolated state comes with values for its other properties too. Clearing them
        // leaves the rect set next as the one property this keyframe drives, so the clearing has
        // to come before setRect.
        if (clearGroups) state->disableAllAnimationProperties();
        state->setRect(rect);
        shape.addNewState(state);
        return state;
    };
    keyframes.closed = add(0.5, narrow);
    keyframes.opening = add(3.5, narrow);
    keyframes.opening->setAnimationTimingKind(AnimationTimingKind::EaseIn);
    // Just short of the object's end, so the opacity that the builders set at 4 seconds falls on a
    // time of its own.
    keyframes.open = add(3.99, wide);
    return keyframes;
}

// Passes the other three keyframes along with the closed one, because a colour changed in one
// alone would blend into the old colour during the animation. The key path names the outline's
// colour, as this attribute is used for shapes that are outlined and not filled.
SnippetAttribute focusColorAttribute(const FocusKeyframes& keyframes) {
    SnippetAttribute color = snippetStateAttribute(SnippetAttributeKind::Color, keyframes.closed,
                                                   {keyframes.closing, keyframes.opening, keyframes.open});
    color.previousState = keyframes.closing;
    color.colorKeyPath = "frameColor";
    return color;
}

// The closed and opening keyframes hold the same rect while the focus rests. Linking them lets an
// edit of one carry over to the other, so the focus does not drift between 0.5 and 3.5 seconds.
SnippetAttribute focusFrameAttribute(const FocusKeyframes& keyframes) {
    SnippetAttribute frame = snippetStateAttribute(SnippetAttributeKind::Frame, keyframes.closed);
    frame.nextState = keyframes.opening;
    frame.setsNextStateToSameRect = true;
    return frame;
}

// One flag selects between two looks: with fill the area around the shape is coloured and no
// outline is drawn, without it only an outline shows. Keyframes and timing are the same for both.
void buildFocusOfShapeKind(ShapeKind kind, bool fill, const SnippetBuilderCall& call,
                           const SnippetBuildContext& context, VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    const double t = context.insertTimeSeconds;
    auto shape = makeHighlightShape(kind, t);
    // Soft-edged round focus.
    if (kind == ShapeKind::Circle) shape->setUsesSpecialAlphaGradient(true);
    shape->setFilled(fill, t);
    shape->setFillsAround(fill);
    shape->setDrawsFrame(!fill, t);
    shape->setDrawsShadow(false, t);
    // Scales with the canvas: (1920 + 1080) / 600 gives a thickness of 5.
    if (!fill) shape->setFrameThickness(static_cast<float>((canvas.width + canvas.height) / 600), t);
    if (auto color = colorForType(call.type)) {
        // The filled surroundings stay partly transparent so the picture shows through; an outline
        // is opaque.
        color->alpha = fill ? 0.7 : 1.0;
        shape->setColor(*color, t);
        if (!fill) shape->setFrameColor(*color, t);
    }
    const FocusKeyframes keyframes = addFocusKeyframes(*shape, canvas, true);
    // Opacity is set after the rect keyframes exist. The first value goes straight into the
    // keyframe at 0, the others go through the shape at composition times, giving 0, 1, 1, 0 at 0,
    // 0.5, 3.5 and 4 seconds.
    keyframes.closing->setOpacity(0);
    shape->setOpacity(1, t + 0.5);
    shape->setOpacity(1, t + 3.5);
    shape->setOpacity(0, t + highlightDuration);

    std::vector<SnippetAttribute> attributes;
    // The colour attribute edits the outline, which a filled focus does not draw.
    if (!fill) attributes.push_back(focusColorAttribute(keyframes));
    attributes.push_back(focusFrameAttribute(keyframes));
    attributes.push_back(snippetStateAttribute(SnippetAttributeKind::Timing, keyframes.closed));
    handSnippetToController(
        context, {makeSnippetConfiguration(context, shape, {shape}, std::move(attributes))}, controller);
}

} // namespace

void buildFocusSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                       VTLSnippetGeneration& controller) {
    // Any variant other than the circle's number gives a square.
    const ShapeKind kind =
        call.variant == static_cast<int>(ShapeKind::Circle) ? ShapeKind::Circle : ShapeKind::Square;
    buildFocusOfShapeKind(kind, true, call, context, controller);
}

// Takes no account of the call's variant: the shape is a square outline in every case.
void buildRectangularFocusSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                                  VTLSnippetGeneration& controller) {
    buildFocusOfShapeKind(ShapeKind::Square, false, call, context, controller);
}

// Unlike the other focus builders this one keeps the interpolated values in its keyframes, by
// passing false for clearGroups. It also links the dash movement to the shape's duration, so that
// a change of timing does not change the speed of the dashes.
void buildDashedCircleFocusSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                                   VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    const double t = context.insertTimeSeconds;
    auto shape = makeHighlightShape(ShapeKind::Circle, t);
    shape->setIsDashed(true);
    // Dash and outline both scale with the canvas width: 1920 gives dashes of about 45.7 and,
    // further down, a thickness of 9.6.
    shape->setDashSize(static_cast<float>(canvas.width / 42));
    shape->setFilled(false, t);
    shape->setFillsAround(false);
    shape->setDrawsFrame(true, t);
    shape->setFrameThickness(static_cast<float>(0.005 * canvas.width), t);
    shape->setDrawsShadow(false, t);
    if (const auto color = colorForType(call.type)) shape->setColor(*color, t);
    const FocusKeyframes keyframes = addFocusKeyframes(*shape, canvas, false);
    // The dashes turn twice per second of the circle's time.
    std::weak_ptr<CompositionShapeObject> weakShape = shape;
    const auto last = std::dynamic_pointer_cast<CompositionShapeState>(keyframes.open);
    auto turnDashes = [weakShape, last] {
        const auto shape = weakShape.lock();
        // For the initial 4 seconds the factor is 8. It is written to the last keyframe, so the
        // turning spreads over the whole animation.
        if (shape && last) last->setDashPhaseFactor(2 * shape->duration());
    };
    // An observation runs after a change, so the first value has to be set by hand.
    turnDashes();
    shape->setOpacity(1, t + 0.5);
    shape->setOpacity(0, t);
    shape->setOpacity(1, t + 3.5);
    shape->setOpacity(0, t + highlightDuration);

    SnippetAttribute timing = snippetStateAttribute(SnippetAttributeKind::Timing, keyframes.closed);
    // Moving the last keyframe in time is the sign that the duration may have changed; the closure
    // then works the factor out again from the shape's current duration.
    timing.observationInfo.push_back(snippetObservation(keyframes.open, "time", turnDashes));
    handSnippetToController(
        context,
        {makeSnippetConfiguration(context, shape, {shape},
                                  {focusColorAttribute(keyframes), focusFrameAttribute(keyframes), timing})},
        controller);
}

} // namespace vtl
