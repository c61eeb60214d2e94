#pragma once
// The application's composition windows: makes and shows the window of every document the
// document controller opens, closes a document with its window, and opens the packages the user
// names (command line, the bus, File > Open…), bringing an already open one forward. Packages are
// read one after another on a thread that takes turns with the main thread, so the windows go on
// answering and no event loop turns inside another; a package asked for during a read waits its
// turn. Bad input gets a message naming the file and the reason; the other files still open. A
// closed window goes once the event that closed it has been handled and no event loop runs inside
// the application's own (a modal question's, a progress sheet's), and its document after it: a
// window never outlives its document. A closed document is freed a turn later and its objects a
// part a turn after that, so that a document of thousands holds the loop in no one turn. A window that had
// the keys gives them, as it closes, to the composition window that comes forward (the one last active, shown
// and not minimized), or with none such to the application's own window. One per application; the document
// controller outlives it. Main thread only.

#include "platform/foundation/LetGoInTurns.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;
class QWindow;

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

    // Queues the packages to be read and returns: each opens in its window once read.
    void openFiles(const std::vector<std::string>& paths);
    // Whether a package is being read or waits to be.
    bool isReading() const { return reading_ != nullptr || !queued_.empty(); }
    // The open panel (compositions and recordings), then openFiles once the user has chosen;
    // returns at once. It starts in the folder the user last opened from.
    void runOpenPanel();

    // Calls `then` once no window runs work beside the main thread (a media copy, a save): at
    // once when none does.
    void afterRunningWork(std::function<void()> then);
    // Asks every window's media copies to stop, taking back what they copied.
    void stopRunningCopies();

    // Out of the way of a recording.
    void miniaturizeAll();
    // How many composition windows are shown and not minimized.
    std::size_t shownWindowCount() const;
    // Called when a composition window that had the keys closes and no other is shown: the
    // application brings its own window forward, with the keys.
    void setNoWindowLeftInFront(std::function<void()> bringOwnWindowForward);

    CompositionMainWindow* windowFor(const CompositionDocument* document) const;
    // The open windows, in the order they opened; closed ones are no longer among them.
    std::vector<CompositionMainWindow*> windows() const;
    // Brings the window back: un-minimized, shown, raised and active.
    static void bringForward(CompositionMainWindow& window);

private:
    void makeWindow(CompositionDocument& document);
    // Shows, raises and activates the window, unless a question is on the screen: it stays in
    // front of the window, with the keys.
    static void showInFront(CompositionMainWindow& window);
    void windowClosed(CompositionMainWindow& window);
    // The window that comes forward as `closing` goes, with the keys it had.
    void handKeysOn(const CompositionMainWindow& closing);
    void windowActivated(QWindow* window);
    void scheduleFinish();
    // Finishes the closing once no event loop runs inside the application's own.
    void finishClosingAtOutermostLoop();
    // Lets the closed windows go, then their documents, then tells who waited for them.
    void finishClosing();
    void closeDocument(CompositionDocument& document);
    void report(const std::string& path, const std::string& reason);
    // Starts reading the next package queued, unless one is being read.
    void readNext();
    // The read's turn, when it asks for one; its window once it has ended.
    void takeReadingTurn();
    void readingEnded();

    CompositionDocumentController& documents_;
    std::vector<std::unique_ptr<CompositionMainWindow>> windows_;
    struct Closing {
        std::unique_ptr<CompositionMainWindow> window;
        // Its document, while the document controller still listed it as the window closed.
        CompositionDocument* document = nullptr;
    };
    std::vector<Closing> closing_;
    // The document controller's callers waiting for a window that went: told once it has.
    std::vector<std::function<void(bool)>> closedWaiters_;
    // Closed documents and their objects, on their way out.
    LetGoInTurns leaving_;
    bool finishScheduled_ = false;
    // The packages waiting to be read, in the order asked for, and the one being read.
    std::deque<std::string> queued_;
    struct Reading;
    std::unique_ptr<Reading> reading_;
    ScopedNotificationObserver documentCount_;
    // The open windows, the last active first.
    std::vector<CompositionMainWindow*> lastActive_;
    std::function<void()> noWindowLeftInFront_;
    // Where the open panel chose its documents last.
    std::optional<std::filesystem::path> lastOpenFolder_;
    bool ending_ = false;
    // Owns the deferred clean-ups: they go with it.
    std::unique_ptr<QObject> context_;
};

} // namespace vtl
