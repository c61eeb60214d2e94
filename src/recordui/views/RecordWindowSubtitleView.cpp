/*
 * Draws a section title with its optional count and triangle, and turns a press and release inside
 * it into one call of its action. The text, count and triangle setters store their value and ask
 * for a repaint, and painting reads it all back. The pressed flag links the mouse methods to
 * painting; it is set only when there is an action, so a title without one does not darken.
 */
#include "recordui/views/RecordWindowSubtitleView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace vtl {

RecordWindowSubtitleView::RecordWindowSubtitleView()
    : View(Rect(0, 0, 100, 20)) {
    font_.setPointSizeF(12);
}

void RecordWindowSubtitleView::setText(std::string text) {
    text_ = std::move(text);
    update();
}

void RecordWindowSubtitleView::setDisplayCount(std::int64_t count) {
    if (count == displayCount_) return;
    displayCount_ = count;
    update();
}

void RecordWindowSubtitleView::setExpandTriangleState(ExpandTriangleState state) {
    if (state == triangle_) return;
    triangle_ = state;
    update();
}

std::string RecordWindowSubtitleView::displayedString() const {
    // Zero is a real count: "Movies" with 0 reads "Movies (0)", with -1 plain "Movies".
    if (displayCount_ < 0) return text_;
    return text_ + " (" + std::to_string(displayCount_) + ")";
}

void RecordWindowSubtitleView::mouseDown(const MouseEvent&) {
    // Never passed on: a press on a title does not move the window.
    if (!action_) return;
    mouseIsDown_ = true;
    update();
}

void RecordWindowSubtitleView::mouseUp(const MouseEvent& event) {
    if (!mouseIsDown_) return;
    // Cleared before the bounds test, so a release outside ends the pressed look too, without
    // running the action.
    mouseIsDown_ = false;
    update();
    if (!bounds().containsPoint(event.locationInView) || !action_) return;
    // Called on a copy: the action may let go of this view, and with it of the action.
    const std::function<void()> action = action_;
    action();
}

void RecordWindowSubtitleView::paintEvent(QPaintEvent*) {
    if (text_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF b(0, 0, width(), height());
    const QString string = QString::fromStdString(displayedString());
    painter.setFont(font_);
    painter.setPen(QColor::fromRgbF(0, 0, 0, mouseIsDown_ ? 0.7f : 0.5f));
    painter.drawText(b.adjusted(0, 2, 0, -2), Qt::AlignHCenter | Qt::AlignVCenter, string);
    if (triangle_ == ExpandTriangleState::None) return;
    const double textWidth = QFontMetricsF(font_).horizontalAdvance(string);
    // The triangle hangs on the left edge of the centred text: in a view 200 wide with text 80
    // wide, x0 is 60 and the triangle spans 44 to 54.
    const double x0 = b.left() + b.width() / 2 - textWidth / 2;
    const double m = b.height() / 2;
    QPainterPath triangle;
    if (triangle_ == ExpandTriangleState::Collapsed) {
        triangle.moveTo(x0 - 16, m - 4);
        triangle.lineTo(x0 - 6, m + 1);
        triangle.lineTo(x0 - 16, m + 6);
    } else {
        triangle.moveTo(x0 - 11, m + 6);
        triangle.lineTo(x0 - 6, m - 4);
        triangle.lineTo(x0 - 16, m - 4);
    }
    triangle.closeSubpath();
    const float grey = mouseIsDown_ ? 0.35f : 0.55f;
    painter.fillPath(triangle, QColor::fromRgbF(grey, grey, grey, 1.0f));
}

} // namespace vtl
