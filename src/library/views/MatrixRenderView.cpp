/*
 * Draws a vertically scrolling grid of effect pictures with a name under each, animates the one
 * under the pointer, and reports clicks or begins drags. A worker made in setRenderers delivers a
 * still for a cell, or a hover frame on request, through frameArrived, which stores it and marks
 * the picture for repainting. Pointer moves feed hover_, whose state decides whether timer_ runs;
 * each tick asks the worker for a frame at the current progress. Grid geometry is in content
 * coordinates, and the scroll bar's value is subtracted for drawing and added for hit testing.
 */
#include "library/views/MatrixRenderView.h"

#include "library/EffectPreviewWorker.h"
#include "library/LibraryEffectApplying.h"
#include "library/MatrixFilterRenderer.h"
#include "library/views/LibraryEffectDrag.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

const QColor waitingGrey(MatrixFilterRenderer::backgroundGrey, MatrixFilterRenderer::backgroundGrey,
                         MatrixFilterRenderer::backgroundGrey);

// Rounds position and size separately, so the size does not depend on where the rectangle sits: a
// width of 100.4 gives 100 at any offset.
QRect qtRect(const Rect& rect) {
    return QRect(int(std::lround(rect.minX())), int(std::lround(rect.minY())), int(std::lround(rect.width())),
                 int(std::lround(rect.height())));
}

// A view of the worker's pixels that keeps them alive as long as Qt needs them.
QImage imageOf(const BitmapImage& bitmap, qreal devicePixelRatio) {
    // An empty bitmap becomes a null QImage, which the painting code takes as "not there yet" and
    // fills with grey.
    if (bitmap.isEmpty()) return QImage();
    // QImage does not own a buffer handed to it, so a heap copy of the bitmap travels along and
    // the cleanup function deletes it when the last QImage sharing the buffer goes.
    auto* kept = new BitmapImage(bitmap);
    QImage image(
        kept->data(), int(kept->width()), int(kept->height()), qsizetype(kept->bytesPerRow()),
        QImage::Format_ARGB32_Premultiplied, [](void* info) { delete static_cast<BitmapImage*>(info); },
        kept);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

} // namespace

MatrixRenderView::MatrixRenderView(QWidget* parent)
    : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Hover needs moves without a pressed button, which Qt reports only with tracking on; those
    // over the cells go to the viewport, so it needs its own setting.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QFont labelFont = font();
    labelFont.setPixelSize(fontPixelSize);
    setFont(labelFont);
    // Whole milliseconds by integer division: 30 ticks a second would give 33.
    timer_.setInterval(1000 / ticksPerSecond);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { animateOneStep(); });
}

MatrixRenderView::~MatrixRenderView() {
    timer_.stop();
    // The worker's callback captures this, so the worker must end while the members it reaches
    // still exist.
    worker_.reset();
}

void MatrixRenderView::setRenderers(std::vector<std::shared_ptr<MatrixRenderingDelegate>> renderers,
                                    BitmapImage selectionPicture, Size finalSize) {
    // The old worker shares the renderers, so it is ended before they are renumbered and before
    // the list and stills_ its frames index are replaced.
    cancelPreviews();
    stopAnimating();
    hover_ = MatrixHoverAnimation();
    hoverFrameIndex_ = -1;
    hoverFrame_ = QImage();
    renderers_ = std::move(renderers);
    for (std::size_t i = 0; i < renderers_.size(); ++i)
        renderers_[i]->setIndex(i);
    // A null still means the cell is waiting. The list keeps the length of renderers_, which lets
    // frameArrived check an index against either.
    stills_.assign(renderers_.size(), QImage());
    stillsReady_ = 0;
    layout_.numberOfItems = renderers_.size();
    recomputeRowsAndColumns();
    // Without a worker the grid still lays out and scrolls, its cells stay grey, and
    // animateOneStep asks for nothing.
    if (renderers_.empty() || selectionPicture.isEmpty()) return;
    // The worker gets its picture size once, here. After a later setItemWidth, drawImage scales
    // the frames to the new cell.
    const QSize pixels = pictureSizePixels();
    worker_ = std::make_unique<EffectPreviewWorker>(
        renderers_, PreviewPictureSize{pixels.width(), pixels.height()},
        [this](EffectPreviewFrame frame) { frameArrived(std::move(frame)); });
    worker_->start(std::move(selectionPicture), finalSize);
}

void MatrixRenderView::setItemWidth(int width) {
    layout_.itemWidth = std::max(11, width);
    recomputeRowsAndColumns();
}

MatrixRenderingDelegate* MatrixRenderView::rendererAtIndex(long index) const {
    if (index < 0 || std::size_t(index) >= renderers_.size()) return nullptr;
    return renderers_[std::size_t(index)].get();
}

