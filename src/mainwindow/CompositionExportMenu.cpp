/*
 * Builds the export menu as a list of plain items from the composition's objects and languages.
 * Nothing is kept between calls, so the result is only as fresh as the call.
 */
#include "mainwindow/CompositionExportMenu.h"

#include "model/CompositionObjectsContainer.h"
#include "model/VistrelLanguage.h"

namespace vtl {

std::vector<ExportMenuItem> compositionExportMenu(const CompositionObjectsContainer& container,
                                                  ExportMenuKind kind, const CaptionQuery& hasCaptions,
                                                  bool videoServiceAvailable) {
    std::vector<ExportMenuItem> items;
    // Only the toolbar's menu goes on for an empty composition.
    if (container.cachedOnlyObjects().empty() && kind != ExportMenuKind::Toolbar) return items;
    if (kind == ExportMenuKind::Toolbar) items.push_back({"", "Toolbar_Export", ExportMenuAction::None, -1});
    items.push_back({"Sharing_ExportToFile", "Export_File", ExportMenuAction::ExportToFile, 0});
    // Listed even when the service is unavailable, only disabled, so the menu keeps its shape.
    ExportMenuItem upload{"Sharing_ExportToYouTube", "YouTube_Logo_Small",
                          ExportMenuAction::UploadToVideoService, 1};
    upload.enabled = videoServiceAvailable;
    items.push_back(upload);
    ExportMenuItem subtitles{"Sharing_ExportSubtitlesFile", "Toolbar_Speech", ExportMenuAction::None, -1};
    for (const auto& language : container.languagesToExport()) {
        // Without a caption query no language passes, and the subtitles entry disappears.
        if (!language || !hasCaptions || !hasCaptions(container, *language)) continue;
        ExportMenuItem item{language->name(), "", ExportMenuAction::ExportSubtitlesFile, 0};
        item.language = language;
        subtitles.submenu.push_back(std::move(item));
    }
    // The parent entry needs at least one language: captions in two languages give one entry with
    // two items below it.
    if (!subtitles.submenu.empty()) items.push_back(std::move(subtitles));
    return items;
}

std::string proposedSubtitleFileName(const std::string& documentName, const VistrelLanguage& language) {
    return documentName + " (" + language.localeIdentifier() + ")";
}

} // namespace vtl
