/*
 * Builds animated titles: each builder makes a four second text object at the insert time, gives
 * it keyframes for entering, staying and leaving, and hands it to the controller with its text,
 * font, colour and timing attributes. Keyframe times count from the object's start, while effects
 * and scaling factors are set at composition times. Effects are added before the keyframes,
 * because adding them creates the keyframe at 0 that is then reused. Where the layout follows the
 * text's size, a closure observing text and font sets the rects again after an edit; it holds the
 * text weakly and the keyframes by shared pointer.
 */
#include "drawing/VTLTextMeasurer.h"
#include "model/CompositionRectangularState.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextAttributes.h"
#include "snippets/SnippetBuilderScheme.h"
#include "snippets/SnippetBuilders.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vtl {

namespace {

// The text enters in its first half second, stays, and is gone just before its end.
constexpr double animatedTextDuration = 4;
constexpr double enteredTime = 0.5;
constexpr double leavingTime = 3.5;
// Slightly less than the duration of 4, so the last keyframe still lies inside the object.
constexpr double goneTime = 3.99;

// Core Image filter names. The same string adds an effect and addresses its values on a keyframe,
// so both uses have to go through these constants.
constexpr const char* motionBlur = "CIMotionBlur";
constexpr const char* zoomBlur = "CIZoomBlur";
constexpr const char* gaussianBlur = "CIGaussianBlur";
constexpr const char* bloom = "CIBloom";
constexpr const char* pixellate = "CIPixellate";

// One attribute's value on a single keyframe; EffectAnimation below holds a value for each of the
// four.
struct EffectValue {
    const char* effect;
    const char* attribute;
    float value;
};

using KeyframePtr = std::shared_ptr<CompositionRectangularState>;

// An entry with nothing but the name, which is enough both to add the effect and to ask for its
// default values.
EffectEntry effectNamed(const char* name) {
    return EffectEntry{{"name", PropertyList(std::string(name))}};
}

// Adds the effects at the object's start, which makes the keyframe at 0.
void addSnippetEffects(CompositionTextObject& text, std::initializer_list<const char*> effects) {
    for (const char* effect : effects)
        text.addEffectAtTime(effectNamed(effect), text.startTime());
}

// The keyframe at the object time (reusing the one the effects made at 0), with the effects'
// defaults first and then the given values.
KeyframePtr effectKeyframe(CompositionTextObject& text, double time, std::optional<Rect> rect,
                           std::optional<float> opacity, std::initializer_list<EffectValue> values,
                           std::initializer_list<const char*> effects) {
    KeyframePtr state;
    // Only time 0 can already have a keyframe, made by adding the effects. Without effects, or
    // when the state is of another type, the result is null and a new keyframe is added below.
    if (time == 0)
        state = std::dynamic_pointer_cast<CompositionRectangularState>(
            text.stateForTime(0, TimeTolerance::Exact));
    if (!state) state = addSnippetKeyframe(text, time, std::nullopt, std::nullopt);
    if (!state) return nullptr;
    if (rect) state->setRect(*rect);
    if (opacity) state->setOpacity(*opacity);
    // In the other order the defaults would overwrite the values the caller asked for.
    for (const char* effect : effects)
        text.setDefaultValuesForEffectInState(effectNamed(effect), *state);
    for (const EffectValue& value : values)
        state->setFloatForEffectNamed(value.value, value.effect, value.attribute);
    return state;
}

// The four keyframes of the family.
struct EnterStayLeave {
    // These point at the text's live keyframes, so a copy of the struct captured by a closure
    // still changes the text itself.
    KeyframePtr entering;
    KeyframePtr entered;
    KeyframePtr leaving;
    KeyframePtr gone;

