/*
 * Builds four snippets out of several cooperating objects: two overlaid texts, a title with a
 * subtitle, a text typed by a cursor, and a text that unfolds from the middle line. Each builder
 * creates its objects outside any container, sets keyframes counted from the insert time, and
 * hands over one configuration. Observations attached to the attributes run blocks that bring the
 * partner objects in line after an edit. These blocks reach the texts and shapes through weak
 * references and do nothing once one of them is gone.
 */
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionRectangularState.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/Log.h"
#include "snippets/SnippetBuilderScheme.h"
#include "snippets/SnippetBuilders.h"

namespace vtl {

namespace {

using CompositeKeyframe = std::shared_ptr<CompositionRectangularState>;

// The literal keyframe times 0.5, 3.5 and 3.99 in the builders below are chosen against these four
// seconds, so a new duration has to be carried into them.
constexpr double compositeDuration = 4;

// Null when the text's visualization is missing or of another class, so callers test the result
// before using it.
std::shared_ptr<TextVisualization> compositeStyleOf(const CompositionTextObject& text) {
    return std::dynamic_pointer_cast<TextVisualization>(text.textVisualization());
}

// Shapes that mask a text or stand for the typing cursor: rectangles of no container.
std::shared_ptr<CompositionShapeObject> makeSnippetShape(double start, double end) {
    auto shape = makeModelObject<CompositionShapeObject>(static_cast<CompositionObjectsContainer*>(nullptr),
                                                         static_cast<std::int32_t>(ShapeKind::Rectangle));
    logIfFailed(TimelineModel::placeNew(*shape, start, end), "Snippet");
    shape->enableAnimations();
    return shape;
}

// The mask relation a container would make; these objects join one only when the sheet adds them.
void makeSnippetMask(const std::shared_ptr<CompositionBaseObject>& mask,
                     const std::shared_ptr<CompositionBaseObject>& masked) {
    // Both sides are looked up before either is linked, so an object without visual capability
    // leaves no half-made relation.
    VisualCapability* maskVisual = mask->asVisual();
    VisualCapability* maskedVisual = masked->asVisual();
    if (!maskVisual || !maskedVisual) return;
    maskedVisual->setMaskObject(mask);
    maskVisual->setMaskForObject(masked);
}

// The time counts from the object's start, unlike the setters below, which take t plus an offset.
// The result is null when the state is missing or not a rectangular one.
CompositeKeyframe keyframeAt(const CompositionBaseObject& object, double time) {
    return std::dynamic_pointer_cast<CompositionRectangularState>(
        object.stateForTime(time, TimeTolerance::Exact));
}

// The spared keyframe is matched by identity; with the default null none is spared.
void removeAllKeyframes(CompositionBaseObject& object, const CompositeKeyframe& keep = nullptr) {
    for (const auto& state : object.states())
        if (state != keep) object.removeState(state);
}

// Runs the action with both texts while both exist.
template <typename Action>
std::function<void()> withTwoTexts(const std::shared_ptr<CompositionTextObject>& first,
                                   const std::shared_ptr<CompositionTextObject>& second, Action action) {
    // Weak references keep a stored block from prolonging the life of either text; the locks hold
    // both for the length of the action.
    std::weak_ptr<CompositionTextObject> weakFirst = first;
    std::weak_ptr<CompositionTextObject> weakSecond = second;
    return [weakFirst, weakSecond, action] {
        const auto a = weakFirst.lock();
        const auto b = weakSecond.lock();
        if (a && b) action(*a, *b);
    };
}

// The coupling runs one way: the follower's end is moved to the leader's, and a change of the
// follower leaves the leader alone.
std::function<void()> followEndTime(const std::shared_ptr<CompositionTextObject>& leader,
                                    const std::shared_ptr<CompositionTextObject>& follower) {
    return withTwoTexts(leader, follower, [](CompositionTextObject& a, CompositionTextObject& b) {
        logIfFailed(TimelineModel::moveNewEdge(b, TrimEdge::End, a.endTime()), "Snippet");
    });
}

} // namespace

// Lays two copies of one text over each other: a shrinks from double size, flashes and leaves to
// the left, while b grows from a fifth and leaves to the right. The attributes expose a, and b
// follows through the observations or, for the colour, as a twin.
void buildDoubleTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                            VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    const double t = context.insertTimeSeconds;
    SnippetTextStyleOptions options;
    options.fontFractionOfHeight = 0.1;
    options.textColor = contrastColorForType(call.type);
    auto styleA = makeStandardTextStyle(canvas, options);
    auto styleB = makeStandardTextStyle(canvas, options);
    for (const auto& style : {styleA, styleB})
        if (style->state()) style->state()->setDrawsShadow(false);
    auto a = makeSnippetTextObject(t, t + compositeDuration, styleA);
    auto b = makeSnippetTextObject(t, t + compositeDuration, styleB);
    const Size size = a->requiredSize();
    const Rect centred{centredOrigin(canvas, size), size};

