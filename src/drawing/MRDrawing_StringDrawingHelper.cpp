/*
 * Draws and measures text in two ways. Plain strings get a shared, immutable attribute set from a
 * cache and go to the platform's string drawing in the current context; the embossed variants add
 * a shadow and then take the same path. Attributed strings are broken into lines by one shared
 * loop, and the lines are then measured, stacked in a rectangle or set glyph by glyph around a
 * circle. The cache is the one piece of state kept between calls, and a single mutex guards both
 * its entries and its build counter.
 */
#include "drawing/MRDrawing_StringDrawingHelper.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace vtl {

namespace {

constexpr double lineGap = 2;
// Radial distance between neighbouring baselines on an arc, whatever the font size. It also serves
// as the room a line must have before the radius limits.
constexpr double arcLinePitch = 14;
constexpr unsigned drawingOptions =
    StringDrawingUsesLineFragmentOrigin | StringDrawingTruncatesLastVisibleLine;

// Attribute sets by settings key. Entries are not removed, so the map grows with each new
// combination of settings; the 10 is only a starting bucket count, not a limit.
struct AttributeCache {
    std::mutex lock;
    std::unordered_map<std::string, std::shared_ptr<const TextAttributes>> entries{10};
    int builds = 0;
};

// A function-local static is built on first use, and the language makes that initialisation
// thread-safe, so callers need the lock only for the contents.
AttributeCache& cache() {
    static AttributeCache c;
    return c;
}

TextAlignment alignmentFor(int alignment) {
    switch (alignment) {
    case 0:
        return TextAlignment::Left;
    case 1:
        return TextAlignment::Center;
    case 2:
        return TextAlignment::Right;
    default:
        return TextAlignment::Natural;
    }
}

LineBreakMode lineBreakFor(int wordWrap) {
    switch (wordWrap) {
    case 1:
        return LineBreakMode::CharWrapping;
    case 2:
        return LineBreakMode::Clipping;
    case 3:
        return LineBreakMode::TruncatingHead;
    case 4:
        return LineBreakMode::TruncatingTail;
    case 5:
        return LineBreakMode::TruncatingMiddle;
    default:
        return LineBreakMode::WordWrapping;
    }
}

// Shared body of both embossed variants. The saved state confines the shadow to this one string,
// so the restore must follow the drawing. Strength sets the shadow's alpha and opacity that of the
// text, independently of each other.
void drawEmbossed(const std::string& text, const Rect& rect, const Font& font, int alignment, int wordWrap,
                  float strength, float opacity, float maximumLineHeight, bool black) {
    GraphicsContext* context = GraphicsContext::current();
    if (!context) return;
    context->saveGState();
    if (strength > 0 && context->isDrawingToScreen())
        context->setShadow({0, black ? -1.0 : 1.0}, 0,
                           (black ? Color::whiteColor() : Color::black()).withAlpha(std::abs(strength)));
    MRDrawing_StringDrawingHelper::drawString(
        text, rect, font, (black ? Color::black() : Color::whiteColor()).withAlpha(opacity), alignment,
        wordWrap, maximumLineHeight);
    context->restoreGState();
}

double lineHeight(const TextLine& line) {
    return line.ascent() + line.descent() + line.leading();
}

} // namespace

