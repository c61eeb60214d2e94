#include "timeline/views/VTLSequencerView.h"

#include "timeline/VTLSequencerViewController.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLSequencerClipViewFactory.h"
#include "timeline/views/VTLSnapIndicatorView.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QMimeData>
#include <QPen>
#include <QUrl>
#include <algorithm>
#include <iterator>
#include <utility>

namespace vtl {

namespace {

constexpr double rubberBandZ = 100;
constexpr double lineZ = -1;
// Clips above this stacking level (clips being dragged) are on their way: they cover only each
// other.
constexpr double highestCoveringZ = 2;
// From this many clips leaving the scene in one pass on, the scene's spatial index is set aside
// while they leave.
constexpr std::size_t manyLeavingClips = 64;

Point pointOf(const QPointF& point) {
    return Point{point.x(), point.y()};
}

} // namespace

VTLSequencerView::VTLSequencerView(QObject* parent)
    : QGraphicsScene(parent) {
    setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    // Active once, while it is still empty, and for good (see event()).
    QEvent activate(QEvent::WindowActivate);
    QGraphicsScene::event(&activate);
    trimRecheck_.setSingleShot(true);
    trimRecheck_.setInterval(0);
    connect(&trimRecheck_, &QTimer::timeout, this, [this] {
        ++trimRechecks_;
        // Only clips with parts have handles, and parts made later check for themselves: a change
        // while thousands of clips exist (each step of a drag on the canvas) costs what the clips
        // with parts cost.
        std::vector<VTLClipBaseContentView*> bodies;
        bodies.reserve(withParts_.size());
        for (const auto& [made, item] : withParts_)
            if (VTLClipBaseContentView* body = item->contentViewIfMade()) bodies.push_back(body);
        clipsRecheckedForTrimmability_ += withParts_.size();
        for (VTLClipBaseContentView* body : bodies)
            body->recheckForTrimmability();
    });
    coverRecheck_.setSingleShot(true);
    coverRecheck_.setInterval(0);
    connect(&coverRecheck_, &QTimer::timeout, this, [this] {
        hideCoveredClips();
        // Only clips still in view after the covered ones left get their parts.
        const std::set<VTLClipBaseView*> wanted = std::exchange(partsWanted_, {});
        for (VTLClipBaseView* item : wanted)
            if (!isCovered(*item)) item->makePartsNow();
        dropFarParts();
    });
}

VTLSequencerView::~VTLSequencerView() {
    // Clips out of the scene are not deleted with it.
    for (auto& [object, clip] : clips_)
        if (!clip.inScene) delete clip.item;
}

std::vector<VTLClipBaseView*> VTLSequencerView::clipItems() const {
    std::vector<VTLClipBaseView*> items;
    items.reserve(clips_.size());
    for (const auto& [object, clip] : clips_)
        items.push_back(clip.item);
    return items;
}

bool VTLSequencerView::event(QEvent* event) {
    // No clip looks or acts differently in an inactive window, yet the scene would hand each
    // activation and deactivation to every item in stacking order, which with a thousand clips
    // holds the window up for tens of milliseconds.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) return true;
    return QGraphicsScene::event(event);
}

void VTLSequencerView::addClip(const std::shared_ptr<CompositionBaseObject>& object) {
    if (!object || clips_.count(object.get())) return;
    VTLClipBaseView* item = VTLSequencerClipViewFactory::clipViewForObject(object, clipViewContext_);
    if (!item) return;
    item->setTimeline(this);
    // Each clip that enters the scene and leaves it again costs the scene's index a search among
    // the clips around it: only those the next pass finds uncovered go in.
    Clip& clip = clips_[object.get()] = Clip{item, nextAddedOrder_++};
    unjudged_.push_back(&clip);
    item->setIsPlaying(playing_);
    item->setVisibleTimelineRect(visible_);
    coverPassSoon();
}

void VTLSequencerView::setVisibleRect(const Rect& visible, LabelRepaint repaint) {
    visible_ = visible;
    // Clips far from what shows have nothing to do with it (each reads it here when it moves or
    // enters the scene): only those near it are told. Between passes the index of shown clips holds
    // every clip in the scene at its frame; with a pass due, or nothing shown yet, all are told.
    if (visible.isEmpty() || recheckAll_ || !unjudged_.empty() || coverRecheck_.isActive()) {
        for (auto& [object, clip] : clips_)
            clip.item->setVisibleTimelineRect(visible, repaint);
        clipsToldOfVisibleRect_ += clips_.size();
        return;
    }
    const Rect near = visible.insetBy(-VTLClipBaseView::placementMargin, -VTLClipBaseView::placementMargin);
    std::vector<VTLClipBaseView*> told;
    for (const auto& [row, shown] : shownRows_) {
        const auto [top, height] = row;
        if (top >= near.maxY() || top + height <= near.minY()) continue;
        // A pixel more than the longest: a frame's end is its start and width rounded.
        for (auto it = shown.byStart.lower_bound(near.minX() - shown.longest - 1);
             it != shown.byStart.end() && it->first <= near.maxX(); ++it)
            if (it->second->indexedFrame.intersects(near)) told.push_back(it->second->item);
    }
    // Told once the list is made: telling may make a clip's parts or place it.
    for (VTLClipBaseView* item : told)
        item->setVisibleTimelineRect(visible, repaint);
    clipsToldOfVisibleRect_ += told.size();
}

void VTLSequencerView::setClipsPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    for (auto& [object, clip] : clips_)
        clip.item->setIsPlaying(playing);
}

