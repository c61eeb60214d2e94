/*
 * Keeps a two-pane splitter's divider within the limits set by the constrain functions, and draws
 * and drags a thin divider with a wider grab area. A drag goes from the handle's mouse events
 * through moveSplitter to the splitterMoved signal, where holdLimits puts an out-of-range divider
 * back. A resize ends in the same check. The handle asks the split view for its colour at each
 * paint, so a change of window activation has to repaint the handles.
 */
#include "mainwindow/views/CompositionMainWindowSplitView.h"

#include "mainwindow/MainWindowSplits.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace vtl {

CompositionMainWindowSplitView::CompositionMainWindowSplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
    setHandleWidth(int(splits::dividerThickness));
    // Without this a drag past a pane's minimum size could collapse the pane to zero.
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, [this](int, int) { holdLimits(); });
}

int CompositionMainWindowSplitView::constrainedPosition(int proposed) const {
    // A vertical splitter stacks its panes, so height is what they share. The handle's own
    // thickness is taken off first because neither pane gets it.
    if (orientation() == Qt::Vertical)
        return int(std::lround(constrainPreviewTimelineSplit(proposed, height() - handleWidth())));
    return int(std::lround(constrainInspectorSplit(proposed, width() - handleWidth())));
}

int CompositionMainWindowSplitView::dividerPosition() const {
    const QList<int> extents = sizes();
    return extents.isEmpty() ? 0 : extents.front();
}

void CompositionMainWindowSplitView::moveDivider(int proposed) {
    if (count() < 2) return;
    const int total = (orientation() == Qt::Vertical ? height() : width()) - handleWidth();
    const int position = std::clamp(constrainedPosition(proposed), 0, std::max(total, 0));
    setSizes({position, total - position});
}

void CompositionMainWindowSplitView::holdLimits() {
    if (holding_ || count() < 2) return;
    const int position = dividerPosition();
    // A divider already within the limits is left alone, so ordinary drags and resizes cause no
    // second layout.
    if (constrainedPosition(position) == position) return;
    // While moveDivider sets the sizes, a nested call to holdLimits returns at once instead of
    // correcting again.
    holding_ = true;
    moveDivider(position);
    holding_ = false;
}

QColor CompositionMainWindowSplitView::dividerColour() const {
    const QWidget* shown = window();
    const int grey =
        shown && shown->isActiveWindow() ? splits::activeDividerGrey : splits::inactiveDividerGrey;
    return QColor(grey, grey, grey);
}

QSplitterHandle* CompositionMainWindowSplitView::createHandle() {
    return new CompositionMainWindowSplitHandle(orientation(), this);
}

void CompositionMainWindowSplitView::resizeEvent(QResizeEvent* event) {
    // The base class lays out the panes first; holdLimits then reads the sizes that came out of
    // it.
    QSplitter::resizeEvent(event);
    holdLimits();
}

void CompositionMainWindowSplitView::changeEvent(QEvent* event) {
    QSplitter::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        for (int i = 0; i < count(); ++i)
            if (QSplitterHandle* divider = handle(i)) divider->update();
}

CompositionMainWindowSplitHandle::CompositionMainWindowSplitHandle(Qt::Orientation orientation,
                                                                   CompositionMainWindowSplitView* parent)
    : QSplitterHandle(orientation, parent) {}

namespace {
constexpr int dividerGrabMargin = 2;
}

void CompositionMainWindowSplitHandle::resizeEvent(QResizeEvent* event) {
    QSplitterHandle::resizeEvent(event);
    const bool across = orientation() == Qt::Horizontal;
    const int thickness = across ? width() : height();
    // The splitter lays the divider out one point thick; it then reaches over the panes' edges.
    if (thickness != int(splits::dividerThickness)) return;
    const QRect laid = geometry();
    // This calls resizeEvent again with the widened handle, where the thickness test above ends
    // the recursion. A handle 1 point wide becomes 1 + 2 + 2 = 5.
    setGeometry(across ? laid.adjusted(-dividerGrabMargin, 0, dividerGrabMargin, 0)
                       : laid.adjusted(0, -dividerGrabMargin, 0, dividerGrabMargin));
    // The widened handle overlaps both panes and must lie above them to get the mouse there.
    raise();
}

void CompositionMainWindowSplitHandle::mousePressEvent(QMouseEvent* event) {
    const int thickness = orientation() == Qt::Horizontal ? width() : height();
    const int margin = thickness > int(splits::dividerThickness) ? dividerGrabMargin : 0;
    // Counted from the drawn line, not the widened edge: a press at 3 in a 5-point handle gives 3
    // - 2 = 1. Otherwise the line would jump by the margin when the drag starts.
    pressOffset_ = along(event->position().toPoint()) - margin;
    QSplitterHandle::mousePressEvent(event);
}

void CompositionMainWindowSplitHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QSplitterHandle::mouseMoveEvent(event);
        return;
    }
    moveSplitter(along(splitter()->mapFromGlobal(event->globalPosition().toPoint())) - pressOffset_);
}

void CompositionMainWindowSplitHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool across = orientation() == Qt::Horizontal;
    const int thickness = across ? width() : height();
    const int line = int(splits::dividerThickness);
    const int offset = thickness > line ? dividerGrabMargin : 0;
    const QRect drawn = across ? QRect(offset, 0, line, height()) : QRect(0, offset, width(), line);
    painter.fillRect(drawn, static_cast<CompositionMainWindowSplitView*>(splitter())->dividerColour());
}

} // namespace vtl
