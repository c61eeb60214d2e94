#include "app/views/VistrelApplication.h"

#include "app/AppController.h"
#include "app/AppDefaults.h"
#include "app/AppHotKeys.h"
#include "app/AppVersion.h"
#include "app/CreditsFile.h"
#include "app/GeneralPreferences.h"
#include "app/OpenFilesRequest.h"
#include "app/StatsUsageCounter.h"
#include "app/network/HttpStatsUploadTransport.h"
#include "app/stats/MorluneStats.h"
#include "app/views/ApplicationMenuBar.h"
#include "app/views/BusRecorderLink.h"
#include "app/views/DocumentRecordings.h"
#include "app/views/GeneralPreferencesWindow.h"
#include "app/views/MRNewsletterSubscription.h"
#include "app/views/QtAppShell.h"
#include "app/views/QtAppTimers.h"
#include "app/views/StatsQuestionBox.h"
#include "app/views/StatusTray.h"
#include "audio/VTLAudioTools.h"
#include "document/CompositionDocument.h"
#include "document/CompositionDocumentController.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/CompositionWindows.h"
#include "model/SharedMediaManager.h"
#include "platform/capture/Screens.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/imaging/FilterRegistry.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/RemoteObjectProxy.h"
#include "platform/ipc/VistrelBusNames.h"
#include "platform/mainloop/StallLog.h"
#include "platform/mainloop/TerminationSignals.h"
#include "platform/ui/ActiveWindowAfterPopups.h"
#include "platform/ui/DragButtonGuard.h"
#include "platform/ui/FieldPaste.h"
#include "platform/ui/KeyboardFocusGate.h"
#include "platform/ui/ModalSheetFocus.h"
#include "platform/ui/TextEntryKeys.h"
#include "recordui/SingleWindowSelection.h"
#include "render/ObjectThumbnailPainter.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// How long a request to end may wait for a main thread held by other work (a large composition's
// window being built and drawn) before the process ends without it.
constexpr double terminationGraceSeconds = 0.5;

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

std::filesystem::path statsConfigFile() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(config.toStdString()) / "com.morlunesoftware.stats_config.plist";
}

PlistDate nowAsPlistDate() {
    constexpr double unixAt2001 = 978307200;
    return PlistDate{static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - unixAt2001};
}

long secondsFromGmtAt(PlistDate date) {
    constexpr double unixAt2001 = 978307200;
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(date.secondsSince2001 + unixAt2001))
        .offsetFromUtc();
}

