#pragma once
// What other parts of the program add to every composition window, set once by the program before
// windows open: the toolbar's export menu. Without it the Export item stays disabled.

#include <functional>

class QMenu;

namespace vtl {

class CompositionMainWindow;

struct CompositionWindowHooks {
    // Fills the toolbar's export menu each time it is about to show.
    std::function<void(CompositionMainWindow& window, QMenu& exportMenu)> fillExportMenu;
};

void setCompositionWindowHooks(CompositionWindowHooks hooks);
const CompositionWindowHooks& compositionWindowHooks();

} // namespace vtl
