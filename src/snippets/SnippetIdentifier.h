#pragma once
// The grammar of snippet identifiers: a family word, a colour type and, in two families, a variant,
// joined by "_". Tells which builder an identifier reaches and with which numbers, the two colours
// of a colour type, and which identifiers are safe to use as file names. Free functions, no state.

#include "model/RGBAColor.h"

#include <optional>
#include <string_view>

namespace vtl {

// The builders that built-in identifiers reach (the three hot-key prefixes share one).
enum class SnippetBuilder {
    Arrow,
    ArrowWithText,
    Bubbles,
    Focus,
    RectangularFocus,
    ZoomFocus,
    DashedCircleFocus,
    Text,
    Hotkey,
    TextSubtext,
    FlyingText,
    BeamMeUpText,
    PixellatedText,
    BlurredText,
    BouncingText,
    FastText,
    RotatingText,
    DoubleText,
    FancyFlyingText,
    Credits,
    Ticker,
    DoubleTicker,
    Opening,
    Zoom,
    TypingCursor,
    Comet,
    MirroredText,
};
inline constexpr int snippetBuilderCount = static_cast<int>(SnippetBuilder::MirroredText) + 1;

// A builder and the numbers that the identifier hands it.
struct SnippetBuilderCall {
    SnippetBuilder builder = SnippetBuilder::Text;
    int type = 0;
    // Shape kind of the focus, animation type of the text with subtext; −1 elsewhere.
    int variant = -1;
    bool withText = false;
    bool additionalText = false;
    bool individual = false;
};

// Splits at every "_": fewer than two components give −1, else the integer of the second
// (leading digits with an optional sign; none read as 0).
int typeOfID(std::string_view identifier);
// Exactly three components give the integer of the third; any other count gives −1.
int animationTypeOfID(std::string_view identifier);

// Main and contrast colour of a colour type; none outside 0 to 2.
std::optional<RGBAColor> colorForType(int type);
std::optional<RGBAColor> contrastColorForType(int type);

// The first prefix (in dispatch order) that the identifier begins with, and its numbers; none
// for an identifier that names no builder, which is a custom snippet's.
std::optional<SnippetBuilderCall> builderCallForIdentifier(std::string_view identifier);

// Whether the identifier may name a file: letters, digits, "_" and "-" only, not empty.
bool isSafeSnippetIdentifier(std::string_view identifier);

// Whether the snippet needs a video track to work on (the zoom and the zoom focus).
bool snippetNeedsVideoTrack(std::string_view identifier);

} // namespace vtl
