/*
 * Draws the button once into an image whenever its size, glyph or visibility changes, so that
 * painting only copies the image. The setters and resizeEvent all go through updateImage, which
 * rebuilds the image and schedules the repaint. Visibility follows the pointer: enter and leave
 * set it directly, while show and resize look up the cursor's position. A press only tells the
 * delegate; the glyph stays as it is until setDrawPlay is called.
 */
#include "recordui/views/MouseOverPlayButton.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vtl {

MouseOverPlayButton::MouseOverPlayButton(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    updateImage();
}

void MouseOverPlayButton::setCurrentlyDraws(bool draws) {
    currentlyDraws_ = draws;
    updateImage();
}

void MouseOverPlayButton::setDrawPlay(bool drawPlay) {
    drawPlay_ = drawPlay;
    updateImage();
}

QImage MouseOverPlayButton::buttonImage(QSize size, bool draws, bool drawPlay) {
    // At least 1 by 1, so an empty size still gives a valid image, which the early return below
    // leaves transparent.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!draws || size.isEmpty()) return image;
    const double w = size.width();
    const double h = size.height();
    // For 160 by 90, d is 15: the square starts at x 35, the disc is 60 wide from x 50 and the
    // glyph 30 wide from x 65.
    const double d = h / 6;
    // A square of the height, centred; the disc inset from it, the glyph inset from the disc.
    const QRectF square((w - h) * 0.5, 0, h, h);
    const QRectF disc = square.adjusted(d, d, -d, -d).toAlignedRect();
    const QRectF glyph = disc.adjusted(d, d, -d, -d);
    QPainterPath path;
    // With the odd-even rule the glyph, which lies inside the disc, becomes a hole in it.
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(disc);
    if (drawPlay) {
        const QRectF g = glyph.translated(glyph.width() / 10, 0);
        QPolygonF triangle;
        triangle << g.topLeft() << QPointF(g.right(), g.center().y()) << g.bottomLeft();
        path.addPolygon(triangle);
        path.closeSubpath();
    } else {
        path.addRect(QRectF(glyph.x(), glyph.y(), glyph.width() / 3, glyph.height()));
        path.addRect(QRectF(glyph.x() + 2 * glyph.width() / 3, glyph.y(), glyph.width() / 3, glyph.height()));
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft dark halo keeps the white disc visible on light pictures.
    for (int i = 4; i >= 1; --i) {
        // Pens of 8, 6, 4 and 2 overlap, so the shade is darkest at the rim and thins outwards.
        painter.setPen(QPen(QColor(0, 0, 0, 18), i * 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawPath(path);
    return image;
}

void MouseOverPlayButton::updateImage() {
    image_ = buttonImage(size(), currentlyDraws_, drawPlay_);
    update();
}

void MouseOverPlayButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

void MouseOverPlayButton::resizeEvent(QResizeEvent*) {
    updateImage();
    // While hidden there is nothing to follow; showEvent looks up the pointer later.
    if (isVisible()) followPointer();
}

void MouseOverPlayButton::showEvent(QShowEvent*) {
    followPointer();
}

void MouseOverPlayButton::followPointer() {
    setCurrentlyDraws(rect().contains(mapFromGlobal(QCursor::pos())));
}

void MouseOverPlayButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!delegate_) return;
    if (drawPlay_)
        delegate_->play();
    else
        delegate_->pause();
}

void MouseOverPlayButton::enterEvent(QEnterEvent*) {
    setCurrentlyDraws(true);
}

void MouseOverPlayButton::leaveEvent(QEvent*) {
    setCurrentlyDraws(false);
}

} // namespace vtl
