/*
 * Keeps the menu bar as one constant table, decides from the current state which commands are
 * enabled, and prepares document titles for the Window menu.
 */
#include "app/ApplicationMenus.h"

#include <utility>

namespace vtl {

const std::vector<AppMenu>& applicationMenus() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::vector<AppMenu> menus = {
        {"AppMenu_Application",
         {{AppCommand::ShowAbout, "AppMenu_About", ""},
          {AppCommand::ShowPreferences, "AppMenu_Preferences", "Ctrl+,"},
          {AppCommand::SubscribeToNewsletter, "AppMenu_SubscribeToNewsletter", ""},
          {AppCommand::Quit, "AppMenu_Quit", "Ctrl+Q"}}},
        {"AppMenu_File",
         {{AppCommand::CreateEmptyComposition, "AppMenu_NewComposition", "Ctrl+N"},
          {AppCommand::OpenDocument, "AppMenu_Open", "Ctrl+O"}}},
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
    // A command without a case is enabled in every state; one that depends on the state needs its
    // own case.
    default:
        return true;
    }
}

std::vector<std::string> documentWindowEntryTitles(const std::vector<std::string>& windowTitles) {
    constexpr std::size_t numberedEntries = 9;
    std::vector<std::string> entries;
    for (const std::string& title : windowTitles) {
        std::string shown;
        // Title ampersands are doubled before the number goes in front, so the prefix keeps its
        // single one: "R&D" in first place becomes "&1 R&&D".
        for (const char c : title)
            shown += c == '&' ? std::string("&&") : std::string(1, c);
        // The size is taken before adding, so 0 gives number 1 and 8 gives 9; the tenth title
        // stays unnumbered.
        if (entries.size() < numberedEntries) shown = "&" + std::to_string(entries.size() + 1) + " " + shown;
        entries.push_back(std::move(shown));
    }
    return entries;
}

} // namespace vtl