    void setRects(const Rect& enteringRect, const Rect& enteredRect, const Rect& leavingRect,
                  const Rect& goneRect) const {
        entering->setRect(enteringRect);
        entered->setRect(enteredRect);
        leaving->setRect(leavingRect);
        gone->setRect(goneRect);
    }
    void setAllRects(const Rect& rect) const { setRects(rect, rect, rect, rect); }
    // The kinds suit the segment that begins at each keyframe: the text slows down as it arrives
    // and gathers speed as it leaves.
    void setFamilyTiming() const {
        leaving->setAnimationTimingKind(AnimationTimingKind::EaseIn);
        entering->setAnimationTimingKind(AnimationTimingKind::EaseOut);
    }
};

// Keyframes at 0, 0.5, 3.5 and 3.99; the opacity fades in and out unless told not to. The effect
// value rows give each keyframe's value in that order.
struct EffectAnimation {
    const char* effect;
    const char* attribute;
    float values[4];
};

// Makes the four keyframes in time order and sets each animation's value of the same index on
// them. A row of 100, 0, 0, 100 with fading gives value 100 and opacity 0 at 0 and 3.99 seconds,
// and value 0 and opacity 1 at 0.5 and 3.5.
EnterStayLeave addEnterStayLeave(CompositionTextObject& text, bool fades,
                                 std::initializer_list<EffectAnimation> animations,
                                 std::initializer_list<const char*> effects) {
    const double times[4] = {0, enteredTime, leavingTime, goneTime};
    const float opacities[4] = {0, 1, 1, 0};
    KeyframePtr made[4];
    for (int i = 0; i < 4; ++i) {
        std::optional<float> opacity;
        // Without fading the opacity is left unset, not set to 1.
        if (fades) opacity = opacities[i];
        made[i] = effectKeyframe(text, times[i], std::nullopt, opacity, {}, effects);
        if (!made[i]) continue;
        for (const EffectAnimation& animation : animations)
            made[i]->setFloatForEffectNamed(animation.values[i], animation.effect, animation.attribute);
    }
    EnterStayLeave keyframes{made[0], made[1], made[2], made[3]};
    keyframes.setFamilyTiming();
    return keyframes;
}

// The font is a tenth of the canvas height, 108 points on a canvas 1080 high. The text takes the
// colour that contrasts with the snippet type's colour, or with contrast off the type's colour
// itself.
SnippetTextStyleOptions plainTextOptions(const SnippetBuilderCall& call, bool contrast = true) {
    SnippetTextStyleOptions options;
    options.fontFractionOfHeight = 0.1;
    options.textColor = contrast ? contrastColorForType(call.type) : colorForType(call.type);
    return options;
}

// The object spans the insert time to four seconds later. Passing false for the shadow only
// switches it off in the finished style; true leaves the style as it was made.
std::shared_ptr<CompositionTextObject> makeAnimatedText(const SnippetBuildContext& context,
                                                        const SnippetTextStyleOptions& options, bool shadow) {
    auto style = makeStandardTextStyle(context.canvasSize, options);
    if (!shadow && style->state()) style->state()->setDrawsShadow(false);
    const double t = context.insertTimeSeconds;
    return makeSnippetTextObject(t, t + animatedTextDuration, style);
}

// Null when the text's visualization is absent or of another type.
std::shared_ptr<TextVisualization> styleOfText(const CompositionTextObject& text) {
    return std::dynamic_pointer_cast<TextVisualization>(text.textVisualization());
}

// A closure that lays the text out again while it still exists.
std::function<void()> textLayoutClosure(const std::shared_ptr<CompositionTextObject>& text,
                                        std::function<void(CompositionTextObject&)> layOut) {
    // The closure ends up in an observation of this same text, so it must not own it. Once the
    // text is gone, a call does nothing.
    std::weak_ptr<CompositionTextObject> weak = text;
    return [weak, layOut = std::move(layOut)] {
        if (const auto text = weak.lock()) layOut(*text);
    };
}

// Text, font, colour and timing, with the closures observing the text and the font.
void handAnimatedText(const SnippetBuildContext& context, VTLSnippetGeneration& controller,
                      const std::shared_ptr<CompositionTextObject>& text, const KeyframePtr& fontState,
                      const KeyframePtr& timingState, std::function<void()> onText,
                      std::function<void()> onFont) {
    SnippetAttribute textAttribute = snippetTextAttribute(text);
    // An empty closure leaves the attribute without an observer, for titles that are not laid out
    // again after an edit.
    if (onText) textAttribute.observationInfo.push_back(snippetObservation(text, "text", std::move(onText)));
    SnippetAttribute fontAttribute = snippetStateAttribute(SnippetAttributeKind::Font, fontState);
    if (onFont)
        fontAttribute.observationInfo.push_back(
            snippetObservation(text, "textVisualization.font", std::move(onFont)));
    SnippetConfiguration configuration = makeSnippetConfiguration(
        context, text, {text},
        {textAttribute, fontAttribute, snippetStateAttribute(SnippetAttributeKind::Color, styleOfText(*text)),
         snippetStateAttribute(SnippetAttributeKind::Timing, timingState)});
    handSnippetToController(context, {std::move(configuration)}, controller);
}

// Rounds to a whole coordinate: a width of 501 on a canvas of 1920 gives 709.5 and so 710. A text
// wider than the canvas gets a negative x, which still centres it.
float roundedCentreX(Size canvas, double width) {
    return std::round((static_cast<float>(canvas.width) - static_cast<float>(width)) / 2.0f);
}

Rect centredRect(Size canvas, Size size) {
    return Rect{centredOrigin(canvas, size), size};
}

// --- The band of the plain text

constexpr double bandFractionOfHeight = 0.25;
// Matches the two fractions above it: a font of 0.1 of the height times 2.5 is 0.25 of the height.
// On a canvas 1080 high, 108 points give a band of 270, the same as the initial one, so changing
// one of these numbers alone makes the band jump at the first font change.
constexpr double bandHeightPerPoint = 2.5;
// Leaves a tenth more than the measured text height, so 300 needed gives a band of 330.
constexpr double bandGrowth = 1.1;

// The band is as wide as the canvas and waits just beyond the edge at y 0. With a height of 270 it
// slides from -270 to 0, stays, and goes back the same way.
void setBandHeight(const EnterStayLeave& keyframes, Size canvas, double height) {
    const Rect outside{{0, -height}, {canvas.width, height}};
    const Rect inside{{0, 0}, {canvas.width, height}};
    keyframes.setRects(outside, inside, inside, outside);
}

// A font that cannot be made by its name is replaced by the system font at the same size, so
// measuring always has a font to work with.
Font fontOfArchived(const ArchivedFont& archived) {
    return Font::withName(archived.name, archived.pointSize).value_or(Font::systemFont(archived.pointSize));
}

// A text that no longer fits the band gets the largest font between a quarter and twice the
// initial size at which it fits, and the band grows to hold it.
void fitTextToBand(CompositionTextObject& text, const EnterStayLeave& keyframes, Size canvas,
                   double initialSize) {
    const auto style = styleOfText(text);
    if (!style) return;
    const VTLTextMeasurer& measurer = VTLTextMeasurer::sharedInstance();
    // The entered keyframe shows the whole band, so its size is the current one, including growth
    // from earlier edits.
    const Size band = keyframes.entered->rect().size;
    const Font font = fontOfArchived(style->font());
    const TextAttributes attributes{font, std::nullopt, std::nullopt};
    const float size = static_cast<float>(style->font().pointSize);
    // A text that fits changes nothing. Shortening a text that was fitted before therefore brings
    // back neither the earlier font size nor the earlier band.
    if (measurer.textFitsInSize(text.text(), band, font, size, attributes)) return;
    // With an initial size of 108 the search runs from 27 to 216 points.
    const float fitted = measurer.maximumFontSizeForText(text.text(), band, font, attributes,
                                                         static_cast<float>(initialSize / 4),
                                                         static_cast<float>(initialSize * 2));
    // The font is set first and the band height last, so that the measured height stands even if
    // the font change runs the font closure, which would derive the height from the point size
    // alone.
    style->setFont(ArchivedFont{style->font().name, fitted});
    const Font resized = fontOfArchived(style->font());
    const float needed =
        measurer.requiredHeightForText(text.text(), static_cast<float>(canvas.width), resized,
                                       TextAttributes{resized, std::nullopt, std::nullopt});
    setBandHeight(keyframes, canvas, bandGrowth * needed);
}

} // namespace

