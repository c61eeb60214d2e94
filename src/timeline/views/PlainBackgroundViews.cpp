/*
 * Paints flat timeline backgrounds, each widget filling its area with one fixed colour.
 */
#include "timeline/views/SequencerBackgroundView.h"
#include "timeline/views/VTLSlightlyGrayView.h"
#include "timeline/views/VTLWhiteBackgroundView.h"
#include "timeline/views/WhiteLine.h"

#include <QPaintEvent>
#include <QPainter>

namespace vtl {

void SequencerBackgroundView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(230, 230, 230));
}

VTLWhiteBackgroundView::VTLWhiteBackgroundView(QWidget* parent)
    : QWidget(parent) {
    // Qt no longer erases the widget before painting, so paintEvent has to cover the whole exposed
    // area with an opaque colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VTLWhiteBackgroundView::paintEvent(QPaintEvent* event) {
    QPainter(this).fillRect(event->rect(), Qt::white);
}

void VTLSlightlyGrayView::paintEvent(QPaintEvent* event) {
    // Alpha 26 of 255 is about 0.1, which slightly darkens whatever lies beneath.
    QPainter(this).fillRect(event->rect(), QColor(0, 0, 0, 26));
}

void WhiteLine::paintEvent(QPaintEvent* event) {
    QPainter(this).fillRect(event->rect(), Qt::white);
}

} // namespace vtl
