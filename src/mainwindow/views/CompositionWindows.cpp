#include "mainwindow/views/CompositionWindows.h"

#include "document/CompositionDocument.h"
#include "document/CompositionDocumentController.h"
#include "document/DocumentOpening.h"
#include "document/DocumentPackage.h"
#include "mainwindow/PackagePaths.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "model/CompositionMediaEntry.h"
#include "model/CompositionObjectsContainer.h"
#include "model/SharedMediaManager.h"
#include "platform/filetypes/PanelFolders.h"
#include "platform/foundation/InterruptSignals.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TurnTakingThread.h"
#include "platform/ui/FilePanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <utility>

namespace vtl {

namespace {

// QApplication::exec runs the application's loop at this level; a loop turned inside one of its
// events runs above it.
constexpr int applicationLoopLevel = 1;
constexpr int nestedLoopRecheckMs = 50;
// A closed document's objects go this many a turn: a few milliseconds of destructors each.
constexpr std::size_t objectsLetGoPerTurn = 1000;

} // namespace

// One package being read: its thread, and what it made once it has ended.
struct CompositionWindows::Reading {
    std::string path;
    Result<std::unique_ptr<CompositionDocument>> opened = fail("The composition has not been read.");
    std::unique_ptr<TurnTakingThread> thread;

    ~Reading() {
        // Stopped and ended first: what it made goes on the main thread.
        thread.reset();
        if (opened) opened.value()->tearDown();
    }
};

CompositionWindows::CompositionWindows(CompositionDocumentController& documents)
    : documents_(documents)
    , leaving_(objectsLetGoPerTurn)
    , context_(std::make_unique<QObject>()) {
    documents_.setWindowMaker([this](CompositionDocument& document) { makeWindow(document); });
    // A document the controller closes itself (a failed import) takes its window along.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    documentCount_ = ScopedNotificationObserver(
        center,
        center.addObserver(documentCountChangedNotification, &documents_, [this](const Notification&) {
            const auto& listed = documents_.documents();
            for (CompositionMainWindow* window : windows())
                if (std::find(listed.begin(), listed.end(), &window->document()) == listed.end())
                    window->closeDiscardingChanges();
        }));
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, context_.get(),
                     [this](QWindow* window) { windowActivated(window); });
    documents_.setWindowCloser([this](CompositionDocument& document, std::function<void(bool)> closed) {
        CompositionMainWindow* window = windowFor(&document);
        if (!window) {
            if (closed) closed(true);
            return;
        }
        // Answered when the user has decided; a window that goes answers once it and its
        // document are gone, so the caller finds neither.
        window->closeAskingToSave([this, closed = std::move(closed)](bool went) {
            if (!went) {
                if (closed) closed(false);
                return;
            }
            if (closed) closedWaiters_.push_back(closed);
            scheduleFinish();
        });
    });
}

CompositionWindows::~CompositionWindows() {
    ending_ = true;
    // A read under way stops (its thread may still ask for turns on the context).
    queued_.clear();
    reading_.reset();
    documentCount_.reset();
    documents_.setWindowMaker(nullptr);
    documents_.setWindowCloser(nullptr);
    // Windows still open go with their documents; nobody waits for them any more.
    while (!windows_.empty())
        windows_.back()->closeDiscardingChanges();
    closedWaiters_.clear();
    finishClosing();
    leaving_.letGoOfAll();
}

void CompositionWindows::makeWindow(CompositionDocument& document) {
    CompositionMainWindow::Actions actions;
    actions.open = [this] { runOpenPanel(); };
    actions.closed = [this](CompositionMainWindow& window) { windowClosed(window); };
    windows_.push_back(std::make_unique<CompositionMainWindow>(document, std::move(actions)));
    CompositionMainWindow& window = *windows_.back();
    // Last in line until it is activated; a window shown behind a question has not had the keys.
    lastActive_.push_back(&window);
    document.makeWindowControllers(&window.controller());
    showInFront(window);
}

void CompositionWindows::showInFront(CompositionMainWindow& window) {
    // A question on the screen (a close or a quit asking about unsaved changes) keeps the front
    // and the keys: a window that comes up meanwhile comes up behind it, or a Return meant for the
    // question would land in that window.
    const QPointer<QWidget> asking = QApplication::activeModalWidget();
    if (!asking) {
        window.show();
        window.raise();
        window.activateWindow();
        return;
    }
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.show();
    window.raise();
    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    asking->raise();
    asking->activateWindow();
}

