#include "mainwindow/CompositionWindowMenus.h"

namespace vtl {

const std::vector<WindowMenu>& compositionWindowMenus() {
    static const std::vector<WindowMenu> menus = {
        {"MENU_FILE",
         {{"MENU_OPEN", WindowCommand::Open, "Ctrl+O"},
          {"MENU_SAVE", WindowCommand::Save, "Ctrl+S"},
          {"MENU_SAVE_AS", WindowCommand::SaveAs, "Ctrl+Shift+S"},
          {"MENU_CLOSE", WindowCommand::Close, "Ctrl+W"}}},
        {"MENU_EDIT",
         {{"MENU_UNDO", WindowCommand::Undo, "Ctrl+Z"}, {"MENU_REDO", WindowCommand::Redo, "Ctrl+Shift+Z"}}},
        {"MENU_COMPOSITION",
         {{"MENU_ADD_TEXT", WindowCommand::AddText, ""},
          {"MENU_ADD_GENERATED_SPEECH", WindowCommand::AddGeneratedSpeech, ""},
          {"MENU_SPLIT", WindowCommand::Split, ""},
          {"MENU_INSERT_STILL_IMAGE", WindowCommand::InsertStillImage, ""},
          {"MENU_INSERT_EMPTY_TRACK", WindowCommand::InsertEmptyTrackAboveSelection, ""},
          {"MENU_CREATE_CHAPTER_MARK", WindowCommand::CreateChapterMark, ""},
          {"MENU_SHOW_CHAPTER_MARKS", WindowCommand::ShowChapterMarks, ""},
          {"MENU_OBJECTS_OVERVIEW", WindowCommand::ShowObjectsOverview, "Ctrl+F"},
          {"MENU_RESIZE_CANVAS", WindowCommand::ShowResizeCanvasSheet, "Ctrl+Alt+K"},
          {"MENU_TOGGLE_GUIDES", WindowCommand::ToggleGuideVisibility, ""},
          {"MENU_IMPORT_MEDIA", WindowCommand::ImportMedia, "Ctrl+Shift+I"},
          {"MENU_RECORD_VOICE_OVER", WindowCommand::AddAudioAnnotation, "Ctrl+Shift+R"}}},
    };
    return menus;
}

} // namespace vtl
