#pragma once
// The application's commands in every window's menu bar, as data: menus, items, shortcuts, when
// each item is enabled, and the Window menu's entries for the open documents. The views build the
// menus from it and ask for the enabling each time a menu opens. Pure functions.

#include "app/AppController.h"

#include <string>
#include <vector>

namespace vtl {

enum class AppCommand {
    ShowAbout,
    ShowPreferences,
    SubscribeToNewsletter,
    Quit,
    CreateEmptyComposition,
    OpenDocument,
    ShowVistrelWindow,
    ShowHelp,
    OpenSupportWebsite,
};

struct AppMenuItem {
    AppCommand command;
    const char* titleKey; // localized
    const char* shortcut; // portable key sequence text; empty for none
};

struct AppMenu {
    const char* titleKey;
    std::vector<AppMenuItem> items;
};

const std::vector<AppMenu>& applicationMenus();

struct AppMenuState {
    VistrelState state = VistrelState::Idle;
    bool newsletterAvailable = false;
};

bool appCommandEnabled(AppCommand command, const AppMenuState& state);

// The Window menu's entries for the open document windows, from their titles as shown, in order:
// the first nine numbered for their key ("&1 Holiday"), an ampersand in a title shown as such.
std::vector<std::string> documentWindowEntryTitles(const std::vector<std::string>& windowTitles);

} // namespace vtl