// A filled band that slides in and out without fading. A font change and a text change are handled
// differently: the first derives the band height from the point size, the second fits the font to
// the band and then grows the band.
void buildTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                      VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    SnippetTextStyleOptions options = plainTextOptions(call);
    options.backgroundColor = colorForType(call.type);
    auto text = makeAnimatedText(context, options, true);
    const EnterStayLeave keyframes = addEnterStayLeave(*text, false, {}, {});
    setBandHeight(keyframes, canvas, bandFractionOfHeight * canvas.height);
    // Captured once, so the range of sizes allowed when fitting stays tied to the first size and
    // does not drift with each edit.
    const double initialSize = options.fontFractionOfHeight * canvas.height;
    auto onFont = textLayoutClosure(text, [keyframes, canvas](CompositionTextObject& text) {
        if (const auto style = styleOfText(text))
            setBandHeight(keyframes, canvas, bandHeightPerPoint * style->font().pointSize);
    });
    auto onText = textLayoutClosure(text, [keyframes, canvas, initialSize](CompositionTextObject& text) {
        fitTextToBand(text, keyframes, canvas, initialSize);
    });
    handAnimatedText(context, controller, text, keyframes.entering, keyframes.entered, onText, onFont);
}

// The text crosses the canvas from right to left: quickly in, slowly through the middle, quickly
// out.
void buildFlyingTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                            VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    auto text = makeAnimatedText(context, plainTextOptions(call), false);
    const EnterStayLeave keyframes = addEnterStayLeave(*text, false, {}, {});
    auto layOut = textLayoutClosure(text, [keyframes, canvas](CompositionTextObject& text) {
        const Size size = text.requiredSize();
        // The box is at least as wide as the canvas, so the distances travelled stay the same for
        // all shorter texts.
        const double width = std::max(size.width, canvas.width);
        const double y = 0.05 * canvas.height;
        const Size box{width, size.height};
        // On a canvas 1920 wide with a shorter text, x goes from 1920 to 480 in the first half
        // second, drifts to -480 until 3.5 and ends at -1920, fully outside.
        keyframes.setRects(Rect{{canvas.width, y}, box}, Rect{{0.25 * canvas.width, y}, box},
                           Rect{{0.75 * canvas.width - width, y}, box}, Rect{{-width, y}, box});
    });
    layOut();
    handAnimatedText(context, controller, text, keyframes.entering, keyframes.entered, layOut, layOut);
}

