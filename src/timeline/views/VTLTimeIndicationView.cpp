#include "timeline/views/VTLTimeIndicationView.h"

#include <QPainter>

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
    QPainter(this).fillRect(rect(), red);
}

} // namespace vtl
