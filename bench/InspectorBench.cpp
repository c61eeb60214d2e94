// The inspector pane on the offscreen platform: selecting the object with the most groups
// rebuilds the pane with its values shown (budget 16 ms), and a time step refreshes every group
// (budget 2 ms). Run on two cores: taskset -c 0,1 build/bench/inspector_bench
#include "document/CompositionDocument.h"
#include "editing/EditingState.h"
#include "inspector/views/InspectorPaneView.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/mainloop/QtMainLoop.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

using namespace vtl;

QApplication& application() {
    static int argc = 1;
    static char name[] = "inspector_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* a = new QApplication(argc, argv);
        installQtMainLoop();
        return a;
    }();
    return *app;
}

// A shown pane over two objects: one with every group this build has for a visual object, and a
// plain one to select in between.
struct InspectorFixture {
    InspectorFixture() {
        registerVisualObjectClasses();
        CompositionObjectsContainer* container = document.objectsContainer().get();
        full = makeModelObject<CompositionRectangularObject>(container);
        full->setStartTimeEndTime(0, 60);
        full->setPropertyNames({"CompositionInspectorReset.nib", "TranslationPropertiesView.nib",
                                "ObjectFramePropertiesView.nib", "ObjectFrameRectProperties.nib",
                                "ObjectScaling.nib", "ObjectCornerRadiusPropertyView.nib",
                                "ObjectFrameDrawingPropertiesView.nib", "ObjectFrameShadowPropertiesView.nib",
                                "MaskProperties.nib", "DependentObjectPropertiesView.nib"});
        plain = makeModelObject<CompositionRectangularObject>(container);
        plain->setStartTimeEndTime(0, 60);
        plain->setPropertyNames({"TranslationPropertiesView.nib"});
        container->addObject(full);
        container->addObject(plain);
        pane.resize(320, 900);
        pane.show();
        pane.setDocument(&document);
        QApplication::processEvents();
    }
    ~InspectorFixture() { pane.setDocument(nullptr); }

    // The widgets below need the application first.
    QApplication& app = application();
    CompositionDocument document;
    std::shared_ptr<CompositionRectangularObject> full;
    std::shared_ptr<CompositionRectangularObject> plain;
    CompositionMainWindowController host;
    InspectorPaneView pane{host};
};

void selectObjectWithMostGroups(benchmark::State& state) {
    InspectorFixture fixture;
    EditingState& editing = fixture.host.editingState();
    for (auto _ : state) {
        state.PauseTiming();
        editing.setSelectedObjects({fixture.plain});
        QApplication::processEvents();
        state.ResumeTiming();
        editing.setSelectedObjects({fixture.full});
        // Laid out and painted: the values are on screen.
        fixture.pane.repaint();
        QApplication::processEvents();
    }
    state.counters["groups"] = static_cast<double>(fixture.pane.groupViews().size());
}
BENCHMARK(selectObjectWithMostGroups)->Unit(benchmark::kMillisecond);

void timeStepRefreshesEveryGroup(benchmark::State& state) {
    InspectorFixture fixture;
    EditingState& editing = fixture.host.editingState();
    editing.setSelectedObjects({fixture.full});
    QApplication::processEvents();
    double seconds = 0;
    for (auto _ : state) {
        seconds = seconds > 50 ? 0 : seconds + 1.0 / 30;
        editing.setCurrentTime(seconds);
    }
}
BENCHMARK(timeStepRefreshesEveryGroup)->Unit(benchmark::kMicrosecond);

} // namespace
