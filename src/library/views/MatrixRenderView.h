#pragma once
// The effect preview grid: a scrolling grid of cells, each the selection's picture under one
// renderer with the renderer's name below. The cell under the pointer animates on a 1/30 s timer;
// a click (press and release on one cell, no drag begun) reports the cell to the target; dragging
// a cell carries its effect as a video-effect drag. The pictures are drawn by the preview worker
// and painted here as they arrive: a cell waits in light grey. Owned by the popover's widget tree;
// the target is not owned.

#include "library/MatrixGridLayout.h"
#include "library/MatrixHoverAnimation.h"
#include "library/MatrixRenderingDelegate.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vtl {

class EffectPreviewWorker;
struct EffectPreviewFrame;

class MatrixRenderView : public QAbstractScrollArea {
public:
    static constexpr int ticksPerSecond = 30;
    static constexpr int fontPixelSize = 12;

    explicit MatrixRenderView(QWidget* parent = nullptr);
    ~MatrixRenderView() override;

    // Keeps the renderers and has the worker draw them for the picture (the selection's, scaled);
    // finalSize is the renderers' preview size.
    void setRenderers(std::vector<std::shared_ptr<MatrixRenderingDelegate>> renderers,
                      BitmapImage selectionPicture, Size finalSize);
    std::size_t numberOfItems() const { return renderers_.size(); }
    void setItemWidth(int width);
    const MatrixGridLayout& layout() const { return layout_; }

    // The click's receiver: called with the grid after clickedIndex is set.
    void setTarget(std::function<void(MatrixRenderView&)> action) { action_ = std::move(action); }
    long clickedIndex() const { return clickedIndex_; }
    // None for an index below 0 or beyond the list.
    MatrixRenderingDelegate* rendererAtIndex(long index) const;

    void startPreviewForRendererAtIndex(long index);
    void stopAnimating();
    // One tick of the hover animation (the timer's).
    void animateOneStep();
    bool isAnimating() const { return timer_.isActive(); }
    const MatrixHoverAnimation& hover() const { return hover_; }
    // The worker stops; nothing it still draws arrives.
    void cancelPreviews();

    // What is shown in a cell's picture rectangle: the hover frame or the still, null while
    // waiting.
    QImage shownImageAtIndex(long index) const;
    std::size_t stillsReady() const { return stillsReady_; }
    // Hover frames that reached their cell in time.
    std::size_t hoverFramesShown() const { return hoverFramesShown_; }
    // The cell's rectangle in the viewport.
    QRect viewportRectForIndex(long index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void recomputeRowsAndColumns();
    void setNeedsDisplayAtIndex(long index);
    void applyHoverChange(const MatrixHoverAnimation::Change& change);
    void frameArrived(EffectPreviewFrame frame);
    long indexAtViewportPoint(QPoint point) const;
    void beginDrag(long index);
    QSize pictureSizePixels() const;

    std::vector<std::shared_ptr<MatrixRenderingDelegate>> renderers_;
    std::unique_ptr<EffectPreviewWorker> worker_;
    MatrixGridLayout layout_;
    MatrixHoverAnimation hover_;
    QTimer timer_;
    std::vector<QImage> stills_;
    std::size_t stillsReady_ = 0;
    std::size_t hoverFramesShown_ = 0;
    long hoverFrameIndex_ = -1;
    QImage hoverFrame_;
    std::function<void(MatrixRenderView&)> action_;
    long clickedIndex_ = -1;
    long pressedIndex_ = -1;
    QPoint pressPoint_;
    bool pressed_ = false;
    bool hasStartedDrag_ = false;
};

} // namespace vtl
