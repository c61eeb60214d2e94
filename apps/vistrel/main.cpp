// The main application: starts the application shell with the view factories of this build.
#include "DelayAnimationCountdown.h"
#include "RecordWindowOnScreen.h"
#include "app/AppVersion.h"
#include "app/StatsUsageCounter.h"
#include "app/views/HotKeySetterView.h"
#include "app/views/IOSRecordingSheetPanel.h"
#include "app/views/VistrelApplication.h"
#include "audio/views/AudioUnitGenericView.h"
#include "document/CompositionDocument.h"
#include "export/ExportTextTracks.h"
#include "export/SubtitlesFile.h"
#include "export/VTLRecordingExporter.h"
#include "export/views/CompositionExportStarter.h"
#include "export/views/CompositionUploadStarter.h"
#include "export/views/MovieSavePanel.h"
#include "export/views/VTLMovieExporterProgressSheet.h"
#include "inspector/AudioUnitEditHandle.h"
#include "inspector/InspectorGroupRegistry.h"
#include "inspector/InspectorGroupViewController.h"
#include "inspector/MouseVisualizationController.h"
#include "inspector/RenamingPopoverHook.h"
#include "inspector/TextVisualizationController.h"
#include "inspector/views/AudioGroupViews.h"
#include "inspector/views/InspectorContentView.h"
#include "inspector/views/InspectorContentViewRegistry.h"
#include "inspector/views/InspectorNumberField.h"
#include "inspector/views/InspectorPaneView.h"
#include "inspector/views/MouseClickPreviewHook.h"
#include "inspector/views/RenamingViewController.h"
#include "library/PhotoAlbumStore.h"
#include "library/views/LibraryEffectPopovers.h"
#include "library/views/LibraryPopovers.h"
#include "mainwindow/views/CompositionAudioRecorder.h"
#include "mainwindow/views/ExportStarterRegistry.h"
#include "mainwindow/views/InspectorPaneRegistry.h"
#include "mainwindow/views/PreviewPaneRegistry.h"
#include "mainwindow/views/TimelinePaneRegistry.h"
#include "mainwindow/views/VoiceOverSheetRegistry.h"
#include "model/EffectFilterDescriptions.h"
#include "model/SharedMediaManager.h"
#include "modernizer/ModernizerProcess.h"
#include "objects/CompositionQuartzObject.h"
#include "platform/filetypes/PanelFolders.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/mainloop/QtMainLoop.h"
#include "platform/mainloop/StallLog.h"
#include "platform/media/MediaLibraries.h"
#include "platform/quartz/views/QuartzCompositionParameterView.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/QtPasteboard.h"
#include "recordui/views/MouseVisualizationPreviewView.h"
#include "recordui/views/MoviePlaybackView.h"
#include "recordui/views/RecordWindow.h"
#include "recordui/views/RecordingPlaybackView.h"
#include "recordui/views/VTLRecordPauseStatusView.h"
#include "render/FilterCatalog.h"
#include "render/views/CompositionPreviewPane.h"
#include "snippets/SnippetManager.h"
#include "snippets/views/SnippetBrowserRegistration.h"
#include "snippets/views/SnippetSheetControls.h"
#include "timeline/views/SequencerPane.h"
#include "tracks/views/VTLRecordingView.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// The record window's package preview plays through the recording view.
class RecordingViewPlayback : public vtl::RecordingPlaybackView {
public:
    explicit RecordingViewPlayback(const std::string& path)
        : view_(new vtl::VTLRecordingView(vtl::Rect(0, 0, 440, 248))) {
        vtl::logIfFailed(view_->setPath(path), "The recording preview shows nothing");
    }
    ~RecordingViewPlayback() override {
        if (owned_) delete view_;
    }
    QWidget* widget() override {
        owned_ = false;
        return view_;
    }
    double duration() const override { return view_ ? view_->recordingDuration() : 0; }
    double currentTime() const override { return view_ ? view_->currentTime() : 0; }
    void setCurrentTime(double seconds) override {
        if (view_) view_->setCurrentTime(seconds);
    }
    bool isPlaying() const override { return view_ && view_->isPlaying(); }
    void setPlaying(bool playing) override {
        if (view_) view_->setIsPlaying(playing);
    }

private:
    QPointer<vtl::VTLRecordingView> view_;
    bool owned_ = true;
};

