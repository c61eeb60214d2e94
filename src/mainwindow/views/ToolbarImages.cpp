/*
 * Draws the window's pictures in code, so no image files are loaded here. toolbarPicture picks the
 * drawing by name, and the icon, the ImageRef and the turned arrows are all made from its result.
 * The resize sheet's eight arrows come from two drawings, each turned in quarter steps.
 */
#include "mainwindow/views/ToolbarImages.h"

#include "platform/graphics/Bitmap.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>
#include <cstring>

namespace vtl {

namespace {

// The coordinates in the drawings below are written for this 40 by 40 square and do not scale with
// it.
constexpr int pictureSide = 40; // drawn at twice the shown size

// The straight arrow has its tip at the top (20, 6) and a shaft 8 wide; the diagonal one has its
// tip at the upper right (33, 7). closeSubpath draws the last edge back to the tip.
QPainterPath arrowPath(bool diagonal) {
    QPainterPath path;
    if (!diagonal) {
        path.moveTo(20, 6);
        path.lineTo(32, 20);
        path.lineTo(24, 20);
        path.lineTo(24, 34);
        path.lineTo(16, 34);
        path.lineTo(16, 20);
        path.lineTo(8, 20);
    } else {
        path.moveTo(33, 7);
        path.lineTo(31, 25);
        path.lineTo(25, 19);
        path.lineTo(12, 32);
        path.lineTo(8, 28);
        path.lineTo(21, 15);
        path.lineTo(15, 9);
    }
    path.closeSubpath();
    return path;
}

} // namespace

// The name must not be null, as strcmp reads it. An unknown name matches no branch and leaves a
// fully transparent 40 by 40 picture, not a null one.
QImage toolbarPicture(const char* name) {
    QImage picture(pictureSide, pictureSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before anything is drawn.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(70, 70, 70);
    p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Shapes are outlines by default; branches that need a solid part set the ink brush just
    // before drawing it.
    p.setBrush(Qt::NoBrush);
    auto is = [name](const char* other) { return std::strcmp(name, other) == 0; };
    if (is("Toolbar_Snippets")) {
        p.drawRoundedRect(QRectF(7, 9, 18, 14), 3, 3);
        p.drawRoundedRect(QRectF(15, 17, 18, 14), 3, 3);
    } else if (is("Toolbar_Video_Library")) {
        p.drawRect(QRectF(6, 10, 28, 20));
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(17, 15), QPointF(25, 20), QPointF(17, 25)}));
    } else if (is("Toolbar_Pictures_Library")) {
        p.drawRect(QRectF(6, 9, 28, 22));
        p.drawPolyline(
            QPolygonF({QPointF(8, 29), QPointF(17, 18), QPointF(23, 25), QPointF(27, 21), QPointF(33, 29)}));
        p.drawEllipse(QPointF(27, 14), 2, 2);
    } else if (is("Toolbar_Text")) {
        QFont font = p.font();
        font.setPixelSize(26);
        font.setBold(true);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(0, 0, pictureSide, pictureSide), Qt::AlignCenter, QStringLiteral("T"));
    } else if (is("Toolbar_Speech")) {
        p.drawEllipse(QRectF(6, 8, 28, 18));
        p.drawLine(QPointF(14, 25), QPointF(10, 32));
    } else if (is("Toolbar_Video_Effects")) {
        p.drawLine(QPointF(10, 30), QPointF(26, 14));
        p.drawLine(QPointF(28, 8), QPointF(28, 12));
        p.drawLine(QPointF(26, 10), QPointF(30, 10));
        p.drawLine(QPointF(12, 10), QPointF(16, 10));
        p.drawLine(QPointF(14, 8), QPointF(14, 12));
    } else if (is("Toolbar_Audio_Effects")) {
        for (int i = 0; i < 5; ++i) {
            // Odd bars are taller and all grow with i: the heights are 10, 22, 14, 26 and 18, each
            // centred on y = 20.
            const double height = (i % 2 ? 20 : 10) + i * 2;
            p.drawLine(QPointF(10 + i * 5, 20 - height / 2), QPointF(10 + i * 5, 20 + height / 2));
        }
    } else if (is("Toolbar_Animations")) {
        p.drawEllipse(QPointF(26, 20), 7, 7);
        p.drawLine(QPointF(6, 16), QPointF(16, 16));
        p.drawLine(QPointF(8, 24), QPointF(16, 24));
    } else if (is("Toolbar_Mic")) {
        p.drawRoundedRect(QRectF(15, 6, 10, 18), 5, 5);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 180 and spanning 180 gives the lower half, whose lowest point (20, 30) is
        // where the stem begins.
        p.drawArc(QRectF(10, 12, 20, 18), 180 * 16, 180 * 16);
        p.drawLine(QPointF(20, 30), QPointF(20, 35));
    } else if (is("Toolbar_Export")) {
        p.drawPolyline(QPolygonF({QPointF(12, 16), QPointF(8, 16), QPointF(8, 34), QPointF(32, 34),
                                  QPointF(32, 16), QPointF(28, 16)}));
        p.drawLine(QPointF(20, 6), QPointF(20, 26));
        p.drawPolyline(QPolygonF({QPointF(14, 12), QPointF(20, 6), QPointF(26, 12)}));
    } else if (is("Toolbar_Shape")) {
        p.drawRect(QRectF(6, 14, 16, 16));
        p.drawEllipse(QRectF(16, 8, 18, 18));
    } else if (is("Toolbar_Align")) {
        p.drawLine(QPointF(8, 6), QPointF(8, 34));
        p.setBrush(ink);
        p.drawRect(QRectF(12, 10, 20, 7));
        p.drawRect(QRectF(12, 23, 12, 7));
    } else if (is("ArrowUp") || is("ArrowDiagonal")) {
        // The arrows are filled without an outline, so they keep the exact size of their path.
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(arrowPath(is("ArrowDiagonal")));
    }
    return picture;
}

