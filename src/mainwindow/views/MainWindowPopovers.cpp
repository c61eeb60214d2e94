/*
 * Ties each of the window's popover identifiers to a function that makes a new controller for the
 * window it is given. No controller is made at registration.
 */
#include "mainwindow/views/MainWindowPopovers.h"

#include "mainwindow/PopoverManager.h"
#include "mainwindow/views/ChaptermarkOverviewViewController.h"
#include "mainwindow/views/GoToTimeViewController.h"
#include "mainwindow/views/ObjectsOverviewViewController.h"

namespace vtl {

void registerMainWindowPopovers() {
    // The lambda runs when control first reaches this static; later calls find it initialised and
    // register nothing again. The value true only gives the static something to hold.
    static const bool registered = [] {
        registerCompositionViewController(popovers::objectsOverview,
                                          [](CompositionMainWindowController& window) {
                                              return std::make_unique<ObjectsOverviewViewController>(window);
                                          });
        registerCompositionViewController(
            popovers::chapterMarks, [](CompositionMainWindowController& window) {
                return std::make_unique<ChaptermarkOverviewViewController>(window);
            });
        registerCompositionViewController(popovers::goToTime, [](CompositionMainWindowController& window) {
            return std::make_unique<GoToTimeViewController>(window);
        });
        return true;
    }();
    (void)registered;
}

} // namespace vtl
