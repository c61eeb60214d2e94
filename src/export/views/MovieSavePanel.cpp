/*
 * Builds a save panel for a movie of one codec: the codec gives both the name filter and, through
 * movieExportPath, the check that turns a chosen name into a path or refuses it.
 */
#include "export/views/MovieSavePanel.h"

#include "export/MovieExportPath.h"
#include "platform/ui/FilePanel.h"

namespace vtl {

std::unique_ptr<FilePanel> makeMovieSavePanel(QWidget* window, const QString& title,
                                              const std::string& proposedName, ExportVideoCodec codec,
                                              const std::filesystem::path& folder) {
    auto panel = std::make_unique<FilePanel>(window, FilePanel::Kind::Save, title,
                                             QString::fromStdString(folder.string()));
    panel->setNameFilter("*." + QString::fromStdString(movieFileSuffix(codec)));
    panel->setWindowModality(Qt::WindowModal);
    if (!proposedName.empty()) panel->selectFile(QString::fromStdString(proposedName));
    // The codec is captured by value, since the check runs after this function has returned.
    panel->setNameCheck([codec](const std::string& chosen) { return movieExportPath(chosen, codec); });
    return panel;
}

} // namespace vtl