QIcon toolbarIcon(const char* name) {
    QPixmap pixmap = QPixmap::fromImage(toolbarPicture(name));
    // With two pixels to a point, the 40 pixel picture is shown 20 points wide.
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

ImageRef toolbarImageRef(const char* name) {
    const QImage picture = toolbarPicture(name);
    // Rows are copied one at a time because the two images may pad their rows differently; each
    // copy moves 40 * 4 = 160 bytes of pixels.
    auto bitmap = std::make_shared<Bitmap>(picture.width(), picture.height());
    // Both are premultiplied BGRA in memory, rows top first.
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(bitmap->data() + std::size_t(y) * bitmap->bytesPerRow(), picture.constScanLine(y),
                    std::size_t(picture.width()) * 4);
    return Image::withBitmap(bitmap);
}

// Quarter turns keep the 40 by 40 size; at other angles transformed() enlarges the image to hold
// the turned corners.
QImage rotatedArrowPicture(const char* name, int degrees) {
    // Counter-clockwise on screen: Qt turns clockwise for positive angles.
    return toolbarPicture(name).transformed(QTransform().rotate(-degrees), Qt::SmoothTransformation);
}

// Degrees count counter-clockwise from the drawn direction: Up turned by 90 points left and by 270
// right, while UpRight turned by 90 points up and left.
QImage resizeArrowPicture(ResizeArrow arrow) {
    switch (arrow) {
    case ResizeArrow::None:
        break;
    case ResizeArrow::Up:
        return rotatedArrowPicture("ArrowUp", 0);
    case ResizeArrow::Left:
        return rotatedArrowPicture("ArrowUp", 90);
    case ResizeArrow::Down:
        return rotatedArrowPicture("ArrowUp", 180);
    case ResizeArrow::Right:
        return rotatedArrowPicture("ArrowUp", 270);
    case ResizeArrow::UpRight:
        return rotatedArrowPicture("ArrowDiagonal", 0);
    case ResizeArrow::UpLeft:
        return rotatedArrowPicture("ArrowDiagonal", 90);
    case ResizeArrow::DownLeft:
        return rotatedArrowPicture("ArrowDiagonal", 180);
    case ResizeArrow::DownRight:
        return rotatedArrowPicture("ArrowDiagonal", 270);
    }
    // Reached for None, and for a value outside the enum.
    return QImage();
}

} // namespace vtl
