/*
 * Builds four title snippets: a fading opening title, rolling credits, a ticker and a double
 * ticker. Each builder makes styles and text objects at the insert time, sets keyframes, wraps the
 * objects and their editable attributes in a configuration and hands that to the controller. The
 * crossing titles depend on the measured text size, so their layout runs once while building and
 * again from observations when the text or font changes. Objects are listed from the bottom up,
 * because the controller adds them in that order.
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

constexpr double titleDurationSeconds = 4;
constexpr double openingFadeStartSeconds = 3.5;
// The back text of the double ticker is this much larger than the front text.
constexpr double doubleTickerBackFontFactor = 2.5;

RGBAColor titleDarkGrey() {
    return RGBAColor::device(1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1);
}

// The two keyframes of a text that crosses the canvas from one side to the other in the title's time.
struct TitleCrossing {
    std::shared_ptr<CompositionRectangularState> start;
    std::shared_ptr<CompositionRectangularState> end;
};

// Keyframe times count from the start of the text, so they are 0 and 4 whatever the insert time.
// No rects are given here; one of the layOut functions has to set them before the text is shown.
TitleCrossing addTitleCrossing(CompositionTextObject& text) {
    return {addSnippetKeyframe(text, 0, std::nullopt, std::nullopt),
            addSnippetKeyframe(text, titleDurationSeconds, std::nullopt, std::nullopt)};
}

// Rolls the text from just below the canvas to just above it.
void layOutCredits(const CompositionTextObject& text, const TitleCrossing& crossing, Size canvas) {
    // Both rects take the measured height, so the text is fully out of sight at each end. On a
    // canvas 1080 high, a text 300 high goes from y -300 to y 1080, which is 1380 units; a longer
    // text therefore rolls faster in the same time.
    const double h = text.requiredSize().height;
    crossing.start->setRect(Rect{{0, -h}, {canvas.width, h}});
    crossing.end->setRect(Rect{{0, canvas.height}, {canvas.width, h}});
}

// Runs the text from just outside the right edge to just outside the left edge at the height.
void layOutTicker(const CompositionTextObject& text, const TitleCrossing& crossing, Size canvas, double y) {
    // On a canvas 1920 wide, a text 600 wide starts at x 1920 and ends at x -600. Start and end
    // must use the same measurement, or the text would change size on its way.
    const Size size = text.requiredSize();
    crossing.start->setRect(Rect{{canvas.width, y}, size});
    crossing.end->setRect(Rect{{-size.width, y}, size});
}

void layOutDoubleTicker(const CompositionTextObject& front, const TitleCrossing& frontCrossing,
                        const CompositionTextObject& back, const TitleCrossing& backCrossing, Size canvas) {
    const Size frontSize = front.requiredSize();
    const Size backSize = back.requiredSize();
    // The front text is centred on the back text's band.
    const float y = (static_cast<float>(backSize.height) - static_cast<float>(frontSize.height)) / 2.0f;
    // A back text 250 high and a front text 100 high put the front at y 75, while the back text
    // stays at the canvas's lower edge. The widths differ, so the two texts cross at different
    // speeds.
    layOutTicker(front, frontCrossing, canvas, y);
    layOutTicker(back, backCrossing, canvas, 0);
}

// Credits and ticker: one text in the main colour, no shadow, re-laid after its text or font changes.
void buildCrossingTitle(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                        VTLSnippetGeneration& controller, bool rolls) {
    const double t = context.insertTimeSeconds;
    const Size canvas = context.canvasSize;
    SnippetTextStyleOptions options;
    options.fontFractionOfHeight = 0.1;
    options.textColor = colorForType(call.type);
    auto style = makeStandardTextStyle(canvas, options);
    // The state can be missing, in which case the style is left as it was made.
    if (const auto& state = style->state()) state->setDrawsShadow(false);
    auto text = makeSnippetTextObject(t, t + titleDurationSeconds, style);
    const TitleCrossing crossing = addTitleCrossing(*text);
    // The callback is stored with the attributes and runs after this function has returned. It
    // holds the text weakly so that it does not keep it alive, and copies the canvas and the
    // direction; the two keyframes are held strongly through the crossing.
    std::weak_ptr<CompositionTextObject> weakText = text;
    auto layOut = [weakText, crossing, canvas, rolls] {
        const auto text = weakText.lock();
        if (!text) return;
        if (rolls)
            layOutCredits(*text, crossing, canvas);
        else
            layOutTicker(*text, crossing, canvas, 0);
    };
    // The keyframes have no rects from here until this first run; later runs come from the
    // observations below.
    layOut();

    SnippetAttribute textAttribute = snippetTextAttribute(text);
    textAttribute.observationInfo.push_back(snippetObservation(text, "text", layOut));
    SnippetAttribute fontAttribute = snippetStateAttribute(SnippetAttributeKind::Font, crossing.start);
    // A new font changes the measured size just as a new text does, so both observations lead to
    // the same layout. They are appended before the attributes go into the configuration.
    fontAttribute.observationInfo.push_back(snippetObservation(text, "textVisualization.font", layOut));
    SnippetConfiguration configuration = makeSnippetConfiguration(
        context, text, {text},
        {textAttribute, fontAttribute, snippetStateAttribute(SnippetAttributeKind::Color, style),
         snippetStateAttribute(SnippetAttributeKind::Timing, crossing.start)});
    handSnippetToController(context, {std::move(configuration)}, controller);
}

} // namespace

void buildOpeningSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                         VTLSnippetGeneration& controller) {
    const double t = context.insertTimeSeconds;
    const Size canvas = context.canvasSize;
    const double W = canvas.width;
    const double H = canvas.height;

    SnippetTextStyleOptions options;
    options.backgroundColor = colorForType(call.type);
    options.textColor = contrastColorForType(call.type);
    options.fontFractionOfHeight = 0.1;
    options.verticalAlignment = 2;
    auto titleStyle = makeStandardTextStyle(canvas, options);
    // The band colour is kept for the user, but the shape draws the background.
    if (const auto& state = titleStyle->state()) state->setDrawsBackground(false);
    // The options are reused, so the subtitle keeps the title's colours and differs only in size
    // and alignment.
    options.fontFractionOfHeight = 1.0 / 18.0;
    options.verticalAlignment = 0;
    auto subtitleStyle = makeStandardTextStyle(canvas, options);
    if (const auto& state = subtitleStyle->state()) state->setDrawsBackground(false);

    auto title = makeSnippetTextObject(t, t + titleDurationSeconds, titleStyle);
    auto subtitle = makeSnippetTextObject(t, t + titleDurationSeconds, subtitleStyle);
    auto shape = makeModelObject<CompositionShapeObject>(static_cast<CompositionObjectsContainer*>(nullptr),
                                                         static_cast<std::int32_t>(ShapeKind::Square));
    // A failed placement is logged and building goes on. The shape is made without a container;
    // the controller assigns one when it takes the configuration.
    logIfFailed(TimelineModel::placeNew(*shape, t, t + titleDurationSeconds), "Snippet");
    shape->enableAnimations();

    // The title gets the upper half of the canvas and the subtitle the lower one, as y runs
    // upwards.
    const auto titleKeyframe = addSnippetKeyframe(*title, 0, Rect{{0, H / 2}, {W, H / 2}}, std::nullopt);
    const auto subtitleKeyframe = addSnippetKeyframe(*subtitle, 0, Rect{{0, 0}, {W, H / 2}}, std::nullopt);
    // The casts give the three pointers one common type, which a braced list in a range-for needs.
    for (CompositionRectangularObject* object : {static_cast<CompositionRectangularObject*>(title.get()),
                                                 static_cast<CompositionRectangularObject*>(subtitle.get()),
                                                 static_cast<CompositionRectangularObject*>(shape.get())}) {
        object->setOpacity(1, t);
        // This second key at full opacity holds the picture until the fade. Inserted at 10
        // seconds, the title stays opaque to 13.5 and is gone at 14; without the key it would fade
        // from the start. Unlike the keyframes above, these times include the insert time.
        object->setOpacity(1, t + openingFadeStartSeconds);
        object->setOpacity(0, t + titleDurationSeconds);
    }
    shape->setRect(Rect{{0, 0}, {W, H}}, t);
    shape->setColor(titleDarkGrey(), t);

    // The shape comes first so that it lies beneath both texts. Each text has its own text and
    // font attributes, while one colour attribute carries both styles.
    SnippetConfiguration configuration = makeSnippetConfiguration(
        context, title, {shape, title, subtitle},
        {snippetTextAttribute(title), snippetStateAttribute(SnippetAttributeKind::Font, titleKeyframe),
         snippetTextAttribute(subtitle), snippetStateAttribute(SnippetAttributeKind::Font, subtitleKeyframe),
         snippetStateAttribute(SnippetAttributeKind::Color, titleStyle, {subtitleStyle}),
         snippetStateAttribute(SnippetAttributeKind::Timing, titleKeyframe)});
    // On OK the controller moves later objects by the duration less half a second. For the 4
    // seconds set here that is 3.5, so what followed the insert time comes in as the fade begins.
    configuration.shiftLaterObjectsWhenInserting = true;
    handSnippetToController(context, {std::move(configuration)}, controller);
}

void buildCreditsSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                         VTLSnippetGeneration& controller) {
    buildCrossingTitle(call, context, controller, true);
}

void buildTickerSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                        VTLSnippetGeneration& controller) {
    buildCrossingTitle(call, context, controller, false);
}

void buildDoubleTickerSnippet(const SnippetBuilderCall& call, const SnippetBuildContext& context,
                              VTLSnippetGeneration& controller) {
    const double t = context.insertTimeSeconds;
    const Size canvas = context.canvasSize;
    const std::optional<RGBAColor> main = colorForType(call.type);
    const std::optional<RGBAColor> contrast = contrastColorForType(call.type);

    SnippetTextStyleOptions frontOptions;
    frontOptions.fontFractionOfHeight = 0.1;
    frontOptions.bold = true;
    frontOptions.textColor = main;
    frontOptions.shadow = SnippetShadow::Glow;
    frontOptions.glowColor = contrast;
    auto frontStyle = makeStandardTextStyle(canvas, frontOptions);

    SnippetTextStyleOptions backOptions;
    // This is 2.5 times the front's 0.1, the same ratio that fontChanged applies through
    // doubleTickerBackFontFactor. Change them together, or the back text jumps in size at the
    // first font change.
    backOptions.fontFractionOfHeight = 0.25;
    backOptions.bold = true;
    // Without a contrast colour the options keep their default text colour. The copy is faded so
    // that the glow of the front text keeps the full colour.
    if (contrast) {
        RGBAColor faded = *contrast;
        faded.alpha = 0.5;
        backOptions.textColor = faded;
    }
    auto backStyle = makeStandardTextStyle(canvas, backOptions);
    if (const auto& state = backStyle->state()) {
        // The shadow is off, but its values are stored in the state all the same.
        state->setDrawsShadow(false);
        state->setShadowColor(main);
        state->setShadowDistance(5);
        state->setShadowRadius(2);
        state->setShadowOpacity(0.5f);
    }

    auto back = makeSnippetTextObject(t, t + titleDurationSeconds, backStyle);
    auto front = makeSnippetTextObject(t, t + titleDurationSeconds, frontStyle);
    const TitleCrossing frontCrossing = addTitleCrossing(*front);
    const TitleCrossing backCrossing = addTitleCrossing(*back);

    std::weak_ptr<CompositionTextObject> weakFront = front;
    std::weak_ptr<CompositionTextObject> weakBack = back;
    // Both texts are needed, since the front's height position depends on the back's height; if
    // either is gone nothing is laid out.
    auto layOut = [weakFront, weakBack, frontCrossing, backCrossing, canvas] {
        const auto front = weakFront.lock();
        const auto back = weakBack.lock();
        if (!front || !back) return;
        layOutDoubleTicker(*front, frontCrossing, *back, backCrossing, canvas);
    };
    layOut();
    // Only the front text is observed, and the back one follows it. The text is copied before the
    // layout, which measures both texts.
    auto textChanged = [weakFront, weakBack, layOut] {
        const auto front = weakFront.lock();
        const auto back = weakBack.lock();
        if (!front || !back) return;
        back->setText(front->text());
        layOut();
    };
    auto fontChanged = [weakFront, weakBack, layOut] {
        const auto front = weakFront.lock();
        const auto back = weakBack.lock();
        if (!front || !back) return;
        const auto frontStyle = std::dynamic_pointer_cast<TextVisualization>(front->textVisualization());
        const auto backStyle = std::dynamic_pointer_cast<TextVisualization>(back->textVisualization());
        if (!frontStyle || !backStyle) return;
        // The font is a copy, so enlarging it leaves the front alone: 40 points in front give 100
        // behind. Family and other traits follow the front as well.
        ArchivedFont font = frontStyle->font();
        font.pointSize *= doubleTickerBackFontFactor;
        backStyle->setFont(font);
        layOut();
    };
    // Both texts start at the insert time, so moving the end edge is enough to keep them equally
    // long.
    auto endChanged = [weakFront, weakBack] {
        const auto front = weakFront.lock();
        const auto back = weakBack.lock();
        if (!front || !back) return;
        logIfFailed(TimelineModel::moveNewEdge(*back, TrimEdge::End, front->endTime()), "Snippet");
    };

    SnippetAttribute textAttribute = snippetTextAttribute(front);
    textAttribute.observationInfo.push_back(snippetObservation(front, "text", textChanged));
    SnippetAttribute fontAttribute = snippetStateAttribute(SnippetAttributeKind::Font, frontCrossing.start);
    fontAttribute.observationInfo.push_back(snippetObservation(front, "textVisualization.font", fontChanged));
    SnippetAttribute timingAttribute =
        snippetStateAttribute(SnippetAttributeKind::Timing, frontCrossing.start);
    timingAttribute.observationInfo.push_back(snippetObservation(front, "endTime", endChanged));
    // The back text goes first to lie beneath the front one, which is the main object and so sets
    // the preview's length. The back has only a colour attribute of its own; its text, font and
    // end come from the callbacks above.
    SnippetConfiguration configuration = makeSnippetConfiguration(
        context, front, {back, front},
        {textAttribute, fontAttribute, snippetStateAttribute(SnippetAttributeKind::Color, frontStyle),
         snippetStateAttribute(SnippetAttributeKind::Color, backStyle), timingAttribute});
    handSnippetToController(context, {std::move(configuration)}, controller);
}

} // namespace vtl
