/*
 * Shows menu bubbles on a layer laid over the timeline's viewport and masked to the bubbles, and
 * draws the icons of the clip actions. Showing a menu fits the layer to the viewport, passes the
 * menu to the composition window or, outside one, opens it directly, then cuts the mask. A closing
 * menu leaves the set at once, but the mask is cut again only after a delay, and the layer hides
 * when no bubble is left.
 */
#include "timeline/views/ClipActionMenuLayer.h"

#include "drawing/views/VTLMenu.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "platform/graphics/QtBridge.h"
#include "platform/ui/TrackingArea.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <map>

namespace vtl {

namespace {

// Long enough for a closing bubble to fade out before the layer stops showing it.
constexpr int layerHideDelayMs = 300;

// Null when the top-level window is of another class; the layer then opens and closes its menus
// itself.
CompositionMainWindow* compositionWindowOf(const QWidget& widget) {
    return qobject_cast<CompositionMainWindow*>(widget.window());
}

} // namespace

ClipActionMenuLayer::ClipActionMenuLayer(QGraphicsView& view, Hooks hooks)
    : view_(view)
    , hooks_(std::move(hooks)) {
    // As a child of the viewport the layer is deleted with it, and is placed in viewport
    // coordinates.
    setParent(view.viewport());
    setObjectName("ClipActionMenuLayer");
    hide();
}

ClipActionMenuLayer::~ClipActionMenuLayer() {
    if (CompositionMainWindow* window = compositionWindowOf(*this))
        for (VTLMenu* menu : std::set<VTLMenu*>(menus_))
            window->hideMenu(*menu);
}

bool ClipActionMenuLayer::windowHasSheet() const {
    return QApplication::activeModalWidget() != nullptr;
}

bool ClipActionMenuLayer::windowHasMenuOpen() const {
    if (const CompositionMainWindow* window = compositionWindowOf(*this))
        return window->currentlyHasMenuOpen();
    // Without a composition window only the menus this layer opened itself can be counted.
    return !shownWithoutWindow_.empty();
}

bool ClipActionMenuLayer::showMenu(VTLMenu& menu, QPointF scenePoint) {
    QWidget* viewport = view_.viewport();
    setFrame(Rect(0, 0, viewport->width(), viewport->height()));
    // Shown before the menu is placed: the window's closing area is judged only on visible views.
    setMask(QRegion());
    show();
    raise();
    // mapFromScene gives viewport coordinates; they serve as the layer's own because its frame
    // starts at the viewport's (0, 0).
    const QPointF local = QPointF(view_.mapFromScene(scenePoint));
    const Point point{local.x(), local.y()};
    if (CompositionMainWindow* window = compositionWindowOf(*this)) {
        if (!window->showMenu(menu, point, this, this, true)) {
            // The mask was lifted above, so after a refusal it is cut back to the bubbles still
            // open, or the layer hides; otherwise it would cover the whole timeline and take its
            // mouse events.
            updateMask();
            return false;
        }
        // The pointer rests at the bubble's tip, inside the window's closing area: without
        // knowing that, one jump of the pointer out of it would leave the menu open.
        if (const auto& area = menu.menuViewTrackingArea()) {
            const QPointF cursor = mapFromGlobal(QCursor::pos());
            area->setMouseInside(area->rect().containsPoint(Point{cursor.x(), cursor.y()}));
        }
    } else {
        menu.animatedShowRelativeToPoint(point, this, this);
        shownWithoutWindow_.insert(&menu);
    }
    menus_.insert(&menu);
    updateMask();
    return true;
}

void ClipActionMenuLayer::hideMenu(VTLMenu& menu) {
    if (CompositionMainWindow* window = compositionWindowOf(*this)) {
        window->hideMenu(menu);
    } else if (shownWithoutWindow_.erase(&menu)) {
        menu.closeMenu();
    }
    // Does the bookkeeping even if closing sent no call back; if it did, the menu is already out
    // of menus_ and this returns early.
    menuWillClose(menu);
}

void ClipActionMenuLayer::menuWillClose(VTLMenu& menu) {
    shownWithoutWindow_.erase(&menu);
    if (!menus_.erase(&menu)) return;
    // The mask is worked out when the timer fires, from the menus open by then, so one opened in
    // the meantime keeps the layer visible. With the layer as context, the call is dropped if the
    // layer is destroyed first.
    QTimer::singleShot(layerHideDelayMs, this, [this] { updateMask(); });
}

void ClipActionMenuLayer::updateMask() {
    QRegion region;
    for (VTLMenu* menu : menus_)
        if (menu->menuView()) region += menu->menuView()->geometry();
    // Setting an empty region would remove the mask instead of masking everything, so the layer is
    // hidden.
    if (region.isEmpty()) {
        hide();
        return;
    }
    // The pointer reaches the timeline everywhere but over a bubble.
    setMask(region);
}

// Draws each action's icon once and returns the kept image afterwards; the map has no lock, so
// calls must come from one thread.
ImageRef clipActionImage(ClipAction action) {
    static std::map<ClipAction, ImageRef> images;
    if (auto found = images.find(action); found != images.end()) return found->second;
    constexpr int side = 32;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (action) {
    case ClipAction::Cut:
        painter.drawEllipse(QRectF(5, 19, 8, 8));
        painter.drawEllipse(QRectF(19, 19, 8, 8));
        painter.drawLine(QPointF(11, 20), QPointF(22, 4));
        painter.drawLine(QPointF(21, 20), QPointF(10, 4));
        break;
    case ClipAction::AddAnimationMarker: {
        QPainterPath diamond;
        diamond.moveTo(16, 4);
        diamond.lineTo(26, 16);
        diamond.lineTo(16, 28);
        diamond.lineTo(6, 16);
        diamond.closeSubpath();
        painter.fillPath(diamond, QColor(73, 144, 246));
        painter.drawPath(diamond);
        break;
    }
    case ClipAction::InsertStillImage:
        painter.drawRect(QRectF(4, 7, 24, 18));
        painter.drawLine(QPointF(7, 22), QPointF(14, 14));
        painter.drawLine(QPointF(14, 14), QPointF(19, 19));
        painter.drawLine(QPointF(19, 19), QPointF(22, 16));
        painter.drawLine(QPointF(22, 16), QPointF(25, 22));
        painter.drawEllipse(QRectF(20, 9, 4, 4));
        break;
    case ClipAction::AddMutePhase: {
        QPainterPath speaker;
        speaker.moveTo(4, 12);
        speaker.lineTo(10, 12);
        speaker.lineTo(17, 6);
        speaker.lineTo(17, 26);
        speaker.lineTo(10, 20);
        speaker.lineTo(4, 20);
        speaker.closeSubpath();
        painter.fillPath(speaker, ink);
        painter.setPen(QPen(QColor(200, 40, 40), 2.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(20, 11), QPointF(28, 21));
        painter.drawLine(QPointF(28, 11), QPointF(20, 21));
        break;
    }
    // The lens spans 4 to 21, so its centre is 12.5, and the plus reaches 4 to each side of it,
    // from 8.5 to 16.5.
    case ClipAction::AddSmartZoom:
        painter.drawEllipse(QRectF(4, 4, 17, 17));
        painter.setPen(QPen(ink, 3.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(19, 19), QPointF(27, 27));
        painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(12.5, 8.5), QPointF(12.5, 16.5));
        painter.drawLine(QPointF(8.5, 12.5), QPointF(16.5, 12.5));
        break;
    }
    // Ends painting before the pixels are read; the painter would otherwise still be active on the
    // image during the conversion.
    painter.end();
    ImageRef made = Image::withBitmap(qt::toBitmap(image));
    images.emplace(action, made);
    return made;
}

} // namespace vtl
