/*
 * Shows the composition's objects in a searchable, sortable table and keeps the window's selection
 * in step with it. Loading takes the rows once from the document, puts ObjectsOverviewTableModel
 * and OverviewFilterModel between them and the table, and marks what the window has selected. From
 * then on a change of the table's selection is mapped back through the filter to rows_ and from
 * there to objects for the window. The model's copy and rows_ share their numbering, so neither
 * may be reordered alone.
 */
#include "mainwindow/views/ObjectsOverviewViewController.h"

#include "document/CompositionDocument.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/views/ObjectsOverviewTableModel.h"
#include "mainwindow/views/OverviewFilterModel.h"
#include "platform/foundation/Localization.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace vtl {

ObjectsOverviewViewController::ObjectsOverviewViewController(CompositionMainWindowController& window)
    : window_(window) {}

ObjectsOverviewViewController::~ObjectsOverviewViewController() {
    // The table may live on after this controller, and its selection handler captures this, so the
    // connection is cut here.
    freeResources();
}

QWidget* ObjectsOverviewViewController::popoverView() {
    if (!view_) loadView();
    return view_;
}

void ObjectsOverviewViewController::loadView() {
    view_ = new QWidget;
    view_->setObjectName(interfaceName);
    view_->resize(420, 320);
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(8, 8, 8, 8);
    searchField_ = new QLineEdit(view_);
    searchField_->setObjectName("searchField");
    searchField_->setPlaceholderText(QString::fromStdString(localizedString("ObjectsOverview_Search")));
    searchField_->setClearButtonEnabled(true);
    tableView_ = new QTableView(view_);
    tableView_->setObjectName("objectsTable");
    layout->addWidget(searchField_);
    layout->addWidget(tableView_, 1);

    CompositionDocument* document = this->document();
    // Without a document the rows stay empty and the table shows just its headers.
    if (document) rows_ = objectsOverviewRows(*document->objectsContainer());
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed-width font brings its own size; taking the table's keeps the times as
    // large as the other columns.
    digits.setPointSize(tableView_->font().pointSize());
    model_ = new ObjectsOverviewTableModel(rows_,
                                           {QString::fromStdString(localizedString("ObjectsOverview_Name")),
                                            QString::fromStdString(localizedString("ObjectsOverview_Start")),
                                            QString::fromStdString(localizedString("ObjectsOverview_Kind"))},
                                           digits, view_);
    filter_ = new OverviewFilterModel(view_);
    filter_->setSourceModel(model_);
    // setModel also gives the table a new selection model, so everything that uses
    // selectionModel() has to come after it.
    tableView_->setModel(filter_);
    tableView_->setSortingEnabled(true);
    tableView_->sortByColumn(1, Qt::AscendingOrder);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView_->verticalHeader()->hide();
    tableView_->horizontalHeader()->setStretchLastSection(true);
    tableView_->setColumnWidth(0, 170);

    // The window's selection shows as the table's.
    const ObjectList& selected = window_.editingState().selectedObjects();
    QItemSelection selection;
    for (int row = 0; row < int(rows_.size()); ++row) {
        // The row does not keep its object alive: lock() gives null for one that has gone, and the
        // row is then passed over.
        const auto object = rows_[std::size_t(row)].object.lock();
        if (object && std::find(selected.begin(), selected.end(), object) != selected.end()) {
            // The selection model works in the filter's rows. With the table sorted by start, row
            // 0 of rows_ may well be shown further down, so the index has to be mapped.
            const QModelIndex index = filter_->mapFromSource(model_->index(row, 0));
            selection.select(index, index);
        }
    }
    // The Rows flag widens each selected name cell to its whole row. This happens before the
    // handler is connected below, so marking the window's selection does not send it back to the
    // window.
    tableView_->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Captures the filter, not this, so searching does not depend on the controller.
    QObject::connect(searchField_.data(), &QLineEdit::textChanged, filter_.data(),
                     [filter = filter_.data()](const QString& text) { filter->setSearchText(text); });
    selectionObservation_ =
        QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged,
                         tableView_.data(), [this] { selectionChanged(); });
}

void ObjectsOverviewViewController::makeSearchFieldFirstResponder() {
    if (searchField_) searchField_->setFocus(Qt::PopupFocusReason);
}

void ObjectsOverviewViewController::selectionChanged() {
    if (!tableView_) return;
    std::vector<const ObjectsOverviewRow*> picked;
    // selectedRows gives one index per row that is selected in full, in the filter's numbering,
    // hence the mapping back before rows_ is read.
    for (const QModelIndex& index : tableView_->selectionModel()->selectedRows()) {
        const int row = filter_->mapToSource(index).row();
        if (row >= 0 && row < int(rows_.size())) picked.push_back(&rows_[std::size_t(row)]);
    }
    // An emptied table selection leaves the window's selection as it was.
    if (picked.empty()) return;
    // Rows whose object undo took away pick nothing.
    const ObjectList objects = objectsOfRows(picked);
    if (objects.empty()) return;
    window_.setSelectedObjects(objects, true, SelectionScope::DeselectEverythingElse);
}

void ObjectsOverviewViewController::freeResources() {
    // Clearing the handle makes a second call do nothing.
    if (selectionObservation_) QObject::disconnect(selectionObservation_);
    selectionObservation_ = {};
}

} // namespace vtl
