/*
 * Draws complex controls through a private copy of the application's style, with the painter
 * clipped to the control's rectangle for the length of the call.
 */
#include "platform/ui/ClippedPaintStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace vtl {

ClippedPaintStyle::ClippedPaintStyle()
    // Its own copy of the application's style, which draws everything.
    : QProxyStyle(QApplication::style()->name()) {}

ClippedPaintStyle& ClippedPaintStyle::shared() {
    static ClippedPaintStyle* style = new ClippedPaintStyle;
    return *style;
}

void ClippedPaintStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                           QPainter* painter, const QWidget* widget) const {
    if (!option || !painter) return QProxyStyle::drawComplexControl(control, option, painter, widget);
    painter->save();
    // Intersecting keeps a clip the caller has already set; replacing it could let the control
    // paint outside that area.
    painter->setClipRect(option->rect, Qt::IntersectClip);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    painter->restore();
}

} // namespace vtl
