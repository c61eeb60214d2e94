/*
 * Builds the hot-key snippet: a key cap that slides in from the left, rests in the middle and
 * leaves to the right, optionally with a line of text crossing the other way. Opacity changes
 * create four keyframes per text object, and the helpers then write rects and timing onto those
 * same keyframes. Rects are laid out first with a fixed box and afterwards with the measured text
 * size. The objects, their editable attributes and the link between their end times are gathered
 * in one configuration, which goes to the controller last.
 */
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionRectangularState.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "snippets/SnippetBuilderScheme.h"
#include "snippets/SnippetBuilders.h"

namespace vtl {

namespace {

// The shortcut a new key cap shows; the sheet's key recorder replaces it.
constexpr const char* initialHotkeyText = "Ctrl+A";
// Doubles as the "not translated" marker: a lookup that returns the key itself leaves the subtext
// empty.
constexpr const char* subtextKey = "_Snippet_Hottext_Demo_SelectAll";
constexpr double hotkeyDuration = 4;
// The key cap's reference box, fixed in points and centred on the canvas.
constexpr double referenceBoxSide = 70;

using HotkeyKeyframe = std::shared_ptr<CompositionRectangularState>;

// The four stops of one text object, at 0, 0.5, 3.5 and 4 seconds. A stop is null when no
// rectangular state was found at its time, so users of the struct test each pointer first.
struct HotkeyKeyframes {
    HotkeyKeyframe entering;
    HotkeyKeyframe entered;
    HotkeyKeyframe leaving;
    HotkeyKeyframe gone;
};

// The fades make the four keyframes, which are then taken by their exact times.
HotkeyKeyframes fadeTextInAndOut(CompositionTextObject& text, double t) {
    // Opaque at 0.5 and 3.5 seconds and clear at both ends, which gives half-second fades around
    // three seconds of full visibility.
    text.setOpacity(1, t + 0.5);
    text.setOpacity(0, t);
    text.setOpacity(1, t + 3.5);
    text.setOpacity(0, t + hotkeyDuration);
    // The lookups use offsets such as 0.5, without the t that the opacity calls add. A state of
    // another class makes the cast yield null.
    const auto at = [&](double time) {
        return std::dynamic_pointer_cast<CompositionRectangularState>(
            text.stateForTime(time, TimeTolerance::Exact));
    };
    return {at(0), at(0.5), at(3.5), at(hotkeyDuration)};
}

// Takes three rects for four keyframes: entered and leaving share the middle one, so the text
// stands still between 0.5 and 3.5 seconds.
void setRects(const HotkeyKeyframes& keyframes, const Rect& entering, const Rect& entered, const Rect& gone) {
    for (const auto& [state, rect] :
         {std::pair{keyframes.entering, entering}, std::pair{keyframes.entered, entered},
          std::pair{keyframes.leaving, entered}, std::pair{keyframes.gone, gone}})
        if (state) state->setRect(rect);
}

// The slide in gets EaseOut and the slide out EaseIn; the entered and gone keyframes keep the
// timing they have.
void easeInAndOut(const HotkeyKeyframes& keyframes) {
    if (keyframes.leaving) keyframes.leaving->setAnimationTimingKind(AnimationTimingKind::EaseIn);
    if (keyframes.entering) keyframes.entering->setAnimationTimingKind(AnimationTimingKind::EaseOut);
}

// Text and frame share the contrast colour, so type 2 gives red text in a red frame on white. A
// type outside 0 to 2 passes on empty colours.
std::shared_ptr<TextVisualization> hotkeyStyle(Size canvas, const SnippetBuilderCall& call, double fraction,
                                               bool drawsFrame) {
    SnippetTextStyleOptions options;
    options.fontFractionOfHeight = fraction;
    options.backgroundColor = colorForType(call.type);
    options.textColor = contrastColorForType(call.type);
    auto style = makeStandardTextStyle(canvas, options);
    if (const auto& state = style->state()) {
        state->setDrawsFrame(drawsFrame);
        state->setFrameThickness(2);
        state->setFrameColor(contrastColorForType(call.type));
        state->setDrawsShadow(false);
    }
    return style;
}

// The object spans the full four seconds from t, matching the last fade keyframe. Its text is set
// here, before callers ask for the required size.
std::shared_ptr<CompositionTextObject>
makeHotkeyText(double t, const std::shared_ptr<TextVisualization>& style, const std::string& text) {
    auto object = makeSnippetTextObject(t, t + hotkeyDuration, style);
    object->setText(text);
    object->setAutoResizeMode(true);
    return object;
}

} // namespace

void buildHotkeySnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                        VTLSnippetGeneration& controller) {
    const Size canvas = context.canvasSize;
    const double t = context.insertTimeSeconds;
    const double W = canvas.width;
    const double H = canvas.height;
    // Top edge that centres the 70-point box: on a 1920 by 1080 canvas y is 505, and the box
    // starts at x 925.
    const double y = H / 2 - referenceBoxSide / 2;
    const Size box{referenceBoxSide, referenceBoxSide};
    const Rect referenceBox{{W / 2 - referenceBoxSide / 2, y}, box};

    auto keyCap = makeHotkeyText(t, hotkeyStyle(canvas, call, 0.1, true), initialHotkeyText);
    const HotkeyKeyframes keyframes = fadeTextInAndOut(*keyCap, t);
    if (call.additionalText) {
        setRects(keyframes, Rect{{-referenceBoxSide, y}, box}, referenceBox, Rect{{W, y}, box});
        easeInAndOut(keyframes);
    } else {
        // The rect at t goes on the fade's keyframe there: a rect keyframe of its own would stand
        // beside it and switch the key cap's sizing to the builder's rect.
        if (keyframes.entering) keyframes.entering->setRect(referenceBox);
        // Alone, the key cap moves at an even pace.
        for (const auto& state : {keyframes.entering, keyframes.entered, keyframes.leaving, keyframes.gone})
            if (state) state->setAnimationTimingKind(AnimationTimingKind::Linear);
    }
    // Measured once the text and the first rects are in place; the rects that follow replace the
    // provisional ones in both variants. With a width of 200 on a 1920 canvas, x runs from -200
    // through 860 to 1920, so the key cap starts and ends just outside the canvas.
    const Size size = keyCap->requiredSize();
    setRects(keyframes, Rect{{-size.width, y}, size}, Rect{{(W - size.width) / 2, y}, size},
             Rect{{W, y}, size});

    SnippetAttribute hotkeyAttribute;
    hotkeyAttribute.kind = SnippetAttributeKind::Hotkey;
    hotkeyAttribute.doneAction = SnippetSheetAction::RedoHotkey;
    std::vector<SnippetAttribute> attributes = {hotkeyAttribute};
    ObjectList objects = {keyCap};
    // Kept aside instead of being pushed at once, because the subtext branch still adds an
    // observation to it; the list receives a copy at the end.
    SnippetAttribute timingAttribute = snippetStateAttribute(SnippetAttributeKind::Timing, keyframes.entered);

    std::string subtextText = localizedString(subtextKey);
    if (subtextText == subtextKey) subtextText.clear();
    if (call.additionalText) {
        auto subtext = makeHotkeyText(t, hotkeyStyle(canvas, call, 1.0 / 18.0, false), subtextText);
        const HotkeyKeyframes line = fadeTextInAndOut(*subtext, t);
        const double lineY = 0.3 * H;
        // Mirrors the key cap's path: the line enters at the right edge and leaves past the left
        // one, its top at 324 on a canvas 1080 high.
        setRects(line, Rect{{W, lineY}, box}, Rect{{W / 2 - referenceBoxSide / 2, lineY}, box},
                 Rect{{-referenceBoxSide, lineY}, box});
        easeInAndOut(line);
        const Size lineSize = subtext->requiredSize();
        // Takes the height back from the keyframe, falling back to lineY when there is none, so
        // the second layout changes x and size around the stored y.
        const double entered = line.entered ? line.entered->rect().origin.y : lineY;
        setRects(line, Rect{{W, entered}, lineSize}, Rect{{(W - lineSize.width) / 2, entered}, lineSize},
                 Rect{{-lineSize.width, entered}, lineSize});
        attributes.push_back(snippetTextAttribute(subtext));
        attributes.push_back(snippetStateAttribute(SnippetAttributeKind::Font, line.entering));
        // Weak references keep the stored callback from extending the life of either object; it
        // does nothing once one of them is gone.
        std::weak_ptr<CompositionTextObject> weakKeyCap = keyCap;
        std::weak_ptr<CompositionTextObject> weakSubtext = subtext;
        // When the key cap's end time changes, the subtext's end is moved to match, so both texts
        // finish together.
        timingAttribute.observationInfo.push_back(
            snippetObservation(keyCap, "endTime", [weakKeyCap, weakSubtext] {
                const auto keyCap = weakKeyCap.lock();
                const auto subtext = weakSubtext.lock();
                if (keyCap && subtext)
                    logIfFailed(TimelineModel::moveNewEdge(*subtext, TrimEdge::End, keyCap->endTime()),
                                "Snippet");
            }));
        objects.push_back(subtext);
    }
    attributes.push_back(timingAttribute);
    SnippetConfiguration configuration =
        makeSnippetConfiguration(context, keyCap, objects, std::move(attributes));
    // The key cap carries the four keyframes of the subtext variant.
    configuration.contextBOOL = call.additionalText;
    handSnippetToController(context, {std::move(configuration)}, controller);
}

} // namespace vtl
