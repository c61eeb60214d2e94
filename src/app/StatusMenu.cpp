/*
 * Builds the tray menus as plain trees of items and holds the rules that go with them: filling
 * localized formats, telling when the tray shows a recording, and finding the screen for a single
 * window. Items that start or stop something carry an action with the index, window or device it
 * needs, while group items keep the action None and hold a submenu. Nothing is kept between calls.
 */
#include "app/StatusMenu.h"

#include "platform/foundation/Localization.h"

#include <cmath>

namespace vtl {

// Arguments arrive as text, so the letter after '%' selects no number formatting. "%d: %@ 50%%"
// with "2" and "Left" gives "2: Left 50%". A placeholder with no argument left disappears, and
// inserted text is not scanned again, so a '%' inside a name survives.
std::string formatLocalized(const std::string& format, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A '%' in last place is copied as it is; the test also keeps the read of the next
        // character in range.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        const char kind = format[i + 1];
        if (kind == '%') {
            out += '%';
            ++i;
        } else if (kind == 'd' || kind == 'i' || kind == '@') {
            if (next < arguments.size()) out += arguments[next++];
            ++i;
        } else {
            // Only the '%' is copied here; the next pass copies the character after it, so "%x"
            // comes out unchanged.
            out += format[i];
        }
    }
    return out;
}

std::vector<StatusMenuItem> buildStatusMenu(const std::vector<StatusMenuScreen>& screens,
                                            const std::vector<WindowListGroup>& groups,
                                            const std::vector<std::string>& iosDevices) {
    std::vector<StatusMenuItem> menu;

    StatusMenuItem fullScreen{localizedString("DockMenu_StartRecording_Fullscreen")};
    const std::string screenFormat = localizedString("DockMenu_StartRecording_Screen");
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const StatusMenuScreen& screen = screens[i];
        StatusMenuItem item;
        // The title counts screens from 1 and screenIndex from 0: the second screen shows "2" and
        // stores 1. A missing name is passed as an empty string so that width and height keep
        // their places among the arguments. The casts cut off fractions.
        item.title =
            formatLocalized(screenFormat, {std::to_string(i + 1), screen.name.value_or(std::string()),
                                           std::to_string(static_cast<long long>(screen.frame.width())),
                                           std::to_string(static_cast<long long>(screen.frame.height()))});
        item.action = StatusMenuAction::RecordScreen;
        item.screenIndex = static_cast<int>(i);
        fullScreen.submenu.push_back(std::move(item));
    }
    menu.push_back(std::move(fullScreen));

    StatusMenuItem windows{localizedString("DockMenu_StartRecording_Window")};
    const std::string unnamed = localizedString("DockMenu_StartRecording_Window_Unnamed");
    for (const WindowListGroup& group : groups) {
        StatusMenuItem application{group.applicationName};
        // back() on an empty list is undefined, so a group without windows gets no icon.
        if (!group.entries.empty()) application.iconPID = group.entries.back().ownerPID;
        for (const WindowListEntry& entry : group.entries) {
            StatusMenuItem item{entry.windowName.empty() ? unnamed : entry.windowName};
            item.action = StatusMenuAction::RecordWindow;
            // The item keeps its own copy of the entry, so it does not depend on the groups
            // staying alive.
            item.window = entry;
            application.submenu.push_back(std::move(item));
        }
        windows.submenu.push_back(std::move(application));
    }
    menu.push_back(std::move(windows));

    StatusMenuItem area{localizedString("DockMenu_StartRecording_Area")};
    area.action = StatusMenuAction::RecordArea;
    menu.push_back(std::move(area));

    if (!iosDevices.empty()) {
        StatusMenuItem devices{localizedString("DockMenu_StartRecording_iOSDevice")};
        for (const std::string& name : iosDevices) {
            StatusMenuItem item{name};
            item.action = StatusMenuAction::RecordIOSDevice;
            item.device = name;
            devices.submenu.push_back(std::move(item));
        }
        menu.push_back(std::move(devices));
    }
    return menu;
}

std::vector<StatusMenuItem> buildDockMenu() {
    StatusMenuItem stop{localizedString("DockMenu_StopRecording")};
    stop.action = StatusMenuAction::StopRecording;
    return {std::move(stop)};
}

bool trayShowsRecording(VistrelState state) {
    // Relies on the numeric values of VistrelState: renumbering or inserting states there changes
    // what the tray shows.
    const int value = static_cast<int>(state);
    return value >= 1 && value <= 4;
}

std::optional<SingleWindowTarget> singleWindowRecordTarget(const Rect& windowRect,
                                                           const std::vector<Rect>& screens) {
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Rect& screen = screens[i];
        Rect shifted = windowRect;
        shifted.origin.y += screen.origin.y;
        const Rect common = shifted.intersection(screen);
        // Strictly more than half: a window 1000 wide needs over 500 in common, and exactly 500 is
        // not enough. The height of the overlap is not compared, and the first match in list order
        // wins.
        if (common.width() > windowRect.width() / 2)
            return SingleWindowTarget{windowRect.offsetBy(-screen.origin.x, -screen.origin.y),
                                      static_cast<int>(i)};
    }
    return std::nullopt;
}

} // namespace vtl
