/*
 * Lists documents as they open, shows them, tears them down as they close and averages their
 * export progress for a display. The plain list documents_ holds what is open, while owned_ holds
 * only documents opened or adopted here, so a document can be listed without being owned. Closing
 * first goes through removeDocument, which tears down and unlists, and only then releases
 * ownership. Closing all is a chain in which each closed document starts the next.
 */
#include "document/CompositionDocumentController.h"

#include "document/CompositionDocument.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <filesystem>

namespace vtl {

CompositionDocumentController::CompositionDocumentController(ExportProgressDisplay* display)
    : display_(display) {}

// Tears down the owned documents while all of them still exist; listed ones owned elsewhere are
// left to their owners.
CompositionDocumentController::~CompositionDocumentController() {
    for (const std::unique_ptr<CompositionDocument>& document : owned_)
        document->tearDown();
    NotificationCenter::defaultCenter().removeObserversForSender(this);
}

CompositionDocument* CompositionDocumentController::openUntitledDocumentAndDisplay() {
    owned_.push_back(CompositionDocument::makeNewDocument());
    return listAndDisplay(owned_.back().get());
}

CompositionDocument*
CompositionDocumentController::adoptDocumentAndDisplay(std::unique_ptr<CompositionDocument> document) {
    if (!document) return nullptr;
    owned_.push_back(std::move(document));
    return listAndDisplay(owned_.back().get());
}

CompositionDocument* CompositionDocumentController::listAndDisplay(CompositionDocument* document) {
    listDocument(document);
    if (windowMaker_) windowMaker_(*document);
    NotificationCenter::defaultCenter().post(documentCountChangedNotification, this);
    return document;
}

CompositionDocument* CompositionDocumentController::documentForPath(const std::string& packagePath) const {
    // Works on the text alone once the path is absolute, so symbolic links are not resolved.
    // "/a/./x.vistrelcomposition/" becomes "/a/x.vistrelcomposition".
    auto normal = [](const std::string& path) {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(path, error);
        std::filesystem::path normal = (error ? std::filesystem::path(path) : absolute).lexically_normal();
        // "name.vistrelcomposition/" names the same package.
        if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
        return normal.string();
    };
    const std::string wanted = normal(packagePath);
    for (CompositionDocument* document : documents_) {
        const auto& saved = document->fileURL();
        if (saved && normal(*saved) == wanted) return document;
    }
    return nullptr;
}

void CompositionDocumentController::closeDocument(CompositionDocument* document) {
    // The returned pointer is dropped here, which frees a document the controller owned.
    closeDocumentHandingItOver(document);
}

std::unique_ptr<CompositionDocument>
CompositionDocumentController::closeDocumentHandingItOver(CompositionDocument* document) {
    if (!document) return nullptr;
    removeDocument(document);
    auto it =
        std::find_if(owned_.begin(), owned_.end(), [document](const auto& d) { return d.get() == document; });
    if (it == owned_.end()) return nullptr;
    // Moved out before the erase, which would otherwise destroy the document. It was torn down
    // above, so the receiver gets it unlisted and without a controller.
    std::unique_ptr<CompositionDocument> handed = std::move(*it);
    owned_.erase(it);
    return handed;
}

void CompositionDocumentController::closeAllDocuments(std::function<void(bool allClosed)> done) {
    closeNext(std::move(done));
}

void CompositionDocumentController::closeNext(std::function<void(bool)> done) {
    if (documents_.empty()) {
        if (done) done(true);
        return;
    }
    CompositionDocument* document = nextToClose();
    if (!windowCloser_ || !document->window()) {
        closeDocument(document);
        closeNext(std::move(done));
        return;
    }
    // The chain goes on only from this answer, which may come later. The lambda is mutable so that
    // done can be moved on to the next round.
    windowCloser_(*document, [this, document, done = std::move(done)](bool closed) mutable {
        if (!closed) {
            if (done) done(false);
            return;
        }
        // The window's close path normally removes the document; make sure it is gone.
        if (std::find(documents_.begin(), documents_.end(), document) != documents_.end())
            closeDocument(document);
        closeNext(std::move(done));
    });
}

// Searches from the last opened backwards. The fallback to back() needs a list that is not empty,
// which closeNext checks first.
CompositionDocument* CompositionDocumentController::nextToClose() const {
    for (auto it = documents_.rbegin(); it != documents_.rend(); ++it)
        if ((*it)->window() && ((*it)->isCurrentlyInExport() || (*it)->isDocumentEdited() ||
                                (*it)->isRunningWorkBesideMainThread()))
            return *it;
    return documents_.back();
}

void CompositionDocumentController::addDocument(CompositionDocument* document) {
    if (!document) return;
    listDocument(document);
    NotificationCenter::defaultCenter().post(documentCountChangedNotification, this);
}

// Listing a document again adds no second entry, but its controller is set either way.
void CompositionDocumentController::listDocument(CompositionDocument* document) {
    if (std::find(documents_.begin(), documents_.end(), document) == documents_.end())
        documents_.push_back(document);
    document->setDocumentController(this);
}

void CompositionDocumentController::removeDocument(CompositionDocument* document) {
    if (!document) return;
    // Torn down while still listed and still knowing its controller; the count is announced last,
    // when the lists are already right.
    document->tearDown();
    std::erase(documents_, document);
    std::erase(exporting_, document);
    document->setDocumentController(nullptr);
    NotificationCenter::defaultCenter().post(documentCountChangedNotification, this);
}

// A null document changes no list and only refreshes the display.
void CompositionDocumentController::exportStateChanged(CompositionDocument* document) {
    if (document) {
        const bool listed = std::find(exporting_.begin(), exporting_.end(), document) != exporting_.end();
        const bool exporting = document->isCurrentlyInExport();
        if (exporting && !listed) exporting_.push_back(document);
        if (!exporting && listed) std::erase(exporting_, document);
    }
    if (!display_) return;
    if (exporting_.empty()) {
        display_->setExportProgress(0, false);
        return;
    }
    double sum = 0;
    for (const CompositionDocument* listed : exporting_)
        sum += listed->currentExportProgress();
    // Exports at 0.5 and 0.9 show 0.7, and the display is hidden once the average reaches 1. The
    // empty list has returned above, so this never divides by zero.
    const double average = sum / double(exporting_.size());
    display_->setExportProgress(average, average < 1.0);
}

} // namespace vtl
