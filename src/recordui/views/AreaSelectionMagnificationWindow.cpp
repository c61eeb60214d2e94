/*
 * Provides the see-through panel that carries the magnified picture and the details below it. The
 * constructor fixes the size and places both widgets, which become children of the window and are
 * destroyed with it. After that the window is just moved by setFrameOrigin and paints its own
 * background.
 */
#include "recordui/views/AreaSelectionMagnificationWindow.h"

#include "recordui/AreaSelectionMagnifier.h"
#include "recordui/views/AreaSelectionMagnificationView.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vtl {

namespace am = area_magnifier;

AreaSelectionMagnificationWindow::AreaSelectionMagnificationWindow(AreaSelectionMagnificationView* magnifier,
                                                                   QWidget* details)
    // It follows the pointer through the selection's drag: under the pointer, it must not take the
    // drag's events or the focus.
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
    , magnifier_(magnifier) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    const int detailsHeight = details ? details->sizeHint().height() : 0;
    const int side = int(am::viewSide + 2 * am::margin);
    // The extra 10 points become the gap between the picture and the details, since the details
    // are placed from the bottom edge up.
    resize(side, side + detailsHeight + 10);
    magnifier->setParent(this);
    magnifier->move(int(am::margin), int(am::margin));
    if (details) {
        details->setParent(this);
        details->setGeometry(int(am::margin), height() - int(am::margin) - detailsHeight, int(am::viewSide),
                             detailsHeight);
    }
}

// Qt places a window by its top edge with y running down. With a primary height of 1080, an origin
// y of 100 and a window 300 high, the top is at 680.
void AreaSelectionMagnificationWindow::setFrameOrigin(Point origin, double primaryHeight) {
    move(int(std::lround(origin.x)), int(std::lround(primaryHeight - origin.y - height())));
}

void AreaSelectionMagnificationWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode replaces the old pixels; blending a transparent colour over them would change
    // nothing. The panel itself is then blended normally, so its rounded corners stay clear.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()).adjusted(5, 5, -5, -5), 30, 30);
    painter.fillPath(background, QColor(51, 51, 51, 191));
    painter.strokePath(background, QPen(Qt::white, 2.0));
}

} // namespace vtl