// Finds or builds the set for one combination of settings. The lock is held from lookup to
// insertion, so two threads asking for the same new combination cannot both build it. Callers
// share the result, which is why it is handed out as const.
std::shared_ptr<const TextAttributes>
MRDrawing_StringDrawingHelper::attributes(const Font& font, const std::optional<Color>& color, int alignment,
                                          int wordWrap, float maximumLineHeight) {
    // Large enough for the longest key: two 20-character longs, two 11-character ints, a
    // 47-character float, four separators and the terminator make 114 bytes.
    char key[160];
    // The key holds the raw settings, not the styles they map to. Alignments 3 and 7 both become
    // natural alignment, yet give two entries. A new setting that affects the attributes must be
    // added here too, or different sets would share an entry.
    std::snprintf(key, sizeof key, "%ld;%f,%d;%d;%ld", static_cast<long>(font.hash()), maximumLineHeight,
                  alignment, wordWrap, color ? static_cast<long>(color->hash()) : 0L);
    AttributeCache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    if (auto it = c.entries.find(key); it != c.entries.end()) return it->second;
    auto built = std::make_shared<TextAttributes>();
    built->font = font;
    ParagraphStyle style;
    if (maximumLineHeight > 0) style.maximumLineHeight = maximumLineHeight;
    style.alignment = alignmentFor(alignment);
    style.lineBreakMode = lineBreakFor(wordWrap);
    built->paragraphStyle = style;
    if (color) built->foregroundColor = *color;
    c.entries.emplace(key, built);
    ++c.builds;
    return built;
}

int MRDrawing_StringDrawingHelper::attributesBuildCount() {
    std::lock_guard<std::mutex> guard(cache().lock);
    return cache().builds;
}

void MRDrawing_StringDrawingHelper::drawString(const std::string& text, const Rect& rect, const Font& font,
                                               const std::optional<Color>& color, int alignment, int wordWrap,
                                               float maximumLineHeight) {
    // Looked up before the context check, so a call without a current context still fills the
    // cache.
    auto attrs = attributes(font, color, alignment, wordWrap, maximumLineHeight);
    GraphicsContext* context = GraphicsContext::current();
    if (!context) return;
    vtl::drawString(*context, text, rect, *attrs, drawingOptions);
}

void MRDrawing_StringDrawingHelper::drawBlackEmbossedString(const std::string& text, const Rect& rect,
                                                            const Font& font, int alignment, int wordWrap,
                                                            float strength, float opacity,
                                                            float maximumLineHeight) {
    drawEmbossed(text, rect, font, alignment, wordWrap, strength, opacity, maximumLineHeight, true);
}

void MRDrawing_StringDrawingHelper::drawWhiteEmbossedString(const std::string& text, const Rect& rect,
                                                            const Font& font, int alignment, int wordWrap,
                                                            float strength, float opacity,
                                                            float maximumLineHeight) {
    drawEmbossed(text, rect, font, alignment, wordWrap, strength, opacity, maximumLineHeight, false);
}

// Measures with a temporary attribute set outside the cache, as colour and alignment are not
// passed in. The paragraph style is set only when there is a line height limit. Empty text gives a
// zero size without asking the platform.
Size MRDrawing_StringDrawingHelper::sizeOfString(const std::string& text, const Font& font,
                                                 float maximumLineHeight, Size constrainedToSize) {
    if (text.empty()) return {};
    TextAttributes attrs;
    attrs.font = font;
    if (maximumLineHeight > 0) {
        ParagraphStyle style;
        style.maximumLineHeight = maximumLineHeight;
        attrs.paragraphStyle = style;
    }
    return boundingRectForString(text, constrainedToSize, attrs, StringDrawingUsesLineFragmentOrigin).size;
}

Size MRDrawing_StringDrawingHelper::sizeOfString(const std::string& text, const Font& font) {
    // A huge but finite bound leaves the text practically unconstrained in both directions.
    constexpr double big = std::numeric_limits<float>::max();
    return sizeOfString(text, font, 0, {big, big});
}

// Each break starts where the last line ended: for 10 units with suggestions of 6 and then 4, the
// lines start at 0 and 6 and the loop ends at 10.
std::vector<TextLine> MRDrawing_StringDrawingHelper::createArrayWithCTLinesFromTypesetter(
    const Typesetter& typesetter, const AttributedString& string, float width) {
    std::vector<TextLine> lines;
    size_t pos = 0;
    while (pos < string.length()) {
        size_t n = typesetter.suggestLineBreak(pos, width);
        // A suggestion of zero would never advance the position and so loop forever; stopping here
        // leaves the rest of the text out of the result.
        if (n == 0) break;
        lines.push_back(typesetter.createLine(pos, n));
        pos += n;
    }
    return lines;
}