    const EffectEntry bloomEntry{{"name", PropertyList(std::string("CIBloom"))}};
    a->addEffectAtTime(bloomEntry, t);
    struct Flash {
        double time;
        float intensity;
        float opacity;
    };
    // Time, bloom intensity and opacity: the bloom rises from 0 at 0.5 to its peak at 0.75 and is
    // gone at 1.0. The last entry sits at 3.99, just inside the four-second life. Positions in
    // this list are the indices the layout below uses, where 1 to 4 rest in the centre and 5 is
    // the exit.
    const Flash flashes[] = {{0, 0, 0}, {0.5, 0, 1}, {0.75, 1, 1}, {1.0, 0, 1}, {3.5, 0, 1}, {3.99, 0, 0}};
    std::vector<CompositeKeyframe> keyframesA;
    for (const Flash& flash : flashes) {
        // A keyframe already present at the start, where the effect was added, is used again
        // instead of adding a second at the same time.
        CompositeKeyframe state = flash.time == 0 ? keyframeAt(*a, 0) : nullptr;
        if (!state) state = addSnippetKeyframe(*a, flash.time, std::nullopt, std::nullopt);
        // The centred rect goes in during the first pass because later keyframes are filled with
        // the values shown at their time and so take it over. Comparing doubles with == is exact
        // here, since both sides come from the same literal.
        if (flash.time == 0) state->setRect(centred);
        if (flash.time == 3.99) state->setRect(Rect{{-size.width, centred.origin.y}, size});
        // Defaults come first; set afterwards they would replace the intensity from the table.
        a->setDefaultValuesForEffectInState(bloomEntry, *state);
        state->setFloatForEffectNamed(flash.intensity, "CIBloom", "inputIntensity");
        state->setOpacity(flash.opacity);
        keyframesA.push_back(state);
    }
    keyframesA[4]->setAnimationTimingKind(AnimationTimingKind::EaseIn);
    keyframesA[0]->setAnimationTimingKind(AnimationTimingKind::EaseOut);
    static_cast<CompositionRectangularObject&>(*a).setScalingFactor(2.0, t);
    static_cast<CompositionRectangularObject&>(*a).setScalingFactor(1.0, t + 0.5);

    // A braced list is evaluated from left to right, so the keyframes at 0.5 and 3.5 are added
    // after the first one and take over its centred rect.
    std::vector<CompositeKeyframe> keyframesB = {
        addSnippetKeyframe(*b, 0, centred, 0.0f, AnimationTimingKind::EaseOut),
        addSnippetKeyframe(*b, 0.5, std::nullopt, 1.0f),
        addSnippetKeyframe(*b, 3.5, std::nullopt, 1.0f, AnimationTimingKind::EaseIn),
        addSnippetKeyframe(*b, 3.99, Rect{{canvas.width, centred.origin.y}, size}, 0.0f)};
    static_cast<CompositionRectangularObject&>(*b).setScalingFactor(0.2, t);
    static_cast<CompositionRectangularObject&>(*b).setScalingFactor(1.0, t + 0.5);

