#pragma once
// Where a group's title-bar controls go for its option bits: which buttons exist, their x in a
// title bar of a given width (right to left: edit mask, edit centre, end marker, move down, move
// up, presets, remove, spinner) and how wide the title may be drawn. Qt-free; the group view
// places its widgets from it and tests check it headless.

#include <cstdint>
#include <vector>

namespace vtl {

enum class InspectorTitleBarControl {
    EditMask,
    EditCenter,
    EndMarker,
    EndMarkerActive,
    MoveDown,
    MoveUp,
    Presets,
    Remove,
    RemoveEffect,
    ProgressSpinner,
};

struct InspectorTitleBarItem {
    InspectorTitleBarControl control;
    double x = 0;
    double width = 0;

    bool operator==(const InspectorTitleBarItem&) const = default;
};

class InspectorTitleBarLayout {
public:
    static constexpr double titleBarHeight = 28;
    static constexpr double buttonWidth = 20;
    static constexpr double buttonHeight = 16;
    // From the top of the title bar.
    static constexpr double buttonTop = 6;
    static constexpr double titleX = 30;

    InspectorTitleBarLayout(std::uint32_t options, double width);

    bool hasTitleBar() const { return hasTitleBar_; }
    double height() const { return hasTitleBar_ ? titleBarHeight : 0; }
    // Right to left.
    const std::vector<InspectorTitleBarItem>& items() const { return items_; }
    // The widest the title may be drawn; at least 0.
    double maximumTitleWidth() const { return maximumTitleWidth_; }

private:
    bool hasTitleBar_ = true;
    std::vector<InspectorTitleBarItem> items_;
    double maximumTitleWidth_ = 0;
};

} // namespace vtl
