/*
 * Lays a tree of views with fractional frames, y up unless flipped, over Qt widgets and turns Qt's
 * events into the views' own calls. frame_ leads the geometry: setFrame() stores it,
 * applyGeometry() rounds it into the widget, and a size change runs down through the subviews'
 * autoresizing masks. One shared monitor judges the tracking areas of a whole window. Alpha, fades
 * and animations meet in presentationAlphaValue() and presentationLayerTransform(), which the
 * graphics effect reads while painting, so code that changes them calls updateLayerEffect()
 * afterwards. Callbacks may delete the view, hence the QPointer guards around several of them.
 */
#include "platform/ui/View.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/QtBridge.h"
#include "platform/ui/AnimationDelegate.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// Draws a view and its subviews with the layer's alpha and transform when either is not plain.
class LayerEffect : public QGraphicsEffect {
public:
    explicit LayerEffect(View* view)
        : QGraphicsEffect(view)
        , view_(view) {}

protected:
    void draw(QPainter* painter) override {
        const double alpha = std::clamp(view_->presentationAlphaValue(), 0.0, 1.0);
        const AffineTransform layer = view_->presentationLayerTransform();
        // A plain layer is painted directly, which spares the detour through a pixmap; a fully
        // transparent one below skips rendering altogether.
        if (alpha >= 1.0 && layer.isIdentity()) {
            drawSource(painter);
            return;
        }
        if (alpha <= 0.0) return;
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        // The layer transform is about the view's bottom-left corner with y up; the painter is y down.
        const double h = view_->height();
        // Maps y to h - y and is its own inverse, so flipping, applying the layer and flipping
        // back turns a y-up transform into a y-down one. With h = 100 and a translation of 10 up,
        // y 30 becomes 70, then 80, then 20: higher on the screen.
        const AffineTransform flip{1, 0, 0, -1, 0, h};
        const AffineTransform qtTransform = flip.concatenated(layer).concatenated(flip);
        painter->save();
        // Multiplied, not replaced, so an opacity already on the painter still counts: 0.5 on top
        // of 0.5 gives 0.25.
        painter->setOpacity(painter->opacity() * alpha);
        // The true argument combines the layer with the painter's present transform; replacing
        // that would lose the placement the painter came with.
        painter->setWorldTransform(qt::toQTransform(qtTransform), true);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    View* view_;
};

// Watches every window's pointer events and judges the tracking areas of the views in it, so an
// area fires whichever widget is under the pointer (areas belong to the window, not to the widget).
class TrackingMonitor : public QObject {
public:
    // The monitor is never deleted, so a view destroyed late during shutdown can still call
    // remove() on it.
    static TrackingMonitor& instance() {
        static auto* monitor = new TrackingMonitor; // lives as long as the application object
        return *monitor;
    }

    // A view is listed once however many areas it has. The filter is installed once, at the first
    // add() that finds an application object; an add() before that only records the view.
    void add(View* view) {
        if (std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
        if (!installed_ && qApp) {
            qApp->installEventFilter(this);
            installed_ = true;
        }
    }
    // Must run before a view dies, because the list holds plain pointers. Removing a view that is
    // not listed does nothing.
    void remove(View* view) { views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end()); }

