/*
 * Ties each built-in snippet kind to the function that builds it, by entering the pairs in a
 * registry the caller passes in. No state is kept here, so the result lives entirely in that
 * registry. A second function reports why a kind cannot be built, if there is a reason.
 */
#include "snippets/SnippetBuilders.h"
#include "snippets/SnippetCometBuilder.h"

namespace vtl {

// The kinds are listed once each. A further built-in kind needs its own line here, with a build
// function that registerBuilder() accepts.
void registerBuiltInSnippetBuilders(SnippetBuilderRegistry& registry) {
    registry.registerBuilder(SnippetBuilder::Arrow, buildArrowSnippet);
    registry.registerBuilder(SnippetBuilder::Bubbles, buildBubblesSnippet);
    registry.registerBuilder(SnippetBuilder::Focus, buildFocusSnippet);
    registry.registerBuilder(SnippetBuilder::RectangularFocus, buildRectangularFocusSnippet);
    registry.registerBuilder(SnippetBuilder::DashedCircleFocus, buildDashedCircleFocusSnippet);
    // Shares its function with Arrow, so a change to buildArrowSnippet reaches both kinds. Nothing
    // in this call tells the function which of the two it is building.
    registry.registerBuilder(SnippetBuilder::ArrowWithText, buildArrowSnippet);
    registry.registerBuilder(SnippetBuilder::Zoom, buildZoomSnippet);
    registry.registerBuilder(SnippetBuilder::ZoomFocus, buildZoomFocusSnippet);
    registry.registerBuilder(SnippetBuilder::Opening, buildOpeningSnippet);
    registry.registerBuilder(SnippetBuilder::Credits, buildCreditsSnippet);
    registry.registerBuilder(SnippetBuilder::Ticker, buildTickerSnippet);
    registry.registerBuilder(SnippetBuilder::DoubleTicker, buildDoubleTickerSnippet);
    registry.registerBuilder(SnippetBuilder::Text, buildTextSnippet);
    registry.registerBuilder(SnippetBuilder::FlyingText, buildFlyingTextSnippet);
    registry.registerBuilder(SnippetBuilder::FancyFlyingText, buildFancyFlyingTextSnippet);
    registry.registerBuilder(SnippetBuilder::FastText, buildFastTextSnippet);
    registry.registerBuilder(SnippetBuilder::BlurredText, buildBlurredTextSnippet);
    registry.registerBuilder(SnippetBuilder::BeamMeUpText, buildBeamMeUpTextSnippet);
    registry.registerBuilder(SnippetBuilder::PixellatedText, buildPixellatedTextSnippet);
    registry.registerBuilder(SnippetBuilder::RotatingText, buildRotatingTextSnippet);
    registry.registerBuilder(SnippetBuilder::BouncingText, buildBouncingTextSnippet);
    registry.registerBuilder(SnippetBuilder::DoubleText, buildDoubleTextSnippet);
    registry.registerBuilder(SnippetBuilder::TextSubtext, buildTextSubtextSnippet);
    registry.registerBuilder(SnippetBuilder::TypingCursor, buildTypingCursorSnippet);
    registry.registerBuilder(SnippetBuilder::MirroredText, buildMirroredTextSnippet);
    registry.registerBuilder(SnippetBuilder::Hotkey, buildHotkeySnippet);
    registry.registerBuilder(SnippetBuilder::Comet, buildCometSnippet);
}

// The argument is ignored and the empty optional means there is no reason, so no kind is reported
// as unavailable.
std::optional<std::string> unavailableSnippetBuilderReason(SnippetBuilder) {
    return std::nullopt;
}

} // namespace vtl
