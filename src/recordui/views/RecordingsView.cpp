/*
 * Keeps one tile per recording path and lays the tiles out in a scroll area. A change in the
 * library reaches updateRecordingViews, which matches the tile map against the library's current
 * recordings and, if tiles came or went, goes on to layoutRecordingViews. That step sorts when
 * orderIsStale_ is set, sizes the grid, moves the tiles and ends in updateVisibleTiles. Resizes
 * and changed settings enter at the layout step, while scrolling needs just the visibility and
 * separator updates. recordingViews_ and sorted_ hold the same tile pointers, so a tile that
 * leaves one must leave the other before it is deleted.
 */
#include "recordui/views/RecordingsView.h"

#include "platform/foundation/Localization.h"
#include "recordui/RecordingsListLayout.h"
#include "recordui/views/RecordingsViewRecordingView.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// The grid's document view: top-left origin, so tiles keep their place as it grows.
class RecordingsViewScrollViewContentView : public View {
public:
    bool isFlipped() const override { return true; }
};

class RecordingsViewSeparatorLineView : public QWidget {
public:
    // Runs from 0, clear, to 1, black. Setting it does not repaint: call update() afterwards, as
    // updateSeparatorLineOpacity does.
    double alpha = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Rounds to the nearest of 255 levels: an alpha of 0.5 gives 127.5 and so 128.
        painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(alpha * 255))));
    }
};

} // namespace

RecordingsView::RecordingsView(VTLRecordingsLibraryController& library, RecordingActionsTarget* target,
                               QWidget* parent)
    : QWidget(parent)
    , library_(library)
    , target_(target) {
    resize(100, 100);
    scrollView_ = new QScrollArea(this);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView_->setWidgetResizable(false);
    scrollView_->viewport()->setAutoFillBackground(false);
    // The scroll area moves a plain holder as it scrolls; the tiles' flipped view fills it, so
    // its origin is the holder's top left whichever way up its parent counts.
    holder_ = new QWidget;
    holder_->setAutoFillBackground(false);
    content_ = new RecordingsViewScrollViewContentView;
    content_->setAutoFillBackground(false);
    content_->setParent(holder_);
    // The scroll area takes ownership of the holder, and the content view goes with it as its
    // child. As widgetResizable is off, the holder keeps the size layoutRecordingViews gives it.
    scrollView_->setWidget(holder_);
    separator_ = new RecordingsViewSeparatorLineView;
    separator_->setParent(this);
    noRecordingsPresentLabel_ =
        new QLabel(QString::fromStdString(localizedString("_RecordingsView_NoRecordingsPreset")), this);
    noRecordingsPresentLabel_->setAlignment(Qt::AlignCenter);
    noRecordingsPresentLabel_->setStyleSheet("color: #a0a0a0;");
    noRecordingsPresentLabel_->hide();
    QObject::connect(scrollView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateVisibleTiles();
        updateSeparatorLineOpacity();
    });
    // Fills the grid at once, before the view is registered with the library; that waits for the
    // first show event.
    updateRecordingViews();
}

RecordingsView::~RecordingsView() {
    // Ends the registration first, so the popovers are closed while this view no longer follows
    // the library.
    setRegistered(false);
    for (auto& [path, tile] : recordingViews_)
        tile->closePopover();
}

void RecordingsView::setSorting(int sorting) {
    if (sorting == sorting_) return;
    sorting_ = sorting;
    orderIsStale_ = true;
    layoutRecordingViews();
}

void RecordingsView::setPreviewSize(int previewSize) {
    if (previewSize == previewSize_) return;
    previewSize_ = previewSize;
    layoutRecordingViews();
}

// The early return pairs each start with one stop: a second show event in a row does not start the
// library again.
void RecordingsView::setRegistered(bool registered) {
    if (registered == registered_) return;
    registered_ = registered;
    if (registered)
        library_.startWithDelegate(this);
    else
        stopFollowingLibraries();
}

void RecordingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setRegistered(true);
}

void RecordingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the window going away unregisters; a hidden section inside a shown window does not.
    if (!window()->isVisible()) setRegistered(false);
}

void RecordingsView::recordingsLibraryControllerDidChangeAvailableRecordings(
    VTLRecordingsLibraryController&) {
    updateRecordingViews();
}

void RecordingsView::recordingsLibraryControllerDidUpdateRecording(
    VTLRecordingsLibraryController&,
    const std::shared_ptr<VTLRecordingsLibraryControllerRecording>& recording) {
    const auto it = recordingViews_.find(recording->path());
    // Compares the objects, not just the paths: a late update for a recording since replaced under
    // the same path must not refresh the newer one's tile.
    if (it != recordingViews_.end() && it->second->recording() == recording)
        it->second->updateFromRecording();
    // Duration and size come only from the query.
    orderIsStale_ = true;
    // Sortings 2 and 3 lay out at once. Under another sorting the stale flag just waits, and the
    // next layout, for example after a resize, sorts again.
    if (sorting_ == 2 || sorting_ == 3) layoutRecordingViews();
}

RecordingsViewRecordingView* RecordingsView::recordingViewForPath(const std::filesystem::path& path) const {
    const auto it = recordingViews_.find(path);
    return it == recordingViews_.end() ? nullptr : it->second;
}

std::vector<RecordingsViewRecordingView*> RecordingsView::sortedRecordingViews() const {
    return sorted_;
}

