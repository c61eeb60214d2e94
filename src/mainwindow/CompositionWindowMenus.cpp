/*
 * Builds the window's menu bar as plain data, made once and shared by all callers. Each menu pairs
 * a localization key with an ordered list of items, and each item ties a title key to a command
 * and its key text. Nothing here runs a command or decides whether it is enabled; a reader of the
 * table takes the command from an item and asks elsewhere. A key text appears at most once across
 * the three menus, so a new item needs one that is still free.
 */
#include "mainwindow/CompositionWindowMenus.h"

namespace vtl {

// The table is a function-local static: the first call builds it, and later calls hand out the
// same object. Callers may therefore keep the reference, or pointers to its items, while the
// program runs, and no caller can change it.
const std::vector<WindowMenu>& compositionWindowMenus() {
    // Items are brace-initialized in member order: title key, command, shortcut, alternate
    // shortcut. Leaving out the last value gives an empty string, meaning no second key; only
    // Delete sets one, so both Del and Backspace reach it. Items without any key still pass ""
    // explicitly.
    static const std::vector<WindowMenu> menus = {
        {"MENU_FILE",
         {{"MENU_OPEN", WindowCommand::Open, "Ctrl+O"},
          {"MENU_SAVE", WindowCommand::Save, "Ctrl+S"},
          {"MENU_SAVE_AS", WindowCommand::SaveAs, "Ctrl+Shift+S"},
          {"MENU_EXPORT", WindowCommand::Export, "Ctrl+E"},
          {"MENU_CLOSE", WindowCommand::Close, "Ctrl+W"}}},
        {"MENU_EDIT",
         {{"MENU_UNDO", WindowCommand::Undo, "Ctrl+Z"},
          {"MENU_REDO", WindowCommand::Redo, "Ctrl+Shift+Z"},
          {"MENU_CUT", WindowCommand::Cut, "Ctrl+X"},
          {"MENU_COPY", WindowCommand::Copy, "Ctrl+C"},
          {"MENU_PASTE", WindowCommand::Paste, "Ctrl+V"},
          {"MENU_DELETE", WindowCommand::Delete, "Del", "Backspace"},
          {"MENU_SELECT_ALL", WindowCommand::SelectAll, "Ctrl+A"},
          {"MENU_SELECT_ALL_AT_PLAYHEAD", WindowCommand::SelectAllAtPlayhead, "Ctrl+Alt+A"},
          {"MENU_DESELECT_ALL", WindowCommand::DeselectAll, "Ctrl+Shift+A"}}},
        {"MENU_COMPOSITION",
         {{"MENU_ADD_TEXT", WindowCommand::AddText, ""},
          {"MENU_ADD_GENERATED_SPEECH", WindowCommand::AddGeneratedSpeech, ""},
          {"MENU_SPLIT", WindowCommand::Split, "Ctrl+B"},
          {"MENU_INSERT_STILL_IMAGE", WindowCommand::InsertStillImage, "Ctrl+Alt+I"},
          {"MENU_CLOSE_GAP", WindowCommand::CloseGap, "Ctrl+Alt+G"},
          {"MENU_ADD_SMART_ZOOM_PHASE", WindowCommand::AddSmartZoomPhase, "Ctrl+Alt+Z"},
          {"MENU_ADD_MUTE_PHASE", WindowCommand::AddMutePhase, "Ctrl+Alt+M"},
          {"MENU_ADD_ANIMATION_MARKS", WindowCommand::AddAnimationMarks, "Ctrl+K"},
          {"MENU_TOGGLE_ANIMATIONS", WindowCommand::ToggleAnimations, "Ctrl+Shift+K"},
          {"MENU_REVERT", WindowCommand::RevertAll, ""},
          {"MENU_GO_TO_TIME", WindowCommand::GoToTime, "Ctrl+G"},
          {"MENU_VIDEO_EFFECTS", WindowCommand::ShowVideoEffects, "Ctrl+Shift+E"},
          {"MENU_AUDIO_EFFECTS", WindowCommand::ShowAudioEffects, "Ctrl+Shift+U"},
          {"MENU_ANIMATIONS", WindowCommand::ShowAnimations, "Ctrl+Shift+N"},
          {"MENU_INSERT_EMPTY_TRACK", WindowCommand::InsertEmptyTrackAboveSelection, ""},
          {"MENU_CREATE_CHAPTER_MARK", WindowCommand::CreateChapterMark, ""},
          {"MENU_SHOW_CHAPTER_MARKS", WindowCommand::ShowChapterMarks, ""},
          {"MENU_OBJECTS_OVERVIEW", WindowCommand::ShowObjectsOverview, "Ctrl+F"},
          {"MENU_SNIPPETS", WindowCommand::ShowSnippets, "Ctrl+Alt+N"},
          {"MENU_RESIZE_CANVAS", WindowCommand::ShowResizeCanvasSheet, "Ctrl+Alt+K"},
          {"MENU_TOGGLE_GUIDES", WindowCommand::ToggleGuideVisibility, ""},
          {"MENU_IMPORT_MEDIA", WindowCommand::ImportMedia, "Ctrl+Shift+I"},
          {"MENU_PICTURES_LIBRARY", WindowCommand::ShowPicturesLibrary, "Ctrl+Shift+P"},
          {"MENU_VIDEO_LIBRARY", WindowCommand::ShowVideoLibrary, "Ctrl+Shift+V"},
          {"MENU_RECORD_VOICE_OVER", WindowCommand::AddAudioAnnotation, "Ctrl+Shift+R"}}},
    };
    return menus;
}

} // namespace vtl