// Like the flying text, but with a zoom blur and a box only as wide as the text. The keyframes are
// made by hand because the later ones must not animate every property.
void buildFancyFlyingTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                                 VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    auto text = makeAnimatedText(context, plainTextOptions(call), false);
    addSnippetEffects(*text, {zoomBlur});
    const double times[4] = {0, enteredTime, leavingTime, goneTime};
    const float opacities[4] = {0, 1, 1, 0};
    // The centre of the blur is at x 0 for the first two keyframes and at x 1 for the last two, so
    // it changes sides while the text stays.
    const Point centres[4] = {Point{0, 0.5}, Point{0, 0.5}, Point{1, 0.5}, Point{1, 0.5}};
    KeyframePtr made[4];
    for (int i = 0; i < 4; ++i) {
        KeyframePtr state;
        if (i == 0) {
            // The keyframe at 0 was made by adding the effect and is reused; a second one is not
            // added at the same time.
            state = std::dynamic_pointer_cast<CompositionRectangularState>(
                text->stateForTime(0, TimeTolerance::Exact));
        } else {
            state = addSnippetKeyframe(*text, times[i], std::nullopt, std::nullopt);
            // These carry only what is set on them below.
            if (state) state->disableAllAnimationProperties();
        }
        // Reached when the lookup or the first attempt gave nothing; a keyframe made here keeps
        // its animation properties enabled.
        if (!state) state = addSnippetKeyframe(*text, times[i], std::nullopt, std::nullopt);
        text->setDefaultValuesForEffectInState(effectNamed(zoomBlur), *state);
        state->setFloatForEffectNamed(10, zoomBlur, "inputAmount");
        state->setCenterForEffectNamed(centres[i], zoomBlur);
        state->setOpacity(opacities[i]);
        made[i] = state;
    }
    const EnterStayLeave keyframes{made[0], made[1], made[2], made[3]};
    keyframes.setFamilyTiming();
    auto layOut = textLayoutClosure(text, [keyframes, canvas](CompositionTextObject& text) {
        const Size size = text.requiredSize();
        const double margin = static_cast<float>(0.05 * canvas.width);
        const double y = 0.05 * canvas.height;
        // On a canvas 1920 wide the margin is 96. A text 600 wide enters from 1920 to 96, drifts
        // right to 1224, where it ends at the opposite margin, and then leaves to the left up to
        // -600.
        keyframes.setRects(Rect{{canvas.width, y}, size}, Rect{{margin, y}, size},
                           Rect{{canvas.width - size.width - margin, y}, size}, Rect{{-size.width, y}, size});
    });
    layOut();
    handAnimatedText(context, controller, text, keyframes.entering, keyframes.entered, layOut, layOut);
}