void RecordingsView::updateRecordingViews() {
    bool changed = false;
    std::map<std::filesystem::path, std::shared_ptr<VTLRecordingsLibraryControllerRecording>> current;
    for (const auto& recording : library_.recordings())
        current.emplace(recording->path(), recording);
    for (auto it = recordingViews_.begin(); it != recordingViews_.end();) {
        const auto found = current.find(it->first);
        // A recording made again under the same path is a new object: a new tile.
        if (found == current.end() || found->second != it->second->recording()) {
            // deleteLater leaves the tile alive until control is back in the event loop, because a
            // tile's own menu action may lead here. Until then it must be hidden and hold no
            // popover.
            it->second->closePopover();
            it->second->hide();
            it->second->deleteLater();
            // Done before the map entry goes, since it still reads the tile through the iterator
            // that the next line invalidates.
            sorted_.erase(std::remove(sorted_.begin(), sorted_.end(), it->second), sorted_.end());
            it = recordingViews_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    for (const auto& [path, recording] : current) {
        if (recordingViews_.count(path)) continue;
        // The new tile is not yet in sorted_; the sort brought on by `changed` below puts it
        // there.
        auto* tile = new RecordingsViewRecordingView(recording, this);
        content_->addSubview(tile);
        recordingViews_.emplace(path, tile);
        changed = true;
    }
    for (auto& [path, tile] : recordingViews_)
        tile->updateFromRecording();
    if (changed) {
        orderIsStale_ = true;
        layoutRecordingViews();
    }
    const bool empty = recordingViews_.empty();
    scrollView_->setVisible(!empty);
    noRecordingsPresentLabel_->setVisible(empty);
    // Comes last, so the callback finds the tiles already laid out and the empty label settled.
    if (didChange_) didChange_(currentlyDisplayedRecordings());
}

void RecordingsView::sortRecordingViews() {
    orderIsStale_ = false;
    // The two vectors run in parallel, so an index into the keys also names the tile. If the order
    // comes back as 2, 0, 1, the third tile by path is listed first.
    std::vector<RecordingsViewRecordingView*> tiles;
    std::vector<RecordingSortKey> keys;
    tiles.reserve(recordingViews_.size());
    keys.reserve(recordingViews_.size());
    for (auto& [path, tile] : recordingViews_) {
        const auto& recording = tile->recording();
        tiles.push_back(tile);
        keys.push_back(RecordingSortKey{recording->displayName(), recording->creationDate(),
                                        recording->duration(), recording->fileSize()});
    }
    sorted_.clear();
    for (const std::size_t index : sortedRecordingOrder(keys, sorting_))
        sorted_.push_back(tiles[index]);
}

void RecordingsView::layoutRecordingViews() {
    ++layoutCount_;
    // A new width moves the tiles, it does not change their order.
    if (orderIsStale_) sortRecordingViews();
    const double width = scrollView_->viewport()->width();
    const RecordingsGrid grid = layoutRecordingTiles(sorted_.size(), previewSize_, width);
    // Only the size, and before the tiles move: the scroll area places its document view as it
    // scrolls, and a resize would shift tiles placed for the old height.
    holder_->resize(static_cast<int>(width), static_cast<int>(grid.contentHeight));
    content_->setFrame(Rect(0, 0, width, grid.contentHeight));
    // Frames are matched to tiles by position in sorted_, so the sort must come first. Tiles
    // already in place are left alone.
    for (std::size_t i = 0; i < sorted_.size(); ++i)
        if (sorted_[i]->frame() != grid.frames[i]) sorted_[i]->setFrame(grid.frames[i]);
    updateVisibleTiles();
}

void RecordingsView::updateVisibleTiles() {
    // Tiles out of sight are hidden: with many tiles shown, each paint clips against every one.
    const int top = scrollView_->verticalScrollBar()->value();
    const int bottom = top + scrollView_->viewport()->height();
    for (RecordingsViewRecordingView* tile : sorted_) {
        const Rect frame = tile->frame();
        // One point of slack at both ends. Scrolled to 100 in a viewport 300 high, a tile starting
        // at 401 is still shown and one starting at 402 is hidden.
        const bool inSight = frame.maxY() >= top - 1 && frame.minY() <= bottom + 1;
        // isVisibleTo asks about the tile relative to the holder, so the answer holds even while
        // the window or the scroll area is hidden; isVisible would then be false for every tile.
        if (tile->isVisibleTo(holder_) != inSight) tile->setVisible(inSight);
    }
}

void RecordingsView::updateSeparatorLineOpacity() {
    const double scrolled = scrollView_->verticalScrollBar()->value();
    // The scroll bar takes room here, as legacy scrollers do: the line is always shown.
    const bool overlay = !scrollView_->verticalScrollBar()->isVisible();
    separatorOpacity_ = recordingsSeparatorOpacity(overlay, height(), scrolled);
    // The cast holds because the constructor creates separator_ as this type and nothing replaces
    // it.
    auto* line = static_cast<RecordingsViewSeparatorLineView*>(separator_);
    line->alpha = separatorOpacity_;
    line->update();
}

void RecordingsView::resizeEvent(QResizeEvent*) {
    const int w = width();
    // Keeps the heights below from going negative: a view 20 high is laid out as if it were 40,
    // with a scroll area of 39 under the line.
    const int h = std::max(height(), 40);
    separator_->setGeometry(0, 0, w, 1);
    scrollView_->setGeometry(0, 1, w, h - 1);
    noRecordingsPresentLabel_->setGeometry(0, static_cast<int>(std::floor(h * 0.5 - 20)), w, 40);
    layoutRecordingViews();
    updateSeparatorLineOpacity();
    // The scroll bar's visibility decides the opacity and may still change after this handler, so
    // it is read again from the event loop. With `this` as context, the call is dropped if the
    // view is gone by then.
    QTimer::singleShot(0, this, [this] { updateSeparatorLineOpacity(); });
}

} // namespace vtl
