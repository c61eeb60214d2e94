/*
 * Draws a signed time as eight digits with colons, using glyph images rendered once in the
 * constructor. setTime turns seconds into a number and setNumber splits it into digits, compares
 * them with those shown and asks for a repaint of the part that differs. paintEvent then redraws
 * only the cells that touch the dirty area. A mouse press opens the menu from the provider, if
 * there is one.
 */
#include "mainwindow/views/CompositionTimeDisplay.h"

#include "mainwindow/TimeDisplayLayout.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace vtl {

namespace {

QImage glyphImage(const QString& text, int width, const QFont& font, const QColor& colour) {
    const int height = static_cast<int>(TimeDisplayLayout::oneDigitHeight);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // The background stays transparent so that paintEvent can lay the glyph over its grey at any
    // opacity.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, text);
    return image;
}

QRect toQRect(const Rect& rect) {
    return QRect(static_cast<int>(rect.origin.x), static_cast<int>(rect.origin.y),
                 static_cast<int>(rect.size.width), static_cast<int>(rect.size.height));
}

} // namespace

CompositionTimeDisplay::CompositionTimeDisplay(QWidget* parent)
    : QWidget(parent) {
    // paintEvent fills the dirty area itself before drawing, so Qt need not erase it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont font = this->font();
    // As tall as a digit cell allows: the cell is 13 × 22.
    font.setPixelSize(20);
    // Digits drawn once and composited at several opacities: no colour fringes.
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    const QColor colour = QColor::fromRgbF(82 / 255.0f, 159 / 255.0f, 244 / 255.0f, 1.0f);
    const int digitWidth = static_cast<int>(TimeDisplayLayout::oneDigitWidth);
    for (int digit = 0; digit < 10; ++digit)
        images_[digit] = glyphImage(QString::number(digit), digitWidth, font, colour);
    images_[10] = glyphImage(":", static_cast<int>(TimeDisplayLayout::colonWidth), font, colour);
    images_[11] = glyphImage("-", digitWidth, font, colour);
}

QSize CompositionTimeDisplay::sizeHint() const {
    return QSize(160, 30);
}

void CompositionTimeDisplay::setTime(double seconds) {
    setNumber(TimeDisplayLayout::numberForTime(seconds));
}

void CompositionTimeDisplay::setNumber(std::int32_t number) {
    const bool negative = number < 0;
    const bool signChanged = negative != negative_;
    negative_ = negative;
    // Holds the magnitude only; the sign is kept in negative_. For -150 this is 150 with negative_
    // true.
    representedNumber_ = negative ? -number : number;
    const auto digits = TimeDisplayLayout::digits(number);
    QRect dirty;
    for (int i = 0; i < TimeDisplayLayout::digitCount; ++i)
        if (digits[i] != digits_[i]) dirty |= digitRect(i);
    // A faint zero turns solid when a digit before it changes: the colons follow their digits.
    if (!dirty.isEmpty()) dirty |= QRect(dirty.left(), 0, width() - dirty.left(), height());
    digits_ = digits;
    // The minus sign stands left of the first digit, where the digits' dirty area may not reach,
    // so a change of sign repaints everything.
    if (signChanged)
        update();
    else if (!dirty.isEmpty())
        update(dirty);
}

QRect CompositionTimeDisplay::digitRect(int index) const {
    const TimeDisplayLayout layout(Size{double(width()), double(height())});
    return toQRect(layout.digitRect(index));
}

void CompositionTimeDisplay::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f));
    const TimeDisplayLayout layout(Size{double(width()), double(height())});
    // Drawn before any opacity is set, so the minus is always solid.
    if (negative_ && dirty.left() < layout.firstDigitOffset())
        painter.drawImage(toQRect(layout.minusRect()).topLeft(), images_[11]);
    const auto opacities = TimeDisplayLayout::opacities(digits_);
    for (int i = 0; i < TimeDisplayLayout::digitCount; ++i) {
        // The opacity stays in force for the colon below, which is therefore as faint or solid as
        // the digit before it.
        painter.setOpacity(opacities[i]);
        const QRect rect = toQRect(layout.digitRect(i));
        if (rect.intersects(dirty)) painter.drawImage(rect.topLeft(), images_[digits_[i]]);
        // Colons follow the second, fourth and sixth digits; i / 2 turns 1, 3, 5 into colon 0, 1,
        // 2.
        if (i == 1 || i == 3 || i == 5) {
            const QRect colon = toQRect(layout.colonRect(i / 2));
            if (colon.intersects(dirty)) painter.drawImage(colon.topLeft(), images_[10]);
        }
    }
}

void CompositionTimeDisplay::mousePressEvent(QMouseEvent* event) {
    // The provider is asked at every press, so it may return a different menu each time. Without a
    // provider or a menu the press goes to the base class.
    if (QMenu* menu = menuProvider_ ? menuProvider_() : nullptr) {
        menu->popup(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace vtl
