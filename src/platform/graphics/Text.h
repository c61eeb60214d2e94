#pragma once
// Attributed text measured, wrapped, truncated and drawn into a graphics context. Stands for the
// original's string drawing; AttributedString, TextLine and Typesetter do the line-based layout.

#include "platform/foundation/Geometry.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/TextAttributes.h"

#include <string>

namespace vtl {

class GraphicsContext;

// String drawing options.
enum StringDrawingOptions : unsigned {
    StringDrawingUsesLineFragmentOrigin = 1u << 0,
    StringDrawingTruncatesLastVisibleLine = 1u << 5,
};

// The size the text takes within `constraint` (width wraps lines with the line-fragment option;
// the height does not cut the measure). Zero for an empty text.
Rect boundingRectForString(const AttributedString& text, Size constraint, unsigned options);
Rect boundingRectForString(const std::string& text, Size constraint, const TextAttributes& attributes,
                           unsigned options);
// Draws the text into the rectangle of the context, from its visual top (minY when the context is
// flipped, maxY otherwise), upright, clipped to the rectangle's lines.
void drawString(GraphicsContext& context, const AttributedString& text, const Rect& rect, unsigned options);
void drawString(GraphicsContext& context, const std::string& text, const Rect& rect,
                const TextAttributes& attributes, unsigned options);
// Draws the text unwrapped with the corner of its block at the point: the top-left corner in a
// flipped context, the bottom-left corner otherwise.
void drawStringAtPoint(GraphicsContext& context, const AttributedString& text, Point point);

} // namespace vtl