int MRDrawing_StringDrawingHelper::heightOfAttributedString(const AttributedString& string, int width,
                                                            GraphicsContext&) {
    Typesetter setter(string);
    auto lines = createArrayWithCTLinesFromTypesetter(setter, string, static_cast<float>(width));
    double y = 0;
    Rect bounds;
    bool first = true;
    for (const TextLine& line : lines) {
        Rect b = line.imageBounds().offsetBy(0, y);
        // The first line replaces the default rectangle instead of being united with it, so that
        // rectangle cannot stretch the bounds.
        bounds = first ? b : bounds.unionWith(b);
        first = false;
        // The running offset is cut to a whole number at each line: with a line height of 14.6 the
        // offsets are 0, 16 and 32, not 16.6 and 33.2.
        y = std::trunc(y + lineHeight(line) + lineGap);
    }
    return static_cast<int>(bounds.height());
}

void MRDrawing_StringDrawingHelper::drawAttributedString(const AttributedString& string, const Rect& rect,
                                                         int alignment, GraphicsContext& context) {
    context.saveGState();
    // The flip turns the y axis over, which is why the text positions below use negated y values.
    context.scaleCTM(1, -1);
    Typesetter setter(string);
    auto lines = createArrayWithCTLinesFromTypesetter(setter, string, static_cast<float>(rect.width()));
    double y = rect.minY();
    for (const TextLine& line : lines) {
        Rect b = line.imageBounds();
        double x = 0;
        bool positioned = true;
        if (alignment == 0)
            x = rect.minX();
        else if (alignment == 1)
            x = rect.minX() + rect.width() * 0.5 - b.width() * 0.5;
        else if (alignment == 2)
            x = rect.minX() + rect.width() - b.width();
        else
            positioned = false;
        if (positioned) context.setTextPosition({x, -(b.height() * 0.5 + y)});
        line.draw(context);
        y += b.height() + lineGap;
    }
    context.setTextPosition({0, 0});
    context.restoreGState();
}

int MRDrawing_StringDrawingHelper::heightOfAttribtedStringOnArc(const AttributedString& string,
                                                                float startAngle, float endAngle,
                                                                float radius, bool, GraphicsContext&) {
    // Arc length from angles in degrees: 90 degrees at radius 100 gives about 157 units of line
    // width.
    float width = (endAngle - startAngle) * (2 * static_cast<float>(M_PI) * radius / 360.0f);
    Typesetter setter(string);
    auto lines = createArrayWithCTLinesFromTypesetter(setter, string, width);
    Rect bounds;
    bool first = true;
    for (const TextLine& line : lines) {
        bounds = first ? line.imageBounds() : bounds.unionWith(line.imageBounds());
        first = false;
    }
    return static_cast<int>(bounds.height());
}

void MRDrawing_StringDrawingHelper::drawAttributedStringOnArc(const AttributedString& string,
                                                              float startAngle, float endAngle, float radius,
                                                              bool flipped, GraphicsContext& context) {
    // The outer limit is too large to matter for ordinary radii, while the tiny positive inner one
    // still ends unflipped stacking before it reaches the centre.
    drawAttributedStringOnArc(string, startAngle, endAngle, radius, 3.4028235e38f, 1.1754944e-38f, flipped,
                              context);
}