// The text shoots in from the right, stands still in the middle and shoots out to the left,
// blurred and transparent at both ends.
void buildFastTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                          VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    auto text = makeAnimatedText(context, plainTextOptions(call), false);
    addSnippetEffects(*text, {motionBlur});
    const EnterStayLeave keyframes =
        addEnterStayLeave(*text, true, {{motionBlur, "inputRadius", {100, 0, 0, 100}}}, {motionBlur});
    auto layOut = textLayoutClosure(text, [keyframes, canvas](CompositionTextObject& text) {
        const Size size = text.requiredSize();
        const double x = roundedCentreX(canvas, size.width);
        const double y = 0.05 * canvas.height;
        // Both middle rects are equal, so nothing moves between 0.5 and 3.5 seconds. The y of 0.05
        // of the height is the same in all four, which keeps the motion horizontal.
        keyframes.setRects(Rect{{canvas.width, y}, size}, Rect{{x, y}, size}, Rect{{x, y}, size},
                           Rect{{-size.width, y}, size});
    });
    layOut();
    handAnimatedText(context, controller, text, keyframes.entering, keyframes.entered, layOut, layOut);
}

// The text grows towards the viewer out of a blur. No layout closures are handed over: the rects
// are set once, from the size the text needs now, and the text is put into auto resize mode.
void buildBlurredTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                             VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    const double t = context.insertTimeSeconds;
    auto text = makeAnimatedText(context, plainTextOptions(call), false);
    text->setAutoResizeMode(true);
    addSnippetEffects(*text, {gaussianBlur});
    const EnterStayLeave keyframes =
        addEnterStayLeave(*text, true, {{gaussianBlur, "inputRadius", {10, 0, 0, 10}}}, {gaussianBlur});
    keyframes.setAllRects(centredRect(canvas, text->requiredSize()));
    // Offsets from the object's start, added to the insert time below because the scaling setters
    // take composition times. The factor passes from 0.9 to 1.1 while the text stays, so it never
    // quite stands still.
    const std::pair<double, double> scaling[] = {
        {0, 0.1}, {enteredTime, 0.9}, {leavingTime, 1.1}, {goneTime, 2.0}};
    for (const auto& [time, factor] : scaling) {
        text->setXScalingFactor(factor, t + time);
        text->setYScalingFactor(factor, t + time);
    }
    handAnimatedText(context, controller, text, keyframes.entering, keyframes.entered, nullptr, nullptr);
}

// The text appears out of a vertical streak with a flash of bloom and vanishes the same way. Its
// rect is the whole canvas at each keyframe, so it needs no layout after an edit.
void buildBeamMeUpTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                              VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    auto text = makeAnimatedText(context, plainTextOptions(call), false);
    addSnippetEffects(*text, {motionBlur, bloom});
    struct Beam {
        double time;
        float opacity;
        float radius;
        float intensity;
    };
    // Six keyframes instead of four: bloom peaks at 0.5 and 3.5, and the extra ones at 0.75 and
    // 3.25 hold it at 0 in between. Without them the glow would last for the whole stay.
    const Beam beams[] = {{0, 0, 100, 0},  {enteredTime, 1, 0, 1}, {0.75, 1, 0, 0},
                          {3.25, 1, 0, 0}, {leavingTime, 1, 0, 1}, {goneTime, 0, 100, 0}};
    const float upwards = static_cast<float>(std::numbers::pi / 2);
    std::vector<KeyframePtr> made;
    for (const Beam& beam : beams)
        made.push_back(effectKeyframe(*text, beam.time, Rect{{0, 0}, canvas}, beam.opacity,
                                      {{motionBlur, "inputAngle", upwards},
                                       {motionBlur, "inputRadius", beam.radius},
                                       {bloom, "inputIntensity", beam.intensity}},
                                      {motionBlur, bloom}));
    // Indices 2 and 3 are the extra bloom keyframes and are left out, so they get no easing. The
    // indices depend on the order of the table above.
    const EnterStayLeave keyframes{made[0], made[1], made[4], made[5]};
    keyframes.setFamilyTiming();
    // The font attribute is bound to the entered keyframe here, where the builders with four
    // keyframes use the entering one.
    handAnimatedText(context, controller, text, keyframes.entered, keyframes.entered, nullptr, nullptr);
}

