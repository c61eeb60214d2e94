/*
 * Fills the popover registry with three factories, each making a new controller for the window it
 * is handed.
 */
#include "library/views/LibraryEffectPopovers.h"

#include "library/views/AnimationsPopoverViewController.h"
#include "library/views/LibraryAudioEffectsPopoverViewController.h"
#include "library/views/LibraryVideoEffectsPopoverViewController.h"
#include "mainwindow/PopoverManager.h"
#include "objects/AnimationCatalog.h"

namespace vtl {

void registerLibraryEffectPopovers() {
    // A function's static is initialised once, on the first call, so later calls register nothing
    // again.
    static const bool registered = [] {
        registerCompositionViewController(
            popovers::videoEffects, [](CompositionMainWindowController& window) {
                return std::make_unique<LibraryVideoEffectsPopoverViewController>(window);
            });
        registerCompositionViewController(
            popovers::audioEffects, [](CompositionMainWindowController& window) {
                return std::make_unique<LibraryAudioEffectsPopoverViewController>(window);
            });
        // The shared catalogue is asked for when a popover is made, not at registration.
        registerCompositionViewController(popovers::animations, [](CompositionMainWindowController& window) {
            return std::make_unique<AnimationsPopoverViewController>(window, AnimationCatalog::shared());
        });
        return true;
    }();
    (void)registered;
}

} // namespace vtl
