#include "app/views/VistrelApplication.h"

#include "app/AppController.h"
#include "app/AppDefaults.h"
#include "app/AppHotKeys.h"
#include "app/views/BusRecorderLink.h"
#include "app/views/DocumentRecordings.h"
#include "app/views/QtAppShell.h"
#include "app/views/QtAppTimers.h"
#include "document/CompositionDocument.h"
#include "document/CompositionDocumentController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "platform/mainloop/TerminationSignals.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

namespace vtl {

namespace {

// Until the countdown window is part of the program: the recording starts at once.
class ImmediateCountdown : public CountdownPresenter {
public:
    void setTarget(std::function<void(bool)> finished, std::function<void()>) override {
        finished_ = std::move(finished);
    }
    void showAndRun() override {
        logMessage("This build has no countdown window: the recording starts at once.");
        QTimer::singleShot(0, &context_, [this] {
            if (finished_) finished_(true);
        });
    }
    void hide() override {}

private:
    QObject context_;
    std::function<void(bool)> finished_;
};

std::filesystem::path videosFolder() {
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!movies.isEmpty()) return movies.toStdString();
    return std::filesystem::path(
               QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString()) /
           "Videos";
}

std::filesystem::path supportFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(data.toStdString()) / UserDefaults::domainFolderName;
}

// The record window is made before the application controller (whose shell needs the window):
// its controller reaches the application controller through this once that exists.
class ForwardingRecordWindowApplication : public RecordWindowApplication {
public:
    void setTarget(RecordWindowApplication* target) { target_ = target; }
    void startRecordFullscreen(int screenIndex) override {
        if (target_) target_->startRecordFullscreen(screenIndex);
    }
    void startRecordFixedArea(const Rect& rect, int screenIndex, bool showRecordArea) override {
        if (target_) target_->startRecordFixedArea(rect, screenIndex, showRecordArea);
    }
    void setAreaSelectionCurrentlyOpen(bool open) override {
        if (target_) target_->setAreaSelectionCurrentlyOpen(open);
    }
    std::filesystem::path storePath() const override {
        return target_ ? target_->storePath() : std::filesystem::path();
    }
    bool recordingStateIsIdle() const override { return !target_ || target_->recordingStateIsIdle(); }

private:
    RecordWindowApplication* target_ = nullptr;
};

} // namespace

struct VistrelApplication::Parts {
    CountdownFactory makeCountdown;
    std::unique_ptr<CompositionDocumentController> documents;
    std::unique_ptr<DocumentRecordings> recordings;
    std::unique_ptr<QtAppTimers> timers;
    std::unique_ptr<BusRecorderLink> recorder;
    std::unique_ptr<AppHotKeys> hotKeys;
    ForwardingRecordWindowApplication windowApplication;
    std::unique_ptr<RecordWindowPresenter> window;
    std::unique_ptr<QtAppShell> shell;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<TerminationSignals> terminationSignals;
    std::unique_ptr<ScopedNotificationObserver> documentCount;

    // Documents without a window (none has one until the composition window exists) leave the
    // record window up, so the user is never left without a window.
    void documentCountChanged() {
        std::size_t windowed = 0;
        for (const CompositionDocument* document : documents->documents())
            if (document->window()) ++windowed;
        controller->documentCountChanged(windowed);
    }

    void quit() {
        if (controller && controller->applicationShouldTerminate() == TerminateReply::Now)
            QCoreApplication::exit(0);
    }
};