    // Judges the areas of every view in the window for a pointer at a y-down window point, or
    // for a pointer outside the window when there is none.
    void judge(const QWidget* window, std::optional<QPointF> windowPoint, unsigned modifiers) {
        if (!window) return;
        // Collected before any owner is called: a callback may add, remove or delete views, which
        // would invalidate a loop over views_. The QPointers turn null for views deleted on the
        // way.
        std::vector<QPointer<View>> targets;
        for (View* view : views_)
            if (view->window() == window) targets.emplace_back(view);
        for (const QPointer<View>& view : targets) {
            if (!view) continue;
            // Stays empty for a hidden view or a pointer outside the window, and judgeView() then
            // counts the pointer as outside all of the view's areas, so those it was in are left.
            std::optional<Point> local;
            if (windowPoint && view->isVisible()) {
                const QPointF q = view->mapFrom(window, *windowPoint);
                local = View::pointFromQt(q, view->height(), view->isFlipped());
            }
            judgeView(view, local, windowPoint, window, modifiers);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An application-wide filter sees the events of every object; only those of native windows
        // are used, so a move that Qt passes from window to widget is not judged again here.
        if (!watched->isWindowType() || views_.empty()) return false;
        auto* qwindow = static_cast<QWindow*>(watched);
        const QWidget* window = nullptr;
        for (View* view : views_) {
            QWidget* top = view->window();
            // Matches the native window to the top-level widget of a listed view. A window without
            // listed views finds no match and costs no further work.
            if (top->windowHandle() == qwindow) {
                window = top;
                break;
            }
        }
        if (!window) return false;
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            judge(window, mouse->position(), 0);
            break;
        }
        case QEvent::Leave:
            // The pointer has left the window, so no position is given and every area it was in
            // gets its exit.
            judge(window, std::nullopt, 0);
            break;
        default:
            break;
        }
        // False in every case: the monitor only observes, and the event goes on to its normal
        // receiver.
        return false;
    }

private:
    static void judgeView(const QPointer<View>& view, std::optional<Point> local,
                          std::optional<QPointF> qtPoint, const QWidget* window, unsigned modifiers) {
        // A copy, because owners may add or remove areas while being called. It also keeps each
        // area alive until the loop ends.
        const std::vector<std::shared_ptr<TrackingArea>> areas = view->trackingAreas();
        for (const std::shared_ptr<TrackingArea>& area : areas) {
            // An owner called in an earlier round may have deleted the view.
            if (!view) return;
            const auto& current = view->trackingAreas();
            // Skips an area that an earlier callback removed from the view, so its owner hears
            // nothing after the removal.
            if (std::find(current.begin(), current.end(), area) == current.end()) continue;
            const Rect rect = (area->options() & TrackingInVisibleRect) ? view->bounds() : area->rect();
            const bool inside = local && rect.containsPoint(*local);
            MouseEvent event;
            event.locationInView = local.value_or(Point{});
            // Window points are y up from the bottom: in a window 600 high, Qt's y 100 becomes
            // 500.
            if (qtPoint) event.locationInWindow = Point{qtPoint->x(), window->height() - qtPoint->y()};
            event.modifierFlags = modifiers;
            event.trackingArea = area;
            TrackingAreaOwner* owner = area->owner();
            if (inside != area->mouseInside()) {
                // Stored before the owner is called, so a nested check from inside the callback
                // does not report the same crossing twice. It is stored even when the area did not
                // ask for crossings, because the move branch relies on it.
                area->setMouseInside(inside);
                if (owner && (area->options() & TrackingMouseEnteredAndExited)) {
                    event.type = inside ? MouseEventType::MouseEntered : MouseEventType::MouseExited;
                    if (inside)
                        owner->mouseEntered(event);
                    else
                        owner->mouseExited(event);
                }
            } else if (inside && owner && (area->options() & TrackingMouseMoved)) {
                // Reached only when the pointer was already inside, so the event that enters an
                // area is reported as an entry and not also as a move.
                event.type = MouseEventType::MouseMoved;
                owner->mouseMoved(event);
            }
        }
    }

    std::vector<View*> views_;
    bool installed_ = false;
};

// Translates the four modifiers the view events know; Qt's Alt becomes ModifierOption and Meta
// becomes ModifierCommand. Other Qt bits, such as the keypad one, are dropped.
unsigned modifierFlagsFrom(Qt::KeyboardModifiers modifiers) {
    unsigned flags = ModifierNone;
    if (modifiers & Qt::ShiftModifier) flags |= ModifierShift;
    if (modifiers & Qt::ControlModifier) flags |= ModifierControl;
    if (modifiers & Qt::AltModifier) flags |= ModifierOption;
    if (modifiers & Qt::MetaModifier) flags |= ModifierCommand;
    return flags;
}

} // namespace

// The state of everything that changes the layer over time: the list of added animations and,
// apart from it, the single fade that animateAlphaValue() runs.
struct View::Animations {
    struct Running {
        std::unique_ptr<BasicAnimation> animation;
        // Null once the animation has finished, or when it had no duration to run; a child of the
        // view otherwise.
        QVariantAnimation* driver = nullptr;
        // The value shown at present; for a finished animation that stays in the list, its end
        // value.
        double value = 0;
        // Tells removeAllAnimations() that the delegate needs no further stop message for this
        // entry.
        bool finished = false;
    };
    std::vector<Running> layer;

    // Null when no fade runs. The fade's own callbacks compare themselves with this pointer, so
    // clearing or replacing it silences them.
    QVariantAnimation* fade = nullptr;
    double fadeFrom = 1;
    double fadeValue = 1;
    std::function<void()> fadeCompletion;