// The text resolves from coarse blocks and dissolves into them again while it fades, without
// moving. It is bold and, unlike its siblings, takes the type's own colour.
void buildPixellatedTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                                VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    SnippetTextStyleOptions options = plainTextOptions(call, false);
    options.bold = true;
    auto text = makeAnimatedText(context, options, false);
    addSnippetEffects(*text, {pixellate});
    // The coarse scale follows the canvas, 54 on a height of 1080, so the blocks look alike at
    // different canvas sizes; during the stay the scale is 1.
    const float coarse = static_cast<float>(0.05 * canvas.height);
    const EnterStayLeave keyframes =
        addEnterStayLeave(*text, true, {{pixellate, "inputScale", {coarse, 1, 1, coarse}}}, {pixellate});
    auto layOut = textLayoutClosure(text, [keyframes, canvas](CompositionTextObject& text) {
        keyframes.setAllRects(centredRect(canvas, text.requiredSize()));
    });
    layOut();
    handAnimatedText(context, controller, text, keyframes.entering, keyframes.entered, layOut, layOut);
}

// The text spins in from double size and spins out while it shrinks, with a zoom blur and a fade
// at both ends.
void buildRotatingTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                              VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    const double t = context.insertTimeSeconds;
    auto text = makeAnimatedText(context, plainTextOptions(call), false);
    addSnippetEffects(*text, {zoomBlur});
    const EnterStayLeave keyframes =
        addEnterStayLeave(*text, true, {{zoomBlur, "inputAmount", {30, 0, 0, 30}}}, {zoomBlur});
    keyframes.setAllRects(centredRect(canvas, text->requiredSize()));
    // From -180 to 0 and later from 0 to 180: half a turn in and half a turn out, both in the same
    // direction.
    keyframes.entering->setRotation(-180);
    keyframes.entered->setRotation(0);
    keyframes.leaving->setRotation(0);
    keyframes.gone->setRotation(180);
    // The cast selects the setter declared by the rectangular base class. The times are
    // composition times, hence the added insert time.
    static_cast<CompositionRectangularObject&>(*text).setScalingFactor(2.0, t);
    static_cast<CompositionRectangularObject&>(*text).setScalingFactor(1.0, t + enteredTime);
    static_cast<CompositionRectangularObject&>(*text).setScalingFactor(0.2, t + goneTime);
    // Keeps the scaled text centred on its new size.
    auto layOut = textLayoutClosure(text, [keyframes, canvas](CompositionTextObject& text) {
        const Size size = text.requiredSize();
        const Rect centred = centredRect(canvas, size);
        const double cx = centred.origin.x;
        const double cy = centred.origin.y;
        // A scaled text grows from its origin, so the origin is moved to hold the centre. With a
        // canvas of 1920 and a width of 600 the plain x is 660: at factor 2 it is 360, and 360 +
        // 1200 / 2 is 960; at factor 0.2 it is 900, and 900 + 120 / 2 is 960 as well. The offsets
        // of 0.5 and 0.4 belong to those factors and must change with them.
        keyframes.setRects(Rect{{cx - size.width / 2, cy - size.height / 2}, size}, centred, centred,
                           Rect{{cx + 0.4 * size.width, cy + 0.4 * size.height}, size});
    });
    handAnimatedText(context, controller, text, keyframes.entering, keyframes.entered, layOut, layOut);
}

