#pragma once
// The application's tray icon. While idle its menu is the status menu, rebuilt each time it opens
// (window thumbnails are taken when their submenu opens); while a recording is prepared or runs it
// shows the recording image and only the stop command. Without a tray host nothing shows; the icon
// comes once a host appears. Owned by the application; main thread.

#include "app/AppController.h"
#include "app/StatusMenu.h"

#include <QIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace vtl {

struct StatusMenuSources {
    std::vector<StatusMenuScreen> screens;
    std::vector<WindowListGroup> windowGroups;
};

struct StatusTrayActions {
    std::function<VistrelState()> state;
    std::function<void(int screenIndex)> recordScreen;
    // Empty: this build cannot record a single window yet, and the window items are disabled.
    std::function<void(const WindowListEntry& window)> recordWindow;
    std::function<void()> recordArea;
    std::function<void()> stop;
    // The screens and windows of the moment (the desktop by default).
    std::function<StatusMenuSources()> sources;
};

class StatusTray {
public:
    explicit StatusTray(StatusTrayActions actions);
    ~StatusTray();
    StatusTray(const StatusTray&) = delete;
    StatusTray& operator=(const StatusTray&) = delete;

    // Follows the recording state: the image and which menu opens.
    void refresh();
    // The export progress drawn over the icon (hidden: the plain icon again).
    void setExportProgress(double progress, bool show);

    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    QMenu* menu() const { return menu_.get(); }
    // Builds the menu as it would open now (the tray does this before it shows).
    void rebuildMenu();
    bool showsRecording() const { return recording_; }
    QIcon currentIcon() const;

private:
    void makeTrayIcon();
    void addItems(QMenu* menu, const std::vector<StatusMenuItem>& items);
    void perform(const StatusMenuItem& item);
    void fillThumbnails(QMenu* menu, const std::vector<StatusMenuItem>& items);

    StatusTrayActions actions_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    QTimer follow_;
    bool recording_ = false;
    bool progressShown_ = false;
    double progress_ = 0;
};

// The desktop's screens and window groups, read over one connection; this process's windows are
// left out.
StatusMenuSources desktopStatusMenuSources();

} // namespace vtl
