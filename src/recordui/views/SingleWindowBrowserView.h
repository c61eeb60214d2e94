#pragma once
// The grid of the single-window popover: the windows a user may record alone, grouped under a
// header per application, each a live preview with its title. Owned by the popover's content;
// main thread.

#include "recordui/SingleWindowGrid.h"

#include <QRect>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vtl {

class SingleWindowSelectionController;

// The grid: groups with their header, 128 × 128 cells with picture, shadow and title.
class SingleWindowBrowserView : public QWidget {
    Q_OBJECT
public:
    explicit SingleWindowBrowserView(SingleWindowSelectionController& controller);

    std::optional<std::size_t> selectedIndex() const { return selected_; }
    void setSelectedIndex(std::optional<std::size_t> index);
    // The list changed: relayout, keeping the selected window selected when it is still listed.
    void reload();
    // The cell of a window, in this view's coordinates (empty when it is not listed).
    QRect cellRectForIndex(std::size_t index) const;
    QRect headerRectForGroup(std::size_t group) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    SingleWindowSelectionController& controller_;
    SingleWindowGridLayout layout_;
    std::optional<std::size_t> selected_;
    std::optional<std::uint32_t> selectedWindow_;
};

} // namespace vtl
