/*
 * Turns a Space press into one toggle of the quick-look preview.
 */
#include "library/views/VTLQuickLookTableView.h"

#include <QKeyEvent>

namespace vtl {

VTLQuickLookTableView::VTLQuickLookTableView(QWidget* parent)
    : QTableView(parent) {}

void VTLQuickLookTableView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        if (quickLookDelegate_) quickLookDelegate_->toggleQuickLook();
        event->accept();
        return;
    }
    // Only auto-repeats of a held Space get here; swallowing them keeps the preview from
    // flickering.
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace vtl