void CompositionWindows::windowClosed(CompositionMainWindow& window) {
    auto found =
        std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == &window; });
    if (found == windows_.end()) return;
    std::erase(lastActive_, &window);
    handKeysOn(window);
    // A document its controller closed itself is no longer listed (and may be gone already).
    const auto& listed = documents_.documents();
    CompositionDocument* document = &window.document();
    if (std::find(listed.begin(), listed.end(), document) == listed.end()) document = nullptr;
    closing_.push_back(Closing{std::move(*found), document});
    windows_.erase(found);
    // The window is inside its own close event, maybe inside one of its menu items or keys: it
    // and its document go once that has returned.
    scheduleFinish();
}

void CompositionWindows::handKeysOn(const CompositionMainWindow& closing) {
    // Only keys the application had: a window closed from elsewhere (another program in front, a
    // quit's close of windows behind) takes nothing from anyone.
    if (ending_ || QGuiApplication::applicationState() != Qt::ApplicationActive) return;
    // Brought forward while the closing window is still on the screen: the window manager moves
    // the keys straight to it, with no moment in which none of the application's windows has
    // them and what is typed goes nowhere.
    for (CompositionMainWindow* window : lastActive_)
        if (window != &closing && window->isVisible() && !window->isMinimized()) return showInFront(*window);
    if (noWindowLeftInFront_) noWindowLeftInFront_();
}

void CompositionWindows::windowActivated(QWindow* activated) {
    if (!activated) return;
    for (const auto& window : windows_)
        if (window->windowHandle() == activated) {
            std::erase(lastActive_, window.get());
            lastActive_.insert(lastActive_.begin(), window.get());
            return;
        }
}

std::size_t CompositionWindows::shownWindowCount() const {
    return static_cast<std::size_t>(std::count_if(windows_.begin(), windows_.end(), [](const auto& window) {
        return window->isVisible() && !window->isMinimized();
    }));
}

void CompositionWindows::setNoWindowLeftInFront(std::function<void()> bringOwnWindowForward) {
    noWindowLeftInFront_ = std::move(bringOwnWindowForward);
}

void CompositionWindows::scheduleFinish() {
    if (finishScheduled_) return;
    finishScheduled_ = true;
    QTimer::singleShot(0, context_.get(), [this] { finishClosingAtOutermostLoop(); });
}

void CompositionWindows::finishClosingAtOutermostLoop() {
    // A loop turned inside a command (a modal question, a progress sheet) runs above the
    // application's own, with the command, maybe the closed window's, still on the stack beneath
    // it. Such a loop is short-lived: the closing looks again now and then until it has ended.
    if (QThread::currentThread()->loopLevel() > applicationLoopLevel) {
        QTimer::singleShot(nestedLoopRecheckMs, context_.get(), [this] { finishClosingAtOutermostLoop(); });
        return;
    }
    finishClosing();
}

void CompositionWindows::finishClosing() {
    finishScheduled_ = false;
    std::vector<Closing> closing = std::exchange(closing_, {});
    std::vector<std::function<void(bool)>> waiters = std::exchange(closedWaiters_, {});
    for (Closing& closed : closing) {
        closed.window.reset();
        const auto& listed = documents_.documents();
        if (closed.document && std::find(listed.begin(), listed.end(), closed.document) != listed.end())
            closeDocument(*closed.document);
    }
    for (auto& waiter : waiters)
        waiter(true);
}

void CompositionWindows::closeDocument(CompositionDocument& document) {
    // Torn down and unlisted now; freed in the next turn, its objects a part a turn after it:
    // thousands of objects freed in the turn that closed the window would hold it for as long.
    std::vector<std::shared_ptr<void>> objects;
    if (const auto& container = document.objectsContainer())
        objects.assign(container->allObjects().begin(), container->allObjects().end());
    std::unique_ptr<CompositionDocument> handed = documents_.closeDocumentHandingItOver(&document);
    if (!handed) return;
    leaving_.letGoAlone(std::shared_ptr<CompositionDocument>(std::move(handed)));
    leaving_.letGo(std::move(objects));
}

void CompositionWindows::bringForward(CompositionMainWindow& window) {
    // A window minimized for a recording comes back too: without a task bar it could not be
    // reached otherwise.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    showInFront(window);
}

void CompositionWindows::afterRunningWork(std::function<void()> then) {
    for (CompositionMainWindow* window : windows())
        if (window->isRunningWork()) {
            // Looked at again once this window's work has ended: another's may still run.
            window->afterWork(
                [this, then = std::move(then)]() mutable { afterRunningWork(std::move(then)); });
            return;
        }
    if (then) then();
}

void CompositionWindows::stopRunningCopies() {
    for (CompositionMainWindow* window : windows())
        window->stopRunningCopies();
}

void CompositionWindows::miniaturizeAll() {
    for (const auto& window : windows_)
        window->showMinimized();
}

CompositionMainWindow* CompositionWindows::windowFor(const CompositionDocument* document) const {
    for (const auto& window : windows_)
        if (&window->document() == document) return window.get();
    return nullptr;
}

