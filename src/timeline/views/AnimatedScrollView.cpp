#include "timeline/views/AnimatedScrollView.h"

#include "platform/ui/ClippedPaintStyle.h"

#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

namespace vtl {

namespace {

// One wheel notch over the timeline with Ctrl held stands for a pinch of this magnification.
constexpr double magnificationPerNotch = 0.5;

} // namespace

AnimatedScrollView::AnimatedScrollView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent)
    , glide_([this] { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }) {
    clock_.start();
    setObjectName("sequencerScrollView");
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    setBackgroundBrush(QColor(230, 230, 230));
    // The view fills what it repaints with that grey before the clips: the viewport's own fill
    // beneath it (a whole repaint at every step of a window's resize) would be painted over.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    viewport()->grabGesture(Qt::PinchGesture);
    glideTimer_.setInterval(static_cast<int>(glideStepIntervalSeconds * 1000));
    connect(&glideTimer_, &QTimer::timeout, this, [this] { glideStep(); });
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        // Repainted with every step of a window's resize: drawn without waking the raster
        // engine's threads.
        bar->setStyle(&ClippedPaintStyle::shared());
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (handlers_.scrolled) handlers_.scrolled();
        });
        // The scroll area lays itself out again on a queued call after every change of a bar's
        // range, which each step of a window's resize makes, and raises both bars there: the view
        // and its bars were painted twice a step. Its layout depends on the ranges only through
        // which bars show, so it is redone only when that changes.
        disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));
        connect(
            bar, &QScrollBar::rangeChanged, this, [this] { layOutIfBarsChange(); }, Qt::QueuedConnection);
    }
}

AnimatedScrollView::~AnimatedScrollView() {
    stopGlide();
}

Rect AnimatedScrollView::visibleRect() const {
    const QPointF origin = mapToScene(QPoint(0, 0));
    return Rect{origin.x(), origin.y(), static_cast<double>(viewport()->width()),
                static_cast<double>(viewport()->height())};
}

void AnimatedScrollView::scrollTo(Point point) {
    // A scroll the program makes is no move of the pointer: Qt would replay the last mouse event
    // into the scene at once, and a gesture whose step scrolled (a trim moves the playhead, which
    // the view follows) would take that as its next step inside the one that caused it, each step
    // scrolling further. The next real move of the pointer shows what lies under it.
    const bool interactive = isInteractive();
    setInteractive(false);
    // The scene starts at 0, so the bars' values are the visible origin.
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(point.x)));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(point.y)));
    setInteractive(interactive);
}

void AnimatedScrollView::glideToRect(const Rect& rect) {
    const QRectF scene = sceneRect();
    const Rect visible = visibleRect();
    if (glide_.startToRect(rect, visible, visible.size, Size{scene.width(), scene.height()}))
        glideTimer_.start();
}

void AnimatedScrollView::layOutIfBarsChange() {
    const auto shows = [](const QScrollBar& bar, Qt::ScrollBarPolicy policy) {
        if (policy == Qt::ScrollBarAlwaysOff) return false;
        return policy == Qt::ScrollBarAlwaysOn || bar.minimum() < bar.maximum();
    };
    const QScrollBar& h = *horizontalScrollBar();
    const QScrollBar& v = *verticalScrollBar();
    // A style whose bars come and go over the view lays them out by rules of its own.
    const bool transient = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
    if (!transient && shows(h, horizontalScrollBarPolicy()) == h.isVisibleTo(this) &&
        shows(v, verticalScrollBarPolicy()) == v.isVisibleTo(this))
        return;
    // Lays the bars and the viewport out again, the margins as they are.
    setViewportMargins(viewportMargins());
}

void AnimatedScrollView::stopGlide() {
    glide_.stop();
    glideTimer_.stop();
}

void AnimatedScrollView::glideStep() {
    const ScrollGlide::Step step = glide_.step();
    scrollTo(step.position);
    if (step.finished) glideTimer_.stop();
}

void AnimatedScrollView::setUserScrollingLocked(bool locked) {
    locked_ = locked;
    // Disabled bars still follow the programmatic scrolling of the playhead.
    horizontalScrollBar()->setEnabled(!locked);
    verticalScrollBar()->setEnabled(!locked);
}

void AnimatedScrollView::wheelEvent(QWheelEvent* event) {
    stopGlide();
    if (event->modifiers() & Qt::ControlModifier) {
        event->accept();
        const double notches = event->angleDelta().y() / 120.0;
        if (notches != 0 && handlers_.magnify) handlers_.magnify(notches * magnificationPerNotch);
        return;
    }
    if (locked_) {
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

bool AnimatedScrollView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            if (handlers_.magnify) handlers_.magnify(gesture->value());
            event->accept();
            return true;
        }
    }
    // The scroll bars' arrows and the keyboard reach the view through here too.
    if (locked_ && (event->type() == QEvent::KeyPress)) return true;
    return QGraphicsView::viewportEvent(event);
}

void AnimatedScrollView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    if (handlers_.resized) handlers_.resized();
}

void AnimatedScrollView::hideEvent(QHideEvent* event) {
    stopGlide();
    if (handlers_.mouseLost) handlers_.mouseLost();
    QGraphicsView::hideEvent(event);
}

void AnimatedScrollView::focusOutEvent(QFocusEvent* event) {
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        if (handlers_.mouseLost) handlers_.mouseLost();
    QGraphicsView::focusOutEvent(event);
}

} // namespace vtl