namespace {

// The fall takes 0.3 seconds and each bounce two segments, with each segment 0.7 of the one
// before. Together that is about 2.06 seconds, well before the fade at 3.5; longer segments or
// more bounces must still end before it.
constexpr double firstBounceSegment = 0.3;
constexpr double bounceDamping = 0.7;
constexpr int bounceCount = 6;

// The two keyframes the builder hands on, for the font and the timing attribute.
struct BounceKeyframes {
    KeyframePtr first;
    KeyframePtr firstLanding;
};

// The fall onto the ground and the six ever lower bounces, then the fade. The segment duration is
// shared with the closures, and every lay-out starts it again.
BounceKeyframes layOutBounces(CompositionTextObject& text, const KeyframePtr& first, Size canvas,
                              float fallHeight, double& segment) {
    // The first keyframe is kept because the layout closure and the font attribute refer to it;
    // the others are made anew, since their positions depend on the text's size.
    for (const auto& state : text.states())
        if (state != first) text.removeState(state);
    // The loop below leaves the segment shrunk by six dampings, so without this a second layout
    // would start with tiny bounces in time.
    segment = firstBounceSegment;
    const Size size = text.requiredSize();
    const float x = (static_cast<float>(canvas.width) - static_cast<float>(size.width)) / 2.0f;
    const float ground = static_cast<float>(0.1 * canvas.height);
    // The text starts just above the canvas, with its lower edge at the canvas height, and falls
    // to the ground at a tenth of that height.
    first->setRect(Rect{{x, canvas.height}, size});
    first->setAnimationTimingKind(AnimationTimingKind::EaseIn);
    double time = segment;
    const KeyframePtr firstLanding =
        addSnippetKeyframe(text, time, Rect{{x, ground}, size}, std::nullopt, AnimationTimingKind::EaseOut);
    for (int i = 0; i < bounceCount; ++i) {
        // The angle runs from 105 to 180 degrees in steps of 15, so 1 + cos falls from about 0.74
        // to 0. With a fall height of 972 the first peak is about 720 above the ground, the fifth
        // about 33, and the sixth is 0, which leaves the text resting.
        const float angle = static_cast<float>(i + 1) / static_cast<float>(bounceCount) *
                                static_cast<float>(std::numbers::pi / 2) +
                            static_cast<float>(std::numbers::pi / 2);
        const float height = fallHeight * (1 + std::cos(angle));
        // Each pass adds a peak and a landing. After the landing at 0.3 the first peak is at 0.6
        // and the next landing at 0.9; the segment then drops to 0.21, giving 1.11 and 1.32.
        time += segment;
        addSnippetKeyframe(text, time, Rect{{x, ground + height}, size}, std::nullopt,
                           AnimationTimingKind::EaseIn);
        time += segment;
        addSnippetKeyframe(text, time, Rect{{x, ground}, size}, std::nullopt, AnimationTimingKind::EaseOut);
        segment *= bounceDamping;
    }
    // Full opacity is pinned here so that the fade runs only from 3.5 to 3.99. Both keyframes are
    // added without a rect.
    addSnippetKeyframe(text, leavingTime, std::nullopt, 1.0f, AnimationTimingKind::EaseOut);
    addSnippetKeyframe(text, goneTime, std::nullopt, 0.0f);
    return {first, firstLanding};
}

} // namespace

void buildBouncingTextSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                              VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    auto text = makeAnimatedText(context, plainTextOptions(call), false);
    const float ground = static_cast<float>(0.1 * canvas.height);
    // Depends on the canvas only, so it stays valid for the closure when the text's size changes;
    // the ground must be the same fraction of the height as in layOutBounces.
    const float fallHeight = static_cast<float>(canvas.height) - ground;
    auto segment = std::make_shared<double>(firstBounceSegment);
    // No effects are added to this text, so the keyframe at 0 has to be made explicitly. It gets
    // its rect and easing in the layout that follows.
    const KeyframePtr first = addSnippetKeyframe(*text, 0, std::nullopt, std::nullopt);
    const BounceKeyframes made = layOutBounces(*text, first, canvas, fallHeight, *segment);
    // An edit removes and rebuilds the bounces around the same first keyframe, where the other
    // titles only move the rects of existing ones.
    auto layOut = textLayoutClosure(text, [first, canvas, fallHeight, segment](CompositionTextObject& text) {
        layOutBounces(text, first, canvas, fallHeight, *segment);
    });
    handAnimatedText(context, controller, text, made.first, made.firstLanding, layOut, layOut);
}

} // namespace vtl
