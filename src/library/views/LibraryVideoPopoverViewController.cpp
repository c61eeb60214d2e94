/*
 * Lists the recordings in a searchable table, adds a double-clicked one to the document at the
 * editing time and shows the selected one in a quick look beside its row. A change of the search
 * text, the sort setting or the library's list leads to movieSearchFieldTyped, which rebuilds
 * rows_, gives the table's model the same rows and restores the selection. Row numbers index both
 * lists, so the two must change together. While a quick look is open, tableChangedSelection makes
 * it follow the selection. freeResources undoes what loadView started: it closes the quick look
 * and ends the observing.
 */
#include "library/views/LibraryVideoPopoverViewController.h"

#include "library/LibraryInsertion.h"
#include "library/LibrarySearch.h"
#include "library/views/LibraryDragData.h"
#include "library/views/LibraryPopoverView.h"
#include "library/views/VTLMovieLibraryViewCell.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/views/OverviewFilterModel.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Popover.h"
#include "platform/ui/View.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QShortcut>
#include <QVBoxLayout>

namespace vtl {

namespace {

// The quick look's picture, name and keys: Up and Down go to the table, Space and Escape close.
class QuickLookContent : public LibraryPopoverView {
public:
    QuickLookContent(QWidget* table, std::function<void()> close)
        : table_(table)
        , close_(std::move(close)) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Escape:
            event->accept();
            if (close_) close_();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (table_) {
                // The table gets an event of its own, while the original is accepted here and
                // travels no further. When the key moves the table's selection,
                // tableChangedSelection replaces this quick look with the new row's.
                QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), event->text());
                QApplication::sendEvent(table_, &forwarded);
            }
            event->accept();
            return;
        default:
            LibraryPopoverView::keyPressEvent(event);
        }
    }

private:
    QPointer<QWidget> table_;
    std::function<void()> close_;
};

// Keeps the player's picture over the whole area (the recording view keeps its own frame otherwise).
class QuickLookPictureArea : public QWidget {
public:
    using QWidget::QWidget;
    QPointer<QWidget> picture;

protected:
    // No layout manages the picture, so each resize of the area, the first one included, stretches
    // it to fit; the QPointer covers a picture that has gone.
    void resizeEvent(QResizeEvent*) override {
        if (picture) picture->setGeometry(rect());
    }
};

// A hidden view over a table row, for placing the quick look beside it.
class RowAnchorView : public View {
public:
    bool isFlipped() const override { return true; }
};

} // namespace

// The shown rows for the table; the recordings are the controller's.
class LibraryVideoPopoverViewController::RowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The reset makes the table drop its selection, which is why movieSearchFieldTyped selects the
    // row again afterwards.
    void setRows(std::vector<std::shared_ptr<LibraryRecording>> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    void rowChanged(int row) { emit dataChanged(index(row), index(row)); }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(rows_.size())) return {};
        const LibraryRecording* recording = rows_[std::size_t(index.row())].get();
        // The cell receives a bare pointer, valid while rows_ holds the recording; the const_cast
        // is there because the variant carries a plain void*.
        if (role == VTLMovieLibraryViewCell::recordingRole)
            return QVariant::fromValue(static_cast<void*>(const_cast<LibraryRecording*>(recording)));
        if (role == Qt::DisplayRole) return QString::fromStdString(recording->displayName());
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                               : Qt::NoItemFlags;
    }
    QStringList mimeTypes() const override {
        return {QString::fromLatin1(libraryDragTypeMovie), QStringLiteral("text/uri-list")};
    }
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        std::vector<std::string> paths;
        for (const QModelIndex& index : indexes)
            if (index.isValid() && index.row() < int(rows_.size()))
                paths.push_back(rows_[std::size_t(index.row())]->path().string());
        return makeLibraryDragData(LibraryDragKind::Movie, paths);
    }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    // Its own copy: the table may outlive the controller until its window is let go of.
    std::vector<std::shared_ptr<LibraryRecording>> rows_;
};

LibraryVideoPopoverViewController::LibraryVideoPopoverViewController(CompositionMainWindowController& window,
                                                                     LibraryPopoverServices services)
    : window_(window)
    , services_(resolvedLibraryServices(std::move(services))) {}

