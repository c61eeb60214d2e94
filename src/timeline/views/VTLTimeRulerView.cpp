/*
 * Paints the time scale, places the playhead handle, the playhead line and the chapter flags
 * against it, and turns mouse and wheel input into calls on the actions and the host. Positions
 * derive from currentTime_, visibleX_ and pixelsPerSecond_. Presses take three separate paths: the
 * handle scrubs through scrub_, the bare ruler goes through rulerClick_, and a flag moves its mark
 * through flagDrag_. Marks flow from the host's container into cachedChapterMarks_;
 * syncChaptermarkViews() then matches the flags to them and relayoutChaptermarks() places the
 * flags.
 */
#include "timeline/views/VTLTimeRulerView.h"

#include "inspector/RenamingPopoverHook.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Log.h"
#include "platform/ui/View.h"
#include "timeline/ChapterFlags.h"
#include "timeline/TimeRulerPlan.h"
#include "timeline/views/VTLTimeIndicationView.h"
#include "timeline/views/VTLTimeIndicatorView.h"
#include "timeline/views/VTLTimeRulerChaptermarkView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

ruler::WheelPhase wheelPhaseOf(Qt::ScrollPhase phase) {
    switch (phase) {
    case Qt::ScrollBegin:
        return ruler::WheelPhase::Began;
    case Qt::ScrollUpdate:
        return ruler::WheelPhase::Changed;
    case Qt::ScrollEnd:
        return ruler::WheelPhase::Ended;
    case Qt::ScrollMomentum:
        return ruler::WheelPhase::Momentum;
    case Qt::NoScrollPhase:
        break;
    }
    // Reached for events without a phase, as an ordinary mouse wheel sends them.
    return ruler::WheelPhase::NoPhase;
}

} // namespace

VTLTimeRulerView::VTLTimeRulerView(QWidget* parent, Actions actions)
    : QWidget(parent)
    , actions_(std::move(actions)) {
    setObjectName("timeRuler");
    setFixedHeight(timeRulerHeight);
    // Every pixel comes from its scale's picture: nothing beneath it is filled first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    handle_ =
        new VTLTimeIndicatorView(this, {[this](double offset) { scrubPressed(offset); },
                                        [this](double x) { scrubDragged(x); }, [this] { scrubReleased(); }});
    // The y set here is final: positionHandle() changes x alone and passes the current y back in.
    handle_->move(static_cast<int>(rulerExtraWidthBeforeZero), timeRulerHeight - timeIndicatorSize);
    // The filter sees the handle's events before the handle does, which lets eventFilter() claim
    // some of them for the ruler.
    handle_->installEventFilter(this);
}

VTLTimeRulerView::~VTLTimeRulerView() {
    // Drag, observer and flags go first, while the child widgets still exist: their callbacks use
    // this object and the flag views, which the QWidget destructor deletes only later.
    flagDrag_.reset();
    chapterMarksChanged_.reset();
    flags_.clear();
    if (line_) line_->parentWidget()->removeEventFilter(this);
    // The line is a child of the viewport, not of the ruler, so Qt would not delete it along with
    // the ruler.
    delete line_;
}

void VTLTimeRulerView::setLineParent(QWidget* viewport) {
    if (line_) {
        line_->parentWidget()->removeEventFilter(this);
        delete line_;
    }
    line_ = new VTLTimeIndicationView(viewport);
    line_->setObjectName("playheadLine");
    // A child added to a parent that is already visible stays hidden until it is shown.
    line_->show();
    // Lets eventFilter() stretch the line when the viewport changes height.
    viewport->installEventFilter(this);
    positionTimeIndicator();
}

