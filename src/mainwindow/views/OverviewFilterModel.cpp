/*
 * Compares names by search key: the typed text is turned into one here, while each source row
 * supplies its own under searchKeyRole, so the source has to build that with overviewSearchKey as
 * well.
 */
#include "mainwindow/views/OverviewFilterModel.h"

namespace vtl {

QString overviewSearchKey(const QString& text) {
    // Decomposing splits an accented letter into base and mark, so "É" becomes "E" plus an acute;
    // the loop drops the acute and folding gives "e".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        key.append(c);
    }
    return key.toCaseFolded();
}

OverviewFilterModel::OverviewFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent) {
    setSortRole(sortValueRole);
}

void OverviewFilterModel::setSearchText(const QString& text) {
    const QString needle = overviewSearchKey(text);
    // Edits that leave the key unchanged, such as "a" to "A", skip the refiltering.
    if (needle == needle_) return;
    needle_ = needle;
    invalidateRowsFilter();
}

bool OverviewFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (needle_.isEmpty()) return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return index.data(searchKeyRole).toString().contains(needle_);
}

} // namespace vtl
