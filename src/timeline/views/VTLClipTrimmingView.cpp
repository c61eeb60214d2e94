/*
 * Shows a trim handle at one end of a clip and passes its mouse events to the parent body, which
 * does the trimming. A left press sends Down and sets mouseDown_; moves then send Dragged, and the
 * press ends with Up or, when the grab or the button was lost, GrabLost. endPress clears the flag,
 * which keeps a later event from ending the same press twice. Hovering and pressing set a target
 * opacity, and an animation moves the painted opacity towards it.
 */
#include "timeline/views/VTLClipTrimmingView.h"

#include "timeline/views/ClipViewSupport.h"
#include "timeline/views/VTLClipBaseContentView.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vtl {

using detail::clipPointerOf;
using detail::qRect;
using detail::rectOf;

namespace {

constexpr int fadeMilliseconds = 250;

} // namespace

VTLClipTrimmingView::VTLClipTrimmingView(bool isBeginning, QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , isBeginning_(isBeginning) {
    setAcceptHoverEvents(true);
    // Presses of other buttons go to the items beneath.
    setAcceptedMouseButtons(Qt::LeftButton);
}

void VTLClipTrimmingView::setEnabledHandle(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    setVisible(enabled);
    if (!enabled) {
        // A handle enabled again later starts out faded and waits for the next hover or press.
        mouseInside_ = false;
        fadeTo(0);
    }
    update();
}

void VTLClipTrimmingView::setSize(QSizeF size) {
    if (size == size_) return;
    // Must come before size_ changes, because boundingRect() reads it and the scene still needs
    // the old area.
    prepareGeometryChange();
    size_ = size;
}

// The handle's drawing fades, not the item: a fully transparent item would get no hover events.
void VTLClipTrimmingView::fadeTo(double opacity) {
    // Set before the animation runs, so isShownHandle() answers for where the fade is heading.
    targetOpacity_ = opacity;
    // Two running fades would both write shownOpacity_. The pointer is null once a fade has
    // deleted itself, and deleting null does nothing.
    delete fade_.data();
    if (opacity == shownOpacity_) return;
    auto* fade = new QVariantAnimation(this);
    // Starts from what is shown now, so a reversal does not jump: leaving at 0.4 fades from 0.4 to
    // 0, still over the full 250 ms.
    fade->setStartValue(shownOpacity_);
    fade->setEndValue(opacity);
    fade->setDuration(fadeMilliseconds);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shownOpacity_ = v.toDouble();
        update();
    });
    fade_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void VTLClipTrimmingView::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    if (!enabled_) return;
    mouseInside_ = true;
    fadeTo(1);
}

void VTLClipTrimmingView::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    mouseInside_ = false;
    // During a drag the pointer may leave the handle; it stays shown until endPress.
    if (!mouseDown_) fadeTo(0);
}

void VTLClipTrimmingView::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (!enabled_ || event->button() != Qt::LeftButton) return event->ignore();
    // The trim itself is the clip interaction's work; the handle only shows while held.
    mouseDown_ = true;
    fadeTo(1);
    event->accept();
    forwardToBody(ClipMousePhase::Down, clipPointerOf(*event));
}

void VTLClipTrimmingView::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!mouseDown_) return;
    // A move without the left button means the release never arrived here, so the press ends as a
    // lost grab and not as a normal release.
    if (!(event->buttons() & Qt::LeftButton)) {
        forwardToBody(ClipMousePhase::GrabLost, clipPointerOf(*event));
        return endPress();
    }
    forwardToBody(ClipMousePhase::Dragged, clipPointerOf(*event));
}

void VTLClipTrimmingView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (mouseDown_) forwardToBody(ClipMousePhase::Up, clipPointerOf(*event));
    endPress();
}

bool VTLClipTrimmingView::sceneEvent(QEvent* event) {
    // An ungrab also follows a normal release, but mouseDown_ is false by then and nothing more is
    // sent. The pointer is left empty because this event carries no position.
    if (event->type() == QEvent::UngrabMouse && mouseDown_) {
        forwardToBody(ClipMousePhase::GrabLost, {});
        endPress();
    }
    return QGraphicsObject::sceneEvent(event);
}

void VTLClipTrimmingView::forwardToBody(ClipMousePhase phase, const GestureEvent& pointer) {
    // With a parent of another type the event is dropped.
    if (auto* body = dynamic_cast<VTLClipBaseContentView*>(parentItem()))
        body->forwardTrimMouse(isBeginning_, phase, pointer);
}

void VTLClipTrimmingView::endPress() {
    if (!mouseDown_) return;
    mouseDown_ = false;
    mouseInside_ = false;
    // Fades out even with the pointer still over the handle; the next hover enter or press brings
    // it back.
    fadeTo(0);
}

void VTLClipTrimmingView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (!enabled_ || shownOpacity_ <= 0) return;
    // Multiplied, so an opacity already set on the painter still counts.
    painter->setOpacity(painter->opacity() * shownOpacity_);
    const TrimHandleDrawing drawing = trimHandleDrawing(rectOf(boundingRect()), isBeginning_);
    const QRectF shadow = qRect(drawing.shadow);
    // The shadow is darkest at the left edge for the beginning handle and at the right edge for
    // the end handle, and fades out towards the other side.
    QLinearGradient gradient(isBeginning_ ? shadow.topLeft() : shadow.topRight(),
                             isBeginning_ ? shadow.topRight() : shadow.topLeft());
    gradient.setColorAt(0, QColor(0, 0, 0, 128));
    gradient.setColorAt(1, QColor(0, 0, 0, 0));
    painter->fillRect(shadow, gradient);
    painter->fillRect(qRect(drawing.handle), QColor(73, 144, 246));
    const QRectF t = qRect(drawing.triangle);
    QPainterPath triangle;
    // The triangle points right on the beginning handle and left on the end handle.
    if (isBeginning_) {
        triangle.moveTo(t.left(), t.top());
        triangle.lineTo(t.right(), t.center().y());
        triangle.lineTo(t.left(), t.bottom());
    } else {
        triangle.moveTo(t.right(), t.top());
        triangle.lineTo(t.left(), t.center().y());
        triangle.lineTo(t.right(), t.bottom());
    }
    triangle.closeSubpath();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(triangle, Qt::white);
}

} // namespace vtl
