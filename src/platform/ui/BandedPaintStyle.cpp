/*
 * Splits tall style drawing into bands by repeating the whole base style call once per band, each
 * time clipped to that band's rows. The three overrides differ only in the base method they pass
 * to inBands(), which decides whether to split.
 */
#include "platform/ui/BandedPaintStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace vtl {

namespace {

// Set while a band is drawn: what the base style draws inside it is not banded again.
thread_local bool drawingBand = false;

template <class Draw> void inBands(const QStyleOption* option, QPainter* painter, Draw draw) {
    // Base styles call back into these methods for their parts; inside a band those calls draw
    // straight through, or each part would be split again.
    if (drawingBand || !option || !painter || option->rect.height() <= BandedPaintStyle::bandRows) {
        draw();
        return;
    }
    drawingBand = true;
    const QRect whole = option->rect;
    // A rect of 40 rows from row 0 is drawn three times, with clips starting at rows 0, 16 and 32.
    for (int top = whole.top(); top <= whole.bottom(); top += BandedPaintStyle::bandRows) {
        painter->save();
        // Intersecting keeps the painter's own clip in force. The save and restore around it
        // matter: without them each band would intersect the last and nothing would remain.
        painter->setClipRect(QRect(whole.left(), top, whole.width(), BandedPaintStyle::bandRows),
                             Qt::IntersectClip);
        draw();
        painter->restore();
    }
    drawingBand = false;
}

} // namespace

BandedPaintStyle::BandedPaintStyle()
    // Its own copy of the application's style, which draws everything.
    : QProxyStyle(QApplication::style()->name()) {}

BandedPaintStyle& BandedPaintStyle::shared() {
    static BandedPaintStyle* style = new BandedPaintStyle;
    return *style;
}

void BandedPaintStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
    inBands(option, painter, [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
}

void BandedPaintStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    inBands(option, painter, [&] { QProxyStyle::drawControl(element, option, painter, widget); });
}

void BandedPaintStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                          QPainter* painter, const QWidget* widget) const {
    inBands(option, painter, [&] { QProxyStyle::drawComplexControl(control, option, painter, widget); });
}

} // namespace vtl