// The packages named on the command line, as absolute paths; options are Qt's.
std::vector<std::string> commandLineFiles() {
    std::vector<std::string> files;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const std::string argument = arguments[i].toStdString();
        if (argument.empty() || argument.front() == '-') continue;
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(argument, error);
        files.push_back((error ? std::filesystem::path(argument) : absolute).lexically_normal().string());
    }
    return files;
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
    void startRecordSingleWindow(std::uint32_t windowID, const Rect& rect, std::int64_t ownerPID,
                                 int screenIndex) override {
        if (target_) target_->startRecordSingleWindow(windowID, rect, ownerPID, screenIndex);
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
    std::unique_ptr<CompositionWindows> windows;
    std::unique_ptr<DocumentRecordings> recordings;
    std::unique_ptr<QtAppTimers> timers;
    std::unique_ptr<BusRecorderLink> recorder;
    std::unique_ptr<AppHotKeys> hotKeys;
    ForwardingRecordWindowApplication windowApplication;
    std::unique_ptr<RecordWindowPresenter> window;
    std::unique_ptr<QtAppShell> shell;
    std::unique_ptr<AppController> controller;
    StatsUsageCounter usageCounter;
    std::unique_ptr<HttpStatsUploadTransport> statsTransport;
    std::unique_ptr<StatsQuestionBox> statsQuestion;
    std::unique_ptr<MorluneStats> stats;
    std::unique_ptr<MRNewsletterSubscription> newsletter;
    std::unique_ptr<TerminationSignals> terminationSignals;
    std::unique_ptr<ScopedNotificationObserver> documentCount;
    std::unique_ptr<GeneralPreferences> preferences;
    std::unique_ptr<GeneralPreferencesWindow> preferencesWindow;
    std::unique_ptr<StatusTray> tray;
    std::unique_ptr<ApplicationMenuBar> menuBar;
    QPointer<QMessageBox> about;

    // Documents without a window, or whose windows are all minimized, leave the record window up,
    // so the user is never left without a window (a desktop without a task bar shows no way back
    // to a minimized one).
    void documentCountChanged() {
        for (CompositionDocument* document : documents->documents())
            if (!document->statistics()) document->setStatistics(&usageCounter);
        controller->documentCountChanged(windows ? windows->shownWindowCount() : 0);
    }

    std::size_t compositionWindowCount() const {
        if (!documents) return 0;
        const auto& open = documents->documents();
        return static_cast<std::size_t>(std::count_if(
            open.begin(), open.end(), [](CompositionDocument* document) { return document->window(); }));
    }

    // Window-modal on the record window.
    void subscribeToNewsletter() {
        if (!newsletter) {
            newsletter = std::make_unique<MRNewsletterSubscription>();
            newsletter->setFacebookURL(QUrl("https://www.facebook.com/morlunesoftware"));
        }
        newsletter->openAsSheet(window ? window->widget() : nullptr);
    }

    void startStatistics() {
        statsTransport = std::make_unique<HttpStatsUploadTransport>();
        statsQuestion = std::make_unique<StatsQuestionBox>(window ? window->widget() : nullptr);
        MorluneStatsServices services;
        services.configFile = statsConfigFile();
        services.statsFolder = supportFolder() / "Stats";
        services.now = nowAsPlistDate;
        services.secondsFromGmt = secondsFromGmtAt;
        services.after = [this](double seconds, std::function<void()> action) {
            return timers->after(seconds, std::move(action));
        };
        services.cancel = [this](std::uint64_t token) { timers->cancel(token); };
        services.transport = statsTransport.get();
        services.questions = statsQuestion.get();
        services.system = StatsSystemInfo::current(QCoreApplication::applicationName().toStdString(),
                                                   applicationVersionString());
        stats = MorluneStats::create(controller.get(), true, std::move(services));
    }

    // The run's record ends and a pending opt-out record goes before the loop's objects do.
    void endStatistics() {
        if (stats) stats->appWillTerminate();
        stats.reset();
        statsQuestion.reset();
        statsTransport.reset();
    }

    void showPreferencesWindow() {
        if (!preferencesWindow)
            preferencesWindow = std::make_unique<GeneralPreferencesWindow>(*preferences, *hotKeys);
        preferencesWindow->showPreferencesWindow();
    }

    void showAboutWindow() {
        if (about) {
            about->raise();
            about->activateWindow();
            return;
        }
        QString credits;
        const std::optional<std::filesystem::path> file =
            creditsFile(resourcesDirectory() / "credits", QLocale().name().toStdString());
        if (file) {
            QFile input(QString::fromStdString(file->string()));
            if (input.open(QIODevice::ReadOnly)) credits = QString::fromUtf8(input.readAll());
        }
        // The version as the statistics send it.
        const QString version = QString::fromStdString(applicationVersionString());
        about = new QMessageBox(QMessageBox::NoIcon, localizedQString("AppMenu_About"),
                                "<h3>Vistrel " + version + "</h3>" + credits, QMessageBox::Ok);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->setTextFormat(Qt::RichText);
        about->show();
    }

    void showHelp() {
        usageCounter.count("Show_Help");
        const std::filesystem::path help = resourcesDirectory() / localizedString("Help");
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(help.string())));
    }

    void showVistrelWindow() {
        if (!controller || controller->vistrelState() != VistrelState::Idle || !window) return;
        window->open();
        window->activate();
    }

    void recordScreenFromStatusMenu(int screenIndex) {
        usageCounter.count("Record_FullScreen_MenuItem");
        // A screen that went since the menu opened records nothing.
        if (screenIndex < 0 || screenIndex >= static_cast<int>(QGuiApplication::screens().size())) return;
        controller->startRecordFullscreen(screenIndex);
    }

    void setExportProgress(double progress, bool show) {
        const double shown = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
        if (tray) tray->setExportProgress(shown, show);
        // The launcher's progress bar, where the desktop has one.
        QDBusMessage update = QDBusMessage::createSignal("/com/morlunesoftware/vistrel",
                                                         "com.canonical.Unity.LauncherEntry", "Update");
        QVariantMap properties;
        properties.insert("progress", shown);
        properties.insert("progress-visible", show);
        update << QString("application://vistrel.desktop") << properties;
        QDBusConnection::sessionBus().send(update);
        // The percentage in front of each composition window's title. The title before it is kept
        // on the window itself: it goes with the window, and a later window never finds it.
        constexpr const char* titleBeforeProgress = "vistrelTitleBeforeProgress";
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!dynamic_cast<CompositionMainWindow*>(widget)) continue;
            const QVariant kept = widget->property(titleBeforeProgress);
            const QString title = kept.isValid() ? kept.toString() : widget->windowTitle();
            if (!show) {
                widget->setWindowTitle(title);
                widget->setProperty(titleBeforeProgress, QVariant());
                continue;
            }
            widget->setProperty(titleBeforeProgress, title);
            widget->setWindowTitle(QString::number(static_cast<int>(std::lround(shown * 100))) + "% – " +
                                   title);
        }
    }

    static QString localizedQString(const char* key) { return QString::fromStdString(localizedString(key)); }

    void quitNow() {
        if (controller && controller->applicationShouldTerminate() == TerminateReply::Now)
            QCoreApplication::exit(0);
    }

    // The user's Quit: compositions with unsaved changes are asked about first, and a Cancel keeps
    // the application.
    void quit() {
        if (!documents) {
            quitNow();
            return;
        }
        documents->closeAllDocuments([this](bool allClosed) {
            if (allClosed) quitNow();
        });
    }
};