// The circle's centre is the origin of the context's user space, so the caller must translate
// there first. Angles are in degrees, with 0 to the left of the centre and 90 towards positive y.
void MRDrawing_StringDrawingHelper::drawAttributedStringOnArc(const AttributedString& string,
                                                              float startAngle, float endAngle, float radius,
                                                              float maxRadius, float minRadius, bool flipped,
                                                              GraphicsContext& context) {
    float unitsPerDegree = 2 * static_cast<float>(M_PI) * radius / 360.0f;
    float width = (endAngle - startAngle) * unitsPerDegree;
    // Without a real circle there is nowhere to put the glyphs (and no transform to draw them with).
    if (!std::isfinite(width) || !std::isfinite(startAngle) || !(unitsPerDegree > 0) ||
        !std::isfinite(unitsPerDegree))
        return;
    Typesetter setter(string);
    auto lines = createArrayWithCTLinesFromTypesetter(setter, string, width);
    if (lines.empty()) return;
    double r = radius;
    // Spreads the stack around the radius, with a fixed shift of 3.5. Three lines at radius 100
    // give an offset of 10.5: unflipped baselines lie at 110.5, 96.5 and 82.5, flipped ones at
    // 89.5, 103.5 and 117.5.
    double offset = (static_cast<double>(lines.size()) - 1) * arcLinePitch * 0.5 - 3.5;
    if (!flipped) {
        r += offset;
        // Pulls the whole stack inwards if its first line lacks room: with a maximum of 110, a
        // start of 110.5 becomes 96. The flipped branch does the same outwards from the minimum.
        if (r + arcLinePitch > maxRadius) r = maxRadius - arcLinePitch;
    } else {
        r -= offset;
        if (r - arcLinePitch < minRadius) r = minRadius + arcLinePitch;
    }
    double middle = (startAngle + (endAngle - startAngle) * 0.5) * M_PI / 180.0;
    // Glyph tops face away from the centre unless flipped (then towards it), matching the way the
    // lines stack above, and each glyph's baseline runs along the circle in reading order. The
    // vertical scale below undoes a flipped context's flip; in a y-up user space it makes a
    // mirror image of the device instead, so there each glyph is mirrored back and the glyphs
    // go round the other way.
    const AffineTransform ctm = context.ctm();
    // A positive determinant means the transform contains no reflection. A plain flipped context,
    // with a = 1 and d = -1, gives -1 and is not mirrored.
    const bool mirrored = ctm.a * ctm.d - ctm.b * ctm.c > 0;
    const double order = (flipped ? 1.0 : -1.0) * (mirrored ? -1.0 : 1.0);
    for (size_t l = 0; l < lines.size(); ++l) {
        const TextLine& line = lines[l];
        double imageWidth = line.imageBounds().width();
        const auto& runs = line.glyphRuns();
        for (size_t ri = 0; ri < runs.size(); ++ri) {
            for (size_t gi = 0; gi < runs[ri].glyphs.size(); ++gi) {
                // Saved and restored for each glyph, since the transforms below would otherwise
                // pile up from one glyph to the next.
                context.saveGState();
                context.scaleCTM(1, -1);
                // Distance from the line's middle turned into an angle: at radius 100, a glyph
                // 17.45 units left of the middle gets -10 degrees, in radians. The nominal radius
                // is used for every line, so glyphs sit closer together on inner lines and wider
                // apart on outer ones.
                double delta = (runs[ri].positions[gi].x - imageWidth * 0.5) / unitsPerDegree * M_PI / 180.0;
                // The order matters: turn to the glyph's angle, move out to the baseline's radius,
                // then make the glyph upright relative to the circle.
                context.rotateCTM(middle + order * delta);
                context.translateCTM(-r, 0);
                context.rotateCTM(flipped ? -M_PI / 2 : M_PI / 2);
                if (mirrored) context.scaleCTM(-1, 1);
                line.drawGlyph(context, ri, gi, Color::black());
                context.restoreGState();
            }
        }
        if (!flipped) {
            r -= arcLinePitch;
            // Checked only after a line is drawn, so the first always appears and later ones
            // without room are dropped. In the example of three lines at radius 100, a minimum of
            // 80 leaves those at 110.5 and 96.5, because 82.5 - 14 falls below it.
            if (!(minRadius <= r - arcLinePitch)) break;
        } else {
            r += arcLinePitch;
            if (!(r + arcLinePitch <= maxRadius)) break;
        }
    }
}

} // namespace vtl
