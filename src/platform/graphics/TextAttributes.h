#pragma once
// The attributes of a stretch of attributed text: font, colour and paragraph style. Values.

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

#include <optional>

namespace vtl {

enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };
enum class LineBreakMode {
    WordWrapping = 0,
    CharWrapping = 1,
    Clipping = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
    double maximumLineHeight = 0; // 0: no limit
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// The attributes of a stretch of text. A missing font means the system font at 12 points; a
// missing colour, black.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<ParagraphStyle> paragraphStyle;
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

} // namespace vtl