void VTLSequencerView::recheckTrimmabilitySoon() {
    if (!trimRecheck_.isActive()) trimRecheck_.start();
}

void VTLSequencerView::removeClip(const CompositionBaseObject& object) {
    const auto found = clips_.find(&object);
    if (found == clips_.end()) return;
    partsWanted_.erase(found->second.item);
    if (const auto made = partsMade_.find(found->second.item); made != partsMade_.end()) {
        withParts_.erase({made->second, found->second.item});
        partsMade_.erase(made);
    }
    delete found->second.item;
    clips_.erase(found);
    // What it covered shows again. The pass after a removal judges every clip afresh and drops
    // its lists of new and shown clips (this one may be in them) before it reads them.
    recheckCoveredClipsSoon();
}

void VTLSequencerView::clipWantsParts(VTLClipBaseView& item) {
    partsWanted_.insert(&item);
    coverPassSoon();
}

void VTLSequencerView::recheckCoveredClipsSoon() {
    recheckAll_ = true;
    coverPassSoon();
}

void VTLSequencerView::clipCoverageMayHaveChanged(const VTLClipBaseView& item) {
    if (!recheckAll_) {
        const auto found = clips_.find(item.object());
        if (found == clips_.end() || !found->second.unjudged) recheckAll_ = true;
    }
    coverPassSoon();
}

void VTLSequencerView::coverPassSoon() {
    if (!coverRecheck_.isActive()) coverRecheck_.start();
}

void VTLSequencerView::hideCoveredClips() {
    coverRecheck_.stop();
    std::vector<Clip*> entering;
    placed_.clear();
    const auto place = [&](Clip& clip) {
        clip.unjudged = false;
        const Rect frame = clip.item->targetFrame();
        if (frame.isEmpty()) {
            if (!clip.inScene) entering.push_back(&clip);
            return;
        }
        placed_.push_back(Placed{&clip, frame, clip.item->zValue(), clip.added});
    };
    if (recheckAll_) {
        recheckAll_ = false;
        unjudged_.clear();
        shownRows_.clear();
        // Grown ahead of the clips' count: while a document's clips come a batch per pass, each
        // pass would otherwise move the whole list into memory touched for the first time.
        if (placed_.capacity() < clips_.size()) placed_.reserve(2 * clips_.size());
        for (auto& [object, clip] : clips_) {
            clip.indexed = false;
            place(clip);
        }
    } else {
        // Nothing judged before moved, changed stacking or went: a shown clip stays uncovered
        // unless a new one covers it, and a new clip is covered by some shown or new clip
        // overlapping it if by any, so only those overlapping a new clip are judged.
        std::map<std::pair<double, double>, std::pair<double, double>> reach;
        for (Clip* clip : std::exchange(unjudged_, {})) {
            place(*clip);
            if (placed_.empty() || placed_.back().clip != clip) continue;
            const Rect& frame = placed_.back().frame;
            const auto [span, added] =
                reach.try_emplace({frame.minY(), frame.height()}, frame.minX(), frame.maxX());
            span->second.first = std::min(span->second.first, frame.minX());
            span->second.second = std::max(span->second.second, frame.maxX());
        }
        for (const auto& [row, span] : reach) {
            const auto shown = shownRows_.find(row);
            if (shown == shownRows_.end()) continue;
            const auto& byStart = shown->second.byStart;
            // A pixel more than the longest: a frame's end is its start and width rounded.
            for (auto it = byStart.lower_bound(span.first - shown->second.longest - 1);
                 it != byStart.end() && it->first <= span.second; ++it) {
                Clip& clip = *it->second;
                placed_.push_back(Placed{&clip, clip.indexedFrame, clip.item->zValue(), clip.added});
            }
        }
    }
    std::vector<Clip*> leaving;
    judgePlaced(entering, leaving);
    for (Clip* clip : leaving)
        unindexShown(*clip);
    takeOutOfScene(leaving);
    for (Clip* clip : entering) {
        clip->inScene = true;
        addItem(clip->item);
        // Its labels and markers were left where they were while it was away.
        clip->item->setVisibleTimelineRect(visible_);
    }
    for (const Placed& clip : placed_)
        if (clip.clip->inScene && !clip.clip->indexed) indexShown(*clip.clip, clip.frame);
}

