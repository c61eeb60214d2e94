/*
 * Draws every transport bar image with QPainter on a transparent pixmap and puts it on a button.
 * The name alone picks the shape, by a chain of string comparisons, and the arrows in most of the
 * shapes come from one triangle helper. Nothing is cached: each call paints a new pixmap.
 */
#include "mainwindow/views/ControllerBarImages.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cstring>

namespace vtl {

namespace {

// The upright side is at left when the triangle points right and at right otherwise, with the tip
// at half height. For example (12, 32, 8, 32, true) gives the corners (12, 8), (32, 20) and (12,
// 32).
QPainterPath triangle(double left, double right, double top, double bottom, bool pointsRight) {
    QPainterPath path;
    const double middle = (top + bottom) / 2;
    if (pointsRight) {
        path.moveTo(left, top);
        path.lineTo(right, middle);
        path.lineTo(left, bottom);
    } else {
        path.moveTo(right, top);
        path.lineTo(left, middle);
        path.lineTo(right, bottom);
    }
    path.closeSubpath();
    return path;
}

} // namespace

QIcon controllerBarImage(const char* name) {
    // The coordinates below are all written for this 40 by 40 square and do not scale with it.
    constexpr int side = 40; // drawn at twice the shown size
    QPixmap pixmap(side, side);
    // A new pixmap starts with undefined contents, so without the fill stray pixels could show
    // around the shape.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(70, 70, 70);
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    // Compares the characters, as == would compare addresses. The name must not be null.
    auto is = [name](const char* other) { return std::strcmp(name, other) == 0; };
    if (is("ControllerBar_Play")) {
        p.drawPath(triangle(12, 32, 8, 32, true));
    } else if (is("ControllerBar_Pause")) {
        p.drawRect(QRectF(11, 9, 6, 22));
        p.drawRect(QRectF(23, 9, 6, 22));
    } else if (is("ControllerBar_Step-1")) {
        p.drawRect(QRectF(10, 10, 4, 20));
        p.drawPath(triangle(16, 30, 10, 30, false));
    } else if (is("ControllerBar_Step+1")) {
        p.drawPath(triangle(10, 24, 10, 30, true));
        p.drawRect(QRectF(26, 10, 4, 20));
    } else if (is("ControllerBar_Begin")) {
        p.drawRect(QRectF(7, 10, 4, 20));
        p.drawPath(triangle(12, 22, 10, 30, false));
        p.drawPath(triangle(22, 32, 10, 30, false));
    } else if (is("ControllerBar_End")) {
        p.drawPath(triangle(8, 18, 10, 30, true));
        p.drawPath(triangle(18, 28, 10, 30, true));
        p.drawRect(QRectF(29, 10, 4, 20));
    } else if (is("ControllerBar_ToggleAnims")) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 3));
        p.drawEllipse(QRectF(9, 9, 22, 22));
        p.setBrush(ink);
        // The ring's pen is still set here and adds 1.5 on each side, so the dot comes out 11
        // wide, not 8.
        p.drawEllipse(QRectF(16, 16, 8, 8));
    } else if (is("ControllerBar_Split")) {
        p.drawRect(QRectF(18, 6, 4, 28));
        p.drawPath(triangle(6, 15, 14, 26, false));
        p.drawPath(triangle(25, 34, 14, 26, true));
    } else if (is("ControllerBar_Delete")) {
        p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11, 11), QPointF(29, 29));
        p.drawLine(QPointF(29, 11), QPointF(11, 29));
    } else {
        // A flag: the chapter marks.
        p.drawRect(QRectF(11, 7, 3, 27));
        // Any name not matched above ends here too, so an unknown name shows the flag, not an
        // empty icon.
        p.drawPath(triangle(14, 31, 7, 21, true));
    }
    // Painting ends before the icon takes its copy of the pixmap.
    p.end();
    return QIcon(pixmap);
}

void setControllerBarImage(QAbstractButton& button, const char* name) {
    button.setIcon(controllerBarImage(name));
    button.setProperty("imageName", QString::fromLatin1(name));
    button.setAccessibleName(QString::fromLatin1(name));
}

} // namespace vtl
