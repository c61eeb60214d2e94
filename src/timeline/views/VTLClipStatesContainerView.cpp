#include "timeline/views/VTLClipStatesContainerView.h"

namespace vtl {

VTLClipStatesContainerView::VTLClipStatesContainerView(QGraphicsItem* parent)
    : QGraphicsObject(parent) {
    // Empty until the strips' own work fills them: never asked to paint.
    setFlag(QGraphicsItem::ItemHasNoContents);
    setAcceptedMouseButtons(Qt::NoButton);
}

void VTLClipStatesContainerView::setSize(QSizeF size) {
    if (size == size_) return;
    prepareGeometryChange();
    size_ = size;
    emit sizeChanged(size);
}

} // namespace vtl
