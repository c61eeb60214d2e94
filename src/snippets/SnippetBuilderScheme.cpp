/*
 * Shared steps for putting a text snippet together: a text style, the text object that carries it,
 * its keyframes, a centred origin, and the configuration that hands the result on. They fit
 * together in that order, with the attributes made last, from objects and states that exist by
 * then. The functions share no state; addSnippetKeyframe() is the one that changes an object it is
 * given.
 */
#include "snippets/SnippetBuilderScheme.h"

#include "drawing/ScreenAndFontAdditions.h"
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionRectangularState.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Font.h"

#include <cmath>

namespace vtl {

namespace {

// The colour space goes along with the components, since the same numbers stand for different
// colours in device and calibrated RGB.
ArchivedColor archivedColorOf(const RGBAColor& color) {
    return ArchivedColor{color.red, color.green, color.blue, color.alpha,
                         color.deviceRGB ? ArchivedColor::deviceRgb : ArchivedColor::calibratedRgb};
}

// Fixed in points whatever the canvas: the soft shadow and the glow.
constexpr float softShadowDistance = 2;
constexpr float softShadowRadius = 2;
constexpr float softShadowOpacity = 0.5f;
constexpr float glowRadius = 8;
constexpr float glowOpacity = 0.75f;

} // namespace

std::shared_ptr<TextVisualization> makeStandardTextStyle(Size canvasSize,
                                                         const SnippetTextStyleOptions& options) {
    auto style = makeModelObject<TextVisualization>();
    style->setAnonymous(true);
    // The size follows the canvas: a fraction of 0.1 on a height of 720 asks for 72 points. Bold
    // comes before archiving, so that the archived name and size are those of the final font.
    Font font = systemFontFallbackFontWithName("Helvetica", options.fontFractionOfHeight * canvasSize.height);
    if (options.bold) font = font.bold();
    style->setFont(ArchivedFont{font.name(), font.pointSize()});
    const std::shared_ptr<CompositionRectangularState>& state = style->state();
    if (state) {
        // Without a background colour the state keeps the colour it has and is only told not to
        // draw it.
        if (options.backgroundColor) state->setBackgroundColor(*options.backgroundColor);
        state->setDrawsBackground(options.backgroundColor.has_value());
    }
    style->setVerticalPadding(0);
    style->setHorizontalPadding(0);
    if (options.textColor) style->setColor(archivedColorOf(*options.textColor));
    if (state) {
        state->setCornerRadius(0);
        state->setDrawsFrame(false);
        state->setFrameThickness(0);
        state->setFrameColor(RGBAColor::device(1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1));
        state->setDrawsShadow(true);
        state->setShadowAngle(180);
        state->setShadowDistance(softShadowDistance);
        // Both kinds keep the angle and distance set above; only colour, radius and opacity
        // differ. The soft shadow's colour carries an alpha of 0.3 besides its opacity of 0.5.
        if (options.shadow == SnippetShadow::Glow) {
            state->setShadowColor(options.glowColor);
            state->setShadowRadius(glowRadius);
            state->setShadowOpacity(glowOpacity);
        } else {
            state->setShadowColor(RGBAColor::device(0, 0, 0, 0.3));
            state->setShadowRadius(softShadowRadius);
            state->setShadowOpacity(softShadowOpacity);
        }
    }
    style->setAlignment(options.alignment);
    style->setVerticalAlignment(options.verticalAlignment);
    return style;
}

// The object is made without a container, so adding it to one is left to the caller. A placement
// that fails is only logged, and the object is still returned.
std::shared_ptr<CompositionTextObject>
makeSnippetTextObject(double startSeconds, double endSeconds,
                      const std::shared_ptr<TextVisualization>& style) {
    auto text = makeModelObject<CompositionTextObject>(static_cast<CompositionObjectsContainer*>(nullptr));
    logIfFailed(TimelineModel::placeNew(*text, startSeconds, endSeconds), "Snippet");
    text->setAutoResizeMode(false);
    text->setTextVisualization(style);
    text->setStretchMode(StretchMode::ShiftSecondHalf);
    text->enableAnimations();
    return text;
}

// Values not passed stay interpolated: with only an opacity given, the rect is the one the
// object's animation has at that time. The state is filled in before addNewState(), so the object
// receives it complete. When the new state is not a rectangular one, nothing is added and the
// result is null.
std::shared_ptr<CompositionRectangularState>
addSnippetKeyframe(CompositionRectangularObject& object, double objectTimeSeconds, std::optional<Rect> rect,
                   std::optional<float> opacity, AnimationTimingKind timing) {
    auto state = std::dynamic_pointer_cast<CompositionRectangularState>(
        object.createNewStateForTime(objectTimeSeconds, NewStateValues::Interpolated));
    if (!state) return nullptr;
    if (rect) state->setRect(*rect);
    if (opacity) state->setOpacity(*opacity);
    state->setAnimationTimingKind(timing);
    object.addNewState(state);
    return state;
}

// A width of 301 on a canvas of 1280 gives 489.5, which WholePoints turns into 490. A size larger
// than the canvas gives a negative origin, so it hangs over both sides alike.
Point centredOrigin(Size canvasSize, Size size, SnippetRounding rounding) {
    float x = (static_cast<float>(canvasSize.width) - static_cast<float>(size.width)) / 2.0f;
    float y = (static_cast<float>(canvasSize.height) - static_cast<float>(size.height)) / 2.0f;
    if (rounding == SnippetRounding::WholePoints) {
        x = std::round(x);
        y = std::round(y);
    }
    return Point{static_cast<double>(x), static_cast<double>(y)};
}

SnippetAttribute snippetTextAttribute(const std::shared_ptr<CompositionBaseObject>& object) {
    SnippetAttribute attribute;
    attribute.kind = SnippetAttributeKind::Text;
    attribute.object = object;
    return attribute;
}

// Fills in the state, where snippetTextAttribute() fills in the object; the twins are the further
// states to set along with it.
SnippetAttribute snippetStateAttribute(SnippetAttributeKind kind,
                                       const std::shared_ptr<ObservableObject>& state,
                                       std::vector<std::shared_ptr<ObservableObject>> twins) {
    SnippetAttribute attribute;
    attribute.kind = kind;
    attribute.state = state;
    attribute.statesToSetKeyPathIn = std::move(twins);
    return attribute;
}

// Only bundles the three values: the block is not called here.
SnippetObservation snippetObservation(const std::shared_ptr<ObservableObject>& object, std::string keyPath,
                                      std::function<void()> block) {
    return SnippetObservation{object, std::move(keyPath), std::move(block)};
}

// mainObject is neither added to the list nor looked for in it, so a caller with several objects
// has to put it there itself. For a list of one or none, the configuration's own list stays unset.
SnippetConfiguration makeSnippetConfiguration(const SnippetBuildContext& context,
                                              const std::shared_ptr<CompositionBaseObject>& mainObject,
                                              ObjectList objects, std::vector<SnippetAttribute> attributes) {
    SnippetConfiguration configuration;
    configuration.name = context.displayName;
    configuration.configurableAttributes = std::move(attributes);
    configuration.object = mainObject;
    // A single object is named by "object" alone.
    if (objects.size() > 1) configuration.objects = std::move(objects);
    return configuration;
}

} // namespace vtl
