/*
 * Supplies the starting values of the settings and converts colours and fonts to and from the
 * bytes in which they are stored. The registered values are made with the same encoders whose
 * output the decoders parse, so a text format must be changed on both sides together. A decoder
 * answers nullopt for malformed or out-of-range text and leaves the fallback to its caller.
 */
#include "app/AppDefaults.h"

#include "platform/foundation/UserDefaults.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace vtl {

PlistBytes colorDefaultData(double red, double green, double blue, double alpha) {
    char text[96];
    // "%g" writes at most six significant digits, so 0.5, 0.5, 0.5, 1 gives "0.5;0.5;0.5;1". Four
    // such numbers and three separators fit in 96 bytes, so n is the full length; the terminating
    // zero is not stored.
    const int n = std::snprintf(text, sizeof text, "%g;%g;%g;%g", red, green, blue, alpha);
    return PlistBytes(text, text + n);
}

std::optional<ArchivedColor> colorFromDefaultData(const PlistBytes& data) {
    const std::string text(data.begin(), data.end());
    double parts[4] = {};
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        // The first three parts must end at a semicolon, the last at the end of the text: "1;0;0"
        // fails at its third part.
        const std::size_t end = i < 3 ? text.find(';', at) : text.size();
        if (end == std::string::npos) return std::nullopt;
        const char* first = text.data() + at;
        const char* last = text.data() + end;
        auto [stop, ec] = std::from_chars(first, last, parts[i]);
        // Parsing must reach the end of the part, so "1;0;0;1;" is refused for its last part "1;".
        // from_chars accepts "nan", which would pass both range tests, hence the finite check.
        if (ec != std::errc() || stop != last || !std::isfinite(parts[i]) || parts[i] < 0 || parts[i] > 1)
            return std::nullopt;
        at = end + 1;
    }
    return ArchivedColor{parts[0], parts[1], parts[2], parts[3], ArchivedColor::deviceRgb};
}

PlistBytes fontDefaultData(const std::string& name, double pointSize) {
    const std::string text = name + ";" + std::to_string(pointSize);
    return PlistBytes(text.begin(), text.end());
}

std::optional<ArchivedFont> fontFromDefaultData(const PlistBytes& data) {
    const std::string text(data.begin(), data.end());
    // Splitting at the last semicolon lets a font name contain others. "Helvetica;14.000000" gives
    // the name and 14; a semicolon at position 0 would mean an empty name.
    const std::size_t semicolon = text.rfind(';');
    if (semicolon == std::string::npos || semicolon == 0) return std::nullopt;
    double size = 0;
    const char* last = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data() + semicolon + 1, last, size);
    if (ec != std::errc() || stop != last || !std::isfinite(size) || size <= 0 || size > 1000)
        return std::nullopt;
    return ArchivedFont{text.substr(0, semicolon), size};
}

PlistDictionary registeredDefaultValues() {
    PlistDictionary d;
    auto put = [&d](const char* key, PropertyList value) { d.set(key, std::move(value)); };
    put("mouseColorLeft", colorDefaultData(0, 0, 1, 1));
    put("mouseColorRight", colorDefaultData(1, 0, 0, 1));
    put("mouseLabelColor", colorDefaultData(0, 0, 0, 1));
    put("mouseFont", fontDefaultData("Helvetica", 14));
    put("defaultFillDraw", true);
    put("defaultFrameDraw", false);
    put("defaultShadowDraw", false);
    put("defaultFillColor", colorDefaultData(0.5, 0.5, 0.5, 1));
    put("defaultFrameColor", colorDefaultData(0, 0, 1, 1));
    put("defaultShadowColor", colorDefaultData(0, 0, 0, 1));
    put("defaultFrameThickness", 2.0);
    put("defaultShadowBlur", 5.0);
    put("defaultShadowDistance", 5.0);
    put("defaultShadowOpacity", 1.0);
    put("defaultShadowAngle", 180.0);
    put("mouseClickDuration", 1.0);
    put("mouseClickStrength", 2.0);
    put("mouseClickSize", 20.0);
    put("captureMousePointer", true);
    put("visualizeMouseClicks", true);
    put("mouseClickFilled", false);
    put("showClickCount", false);
    put("showMouseWheel", false);
    put("visualizeButtonLabels", false);
    put("iSightCapture", false);
    put("cameraTransparency", 1.0);
    put("showStatusItem", true);
    put("recorderDisplayMode", std::int64_t{0});
    put("enableRecordDelay", true);
    put("recordDelaySeconds", std::int64_t{10});
    put("maximumRecordingFrameRate", 60.0);
    put("desktopBackgroundColor", colorDefaultData(0, 0, 0, 1));
    put("recordQuality", std::int64_t{1});
    put("previewIOSAudio", true);
    put("previewIOSVideo", true);
    return d;
}

void registerApplicationDefaults(UserDefaults& defaults) {
    defaults.registerDefaults(registeredDefaultValues());
}

std::filesystem::path libraryFolder(const UserDefaults& defaults, const std::filesystem::path& videosFolder) {
    if (std::optional<PlistBytes> bookmark = defaults.dataForKey(app_defaults::mediaLibraryBookmark)) {
        const std::filesystem::path stored(std::u8string(bookmark->begin(), bookmark->end()));
        std::error_code ec;
        // The error_code overload turns a file-system failure into "not a directory" instead of an
        // exception. When the stored folder is gone the setting is left alone, so the folder is
        // used again once it is back.
        if (!bookmark->empty() && stored.is_absolute() && std::filesystem::is_directory(stored, ec))
            return stored;
    }
    return videosFolder / "Vistrel";
}

} // namespace vtl
