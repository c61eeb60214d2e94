/*
 * Parses snippet identifiers and maps them to builders through a prefix table. An identifier is
 * matched against the table first; its underscore-separated parts then supply the colour type and,
 * for two builders, a variant. The colour functions turn that type into a main and a contrast
 * colour, with an empty result for unknown types. Nothing here keeps state, and malformed numbers
 * yield fallback values instead of errors.
 */
#include "snippets/SnippetIdentifier.h"

#include <array>
#include <cctype>
#include <climits>
#include <string>
#include <vector>

namespace vtl {

namespace {

// Keeps empty parts: "text_" gives "text" and "", and an empty identifier gives one empty part, so
// the result has at least one element. The views point into the caller's characters and must not
// outlive them.
std::vector<std::string_view> identifierComponents(std::string_view identifier) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = identifier.find('_', start);
        if (end == std::string_view::npos) {
            parts.push_back(identifier.substr(start));
            return parts;
        }
        parts.push_back(identifier.substr(start, end - start));
        start = end + 1;
    }
}

// Leading decimal digits with an optional sign; no digits read as 0, and a number too large for
// an int is clamped rather than overflowing.
int leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    // Steps over either sign, but only a minus sets the flag.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps value at or below INT_MAX before the next
        // multiplication, so long long cannot overflow. The clamp comes before the sign, so the
        // lowest result is -INT_MAX, not INT_MIN.
        if (value > INT_MAX) {
            value = INT_MAX;
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

// One row of the dispatch table; the three flags are copied unchanged into the call.
struct PrefixEntry {
    // Each prefix ends in its only underscore, so "arrow_" does not catch "arrowText_1". The array
    // size must equal the number of rows: a surplus row would have an empty prefix, which matches
    // every identifier.
    std::string_view prefix;
    SnippetBuilder builder;
    bool withText;
    bool additionalText;
    bool individual;
};

// Dispatch order: the first prefix that an identifier begins with wins.
constexpr std::array<PrefixEntry, 29> snippetPrefixes{{
    {"arrow_", SnippetBuilder::Arrow, false, false, false},
    {"arrowText_", SnippetBuilder::ArrowWithText, true, false, false},
    {"bubbles_", SnippetBuilder::Bubbles, true, false, false},
    {"focus_", SnippetBuilder::Focus, false, false, false},
    {"focusRect_", SnippetBuilder::RectangularFocus, false, false, false},
    {"zoomFocusRect_", SnippetBuilder::ZoomFocus, false, false, false},
    {"rotatingDashedCircle_", SnippetBuilder::DashedCircleFocus, false, false, false},
    {"text_", SnippetBuilder::Text, false, false, false},
    {"hotkey_", SnippetBuilder::Hotkey, false, false, false},
    {"hotkeySubtext_", SnippetBuilder::Hotkey, false, true, false},
    {"hotkeySubtextIndividual_", SnippetBuilder::Hotkey, false, true, true},
    {"textSubtext_", SnippetBuilder::TextSubtext, false, false, false},
    {"flyingtext_", SnippetBuilder::FlyingText, false, false, false},
    {"beammeuptext_", SnippetBuilder::BeamMeUpText, false, false, false},
    {"pixellatedtext_", SnippetBuilder::PixellatedText, false, false, false},
    {"blurredflyingtext_", SnippetBuilder::BlurredText, false, false, false},
    {"bouncingtext_", SnippetBuilder::BouncingText, false, false, false},
    {"fasttext_", SnippetBuilder::FastText, false, false, false},
    {"rotatingtext_", SnippetBuilder::RotatingText, false, false, false},
    {"doubletext_", SnippetBuilder::DoubleText, false, false, false},
    {"fancyflyingtext_", SnippetBuilder::FancyFlyingText, false, false, false},
    {"credits_", SnippetBuilder::Credits, false, false, false},
    {"ticker_", SnippetBuilder::Ticker, false, false, false},
    {"doubleticker_", SnippetBuilder::DoubleTicker, false, false, false},
    {"opening_", SnippetBuilder::Opening, false, false, false},
    {"zoom_", SnippetBuilder::Zoom, false, false, false},
    {"typingCursor_", SnippetBuilder::TypingCursor, false, false, false},
    {"comet_", SnippetBuilder::Comet, false, false, false},
    {"mirror_", SnippetBuilder::MirroredText, false, false, false},
}};

} // namespace

// "arrow_2" gives 2 and "arrow" gives -1, while "arrow_" gives 0 because its second part exists
// but is empty.
int typeOfID(std::string_view identifier) {
    const auto parts = identifierComponents(identifier);
    if (parts.size() < 2) return -1;
    return leadingInteger(parts[1]);
}

// "focus_1_3" gives 3; "focus_1" and "focus_1_3_" give -1, the latter because the trailing
// underscore adds a fourth, empty part.
int animationTypeOfID(std::string_view identifier) {
    const auto parts = identifierComponents(identifier);
    if (parts.size() != 3) return -1;
    return leadingInteger(parts[2]);
}

// Types 1 and 2 are both white here and differ in their contrast colour. The -1 of an identifier
// without a type ends in the empty result.
std::optional<RGBAColor> colorForType(int type) {
    switch (type) {
    case 0:
        return RGBAColor::device(0, 0, 0, 1);
    case 1:
    case 2:
        return RGBAColor::device(1, 1, 1, 1);
    default:
        return std::nullopt;
    }
}

std::optional<RGBAColor> contrastColorForType(int type) {
    switch (type) {
    case 0:
        return RGBAColor::device(1, 1, 1, 1);
    case 1:
        return RGBAColor::device(0, 0, 0, 1);
    case 2:
        return RGBAColor::device(1, 0, 0, 1);
    default:
        return std::nullopt;
    }
}

// "focus_1_3" becomes the Focus builder with type 1 and variant 3. Matching is case-sensitive and
// needs the underscore, so a bare "focus" gives no call.
std::optional<SnippetBuilderCall> builderCallForIdentifier(std::string_view identifier) {
    for (const PrefixEntry& entry : snippetPrefixes) {
        if (!identifier.starts_with(entry.prefix)) continue;
        SnippetBuilderCall call;
        call.builder = entry.builder;
        call.withText = entry.withText;
        call.additionalText = entry.additionalText;
        call.individual = entry.individual;
        // Zoom keeps the default type 0, whatever number its identifier carries.
        if (entry.builder != SnippetBuilder::Zoom) call.type = typeOfID(identifier);
        if (entry.builder == SnippetBuilder::Focus || entry.builder == SnippetBuilder::TextSubtext)
            call.variant = animationTypeOfID(identifier);
        return call;
    }
    return std::nullopt;
}

bool isSafeSnippetIdentifier(std::string_view identifier) {
    if (identifier.empty()) return false;
    for (const char c : identifier) {
        const auto u = static_cast<unsigned char>(c);
        // isalnum depends on the locale, so the 0x80 bound limits letters to ASCII. Dots and
        // slashes are refused too, which leaves no way to write a path or an extension.
        if (!(std::isalnum(u) && u < 0x80) && c != '_' && c != '-') return false;
    }
    return true;
}

// Repeats two prefixes from the dispatch table, so renaming either there requires the same change
// here.
bool snippetNeedsVideoTrack(std::string_view identifier) {
    return identifier.starts_with("zoom_") || identifier.starts_with("zoomFocusRect_");
}

} // namespace vtl
