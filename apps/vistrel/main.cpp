// The main application: starts the application shell with the view factories of this build.
#include "DelayAnimationCountdown.h"
#include "RecordWindowOnScreen.h"
#include "app/views/HotKeySetterView.h"
#include "app/views/IOSRecordingSheetPanel.h"
#include "app/views/VistrelApplication.h"
#include "audio/views/CompositionAudioRecorder.h"
#include "document/CompositionDocument.h"
#include "export/ExportTextTracks.h"
#include "export/SubtitlesFile.h"
#include "export/views/CompositionExportStarter.h"
#include "export/views/CompositionUploadStarter.h"
#include "inspector/MouseVisualizationController.h"
#include "inspector/RenamingPopoverHook.h"
#include "inspector/TextVisualizationController.h"
#include "inspector/views/InspectorNumberField.h"
#include "inspector/views/InspectorPaneView.h"
#include "inspector/views/MouseClickPreviewHook.h"
#include "inspector/views/RenamingViewController.h"
#include "mainwindow/views/ExportStarterRegistry.h"
#include "mainwindow/views/InspectorPaneRegistry.h"
#include "mainwindow/views/PreviewPaneRegistry.h"
#include "mainwindow/views/TimelinePaneRegistry.h"
#include "mainwindow/views/VoiceOverSheetRegistry.h"
#include "modernizer/ModernizerProcess.h"
#include "platform/foundation/Log.h"
#include "platform/mainloop/QtMainLoop.h"
#include "platform/mainloop/StallLog.h"
#include "platform/ui/QtPasteboard.h"
#include "recordui/views/MouseVisualizationPreviewView.h"
#include "recordui/views/VTLRecordPauseStatusView.h"
#include "render/views/CompositionPreviewPane.h"
#include "snippets/views/SnippetSheetControls.h"
#include "timeline/views/SequencerPane.h"

#include <QApplication>
#include <QEventLoop>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationDomain("morlunesoftware.com");
    QApplication::setApplicationName("Vistrel");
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
    vtl::setInspectorPaneFactory(vtl::InspectorPaneView::factory());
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
    // The iOS-device sheet shows the record window's status view; its states share the numbers.
    vtl::setIOSSheetStatusIndicatorFactory([] {
        auto* view = new vtl::VTLRecordPauseStatusView();
        view->setFixedSize(16, 16);
        return vtl::SheetStatusIndicator{view, [view](vtl::IOSSheetStatus status) {
                                             view->setRecordingState(vtl::RecordPauseState(int(status)));
                                         }};
    });
    int status = 0;
    {
        vtl::VistrelApplication vistrel(vtl::DelayAnimationCountdown::factory(),
                                        vtl::RecordWindowOnScreen::factory());
        status = vistrel.run();
    }
    synchronizePresetStores();
    // What is still posted runs before the application object goes: destroyed with its event list,
    // under its lock, an event holding a window would wait on that lock for ever.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vtl::setGeneralPasteboard(nullptr);
    return status;
}