std::vector<CompositionMainWindow*> CompositionWindows::windows() const {
    std::vector<CompositionMainWindow*> out;
    for (const auto& window : windows_)
        out.push_back(window.get());
    return out;
}

void CompositionWindows::openFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        Result<std::string> checked = openablePackagePath(path);
        if (!checked) {
            report(path, checked.error());
            continue;
        }
        if (CompositionDocument* open = documents_.documentForPath(*checked)) {
            if (CompositionMainWindow* window = windowFor(open)) bringForward(*window);
            continue;
        }
        // Asked again while it is read or waits to be: one read is enough.
        if ((reading_ && reading_->path == *checked) ||
            std::find(queued_.begin(), queued_.end(), *checked) != queued_.end())
            continue;
        queued_.push_back(*checked);
    }
    readNext();
}

void CompositionWindows::readNext() {
    while (!reading_ && !queued_.empty()) {
        std::string path = std::move(queued_.front());
        queued_.pop_front();
        // Opened meanwhile (asked for twice in different spellings, say).
        if (CompositionDocument* open = documents_.documentForPath(path)) {
            if (CompositionMainWindow* window = windowFor(open)) bringForward(*window);
            continue;
        }
        // Said first: a large composition takes a while, and a signal stops the reading.
        logMessage("Opening " + path + ".");
        reading_ = std::make_unique<Reading>();
        Reading* reading = reading_.get();
        reading->path = path;
        QObject* context = context_.get();
        reading->thread = std::make_unique<TurnTakingThread>(
            [reading] {
                reading->opened = openDocument(reading->path, SharedMediaManager::sharedInstance());
            },
            // On the reading thread: the turn comes from the event loop, after what waits there.
            [context, this] {
                QMetaObject::invokeMethod(
                    context, [this] { takeReadingTurn(); }, Qt::QueuedConnection);
            });
    }
}

void CompositionWindows::takeReadingTurn() {
    // A turn asked for by a read that has ended meanwhile finds nothing to do.
    if (!reading_ || !reading_->thread->runTurn()) return;
    // The window is made in an event of its own, not in the read's last turn.
    QMetaObject::invokeMethod(
        context_.get(), [this] { readingEnded(); }, Qt::QueuedConnection);
}

void CompositionWindows::readingEnded() {
    if (!reading_ || !reading_->thread->finished()) return;
    std::unique_ptr<Reading> done = std::move(reading_);
    done->thread.reset();
    if (!done->opened) {
        // Stopped by a request to end: the program is on its way out, nothing to show.
        if (interrupts::caughtSignal() != 0)
            logMessage("Stopped opening " + done->path + ": " + done->opened.error());
        else
            report(done->path, done->opened.error());
    } else {
        logMessage("Opened " + done->path + ".");
        // Its movies' first pictures decode beside the making of the window.
        startDecodingMoviePicturesAt(*done->opened.value(), 0);
        documents_.adoptDocumentAndDisplay(std::move(done->opened.value()));
        done->opened = fail("The composition is open.");
    }
    readNext();
}

void CompositionWindows::runOpenPanel() {
    // Opened rather than run: the window's command returns at once, and no event loop turns
    // inside it while the user chooses.
    const std::filesystem::path start = openPanelFolder(lastOpenFolder_, currentUserFolders());
    auto* panel = new FilePanel(QApplication::activeWindow(), FilePanel::Kind::OpenFiles, "Open",
                                QString::fromStdString(start.string()));
    panel->setNameFilter(QStringLiteral("Compositions and recordings (*%1 *%2)")
                             .arg(QLatin1String(package::compositionExtension),
                                  QLatin1String(CompositionMediaEntry::recordingPackageExtension)));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(panel, &QFileDialog::filesSelected, context_.get(), [this](const QStringList& files) {
        std::vector<std::string> paths;
        for (const QString& file : files)
            if (!file.isEmpty()) paths.push_back(file.toStdString());
        if (paths.empty()) return;
        lastOpenFolder_ = std::filesystem::path(paths.front()).parent_path();
        openFiles(paths);
    });
    panel->open();
}

void CompositionWindows::report(const std::string& path, const std::string& reason) {
    const std::string name = std::filesystem::path(path).filename().string();
    logMessage("Cannot open " + path + ": " + reason);
    const std::string title = "\"" + (name.empty() ? path : name) + "\" cannot be opened.";
    if (!windows_.empty()) {
        CompositionMainWindow* front = windows_.back().get();
        for (const auto& window : windows_)
            if (window->isActiveWindow()) front = window.get();
        front->showMessage(title, path + ": " + reason);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(title),
                                QString::fromStdString(title), QMessageBox::Ok);
    box->setInformativeText(QString::fromStdString(path + ": " + reason));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace vtl