// Cell geometry times the device pixel ratio, at least one pixel each way: a picture 90 wide at
// ratio 1.5 is rendered 135 wide.
QSize MatrixRenderView::pictureSizePixels() const {
    const Rect picture =
        MatrixGridLayout::pictureRectInCell(Rect(0, 0, layout_.itemWidth, layout_.itemHeight()));
    const qreal ratio = devicePixelRatioF();
    return QSize(std::max(1, int(std::lround(picture.width() * ratio))),
                 std::max(1, int(std::lround(picture.height() * ratio))));
}

void MatrixRenderView::cancelPreviews() {
    // Joins the worker: at most the draw under way is waited for.
    worker_.reset();
}

// --- Geometry

void MatrixRenderView::recomputeRowsAndColumns() {
    layout_.recompute(viewport()->width());
    const int needed = int(std::ceil(layout_.neededHeight()));
    const int visible = viewport()->height();
    // Content 1000 high in a viewport of 400 scrolls from 0 to 600; content that fits gives 0 to
    // 0. A new range can show or hide the bar, which changes the viewport's width and leads back
    // here through resizeEvent.
    verticalScrollBar()->setRange(0, std::max(0, needed - visible));
    verticalScrollBar()->setPageStep(std::max(1, visible));
    verticalScrollBar()->setSingleStep(std::max(1, layout_.itemHeight() / 4));
    viewport()->update();
}

QRect MatrixRenderView::viewportRectForIndex(long index) const {
    if (index < 0) return QRect();
    return qtRect(layout_.rectForIndex(std::size_t(index))).translated(0, -verticalScrollBar()->value());
}

long MatrixRenderView::indexAtViewportPoint(QPoint point) const {
    // The reverse of viewportRectForIndex: at scroll value 120, a point at y 30 is looked up at
    // content y 150. Only y shifts, as the grid does not scroll sideways.
    return layout_.indexFromPoint(Point{double(point.x()), double(point.y() + verticalScrollBar()->value())});
}

void MatrixRenderView::setNeedsDisplayAtIndex(long index) {
    if (index < 0 || std::size_t(index) >= renderers_.size()) return;
    const Rect cell = layout_.rectForIndex(std::size_t(index));
    viewport()->update(
        qtRect(MatrixGridLayout::pictureRectInCell(cell)).translated(0, -verticalScrollBar()->value()));
}

void MatrixRenderView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    recomputeRowsAndColumns();
}

// Painting reads the scroll bar's value afresh, so a repaint is all a scroll needs.
void MatrixRenderView::scrollContentsBy(int, int) {
    viewport()->update();
}

// --- Pictures

void MatrixRenderView::frameArrived(EffectPreviewFrame frame) {
    if (frame.index >= renderers_.size()) return;
    const long index = long(frame.index);
    QImage image = imageOf(frame.image, devicePixelRatioF());
    if (frame.progress) {
        // A frame for a cell the pointer has left stays unseen.
        if (index != hover_.currentlyAnimatingIndex()) return;
        hoverFrameIndex_ = index;
        hoverFrame_ = std::move(image);
        ++hoverFramesShown_;
    } else {
        // Counts only a cell that had no picture; replacing a still leaves the count alone.
        if (stills_[frame.index].isNull()) ++stillsReady_;
        stills_[frame.index] = std::move(image);
    }
    setNeedsDisplayAtIndex(index);
}

QImage MatrixRenderView::shownImageAtIndex(long index) const {
    if (index < 0 || std::size_t(index) >= stills_.size()) return QImage();
    // The view holds a single hover frame, so it must belong to this cell and the cell must still
    // be the animating one; otherwise the still is shown, which may be null.
    if (index == hoverFrameIndex_ && index == hover_.currentlyAnimatingIndex() && !hoverFrame_.isNull())
        return hoverFrame_;
    return stills_[std::size_t(index)];
}

void MatrixRenderView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int offset = verticalScrollBar()->value();
    // Into content coordinates, so only cells meeting the exposed part are drawn: at scroll value
    // 120, viewport rows 0 to 300 are content rows 120 to 420.
    const QRect exposed = event->rect().translated(0, offset);
    const QFontMetrics metrics(font());
    painter.setFont(font());
    painter.setPen(Qt::black);
    for (std::size_t index :
         layout_.indexesMeeting(Rect(exposed.x(), exposed.y(), exposed.width(), exposed.height()))) {
        const Rect cell = layout_.rectForIndex(index).offsetBy(0, -offset);
        const QRect picture = qtRect(MatrixGridLayout::pictureRectInCell(cell));
        const QImage shown = shownImageAtIndex(long(index));
        if (shown.isNull())
            painter.fillRect(picture, waitingGrey);
        else
            painter.drawImage(picture, shown);
        const Rect label = MatrixGridLayout::labelRectInCell(cell);
        const QString name = QString::fromStdString(renderers_[index]->filterDisplayName());
        const int width = int(label.width());
        const QString elided = metrics.elidedText(name, Qt::ElideMiddle, width);
        // Centred on the label rectangle; a name that had to be shortened starts at its left edge.
        const QRectF textRect(label.minX(), label.midY() - metrics.height() * 0.5, label.width(),
                              metrics.height());
        const Qt::Alignment horizontal = elided == name ? Qt::AlignHCenter : Qt::AlignLeft;
        painter.drawText(textRect, int(horizontal | Qt::AlignVCenter), elided);
    }
}

