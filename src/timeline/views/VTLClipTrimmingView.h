#pragma once
// The handle at one end of a clip's body: blue when shown, shown only while hovered or dragged and
// only when enabled. Its mouse events go to the body's clip interaction. Owned by the body (a
// child item); main thread only.

#include "timeline/ClipEditingContext.h"
#include "timeline/ClipViewRules.h"

#include <QGraphicsObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariantAnimation>

namespace vtl {

class VTLClipTrimmingView : public QGraphicsObject {
    Q_OBJECT
public:
    VTLClipTrimmingView(bool isBeginning, QGraphicsItem* parent);

    bool isBeginning() const { return isBeginning_; }
    void setEnabledHandle(bool enabled);
    bool isEnabledHandle() const { return enabled_; }
    void setSize(QSizeF size);
    bool isMouseDown() const { return mouseDown_; }
    // Shown, or on its way to being shown.
    bool isShownHandle() const { return isVisible() && targetOpacity_ > 0; }
    double shownOpacity() const { return shownOpacity_; }

    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    // A lost mouse grab ends a press as a release.
    bool sceneEvent(QEvent* event) override;

private:
    void fadeTo(double opacity);
    void endPress();
    void forwardToBody(ClipMousePhase phase, const GestureEvent& pointer);

    bool isBeginning_;
    bool enabled_ = true;
    bool mouseInside_ = false;
    bool mouseDown_ = false;
    double targetOpacity_ = 0;
    double shownOpacity_ = 0;
    QSizeF size_{trimHandleWidth, 10};
    QPointer<QVariantAnimation> fade_;
};

} // namespace vtl
