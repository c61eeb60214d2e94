#pragma once
// The application's composition windows: makes and shows the window of every document the
// document controller opens, closes a document with its window, and opens the packages the user
// names (command line, the bus, File > Open…), bringing an already open one forward. Bad input
// gets a message naming the file and the reason; the other files still open. One per application;
// the document controller outlives it. Main thread only.

#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <string>
#include <vector>

class QObject;

namespace vtl {

class CompositionDocument;
class CompositionDocumentController;
class CompositionMainWindow;

class CompositionWindows {
public:
    explicit CompositionWindows(CompositionDocumentController& documents);
    ~CompositionWindows();
    CompositionWindows(const CompositionWindows&) = delete;
    CompositionWindows& operator=(const CompositionWindows&) = delete;

    void openFiles(const std::vector<std::string>& paths);
    // The open panel (a package folder), then openFiles.
    void runOpenPanel();

    // Out of the way of a recording.
    void miniaturizeAll();

    CompositionMainWindow* windowFor(const CompositionDocument* document) const;
    std::vector<CompositionMainWindow*> windows() const;

private:
    void makeWindow(CompositionDocument& document);
    void windowClosed(CompositionMainWindow& window);
    void report(const std::string& path, const std::string& reason);

    CompositionDocumentController& documents_;
    std::vector<std::unique_ptr<CompositionMainWindow>> windows_;
    std::vector<std::unique_ptr<CompositionMainWindow>> closing_;
    ScopedNotificationObserver documentCount_;
    // Owns the deferred clean-ups: they go with it.
    std::unique_ptr<QObject> context_;
};

} // namespace vtl
