#include "recordui/views/RecordWindowContentView.h"

#include <QWindow>

namespace vtl {

RecordWindowContentView::RecordWindowContentView(std::function<void()> didResize)
    : View(Rect(0, 0, 650, 320))
    , didResize_(std::move(didResize)) {}

void RecordWindowContentView::mouseDown(const MouseEvent&) {
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
}

void RecordWindowContentView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    if (didResize_) didResize_();
}

} // namespace vtl
