/*
 * Paints one header per track row and turns mouse input on the headers into flag toggles, reorder
 * drags and a context menu. Rows are stored in timeline coordinates; headerRect shifts them by the
 * visible y, and painting, hit testing and border mark placement use its result, while a dragged
 * header takes its position from the drag object. While a drag exists the stored rows stay frozen.
 * A release, hiding, deactivation, a new container and the deletion of the dragged track all end
 * it through endDrag, which then asks for a fresh layout.
 */
#include "timeline/views/SequencerTrackColumn.h"

#include "model/CompositionObjectsContainer.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Resources.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/TrackHeaders.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace vtl {

namespace {

// A file that can't be loaded gives a null image, which paints nothing instead of failing.
QImage trackColumnImage(const char* name) {
    return QImage(
        QString::fromStdString((resourcesDirectory() / "images" / (std::string(name) + ".png")).string()));
}

QRectF qrectOf(const Rect& rect) {
    return QRectF(rect.minX(), rect.minY(), rect.width(), rect.height());
}

// The position stays in column coordinates, the same space as the rows handed to the drag in
// mousePressEvent.
GestureEvent columnGestureOf(const QMouseEvent& event) {
    return GestureEvent{Point{event.position().x(), event.position().y()}, 1,
                        (event.modifiers() & Qt::ShiftModifier) != 0,
                        (event.modifiers() & Qt::AltModifier) != 0};
}

constexpr Size trackIconSize{18, 18};

} // namespace

VTLTrackRulerBorderMarkView::VTLTrackRulerBorderMarkView(QWidget* parent)
    : QWidget(parent) {
    setObjectName("trackBorderMark");
    // The mark covers the first pixels of the timeline's viewport, so clicks must pass through to
    // what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VTLTrackRulerBorderMarkView::paintEvent(QPaintEvent*) {
    // Loaded at the first paint and shared by all marks; drawImage stretches it to the mark's
    // size.
    static const QImage shadow = trackColumnImage("PartialLeftShadow100");
    QPainter painter(this);
    painter.setOpacity(0.5);
    painter.drawImage(rect(), shadow);
}

