#pragma once
// What end-to-end tests of the timeline share: a package given the scale its timeline opens at,
// and the ruler's playhead handle and the clips' top bars found in a picture of the window.
// Header-only.

#include "platform/foundation/PropertyList.h"

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vtl::test {

// The document tool stores no scale: the root dictionary of the package's keyed archive gets
// "pixelsPerSecond" added to its keys and values.
inline bool storePixelsPerSecond(const std::filesystem::path& package, double pixelsPerSecond) {
    const std::filesystem::path file = package / "composition";
    Result<PropertyList> read = PropertyList::fromFile(file);
    if (!read) return false;
    PropertyList archive = std::move(read).value();
    const PropertyList* top = archive.get("$top");
    const PropertyList* rootReference = top ? top->get("root") : nullptr;
    if (!rootReference || !rootReference->uidValue()) return false;
    const std::uint64_t root = rootReference->uidValue()->value;
    PropertyList* objects = archive.get("$objects");
    if (!objects || !objects->arrayValue() || root >= objects->count()) return false;
    const std::uint64_t keyIndex = objects->count();
    objects->append(std::string("pixelsPerSecond"));
    objects->append(pixelsPerSecond);
    PropertyList& dictionary = (*objects->arrayValue())[root];
    PropertyList* keys = dictionary.get("NS.keys");
    PropertyList* values = dictionary.get("NS.objects");
    if (!keys || !values || !keys->append(PlistUid{keyIndex}) || !values->append(PlistUid{keyIndex + 1}))
        return false;
    return bool(archive.writeToFile(file, PropertyListFormat::Binary));
}

// Whether the pixel is exactly the colour (the program draws these plain, unscaled).
inline bool hasColour(const QImage& image, int x, int y, QRgb colour) {
    return (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
}

// Whether something of the timeline found in a picture of a resized composition window lies where
// the window lays it out at its new height: the timeline keeps to the window's bottom, below two
// thirds of a window 1000 high. Found higher up, it is the old size's layout, which a loaded program
// that has not yet laid the window out anew still shows at the top of the resized window.
inline bool laidOutForHeight(const QRect& found, int windowHeight) {
    return found.top() > windowHeight * 2 / 3;
}

// The playhead handle: the pure red triangle on the ruler, whose tip touches the ruler's bottom.
inline std::optional<QRect> playheadHandleIn(const QImage& shown) {
    QRect bounds;
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (hasColour(shown, x, y, qRgb(255, 0, 0))) {
                bounds = bounds.united(QRect(x, y, 1, 1));
                ++count;
            }
    if (count < 40) return std::nullopt;
    return bounds;
}

// The clips' top bars below the ruler: grey bands 16 px high, at least 20 px wide, top down.
inline std::vector<QRect> clipBarsIn(const QImage& shown) {
    std::vector<QRect> bars;
    const std::optional<QRect> handle = playheadHandleIn(shown);
    if (!handle) return bars;
    const int below = handle->bottom();
    const QRgb grey = qRgb(128, 128, 128);
    const auto startsBar = [&](int x, int y) {
        return hasColour(shown, x, y, grey) && !hasColour(shown, x, y - 1, grey);
    };
    for (int y = below + 1; y + 16 <= shown.height(); ++y)
        for (int x = 0; x < shown.width();) {
            if (!startsBar(x, y)) {
                ++x;
                continue;
            }
            // The playhead line may cross a bar: a gap of two pixels does not end it.
            int width = 0;
            while (x + width + 2 < shown.width() &&
                   (startsBar(x + width, y) || startsBar(x + width + 1, y) || startsBar(x + width + 2, y)))
                ++width;
            bool band = width >= 20;
            for (int dy = 1; dy < 16 && band; ++dy)
                band = hasColour(shown, x, y + dy, grey);
            if (band) bars.push_back(QRect(x, y, width, 16));
            x += std::max(width, 1);
        }
    std::sort(bars.begin(), bars.end(), [](const QRect& a, const QRect& b) { return a.y() < b.y(); });
    return bars;
}

} // namespace vtl::test