bool VTLTimeRulerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == handle_) {
        // The first click of a double click on the ruler moves the handle under the pointer, so
        // the second press lands on it: right after a ruler press, it is the ruler's.
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonDblClick && rulerClick_.handlePressIsRulerDoubleClick(2)) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Mapped into ruler coordinates, since the event's position is relative to the handle.
            // Returning true keeps the press from the handle, so no scrub begins.
            rulerPressed(handle_->mapToParent(mouse->position()).x(), 2);
            return true;
        }
        // The handle took that second press, so the release arrives here too and not in
        // mouseReleaseEvent(). Without this the ruler's click would stay active and no chapter
        // mark would be made.
        if (type == QEvent::MouseButtonRelease && rulerClick_.isActive()) {
            rulerReleased();
            return true;
        }
        // Swallowed, so small movements during the double click leave the current time alone.
        if (type == QEvent::MouseMove && rulerClick_.isActive()) return true;
        // An ordinary press on the handle: rulerClick_ is told, then the event goes on to the
        // handle and starts a scrub.
        if (type == QEvent::MouseButtonPress) rulerClick_.handlePressed();
        return false;
    }
    if (line_ && watched == line_->parentWidget() && event->type() == QEvent::Resize)
        line_->resize(1, line_->parentWidget()->height());
    return QWidget::eventFilter(watched, event);
}

void VTLTimeRulerView::setPixelsPerSecond(double pixelsPerSecond) {
    pixelsPerSecond_ = pixelsPerSecond;
    scaleIsCurrent_ = false;
    update();
    positionTimeIndicator();
    repositionAllChaptermarks();
}

void VTLTimeRulerView::setCurrentTime(double seconds) {
    currentTime_ = std::max(0.0, seconds);
    // The line moves on every change; the handle, while playing, on every second one.
    moveLineToX(ruler::handleX(currentTime_, visibleX_, pixelsPerSecond_) + playheadHandleWidth / 2);
    // When the throttle declines, the handle lags behind the line until a later change.
    // positionTimeIndicator() bypasses the throttle, so scrolling, zooming and resizing put both
    // in place.
    if (throttle_.shouldMove(playing())) positionHandle();
}

void VTLTimeRulerView::setVisibleX(double visibleX) {
    if (visibleX != visibleX_) scaleIsCurrent_ = false;
    visibleX_ = visibleX;
    update();
    positionTimeIndicator();
    repositionAllChaptermarks();
}

double VTLTimeRulerView::timeAtX(double rulerX) const {
    return ruler::timeAtX(rulerX, visibleX_, pixelsPerSecond_);
}

void VTLTimeRulerView::positionTimeIndicator() {
    positionHandle();
    // handleX() gives the handle's left edge; half a handle's width further is its middle, where
    // the line belongs.
    moveLineToX(ruler::handleX(currentTime_, visibleX_, pixelsPerSecond_) + playheadHandleWidth / 2);
}

void VTLTimeRulerView::positionHandle() {
    handle_->move(static_cast<int>(std::lround(ruler::handleX(currentTime_, visibleX_, pixelsPerSecond_))),
                  handle_->y());
}

void VTLTimeRulerView::moveLineToX(double rulerX) {
    if (!line_) return;
    const int x = static_cast<int>(ruler::playheadLineX(rulerX));
    // Many small time steps fall on the same pixel; skipping those moves saves repainting the
    // strip beneath the line.
    if (x != line_->x()) line_->move(x, 0);
}

void VTLTimeRulerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scaleIsCurrent_ = false;
    positionTimeIndicator();
}

void VTLTimeRulerView::paintEvent(QPaintEvent* event) {
    const qreal ratio = devicePixelRatioF();
    // The picture is redrawn only when marked stale or when its size in device pixels no longer
    // fits, as after a move to a screen with another ratio. Other repaints, such as those behind
    // the moving handle, just copy from it.
    if (!scaleIsCurrent_ || scale_.size() != size() * ratio) {
        scale_ = QPixmap(size() * ratio);
        // Set before painting, so drawScale() can work in the widget's own coordinates at any
        // ratio.
        scale_.setDevicePixelRatio(ratio);
        QPainter cache(&scale_);
        cache.setFont(font());
        drawScale(cache);
        scaleIsCurrent_ = true;
    }
    QPainter painter(this);
    const QRect exposed = event->rect();
    // The target is in widget coordinates, the source in device pixels: at ratio 2 an exposed x of
    // 10 and width of 50 read from x 20, width 100.
    painter.drawPixmap(
        exposed, scale_,
        QRectF(exposed.x() * ratio, exposed.y() * ratio, exposed.width() * ratio, exposed.height() * ratio));
}

