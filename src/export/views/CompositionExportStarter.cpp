#include "export/views/CompositionExportStarter.h"

#include "document/CompositionDocument.h"
#include "export/ExportSession.h"
#include "export/views/QtExportSheets.h"
#include "model/CompositionDocumentReference.h"
#include "platform/filetypes/PanelFolders.h"

#include <QObject>
#include <QWidget>
#include <filesystem>

namespace vtl {

namespace {

constexpr const char* sessionHolderName = "CompositionExportSession";

// Keeps the session as a child of the window, so that closing the window ends the export.
class ExportSessionHolder : public QObject {
public:
    ExportSessionHolder(QWidget* window, std::unique_ptr<ExportSession> session)
        : QObject(window)
        , session_(std::move(session)) {
        setObjectName(sessionHolderName);
    }
    ExportSession& session() { return *session_; }

private:
    std::unique_ptr<ExportSession> session_;
};

} // namespace

void startCompositionExport(QWidget* window, CompositionDocument& document) {
    if (!window || window->findChild<QObject*>(sessionHolderName, Qt::FindDirectChildrenOnly)) return;
    // The movie's panel starts beside the composition, or in the movies folder for one never saved.
    auto session = std::make_unique<ExportSession>(
        document.objectsContainer(),
        std::make_unique<QtExportSheets>(
            window, savePanelFolder(document.fileURL(), SavedKind::Movie, currentUserFolders())));
    // The session lives with the window, which may outlast its document by a little.
    session->setExportProgressHandler(
        [exported = CompositionDocumentReference(&document)](double fraction, bool show) {
            if (auto* document = static_cast<CompositionDocument*>(exported.get()))
                document->setCurrentExportProgress(show ? fraction : 0.0);
        });
    auto* holder = new ExportSessionHolder(window, std::move(session));
    // The session ends inside one of its own calls: the holder goes once that call has returned.
    holder->session().setEndHandler([holder] {
        holder->setObjectName(QString());
        holder->deleteLater();
    });
    const std::string name = document.fileURL() ? std::filesystem::path(*document.fileURL()).stem().string()
                                                : std::string("Untitled");
    holder->session().begin(name);
}

} // namespace vtl