LibraryVideoPopoverViewController::~LibraryVideoPopoverViewController() {
    freeResources();
}

QWidget* LibraryVideoPopoverViewController::popoverView() {
    if (!view_) loadView();
    return view_;
}

// Can run twice, on request and from the destructor: observing_, sortObserver_ and quickLook_ are
// cleared on the first run, so the second finds none of them left to end.
void LibraryVideoPopoverViewController::freeResources() {
    closeQuickLook();
    // The library may have gone first: only one still there is told.
    if (observing_) stopFollowingLibraries();
    observing_ = false;
    if (sortObserver_ && services_.defaults) services_.defaults->removeObserver(*sortObserver_);
    sortObserver_.reset();
    if (table_) table_->setQuickLookDelegate(nullptr);
}

void LibraryVideoPopoverViewController::loadView() {
    auto* root = new LibraryPopoverView;
    view_ = root;
    view_->setObjectName(interfaceName);
    view_->resize(420, 480);
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(8, 8, 8, 8);
    searchField_ = new QLineEdit(view_);
    searchField_->setObjectName("movieSearchField");
    searchField_->setPlaceholderText(QString::fromStdString(localizedString("VideoLibrary_Search")));
    searchField_->setClearButtonEnabled(true);
    table_ = new VTLQuickLookTableView(view_);
    table_->setObjectName("moviesTable");
    // The table is the parent of the model and of the cell delegate, so they live as long as it
    // does, even past the controller.
    model_ = new RowsModel(table_);
    table_->setModel(model_);
    table_->setItemDelegate(new VTLMovieLibraryViewCell(table_));
    table_->horizontalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(VTLMovieLibraryViewCell::rowHeight);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setShowGrid(false);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setDragEnabled(true);
    table_->setDragDropMode(QAbstractItemView::DragOnly);
    layout->addWidget(searchField_);
    layout->addWidget(table_, 1);

    // context_ is the receiver, so these connections end with the controller though the table may
    // live on.
    QObject::connect(searchField_, &QLineEdit::textChanged, &context_, [this] { movieSearchFieldTyped(); });
    if (services_.defaults)
        sortObserver_ =
            services_.defaults->addObserver(documentSortIndexKey, [this] { movieSearchFieldTyped(); });
    // The library lists nothing unless somebody follows it.
    if (services_.recordings) {
        services_.recordings->startWithDelegate(this);
        observing_ = true;
    }
    // The first fill comes before the selection signal is connected. That signal has to be
    // connected after setModel, which gives the table a new selection model.
    movieSearchFieldTyped();
    QObject::connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, &context_,
                     [this] { tableChangedSelection(); });
    if (!rows_.empty()) table_->selectRow(0);
    QObject::connect(table_, &QAbstractItemView::doubleClicked, &context_,
                     [this](const QModelIndex& index) { movieTableDoubleClicked(index); });
    table_->setQuickLookDelegate(this);
    root->setInitialFocus(table_);
    // The menu's key closes the popover again (the window's menu does not see keys while it is open).
    auto* again = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+V")), view_);
    again->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(again, &QShortcut::activated, &context_,
                     [this] { window_.popovers().closeCurrentPopover(); });
}

void LibraryVideoPopoverViewController::movieSearchFieldTyped() {
    if (!table_) return;
    // The selected recording stays selected when it is still shown.
    const std::optional<int> selected = selectedRow();
    // The path is kept, not the row or the object: a recording at row 4 may be at row 1 after
    // sorting, and a refreshed library may list the same file through another object. It is read
    // before rows_ is replaced, while the selected row still indexes the old list.
    const std::filesystem::path selectedPath =
        selected ? rows_[std::size_t(*selected)]->path() : std::filesystem::path();
    const std::optional<std::int64_t> sortIndex =
        services_.defaults ? std::optional(services_.defaults->integerForKey(documentSortIndexKey))
                           : std::nullopt;
    // A library that has gone since lists nothing.
    VTLRecordingsLibraryController* library =
        observing_ && !follows(services_.recordings) ? nullptr : services_.recordings;
    rows_ =
        videoLibraryRows(library ? library->recordings() : std::vector<std::shared_ptr<LibraryRecording>>{},
                         librarySearchWords(searchField_ ? searchField_->text().toStdString() : ""),
                         videoLibrarySort(sortIndex), [](const std::string& text) {
                             return overviewSearchKey(QString::fromStdString(text)).toStdString();
                         });
    model_->setRows(rows_);
    for (std::size_t row = 0; row < rows_.size() && !selectedPath.empty(); ++row)
        if (rows_[row]->path() == selectedPath) {
            table_->selectRow(int(row));
            break;
        }
    // Called directly because a model reset clears the selection without a selectionChanged
    // signal; an open quick look whose recording was filtered out closes here.
    tableChangedSelection();
}

