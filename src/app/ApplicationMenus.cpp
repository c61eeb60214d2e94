#include "app/ApplicationMenus.h"

namespace vtl {

const std::vector<AppMenu>& applicationMenus() {
    static const std::vector<AppMenu> menus = {
        {"AppMenu_Application",
         {{AppCommand::ShowAbout, "AppMenu_About", ""},
          {AppCommand::ShowPreferences, "AppMenu_Preferences", "Ctrl+,"},
          {AppCommand::SubscribeToNewsletter, "AppMenu_SubscribeToNewsletter", ""},
          {AppCommand::Quit, "AppMenu_Quit", "Ctrl+Q"}}},
        {"AppMenu_File", {{AppCommand::CreateEmptyComposition, "AppMenu_NewComposition", "Ctrl+N"}}},
        {"AppMenu_Window", {{AppCommand::ShowVistrelWindow, "AppMenu_RecordWindow", "Ctrl+1"}}},
        {"AppMenu_HelpMenu",
         {{AppCommand::ShowHelp, "AppMenu_Help", "F1"},
          {AppCommand::OpenSupportWebsite, "AppMenu_SupportWebsite", ""}}},
    };
    return menus;
}

bool appCommandEnabled(AppCommand command, const AppMenuState& state) {
    switch (command) {
    case AppCommand::ShowVistrelWindow:
        return state.state == VistrelState::Idle;
    case AppCommand::SubscribeToNewsletter:
        return state.newsletterAvailable;
    default:
        return true;
    }
}

} // namespace vtl
