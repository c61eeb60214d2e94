#pragma once
// Conversions and looks that the items of a clip's tree share: rectangles between the geometry
// types and Qt's, the body's flipped coordinates, a pointer event in timeline coordinates, the
// selection colour and where an item's menu opens.

#include "platform/foundation/Geometry.h"
#include "timeline/ClipViewRules.h"
#include "timeline/GestureEvent.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPalette>
#include <QPoint>
#include <QRectF>

namespace vtl::detail {

// The scene is in timeline coordinates; Ctrl plays the command key.
inline GestureEvent clipPointerOf(const QGraphicsSceneMouseEvent& event) {
    GestureEvent pointer;
    pointer.location = Point{event.scenePos().x(), event.scenePos().y()};
    pointer.command = (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    pointer.shift = (event.modifiers() & Qt::ShiftModifier) != 0;
    return pointer;
}

inline QColor selectedControlColor() {
    return QApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

inline QRectF qRect(const Rect& r) {
    return QRectF(r.minX(), r.minY(), r.width(), r.height());
}

inline Rect rectOf(const QRectF& r) {
    return Rect(r.x(), r.y(), r.width(), r.height());
}

// A rectangle of the body's unflipped coordinates in the body's item coordinates.
inline QRectF bodyItemRect(const Rect& r) {
    return QRectF(r.minX(), clipBodyHeight - r.minY() - r.height(), r.width(), r.height());
}

// Where a menu for an item opens: under its bottom left corner, on the screen.
inline QPoint globalPointBelow(const QGraphicsItem& item) {
    QGraphicsScene* scene = item.scene();
    if (!scene || scene->views().isEmpty()) return QCursor::pos();
    QGraphicsView* view = scene->views().front();
    return view->mapToGlobal(view->mapFromScene(item.mapToScene(0, item.boundingRect().height())));
}

} // namespace vtl::detail
