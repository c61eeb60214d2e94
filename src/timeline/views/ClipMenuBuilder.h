#pragma once
// Turns a clip menu description (ClipMenuSpec) into a QMenu: titles from the default string
// table (or as given), separators, check marks, indentation and submenus, in its order. Choosing
// an item hands a copy of it to the chooser; the menu does nothing itself. The caller owns the menu.

#include "timeline/ClipMenuSpec.h"

#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace vtl {

using ClipMenuChooser = std::function<void(const ClipMenuItem& item)>;

QMenu* buildClipMenu(const std::vector<ClipMenuItem>& items, const ClipMenuChooser& choose,
                     QWidget* parent = nullptr);

} // namespace vtl
