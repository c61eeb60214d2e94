/*
 * Shows the audio effects as a list of names and turns a row into an applied effect or a drag. The
 * first popoverView call builds the list and fills audioFilters_; row n of the list is entry n of
 * that vector, and both the double click and the drag rest on this match. A double click applies
 * the entry through the window and closes the popover, while a drag packs the entry and hands it
 * to the shared drag start.
 */
#include "library/views/LibraryAudioEffectsPopoverViewController.h"

#include "library/AudioEffectCatalog.h"
#include "library/LibraryEffectApplying.h"
#include "library/views/LibraryEffectDrag.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "platform/foundation/Log.h"

#include <QVBoxLayout>
#include <functional>

namespace vtl {

namespace {

// Drags the first chosen row's effect through the popovers' own drag start.
class AudioEffectsList : public QListWidget {
public:
    AudioEffectsList(std::function<const PlistDictionary*(int row)> entryAt, QWidget* parent)
        : QListWidget(parent)
        , entryAt_(std::move(entryAt)) {}

protected:
    void startDrag(Qt::DropActions) override {
        const QList<QListWidgetItem*> chosen = selectedItems();
        QListWidgetItem* item = chosen.isEmpty() ? currentItem() : chosen.front();
        const PlistDictionary* entry = item ? entryAt_(row(item)) : nullptr;
        if (!entry) return;
        const QRect rect = visualItemRect(item);
        // The hot spot is the cursor's place within the row's picture: with the row at (0, 40) and
        // the cursor at (30, 52) in the viewport it is (30, 12), so the picture does not jump when
        // the drag begins.
        startLibraryEffectDrag(makeLibraryEffectDragData(audioEffectDragType, *entry), viewport()->grab(rect),
                               viewport()->mapFromGlobal(QCursor::pos()) - rect.topLeft());
    }

private:
    // Gives a pointer into the controller's audioFilters_, or null for a row outside it. startDrag
    // uses it at once and does not keep it.
    std::function<const PlistDictionary*(int row)> entryAt_;
};

} // namespace

LibraryAudioEffectsPopoverViewController::LibraryAudioEffectsPopoverViewController(
    CompositionMainWindowController& window)
    : window_(window) {}

QWidget* LibraryAudioEffectsPopoverViewController::popoverView() {
    if (!view_) loadView();
    return view_;
}

void LibraryAudioEffectsPopoverViewController::setupWithInfo(const PopoverInfo&) {
    // Without a list there is nothing to focus, so popoverView has to come first.
    if (tableView_) tableView_->setFocus(Qt::PopupFocusReason);
}

void LibraryAudioEffectsPopoverViewController::loadView() {
    audioFilters_ = audioEffectEntries();
    view_ = new QWidget;
    view_->setObjectName(interfaceName);
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* list = new AudioEffectsList(
        [this](int row) -> const PlistDictionary* {
            return row >= 0 && std::size_t(row) < audioFilters_.size() ? &audioFilters_[std::size_t(row)]
                                                                       : nullptr;
        },
        view_);
    tableView_ = list;
    tableView_->setObjectName("audioFiltersTableView");
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setDragEnabled(true);
    tableView_->setDragDropMode(QAbstractItemView::DragOnly);
    tableView_->setDefaultDropAction(Qt::CopyAction);
    for (const PlistDictionary& entry : audioFilters_) {
        // An entry without a name still gets a row, an empty one: skipping it would shift the
        // later rows against audioFilters_.
        const PropertyList* name = entry.find("displayName");
        const std::string* text = name ? name->stringValue() : nullptr;
        tableView_->addItem(QString::fromStdString(text ? *text : std::string()));
    }
    tableView_->setFixedSize(220, 300);
    layout->addWidget(tableView_);
    QObject::connect(tableView_.data(), &QListWidget::itemDoubleClicked, tableView_.data(),
                     [this](QListWidgetItem* item) { tableviewDoubleClicked(tableView_->row(item)); });
    view_->adjustSize();
}

void LibraryAudioEffectsPopoverViewController::tableviewDoubleClicked(int row) {
    if (row < 0 || std::size_t(row) >= audioFilters_.size()) return;
    Result<std::size_t> added = applyAudioEffect(window_, audioFilters_[std::size_t(row)]);
    // A failure only goes to the log; the popover closes either way.
    if (!added) logMessage("The audio effect was not added: " + added.error());
    // Closing lets go of this controller once this call has returned.
    window_.closeCurrentPopover();
}

} // namespace vtl