    // The scaled texts stay centred on their new size.
    auto layOut = [keyframesA, keyframesB, canvas](CompositionTextObject& a, CompositionTextObject&) {
        const Size size = a.requiredSize();
        const Point origin = centredOrigin(canvas, size);
        const Rect centred{origin, size};
        // At scale 2 the text is twice as wide, so its left edge lies half a width further out. On
        // a canvas 1000 wide a text of 200 rests at 400; doubled it spans 400 and starts at 400 -
        // 100 = 300.
        keyframesA[0]->setRect(Rect{{origin.x - size.width / 2, origin.y - size.height / 2}, size});
        for (std::size_t i = 1; i <= 4; ++i)
            keyframesA[i]->setRect(centred);
        keyframesA[5]->setRect(Rect{{-size.width, origin.y}, size});
        // At scale 0.2 that text of 200 is 40 wide, so centring it puts the left edge at 480,
        // which is 400 + 0.4 * 200.
        keyframesB[0]->setRect(Rect{{origin.x + 0.4 * size.width, origin.y + 0.4 * size.height}, size});
        keyframesB[1]->setRect(centred);
        keyframesB[2]->setRect(centred);
        keyframesB[3]->setRect(Rect{{canvas.width, origin.y}, size});
    };
    auto onText = withTwoTexts(a, b, [layOut](CompositionTextObject& a, CompositionTextObject& b) {
        // No attribute exposes b's text, so it is copied here. The layout then measures a alone.
        b.setText(a.text());
        layOut(a, b);
    });
    auto onFont = withTwoTexts(a, b, [layOut](CompositionTextObject& a, CompositionTextObject& b) {
        const auto styleA = compositeStyleOf(a);
        const auto styleB = compositeStyleOf(b);
        // The two texts have separate style objects, so a new font has to be copied across.
        if (styleA && styleB) styleB->setFont(styleA->font());
        b.setText(a.text());
        layOut(a, b);
    });

    SnippetAttribute textAttribute = snippetTextAttribute(a);
    textAttribute.observationInfo.push_back(snippetObservation(a, "text", onText));
    SnippetAttribute fontAttribute = snippetStateAttribute(SnippetAttributeKind::Font, keyframesA[0]);
    fontAttribute.observationInfo.push_back(snippetObservation(a, "textVisualization.font", onFont));
    SnippetAttribute timingAttribute = snippetStateAttribute(SnippetAttributeKind::Timing, keyframesA[1]);
    timingAttribute.observationInfo.push_back(snippetObservation(a, "endTime", followEndTime(a, b)));
    SnippetConfiguration configuration = makeSnippetConfiguration(
        context, a, {a, b},
        {textAttribute, fontAttribute, snippetStateAttribute(SnippetAttributeKind::Color, styleA, {styleB}),
         timingAttribute});
    handSnippetToController(context, {std::move(configuration)}, controller);
}

namespace {

// The ratio of the two font sizes the builder starts with, 1/18 over 1/10 of the canvas height: at
// a height of 1080 that is 60 to 108.
constexpr float subtitleFontFactor = 0.5555555555555556f;

// Type 0 sets the two bands at the start; type 1 lets both rise in and out; others set nothing.
void layOutTextAndSubtext(CompositionTextObject& a, CompositionTextObject& b, int animationType, Size canvas,
                          double t) {
    // Heights are measured at each call, so a new font moves the boundary between the bands. The
    // subtitle takes the bottom hB points and the title starts right above it.
    const double hA = a.requiredSize().height;
    const double hB = b.requiredSize().height;
    const double W = canvas.width;
    const Rect subtitle{{0, 0}, {W, hB}};
    const Rect title{{0, hB}, {W, hA}};
    if (animationType == 0) {
        b.setRect(subtitle, t);
        a.setRect(title, t);
    } else if (animationType == 1) {
        // Both bands travel by hA on the way in and by hA again on the way out, which keeps them
        // touching. With hA 100 and hB 60 the subtitle goes through -100, 0 and 100, the title
        // through -40, 60 and 160. The rects repeated at 3.5 hold them at rest.
        b.setRect(Rect{{0, -hA}, {W, hB}}, t);
        b.setRect(subtitle, t + 0.5);
        b.setRect(subtitle, t + 3.5);
        b.setRect(Rect{{0, hA}, {W, hB}}, t + compositeDuration);
        a.setRect(Rect{{0, hB - hA}, {W, hA}}, t);
        a.setRect(title, t + 0.5);
        a.setRect(title, t + 3.5);
        a.setRect(Rect{{0, hB + hA}, {W, hA}}, t + compositeDuration);
    }
}

} // namespace

void buildTextSubtextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                             VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    const double t = context.insertTimeSeconds;
    const int animationType = call.variant;
    SnippetTextStyleOptions options;
    options.backgroundColor = colorForType(call.type);
    options.alignment = 0;
    if (animationType == 0 || animationType == 1) options.textColor = contrastColorForType(call.type);
    options.fontFractionOfHeight = 0.1;
    options.verticalAlignment = 1;
    auto styleA = makeStandardTextStyle(canvas, options);
    // The options are reused, so the subtitle takes over the colours and left alignment and
    // differs in size and vertical alignment.
    options.fontFractionOfHeight = 1.0 / 18.0;
    options.verticalAlignment = 0;
    auto styleB = makeStandardTextStyle(canvas, options);
    // Type 1 moves bare text: the band's colour is passed to the style but not drawn.
    if (animationType == 1) {
        for (const auto& style : {styleA, styleB})
            if (style->state()) style->state()->setDrawsBackground(false);
    }
    auto a = makeSnippetTextObject(t, t + compositeDuration, styleA);
    auto b = makeSnippetTextObject(t, t + compositeDuration, styleB);
    layOutTextAndSubtext(*a, *b, animationType, canvas, t);
    // The curves go on the rect keyframes, made before the fades' own keyframes.
    for (CompositionTextObject* text : {a.get(), b.get()}) {
        if (animationType == 0 || animationType == 1) {
            if (const auto first = keyframeAt(*text, 0))
                first->setAnimationTimingKind(AnimationTimingKind::EaseOut);
        }
        if (animationType == 1) {
            // A keyframe's curve shapes the stretch that follows it, so easing the departure means
            // marking the keyframe at 3.5, not the one at the end.
            if (const auto leaving = keyframeAt(*text, 3.5))
                leaving->setAnimationTimingKind(AnimationTimingKind::EaseIn);
        }
        // The equal values at 0.5 and 3.5 hold full opacity between two half-second fades.
        text->setOpacity(0, t);
        text->setOpacity(1, t + 0.5);
        text->setOpacity(1, t + 3.5);
        text->setOpacity(0, t + compositeDuration);
    }

    auto onFont =
        withTwoTexts(a, b, [animationType, canvas, t](CompositionTextObject& a, CompositionTextObject& b) {
            const auto styleA = compositeStyleOf(a);
            const auto styleB = compositeStyleOf(b);
            if (!styleA || !styleB) return;
            // The subtitle gets the title's font at 5/9 of its size, then both bands are laid out
            // again because their heights may have changed.
            ArchivedFont font = styleA->font();
            font.pointSize = static_cast<double>(static_cast<float>(font.pointSize) * subtitleFontFactor);
            styleB->setFont(font);
            layOutTextAndSubtext(a, b, animationType, canvas, t);
        });
    const CompositeKeyframe firstA = keyframeAt(*a, 0);
    SnippetAttribute fontAttribute = snippetStateAttribute(SnippetAttributeKind::Font, firstA);
    fontAttribute.observationInfo.push_back(snippetObservation(a, "textVisualization.font", onFont));
    SnippetAttribute timingAttribute = snippetStateAttribute(SnippetAttributeKind::Timing, firstA);
    timingAttribute.observationInfo.push_back(snippetObservation(a, "endTime", followEndTime(a, b)));
    // No main object: the sheet takes the subtitle, the last of the objects.
    SnippetConfiguration configuration = makeSnippetConfiguration(
        context, nullptr, {a, b},
        {snippetTextAttribute(a), snippetTextAttribute(b), fontAttribute,
         snippetStateAttribute(SnippetAttributeKind::Color, styleA, {styleB}), timingAttribute});
    handSnippetToController(context, {std::move(configuration)}, controller);
}

