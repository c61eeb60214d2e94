#include "mainwindow/views/CompositionWindows.h"

#include "document/CompositionDocument.h"
#include "document/CompositionDocumentController.h"
#include "document/DocumentOpening.h"
#include "mainwindow/PackagePaths.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "model/SharedMediaManager.h"
#include "platform/foundation/InterruptSignals.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <utility>

namespace vtl {

CompositionWindows::CompositionWindows(CompositionDocumentController& documents)
    : documents_(documents)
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
    documentCount_.reset();
    documents_.setWindowMaker(nullptr);
    documents_.setWindowCloser(nullptr);
    // Windows still open go with their documents; nobody waits for them any more.
    while (!windows_.empty())
        windows_.back()->closeDiscardingChanges();
    closedWaiters_.clear();
    finishClosing();
}

void CompositionWindows::makeWindow(CompositionDocument& document) {
    CompositionMainWindow::Actions actions;
    actions.open = [this] { runOpenPanel(); };
    actions.closed = [this](CompositionMainWindow& window) { windowClosed(window); };
    windows_.push_back(std::make_unique<CompositionMainWindow>(document, std::move(actions)));
    CompositionMainWindow& window = *windows_.back();
    document.makeWindowControllers(&window.controller());
    window.show();
    window.raise();
    window.activateWindow();
}

void CompositionWindows::windowClosed(CompositionMainWindow& window) {
    auto found =
        std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == &window; });
    if (found == windows_.end()) return;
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

void CompositionWindows::scheduleFinish() {
    if (finishScheduled_) return;
    finishScheduled_ = true;
    QTimer::singleShot(0, context_.get(), [this] { finishClosing(); });
}

void CompositionWindows::finishClosing() {
    finishScheduled_ = false;
    std::vector<Closing> closing = std::exchange(closing_, {});
    std::vector<std::function<void(bool)>> waiters = std::exchange(closedWaiters_, {});
    for (Closing& closed : closing) {
        closed.window.reset();
        const auto& listed = documents_.documents();
        if (closed.document && std::find(listed.begin(), listed.end(), closed.document) != listed.end())
            documents_.closeDocument(closed.document);
    }
    for (auto& waiter : waiters)
        waiter(true);
}

void CompositionWindows::bringForward(CompositionMainWindow& window) {
    // A window minimized for a recording comes back too: without a task bar it could not be
    // reached otherwise.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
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

namespace {

// Reads the composition while the program's windows go on answering: a large one takes seconds,
// and the window manager takes a window that does not answer its pings for a hung one. Input
// waits until the read is over; nested reads (a request that arrives meanwhile) share the pulse.
Result<std::unique_ptr<CompositionDocument>> openAnswering(const std::string& path) {
    static int depth = 0;
    struct Pulse {
        Pulse() {
            if (depth++ == 0)
                interrupts::setReadingPulse(
                    [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
        }
        ~Pulse() {
            if (--depth == 0) interrupts::setReadingPulse(nullptr);
        }
        Pulse(const Pulse&) = delete;
        Pulse& operator=(const Pulse&) = delete;
    } pulse;
    return openDocument(path, SharedMediaManager::sharedInstance());
}

} // namespace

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
        // Asked again while it is read (the windows answer meanwhile): one read is enough.
        if (std::find(reading_.begin(), reading_.end(), *checked) != reading_.end()) continue;
        // Said first: a large composition takes a while, and a signal stops the reading.
        logMessage("Opening " + *checked + ".");
        reading_.push_back(*checked);
        Result<std::unique_ptr<CompositionDocument>> opened = openAnswering(*checked);
        reading_.erase(std::find(reading_.begin(), reading_.end(), *checked));
        if (!opened) {
            // Stopped by a request to end: the program is on its way out, nothing to show.
            if (interrupts::caughtSignal() != 0)
                logMessage("Stopped opening " + *checked + ": " + opened.error());
            else
                report(*checked, opened.error());
            continue;
        }
        logMessage("Opened " + *checked + ".");
        documents_.adoptDocumentAndDisplay(std::move(opened.value()));
    }
}

void CompositionWindows::runOpenPanel() {
    QWidget* parent = QApplication::activeWindow();
    const QString folder = QFileDialog::getExistingDirectory(parent, QString::fromStdString("Open"));
    if (!folder.isEmpty()) openFiles({folder.toStdString()});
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
