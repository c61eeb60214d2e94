/*
 * Computes which part of the screen each magnified picture shows and where the magnifier window
 * stands. A spot ties a screen point to a rectangle of the view; spotTransform() gives its drawing
 * transform and spotSourceRect() the pixels to fetch. MagnifierPlacement remembers its offsets
 * between calls, so the window stays on its side of the pointer until it no longer fits there.
 */
#include "recordui/AreaSelectionMagnifier.h"

#include "platform/foundation/SinglePrecision.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace area_magnifier {

MagnifierSpot spotForPoint(const Rect& viewBounds, Point p) {
    return MagnifierSpot{p, viewBounds, pointFactor};
}

std::vector<MagnifierSpot> spotsForArea(const Rect& bounds, const Rect& areaRect) {
    const Rect a = areaRect.integral();
    const double x = bounds.minX(), y = bounds.minY(), w = bounds.width(), h = bounds.height();
    // With a width of 200 each quarter is 96 wide and the right column starts at 104, which leaves
    // a gap of 8.
    const Size quarter{w / 2 - 4, h / 2 - 4};
    return {
        MagnifierSpot{Point{a.minX(), a.minY()}, Rect(Point{x, y + 4}, quarter), cornerFactor},
        MagnifierSpot{Point{a.maxX(), a.minY()}, Rect(Point{x + w / 2 + 4, y + 4}, quarter), cornerFactor},
        MagnifierSpot{Point{a.maxX(), a.maxY()}, Rect(Point{x + w / 2 + 4, y + h / 2 + 8}, quarter),
                      cornerFactor},
        MagnifierSpot{Point{a.minX(), a.maxY()}, Rect(Point{x, y + h / 2 + 8}, quarter), cornerFactor},
    };
}

// Solves view = (screen + translation) * factor for the spot's centre. Point x 500, a rectangle
// from 104 with width 96 and factor 2 give 24 - 500 + 52 = -424, and (500 - 424) * 2 = 152 is the
// middle.
MagnifierSpotTransform spotTransform(const MagnifierSpot& spot) {
    const double f = spot.factor;
    const Rect& r = spot.rect;
    return MagnifierSpotTransform{f,
                                  Point{singlePrecision(r.width() / (2 * f) - spot.point.x + r.minX() / f),
                                        singlePrecision(r.height() / (2 * f) - spot.point.y + r.minY() / f)}};
}

Rect spotSourceRect(const MagnifierSpot& spot, Size screenSize) {
    const double f = spot.factor;
    const double halfWidth = spot.rect.width() / (2 * f), halfHeight = spot.rect.height() / (2 * f);
    // One point more on each side: the translation is rounded to single precision.
    const Rect shown = Rect(spot.point.x - halfWidth - 1, spot.point.y - halfHeight - 1, 2 * halfWidth + 2,
                            2 * halfHeight + 2)
                           .integral();
    const Rect visible = shown.intersection(Rect(0, 0, screenSize.width, screenSize.height));
    return visible.isEmpty() ? Rect() : visible;
}

} // namespace area_magnifier

MagnifierPlacement::MagnifierPlacement(const Rect& screenFrame)
    : screen_(screenFrame)
    , offsetX_(static_cast<float>(screenFrame.width() * 0.025))
    , offsetY_(static_cast<float>(screenFrame.height() * 0.025)) {}

// On a screen 1000 wide the offset is 25. A magnifier of 200 at pointer x 900 would end at 1125,
// so the offset turns to -25 and the window starts at 675.
Point MagnifierPlacement::place(Point p, Size size) {
    const Point g{p.x + screen_.minX(), p.y + screen_.minY()};
    auto fitsX = [&] {
        return offsetX_ <= 0 ? g.x + offsetX_ - size.width >= screen_.minX()
                             : g.x + offsetX_ + size.width <= screen_.maxX();
    };
    auto fitsY = [&] {
        return offsetY_ <= 0 ? g.y + offsetY_ - size.height >= screen_.minY()
                             : g.y + offsetY_ + size.height <= screen_.maxY();
    };
    // Twice: an offset that fits on neither side ends where it was.
    for (int pass = 0; pass < 2; ++pass) {
        if (!fitsX()) offsetX_ = -offsetX_;
        if (!fitsY()) offsetY_ = -offsetY_;
    }
    double x = g.x + offsetX_ - (offsetX_ < 0 ? size.width : 0);
    double y = g.y + offsetY_ - (offsetY_ < 0 ? size.height : 0);
    // Where neither side fits, the window is pushed onto the screen and may cover the pointer.
    x = std::max(screen_.minX(), std::min(x, screen_.maxX() - size.width));
    y = std::max(screen_.minY(), std::min(y, screen_.maxY() - size.height));
    return Point{x, y};
}

} // namespace vtl