    // Created by updateLayerEffect() the first time the layer is not plain; owned by the widget,
    // not by this struct.
    LayerEffect* effect = nullptr;
};

View::View(const Rect& frame)
    : animations_(std::make_unique<Animations>()) {
    setFrame(frame);
}

View::~View() {
    // The monitor keeps plain pointers, so the view has to leave its list here, whether or not it
    // still has areas.
    TrackingMonitor::instance().remove(this);
    if (watchedParent_) watchedParent_->removeEventFilter(this);
    // Drivers are children of this object; stop them before the containers they report into go.
    if (animations_->fade) animations_->fade->stop();
    for (auto& running : animations_->layer)
        if (running.driver) running.driver->stop();
}

// Geometry -----------------------------------------------------------------------------------

QRect View::qtRectFromRect(const Rect& r, double containerHeight, bool containerFlipped) {
    // Turns y-up edges into distances from the container's top. In a container 100 high, a rect at
    // y 10 with height 20 has top 70 and bottom 90; in a flipped container it keeps 10 and 30.
    const double top = containerFlipped ? r.minY() : containerHeight - r.maxY();
    const double bottom = containerFlipped ? r.maxY() : containerHeight - r.minY();
    // Rounds the edges, not the width, so neighbours that share a fractional edge meet without gap
    // or overlap. From 10.4 to 30.7 gives 10 to 31, and the next view, starting at 30.7, starts at
    // 31 too.
    const auto left = static_cast<int>(std::lround(r.minX()));
    const auto right = static_cast<int>(std::lround(r.maxX()));
    const auto t = static_cast<int>(std::lround(top));
    const auto b = static_cast<int>(std::lround(bottom));
    return QRect(left, t, std::max(0, right - left), std::max(0, b - t));
}

Point View::pointFromQt(const QPointF& p, double height, bool flipped) {
    return flipped ? Point{p.x(), p.y()} : Point{p.x(), height - p.y()};
}

double View::containerHeight() const {
    // Uses the superview's frame rather than its widget height, which is rounded and may not have
    // been updated yet.
    if (View* super = superview()) return super->frame_.size.height;
    if (QWidget* parent = parentWidget()) return parent->height();
    return 0;
}

bool View::containerIsFlipped() const {
    // A parent that is not a View counts as y up, and so does having no parent.
    View* super = superview();
    return super && super->isFlipped();
}

void View::applyGeometry() {
    // Makes resizeEvent() ignore the resize that Qt delivers from within these calls. Otherwise
    // the rounded size would be taken back as the frame, and a width of 20.4 would shrink to 20.
    applyingGeometry_ = true;
    if (parentWidget()) {
        setGeometry(qtRectFromRect(frame_, containerHeight(), containerIsFlipped()));
    } else {
        // A window of its own: the frame's size is the window's; where it goes is the window system's.
        const QRect r =
            qtRectFromRect(Rect(0, 0, frame_.size.width, frame_.size.height), frame_.size.height, true);
        if (r.size() != size()) resize(r.size());
    }
    applyingGeometry_ = false;
}

// frame_ has to be set before the subviews are resized, since they read the new size from it. A
// mere move neither touches the subviews nor asks for a repaint.
void View::setFrame(const Rect& frame) {
    const Size oldSize = frame_.size;
    frame_ = frame;
    applyGeometry();
    if (oldSize != frame_.size) {
        resizeSubviewsWithOldSize(oldSize);
        update();
    }
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
    // In a flipped view a subview that follows no size change keeps its frame and its place: a
    // long list of such subviews (a grid its owner lays out) need not be walked on every resize.
    const bool flipped = isFlipped();
    for (View* subview : subviews())
        if (!flipped || subview->autoresizingMask_ != ViewNotSizable)
            subview->resizeWithOldSuperviewSize(oldSize);
}