// The video library's quick look plays a package in the recording view and a movie in the record
// window's movie preview.
class LibraryQuickLookPlayer : public vtl::LibraryPreviewPlayer {
public:
    explicit LibraryQuickLookPlayer(const std::string& path) {
        if (std::filesystem::path(path).extension() == ".vistrelRecord")
            playback_ = std::make_unique<RecordingViewPlayback>(path);
        else
            playback_ = std::make_unique<vtl::MoviePlaybackView>(path, [this](bool playable) {
                if (playable && wantsPlaying_ && playback_) playback_->setPlaying(true);
            });
    }
    QWidget* widget() override { return playback_->widget(); }
    void setPlaying(bool playing) override {
        wantsPlaying_ = playing;
        playback_->setPlaying(playing);
    }

private:
    std::unique_ptr<vtl::RecordingPlaybackView> playback_;
    bool wantsPlaying_ = false;
};

// A recording package exported from the record window: where to, then the progress sheet on it.
struct RecordingExport : vtl::VTLMovieExportProgressDelegate {
    vtl::VTLRecordingExporter exporter;
    QPointer<vtl::VTLMovieExporterProgressSheet> sheet;
    explicit RecordingExport(const std::string& path)
        : exporter(path, vtl::SharedMediaManager::sharedInstance()) {}
    void exportProgressedTo(double seconds) override {
        QMetaObject::invokeMethod(qApp, [sheet = sheet, seconds] {
            if (sheet) sheet->advanceProgressTo(seconds);
        });
    }
};

// Recording exports under way, each kept until its end has reached the main thread. Those still
// running when the program quits stop there and are waited for, leaving no file: their threads must
// not outlive the application.
std::vector<std::shared_ptr<RecordingExport>>& runningRecordingExports() {
    static std::vector<std::shared_ptr<RecordingExport>> running;
    return running;
}

void exportRecordingFromRecordWindow(const std::string& path, double durationSeconds, QWidget* window) {
    auto job = std::make_shared<RecordingExport>(path);
    static vtl::StatsUsageCounter statistics;
    job->exporter.setStatistics(&statistics);
    job->exporter.setAskForPath(true);
    job->exporter.setSavePanel([window](const std::string& suggestedName) -> std::optional<std::string> {
        std::unique_ptr<vtl::FilePanel> panel = vtl::makeMovieSavePanel(
            window, QString::fromStdString(vtl::localizedString("ExportSheet_SavePanel")), suggestedName,
            vtl::ExportVideoCodec::H264,
            // A recording lives in the library, which is no place for a movie made of it.
            vtl::savePanelFolder(std::nullopt, vtl::SavedKind::Movie, vtl::currentUserFolders()));
        std::optional<std::string> chosen;
        QObject::connect(panel.get(), &QFileDialog::fileSelected,
                         [&chosen](const QString& path) { chosen = path.toStdString(); });
        if (panel->exec() != QDialog::Accepted) return std::nullopt;
        return chosen;
    });
    job->exporter.setProgressDelegate(job.get());
    // The exporter holds its handler: a strong reference there would keep the job, and its
    // exporter, for ever.
    std::weak_ptr<RecordingExport> weak = job;
    job->exporter.setCompletionHandler([weak, window = QPointer<QWidget>(window)](const vtl::Status& status) {
        // The job goes on the main thread, once the exporter has returned.
        QMetaObject::invokeMethod(qApp, [weak, window, status] {
            std::shared_ptr<RecordingExport> job = weak.lock();
            if (!job) return;
            if (job->sheet) job->sheet->deleteLater();
            std::erase(runningRecordingExports(), job);
            if (!status && window)
                QMessageBox::warning(window, window->windowTitle(), QString::fromStdString(status.error()));
        });
    });
    job->sheet = new vtl::VTLMovieExporterProgressSheet(
        durationSeconds,
        [job] {
            if (auto* exporter = job->exporter.movieExporter()) exporter->cancelExport();
        },
        window);
    const vtl::Status started = job->exporter.beginExport();
    if (!started || !job->exporter.movieExporter()) {
        if (job->sheet) job->sheet->deleteLater();
        if (!started && window)
            QMessageBox::warning(window, window->windowTitle(), QString::fromStdString(started.error()));
        return;
    }
    runningRecordingExports().push_back(job);
    job->sheet->open();
}

