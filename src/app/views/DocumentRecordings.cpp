/*
 * Forwards the window and closing requests, and turns a recording's package into an untitled
 * composition. The opening keeps a fixed order: make the document, import the package, then either
 * close the document because nothing came in, or clear its undo history. Only after that are the
 * time taken and a missing screen picture reported.
 */
#include "app/views/DocumentRecordings.h"

#include "app/RecordingOpeningNotice.h"
#include "document/CompositionDocument.h"
#include "document/CompositionDocumentController.h"
#include "mainwindow/views/CompositionWindows.h"
#include "model/CompositionUndoManager.h"
#include "platform/foundation/Log.h"
#include "platform/mainloop/StallLog.h"

#include <chrono>

namespace vtl {

bool DocumentRecordings::hasOpenDocuments() {
    return !controller_.documents().empty();
}

void DocumentRecordings::miniaturizeAll() {
    if (windows_) windows_->miniaturizeAll();
}

void DocumentRecordings::closeAll(std::function<void(bool allClosed)> done) {
    controller_.closeAllDocuments(std::move(done));
}

Status DocumentRecordings::openRecordingAsComposition(const std::string& packagePath) {
    markStallLog("composition opening");
    const auto started = std::chrono::steady_clock::now();
    CompositionDocument* document = controller_.openUntitledDocumentAndDisplay();
    if (!document) return fail("No composition can be made.");
    // The new composition is not counted as the user's own import.
    document->setCanChangeStats(false);
    std::optional<ObjectList> added =
        document->addMovieFromPath(packagePath, 0, EnlargeQuestion::DontAsk, AutoEnlarge::Yes);
    document->setCanChangeStats(true);
    // An import that succeeds but adds no objects is treated as a failure too; either way the
    // untitled document made above is closed, so no empty composition stays behind.
    if (!added || added->empty()) {
        controller_.closeDocument(document);
        return fail(recordingOpeningFailure(packagePath));
    }
    // The import is part of opening, so undo must not be able to take it back.
    document->undoManager()->removeAllActions();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    markStallLog("composition opened");
    logMessage("Opened " + packagePath + " as a new composition (" + std::to_string(ms.count()) + " ms).");
    // What the package kept beside the screen is open; the user hears what is missing.
    if (const std::optional<DocumentAlert> alert = missingScreenAlert(*added, packagePath)) {
        logMessage("The recording " + packagePath + " opened without its screen picture.");
        // Without a window the log line is the only report. The opening still counts as a success.
        if (CompositionDocumentWindow* window = document->window()) window->runAlert(*alert);
    }
    return {};
}

} // namespace vtl