// Recomputes the frame after the container went from oldSize to its present size, which must
// already be in place when this is called. Without a parent there is nothing to follow.
void View::resizeWithOldSuperviewSize(Size oldSize) {
    QWidget* parent = parentWidget();
    if (!parent) return;
    const Size newSize =
        superview() ? superview()->frame_.size : Size{double(parent->width()), double(parent->height())};
    // Spreads a change of the container's length over the flexible parts in proportion to them.
    auto spread = [](double delta, double& before, double& length, double& after, bool flexBefore,
                     bool flexLength, bool flexAfter) {
        // Example for one axis: a container grows from 100 to 150 around a view with margins of 20
        // and a width of 60, where width and right margin are flexible. Their total is 80, so the
        // width gains 50 * 60 / 80 = 37.5 and the right margin takes the other 12.5.
        double total = 0;
        int count = 0;
        if (flexBefore) total += std::max(before, 0.0), ++count;
        if (flexLength) total += std::max(length, 0.0), ++count;
        if (flexAfter) total += std::max(after, 0.0), ++count;
        if (count == 0) return;
        auto share = [&](double part) {
            // When all flexible parts have length zero there is no proportion to follow, so the
            // change is divided evenly.
            return total > 0 ? delta * std::max(part, 0.0) / total : delta / count;
        };
        const double dBefore = flexBefore ? share(before) : 0;
        const double dLength = flexLength ? share(length) : 0;
        // The part after is counted in the total but not updated: the frame is built from the
        // position and the length, and the far margin is what remains.
        before += dBefore;
        length += dLength;
    };
    Rect f = frame_;
    double left = f.minX(), width = f.width(), right = oldSize.width - f.maxX();
    spread(newSize.width - oldSize.width, left, width, right, autoresizingMask_ & ViewMinXMargin,
           autoresizingMask_ & ViewWidthSizable, autoresizingMask_ & ViewMaxXMargin);
    double bottom = f.minY(), height = f.height(), top = oldSize.height - f.maxY();
    spread(newSize.height - oldSize.height, bottom, height, top, autoresizingMask_ & ViewMinYMargin,
           autoresizingMask_ & ViewHeightSizable, autoresizingMask_ & ViewMaxYMargin);
    // Shrinking a container can take more than the view has, so the size stops at zero.
    const Rect resized(left, bottom, std::max(0.0, width), std::max(0.0, height));
    if (resized != frame_)
        setFrame(resized);
    else
        applyGeometry(); // a y-up frame keeps its distance from the bottom: its Qt position moves
}

void View::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (applyingGeometry_) return;
    // Resized from outside (a window manager, a layout): take the new size as the frame's.
    const Size qtSize{double(width()), double(height())};
    if (qtSize != frame_.size) {
        const Size oldSize = frame_.size;
        frame_.size = qtSize;
        // Done here because the setFrame() below sees the size already stored in frame_ and
        // therefore finds no change to pass on to the subviews.
        resizeSubviewsWithOldSize(oldSize);
        setFrame(frame_); // lets subclasses that follow setFrame see the change
    }
}

// View tree ----------------------------------------------------------------------------------

View* View::superview() const {
    // Null for a top-level view and also when the parent is an ordinary widget.
    return dynamic_cast<View*>(parentWidget());
}

void View::addSubview(View* view) {
    if (!view || view == this) return;
    // Has to be read before setParent(), which hides the widget. Only a view that was hidden on
    // purpose stays hidden; any other is shown again below.
    const bool explicitlyHidden =
        view->testAttribute(Qt::WA_WState_ExplicitShowHide) && view->testAttribute(Qt::WA_WState_Hidden);
    view->setParent(this);
    view->applyGeometry();
    if (!explicitlyHidden) view->show();
}

void View::removeFromSuperview() {
    // Once the parent is gone, Qt no longer deletes the view along with it, so someone else has to
    // own it.
    if (parentWidget()) setParent(nullptr);
}

// Returns direct children only, in Qt's child order. The cast filters out children that are not
// views, such as animation drivers and the layer effect.
std::vector<View*> View::subviews() const {
    std::vector<View*> result;
    for (QObject* child : children())
        if (auto* view = dynamic_cast<View*>(child)) result.push_back(view);
    return result;
}

QWidget* View::hostWindow() const {
    // A view without a parent is its own window() in Qt. It counts as being in a window only while
    // it is visible, so a detached view reports none.
    QWidget* top = window();
    if (top != this) return top;
    return isVisible() ? top : nullptr;
}

void View::setWindowAcceptsMouseMovedEvents() {
    if (QWidget* w = hostWindow()) w->setMouseTracking(true);
}