VistrelApplication::VistrelApplication(CountdownFactory makeCountdown, RecordWindowFactory makeRecordWindow)
    : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    QGuiApplication::setQuitOnLastWindowClosed(false);
    registerApplicationDefaults(UserDefaults::standard());
    p.makeCountdown =
        makeCountdown ? std::move(makeCountdown) : [](const Rect&, int, unsigned, const std::string&) {
            return std::make_unique<ImmediateCountdown>();
        };
    p.documents = std::make_unique<CompositionDocumentController>();
    p.recordings = std::make_unique<DocumentRecordings>(*p.documents);
    p.timers = std::make_unique<QtAppTimers>();
    p.recorder = std::make_unique<BusRecorderLink>(
        (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "vistrel-recorder")
            .string());
    Parts* parts = parts_.get();
    AppHotKeyActions keys;
    keys.fullScreen = [parts] { parts->controller->fullScreenAction(RecordSource::HotKey); };
    keys.pauseResume = [parts] { parts->controller->pauseResumeAction(); };
    keys.stop = [parts] { parts->controller->stopAction(); };
    keys.fixedArea = [] {
        logMessage("Recording an area needs the area selection, which this build lacks.");
    };
    keys.singleWindow = [] {
        logMessage("Recording a window needs the window chooser, which this build lacks.");
    };
    p.hotKeys = std::make_unique<AppHotKeys>(UserDefaults::standard(), std::move(keys));

    RecordWindowMenuActions actions;
    actions.recordFullScreen = [parts] { parts->controller->fullScreenAction(RecordSource::RecordWindow); };
    actions.pauseResume = [parts] { parts->controller->pauseResumeAction(); };
    actions.stop = [parts] { parts->controller->stopAction(); };
    actions.quit = [parts] { parts->quit(); };
    // Without a status item the record window is the only way back to the application: closing
    // it quits when idle and only hides it while a recording is prepared or runs.
    actions.closeRequested = [parts] {
        if (parts->controller->vistrelState() == VistrelState::Idle)
            parts->quit();
        else
            parts->window->hide();
    };
    actions.isIdle = [parts] {
        return !parts->controller || parts->controller->vistrelState() == VistrelState::Idle;
    };
    actions.isPaused = [parts] { return parts->controller && parts->controller->recordingIsPaused(); };
    p.window = makeRecordWindow(p.windowApplication, std::move(actions));
    p.shell = std::make_unique<QtAppShell>(*p.window, *p.hotKeys, *p.recorder);

    AppControllerServices services;
    services.shell = p.shell.get();
    services.recorder = p.recorder.get();
    services.timers = p.timers.get();
    services.documents = p.recordings.get();
    services.makeCountdown = [parts](const Rect& frame, int index, unsigned seconds,
                                     const std::string& stopKey) {
        return parts->makeCountdown(frame, index, seconds, stopKey);
    };
    services.defaults = &UserDefaults::standard();
    services.videosFolder = videosFolder();
    services.supportFolder = supportFolder();
    p.controller = std::make_unique<AppController>(std::move(services));
    p.recorder->setController(p.controller.get());
    p.windowApplication.setTarget(p.controller.get());

    NotificationCenter& center = NotificationCenter::defaultCenter();
    p.documentCount = std::make_unique<ScopedNotificationObserver>(
        center, center.addObserver(kDocumentCountChangedNotification, p.documents.get(),
                                   [parts](const Notification&) { parts->documentCountChanged(); }));
    p.terminationSignals = std::make_unique<TerminationSignals>([parts] { parts->quit(); });
    auto displaysChanged = [parts] {
        parts->shell->forgetScreens();
        parts->controller->screenResolutionChanged();
    };
    auto follow = [displaysChanged](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, qApp, displaysChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [follow, displaysChanged](QScreen* screen) {
        follow(screen);
        displaysChanged();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, displaysChanged);
}

VistrelApplication::~VistrelApplication() {
    Parts& p = *parts_;
    if (p.recorder) p.recorder->setController(nullptr);
    p.terminationSignals.reset();
    p.documentCount.reset();
    p.windowApplication.setTarget(nullptr);
    p.controller.reset();
}

int VistrelApplication::run() {
    // One application per session: a second one would find the keys and the bus name taken.
    if (BusConnection::session().hasOwner(kMainApplicationServiceName)) {
        logMessage("Vistrel is already running; this launch ends.");
        return 0;
    }
    parts_->controller->applicationDidFinishLaunching();
    return QApplication::exec();
}

} // namespace vtl
