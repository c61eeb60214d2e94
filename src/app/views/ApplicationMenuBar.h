#pragma once
// Gives every main window's menu bar the application's commands ("Vistrel", "File", "Window",
// "Help"): installed on each window the first time it shows, merged into a menu of the same title
// the window already has. The application's Quit replaces a window's own, so Ctrl+Q has one
// binding; any other item whose keys an item of the window's own answers (a composition window's
// Open…) is left out of that window. Enabling is asked each time a menu opens. The Window menu then
// lists the open document windows, numbered; choosing one brings it back, minimized or not. Every
// title of the bar gets a mnemonic of its own. Owned by the application; main thread.

#include "app/ApplicationMenus.h"

#include <QObject>
#include <functional>
#include <map>
#include <vector>

class QMainWindow;
class QMenu;
class QMenuBar;

namespace vtl {

struct ApplicationMenuActions {
    std::map<AppCommand, std::function<void()>> perform;
    std::function<AppMenuState()> state;
    // The open document windows, in the order they opened; asked each time the Window menu opens.
    std::function<std::vector<QMainWindow*>()> documentWindows;
};

class ApplicationMenuBar : public QObject {
public:
    explicit ApplicationMenuBar(ApplicationMenuActions actions);
    ~ApplicationMenuBar() override;

    // Installs the commands on this window now (also done for every window as it shows).
    void install(QMainWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Replaces the Window menu's list of document windows with the windows open now; the one
    // whose bar holds the menu is checked.
    void listDocumentWindows(QMenu& menu, QMainWindow& owner);

    ApplicationMenuActions actions_;
};

} // namespace vtl
