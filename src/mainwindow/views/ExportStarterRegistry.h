#pragma once
// Where the program registers what a composition window needs of the export subsystem (its sheets
// and caption rules belong to another subsystem): how to start an export, and which languages have
// captions and how their subtitle file is written. Without them the window offers nothing of it.
// Main thread only.

#include "mainwindow/CompositionExportMenu.h"
#include "platform/foundation/Result.h"

#include <functional>
#include <string>

class QWidget;

namespace vtl {

class CompositionDocument;

using CompositionExportStarter = std::function<void(QWidget* window, CompositionDocument& document)>;
using SubtitlesWriter = std::function<Status(const CompositionObjectsContainer&, const VistrelLanguage&,
                                             const std::string& path)>;

struct CompositionExportServices {
    CompositionExportStarter startExport;
    // The upload to the video service; without it the menu item is disabled.
    CompositionExportStarter startUpload;
    CaptionQuery hasCaptions;
    SubtitlesWriter writeSubtitles;
};

void setCompositionExportServices(CompositionExportServices services);
const CompositionExportServices& compositionExportServices();

} // namespace vtl