namespace {

// The typing cursor's timeline, in seconds from the insert time.
constexpr double typingStart = 2.8;
// The mask and the cursor both cross the text in this time, which keeps them together.
constexpr double typingDuration = 0.8;
constexpr double blinkPeriod = 0.8;
// Counted from the insert time, not from the start of typing: the text itself lives from 2.8 to
// 10, that is 7.2 seconds.
constexpr double typedTextEnd = 10;
constexpr double sinkDuration = 0.5;

// Three blinks before typing fill the wait exactly: they begin at 0.4 and take 0.8 each, and 0.4 +
// 3 * 0.8 = 2.8. Another count there needs another typingStart, or the blinks run into the typing
// or leave a gap before it.
struct BlinkCounts {
    int beforeTyping = 3;
    int afterTyping = 3;
};

// One period more than the blinks need leaves room for the last fade: with three blinks the cursor
// object ends at 2.8 + 0.8 + 4 * 0.8 = 6.8, while its opacity reaches 0 at 6.1.
double cursorEnd(double t, const BlinkCounts& blinks) {
    return t + typingStart + typingDuration + (blinks.afterTyping + 1) * blinkPeriod;
}

// Pairs of equal values make plateaus joined by ramps of 0.1: a blink at 0.4 is dark by 0.5, stays
// so until 0.8 and is lit again by 0.9. It ends lit, ready for the next one at 1.2.
void blink(CompositionShapeObject& cursor, double at) {
    cursor.setOpacityForExactTime(1, at);
    cursor.setOpacityForExactTime(0, at + 0.1);
    cursor.setOpacityForExactTime(0, at + blinkPeriod / 2);
    cursor.setOpacityForExactTime(1, at + blinkPeriod / 2 + 0.1);
}

// Lays the mask and the cursor out from the text's rect where typing starts, and lets the text
// sink out of its mask at its end.
void layOutTyping(CompositionTextObject& text, CompositionShapeObject& mask, CompositionShapeObject& cursor,
                  const CompositeKeyframe& first, double t, const BlinkCounts& blinks) {
    const double a = t + typingStart;
    const double typed = a + typingDuration;
    // Read from the text, so a changed end moves the mask's end and the sinking with it.
    const double end = text.endTime();
    logIfFailed(TimelineModel::placeNew(mask, a, end), "Snippet");
    // Read before the keyframes are cleared, since the whole layout derives from this rect.
    const Rect r = text.rectForTime(a);
    const double x = r.origin.x;
    const double y = r.origin.y;
    const double w = r.size.width;
    const double h = r.size.height;
    // The cursor's colour lives in its keyframes: kept across their removal.
    const RGBAColor cursorColour = cursor.colorForTime(t);
    // The first keyframe survives because the frame attribute and its rect observation are bound
    // to it. Its rect is read but not written here, as a write could start the layout again.
    removeAllKeyframes(text, first);
    removeAllKeyframes(mask);
    removeAllKeyframes(cursor);

    mask.setDrawsShadow(false, a);
    // The mask starts one text width to the left and slides over the text. With x 400 and w 200 it
    // covers 200 to 400 at first, no part of the text, and 400 to 600 once typed.
    mask.setRect(Rect{{x - w, y}, {w, h}}, a);
    mask.setRect(r, typed);

    // The mask keeps its place while the text drops by its own height, so the text vanishes at the
    // mask's lower edge. This keyframe holds the text still until the last half second.
    text.setRect(r, end - sinkDuration);
    text.setRect(Rect{{x, y - h}, {w, h}}, end);

    logIfFailed(TimelineModel::placeNew(cursor, t, cursorEnd(t, blinks)), "Snippet");
    // A full cursor is 0.75 h wide and so ends where the text begins: with h 100 and x 400 it
    // spans 325 to 400. It grows from a dot through a thin line into that block.
    const double cursorX = x - 0.75 * h;
    cursor.setRect(Rect{{cursorX, y}, {2, 2}}, t);
    cursor.setColor(cursorColour, t);
    cursor.setRect(Rect{{cursorX, y}, {2, h}}, t + 0.2);
    cursor.setRect(Rect{{cursorX, y}, {0.75 * h, h}}, t + 0.4);
    // Repeating the rect holds the cursor in place until typing starts; from there it moves to
    // just behind the text.
    cursor.setRect(Rect{{cursorX, y}, {0.75 * h, h}}, a);
    cursor.setRect(Rect{{x + w, y}, {0.75 * h, h}}, typed);
    cursor.setOpacity(1, t);
    for (int i = 0; i < blinks.beforeTyping; ++i)
        blink(cursor, t + 0.4 + i * blinkPeriod);
    // With the default counts these start 3.6, 4.4 and 5.2 seconds after the insert time. Nothing
    // darkens the cursor between 2.8 and 3.6, so it stays visible while typing.
    for (int i = 0; i < blinks.afterTyping; ++i)
        blink(cursor, typed + i * blinkPeriod);
    const double gone = typed + blinks.afterTyping * blinkPeriod;
    cursor.setOpacityForExactTime(1, gone);
    cursor.setOpacityForExactTime(0, gone + 0.1);
}

// The components pass through unconverted; a colour space other than device RGB shows up just as a
// cleared flag.
RGBAColor colorOfStyle(const TextVisualization& style) {
    const ArchivedColor& color = style.color();
    return RGBAColor{color.red, color.green, color.blue, color.alpha,
                     color.colorSpace == ArchivedColor::deviceRgb};
}

} // namespace