SequencerTrackColumn::SequencerTrackColumn(QWidget* parent)
    : QWidget(parent)
    , eyeOn_(trackColumnImage("eye_on"))
    , eyeOff_(trackColumnImage("eye_off"))
    , lockOn_(trackColumnImage("lock_on"))
    , lockOff_(trackColumnImage("lock_off"))
    , handle_(trackColumnImage("trackHandle")) {
    setObjectName("trackColumn");
    setFixedWidth(trackColumnWidth);
    // It fills its whole rectangle first: nothing beneath it is filled.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The drag is dropped without released() or tracksReordered, so no callback runs during teardown.
// The marks are children of the viewport, not of this column, so they are deleted here; if the
// viewport went first, the QPointers are null and the delete does nothing.
SequencerTrackColumn::~SequencerTrackColumn() {
    drag_.reset();
    trackObservations_.clear();
    for (auto& [track, mark] : borderMarks_)
        delete mark.data();
}

void SequencerTrackColumn::setContainer(CompositionObjectsContainer* container) {
    if (container == container_) return;
    // Must come before the switch: the running drag was built on the old container.
    endDrag();
    container_ = container;
    observeTracks();
    update();
}

// Rebuilt from nothing on each call. setRows calls it too, so tracks added since the last layout
// get observed.
void SequencerTrackColumn::observeTracks() {
    trackObservations_.clear();
    if (!container_) return;
    for (const auto& track : container_->tracks())
        for (const char* key : {"disabled", "trackLocked"})
            trackObservations_.push_back(
                ScopedKeyObservation::observe(std::static_pointer_cast<ObservableObject>(track), key,
                                              [this](const KeyValueChange&) { update(); }));
}

void SequencerTrackColumn::setRows(std::vector<Rect> rows) {
    // endDrag empties drag_ before it calls tracksReordered, so the layout that follows a drag
    // gets past this check.
    if (drag_) return;
    rows_ = std::move(rows);
    observeTracks();
    placeBorderMarks();
    update();
}

void SequencerTrackColumn::setVisibleY(double visibleY) {
    if (visibleY == visibleY_) return;
    visibleY_ = visibleY;
    placeBorderMarks();
    update();
}

// Asks the timeline's mapping, not the stored rows: with a visible y of 50, column y 10 asks for
// timeline y 60.
int32_t SequencerTrackColumn::trackIndexAtY(double y) const {
    return mapping_ ? mapping_(y + visibleY_) : 0;
}

std::optional<int32_t> SequencerTrackColumn::headerAtY(double y) const {
    const std::optional<std::size_t> index = trackheaders::trackIndexAtY(columnRows(), y);
    if (!index) return std::nullopt;
    return static_cast<int32_t>(*index);
}

// A row at timeline y 120 with a visible y of 100 gives a header at y 20. The index isn't checked,
// so callers must pass one below rows_.size().
Rect SequencerTrackColumn::headerRect(std::size_t track) const {
    const Rect& row = rows_[track];
    return Rect{0, row.minY() - visibleY_, static_cast<double>(width()), row.height()};
}

std::vector<Rect> SequencerTrackColumn::columnRows() const {
    std::vector<Rect> rows;
    rows.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows.push_back(headerRect(i));
    return rows;
}

void SequencerTrackColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(230, 230, 230));
    // -1 matches no row, so without a drag the loop below skips nothing.
    const int32_t dragged = drag_ ? drag_->trackNumber() : -1;
    // Draws in header coordinates after a translate, so icon rectangles are the same as in the hit
    // test. The flags are read from the container at each paint, which is why a plain update() is
    // enough after a toggle.
    auto paintHeader = [&](std::size_t track, const Rect& header, bool lifted) {
        const auto number = static_cast<int32_t>(track);
        const bool disabled = container_ && container_->trackIsDisabled(number);
        const bool locked = container_ && container_->trackIsLocked(number);
        const Rect bounds{0, 0, header.width(), header.height()};
        painter.save();
        painter.translate(header.minX(), header.minY());
        // The shadow goes first, offset by 3 pixels; the opaque fill then hides the headers under
        // the lifted one.
        if (lifted) painter.fillRect(QRectF(3, 3, bounds.width(), bounds.height()), QColor(0, 0, 0, 60));
        if (lifted) painter.fillRect(qrectOf(bounds), QColor(230, 230, 230));
        painter.fillRect(QRectF(0, bounds.height() - 1, bounds.width(), 1), QColor(128, 128, 128, 128));
        using trackheaders::HeaderIcon;
        painter.drawImage(qrectOf(trackheaders::iconRect(bounds, HeaderIcon::Eye, trackIconSize)),
                          disabled ? eyeOff_ : eyeOn_);
        painter.drawImage(qrectOf(trackheaders::iconRect(bounds, HeaderIcon::Handle, trackIconSize)),
                          handle_);
        painter.drawImage(qrectOf(trackheaders::iconRect(bounds, HeaderIcon::Lock, trackIconSize)),
                          locked ? lockOn_ : lockOff_);
        painter.restore();
    };
    for (std::size_t track = 0; track < rows_.size(); ++track) {
        if (static_cast<int32_t>(track) == dragged) continue;
        const Rect header = headerRect(track);
        if (header.maxY() < 0 || header.minY() > height()) continue;
        paintHeader(track, header, false);
    }
    // Painted last to lie above its neighbours, at the top the drag reports. The range check
    // matters because the frozen rows may not include the drag's current track number.
    if (drag_ && dragged >= 0 && static_cast<std::size_t>(dragged) < rows_.size())
        paintHeader(static_cast<std::size_t>(dragged),
                    Rect{0, drag_->headerTop(), static_cast<double>(width()), drag_->headerHeight()}, true);
    painter.fillRect(QRectF(width() - 1, 0, 1, height()), QColor(180, 180, 180));
}

