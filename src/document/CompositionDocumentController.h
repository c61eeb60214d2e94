#pragma once
// The application's list of open composition documents: tears a document down when it is
// removed, announces changes of the count, and shows the average export progress of the
// documents exporting. One per application. Documents it opens itself are owned until they
// close; others and the progress display are not owned.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionDocument;

inline constexpr const char* documentCountChangedNotification =
    "CompositionDocumentControllerDocumentCountChangedNotification";

// Where the application shows the export progress of all documents.
class ExportProgressDisplay {
public:
    virtual ~ExportProgressDisplay() = default;
    virtual void setExportProgress(double progress, bool show) = 0;
};

class CompositionDocumentController {
public:
    // Makes and shows the window of a document the controller opened.
    using WindowMaker = std::function<void(CompositionDocument& document)>;
    // Closes a document through its window (which may ask the user); `closed(false)` when it stays.
    using WindowCloser =
        std::function<void(CompositionDocument& document, std::function<void(bool closed)> closed)>;

    explicit CompositionDocumentController(ExportProgressDisplay* display = nullptr);
    ~CompositionDocumentController();
    CompositionDocumentController(const CompositionDocumentController&) = delete;
    CompositionDocumentController& operator=(const CompositionDocumentController&) = delete;

    // The window side registers these; without them documents open and close without a window.
    void setWindowMaker(WindowMaker maker) { windowMaker_ = std::move(maker); }
    void setWindowCloser(WindowCloser closer) { windowCloser_ = std::move(closer); }

    // A new untitled composition, listed, owned and shown in a window when a maker is registered.
    CompositionDocument* openUntitledDocumentAndDisplay();
    // A document opened elsewhere (from a package), listed, owned and shown like a new one.
    CompositionDocument* adoptDocumentAndDisplay(std::unique_ptr<CompositionDocument> document);
    // The open document saved at the path (compared as absolute, normalised paths); null if none.
    CompositionDocument* documentForPath(const std::string& packagePath) const;
    // Removes the document and, when the controller opened it, frees it.
    void closeDocument(CompositionDocument* document);
    // Removes the document as closeDocument does and hands it over instead of freeing it; null
    // when the controller did not own it.
    std::unique_ptr<CompositionDocument> closeDocumentHandingItOver(CompositionDocument* document);
    // Closes every document one after another through its window's close path; stops at the first
    // the user keeps. Those that will ask (work running beside the main thread, an export running,
    // unsaved changes) go first, the last opened first, so that a question the user cancels leaves
    // every other window as it was.
    // `done(true)` when none is left open.
    void closeAllDocuments(std::function<void(bool allClosed)> done);

    void addDocument(CompositionDocument* document);
    // Tears the document down first.
    void removeDocument(CompositionDocument* document);
    const std::vector<CompositionDocument*>& documents() const { return documents_; }
    // Lists or unlists the document by whether it is exporting, then shows the average progress.
    void exportStateChanged(CompositionDocument* document);
    const std::vector<CompositionDocument*>& currentlyExportingDocuments() const { return exporting_; }

private:
    void closeNext(std::function<void(bool)> done);
    CompositionDocument* nextToClose() const;
    // Lists the document without telling anyone; `addDocument` and the display paths tell.
    void listDocument(CompositionDocument* document);
    // Lists the document, makes its window, then tells the count's observers, so that they see it
    // displayed.
    CompositionDocument* listAndDisplay(CompositionDocument* document);

    ExportProgressDisplay* display_;
    WindowMaker windowMaker_;
    WindowCloser windowCloser_;
    std::vector<std::unique_ptr<CompositionDocument>> owned_;
    std::vector<CompositionDocument*> documents_;
    std::vector<CompositionDocument*> exporting_;
};

} // namespace vtl
