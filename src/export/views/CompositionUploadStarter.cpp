#include "export/views/CompositionUploadStarter.h"

#include "document/CompositionDocument.h"
#include "export/CompositionUploadExport.h"
#include "export/upload/VideoServiceClient.h"
#include "export/views/YouTubeUploader.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <filesystem>

namespace vtl {

namespace {

constexpr const char* uploaderObjectName = "YouTubeUploader";

} // namespace

void startCompositionUpload(QWidget* window, CompositionDocument& document) {
    if (!window || window->findChild<YouTubeUploader*>(uploaderObjectName, Qt::FindDirectChildrenOnly))
        return;
    Result<VideoServiceEndpoints> endpoints = VideoServiceEndpoints::fromEnvironment();
    if (!endpoints) {
        QMessageBox::warning(window, QString(), QString::fromStdString(endpoints.error()));
        return;
    }
    auto client = std::make_unique<VideoServiceClient>(
        *endpoints, VideoServiceRegistration::fromEnvironment(), keychain::defaultPath());
    auto* uploader = new YouTubeUploader(
        std::make_unique<CompositionUploadExport>(document.objectsContainer()), std::move(client),
        [](const QUrl& url) { QDesktopServices::openUrl(url); }, window);
    uploader->setObjectName(uploaderObjectName);
    uploader->setDocumentName(
        document.fileURL()
            ? QString::fromStdString(std::filesystem::path(*document.fileURL()).stem().string())
            : QStringLiteral("Untitled"));
    uploader->showLoginPanel();
}

} // namespace vtl