void SequencerTrackColumn::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !container_ || drag_) return;
    const std::optional<int32_t> track = headerAtY(event->position().y());
    if (!track) return; // below the last header
    const Rect header = headerRect(static_cast<std::size_t>(*track));
    // Hit testing works from the header's own top: a press at y 130 on a header starting at 120
    // becomes 10.
    const Point inHeader{event->position().x(), event->position().y() - header.minY()};
    const trackheaders::HeaderHit hit =
        trackheaders::hitTest(Rect{0, 0, header.width(), header.height()}, trackIconSize, inHeader);
    // Switches act on the press itself and never start a drag.
    if (hit != trackheaders::HeaderHit::Elsewhere) {
        trackheaders::toggleHeaderSwitch(*container_, *track, hit);
        update();
        return;
    }
    if (actions_.isPlaying && actions_.isPlaying() && actions_.stopPlay) actions_.stopPlay();
    CompositionObjectsContainer* container = container_;
    // The callback computes rows from the container whenever the drag asks, because rows_ doesn't
    // change during a drag. They are shifted by the visible y to match the gesture's coordinates,
    // and tracks without a row are left out.
    drag_ =
        std::make_unique<TrackHeaderDrag>(*container_, *track, columnGestureOf(*event), [this, container] {
            std::vector<Rect> rows;
            for (int32_t n = 0; n < static_cast<int32_t>(container->countOfTracks()); ++n)
                if (std::optional<Rect> row = SequencerGeometry::rowOfTrack(*container, n))
                    rows.push_back(row->offsetBy(0, -visibleY_));
            return rows;
        });
    // A drag that didn't start is dropped here without released() or a relayout.
    if (!drag_->isActive()) {
        drag_.reset();
        return;
    }
    // A track deleted under the drag ends it; nothing may act on it afterwards.
    if (auto dragged = container_->trackByNumber(*track, TrackCreation::Never))
        trackDeletion_ = ScopedNotificationObserver(
            NotificationCenter::defaultCenter(),
            NotificationCenter::defaultCenter().addObserver(trackWillBeDeletedNotification, dragged.get(),
                                                            [this](const Notification&) { endDrag(); }));
    update();
}

void SequencerTrackColumn::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!drag_) return;
    const int32_t before = drag_->trackNumber();
    drag_->dragged(columnGestureOf(*event));
    // A relayout is requested only when the header has changed places; moves within one place just
    // repaint.
    if (drag_->trackNumber() != before && actions_.tracksReordered) actions_.tracksReordered();
    update();
}

void SequencerTrackColumn::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    endDrag();
}

// A hidden widget may not get the release, so the drag ends here.
void SequencerTrackColumn::hideEvent(QHideEvent* event) {
    endDrag();
    QWidget::hideEvent(event);
}

// Several of these events can follow one another for a single drag; endDrag returns at once when
// none is left.
bool SequencerTrackColumn::event(QEvent* event) {
    // Losing the pointer to a popup or another window ends a drag like a release.
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::UngrabMouse) endDrag();
    return QWidget::event(event);
}

void SequencerTrackColumn::endDrag() {
    if (!drag_) return;
    trackDeletion_.reset();
    // Moved to a local first, so a nested endDrag finds no drag and isDraggingHeader() is already
    // false when the callbacks run.
    std::unique_ptr<TrackHeaderDrag> drag = std::move(drag_);
    drag->released();
    if (actions_.tracksReordered) actions_.tracksReordered();
    update();
}

void SequencerTrackColumn::contextMenuEvent(QContextMenuEvent* event) {
    const std::optional<int32_t> track = headerAtY(event->pos().y());
    if (!track || !actions_.selectAllObjectsOnTrack) return;
    QMenu menu(this);
    // The menu runs its own event loop, so the action keeps the number found at the click.
    const int32_t number = *track;
    menu.addAction(QString::fromStdString(localizedString("_SelectAllObjectsOnTrack")),
                   [this, number] { actions_.selectAllObjectsOnTrack(number); });
    menu.exec(event->globalPos());
}

// Affects marks created afterwards; existing ones keep their parent.
void SequencerTrackColumn::setBorderMarkParent(QWidget* viewport) {
    borderMarkParent_ = viewport;
}

void SequencerTrackColumn::showBorderMark(int32_t trackNumber) {
    if (!borderMarkParent_ || showsBorderMark(trackNumber)) return;
    auto* mark = new VTLTrackRulerBorderMarkView(borderMarkParent_);
    borderMarks_[trackNumber] = mark;
    placeBorderMarks();
    mark->show();
}

void SequencerTrackColumn::hideBorderMark(int32_t trackNumber) {
    auto found = borderMarks_.find(trackNumber);
    if (found == borderMarks_.end()) return;
    delete found->second.data();
    borderMarks_.erase(found);
}

// Header y is used directly as viewport y, which relies on column and viewport starting at the
// same height. A mark whose track has no row is hidden, not deleted, so it can return when the
// rows do.
void SequencerTrackColumn::placeBorderMarks() {
    for (auto& [track, mark] : borderMarks_) {
        if (!mark) continue;
        if (track < 0 || static_cast<std::size_t>(track) >= rows_.size()) {
            mark->hide();
            continue;
        }
        const Rect header = headerRect(static_cast<std::size_t>(track));
        // Positions are cut to whole pixels: a header at y 20.7 puts the mark at 20.
        mark->setGeometry(0, static_cast<int>(static_cast<float>(header.minY())), 5,
                          static_cast<int>(header.height()));
        mark->show();
    }
}

} // namespace vtl
