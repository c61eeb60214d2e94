#pragma once
// Gives every main window's menu bar the application's commands ("Vistrel", "File", "Window",
// "Help"): installed on each window the first time it shows, merged into a menu of the same title
// the window already has. The application's Quit replaces a window's own, so Ctrl+Q has one
// binding. Enabling is asked each time a menu opens. Owned by the application; main thread.

#include "app/ApplicationMenus.h"

#include <QObject>
#include <functional>
#include <map>

class QMainWindow;
class QMenuBar;

namespace vtl {

struct ApplicationMenuActions {
    std::map<AppCommand, std::function<void()>> perform;
    std::function<AppMenuState()> state;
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
    ApplicationMenuActions actions_;
};

} // namespace vtl
