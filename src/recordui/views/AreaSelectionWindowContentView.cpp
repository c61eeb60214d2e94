/*
 * Turns mouse events into changes of one rectangle and paints the result. A pointer position is
 * flipped from widget pixels to y-up view points and handed to the drag tracker; an accepted step
 * is copied into the selected rectangle, reported to the owner and repainted. Between drags the
 * same positions pick a cursor from zones cached for that rectangle, so whatever changes the
 * rectangle must also bring the zones up to date. The dash phase is separate state: it moves the
 * outlines without touching the rectangle.
 */
#include "recordui/views/AreaSelectionWindowContentView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vtl {

namespace as = area_selection;

namespace {

Qt::CursorShape cursorShape(AreaCursor cursor) {
    switch (cursor) {
    case AreaCursor::OpenHand:
        return Qt::OpenHandCursor;
    case AreaCursor::ClosedHand:
        return Qt::ClosedHandCursor;
    case AreaCursor::Crosshair:
        return Qt::CrossCursor;
    case AreaCursor::ResizeUpDown:
        return Qt::SizeVerCursor;
    case AreaCursor::ResizeLeftRight:
        return Qt::SizeHorCursor;
    case AreaCursor::None:
        break;
    }
    return Qt::ArrowCursor;
}

// White dashes, then black ones in the gaps; the phase moves both.
void strokeMarchingAnts(QPainter& painter, const QPainterPath& path, double width, float phase) {
    for (int pass = 0; pass < 2; ++pass) {
        QPen pen(pass == 0 ? Qt::white : Qt::black, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt measures dashes in pen widths.
        pen.setDashPattern({as::dashLength / width, as::dashLength / width});
        // The black pass starts one dash length later, half of the dash-plus-gap period, so its
        // dashes fall exactly into the white pass's gaps. Phase and shift are divided by the width
        // like the pattern, which keeps dashes equally long and fast on 1- and 2-wide outlines.
        pen.setDashOffset((phase + (pass == 0 ? 0 : as::dashLength)) / width);
        painter.strokePath(path, pen);
    }
}

QPainterPath outline(const QRectF& r) {
    QPainterPath path;
    path.addRect(r);
    return path;
}

} // namespace

AreaSelectionWindowContentView::AreaSelectionWindowContentView(QWidget* parent, const Rect& highlightFrame,
                                                               AreaSelectionContentViewOwner* owner)
    : QWidget(parent)
    , owner_(owner)
    , selectedRect_(highlightFrame) {
    // Without tracking, Qt delivers move events only while a button is held, and the cursor would
    // not change on hovering.
    setMouseTracking(true);
    // The zones have to be built here, because setSelectedRect returns early when it is given this
    // same rectangle.
    updateTrackingAreas();
}

Rect AreaSelectionWindowContentView::bounds() const {
    return Rect(0, 0, width(), height());
}

Point AreaSelectionWindowContentView::viewPoint(QPointF p) const {
    // In a view 1000 high, widget y 200 becomes view y 800.
    return Point{p.x(), height() - p.y()};
}

QRectF AreaSelectionWindowContentView::widgetRect(const Rect& r) const {
    // The widget's top edge comes from maxY: in a view 1000 high, a rectangle at y 100 with height
    // 300 has maxY 400 and starts at widget y 600.
    return QRectF(r.minX(), height() - r.maxY(), r.width(), r.height());
}

void AreaSelectionWindowContentView::setSelectedRect(const Rect& rect) {
    // The inspector hands the rectangle over on each refresh, so an unchanged one must cost no
    // repaint.
    if (rect == selectedRect_) return;
    selectedRect_ = rect;
    updateTrackingAreas();
    update();
}

void AreaSelectionWindowContentView::setShowActionTitleSafeAreas(bool show) {
    showSafeAreas_ = show;
    update();
}

void AreaSelectionWindowContentView::setActionSafeSize(Size actionSafe, Size titleSafe) {
    actionSafe_ = actionSafe;
    titleSafe_ = titleSafe;
    update();
}

void AreaSelectionWindowContentView::animateOneStep() {
    currentPhase_ = as::advanceDashPhase(currentPhase_);
    update(animationRegion());
}

QRegion AreaSelectionWindowContentView::animationRegion() const {
    // A band around each dashed outline; the rest of the view does not change with the phase.
    const auto band = [](const QRectF& r) {
        // The strip reaches 3 points to either side of the outline, enough for the 2-wide border.
        // A rectangle less than 6 points wide or high leaves an empty inner part, so nothing is
        // subtracted and all of it is repainted.
        return QRegion(r.adjusted(-3, -3, 3, 3).toAlignedRect()) - QRegion(r.adjusted(3, 3, -3, -3).toRect());
    };
    const Rect border = as::borderRect(selectedRect_);
    QRegion region = band(widgetRect(border));
    if (showSafeAreas_) {
        region += band(widgetRect(as::safeAreaRect(border, actionSafe_)));
        region += band(widgetRect(as::safeAreaRect(border, titleSafe_)));
    }
    return region;
}

void AreaSelectionWindowContentView::setBackdrop(QImage backdrop) {
    backdrop_ = std::move(backdrop);
    update();
}

void AreaSelectionWindowContentView::updateTrackingAreas() {
    zones_ = as::cursorZones(selectedRect_);
}

void AreaSelectionWindowContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF whole = rect();
    if (!backdrop_.isNull()) {
        painter.drawImage(whole, backdrop_);
    } else {
        // Source mode replaces the old pixels with transparent ones; blended with SourceOver, a
        // transparent fill would leave them as they were. The mode is put back because the dimming
        // below has to blend.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(whole, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const QRectF border = widgetRect(as::borderRect(selectedRect_));
    // Everything but the area: four plain rectangles fill faster than an even-odd path.
    const QRectF hole = border.intersected(whole);
    const QColor dim(128, 128, 128, 128);
    // The strips do not overlap, so the half-transparent grey is laid only once. With a hole from
    // x 100 to 400 and y 200 to 500 in a 1000 x 800 view they cover y 0-200, y 500-800, x 0-100
    // and x 400-1000. If the area misses the view, the hole is a null rectangle and the second
    // strip dims everything.
    painter.fillRect(QRectF(0, 0, whole.width(), hole.top()), dim);
    painter.fillRect(QRectF(0, hole.bottom(), whole.width(), whole.height() - hole.bottom()), dim);
    painter.fillRect(QRectF(0, hole.top(), hole.left(), hole.height()), dim);
    painter.fillRect(QRectF(hole.right(), hole.top(), whole.width() - hole.right(), hole.height()), dim);

    if (showSafeAreas_) {
        const Rect r = as::borderRect(selectedRect_);
        const QRectF action = widgetRect(as::safeAreaRect(r, actionSafe_));
        const QRectF title = widgetRect(as::safeAreaRect(r, titleSafe_));
        // With odd-even filling, the part inside both nested rectangles counts twice and stays
        // clear, which leaves a frame between them.
        QPainterPath actionBand;
        actionBand.setFillRule(Qt::OddEvenFill);
        actionBand.addRect(border);
        actionBand.addRect(action);
        painter.fillPath(actionBand, QColor(255, 0, 0, 128));
        QPainterPath titleBand;
        titleBand.setFillRule(Qt::OddEvenFill);
        titleBand.addRect(action);
        titleBand.addRect(title);
        painter.fillPath(titleBand, QColor(0, 255, 0, 128));
        strokeMarchingAnts(painter, outline(action), 1.0, currentPhase_);
        strokeMarchingAnts(painter, outline(title), 1.0, currentPhase_);
    }
    strokeMarchingAnts(painter, outline(border), 2.0, currentPhase_);

    // Round handles show only between drags. Moving the whole area shows squares at its corners
    // instead, and resizing shows neither.
    if (!drag_.isDragging()) {
        painter.setRenderHint(QPainter::Antialiasing);
        for (const Point& p : as::handlePoints(as::borderRect(selectedRect_))) {
            const QPointF centre(p.x, height() - p.y);
            painter.setPen(QPen(QColor(40, 40, 40), 1.5));
            painter.setBrush(Qt::white);
            painter.drawEllipse(centre, 5.5, 5.5);
        }
    } else if (drag_.clickedHandle() == AreaHandle::Inside) {
        painter.setPen(QPen(QColor(128, 128, 128), 1.0));
        painter.setBrush(Qt::NoBrush);
        const Rect& r = selectedRect_;
        const double half = as::movingSquareSide / 2;
        for (const Point& corner : {Point{r.minX(), r.minY()}, Point{r.maxX(), r.minY()},
                                    Point{r.maxX(), r.maxY()}, Point{r.minX(), r.maxY()}})
            painter.drawRect(widgetRect(
                Rect(corner.x - half, corner.y - half, as::movingSquareSide, as::movingSquareSide)));
    }
}

void AreaSelectionWindowContentView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const Point p = viewPoint(event->position());
    const AreaHandle handle = drag_.mouseDown(selectedRect_, p, !owner_ || owner_->allowsUserDefinedSize());
    update();
    // A press outside the area is not reported to the owner and leaves the cursor alone.
    if (handle == AreaHandle::Outside) return;
    if (owner_) {
        owner_->mouseDownInSelectionView(p);
        // The owner gets a first drag call with the press itself, before any movement. Only a move
        // passes the area along with the point.
        if (handle == AreaHandle::Inside)
            owner_->mouseDraggedInSelectionView(p, selectedRect_);
        else
            owner_->mouseDraggedInSelectionView(p);
    }
    setCursor(cursorShape(as::dragCursor(handle)));
}