// Gives no row when the table is gone, nothing is selected or the row lies beyond rows_, so
// callers may index rows_ with the result directly.
std::optional<int> LibraryVideoPopoverViewController::selectedRow() const {
    if (!table_ || !table_->selectionModel()) return std::nullopt;
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.front().row() >= int(rows_.size())) return std::nullopt;
    return rows.front().row();
}

void LibraryVideoPopoverViewController::recordingsLibraryControllerDidChangeAvailableRecordings(
    VTLRecordingsLibraryController&) {
    movieSearchFieldTyped();
}

void LibraryVideoPopoverViewController::recordingsLibraryControllerDidUpdateRecording(
    VTLRecordingsLibraryController&,
    const std::shared_ptr<VTLRecordingsLibraryControllerRecording>& recording) {
    // Matches by object and redraws just that row; order and filter stay as they were until the
    // next rebuild.
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row] == recording) model_->rowChanged(int(row));
}

void LibraryVideoPopoverViewController::movieTableDoubleClicked(const QModelIndex& index) {
    // The row under the pointer, never whatever happens to be selected: a double click below the
    // rows adds nothing.
    if (!index.isValid() || index.row() >= int(rows_.size())) return;
    // Held by its own shared pointer, as rows_ may be gone before the call ends.
    const std::shared_ptr<LibraryRecording> recording = rows_[std::size_t(index.row())];
    // Adding may open a sheet, which closes this popover: nothing of it is touched afterwards.
    CompositionMainWindowController& window = window_;
    const std::function<void()> beep = services_.beep;
    CompositionDocument* document = window.document();
    if (!document) return;
    // This stays empty both for a broken recording and when nothing could be added, so one check
    // beeps for either.
    ObjectList made;
    if (!recording->isBroken())
        made = addLibraryMovie(*document, recording->path().string(), window.editingState().currentTime());
    if (made.empty()) {
        if (beep) beep();
        return;
    }
    window.animatedScrollToObjects(made);
}

void LibraryVideoPopoverViewController::tableChangedSelection() {
    if (!quickLook_) return;
    const std::optional<int> row = selectedRow();
    // With the quick look on row 2, a move to row 3 rebuilds it for row 3, an emptied selection
    // closes it and a repeat of row 2 does nothing, which spares a playing recording a restart.
    if (row == quickLookRow_) return;
    if (row)
        showQuickLook(*row);
    else
        closeQuickLook();
}

// --- Quick look

QWidget* LibraryVideoPopoverViewController::quickLookWindow() const {
    return quickLook_ && quickLook_->isShown() ? quickLook_->window() : nullptr;
}

void LibraryVideoPopoverViewController::toggleQuickLook() {
    if (quickLook_) {
        closeQuickLook();
        return;
    }
    if (const std::optional<int> row = selectedRow()) showQuickLook(*row);
}

