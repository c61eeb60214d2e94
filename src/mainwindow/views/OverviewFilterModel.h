#pragma once
// The objects overview's filter and sort: a row stays when its name contains the search text,
// ignoring case and accents (both sides decomposed, combining marks dropped, case-folded), and
// columns sort by the value in their sort role (times by seconds, not by their text). Owned by
// its table's view.

#include <QSortFilterProxyModel>
#include <QString>

namespace vtl {

// The form names are compared in: decomposed, without combining marks, case-folded.
QString overviewSearchKey(const QString& text);

class OverviewFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    // Source rows keep their name's search key under this role.
    static constexpr int searchKeyRole = Qt::UserRole + 1;
    // Source cells keep their sort value under this role.
    static constexpr int sortValueRole = Qt::UserRole + 2;

    explicit OverviewFilterModel(QObject* parent = nullptr);
    void setSearchText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString needle_;
};

} // namespace vtl
