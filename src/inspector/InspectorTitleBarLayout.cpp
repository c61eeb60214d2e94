/*
 * Turns option bits and a width into a list of controls with their positions, all in the
 * constructor. A running right edge moves left as each control is placed, so the order of the
 * tests is the order on screen, and a missing control leaves no gap.
 */
#include "inspector/InspectorTitleBarLayout.h"

#include "inspector/InspectorGroupSpec.h"

#include <algorithm>

namespace vtl {

InspectorTitleBarLayout::InspectorTitleBarLayout(std::uint32_t options, double width) {
    namespace opt = inspector_option;
    hasTitleBar_ = (options & opt::NoTitleBar) == 0;
    // Without a title bar the item list stays empty and the title width 0.
    if (!hasTitleBar_) return;
    // Each control costs the title this much room, whatever its own width.
    constexpr double slot = 28;
    double reserved = 0;
    double right = width - 10; // the right edge of the next slot
    // At width 300 with EditCenter and MoveDown, the first lands at x 270, the edge moves from 290
    // to 262, and the second lands at 242.
    const auto place = [&](InspectorTitleBarControl control, double controlWidth, double step) {
        items_.push_back({control, right - buttonWidth, controlWidth});
        right -= step;
        reserved += slot;
    };
    if (options & opt::EditMask) {
        items_.push_back({InspectorTitleBarControl::EditMask, width - 30, buttonWidth});
        right = width - 38;
        reserved += slot;
    }
    if (options & opt::EditCenter) place(InspectorTitleBarControl::EditCenter, buttonWidth, slot);
    if (options & opt::EndMarkerActive)
        place(InspectorTitleBarControl::EndMarkerActive, buttonWidth, slot);
    else if (options & opt::EndMarker)
        place(InspectorTitleBarControl::EndMarker, buttonWidth, slot);
    if (options & opt::MoveDown) place(InspectorTitleBarControl::MoveDown, buttonWidth, slot);
    if (options & opt::MoveUp) place(InspectorTitleBarControl::MoveUp, buttonWidth, slot);
    if (options & opt::Presets) place(InspectorTitleBarControl::Presets, 30, 38);
    // With both remove bits there is one button, and it removes the effect.
    if (options & opt::RemoveEffect)
        place(InspectorTitleBarControl::RemoveEffect, buttonWidth, slot);
    else if (options & opt::Remove)
        place(InspectorTitleBarControl::Remove, buttonWidth, slot);
    if (options & opt::ProgressSpinner) place(InspectorTitleBarControl::ProgressSpinner, buttonWidth, slot);
    // Two controls at width 300 leave 300 - 36 - 56 = 208 for the title; at width 50 the result
    // would be -42 and becomes 0.
    maximumTitleWidth_ = std::max(0.0, width - 36 - reserved);
}

} // namespace vtl
