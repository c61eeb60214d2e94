/*
 * Draws one mark's flag and turns mouse and menu events into calls on the handlers given at
 * construction; it changes neither the mark nor its own position. A left press sets pressed_,
 * moves are passed on while it holds, and endPress() clears it, whether a release, hiding or a
 * deactivated window ended the press. The label drawn is name_, a copy of the mark's name, so
 * syncName() has to run after each rename.
 */
#include "timeline/views/VTLTimeRulerChaptermarkView.h"

#include "model/CompositionChapterMark.h"
#include "platform/foundation/Localization.h"
#include "timeline/ChapterFlags.h"

#include <QContextMenuEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vtl {

VTLTimeRulerChaptermarkView::VTLTimeRulerChaptermarkView(QWidget* ruler,
                                                         std::shared_ptr<CompositionChapterMark> mark,
                                                         Handlers handlers)
    : QWidget(ruler)
    , mark_(std::move(mark))
    , handlers_(std::move(handlers)) {
    setObjectName("chaptermarkFlag");
    setAttribute(Qt::WA_TranslucentBackground);
    syncName();
}

QFont VTLTimeRulerChaptermarkView::labelFont() {
    QFont font;
    font.setPointSize(9);
    font.setBold(true);
    return font;
}

void VTLTimeRulerChaptermarkView::setRepresentedObjectIsSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void VTLTimeRulerChaptermarkView::syncName() {
    const QString name = mark_ ? QString::fromStdString(mark_->name()) : QString();
    // An unchanged name costs no repaint; a null mark counts as an empty name.
    if (name == name_) return;
    name_ = name;
    setToolTip(name_);
    update();
}

void VTLTimeRulerChaptermarkView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // A box with rounded corners but the bottom-left one, standing on a foot that ends in a point
    // at the left edge: the mark's time.
    QPainterPath outline;
    // With h = 30 the foot is the triangle (0,24), (0,30), (6,24) and the box spans y 3 to 24, so
    // they share the edge at y 24.
    outline.moveTo(0, h - 6);
    outline.lineTo(0, h);
    outline.lineTo(6, h - 6);
    outline.closeSubpath();
    const QRectF box(0, 3, w, h - 9);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 3, 3);
    // Fills in the rounding of the bottom-left corner, so that the box runs straight into the
    // foot.
    rounded.addRect(QRectF(box.left(), box.bottom() - 3, 3, 3));
    // simplified() merges box and corner square first: under the default odd-even fill their
    // overlap would count as a hole.
    outline = outline.united(rounded.simplified());
    painter.setClipPath(outline);
    if (selected_) {
        painter.fillRect(rect(), QColor(220, 40, 30));
    } else {
        QLinearGradient gradient(0, h, 0, 0);
        gradient.setColorAt(0, QColor::fromRgbF(0.1, 0.1, 0.1));
        gradient.setColorAt(1, QColor::fromRgbF(0.5, 0.5, 0.5));
        painter.fillRect(rect(), gradient);
    }
    painter.setClipping(false);
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    const QRectF text = QRectF(3, 3, w - 6, h - 9).toAlignedRect();
    painter.drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(name_, Qt::ElideMiddle, static_cast<int>(text.width())));
}

void VTLTimeRulerChaptermarkView::mousePressEvent(QMouseEvent* event) {
    // An ignored event would travel on to the parent, and the ruler would take it for a click of
    // its own.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    if (handlers_.pressed) handlers_.pressed(*this, *event);
}

void VTLTimeRulerChaptermarkView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this in place of the second press. The event is handed on as it is, so the handler
    // can tell a double click by its type.
    mousePressEvent(event);
}

void VTLTimeRulerChaptermarkView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (pressed_ && handlers_.dragged) handlers_.dragged(*this, *event);
}

void VTLTimeRulerChaptermarkView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    endPress();
}

bool VTLTimeRulerChaptermarkView::event(QEvent* event) {
    // A lost grab (a popup, another window) ends the press like a release.
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide) endPress();
    return QWidget::event(event);
}

void VTLTimeRulerChaptermarkView::endPress() {
    if (!pressed_) return;
    // Cleared before the handler runs: if that hides the flag, the Hide event comes back here and
    // must find no press to end.
    pressed_ = false;
    if (handlers_.released) handlers_.released(*this);
}

void VTLTimeRulerChaptermarkView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    QMenu menu(this);
    for (const ChaptermarkMenuItem& item :
         chaptermarkMenuItems(renameAvailable_ && handlers_.rename != nullptr)) {
        QAction* action = menu.addAction(QString::fromStdString(localizedString(item.titleKey)));
        action->setEnabled(item.enabled);
        const ChaptermarkMenuAction kind = item.action;
        QObject::connect(action, &QAction::triggered, this, [this, kind] {
            if (kind == ChaptermarkMenuAction::Rename && handlers_.rename) handlers_.rename(*this);
            if (kind == ChaptermarkMenuAction::Delete && handlers_.remove) handlers_.remove(*this);
        });
    }
    // Runs a nested event loop in which a handler may remove this very flag, so the flag has to be
    // deleted later, not at once.
    menu.exec(event->globalPos());
}

} // namespace vtl