void VTLSequencerView::judgePlaced(std::vector<Clip*>& entering, std::vector<Clip*>& leaving) {
    const auto judge = [&](Clip& clip, bool covered) {
        if (clip.inScene != covered) return;
        (covered ? leaving : entering).push_back(&clip);
    };
    // By row (its top and height: a frame can only lie within one of its own row), top first.
    std::sort(placed_.begin(), placed_.end(), [](const Placed& a, const Placed& b) {
        if (a.frame.minY() != b.frame.minY()) return a.frame.minY() < b.frame.minY();
        if (a.frame.height() != b.frame.height()) return a.frame.height() < b.frame.height();
        return a.z != b.z ? a.z > b.z : a.added > b.added;
    });
    // The spans of the clips above, as a staircase: by start, each reaching further than every
    // one starting before it, so the one starting last at or before a span's start tells whether
    // any of them holds the span.
    std::map<double, double> above;
    bool amongMoving = true;
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        const Placed& clip = placed_[i];
        if (i == 0 || clip.frame.minY() != placed_[i - 1].frame.minY() ||
            clip.frame.height() != placed_[i - 1].frame.height()) {
            above.clear();
            amongMoving = true;
        }
        // What lies under the clips on their way shows through them.
        const bool moving = clip.z > highestCoveringZ;
        if (!moving && amongMoving) {
            above.clear();
            amongMoving = false;
        }
        const double start = clip.frame.minX(), end = clip.frame.maxX();
        const auto after = above.upper_bound(start);
        const bool covered = after != above.begin() && std::prev(after)->second >= end;
        judge(*clip.clip, covered);
        // A covered clip covers nothing its cover does not.
        if (covered) continue;
        auto [step, inserted] = above.insert_or_assign(start, end);
        for (auto next = std::next(step); next != above.end() && next->second <= end;)
            next = above.erase(next);
    }
}

void VTLSequencerView::indexShown(Clip& clip, const Rect& frame) {
    ShownRow& row = shownRows_[{frame.minY(), frame.height()}];
    row.byStart.emplace(frame.minX(), &clip);
    row.longest = std::max(row.longest, frame.width());
    clip.indexed = true;
    clip.indexedFrame = frame;
}

void VTLSequencerView::unindexShown(Clip& clip) {
    if (!clip.indexed) return;
    clip.indexed = false;
    const Rect& frame = clip.indexedFrame;
    const auto row = shownRows_.find({frame.minY(), frame.height()});
    if (row == shownRows_.end()) return;
    auto [first, last] = row->second.byStart.equal_range(frame.minX());
    for (; first != last; ++first)
        if (first->second == &clip) {
            row->second.byStart.erase(first);
            return;
        }
}

void VTLSequencerView::takeOutOfScene(const std::vector<Clip*>& leaving) {
    for (Clip* clip : leaving) {
        clip->inScene = false;
        if (VTLClipBaseContentView* body = clip->item->contentViewIfMade()) body->hideActionMenu();
    }
    if (leaving.size() < manyLeavingClips) {
        for (Clip* clip : leaving)
            removeItem(clip->item);
        return;
    }
    // The spatial index finds each clip it lets go of among every clip sharing its cells, which
    // for clips over each other grows with their square (20,000 took most of a minute). The plain
    // list that replaces it meanwhile lets go of items taken in its own order at one step each;
    // the index is then rebuilt from what stays.
    std::set<const QGraphicsItem*> going;
    for (const Clip* clip : leaving)
        going.insert(clip->item);
    setItemIndexMethod(QGraphicsScene::NoIndex);
    for (QGraphicsItem* item : items(Qt::AscendingOrder))
        if (going.count(item)) removeItem(item);
    setItemIndexMethod(QGraphicsScene::BspTreeIndex);
}

