#pragma once
// The export menu of a composition window as data, rebuilt each time it opens: where the
// composition can go (a movie file, the video service, a subtitle file per language with captions).
// The toolbar's export menu starts with its face item and lists everything even for an empty
// composition; other export menus of an empty composition are empty. The system offers no sharing
// services that take a movie here, so none are listed. Qt-free; the window's views build menus
// from it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionObjectsContainer;
class VistrelLanguage;

enum class ExportMenuKind { Toolbar, Other };

enum class ExportMenuAction { None, ExportToFile, UploadToVideoService, ExportSubtitlesFile };

struct ExportMenuItem {
    // A localized-string key; for a language, its name as shown.
    std::string title;
    std::string imageName;
    ExportMenuAction action = ExportMenuAction::None;
    int tag = 0;
    bool enabled = true;
    // For a subtitle item: the language it saves.
    std::shared_ptr<VistrelLanguage> language;
    std::vector<ExportMenuItem> submenu;
};

// Whether a language has caption text in the composition (the export's caption rules).
using CaptionQuery = std::function<bool(const CompositionObjectsContainer&, const VistrelLanguage&)>;

// `videoServiceAvailable`: the upload exists in this build (otherwise its item is disabled).
std::vector<ExportMenuItem> compositionExportMenu(const CompositionObjectsContainer& container,
                                                  ExportMenuKind kind, const CaptionQuery& hasCaptions,
                                                  bool videoServiceAvailable);

// The name the subtitle save panel proposes: "<document name> (<locale identifier>)".
std::string proposedSubtitleFileName(const std::string& documentName, const VistrelLanguage& language);

} // namespace vtl
