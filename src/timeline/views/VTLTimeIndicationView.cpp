#include "timeline/views/VTLTimeIndicationView.h"

#include "platform/ui/BandedPaintStyle.h"

#include <QPainter>
#include <algorithm>

namespace vtl {

VTLTimeIndicationView::VTLTimeIndicationView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(1, parent ? parent->height() : 0);
}

void VTLTimeIndicationView::setStrength(double alpha) {
    if (alpha == alpha_) return;
    alpha_ = alpha;
    update();
}

void VTLTimeIndicationView::paintEvent(QPaintEvent*) {
    QColor red(Qt::red);
    red.setAlphaF(static_cast<float>(alpha_));
    // In bands: a blend over the timeline's height would go to the raster engine's threads, which
    // each repaint of the window (every step of a resize) would wake and wait for.
    QPainter painter(this);
    for (int top = 0; top < height(); top += BandedPaintStyle::bandRows)
        painter.fillRect(QRect(0, top, width(), std::min(BandedPaintStyle::bandRows, height() - top)), red);
}

} // namespace vtl
