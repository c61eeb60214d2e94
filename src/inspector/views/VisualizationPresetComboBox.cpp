/*
 * Fills the pop-up from a copy of the menu model and turns a user's choice back into an index of
 * that model. setMenu() stamps each title, preset and action row with its menu index and
 * indentation as item data; the delegate reads the indentation, and activatedRow() reads the index
 * and passes it to the handler. selected_ is changed by setMenu() alone, and it decides which row
 * shows after an action.
 */
#include "inspector/views/VisualizationPresetComboBox.h"

#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace vtl {

namespace {

constexpr int menuIndexRole = VisualizationPresetComboBox::menuIndexRole;
constexpr int indentationRole = VisualizationPresetComboBox::indentationRole;

// Presets sit one level in under their section's title.
class IndentingDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const int level = index.data(indentationRole).toInt();
        option->rect.adjust(level * VisualizationPresetComboBox::indentPerLevel, 0, 0, 0);
        // Section titles are disabled in setMenu(), so the enabled flag is enough to tell them
        // from presets here.
        if (!(index.flags() & Qt::ItemIsEnabled)) option->font.setBold(true);
    }
};

} // namespace

VisualizationPresetComboBox::VisualizationPresetComboBox(QWidget* parent)
    : QComboBox(parent) {
    setItemDelegate(new IndentingDelegate(this));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    // activated comes from the user alone, even when the current row is picked again, so
    // setCurrentIndex() in code never reaches the handler.
    connect(this, &QComboBox::activated, this, [this](int row) { activatedRow(row); });
}

void VisualizationPresetComboBox::setMenu(const VisualizationMenuModel& menu,
                                          std::optional<std::size_t> selected) {
    const QSignalBlocker block(this);
    menu_ = menu;
    selected_ = selected;
    clear();
    auto* model = qobject_cast<QStandardItemModel*>(this->model());
    for (std::size_t i = 0; i < menu_.items.size(); ++i) {
        const VisualizationMenuItem& item = menu_.items[i];
        if (item.kind == VisualizationMenuItem::Kind::Separator) {
            // A separator takes a row but gets no menuIndexRole, which is how menuIndexOfRow()
            // knows to answer none for it.
            insertSeparator(count());
            continue;
        }
        addItem(QString::fromStdString(item.title));
        const int row = count() - 1;
        setItemData(row, static_cast<qulonglong>(i), menuIndexRole);
        setItemData(row, item.indentation, indentationRole);
        if (item.kind == VisualizationMenuItem::Kind::SectionTitle && model) {
            if (QStandardItem* standard = model->item(row)) standard->setEnabled(false);
        }
    }
    // Needed even when nothing is selected: a combo box makes the first item added to an empty
    // list current, and -1 undoes that.
    setCurrentIndex(selected ? rowOfMenuIndex(*selected) : -1);
}

std::optional<std::size_t> VisualizationPresetComboBox::menuIndexOfRow(int row) const {
    if (row < 0 || row >= count()) return std::nullopt;
    const QVariant data = itemData(row, menuIndexRole);
    if (!data.isValid()) return std::nullopt;
    return static_cast<std::size_t>(data.toULongLong());
}

int VisualizationPresetComboBox::rowOfMenuIndex(std::size_t index) const {
    for (int row = 0; row < count(); ++row)
        if (menuIndexOfRow(row) == index) return row;
    return -1;
}

void VisualizationPresetComboBox::activatedRow(int row) {
    const std::optional<std::size_t> index = menuIndexOfRow(row);
    if (!index) return;
    // Read before the handler runs, because the handler may call setMenu() and replace menu_,
    // after which the index could mean another item.
    const bool isAction = menu_.items[*index].kind != VisualizationMenuItem::Kind::Preset;
    if (chosen_) chosen_(*index);
    // An action is no choice: the pop-up shows the current preset again (of the menu the action
    // may have rebuilt).
    if (isAction) {
        const QSignalBlocker block(this);
        setCurrentIndex(selected_ ? rowOfMenuIndex(*selected_) : -1);
    }
}

} // namespace vtl
