#include "app/views/QtAppShell.h"

#include "app/AppHotKeys.h"
#include "app/views/BusRecorderLink.h"
#include "app/views/RecordWindowPresenter.h"
#include "app/views/WaitingForScreenResolutionPanel.h"
#include "audio/BuiltInAudioPlayer.h"
#include "platform/capture/Screens.h"
#include "platform/foundation/DiskSpace.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"
#include "platform/ui/KeyboardFocusGate.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>

namespace vtl {

QtAppShell::QtAppShell(RecordWindowPresenter& window, AppHotKeys& hotKeys, BusRecorderLink& recorder)
    : window_(window)
    , hotKeys_(hotKeys)
    , recorder_(recorder) {}

QtAppShell::~QtAppShell() = default;

std::vector<Rect> QtAppShell::screenFrames() {
    if (screens_.empty()) {
        Result<std::vector<ScreenDescription>> listed = listScreens();
        if (listed)
            for (const ScreenDescription& screen : listed.value())
                screens_.push_back(screen.frame);
        else
            logMessage("The screens cannot be listed: " + listed.error());
    }
    return screens_;
}

Result<std::uint64_t> QtAppShell::freeDiskSpaceBytes(const std::string& path) {
    return vtl::freeDiskSpaceBytes(path);
}

void QtAppShell::showAlert(const std::string& title, const std::string& message) {
    // Never a nested event loop: the recorder's calls keep being answered meanwhile.
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(title),
                                QString::fromStdString(message), QMessageBox::Ok, window_.widget());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void QtAppShell::showRecordWindow() {
    window_.open();
}

void QtAppShell::hideRecordWindow() {
    // Out of the way of what comes next: the countdown, an area selection, a composition.
    keepKeysForOwnWindowComing(window_.widget());
    window_.hide();
}

void QtAppShell::showWaitingForScreenResolutionPanel() {
    if (!waitingPanel_)
        waitingPanel_ = std::make_unique<WaitingForScreenResolutionPanel>(
            [this] {
                if (waitingStartNow_) waitingStartNow_();
            },
            [this] {
                if (waitingCancel_) waitingCancel_();
            });
    // A hot key may start the wait while the window is hidden: the sheet needs it shown.
    window_.open();
    waitingPanel_->show(window_.widget());
}

void QtAppShell::closeWaitingForScreenResolutionPanel() {
    if (waitingPanel_) waitingPanel_->close();
}

void QtAppShell::setWaitingPanelActions(std::function<void()> startNow, std::function<void()> cancel) {
    waitingStartNow_ = std::move(startNow);
    waitingCancel_ = std::move(cancel);
}

namespace {

// A window the recording leaves where it is. A minimized window (the compositions a recording puts
// away) is out of sight already: hidden, the window manager forgets it, and after the recording
// neither a task bar nor an activation brings it back. A question, sheet or panel waits for its
// answer: hidden, nothing would show it again, and its window could neither close nor quit. What
// stands over either goes with it, minimized with a minimized window by the window manager even
// before the toolkit has heard of it.
bool staysForTheRecording(const QWidget* widget) {
    for (const QWidget* window = widget->window(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        if (window->isMinimized() || window->windowModality() != Qt::NonModal) return true;
    return false;
}

} // namespace

void QtAppShell::hideApplication() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The tray icon is a top-level widget embedded in the tray host: hidden, the host drops it
        // and it does not come back until the host restarts.
        if (widget->inherits("QSystemTrayIconSys")) continue;
        if (staysForTheRecording(widget)) continue;
        if (widget->isVisible() && widget->isWindow()) widget->hide();
    }
}

void QtAppShell::activateApplication() {
    window_.activate();
}

void QtAppShell::playRecordWillTerminateSound() {
    // The hint sound is made by a script into the resources; whichever format it was made in.
    std::error_code ec;
    const std::filesystem::path sounds = resourcesDirectory() / "sounds";
    for (std::filesystem::directory_iterator it(sounds, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().stem() != "RecordWillTerminate") continue;
        hintPlayer_ = BuiltInAudioPlayer::create(it->path().string());
        if (hintPlayer_) {
            hintPlayer_->play();
            return;
        }
    }
    QApplication::beep();
}

void QtAppShell::enableStartHotKeys(bool enable) {
    hotKeys_.enableStartHotKeys(enable);
}

void QtAppShell::holdStopHotKey(bool hold) {
    hotKeys_.holdStopHotKey(hold);
}

RecordingHotKeys QtAppShell::recordingHotKeys() {
    return hotKeys_.recordingHotKeys();
}

std::string QtAppShell::stopHotKeyText() {
    return hotKeys_.stopHotKey().keyText();
}

std::string QtAppShell::applicationPath() {
    return QCoreApplication::applicationFilePath().toStdString();
}

Status QtAppShell::vend() {
    return recorder_.vend();
}

void QtAppShell::postDidLaunch() {
    recorder_.postDidLaunch();
}

void QtAppShell::terminate() {
    // After the current event: the caller may still be inside a bus reply.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void QtAppShell::setExportProgress(double progress, bool show) {
    if (exportProgress_) exportProgress_(progress, show);
}

} // namespace vtl
