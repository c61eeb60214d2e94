/*
 * Shows copies of the composition's chapter marks in a two-column table and turns a picked row
 * into a playhead move and the delete key into a removal. The widgets are built on the first
 * popoverView call. From then on redoChapterMarks refills rows_ and the model together, so table
 * row n stands for rows_[n]; selection and deletion both rely on that when they look up
 * firstSelectedRow. Undo and redo notifications lead to the same refill until freeResources drops
 * the observers.
 */
#include "mainwindow/views/ChaptermarkOverviewViewController.h"

#include "document/CompositionDocument.h"
#include "drawing/views/AquaSelectionTableView.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UndoManager.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace vtl {

ChaptermarkOverviewViewController::ChaptermarkOverviewViewController(CompositionMainWindowController& window)
    : window_(window) {}

// The table belongs to the popover's widget tree and may outlive this object, so its delegate
// pointer has to be cleared. tableView_ is a QPointer and reads null when the widgets went first.
ChaptermarkOverviewViewController::~ChaptermarkOverviewViewController() {
    freeResources();
    if (tableView_) tableView_->setDelegate(nullptr);
}

QWidget* ChaptermarkOverviewViewController::popoverView() {
    if (!view_) loadView();
    return view_;
}

void ChaptermarkOverviewViewController::loadView() {
    view_ = new QWidget;
    view_->setObjectName(interfaceName);
    view_->resize(300, 240);
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(8, 8, 8, 8);
    tableView_ = new AquaSelectionTableView(view_);
    tableView_->setObjectName("chapterMarksTable");
    tableView_->setDelegate(this);
    layout->addWidget(tableView_);
    model_ = new QStandardItemModel(0, 2, view_);
    model_->setHorizontalHeaderLabels({QString::fromStdString(localizedString("ChapterMarks_Name")),
                                       QString::fromStdString(localizedString("ChapterMarks_Time"))});
    tableView_->setModel(model_);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->verticalHeader()->hide();
    tableView_->horizontalHeader()->setStretchLastSection(true);
    tableView_->setColumnWidth(0, 170);
    redoChapterMarks();
    // This has to follow setModel, which gives the view a new selection model; before that there
    // is none to connect to.
    selectionObservation_ =
        QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged,
                         tableView_.data(), [this] { selectionChanged(); });
    // Undo and redo of any document may have changed the marks: the rows are copies.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const char* name : {UndoManager::didUndoChangeNotification, UndoManager::didRedoChangeNotification})
        undoObservers_.emplace_back(
            center, center.addObserver(name, nullptr, [this](const Notification&) { redoChapterMarks(); }));
}

void ChaptermarkOverviewViewController::redoChapterMarks() {
    if (!model_) return;
    CompositionDocument* document = this->document();
    rows_ = document ? chapterMarkRows(*document->objectsContainer()) : std::vector<ChapterMarkRow>{};
    // Removing a selected row makes the selection model report a change. The flag lets
    // selectionChanged ignore it; otherwise a refill could move the playhead, using an old row
    // number on the new rows_.
    refilling_ = true;
    model_->removeRows(0, model_->rowCount());
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSize(tableView_ ? tableView_->font().pointSize() : 11);
    for (const ChapterMarkRow& row : rows_) {
        auto* name = new QStandardItem(QString::fromStdString(row.name));
        auto* time = new QStandardItem(QString::fromStdString(row.timeText));
        time->setFont(digits);
        name->setEditable(false);
        time->setEditable(false);
        model_->appendRow({name, time});
    }
    refilling_ = false;
}

// selectedRows promises no order, so the smallest row is searched for: rows 4 and 2 give 2.
// Returns -1 when nothing is selected or the row lies beyond rows_, so callers may index rows_
// with any result that is not negative.
int ChaptermarkOverviewViewController::firstSelectedRow() const {
    if (!tableView_ || !tableView_->selectionModel()) return -1;
    const QModelIndexList selected = tableView_->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : selected)
        if (first < 0 || index.row() < first) first = index.row();
    return first < int(rows_.size()) ? first : -1;
}

void ChaptermarkOverviewViewController::selectionChanged() {
    if (refilling_) return;
    const int row = firstSelectedRow();
    // The row holds its mark weakly. When the mark is gone the playhead stays where it is.
    if (row < 0 || !rows_[std::size_t(row)].mark.lock()) return;
    window_.setCurrentTime(rows_[std::size_t(row)].time);
}

void ChaptermarkOverviewViewController::deleteSelectedChapterMark() {
    const int row = firstSelectedRow();
    CompositionDocument* document = this->document();
    if (row < 0 || !document) return;
    deleteChapterMark(*document, rows_[std::size_t(row)]);
    redoChapterMarks();
}

void ChaptermarkOverviewViewController::tableViewDelete(AquaSelectionTableView&) {
    deleteSelectedChapterMark();
}

// Runs again from the destructor, so it must bear a second call: the connection is reset after
// disconnecting and the observer list is then empty.
void ChaptermarkOverviewViewController::freeResources() {
    if (selectionObservation_) QObject::disconnect(selectionObservation_);
    selectionObservation_ = {};
    undoObservers_.clear();
}

} // namespace vtl
