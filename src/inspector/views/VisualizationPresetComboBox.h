#pragma once
// The pop-up of a preset menu: section titles are disabled items, presets are indented by a
// delegate and titled by their names exactly, separators are separators. Choosing the no-preset
// or the edit item runs its action and then shows the current preset again, so the pop-up never
// rests on an action. Main thread only.

#include "inspector/VisualizationMenuModel.h"

#include <QComboBox>
#include <functional>
#include <optional>

namespace vtl {

class VisualizationPresetComboBox final : public QComboBox {
public:
    explicit VisualizationPresetComboBox(QWidget* parent = nullptr);

    // The user chose the item at this index of the menu.
    void setChosenHandler(std::function<void(std::size_t index)> chosen) { chosen_ = std::move(chosen); }

    // Shows the menu with the item at `selected` chosen (none: no item shows).
    void setMenu(const VisualizationMenuModel& menu, std::optional<std::size_t> selected);
    const VisualizationMenuModel& menu() const { return menu_; }
    // The menu index of a pop-up row, and back.
    std::optional<std::size_t> menuIndexOfRow(int row) const;
    int rowOfMenuIndex(std::size_t index) const;

    // The indentation of a preset row, in pixels per level.
    static constexpr int indentPerLevel = 14;
    // Item data: the row's menu index, and its indentation level (which the delegate draws).
    static constexpr int menuIndexRole = Qt::UserRole + 1;
    static constexpr int indentationRole = Qt::UserRole + 2;

private:
    void activatedRow(int row);

    VisualizationMenuModel menu_;
    std::optional<std::size_t> selected_;
    std::function<void(std::size_t)> chosen_;
};

} // namespace vtl