void VTLSequencerView::clipMadeParts(VTLClipBaseView& item) {
    const std::uint64_t made = nextPartsMade_++;
    if (const auto [earlier, inserted] = partsMade_.try_emplace(&item, made); !inserted) {
        withParts_.erase({earlier->second, &item});
        earlier->second = made;
    }
    withParts_.insert({made, &item});
    if (partsMadeHandler_) partsMadeHandler_(item);
}

void VTLSequencerView::dropFarParts() {
    if (withParts_.size() <= keptPartsBudget) return;
    // A press or a drag may hold a clip's body until it ends.
    if (QGuiApplication::mouseButtons() != Qt::NoButton || mouseGrabberItem()) return;
    for (auto it = withParts_.begin(); it != withParts_.end() && withParts_.size() > keptPartsBudget;) {
        VTLClipBaseView* item = it->second;
        if (item->isClipSelected() || (!isCovered(*item) && item->isNearVisibleArea())) {
            ++it;
            continue;
        }
        item->dropParts();
        partsMade_.erase(item);
        it = withParts_.erase(it);
    }
}

VTLClipBaseView* VTLSequencerView::clipItem(const CompositionBaseObject& object) {
    const auto found = clips_.find(&object);
    if (found == clips_.end()) return nullptr;
    // A clip that came since the last pass is judged with every other first.
    if (found->second.unjudged) hideCoveredClips();
    found->second.item->placeNow();
    return found->second.item;
}

VTLClipBaseView* VTLSequencerView::clipItemAsIs(const CompositionBaseObject& object) const {
    const auto found = clips_.find(&object);
    return found == clips_.end() ? nullptr : found->second.item;
}

void VTLSequencerView::redisplayAllClips() {
    for (auto& [object, clip] : clips_)
        clip.item->redisplayContent();
}

void VTLSequencerView::setSeparationLines(const std::vector<double>& ys) {
    while (lines_.size() > ys.size()) {
        delete lines_.back();
        lines_.pop_back();
    }
    while (lines_.size() < ys.size()) {
        QGraphicsRectItem* line = addRect(QRectF(), Qt::NoPen, QColor(128, 128, 128, 128));
        line->setZValue(lineZ);
        line->setAcceptedMouseButtons(Qt::NoButton);
        lines_.push_back(line);
    }
    for (std::size_t i = 0; i < ys.size(); ++i)
        lines_[i]->setRect(QRectF(0, ys[i], timelineSize_.width, 1));
}

void VTLSequencerView::setTimelineSize(Size size) {
    timelineSize_ = size;
    // The views scroll over the timeline exactly; the scene's rectangle only grows (doubling) or
    // shrinks (to a quarter), so a zoom step does not rebuild the index of every item.
    const QRectF timeline(0, 0, size.width, size.height);
    for (QGraphicsView* view : views())
        if (view->sceneRect() != timeline) view->setSceneRect(timeline);
    const auto steppedUp = [](double needed, double held) {
        if (needed <= held && needed * 4 > held) return held;
        double stepped = 1024;
        while (stepped < needed)
            stepped *= 2;
        return stepped;
    };
    const Size indexed{steppedUp(size.width, indexedSize_.width),
                       steppedUp(size.height, indexedSize_.height)};
    if (indexed.width != indexedSize_.width || indexed.height != indexedSize_.height) {
        indexedSize_ = indexed;
        setSceneRect(0, 0, indexed.width, indexed.height);
    }
    for (QGraphicsRectItem* line : lines_) {
        QRectF rect = line->rect();
        rect.setWidth(size.width);
        line->setRect(rect);
    }
    if (dropIndicator_) dropIndicator_->setHeight(size.height);
}

void VTLSequencerView::startDragSelection(const Rect& rect) {
    delete rubberBand_;
    QPen border(QColor(0, 0, 255));
    border.setWidthF(0.5);
    rubberBand_ = addRect(QRectF(rect.minX(), rect.minY(), rect.width(), rect.height()), border,
                          QColor::fromRgbF(0.7f, 0.7f, 1.0f, 0.5f));
    rubberBand_->setZValue(rubberBandZ);
    rubberBand_->setAcceptedMouseButtons(Qt::NoButton);
}

void VTLSequencerView::moveDragSelection(const Rect& rect) {
    if (rubberBand_) rubberBand_->setRect(QRectF(rect.minX(), rect.minY(), rect.width(), rect.height()));
}

