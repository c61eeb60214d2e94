#pragma once
// The save panel of every movie export that asks where the movie goes: the composition's Export
// and the record window's Export of a recording. It offers the codec's type and the proposed name
// (given without an extension), adds the type's extension to a name chosen without one and refuses, on
// the panel, a name no movie of that codec can have (movieExportPath). It starts in `folder` (Qt's
// own start when empty). Made window-modal on `window`; the caller owns it (opened with
// WA_DeleteOnClose, or run modally on its stack).

#include "export/VTLMovieExporter.h"

#include <QString>
#include <filesystem>
#include <memory>
#include <string>

class QWidget;

namespace vtl {

class FilePanel;

std::unique_ptr<FilePanel> makeMovieSavePanel(QWidget* window, const QString& title,
                                              const std::string& proposedName, ExportVideoCodec codec,
                                              const std::filesystem::path& folder);

} // namespace vtl
