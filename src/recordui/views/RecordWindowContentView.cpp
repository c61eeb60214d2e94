#include "recordui/views/RecordWindowContentView.h"

#include "platform/ui/WindowMove.h"

#include <QWindow>
#include <utility>

namespace vtl {

RecordWindowContentView::RecordWindowContentView(std::function<void()> didResize)
    : View(Rect(0, 0, 650, 320))
    , didResize_(std::move(didResize)) {}

void RecordWindowContentView::mouseDown(const MouseEvent&) {
    moveAsked_ = beginWindowMoveWhileHeld(window()->windowHandle());
}

void RecordWindowContentView::mouseUp(const MouseEvent&) {
    // The release came here, not to the window manager: a quick click beat its start of the move.
    if (std::exchange(moveAsked_, false)) cancelWindowMove(window()->windowHandle());
}

void RecordWindowContentView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    if (didResize_) didResize_();
}

} // namespace vtl
