#pragma once
// The objects overview's table (name, start, kind) read straight from the overview's rows: cells
// are made when the view asks for them, so opening the overview of a long composition makes no
// item per cell. Names' search keys and sort values are worked out once, when first asked for.
// The name column keeps the row's index under Qt::UserRole. Owned by its table's view, which may
// outlive the overview: it keeps a copy of the rows.

#include "mainwindow/OverviewRows.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vtl {

class ObjectsOverviewTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ObjectsOverviewTableModel(std::vector<ObjectsOverviewRow> rows, QStringList headers, QFont digits,
                              QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct NameKeys {
        QString search;
        QString sort;
    };
    const NameKeys& nameKeys(int row) const;

    std::vector<ObjectsOverviewRow> rows_;
    QStringList headers_;
    QFont digits_;
    mutable std::vector<std::optional<NameKeys>> nameKeys_;
};

} // namespace vtl