void VTLTimeRulerView::drawScale(QPainter& painter) const {
    painter.fillRect(rect(), QColor(230, 230, 230));
    QFont font = painter.font();
    font.setPointSize(9);
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int textHeight = metrics.height();
    // Labels take the top and ticks the rest: a height of 40 with text 14 high gives major ticks
    // of 24 and minor ones of 12. A font too tall for the ruler gives 0, not a negative height.
    const double majorTickHeight = std::max(0, height() - textHeight - 2);
    const RulerPlan plan = ruler::plan(visibleX_, width(), pixelsPerSecond_);
    painter.setPen(Qt::darkGray);
    for (const RulerLabel& label : plan.labels) {
        const QString text = QString::fromStdString(label.text);
        // Rounded down to a whole pixel: a text 31 wide centred on 100 starts at 84, not 84.5.
        const double textX = std::floor(label.centreX - metrics.horizontalAdvance(text) / 2.0);
        painter.drawText(QPointF(textX, metrics.ascent()), text);
        painter.fillRect(QRectF(label.centreX - 1, height() - majorTickHeight, 2, majorTickHeight),
                         Qt::darkGray);
    }
    for (double x : plan.minorTickXs)
        painter.fillRect(QRectF(x, height() - majorTickHeight / 2, 1, majorTickHeight / 2), Qt::darkGray);
    // Drawn last, over the feet of the ticks, which reach down to the same edge.
    painter.fillRect(QRect(0, height() - 1, width(), 1), Qt::black);
}

void VTLTimeRulerView::wheelEvent(QWheelEvent* event) {
    event->accept();
    // One notch is 10 units; touchpads report pixels.
    const QPointF delta =
        event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 12.0 : QPointF(event->pixelDelta());
    const std::optional<double> step =
        ruler::wheelTimeStep(wheelPhaseOf(event->phase()), playing(), delta.x(), delta.y());
    // An empty step leaves the time as it is, yet the event stays accepted and does not scroll a
    // parent.
    if (step && actions_.addTimeIntervalToCurrentTime) actions_.addTimeIntervalToCurrentTime(*step);
}

void VTLTimeRulerView::scrubPressed(double grabOffsetX) {
    if (actions_.hideAllMenus) actions_.hideAllMenus();
    // begin() stands first in the condition, so the scrub starts even without a stopPlay action,
    // and it is given the playing state from before playback stops.
    if (scrub_.begin(playing(), grabOffsetX) && actions_.stopPlay) actions_.stopPlay();
    if (line_) line_->setStrength(1);
}

void VTLTimeRulerView::scrubDragged(double rulerX) {
    if (!scrub_.isActive()) return;
    const double seconds = scrub_.dragTo(rulerX, visibleX_, pixelsPerSecond_);
    if (actions_.setCurrentTime) actions_.setCurrentTime(seconds);
}

void VTLTimeRulerView::scrubReleased() {
    const std::optional<PlayheadScrub::Ending> ending = scrub_.end();
    // No scrub was under way, so strength, playback and menu stay untouched.
    if (!ending) return;
    if (line_) line_->setStrength(0.25);
    if (ending->restartPlayback && actions_.startPlay) actions_.startPlay();
    if (ending->showMenu && actions_.showActionMenu) actions_.showActionMenu();
}

} // namespace vtl

