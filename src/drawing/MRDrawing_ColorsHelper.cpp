/*
 * Translates colours between vtl::Color values and several text forms, keeps them in the
 * preferences and applies them to the current drawing context. Parsing splits a text at its
 * separator, lets the number of fields choose the form and reads each field leniently as a number;
 * the hex form is read as one integer instead. Preference storage reuses the semicolon form, so a
 * stored colour comes back through plattformColorFromString. Nothing is kept between calls here,
 * but the preferences, the current context and the rand() sequence are shared with the rest of the
 * process.
 */
#include "drawing/MRDrawing_ColorsHelper.h"

#include "drawing/PreferencesTextStore.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace vtl {

namespace {

// Keeps empty fields and returns at least one, so the callers' count checks see each separator:
// "1;2;" gives three fields, the last one empty.
std::vector<std::string> splitFields(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

// The leading number of a text, 0 when there is none (the lenient reading stored texts expect).
double floatValue(const std::string& s) {
    return std::strtod(s.c_str(), nullptr);
}
// Reading stops at the first character that is not a digit, so "12.7" gives 12; a text without a
// leading number gives 0.
long intValue(const std::string& s) {
    return std::strtol(s.c_str(), nullptr, 10);
}

// A component as a byte value: truncates like a plain conversion, but components far outside
// 0…1 (or NaN) from parsed text must not overflow the integer.
int byteChannel(double component) {
    const double value = component * 255;
    // NaN is the one value unequal to itself. It has to be caught here because clamp would let it
    // through to the integer conversion, which is undefined for it.
    if (!(value == value)) return 0;
    return static_cast<int>(
        std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The defaults for c and d let two-field and three-field formats share this function, since
// snprintf ignores surplus arguments. Text beyond 159 characters is cut.
std::string format(const char* fmt, double a, double b, double c = 0, double d = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

} // namespace

Color MRDrawing_ColorsHelper::plattformColorWithRed(float r, float g, float b, float a) {
    return Color::rgb(r, g, b, a);
}

// Maps 0…255 to 0…1 by dividing by 255, while alpha is already a fraction and passes unchanged.
Color MRDrawing_ColorsHelper::plattformColorWithByteRed(int r, int g, int b, float a) {
    return Color::rgb(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                      static_cast<float>(b) / 255.0f, a);
}

Color MRDrawing_ColorsHelper::plattformColorBrightness(float brightness, float alpha) {
    return plattformColorWithRed(brightness, brightness, brightness, alpha);
}

Color MRDrawing_ColorsHelper::plattformColorBlendedWithColor(const Color& first, const Color& second,
                                                             float fraction) {
    return first.blended(second, fraction);
}

Color MRDrawing_ColorsHelper::plattformColorWithPatternPlattformImage(ImageRef image) {
    return Color::patternImage(std::move(image));
}

Color MRDrawing_ColorsHelper::plattformColorWithAlpa(const Color& color, float alpha) {
    return color.withAlpha(alpha);
}

Color MRDrawing_ColorsHelper::plattformColorWithHue(float hue, float saturation, float brightness,
                                                    float alpha) {
    return Color::hsb(hue, saturation, brightness, alpha);
}

// None stands both for a missing key and for a stored text that does not parse, so callers cannot
// tell the two apart.
std::optional<Color> MRDrawing_ColorsHelper::plattformColorForNameFromPreferences(const std::string& key) {
    auto text = PreferencesTextStore::standard().stringForKey(key);
    if (!text) return std::nullopt;
    auto color = plattformColorFromString(*text);
    if (!color) return std::nullopt;
    return color->inCalibratedRGB();
}

void MRDrawing_ColorsHelper::setPlattformColorForNameInPreferences(const Color& color,
                                                                   const std::string& key) {
    // The channels are printed directly below, so a grey or device colour has to be brought to
    // calibrated RGB first.
    Color rgb = color.inCalibratedRGB();
    // The four-field form keeps the alpha of opaque colours explicit.
    PreferencesTextStore::standard().setString(
        key, format("%f;%f;%f;%f", rgb.red, rgb.green, rgb.blue, rgb.alpha));
}

std::optional<Color> MRDrawing_ColorsHelper::plattformColorFromString(const std::string& text) {
    if (text.empty()) return std::nullopt;
    auto parts = splitFields(text, ';');
    if (parts.size() == 4)
        return Color::rgb(floatValue(parts[0]), floatValue(parts[1]), floatValue(parts[2]),
                          floatValue(parts[3]));
    if (parts.size() == 3)
        return Color::rgb(floatValue(parts[0]), floatValue(parts[1]), floatValue(parts[2]), 1.0);
    logMessage("Error parsing Color: " + text);
    return std::nullopt;
}

// Leaves out the alpha of an opaque colour, which plattformColorFromString fills in again as 1.
// Six decimals are kept, so a round trip is exact only to that precision.
std::string MRDrawing_ColorsHelper::stringFromPlattformColor(const Color& color) {
    Color c = color.inCalibratedRGB();
    if (c.alpha >= 1.0) return format("%f;%f;%f", c.red, c.green, c.blue);
    return format("%f;%f;%f;%f", c.red, c.green, c.blue, c.alpha);
}

std::optional<Color> MRDrawing_ColorsHelper::plattformColorFromHexString(const std::string& text) {
    std::string hex;
    for (char c : text)
        if (c != '#') hex += c;
    if (hex.size() != 3 && hex.size() != 6) return std::nullopt;
    // Doubles each digit of the short form: "F80" becomes "FF8800", which gives red 255/255, green
    // 136/255 and blue 0.
    if (hex.size() == 3) hex = std::string{hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    char* end = nullptr;
    unsigned long value = std::strtoul(hex.c_str(), &end, 16);
    // strtoul leaves end at the start of the text when it could read no hex digit.
    if (end == hex.c_str()) return std::nullopt;
    return Color::rgb(((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0,
                      1.0);
}

// Channels are cut, not rounded, to bytes: 0.5 becomes 127.5 and prints as 7F.
std::string MRDrawing_ColorsHelper::hexStringFromPlattformColor(const Color& color) {
    Color c = color.inCalibratedRGB();
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%.2X%.2X%.2X", static_cast<unsigned>(byteChannel(c.red)),
                  static_cast<unsigned>(byteChannel(c.green)), static_cast<unsigned>(byteChannel(c.blue)));
    return buf;
}

std::optional<Color> MRDrawing_ColorsHelper::plattformColorFromCSSRGBAString(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::string t = text;
    for (const std::string& token : {std::string("rgba("), std::string(")")}) {
        // Strips the wrapper wherever it occurs, leaving bare fields: "rgba(255,128,0,0.5)"
        // becomes "255,128,0,0.5".
        for (size_t pos; (pos = t.find(token)) != std::string::npos;)
            t.erase(pos, token.size());
    }
    auto parts = splitFields(t, ',');
    if (parts.size() != 4) return std::nullopt;
    // Colour channels are whole numbers out of 255, so 128 gives about 0.502; alpha is read as a
    // fraction and is not divided.
    auto channel = [](const std::string& s) { return singlePrecision(intValue(s) / 255.0); };
    return Color::rgb(channel(parts[0]), channel(parts[1]), channel(parts[2]), floatValue(parts[3]));
}

// Writes the form that plattformColorFromCSSRGBAString reads: red 1, green 0.5, blue 0 and alpha 1
// give "rgba(255,127,0,1.000000)".
std::string MRDrawing_ColorsHelper::CSSRGBAStringFromPlattformColor(const Color& color) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%f)", byteChannel(color.red), byteChannel(color.green),
                  byteChannel(color.blue), color.alpha);
    return buf;
}

// Does nothing when no context is current. Setting both colours lets the caller fill or stroke
// afterwards without choosing here.
void MRDrawing_ColorsHelper::setPlattformColorInCurrentContext(const Color& color) {
    if (GraphicsContext* c = GraphicsContext::current()) {
        c->setFillColor(color);
        c->setStrokeColor(color);
    }
}

bool MRDrawing_ColorsHelper::getRGBAComponents(std::array<double, 4>& components, const Color& color) {
    Color c = color.inCalibratedRGB();
    components = {c.red, c.green, c.blue, c.alpha};
    return true;
}

Color MRDrawing_ColorsHelper::createCGColorRefWithRed(float r, float g, float b, float a) {
    return Color::deviceRGB(r, g, b, a);
}

std::optional<Color>
MRDrawing_ColorsHelper::createCGColorRefFromPlattformColor(const std::optional<Color>& color) {
    if (!color) return std::nullopt;
    // The component count includes alpha. The space is tested as well, so that a calibrated grey
    // takes the white branch whatever count it reports.
    if (color->numberOfComponents() >= 3 && color->space != Color::Space::CalibratedWhite)
        return Color::deviceRGB(color->red, color->green, color->blue, color->alpha);
    return Color::white(color->whiteComponent(), color->alpha);
}

std::optional<Color> MRDrawing_ColorsHelper::plattformColorFromCGColorRef(const std::optional<Color>& color) {
    return color;
}

std::optional<std::string> MRDrawing_ColorsHelper::stringFromCGColorRef(const std::optional<Color>& color) {
    if (!color) return std::nullopt;
    // Two components are grey and alpha, four are red, green, blue and alpha; no conversion takes
    // place, so the colour's own layout decides the form.
    if (color->numberOfComponents() == 2) return format("%f;%f", color->whiteComponent(), color->alpha);
    if (color->numberOfComponents() == 4)
        return format("%f;%f;%f;%f", color->red, color->green, color->blue, color->alpha);
    return std::nullopt;
}

// Reads both forms that stringFromCGColorRef writes. A grey text comes back as RGB with equal
// channels: "0.5;1" gives (0.5, 0.5, 0.5, 1). Another field count gives none, without a log entry.
std::optional<Color> MRDrawing_ColorsHelper::createCGColorRefFromString(const std::string& text) {
    auto parts = splitFields(text, ';');
    if (parts.size() == 4)
        return createCGColorRefWithRed(
            static_cast<float>(floatValue(parts[0])), static_cast<float>(floatValue(parts[1])),
            static_cast<float>(floatValue(parts[2])), static_cast<float>(floatValue(parts[3])));
    if (parts.size() == 2) {
        float w = static_cast<float>(floatValue(parts[0]));
        return createCGColorRefWithRed(w, w, w, static_cast<float>(floatValue(parts[1])));
    }
    return std::nullopt;
}

std::vector<Color> MRDrawing_ColorsHelper::generateRandomPlattformColors(int count) {
    std::vector<Color> list;
    if (count <= 0) return list;
    // Up to 100 colours share one full-brightness row with evenly spread hues. Beyond that each
    // row has 100 hues and a lower brightness: 250 colours need 3 rows, at 1, about 0.83 and about
    // 0.67.
    int rows = count <= 100 ? 1 : count / 100 + 1;
    double step = count <= 100 ? 1.0 / count : 0.01;
    for (int i = 0; i < rows && static_cast<int>(list.size()) < count; ++i) {
        float brightness = 1.0f - 0.5f * (static_cast<float>(i) / static_cast<float>(rows));
        for (double h = 0; h < 1; h += step) {
            // Adding step repeatedly can leave h just below 1 after the last hue, as ten additions
            // of 0.1 do, so the size has to stop the extra colour.
            if (static_cast<int>(list.size()) >= count) break;
            list.push_back(Color::hsb(h, 1, brightness, 1));
        }
    }
    std::vector<Color> result;
    result.reserve(list.size());
    // Moves a randomly chosen entry out of the shrinking list until none is left, so each colour
    // appears exactly once in the result. The order follows the state of rand(), so the same seed
    // repeats it.
    while (!list.empty()) {
        size_t index = static_cast<size_t>(std::rand()) % list.size();
        result.push_back(list[index]);
        list.erase(list.begin() + static_cast<long>(index));
    }
    return result;
}

} // namespace vtl
