#pragma once
// One laid-out line of attributed text, whose glyphs and positions can be drawn one by one (text on
// an arc). Made by Typesetter; a value sharing its layout, the holder owns it.

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vtl {

class GraphicsContext;
class Typesetter;

// One laid-out line of text. Coordinates are relative to the line's origin on the baseline, y up.
class TextLine {
public:
    struct GlyphRun {
        Font font;
        Color color;
        std::vector<uint32_t> glyphs;
        std::vector<Point> positions;
    };

    TextLine();
    ~TextLine();
    TextLine(const TextLine&);
    TextLine& operator=(const TextLine&);

    size_t start() const;
    size_t length() const;
    double width() const; // typographic width
    double ascent() const;
    double descent() const; // positive below the baseline
    double leading() const;
    // The bounds of the inked glyphs.
    Rect imageBounds() const;
    const std::vector<GlyphRun>& glyphRuns() const;

    // Draws the line with its origin at the context's text position; glyphs point toward +y.
    void draw(GraphicsContext& context) const;
    // Draws one glyph of a run with its origin at (0, 0) of the user space, pointing toward +y,
    // in the run's font and the given colour.
    void drawGlyph(GraphicsContext& context, size_t run, size_t glyph, const Color& color) const;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
    friend class Typesetter;
};

} // namespace vtl
