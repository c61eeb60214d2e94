#pragma once
// The composition window's split views: a one-point divider drawn in grey (lighter while the
// window is not active), and the pane limits held on every divider drag and every resize. The
// second pane (the timeline, the inspector) keeps its size when the window resizes. Owned by the
// window's widget tree.

#include <QSplitter>
#include <QSplitterHandle>

namespace vtl {

class CompositionMainWindowSplitView : public QSplitter {
    Q_OBJECT
public:
    // Vertical: the preview above the timeline. Horizontal: the left column beside the inspector.
    CompositionMainWindowSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The divider position (the first pane's extent) allowed for a proposed one.
    int constrainedPosition(int proposed) const;
    int dividerPosition() const;
    // Moves the divider as a drag would, within the limits.
    void moveDivider(int proposed);
    QColor dividerColour() const;

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void holdLimits();
    bool holding_ = false;
};

class CompositionMainWindowSplitHandle : public QSplitterHandle {
public:
    CompositionMainWindowSplitHandle(Qt::Orientation orientation, CompositionMainWindowSplitView* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The divider is drawn one point thick but grabs two more points on each side.
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int along(QPoint point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }
    // Where in the drawn line the drag took hold.
    int pressOffset_ = 0;
};

} // namespace vtl
