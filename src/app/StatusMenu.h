#pragma once
// The tray icon's menu as data: while idle the status menu (a screen, a window of any application,
// an area, an iOS device), while a recording is prepared or runs the dock menu (stop only). Built
// afresh each time the menu opens; the views turn it into menus. Pure functions.

#include "app/AppController.h"
#include "recordui/WindowListEntries.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

struct StatusMenuScreen {
    Rect frame;                      // global points
    std::optional<std::string> name; // the monitor's product name
};

enum class StatusMenuAction { None, RecordScreen, RecordWindow, RecordArea, RecordIOSDevice, StopRecording };

struct StatusMenuItem {
    std::string title;
    StatusMenuAction action = StatusMenuAction::None;
    int screenIndex = -1;                  // RecordScreen: the screen's position in the list
    std::optional<WindowListEntry> window; // RecordWindow
    std::optional<std::int64_t> iconPID;   // an application group: whose icon it shows
    std::string device;                    // RecordIOSDevice
    std::vector<StatusMenuItem> submenu;
};

// `iosDevices`: the localized names of attached devices; none hides the entry.
std::vector<StatusMenuItem> buildStatusMenu(const std::vector<StatusMenuScreen>& screens,
                                            const std::vector<WindowListGroup>& groups,
                                            const std::vector<std::string>& iosDevices);
std::vector<StatusMenuItem> buildDockMenu();

// A recording is prepared or runs (states 1 to 4): the tray shows the recording image and the dock
// menu.
bool trayShowsRecording(VistrelState state);

struct SingleWindowTarget {
    Rect rect; // relative to the screen's origin
    int screenIndex = 0;
};

// The first screen holding more than half of the window's width; nullopt when none does (the
// window lies mostly off every screen and cannot be recorded).
std::optional<SingleWindowTarget> singleWindowRecordTarget(const Rect& windowRect,
                                                           const std::vector<Rect>& screens);

// "%d", "%i" and "%@" replaced in order by `arguments`; "%%" gives "%".
std::string formatLocalized(const std::string& format, const std::vector<std::string>& arguments);

} // namespace vtl
