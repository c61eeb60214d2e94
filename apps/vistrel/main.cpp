// The main application: starts the application shell with the view factories of this build.
#include "DelayAnimationCountdown.h"
#include "RecordWindowOnScreen.h"
#include "app/views/IOSRecordingSheetPanel.h"
#include "app/views/VistrelApplication.h"
#include "audio/views/CompositionAudioRecorder.h"
#include "export/ExportTextTracks.h"
#include "export/SubtitlesFile.h"
#include "export/views/CompositionExportStarter.h"
#include "inspector/InspectorGroupRegistry.h"
#include "inspector/InspectorGroupViewController.h"
#include "inspector/views/InspectorContentView.h"
#include "inspector/views/InspectorContentViewRegistry.h"
#include "inspector/views/InspectorPaneView.h"
#include "mainwindow/views/ExportStarterRegistry.h"
#include "mainwindow/views/InspectorPaneRegistry.h"
#include "mainwindow/views/PreviewPaneRegistry.h"
#include "mainwindow/views/TimelinePaneRegistry.h"
#include "mainwindow/views/VoiceOverSheetRegistry.h"
#include "modernizer/ModernizerProcess.h"
#include "objects/CompositionQuartzObject.h"
#include "platform/foundation/Localization.h"
#include "platform/mainloop/QtMainLoop.h"
#include "platform/mainloop/StallLog.h"
#include "platform/quartz/views/QuartzCompositionParameterView.h"
#include "platform/ui/QtPasteboard.h"
#include "recordui/views/VTLRecordPauseStatusView.h"
#include "render/views/CompositionPreviewPane.h"
#include "timeline/views/SequencerPane.h"

#include <QApplication>
#include <QEventLoop>
#include <QLayout>

namespace {

// The composition's parameters and its transparency switch are inspector groups whose views come
// from the composition engine; the inspector knows them only by their nib names.
void registerQuartzInspectorGroups() {
    auto plainController = [](const vtl::InspectorGroupSpec& spec) {
        return std::make_unique<vtl::InspectorGroupViewController>(spec);
    };
    vtl::InspectorGroupRegistry& groups = vtl::InspectorGroupRegistry::shared();
    groups.registerController(vtl::kQuartzCompositionPanel, plainController);
    groups.registerController("QuartzCompositionSettings.nib", plainController);
    vtl::InspectorContentViewRegistry& views = vtl::InspectorContentViewRegistry::shared();
    views.registerView(
        vtl::kQuartzCompositionPanel, [](vtl::InspectorGroupViewController& controller, QWidget* parent) {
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
    vtl::setCompositionExportServices(
        {vtl::startCompositionExport, vtl::hasCaptionString, vtl::writeSubtitlesFile});
    // Copy and paste of composition objects go through the system clipboard.
    vtl::QtPasteboard pasteboard;
    vtl::setGeneralPasteboard(&pasteboard);
    vtl::setInspectorPaneFactory(vtl::InspectorPaneView::factory());
    registerQuartzInspectorGroups();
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
    // What is still posted runs before the application object goes: destroyed with its event list,
    // under its lock, an event holding a window would wait on that lock for ever.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vtl::setGeneralPasteboard(nullptr);
    return status;
}