namespace vtl {

// --- Chapter marks

void VTLTimeRulerView::setChaptermarkHost(ChaptermarkHost host) {
    // A running drag was built on the previous host's container and must not outlive the change of
    // host.
    flagDrag_.reset();
    chaptermarkHost_ = std::move(host);
    chapterMarksChanged_ = ScopedNotificationObserver(
        NotificationCenter::defaultCenter(), NotificationCenter::defaultCenter().addObserver(
                                                 chapterMarksChangedNotification, nullptr,
                                                 [this](const Notification&) { recacheChapterMarks(); }));
    recacheChapterMarks();
}

// Asked of the host on each call and not stored. Null when there is no host or it has no
// container, so callers check the result.
CompositionObjectsContainer* VTLTimeRulerView::chaptermarkContainer() const {
    return chaptermarkHost_.container ? chaptermarkHost_.container() : nullptr;
}

void VTLTimeRulerView::recacheChapterMarks() {
    CompositionObjectsContainer* container = chaptermarkContainer();
    // Without a container the list becomes empty, which makes the next step remove the flags that
    // are left.
    cachedChapterMarks_ = container ? container->chronologicallySortedChapterMarks() : ChapterMarkList{};
    syncChaptermarkViews();
    // Comes after the sync, because it places the views made there.
    relayoutChaptermarks();
}

void VTLTimeRulerView::syncChaptermarkViews() {
    for (auto it = flags_.begin(); it != flags_.end();) {
        const bool kept = std::any_of(cachedChapterMarks_.begin(), cachedChapterMarks_.end(),
                                      [&](const auto& mark) { return mark.get() == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        // Has to come before hide(): hiding a pressed flag ends its press and calls
        // flagReleased(), which with the drag still alive would recache the marks and change
        // flags_ in the middle of this loop.
        if (flagDrag_ && flagDrag_->mark().get() == it->first) flagDrag_.reset();
        // Later: the flag may be the one whose menu removed the mark.
        it->second.view->hide();
        it->second.view->deleteLater();
        // Also drops the entry's observations, so they no longer call into the view while it waits
        // for deletion.
        it = flags_.erase(it);
    }
    const bool canRename = hasRenamingPopoverOpener();
    for (const auto& mark : cachedChapterMarks_) {
        // A known mark keeps its view. flagPressed() recaches in the middle of a press, and a new
        // view would lose that press.
        if (flags_.count(mark.get())) continue;
        VTLTimeRulerChaptermarkView::Handlers handlers{
            [this](VTLTimeRulerChaptermarkView& flag, QMouseEvent& event) { flagPressed(flag, event); },
            [this](VTLTimeRulerChaptermarkView& flag, QMouseEvent& event) { flagDragged(flag, event); },
            [this](VTLTimeRulerChaptermarkView&) { flagReleased(); }, nullptr,
            [this](VTLTimeRulerChaptermarkView& flag) { deleteChaptermark(flag.representedObject()); }};
        if (canRename)
            handlers.rename = [this](VTLTimeRulerChaptermarkView& flag) {
                renameChaptermark(flag.representedObject());
            };
        auto* view = new VTLTimeRulerChaptermarkView(this, mark, std::move(handlers));
        view->setRenameAvailable(canRename);
        Flag flag;
        flag.view = view;
        // The raw view pointer is captured because the observation lives in the same entry as the
        // view and goes with it. A new name changes the label's width, which can affect
        // neighbouring flags, so all are laid out again.
        flag.name = ScopedKeyObservation::observe(std::static_pointer_cast<ObservableObject>(mark), "name",
                                                  [this, view](const KeyValueChange&) {
                                                      view->syncName();
                                                      relayoutChaptermarks();
                                                  });
        // Lays out without sorting again, so during a drag the marks keep their order until
        // flagReleased() recaches them.
        flag.time = ScopedKeyObservation::observe(std::static_pointer_cast<ObservableObject>(mark), "time",
                                                  [this](const KeyValueChange&) { relayoutChaptermarks(); });
        flags_.emplace(mark.get(), std::move(flag));
        view->show();
    }
    // A host without this callback counts as having nothing selected.
    const ChapterMarkList selected =
        chaptermarkHost_.selectedChaptermarks ? chaptermarkHost_.selectedChaptermarks() : ChapterMarkList{};
    for (auto& [mark, flag] : flags_)
        flag.view->setRepresentedObjectIsSelected(
            std::any_of(selected.begin(), selected.end(),
                        [mark = mark](const auto& chosen) { return chosen.get() == mark; }));
    // The playhead handle stays above the flags.
    handle_->raise();
}

void VTLTimeRulerView::repositionAllChaptermarks() {
    relayoutChaptermarks();
}

void VTLTimeRulerView::relayoutChaptermarks() {
    if (cachedChapterMarks_.empty()) return;
    // Built on first use, not at program start, as fonts need a running application.
    static const QFontMetrics metrics(VTLTimeRulerChaptermarkView::labelFont());
    std::vector<chapterflags::FlagInput> inputs;
    inputs.reserve(cachedChapterMarks_.size());
    const auto measure = [](const std::string& name) {
        const QSize label = metrics.size(Qt::TextSingleLine, QString::fromStdString(name));
        return Size{static_cast<double>(label.width()), static_cast<double>(label.height())};
    };
    for (const auto& mark : cachedChapterMarks_) {
        auto found = flags_.find(mark.get());
        if (found == flags_.end()) {
            // A mark without a flag still gets an input: the rectangles are read back by index, so
            // both lists must match one to one.
            inputs.push_back({mark->time(), measure(mark->name())});
            continue;
        }
        Flag& flag = found->second;
        // Measuring text is slow and this runs on each scroll and drag step, so the size is kept
        // until the name changes.
        if (flag.measuredName != mark->name() || flag.labelSize.width == 0) {
            flag.measuredName = mark->name();
            flag.labelSize = measure(mark->name());
        }
        inputs.push_back({mark->time(), flag.labelSize});
    }
    const std::vector<Rect> rects =
        chapterflags::flagRects(inputs, pixelsPerSecond_, visibleX_, rulerExtraWidthBeforeZero);
    for (std::size_t i = 0; i < cachedChapterMarks_.size(); ++i) {
        auto found = flags_.find(cachedChapterMarks_[i].get());
        if (found == flags_.end()) continue;
        const Rect& r = rects[i];
        // y 0 is the ruler's bottom edge: the flag's point touches it.
        found->second.view->setGeometry(static_cast<int>(r.minX()), static_cast<int>(height() - r.height()),
                                        static_cast<int>(r.width()), static_cast<int>(r.height()));
    }
}

std::vector<VTLTimeRulerChaptermarkView*> VTLTimeRulerView::chaptermarkViews() const {
    std::vector<VTLTimeRulerChaptermarkView*> views;
    // Walks the cached marks and not flags_, which is keyed by pointer, so the views come in the
    // order of the last recache.
    for (const auto& mark : cachedChapterMarks_)
        if (auto found = flags_.find(mark.get()); found != flags_.end()) views.push_back(found->second.view);
    return views;
}

VTLTimeRulerChaptermarkView* VTLTimeRulerView::viewForChaptermark(const CompositionChapterMark& mark) const {
    auto found = flags_.find(&mark);
    return found == flags_.end() ? nullptr : found->second.view;
}

void VTLTimeRulerView::flagPressed(VTLTimeRulerChaptermarkView& flag, QMouseEvent& event) {
    if (actions_.hideAllMenus) actions_.hideAllMenus();
    // A copy, so the mark stays alive through the host's callback and the recache below.
    const std::shared_ptr<CompositionChapterMark> mark = flag.representedObject();
    if (chaptermarkHost_.setSelectedChaptermarks) chaptermarkHost_.setSelectedChaptermarks({mark});
    // Brings the flags' selected state in line with the selection just made.
    recacheChapterMarks();
    flagDrag_.reset();
    // The press is given in the flag's coordinates, so it tells where in the flag it was grabbed;
    // flagDragged() sends ruler coordinates.
    if (CompositionObjectsContainer* container = chaptermarkContainer())
        flagDrag_ = std::make_unique<ChaptermarkDrag>(
            *container, mark, GestureEvent{Point{event.position().x(), event.position().y()}},
            [this](double x) { return timeAtX(x); });
    if (event.type() == QEvent::MouseButtonDblClick) renameChaptermark(mark);
}

void VTLTimeRulerView::flagDragged(VTLTimeRulerChaptermarkView& flag, QMouseEvent& event) {
    if (!flagDrag_) return;
    // The flag moves along with the drag, so a position within it would shift under the pointer;
    // the ruler stays put.
    const QPointF inRuler = flag.mapToParent(event.position());
    flagDrag_->dragged(GestureEvent{Point{inRuler.x(), inRuler.y()}});
    relayoutChaptermarks();
}

void VTLTimeRulerView::flagReleased() {
    if (!flagDrag_) return;
    // Taken out of the member first, so a notification sent by released() that leads back here or
    // into a sync finds no drag.
    std::unique_ptr<ChaptermarkDrag> drag = std::move(flagDrag_);
    drag->released();
    // Sorted again by time: a flag dragged past another is cut against its new neighbour.
    recacheChapterMarks();
}

void VTLTimeRulerView::renameChaptermark(const std::shared_ptr<CompositionChapterMark>& mark) {
    VTLTimeRulerChaptermarkView* flag = mark ? viewForChaptermark(*mark) : nullptr;
    // Nothing to attach the popover to, so a null mark or one whose flag has gone is passed over.
    if (!flag) return;
    if (!renameAnchor_) {
        renameAnchor_ = new View(Rect());
        renameAnchor_->setParent(this);
    }
    // Set anew each time, as the ruler may have been resized. Covering the whole ruler makes the
    // flag's geometry valid in the anchor's coordinates.
    renameAnchor_->setFrame(Rect(0, 0, width(), height()));
    // The popover may still be open when the mark is deleted, so the request does not keep it
    // alive; the container too is looked up only when the new name arrives.
    std::weak_ptr<CompositionChapterMark> weak = mark;
    RenamingRequest request{mark->name(), [this, weak](const std::string& name) -> Status {
                                CompositionObjectsContainer* container = chaptermarkContainer();
                                if (!container) return fail("The chapter mark has been removed.");
                                return renameChapterMark(*container, weak.lock(), name);
                            }};
    const QRect at = flag->geometry();
    openRenamingPopover(std::move(request), renameAnchor_, Rect(at.x(), at.y(), at.width(), at.height()));
}

void VTLTimeRulerView::deleteChaptermark(const std::shared_ptr<CompositionChapterMark>& mark) {
    CompositionObjectsContainer* container = chaptermarkContainer();
    if (!container || !mark) return;
    // Deselected before the removal, so the host's selection does not go on holding a mark that
    // has left the container.
    if (chaptermarkHost_.setSelectedChaptermarks) chaptermarkHost_.setSelectedChaptermarks({});
    if (Status deleted = deleteChapterMarkFromRuler(*container, mark); !deleted)
        logMessage("Chapter mark: " + deleted.error());
}

// --- Clicks on the ruler itself

void VTLTimeRulerView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) rulerPressed(event->position().x(), 1);
}

void VTLTimeRulerView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    // Qt sends a double click in place of the second press, hence the fixed count of 2.
    if (event->button() == Qt::LeftButton) rulerPressed(event->position().x(), 2);
}

