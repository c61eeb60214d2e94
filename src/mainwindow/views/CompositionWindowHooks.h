#pragma once
// What other parts of the program add to every composition window, set once by the program before
// windows open: the toolbar's export menu and the voice-over. Without them their toolbar items stay
// disabled.

#include <functional>

class QMenu;

namespace vtl {

class CompositionMainWindow;

struct CompositionWindowHooks {
    // Fills the toolbar's export menu each time it is about to show.
    std::function<void(CompositionMainWindow& window, QMenu& exportMenu)> fillExportMenu;
    // Starts a voice-over recording in the window.
    std::function<void(CompositionMainWindow& window)> addAudioAnnotation;
};

void setCompositionWindowHooks(CompositionWindowHooks hooks);
const CompositionWindowHooks& compositionWindowHooks();

} // namespace vtl