VistrelApplication::VistrelApplication(CountdownFactory makeCountdown, RecordWindowFactory makeRecordWindow)
    : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The rules the whole application keeps for the keys, the pointer and the fields, each in one
    // filter: the keys move only on the user's word; a sheet takes the activation of the window it
    // blocks; after a popup the window the desktop focused has the keys; a drag ends with its
    // button; a field takes only text from a paste and keeps its edit while a menu borrows the keys.
    keepKeysWhereTheUserPutThem();
    keepModalSheetsActive();
    followFocusAfterPopups();
    endDragsWithoutAButton();
    pasteOnlyTextIntoFields();
    keepEntriesWhileMenusBorrowKeys();
    registerApplicationDefaults(UserDefaults::standard());
    p.makeCountdown =
        makeCountdown ? std::move(makeCountdown) : [](const Rect&, int, unsigned, const std::string&) {
            return std::make_unique<ImmediateCountdown>();
        };
    // Thumbnails and the renderer's filters before any document opens.
    installObjectThumbnailPainter();
    registerBuiltinFilters();
    p.documents = std::make_unique<CompositionDocumentController>();
    p.windows = std::make_unique<CompositionWindows>(*p.documents);
    p.recordings = std::make_unique<DocumentRecordings>(*p.documents, p.windows.get());
    // The last composition window in front closing with the keys gives them to the record window,
    // brought forward before the composition has gone from the screen.
    p.windows->setNoWindowLeftInFront([parts = &p] { parts->showVistrelWindow(); });
    p.timers = std::make_unique<QtAppTimers>();
    p.recorder = std::make_unique<BusRecorderLink>(
        (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "vistrel-recorder")
            .string());
    Parts* parts = parts_.get();
    AppHotKeyActions keys;
    keys.fullScreen = [parts] {
        markStallLog("full-screen hot key");
        parts->controller->fullScreenAction(RecordSource::HotKey);
    };
    keys.pauseResume = [parts] { parts->controller->pauseResumeAction(); };
    keys.stop = [parts] { parts->controller->stopAction(); };
    keys.fixedArea = [parts] {
        markStallLog("fixed-area hot key");
        if (parts->controller->vistrelState() == VistrelState::Idle) parts->window->recordAreaFromHotKey();
    };
    keys.singleWindow = [parts] {
        if (parts->controller->vistrelState() == VistrelState::Idle) parts->window->recordSingleWindow(3);
    };
    // A hot key is the user's input to the application, whichever program has the keys.
    for (std::function<void()>* action :
         {&keys.fixedArea, &keys.fullScreen, &keys.singleWindow, &keys.pauseResume, &keys.stop})
        *action = [act = std::move(*action)] {
            noteUserInputToApplication();
            act();
        };
    p.hotKeys = std::make_unique<AppHotKeys>(UserDefaults::standard(), std::move(keys));

    RecordWindowMenuActions actions;
    actions.recordFullScreen = [parts] { parts->controller->fullScreenAction(RecordSource::RecordWindow); };
    actions.pauseResume = [parts] { parts->controller->pauseResumeAction(); };
    actions.stop = [parts] { parts->controller->stopAction(); };
    actions.quit = [parts] { parts->quit(); };
    // Without a tray icon and without a composition window (whose Ctrl+1 and Window menu lead back
    // to it) the record window is the application's last window: closing it then quits when idle.
    // Otherwise, and while a recording is prepared or runs, it only hides.
    actions.closeRequested = [parts] {
        if (parts->controller->vistrelState() == VistrelState::Idle &&
            !QSystemTrayIcon::isSystemTrayAvailable() && parts->compositionWindowCount() == 0)
            parts->quit();
        else
            parts->window->hide();
    };
    actions.isIdle = [parts] {
        return !parts->controller || parts->controller->vistrelState() == VistrelState::Idle;
    };
    actions.isPaused = [parts] { return parts->controller && parts->controller->recordingIsPaused(); };
    actions.countStatistic = [parts](const std::string& key) { parts->usageCounter.count(key); };
    actions.averageStatistic = [parts](const std::string& key, double value) {
        parts->usageCounter.average(key, value);
    };
    actions.createCompositionForRecording = [parts](const std::string& path) {
        return parts->recordings->openRecordingAsComposition(path);
    };
    actions.recordingIsUsedByUnsavedDocument = [](const std::string& path) {
        return SharedMediaManager::sharedInstance().countInUnsavedDocumentsForResourceWithPath(path) != 0;
    };
    p.window = makeRecordWindow(p.windowApplication, std::move(actions));
    p.shell = std::make_unique<QtAppShell>(*p.window, *p.hotKeys, *p.recorder);
    p.shell->setExportProgressHandler(
        [parts](double progress, bool show) { parts->setExportProgress(progress, show); });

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
    services.statistics = &p.usageCounter;
    services.subscribeToNewsletter = [parts] { parts->subscribeToNewsletter(); };
    services.systemAudioInstalled = [] { return VTLAudioTools::loopbackDeviceID().has_value(); };
    p.controller = std::make_unique<AppController>(std::move(services));
    p.recorder->setController(p.controller.get());
    p.recorder->setOpenFilesHandler([parts](const std::vector<std::uint8_t>& request) -> std::string {
        Result<std::vector<std::string>> paths = pathsFromOpenFilesRequest(request);
        if (!paths) return paths.error();
        // Not inside the bus call: opening may ask the user. The files come from the user's own
        // start of the program: what they bring up may take the keys.
        QTimer::singleShot(0, qApp, [parts, files = std::move(paths.value())] {
            noteUserInputToApplication();
            if (parts->windows) parts->windows->openFiles(files);
        });
        return {};
    });
    p.windowApplication.setTarget(p.controller.get());
    p.shell->setWaitingPanelActions([parts] { parts->controller->initButtonClicked(); },
                                    [parts] { parts->controller->cancelWaitingForResolutionChange(); });

    GeneralPreferencesServices preferences;
    preferences.defaults = &UserDefaults::standard();
    preferences.hotKeys = p.hotKeys.get();
    preferences.timers = p.timers.get();
    preferences.statistics = &p.usageCounter;
    preferences.videosFolder = videosFolder();
    preferences.collectingStatsAllowed = [parts] {
        return parts->stats && parts->stats->collectingStatsAllowed();
    };
    preferences.setCollectingStatsAllowed = [parts](bool allowed) {
        if (parts->stats) parts->stats->setCollectingStatsAllowed(allowed);
    };
    p.preferences = std::make_unique<GeneralPreferences>(std::move(preferences));

    StatusTrayActions tray;
    tray.state = [parts] {
        return parts->controller ? parts->controller->vistrelState() : VistrelState::Idle;
    };
    tray.recordScreen = [parts](int screenIndex) { parts->recordScreenFromStatusMenu(screenIndex); };
    // The area item does what the area key does.
    tray.recordArea = [parts] {
        if (const auto& area = parts->hotKeys->fixedAreaHotKey().target()) area();
    };
    tray.recordWindow = [parts](const WindowListEntry& window) {
        if (parts->controller->vistrelState() != VistrelState::Idle) return;
        std::vector<Rect> frames;
        if (Result<std::vector<ScreenDescription>> screens = listScreens())
            for (const ScreenDescription& screen : screens.value())
                frames.push_back(screen.frame);
        if (Status started = recordListedWindow(*parts->controller, UserDefaults::standard(), window, frames);
            !started)
            logMessage(started.error());
        else
            parts->usageCounter.count("Record_SingleWindow_MenuItem");
    };
    tray.stop = [parts] { parts->controller->stopAction(); };
    p.tray = std::make_unique<StatusTray>(std::move(tray));

    ApplicationMenuActions menus;
    menus.perform[AppCommand::ShowAbout] = [parts] { parts->showAboutWindow(); };
    menus.perform[AppCommand::ShowPreferences] = [parts] { parts->showPreferencesWindow(); };
    menus.perform[AppCommand::SubscribeToNewsletter] = [parts] { parts->subscribeToNewsletter(); };
    menus.perform[AppCommand::Quit] = [parts] { parts->quit(); };
    menus.perform[AppCommand::CreateEmptyComposition] = [parts] {
        parts->documents->openUntitledDocumentAndDisplay();
    };
    menus.perform[AppCommand::OpenDocument] = [parts] {
        if (parts->windows) parts->windows->runOpenPanel();
    };
    menus.perform[AppCommand::ShowVistrelWindow] = [parts] { parts->showVistrelWindow(); };
    menus.perform[AppCommand::ShowHelp] = [parts] { parts->showHelp(); };
    menus.perform[AppCommand::OpenSupportWebsite] = [] {
        QDesktopServices::openUrl(QUrl("https://www.morlunesoftware.com/support"));
    };
    menus.state = [parts] {
        return AppMenuState{parts->controller ? parts->controller->vistrelState() : VistrelState::Idle, true};
    };
    menus.documentWindows = [parts] {
        std::vector<QMainWindow*> open;
        if (parts->windows)
            for (CompositionMainWindow* window : parts->windows->windows())
                open.push_back(window);
        return open;
    };
    p.menuBar = std::make_unique<ApplicationMenuBar>(std::move(menus));

    NotificationCenter& center = NotificationCenter::defaultCenter();
    p.documentCount = std::make_unique<ScopedNotificationObserver>(
        center, center.addObserver(documentCountChangedNotification, p.documents.get(),
                                   [parts](const Notification&) { parts->documentCountChanged(); }));
    // A signal has nobody at the screen to answer a question: it quits as before, once the work a
    // window runs beside the main thread has ended. A media copy is stopped, taking back what it
    // copied (the paste it was for would go unsaved with the quit anyway); a save runs to its end.
    p.terminationSignals = std::make_unique<TerminationSignals>(
        [parts] {
            if (!parts->windows) return parts->quitNow();
            parts->windows->stopRunningCopies();
            parts->windows->afterRunningWork([parts] { parts->quitNow(); });
        },
        terminationGraceSeconds);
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
    p.menuBar.reset();
    p.tray.reset();
    if (p.about) delete p.about.data();
    p.preferencesWindow.reset();
    p.preferences.reset();
    if (p.recorder) p.recorder->setController(nullptr);
    p.terminationSignals.reset();
    p.endStatistics();
    p.newsletter.reset();
    p.documentCount.reset();
    p.windowApplication.setTarget(nullptr);
    p.controller.reset();
    // Windows close their documents: before the document controller goes.
    p.windows.reset();
}