void AreaSelectionWindowContentView::mouseMoveEvent(QMouseEvent* event) {
    const Point p = viewPoint(event->position());
    if (!drag_.isDragging()) {
        setCursor(cursorShape(as::cursorAt(zones_, p)));
        return;
    }
    const std::optional<double> ratio = owner_ ? owner_->lockedRatio() : std::nullopt;
    switch (drag_.mouseDragged(p, bounds(), ratio)) {
    case AreaSelectionDragTracker::StepResult::Ignored:
    case AreaSelectionDragTracker::StepResult::Refused:
        return;
    case AreaSelectionDragTracker::StepResult::LeftScreen:
        if (owner_) owner_->reselectDisplayWithPoint(event->globalPosition().toPoint());
        return;
    case AreaSelectionDragTracker::StepResult::Accepted:
        break;
    }
    // The rectangle is assigned directly, so the zones stay as they were until the release. It is
    // stored before the owner is told, so an owner that sends the same rectangle back through
    // setSelectedRect gets an early return.
    selectedRect_ = drag_.area();
    if (owner_) {
        owner_->selectedRectChanged(selectedRect_);
        if (drag_.clickedHandle() == AreaHandle::Inside)
            owner_->mouseDraggedInSelectionView(p, selectedRect_);
        else
            owner_->mouseDraggedInSelectionView(p);
    }
    update();
}

void AreaSelectionWindowContentView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !drag_.isDragging()) return;
    drag_.mouseUp();
    if (owner_) owner_->mouseUpInSelectionView();
    // The zones may still describe the rectangle from before the drag, so they are rebuilt before
    // the cursor is looked up in them.
    updateTrackingAreas();
    setCursor(cursorShape(as::cursorAt(zones_, viewPoint(event->position()))));
    update();
}

} // namespace vtl