void VTLTimeRulerView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!rulerClick_.isActive()) return;
    // Follows the pointer directly, with no grab offset as in a scrub of the handle.
    if (actions_.setCurrentTime) actions_.setCurrentTime(timeAtX(event->position().x()));
}

void VTLTimeRulerView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    rulerReleased();
}

void VTLTimeRulerView::rulerPressed(double x, int clickCount) {
    if (actions_.hideAllMenus) actions_.hideAllMenus();
    // Count and position are kept for rulerReleased(), where the click is judged.
    rulerClickCount_ = clickCount;
    rulerPressX_ = x;
    // pressed() runs first, with the playing state from before the stop and whether or not a
    // stopPlay action is set.
    if (rulerClick_.pressed(x, playing()) && actions_.stopPlay) actions_.stopPlay();
    if (actions_.setCurrentTime) actions_.setCurrentTime(timeAtX(x));
    if (line_) line_->setStrength(1);
}

void VTLTimeRulerView::rulerReleased() {
    const std::optional<RulerClick::Ending> ending = rulerClick_.released(rulerClickCount_);
    if (!ending) return;
    if (line_) line_->setStrength(0.25);
    if (ending->makeChapterMark) {
        CompositionObjectsContainer* container = chaptermarkContainer();
        if (!container) return;
        // At the press: the second click of a double click may land a pixel away.
        if (auto mark = createChapterMarkFromRuler(*container, timeAtX(rulerPressX_))) {
            // The new mark needs its flag before the rename: renameChaptermark() returns without a
            // popover when it finds none.
            recacheChapterMarks();
            renameChaptermark(mark);
        }
        // Leaves before the restart below, so playback stays stopped while the new mark is being
        // named.
        return;
    }
    if (ending->restartPlayback && actions_.startPlay) actions_.startPlay();
}

} // namespace vtl