int VistrelApplication::run() {
    const std::vector<std::string> files = commandLineFiles();
    // One application per session: a second one would find the keys and the bus name taken. Its
    // files go to the first.
    if (BusConnection::session().hasOwner(mainApplicationServiceName)) {
        if (files.empty()) {
            logMessage("Vistrel is already running; this launch ends.");
            return 0;
        }
        Result<std::vector<std::uint8_t>> request = openFilesRequest(files);
        if (!request) {
            logMessage("The files cannot be handed to the running Vistrel: " + request.error());
            return 1;
        }
        RemoteObjectProxy running(BusConnection::session(), std::string(mainApplicationServiceName),
                                  std::string(vistrelInterface));
        const IpcReply reply = running.call("openFiles", {IpcBytes(request->begin(), request->end())});
        if (!reply) {
            logMessage("The running Vistrel did not take the files: " + reply.error);
            return 1;
        }
        logMessage("Vistrel is already running; the files were handed to it.");
        return 0;
    }
    parts_->startStatistics();
    parts_->controller->applicationDidFinishLaunching();
    if (!files.empty())
        QTimer::singleShot(0, qApp, [parts = parts_.get(), files] { parts->windows->openFiles(files); });
    const int status = QApplication::exec();
    parts_->endStatistics();
    return status;
}

bool VistrelApplication::collectingStatsAllowed() const {
    return parts_->stats && parts_->stats->collectingStatsAllowed();
}

void VistrelApplication::setCollectingStatsAllowed(bool allowed) {
    if (parts_->stats) parts_->stats->setCollectingStatsAllowed(allowed);
}

void VistrelApplication::subscribeToNewsletter() {
    parts_->subscribeToNewsletter();
}

void VistrelApplication::setExportProgress(double progress, bool show) {
    parts_->controller->setExportProgress(progress, show);
}

void VistrelApplication::showPreferencesWindow() {
    parts_->showPreferencesWindow();
}

} // namespace vtl