// --- Hover animation

void MatrixRenderView::applyHoverChange(const MatrixHoverAnimation::Change& change) {
    if (change.invalidateOld >= 0) {
        // Dropping the frame returns the left cell to its still and keeps an old frame from
        // flashing up when the pointer comes back.
        if (hoverFrameIndex_ == change.invalidateOld) {
            hoverFrameIndex_ = -1;
            hoverFrame_ = QImage();
        }
        setNeedsDisplayAtIndex(change.invalidateOld);
    }
    // Starting an active QTimer restarts its interval. This runs on every hover move, so without
    // the check a steadily moving pointer would keep putting the next tick off.
    if (hover_.timerRunning() && !timer_.isActive())
        timer_.start();
    else if (!hover_.timerRunning())
        timer_.stop();
}

void MatrixRenderView::startPreviewForRendererAtIndex(long index) {
    applyHoverChange(hover_.startPreview(index, renderers_.size()));
}

void MatrixRenderView::stopAnimating() {
    hover_.stopAnimating();
    timer_.stop();
}

void MatrixRenderView::animateOneStep() {
    const long index = hover_.animateOneStep();
    if (index < 0 || !worker_) return;
    worker_->requestHoverFrame(std::size_t(index), hover_.currentProgress());
}

// --- Mouse

bool MatrixRenderView::viewportEvent(QEvent* event) {
    // Leaving the viewport is reported to the viewport, whose events pass through here; leaveEvent
    // hears only of the outer widget.
    if (event->type() == QEvent::Leave) stopAnimating();
    return QAbstractScrollArea::viewportEvent(event);
}

void MatrixRenderView::leaveEvent(QEvent* event) {
    stopAnimating();
    QAbstractScrollArea::leaveEvent(event);
}

void MatrixRenderView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    pressed_ = true;
    hasStartedDrag_ = false;
    pressPoint_ = event->position().toPoint();
    pressedIndex_ = indexAtViewportPoint(pressPoint_);
    event->accept();
}

void MatrixRenderView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // The button state is checked too, so a pressed_ left set by a release that never arrived here
    // does not block hovering.
    if (pressed_ && (event->buttons() & Qt::LeftButton)) {
        // Distance is horizontal plus vertical: with a start distance of 10, a move of 6 across
        // and 4 down begins the drag. The flag is set first, so further moves begin no second one
        // and the release is no click.
        if (!hasStartedDrag_ &&
            (point - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
            hasStartedDrag_ = true;
            beginDrag(pressedIndex_);
        }
        return;
    }
    if (!viewport()->rect().contains(point)) return;
    startPreviewForRendererAtIndex(indexAtViewportPoint(point));
}

void MatrixRenderView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QAbstractScrollArea::mouseReleaseEvent(event);
    pressed_ = false;
    const long index = indexAtViewportPoint(event->position().toPoint());
    // A click: pressed and released on the same cell, no drag begun. Beside the items nothing.
    if (hasStartedDrag_ || index != pressedIndex_ || !rendererAtIndex(index)) return;
    // Set before the action runs, so the action can read which cell was clicked.
    clickedIndex_ = index;
    // The action may close the popover and let go of the target while it runs.
    const std::function<void(MatrixRenderView&)> action = action_;
    if (action) action(*this);
}

void MatrixRenderView::beginDrag(long index) {
    MatrixRenderingDelegate* renderer = rendererAtIndex(index);
    if (!renderer) return;
    const int side = layout_.itemWidth;
    const qreal ratio = devicePixelRatioF();
    // A square of the item width in device pixels: 120 at ratio 1.5 gives 180. With the ratio set
    // on the pixmap, the painting below uses the same logical coordinates as the grid.
    QPixmap pixmap(QSize(int(side * ratio), int(side * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the drag.
        QPainter painter(&pixmap);
        const QRect picture =
            qtRect(MatrixGridLayout::pictureRectInCell(Rect(0, 0, side, layout_.itemHeight())));
        const QImage shown = shownImageAtIndex(index);
        if (shown.isNull())
            painter.fillRect(picture, waitingGrey);
        else
            painter.drawImage(picture, shown);
    }
    // The pixmap's origin stands for the cell's corner, so the picture stays under the pointer as
    // it was pressed: a press at (130, 90) in a cell at (100, 40) gives (30, 50).
    const QPoint hotSpot = pressPoint_ - viewportRectForIndex(index).topLeft();
    // Stopped only after the picture is drawn, so the drag can show the hover frame.
    stopAnimating();
    startLibraryEffectDrag(makeLibraryEffectDragData(videoEffectDragType, renderer->dragDictionary()), pixmap,
                           hotSpot);
}

} // namespace vtl
