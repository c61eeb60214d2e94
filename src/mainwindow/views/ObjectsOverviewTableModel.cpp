/*
 * Serves the overview's rows as a flat, read-only table and makes each cell's value when it is
 * asked for. The role decides what is handed out: text for the view, search keys and sort values
 * for OverviewFilterModel. The rows do not change after construction, so the cached name keys
 * never go stale.
 */
#include "mainwindow/views/ObjectsOverviewTableModel.h"

#include "mainwindow/views/OverviewFilterModel.h"

#include <utility>

namespace vtl {

namespace {

// The headers must be passed in this order, and ObjectsOverviewViewController uses the numbers 0
// and 1 directly. columnTotal stays last so that it equals the number of columns.
enum Column { nameColumn, startColumn, kindColumn, columnTotal };

} // namespace

// nameKeys_ takes its size from the member rows_, not from the emptied parameter, so rows_ must
// stay declared before it.
ObjectsOverviewTableModel::ObjectsOverviewTableModel(std::vector<ObjectsOverviewRow> rows,
                                                     QStringList headers, QFont digits, QObject* parent)
    : QAbstractTableModel(parent)
    , rows_(std::move(rows))
    , headers_(std::move(headers))
    , digits_(std::move(digits))
    , nameKeys_(rows_.size()) {}

int ObjectsOverviewTableModel::rowCount(const QModelIndex& parent) const {
    // Only the invalid root index has rows; a cell has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ObjectsOverviewTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnTotal;
}

const ObjectsOverviewTableModel::NameKeys& ObjectsOverviewTableModel::nameKeys(int row) const {
    // One slot per row, filled on the first request. The vector is not resized later, so the
    // returned reference stays good.
    std::optional<NameKeys>& keys = nameKeys_[std::size_t(row)];
    if (!keys) {
        const QString name = QString::fromStdString(rows_[std::size_t(row)].name);
        keys = NameKeys{overviewSearchKey(name), name.toLower()};
    }
    return *keys;
}

QVariant ObjectsOverviewTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const ObjectsOverviewRow& row = rows_[std::size_t(index.row())];
    switch (index.column()) {
    case nameColumn:
        if (role == Qt::DisplayRole) return QString::fromStdString(row.name);
        if (role == OverviewFilterModel::searchKeyRole) return nameKeys(index.row()).search;
        if (role == OverviewFilterModel::sortValueRole) return nameKeys(index.row()).sort;
        // This is the row in this model, whatever place sorting or filtering gives it in the view.
        if (role == Qt::UserRole) return index.row();
        break;
    case startColumn:
        if (role == Qt::DisplayRole) return QString::fromStdString(row.startTimeText);
        // Sorts by the time itself: as text, "10:00" would come before "9:00".
        if (role == OverviewFilterModel::sortValueRole) return row.startTime;
        if (role == Qt::FontRole) return digits_;
        break;
    case kindColumn:
        if (role == Qt::DisplayRole || role == OverviewFilterModel::sortValueRole)
            return QString::fromStdString(row.kind);
        break;
    default:
        break;
    }
    return {};
}

QVariant ObjectsOverviewTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Sections without a header text and the vertical header fall back to the base class, which
    // numbers them.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ObjectsOverviewTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace vtl