void LibraryVideoPopoverViewController::showQuickLook(int row) {
    if (!table_ || row < 0 || row >= int(rows_.size())) return;
    const LibraryRecording& recording = *rows_[std::size_t(row)];
    auto* content = new QuickLookContent(table_, [this] { closeQuickLook(); });
    content->setObjectName("quickLook");
    content->resize(460, 300);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 10, 10, 10);
    // Without a factory, or when the factory returns null, there is no player and the poster
    // branch runs.
    std::unique_ptr<LibraryPreviewPlayer> player =
        libraryPreviewFactory() ? libraryPreviewFactory()(recording.path().string()) : nullptr;
    if (player) {
        auto* area = new QuickLookPictureArea(content);
        area->setMinimumSize(440, 248);
        // The area becomes the picture's Qt parent, while the player object stays in
        // quickLookPlayer_ to drive it. NoFocus leaves the keys with the content.
        area->picture = player->widget();
        area->picture->setParent(area);
        area->picture->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(area, 1);
    } else {
        auto* poster = new QLabel(content);
        poster->setAlignment(Qt::AlignCenter);
        // The inner QImage only borrows the bitmap's bytes, which go with the image at the end of
        // this statement; copy() gives the poster pixels of its own.
        if (const std::optional<BitmapImage> image = videoLibraryPoster(recording.data()))
            poster->setPixmap(QPixmap::fromImage(QImage(image->data(), int(image->width()),
                                                        int(image->height()), qsizetype(image->bytesPerRow()),
                                                        QImage::Format_ARGB32_Premultiplied)
                                                     .copy()));
        layout->addWidget(poster, 1);
    }
    auto* name = new QLabel(QString::fromStdString(videoLibraryCellText(recording).title), content);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    // A row's quick look replaces the last one's.
    if (quickLook_) {
        // The old popover loses its delegate before closing, or popoverDidClose could clear the
        // state that is about to be replaced. Its player is freed by the assignment below, after
        // the close.
        quickLook_->setDelegate(nullptr);
        quickLook_->close();
    }
    quickLookPlayer_ = std::move(player);
    quickLook_ = Popover::create();
    quickLook_->setBehavior(PopoverBehavior::Transient);
    quickLook_->setContentView(content);
    QWidget* viewport = table_->viewport();
    RowAnchorView* anchor = viewport->findChild<RowAnchorView*>(QString(), Qt::FindDirectChildrenOnly);
    // Made when the viewport has none yet; hidden and transparent to the mouse, since it just
    // supplies a position.
    if (!anchor) {
        anchor = new RowAnchorView;
        anchor->setParent(viewport);
        anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
        anchor->hide();
    }
    // Cut to the viewport, so a half-scrolled row anchors at its visible part. In a viewport 400
    // high, a row at y 40 with height 60 has bottom 99, so its frame starts 400 - 99 - 1 = 300 up
    // from the bottom.
    const QRect rowRect = table_->visualRect(model_->index(row)).intersected(viewport->rect());
    // The anchor's frame counts y up from the bottom of the plain viewport it sits in.
    anchor->setFrame(Rect(0, viewport->height() - rowRect.bottom() - 1, viewport->width(), rowRect.height()));
    quickLook_->showRelativeToRect(anchor->bounds(), anchor, RectEdge::MaxX);
    quickLook_->setDelegate(this);
    quickLookRow_ = row;
    if (quickLookPlayer_) quickLookPlayer_->setPlaying(true);
    // The content takes the focus last, so that Up, Down, Space and Escape reach its
    // keyPressEvent.
    content->setFocus();
}

void LibraryVideoPopoverViewController::closeQuickLook() {
    // The member is emptied first, so a selection change during the steps below finds no quick
    // look open; the local pointer keeps the popover alive until the end.
    std::shared_ptr<Popover> quickLook = std::move(quickLook_);
    quickLookRow_.reset();
    if (quickLookPlayer_) quickLookPlayer_->setPlaying(false);
    // Without a delegate, close() does not come back through popoverDidClose. The player is freed
    // after the popover that shows its picture has closed.
    if (quickLook) {
        quickLook->setDelegate(nullptr);
        quickLook->close();
    }
    quickLookPlayer_.reset();
    if (table_) table_->setFocus();
}

// Reached when the popover closes by another way than closeQuickLook, which takes the delegate
// away first. A popover that has been replaced is ignored. Unlike closeQuickLook, this does not
// move the focus to the table.
void LibraryVideoPopoverViewController::popoverDidClose(Popover& popover) {
    if (quickLook_.get() != &popover) return;
    quickLook_->setDelegate(nullptr);
    quickLook_.reset();
    quickLookRow_.reset();
    if (quickLookPlayer_) quickLookPlayer_->setPlaying(false);
    quickLookPlayer_.reset();
}

} // namespace vtl
