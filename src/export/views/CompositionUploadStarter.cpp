/*
 * Joins the upload sheet to a document and its window. startCompositionUpload() settles the
 * service addresses, builds the client on the user's keychain, and hands it to the sheet together
 * with a delegate that exports the movie. The export's progress passes through that delegate on
 * its way to the sheet, and the document gets its share there. The sheet's object name ties it to
 * the window, which has one at a time.
 */
#include "export/views/CompositionUploadStarter.h"

#include "document/CompositionDocument.h"
#include "export/CompositionUploadExport.h"
#include "export/upload/VideoServiceClient.h"
#include "export/upload/VideoServiceRegistration.h"
#include "export/views/YouTubeUploader.h"
#include "model/CompositionDocumentReference.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <filesystem>

namespace vtl {

namespace {

constexpr const char* uploaderObjectName = "YouTubeUploader";

// The document's side: its composition exported for the upload, with the export's progress also
// reaching the document (and through it the dock icon). A window that has closed has let its
// document go before the sheet goes with the window: the document, hidden or gone, is then left
// alone.
class DocumentUploadExport : public YouTubeUploaderDelegate {
public:
    DocumentUploadExport(CompositionDocument& document, QWidget* window)
        : document_(&document)
        , window_(window)
        , export_(document.objectsContainer()) {}
    // Clears a progress that is still showing when the sheet goes away in the middle of an export.
    ~DocumentUploadExport() override { showProgress(0); }

    std::vector<std::shared_ptr<VistrelLanguage>> availableLanguages() const override {
        return export_.availableLanguages();
    }
    double movieLengthSeconds() const override { return export_.movieLengthSeconds(); }
    Status generateVideo(const std::shared_ptr<VistrelLanguage>& language,
                         std::function<void(double)> progress,
                         std::function<void(Result<std::string>)> done) override {
        return export_.start(
            language,
            [this, progress = std::move(progress)](double seconds) {
                // The two sides use different units: at 30 seconds of a 120-second movie the
                // document gets 0.25 and the sheet gets 30. A length of zero would make the
                // division meaningless, so the document is then skipped.
                const double length = export_.movieLengthSeconds();
                if (length > 0) showProgress(seconds / length);
                if (progress) progress(seconds);
            },
            [this, done = std::move(done)](Result<std::string> path) {
                // Runs for success and failure alike, so no progress is left behind by a failed
                // export.
                showProgress(0);
                if (done) done(std::move(path));
            });
    }
    void cancelExport() override {
        export_.cancel();
        // Cleared here as well, so that it does not depend on the completion callback running
        // after a cancel.
        showProgress(0);
    }
    void removeVideo() override { export_.removeMovie(); }

private:
    void showProgress(double fraction) {
        // Looked up on each call, not kept, because the document may go between two progress
        // reports. The cast holds because the constructor sets the reference from a
        // CompositionDocument.
        auto* document = static_cast<CompositionDocument*>(document_.get());
        if (document && window_ && window_->isVisible()) document->setCurrentExportProgress(fraction);
    }

    CompositionDocumentReference document_;
    QPointer<QWidget> window_;
    CompositionUploadExport export_;
};

} // namespace

void startCompositionUpload(QWidget* window, CompositionDocument& document) {
    if (!window || window->findChild<YouTubeUploader*>(uploaderObjectName, Qt::FindDirectChildrenOnly))
        return;
    // Settled before anything is created, so a bad address leaves only the warning and no sheet on
    // the window.
    Result<VideoServiceEndpoints> endpoints = VideoServiceEndpoints::fromEnvironment();
    if (!endpoints) {
        QMessageBox::warning(window, QString(), QString::fromStdString(endpoints.error()));
        return;
    }
    auto client = std::make_unique<VideoServiceClient>(
        *endpoints, VideoServiceRegistration::fromEnvironment(), keychain::defaultPath());
    auto* uploader = new YouTubeUploader(
        std::make_unique<DocumentUploadExport>(document, window), std::move(client),
        [](const QUrl& url) { QDesktopServices::openUrl(url); }, window);
    // The check at the top looks for this name; without it a second call would open another sheet.
    uploader->setObjectName(uploaderObjectName);
    uploader->setDocumentName(
        document.fileURL()
            ? QString::fromStdString(std::filesystem::path(*document.fileURL()).stem().string())
            : QStringLiteral("Untitled"));
    uploader->showLoginPanel();
}

} // namespace vtl