void VTLSequencerView::endDragSelection() {
    delete rubberBand_;
    rubberBand_ = nullptr;
}

void VTLSequencerView::endMouseInteraction() {
    if (!mouseInSelection_) return;
    mouseInSelection_ = false;
    if (controller_) controller_->sequencerMouseGrabLost();
}

void VTLSequencerView::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsScene::mousePressEvent(event);
    if (event->isAccepted() || event->button() != Qt::LeftButton || !controller_) return;
    // Only presses no item took (empty space, and clip bodies until the clip interaction takes
    // theirs) start an area selection.
    event->accept();
    mouseInSelection_ = true;
    controller_->sequencerMouseDown(pointOf(event->scenePos()), (event->modifiers() & Qt::ShiftModifier)
                                                                    ? SelectionModifier::Extend
                                                                    : SelectionModifier::None);
}

void VTLSequencerView::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!mouseInSelection_) return QGraphicsScene::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton)) return endMouseInteraction();
    controller_->sequencerMouseDragged(pointOf(event->scenePos()));
}

void VTLSequencerView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (!mouseInSelection_) return QGraphicsScene::mouseReleaseEvent(event);
    mouseInSelection_ = false;
    if (controller_) controller_->sequencerMouseUp();
}

// --- File drops

std::vector<std::string> VTLSequencerView::localFilePaths(const QMimeData& mime) {
    std::vector<std::string> paths;
    for (const QUrl& url : mime.urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

void VTLSequencerView::showDropTimeIndicatorAtX(double x) {
    // Made once per drag, then only moved.
    if (!dropIndicator_) {
        dropIndicator_ = new VTLSnapIndicatorView(timelineSize_.height);
        dropIndicator_->setZValue(rubberBandZ);
        addItem(dropIndicator_);
    }
    dropIndicator_->setPos(x, 0);
}

void VTLSequencerView::hideDropTimeIndicator() {
    delete dropIndicator_;
    dropIndicator_ = nullptr;
}

bool VTLSequencerView::dropTimeIndicatorShown() const {
    return dropIndicator_ != nullptr;
}

double VTLSequencerView::dropTimeIndicatorX() const {
    return dropIndicator_ ? dropIndicator_->x() : 0;
}

void VTLSequencerView::dragEnterEvent(QGraphicsSceneDragDropEvent* event) {
    if (dropHandlers_.isPlaying && dropHandlers_.isPlaying() && dropHandlers_.stopPlay)
        dropHandlers_.stopPlay();
    currentDragIsValidFileDrag_ = false;
    // Effects and animations go to the clip under the pointer.
    itemDrag_ = event->mimeData() && !event->mimeData()->hasUrls();
    if (itemDrag_) return QGraphicsScene::dragEnterEvent(event);
    if (event->mimeData() && event->mimeData()->hasUrls() && dropHandlers_.wouldAddAny)
        currentDragIsValidFileDrag_ = dropHandlers_.wouldAddAny(localFilePaths(*event->mimeData()));
    if (!currentDragIsValidFileDrag_) {
        event->ignore();
        return;
    }
    showDropTimeIndicatorAtX(event->scenePos().x());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VTLSequencerView::dragMoveEvent(QGraphicsSceneDragDropEvent* event) {
    if (itemDrag_) return QGraphicsScene::dragMoveEvent(event);
    if (!currentDragIsValidFileDrag_) {
        event->ignore();
        return;
    }
    showDropTimeIndicatorAtX(event->scenePos().x());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VTLSequencerView::dragLeaveEvent(QGraphicsSceneDragDropEvent* event) {
    if (itemDrag_) {
        itemDrag_ = false;
        return QGraphicsScene::dragLeaveEvent(event);
    }
    hideDropTimeIndicator();
    event->accept();
}

void VTLSequencerView::dropEvent(QGraphicsSceneDragDropEvent* event) {
    if (itemDrag_) {
        itemDrag_ = false;
        return QGraphicsScene::dropEvent(event);
    }
    hideDropTimeIndicator();
    const bool valid = currentDragIsValidFileDrag_;
    currentDragIsValidFileDrag_ = false;
    bool added = false;
    if (valid && event->mimeData() && event->mimeData()->hasUrls() && dropHandlers_.perform)
        added = dropHandlers_.perform(localFilePaths(*event->mimeData()), event->scenePos().x());
    if (added) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace vtl