// The cursor appears at the insert time and blinks alone; the text and its mask begin 2.8 seconds
// later. One layout block derives the mask, the cursor and the sinking from the text's first
// keyframe and its end time, so changes to either run it again.
void buildTypingCursorSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                              VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    const double t = context.insertTimeSeconds;
    SnippetTextStyleOptions options;
    options.fontFractionOfHeight = 0.1;
    options.bold = true;
    options.textColor = colorForType(call.type);
    options.shadow = SnippetShadow::Glow;
    options.glowColor = contrastColorForType(call.type);
    auto style = makeStandardTextStyle(canvas, options);
    auto text = makeSnippetTextObject(t + typingStart, t + typedTextEnd, style);
    const Size size = text->requiredSize();
    const Point origin = centredOrigin(canvas, size);
    text->setRect(Rect{origin, size}, t + typingStart);
    text->setRect(Rect{origin, size}, t + typedTextEnd - sinkDuration);
    text->setRect(Rect{{origin.x, origin.y - size.height}, size}, t + typedTextEnd);
    text->setAutoResizeMode(true);
    // Object time 0 is the moment typing starts, not the insert time.
    const CompositeKeyframe first = keyframeAt(*text, 0);

    auto mask = makeSnippetShape(t + typingStart, t + typedTextEnd);
    makeSnippetMask(mask, text);
    auto blinks = std::make_shared<BlinkCounts>();
    auto cursor = makeSnippetShape(t, cursorEnd(t, *blinks));
    // Set before the first layout, which reads the colour at t and carries it across the clearing
    // of the keyframes.
    cursor->setColor(RGBAColor::device(1, 1, 1, 1), t);

    std::weak_ptr<CompositionTextObject> weakText = text;
    std::weak_ptr<CompositionShapeObject> weakMask = mask;
    std::weak_ptr<CompositionShapeObject> weakCursor = cursor;
    auto layOut = [weakText, weakMask, weakCursor, first, t, blinks] {
        const auto text = weakText.lock();
        const auto mask = weakMask.lock();
        const auto cursor = weakCursor.lock();
        if (text && mask && cursor) layOutTyping(*text, *mask, *cursor, first, t, *blinks);
    };
    // The first layout runs through the same block as later ones and replaces the two later text
    // keyframes set above.
    layOut();
    std::weak_ptr<TextVisualization> weakStyle = style;
    auto onColor = [weakStyle, weakCursor, t] {
        const auto style = weakStyle.lock();
        const auto cursor = weakCursor.lock();
        // The cursor stays white until the text colour is changed, then follows it. Later layouts
        // keep the new colour because they read it at t.
        if (style && cursor) cursor->setColor(colorOfStyle(*style), t);
    };

    SnippetAttribute frameAttribute = snippetStateAttribute(SnippetAttributeKind::Frame, first);
    frameAttribute.onlyMovable = true;
    // The text and font attributes carry no layout observation of their own; such edits reach the
    // mask and the cursor by changing this rect.
    frameAttribute.observationInfo.push_back(snippetObservation(first, "rect", layOut));
    SnippetAttribute colorAttribute = snippetStateAttribute(SnippetAttributeKind::Color, style);
    colorAttribute.observationInfo.push_back(snippetObservation(style, "color", onColor));
    SnippetAttribute timingAttribute =
        snippetStateAttribute(SnippetAttributeKind::Timing, text->noneAnimationState());
    timingAttribute.observationInfo.push_back(snippetObservation(text, "endTime", layOut));
    SnippetConfiguration configuration = makeSnippetConfiguration(
        context, text, {text, mask, cursor},
        {snippetTextAttribute(text),
         snippetStateAttribute(SnippetAttributeKind::Font, text->noneAnimationState()), frameAttribute,
         colorAttribute, timingAttribute});
    handSnippetToController(context, {std::move(configuration)}, controller);
}

void buildMirroredTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                              VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    const double t = context.insertTimeSeconds;
    const double W = canvas.width;
    const double H = canvas.height;
    SnippetTextStyleOptions options;
    options.fontFractionOfHeight = 0.2;
    options.textColor = colorForType(call.type);
    // One style serves both texts, so a font change reaches both without copying.
    auto style = makeStandardTextStyle(canvas, options);
    auto a = makeSnippetTextObject(t, t + compositeDuration, style);
    auto b = makeSnippetTextObject(t, t + compositeDuration, style);
    auto maskA = makeSnippetShape(t, t + compositeDuration);
    auto maskB = makeSnippetShape(t, t + compositeDuration);
    // Each mask covers a fixed half of the canvas for the whole duration; the texts move beneath
    // them.
    maskA->setRect(Rect{{0, 0}, {W / 2, H}}, t);
    maskB->setRect(Rect{{W / 2, 0}, {W / 2, H}}, t);
    makeSnippetMask(maskA, a);
    makeSnippetMask(maskB, b);

    // Each half starts behind the middle line, hidden by its mask, and unfolds into place.
    auto layOut = [canvas, t](CompositionTextObject& a, CompositionTextObject& b) {
        const Size size = a.requiredSize();
        const Point origin = centredOrigin(canvas, size);
        const Rect placed{origin, size};
        // On a canvas 1000 wide a text of 200 rests at 400. Text a starts at 500, where its mask
        // ends, and b at 300, so that it ends where its own mask begins. At rest a shows the part
        // from 400 to 500 and b the part from 500 to 600.
        const Rect hiddenA{{canvas.width / 2, origin.y}, size};
        const Rect hiddenB{{canvas.width / 2 - size.width, origin.y}, size};
        for (const auto& [text, hidden] : {std::pair{&a, hiddenA}, std::pair{&b, hiddenB}}) {
            text->setRect(hidden, t);
            text->setRect(placed, t + 0.5);
            text->setRect(placed, t + 3.5);
            text->setRect(hidden, t + compositeDuration);
        }
    };
    // The block serves twice: it runs once now for the first placement and again after each font
    // change.
    auto onFont = withTwoTexts(a, b, layOut);
    onFont();
    auto onText = withTwoTexts(a, b, [layOut](CompositionTextObject& a, CompositionTextObject& b) {
        // The string belongs to the text object, not to the shared style, so b has to be given it
        // before the layout.
        b.setText(a.text());
        layOut(a, b);
    });
    SnippetAttribute textAttribute = snippetTextAttribute(a);
    textAttribute.observationInfo.push_back(snippetObservation(a, "text", onText));
    SnippetAttribute fontAttribute =
        snippetStateAttribute(SnippetAttributeKind::Font, a->noneAnimationState());
    fontAttribute.observationInfo.push_back(snippetObservation(a, "textVisualization.font", onFont));
    SnippetConfiguration configuration =
        makeSnippetConfiguration(context, a, {a, b, maskA, maskB}, {textAttribute, fontAttribute});
    handSnippetToController(context, {std::move(configuration)}, controller);
}

} // namespace vtl