// The composition's parameters and its transparency switch are inspector groups whose views come
// from the composition engine; the inspector knows them only by their nib names.
void registerQuartzInspectorGroups() {
    auto plainController = [](const vtl::InspectorGroupSpec& spec) {
        return std::make_unique<vtl::InspectorGroupViewController>(spec);
    };
    vtl::InspectorGroupRegistry& groups = vtl::InspectorGroupRegistry::shared();
    groups.registerController(vtl::quartzCompositionPanel, plainController);
    groups.registerController("QuartzCompositionSettings.nib", plainController);
    vtl::InspectorContentViewRegistry& views = vtl::InspectorContentViewRegistry::shared();
    views.registerView(
        vtl::quartzCompositionPanel, [](vtl::InspectorGroupViewController& controller, QWidget* parent) {
            auto* content = new vtl::InspectorContentView(parent);
            auto object = std::dynamic_pointer_cast<vtl::CompositionQuartzObject>(controller.currentObject());
            std::shared_ptr<vtl::QuartzRenderer> renderer = object ? object->quartzRenderer() : nullptr;
            if (!renderer) {
                content->setMessage(
                    QString::fromStdString(vtl::localizedString("_QuartzComposition_CannotBePlayed") +
                                           (object ? "\n" + object->loadFailure() : std::string())));
                return content;
            }
            auto* parameters = new vtl::QuartzCompositionParameterView(content);
            parameters->setInputStore(&renderer->renderer());
            // The form edits this renderer's store: it lives as long as the form.
            QObject::connect(parameters, &QObject::destroyed, [renderer] {});
            content->layout()->addWidget(parameters);
            return content;
        });
    views.registerView(
        "QuartzCompositionSettings.nib", [](vtl::InspectorGroupViewController& controller, QWidget* parent) {
            auto* content = new vtl::InspectorContentView(parent);
            content->setGroupController(&controller);
            auto quartzObject = [&controller] {
                return std::dynamic_pointer_cast<vtl::CompositionQuartzObject>(controller.currentObject());
            };
            content->addCheckBox(
                QString::fromStdString(vtl::localizedString("_Quartz_RespectTransparency")),
                [quartzObject] {
                    auto object = quartzObject();
                    return object && object->respectQuartzTransparency();
                },
                [quartzObject](bool respect) -> vtl::Status {
                    if (auto object = quartzObject()) object->setRespectQuartzTransparency(respect);
                    return {};
                });
            return content;
        });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A composition's movies need the movie libraries for its first frame; they load beside the
    // rest of the start-up.
    vtl::loadMediaLibrariesInBackground();
    QApplication::setOrganizationDomain("morlunesoftware.com");
    QApplication::setApplicationName("Vistrel");
    QApplication::setApplicationVersion(QString::fromStdString(vtl::applicationShortVersion()));
    vtl::installQtMainLoop();
    vtl::installStallLogFromEnvironment();
    // Legacy movies are converted by the tool beside the program; while it runs, events other than
    // input keep the waiting sheet alive.
    vtl::ModernizerProcess modernizer(
        vtl::ModernizerProcess::toolBesideRunningProgram(), [](double waitSeconds) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, int(waitSeconds * 1000));
        });
    vtl::LegacyMovieConverter::setProgramDefault(&modernizer);
    // The composition window shows the canvas, the timeline and the inspector through other subsystems'
    // views.
    vtl::setPreviewPaneFactory(vtl::makeCompositionPreviewPane);
    vtl::setTimelinePaneFactory(vtl::SequencerPane::factory());
    vtl::setVoiceOverSheetFactory(vtl::CompositionAudioRecorder::factory());
    vtl::setCompositionExportServices({vtl::startCompositionExport, vtl::startCompositionUpload,
                                       vtl::hasCaptionString, vtl::writeSubtitlesFile});
    // Copy and paste of composition objects go through the system clipboard.
    vtl::QtPasteboard pasteboard;
    vtl::setGeneralPasteboard(&pasteboard);
    // The model knows the effects' filters (defaults, ranges, names) from the rendering layer.
    vtl::installFilterDescriptionCatalog(vtl::FilterCatalog::standard());
    vtl::setInspectorPaneFactory(vtl::InspectorPaneView::factory());
    // The composition window's video effects, audio effects and animations popovers.
    vtl::registerLibraryEffectPopovers();
    registerQuartzInspectorGroups();
    // An audio track's effect groups show the audio layer's unit views, without their preset row
    // (the group's title bar has the presets).
    vtl::setAudioUnitViewFactory(
        [](const std::shared_ptr<vtl::AudioUnitEditHandle>& handle, QWidget* parent) {
            std::unique_ptr<QWidget> view = vtl::AudioUnitGenericView::propertiesViewForUnit(
                handle, vtl::AudioUnitGenericView::PresetRow::Hidden);
            if (view) view->setParent(parent);
            return view.release();
        });
    // The preset stores exist before the first recording takes its mouse look from them; saving a
    // document and quitting write both out.
    vtl::MouseVisualizationController::sharedInstance();
    vtl::TextVisualizationController::sharedInstance();
    const auto synchronizePresetStores = [] {
        for (vtl::BaseVisualizationController* store :
             {static_cast<vtl::BaseVisualizationController*>(
                  &vtl::MouseVisualizationController::sharedInstance()),
              static_cast<vtl::BaseVisualizationController*>(
                  &vtl::TextVisualizationController::sharedInstance())}) {
            if (vtl::Status written = store->synchronize(); !written)
                vtl::logMessage("The presets \"" + store->defaultsKey() +
                                "\" were not written: " + written.error());
        }
    };
    vtl::CompositionDocument::setDefaultPresetStoreSynchronizer(synchronizePresetStores);
    // The timeline's rename popovers and the mouse preset editor's preview are views of other
    // subsystems.
    vtl::setRenamingPopoverOpener(vtl::RenamingViewController::opener());
    vtl::setMouseClickPreviewFactory([](QWidget* parent) {
        auto* preview = new vtl::MouseVisualizationPreviewView(parent);
        return vtl::MouseClickPreview{preview, [preview](const vtl::MouseClickPreviewValues& v) {
                                          preview->setStrength(v.strength);
                                          preview->setColor(v.color);
                                          preview->setFilled(v.filled);
                                          preview->setSize(v.size);
                                          preview->setDuration(v.duration);
                                          preview->setShowButtonNames(v.showButtonNames);
                                          preview->setFont(v.font);
                                          preview->setShowClickCount(v.showClickCount);
                                      }};
    });
    // The snippet sheet's inspectors use the inspector's number fields and the hot-key setter.
    vtl::SnippetSheetControls snippetControls;
    snippetControls.numberField = [](std::function<double()> read, std::function<vtl::Status(double)> commit,
                                     int decimals, QWidget* parent) {
        auto* field = new vtl::InspectorNumberField(std::move(read), std::move(commit), decimals, parent);
        return vtl::SnippetSheetControls::NumberField{field, [field] { field->refresh(); }};
    };
    snippetControls.hotKeySetter = [](const std::string& keys,
                                      std::function<void(const std::string&)> changed,
                                      QWidget* parent) -> QWidget* {
        auto* setter = new vtl::HotKeySetterView(parent);
        setter->setDisplayedKeyCodeString(keys);
        setter->setKeyCodeStringObserver(std::move(changed));
        return setter;
    };
    vtl::setSnippetSheetControls(std::move(snippetControls));
    // The snippet catalog serves the browser and the snippets made of clips (through the naming
    // sheet behind the document's Generate Snippet); it outlives every window.
    vtl::SnippetManager snippetCatalog(vtl::SnippetManager::defaultSupportFolder());
    vtl::installSnippetBrowser(snippetCatalog);
    // The iOS-device sheet shows the record window's status view; its states share the numbers.
    vtl::setIOSSheetStatusIndicatorFactory([] {
        auto* view = new vtl::VTLRecordPauseStatusView();
        view->setFixedSize(16, 16);
        return vtl::SheetStatusIndicator{view, [view](vtl::IOSSheetStatus status) {
                                             view->setRecordingState(vtl::RecordPauseState(int(status)));
                                         }};
    });
    // The record window's recordings list: packages preview through the recording view and export
    // through the recording exporter.
    vtl::setRecordingPackagePlaybackFactory(
        [](const std::string& path) { return std::make_unique<RecordingViewPlayback>(path); });
    vtl::setRecordingExportFunction(exportRecordingFromRecordWindow);
    // The composition window's pictures and video libraries.
    vtl::registerLibraryPopovers();
    vtl::setLibraryPreviewFactory(
        [](const std::string& path) { return std::make_unique<LibraryQuickLookPlayer>(path); });
    int status = 0;
    {
        vtl::VistrelApplication vistrel(vtl::DelayAnimationCountdown::factory(),
                                        vtl::RecordWindowOnScreen::factory());
        status = vistrel.run();
        // Stopped and waited for while the application that their progress goes to is still there.
        runningRecordingExports().clear();
    }
    synchronizePresetStores();
    // Pictures removed from albums were kept until now: compositions could still use them.
    vtl::PhotoAlbumStore::trashRemovedPicturesOfSharedStore();
    // What is still posted runs before the application object goes: destroyed with its event list,
    // under its lock, an event holding a window would wait on that lock for ever.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vtl::setGeneralPasteboard(nullptr);
    return status;
}