void View::checkWindowChange() {
    QWidget* now = hostWindow();
    if (now != lastWindow_) {
        // Updated before the hook, so a check made from inside the hook does not report the same
        // change again.
        lastWindow_ = now;
        viewDidMoveToWindow();
    }
    // Descendants are checked even if this view's window is unchanged, since each one remembers
    // its own last window.
    for (View* subview : subviews())
        subview->checkWindowChange();
}

bool View::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange: {
        if (watchedParent_) watchedParent_->removeEventFilter(this);
        watchedParent_ = nullptr;
        QWidget* parent = parentWidget();
        // A View parent resizes its subviews itself. An ordinary widget does not, so its resize
        // events are watched through eventFilter() instead.
        if (parent && !dynamic_cast<View*>(parent)) {
            parent->installEventFilter(this);
            watchedParent_ = parent;
        }
        applyGeometry();
        viewDidMoveToSuperview();
        checkWindowChange();
        break;
    }
    case QEvent::Show:
    case QEvent::Hide:
        // Only a top-level view is affected, because hostWindow() depends on visibility just for
        // those.
        if (isWindow()) checkWindowChange();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool View::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedParent_ && event->type() == QEvent::Resize) {
        // The old size is invalid at the parent's first resize; with nothing to compare against,
        // the frame is kept and only placed anew.
        const QSize old = static_cast<QResizeEvent*>(event)->oldSize();
        if (old.isValid())
            resizeWithOldSuperviewSize(Size{double(old.width()), double(old.height())});
        else
            applyGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

// Coordinates --------------------------------------------------------------------------------

Point View::convertPointToWindow(Point p) const {
    const QWidget* top = window();
    // The point goes to Qt's y-down system, up to the window, then back to y up. In a window 600
    // high, a view 200 high whose top is at 100 maps its y 50 to 150, then 250, and finally 350.
    const QPointF q = flippedOrUp(p);
    const QPointF inWindow = top == this ? q : mapTo(top, q);
    return Point{inWindow.x(), top->height() - inWindow.y()};
}

Point View::convertPointFromWindow(Point p) const {
    const QWidget* top = window();
    const QPointF q(p.x, top->height() - p.y);
    const QPointF local = top == this ? q : mapFrom(top, q);
    return pointFromQt(local, height(), isFlipped());
}

Point View::convertPointFromView(Point p, const View* from) const {
    // A null view stands for window coordinates, here and in convertPointToView().
    if (!from) return convertPointFromWindow(p);
    if (from->window() == window()) return convertPointFromWindow(from->convertPointToWindow(p));
    // Different windows: through the screen.
    const QPointF global = from->mapToGlobal(from->flippedOrUp(p));
    return pointFromQt(mapFromGlobal(global), height(), isFlipped());
}

Point View::convertPointToView(Point p, const View* to) const {
    if (!to) return convertPointToWindow(p);
    return to->convertPointFromView(p, this);
}

Rect View::convertRectFromView(const Rect& r, const View* from) const {
    // Converts two opposite corners and sorts them, since a change of flippedness swaps top and
    // bottom. Between two views 100 high in the same place, one flipped, y 10 to 30 becomes 90 and
    // 70, which gives y 70 and height 20.
    const Point a = convertPointFromView(r.origin, from);
    const Point b = convertPointFromView(Point{r.maxX(), r.maxY()}, from);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

QPointF View::flippedOrUp(Point p) const {
    return isFlipped() ? QPointF(p.x, p.y) : QPointF(p.x, height() - p.y);
}

// Drawing ------------------------------------------------------------------------------------

void View::setNeedsDisplayInRect(const Rect& r) {
    update(qtRectFromRect(r, height(), isFlipped()));
}

void View::drawRect(GraphicsContext&, const Rect&) {}

void View::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const auto context = GraphicsContext::createOverPainter(&painter, width(), height(), isFlipped());
    if (!context) return;
    const QRect dirty = event->rect();
    // Qt's dirty rect is y down. In a y-up view 100 high, a strip at y 10 with height 20 has its
    // lower edge at 100 - 10 - 20 = 70.
    const Rect dirtyRect =
        isFlipped() ? Rect(dirty.x(), dirty.y(), dirty.width(), dirty.height())
                    : Rect(dirty.x(), height() - dirty.y() - dirty.height(), dirty.width(), dirty.height());
    const auto previous = GraphicsContext::currentShared();
    GraphicsContext::setCurrent(context);
    drawRect(*context, dirtyRect);
    // Puts back the context that was current before, so later drawing does not go to this painter,
    // which ends with the method.
    GraphicsContext::setCurrent(previous);
}

// Tracking areas -----------------------------------------------------------------------------

void View::addTrackingArea(std::shared_ptr<TrackingArea> area) {
    if (!area) return;
    // Nothing is judged at this point; an area placed under a resting pointer gets its entry at
    // the next pointer event that is judged.
    trackingAreas_.push_back(std::move(area));
    TrackingMonitor::instance().add(this);
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    trackingAreas_.erase(std::remove(trackingAreas_.begin(), trackingAreas_.end(), area),
                         trackingAreas_.end());
    // The owner gets no exit for a removed area. The view leaves the monitor only with its last
    // area.
    if (trackingAreas_.empty()) TrackingMonitor::instance().remove(this);
}

void View::updateTrackingAreasForWindowPoint(Point windowPoint) {
    const QWidget* top = window();
    // Back to Qt's y-down point. This judges the areas of every listed view in the window, not
    // just this view's.
    TrackingMonitor::instance().judge(top, QPointF(windowPoint.x, top->height() - windowPoint.y), 0);
}

// Mouse --------------------------------------------------------------------------------------

MouseEvent View::makeMouseEvent(MouseEventType type, const QMouseEvent& qtEvent) const {
    MouseEvent event;
    event.type = type;
    const QWidget* top = window();
    const QPointF inWindow = top == this ? qtEvent.position() : mapTo(top, qtEvent.position());
    event.locationInWindow = Point{inWindow.x(), top->height() - inWindow.y()};
    event.locationInView = pointFromQt(qtEvent.position(), height(), isFlipped());
    // Qt marks the second press of a double click with its own event type; presses and releases of
    // any other type count as 1.
    event.clickCount = qtEvent.type() == QEvent::MouseButtonDblClick ? 2 : 1;
    event.modifierFlags = modifierFlagsFrom(qtEvent.modifiers());
    return event;
}

void View::mouseDown(const MouseEvent&) {
    // The base handlers only note that nobody handled the event. An override that does not call
    // them keeps the event; one that does passes it on.
    passMouseToSuperview_ = true;
}
void View::mouseDragged(const MouseEvent&) {
    passMouseToSuperview_ = true;
}
void View::mouseUp(const MouseEvent&) {
    passMouseToSuperview_ = true;
}
void View::rightMouseDown(const MouseEvent&) {
    passMouseToSuperview_ = true;
}

void View::mousePressEvent(QMouseEvent* event) {
    // Reset for each event, since the handlers only ever set it to true.
    passMouseToSuperview_ = false;
    QPointer<View> guard(this);
    if (event->button() == Qt::LeftButton) {
        MouseEvent e = makeMouseEvent(MouseEventType::LeftMouseDown, *event);
        // Done before mouseDown(), so owners hear of an entry or exit before the press itself.
        // They may delete the view, hence the check that follows.
        updateTrackingAreasForWindowPoint(e.locationInWindow);
        if (!guard) return;
        mouseDown(e);
    } else if (event->button() == Qt::RightButton) {
        rightMouseDown(makeMouseEvent(MouseEventType::RightMouseDown, *event));
    } else {
        passMouseToSuperview_ = true;
    }
    if (!guard) return;
    // An event that is not accepted is offered by Qt to the parent widget, which is how it reaches
    // the superview.
    event->setAccepted(!passMouseToSuperview_);
}

void View::mouseMoveEvent(QMouseEvent* event) {
    passMouseToSuperview_ = false;
    QPointer<View> guard(this);
    MouseEvent e = makeMouseEvent(MouseEventType::LeftMouseDragged, *event);
    updateTrackingAreasForWindowPoint(e.locationInWindow);
    if (!guard) return;
    // Moves without the left button are not drags: they only update the tracking areas and go on
    // to the parent.
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(e);
    else
        passMouseToSuperview_ = true;
    if (!guard) return;
    event->setAccepted(!passMouseToSuperview_);
}

void View::mouseReleaseEvent(QMouseEvent* event) {
    passMouseToSuperview_ = false;
    QPointer<View> guard(this);
    if (event->button() == Qt::LeftButton) {
        MouseEvent e = makeMouseEvent(MouseEventType::LeftMouseUp, *event);
        updateTrackingAreasForWindowPoint(e.locationInWindow);
        if (!guard) return;
        mouseUp(e);
    } else {
        passMouseToSuperview_ = true;
    }
    if (!guard) return;
    event->setAccepted(!passMouseToSuperview_);
}

// Layer alpha and animations -----------------------------------------------------------------

void View::updateLayerEffect() {
    // The same test as in LayerEffect::draw(). A view that has always been plain never gets an
    // effect and so keeps Qt's direct painting.
    const bool plain = presentationAlphaValue() >= 1.0 && presentationLayerTransform().isIdentity();
    if (!animations_->effect) {
        if (plain) return;
        animations_->effect = new LayerEffect(this);
        setGraphicsEffect(animations_->effect); // the widget owns the effect
    }
    // Once created, the effect is switched off rather than deleted, ready for the next animation.
    animations_->effect->setEnabled(!plain);
    update();
}

void View::setAlphaValue(double alpha) {
    if (animations_->fade) {
        QVariantAnimation* fade = animations_->fade;
        // Cleared before stop(), so no late callback of the old fade is acted on. Its completion
        // is dropped without being called, unlike in animateAlphaValue().
        animations_->fade = nullptr;
        animations_->fadeCompletion = nullptr;
        fade->stop();
        fade->deleteLater();
    }
    alpha_ = alpha;
    updateLayerEffect();
}

double View::presentationAlphaValue() const {
    // An "opacity" animation overrides both the fade and the set value, even after finishing if it
    // stays in the list; with several, the last one added wins.
    double alpha = animations_->fade ? animations_->fadeValue : alpha_;
    for (const auto& running : animations_->layer)
        if (running.animation->keyPath() == "opacity") alpha = running.value;
    return alpha;
}

bool View::isFadingAlpha() const {
    // Tells only of fades from animateAlphaValue(), not of "opacity" animations.
    return animations_->fade != nullptr;
}

void View::animateAlphaValue(double alpha, double durationSeconds, std::function<void()> completion) {
    QPointer<View> guard(this);
    // Read before the old fade is dropped, so a replacement starts from what is on screen: a fade
    // interrupted at 0.4 continues from 0.4 without a jump.
    const double from = presentationAlphaValue();
    // A fade that is replaced ends its transaction now.
    if (animations_->fade) {
        QVariantAnimation* old = animations_->fade;
        std::function<void()> oldCompletion = std::move(animations_->fadeCompletion);
        animations_->fade = nullptr;
        old->stop();
        old->deleteLater();
        if (oldCompletion) oldCompletion();
        if (!guard) return;
    }
    // The end value is stored at once; until the fade ends, presentationAlphaValue() returns
    // fadeValue instead.
    alpha_ = alpha;
    // Written as a negation so that NaN also ends here, along with zero and negative durations.
    if (!(durationSeconds > 0)) {
        updateLayerEffect();
        if (completion) completion();
        return;
    }
    auto* fade = new QVariantAnimation(this);
    animations_->fade = fade;
    animations_->fadeFrom = from;
    animations_->fadeValue = from;
    animations_->fadeCompletion = std::move(completion);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(static_cast<int>(std::lround(durationSeconds * 1000)));
    QObject::connect(
        fade, &QVariantAnimation::valueChanged, this, [this, fade, alpha](const QVariant& value) {
            if (animations_->fade != fade) return;
            const double t =
                BasicAnimation::timingProgress(MediaTimingFunction::EaseInEaseOut, value.toDouble());
            // Linear time is shaped into t first, then blended: from 0.2 to 1, t = 0.5 gives 0.6.
            animations_->fadeValue = animations_->fadeFrom + (alpha - animations_->fadeFrom) * t;
            updateLayerEffect();
        });
    QObject::connect(fade, &QVariantAnimation::finished, this, [this, fade] {
        if (animations_->fade != fade) return;
        // Cleared first, so the alpha falls back to alpha_, which already holds the end value. The
        // completion runs last, from a local, because it may start another fade or delete the
        // view.
        animations_->fade = nullptr;
        std::function<void()> done = std::move(animations_->fadeCompletion);
        fade->deleteLater();
        updateLayerEffect();
        if (done) done();
    });
    fade->start();
    updateLayerEffect();
}

void View::addAnimation(const BasicAnimation& animation) {
    QPointer<View> guard(this);
    Animations::Running running;
    running.animation = animation.copy();
    running.value = animation.fromValue();
    // The callbacks identify their entry by this pointer: the vector may move its entries, but the
    // animation itself stays at its address.
    BasicAnimation* copy = running.animation.get();
    const double seconds = animation.durationSeconds();
    if (!(seconds > 0)) {
        // Over before it starts: only its end value can remain.
        running.finished = true;
        running.value = animation.toValue();
        if (!animation.isRemovedOnCompletion()) animations_->layer.push_back(std::move(running));
        updateLayerEffect();
        if (AnimationDelegate* delegate = copy->delegate()) {
            delegate->animationDidStart(*copy);
            if (guard) delegate->animationDidStop(*copy, true);
        }
        return;
    }
    auto* driver = new QVariantAnimation(this);
    running.driver = driver;
    driver->setStartValue(0.0);
    driver->setEndValue(1.0);
    driver->setDuration(static_cast<int>(std::lround(seconds * 1000)));
    QObject::connect(driver, &QVariantAnimation::valueChanged, this, [this, copy](const QVariant& value) {
        // Looks the entry up instead of keeping a reference. If it has been removed, nothing
        // matches and the pointer is compared but not followed.
        for (auto& r : animations_->layer) {
            if (r.animation.get() != copy) continue;
            const double t = BasicAnimation::timingProgress(copy->timingFunction(), value.toDouble());
            r.value = copy->fromValue() + (copy->toValue() - copy->fromValue()) * t;
        }
        updateLayerEffect();
    });
    QObject::connect(driver, &QVariantAnimation::finished, this, [this, copy, driver] {
        auto it = std::find_if(animations_->layer.begin(), animations_->layer.end(),
                               [&](const Animations::Running& r) { return r.animation.get() == copy; });
        if (it == animations_->layer.end()) return;
        it->finished = true;
        // Set exactly, so an animation that stays in the list rests on its end value.
        it->value = copy->toValue();
        it->driver = nullptr;
        driver->deleteLater();
        // The delegate sees the animation before it is dropped.
        std::unique_ptr<BasicAnimation> keep;
        if (copy->isRemovedOnCompletion()) {
            keep = std::move(it->animation);
            animations_->layer.erase(it);
        }
        updateLayerEffect();
        if (AnimationDelegate* delegate = copy->delegate()) delegate->animationDidStop(*copy, true);
    });
    // Has to be in the list before start(), whose first value change would otherwise find no entry
    // to update.
    animations_->layer.push_back(std::move(running));
    driver->start();
    updateLayerEffect();
    if (AnimationDelegate* delegate = copy->delegate()) delegate->animationDidStart(*copy);
}

void View::removeAllAnimations() {
    // The list is emptied before the drivers are stopped and the delegates called, so neither
    // finds the old entries. The delegate loop below works on the local list alone.
    std::vector<Animations::Running> removed = std::move(animations_->layer);
    animations_->layer.clear();
    for (auto& running : removed) {
        if (running.driver) {
            running.driver->stop();
            running.driver->deleteLater();
        }
    }
    updateLayerEffect();
    for (auto& running : removed) {
        // A finished animation that was kept has already reported its stop; only those cut short
        // are told, with false.
        if (!running.finished)
            if (AnimationDelegate* delegate = running.animation->delegate())
                delegate->animationDidStop(*running.animation, false);
    }
}

std::size_t View::animationCount() const {
    // Includes finished animations that stay in the list, but not a fade.
    return animations_->layer.size();
}

AffineTransform View::presentationLayerTransform() const {
    // Starts from the identity, so an "opacity" animation alone leaves the transform plain. Later
    // entries override earlier ones for each component: "transform.scale" at 0.5 followed by
    // "transform.scale.x" at 2 gives sx 2 and sy 0.5.
    double sx = 1, sy = 1, tx = 0, ty = 0, rz = 0;
    for (const auto& running : animations_->layer) {
        const std::string& key = running.animation->keyPath();
        const double v = running.value;
        if (key == "transform.scale")
            sx = sy = v;
        else if (key == "transform.scale.x")
            sx = v;
        else if (key == "transform.scale.y")
            sy = v;
        else if (key == "transform.translation.x")
            tx = v;
        else if (key == "transform.translation.y")
            ty = v;
        else if (key == "transform.rotation.z" || key == "transform.rotation")
            rz = v;
    }
    return AffineTransform::scale(sx, sy)
        .concatenated(AffineTransform::rotationRadians(rz))
        .concatenated(AffineTransform::translation(tx, ty));
}

} // namespace vtl
