// The inspector pane on the offscreen platform: selecting the object with the most groups
// rebuilds the pane with its values shown (budget 16 ms), a time step refreshes every group
// (budget 2 ms), and dragging the opacity slider over a 1920 × 1080 composition of five layers
// keeps the preview at 30 frames a second or more and at 0.8 of its plain redraw rate or more,
// measured in the same run. The preset pop-up of a recording, with 200 user presets and 50
// presets of the composition, is rebuilt (menu and pop-up, budget 2 ms, as groups rebuild it on
// every refresh). Selecting a shape with five effects rebuilds the pane, its effect groups with
// them (budget 16 ms), and dragging the blur radius of the top layer of five at 1920 × 1080 keeps
// the preview at 30 frames a second or more, beside its plain redraw rate in the same run.
// Run on two cores: taskset -c 0,1 build/bench/inspector_bench
#include "OffscreenApplication.h"
#include "document/CompositionDocument.h"
#include "editing/EditingState.h"
#include "inspector/InspectorGroupViewController.h"
#include "inspector/MouseVisualizationController.h"
#include "inspector/VisualizationMenuModel.h"
#include "inspector/views/InspectorContentView.h"
#include "inspector/views/InspectorGroupView.h"
#include "inspector/views/InspectorPaneView.h"
#include "inspector/views/VisualizationPresetComboBox.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/PreviewPaneHost.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "model/EffectFilterDescriptions.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mainloop/QtMainLoop.h"
#include "render/FilterCatalog.h"
#include "render/views/CompositionPreviewPane.h"
#include "render/views/PreviewView.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionVistrelTrack.h"

#include <QApplication>
#include <QSlider>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace vtl;

// A shown pane over two objects: one with every group this build has for a visual object, and a
// plain one to select in between.
struct InspectorFixture {
    InspectorFixture() {
        registerVisualObjectClasses();
        CompositionObjectsContainer* container = document.objectsContainer().get();
        full = makeModelObject<CompositionRectangularObject>(container);
        full->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 60);
        full->setPropertyNames({"CompositionInspectorReset.nib", "TranslationPropertiesView.nib",
                                "ObjectFramePropertiesView.nib", "ObjectFrameRectProperties.nib",
                                "ObjectScaling.nib", "ObjectCornerRadiusPropertyView.nib",
                                "ObjectFrameDrawingPropertiesView.nib", "ObjectFrameShadowPropertiesView.nib",
                                "MaskProperties.nib", "DependentObjectPropertiesView.nib"});
        plain = makeModelObject<CompositionRectangularObject>(container);
        plain->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 60);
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
    QApplication& app = bench::offscreenApplication("inspector_bench");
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

// The preview shares the inspector's editing state, as in the window.
class SliderBenchPreviewHost final : public PreviewPaneHost {
public:
    SliderBenchPreviewHost(CompositionDocument& document, EditingState& state)
        : document_(document)
        , state_(state) {}
    CompositionDocument* document() override { return &document_; }
    EditingState& editingState() override { return state_; }
    void setCurrentTimeFromPlayback(double seconds) override { state_.setCurrentTime(seconds); }
    void stopPlay() override { state_.setIsPlaying(false); }
    void setPlaybackFPS(double) override {}
    void addTimeIntervalToCurrentTime(double delta) override { state_.addTimeInterval(delta, 60); }

private:
    CompositionDocument& document_;
    EditingState& state_;
};

// Counts the paints the preview gets: the slider's steps must not each cost a frame.
class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    std::int64_t paints = 0;
};

// Five overlapping layers over most of a 1920 × 1080 canvas, the top one selected (with the
// effect named, if any), its preview shown at full size beside the inspector, and the slider of
// the drag found in the group of the content named.
struct LayersDragScene {
    LayersDragScene(const char* groupContent, int sliderIndex, const char* topEffect = nullptr) {
        registerVisualObjectClasses();
        installFilterDescriptionCatalog(FilterCatalog::standard());
        CompositionObjectsContainer* container = document.objectsContainer().get();
        container->setCanvasSize({1920, 1080});
        for (int i = 0; i < 5; ++i) {
            auto shape = makeModelObject<CompositionShapeObject>(container, int32_t(ShapeKind::Polygon));
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 60);
            shape->setRect(Rect(80 + i * 90, 60 + i * 50, 1400, 800), 0);
            shape->setColor(RGBAColor::device(0.2 + 0.15 * i, 0.5, 0.9 - 0.1 * i, 0.9), 0);
            container->addObject(shape);
            top = shape;
        }
        if (topEffect) top->addEffectAtTime(EffectEntry{{"name", PropertyList(std::string(topEffect))}}, 0);
        pane.resize(320, 900);
        pane.show();
        pane.setDocument(&document);
        preview.setDocument(&document);
        preview.installObservers();
        preview.widget()->resize(1932, 1092);
        preview.widget()->show();
        preview.contentViewDidAddToSuperView();
        host.editingState().setSelectedObjects({top});
        QApplication::processEvents();
        preview.previewView()->installEventFilter(&paints);
        // Building the scene is no step: the drag's must be the only one.
        document.undoManager()->removeAllActions();
        for (InspectorGroupView* group : pane.groupViews())
            if (group->content() && group->content()->objectName() == groupContent)
                slider = group->content()->findChildren<QSlider*>().value(sliderIndex);
    }
    ~LayersDragScene() {
        preview.previewView()->removeEventFilter(&paints);
        pane.setDocument(nullptr);
    }

    QApplication& app = bench::offscreenApplication("inspector_bench");
    CompositionDocument document;
    std::shared_ptr<CompositionShapeObject> top;
    CompositionMainWindowController host;
    InspectorPaneView pane{host};
    SliderBenchPreviewHost previewHost{document, host.editingState()};
    CompositionPreviewPane preview{previewHost};
    PaintCounter paints;
    QSlider* slider = nullptr;
};

// Alternates a plain redraw of the preview with a frame of the drag (four slider steps, then the
// event-loop pass that paints), so both rates come from the same machine state.
void dragBesidePlainRedraw(benchmark::State& state, LayersDragScene& scene, int from, int to, int step) {
    if (!scene.slider) {
        state.SkipWithError("no slider to drag in the inspector");
        return;
    }
    constexpr int stepsPerFrame = 4;
    PreviewView& view = *scene.preview.previewView();
    scene.slider->setSliderDown(true);
    int position = from;
    double plain = 0, dragging = 0;
    std::int64_t frames = 0;
    const std::int64_t paintsBefore = scene.paints.paints;
    for (auto _ : state) {
        double start = monotonicSeconds();
        view.update();
        QApplication::processEvents();
        plain += monotonicSeconds() - start;

        start = monotonicSeconds();
        for (int i = 0; i < stepsPerFrame; ++i) {
            position = (step < 0 ? position <= to : position >= to) ? from : position + step;
            scene.slider->setSliderPosition(position);
        }
        QApplication::processEvents();
        dragging += monotonicSeconds() - start;
        ++frames;
    }
    scene.slider->setSliderDown(false);
    QApplication::processEvents();
    state.counters["plain_fps"] = double(frames) / plain;
    state.counters["drag_fps"] = double(frames) / dragging;
    state.counters["drag_to_plain"] = plain / dragging;
    // Two per iteration when every frame is one paint, whatever the number of steps; one step for
    // the whole drag.
    state.counters["paints_per_iteration"] = double(scene.paints.paints - paintsBefore) / double(frames);
    state.counters["undo_steps"] = double(scene.document.undoManager()->undoStepCount());
}

void opacitySliderDragBesidePlainRedraw(benchmark::State& state) {
    LayersDragScene scene("ObjectFramePropertiesView.nib", 1);
    dragBesidePlainRedraw(state, scene, 1000, 100, -7);
}
BENCHMARK(opacitySliderDragBesidePlainRedraw)->Unit(benchmark::kMillisecond)->MinTime(3);

// The top layer blurred, the drag on the blur group's radius.
void blurRadiusSliderDragBesidePlainRedraw(benchmark::State& state) {
    LayersDragScene scene("SimpleEffectOneValue", 0, "CIGaussianBlur");
    dragBesidePlainRedraw(state, scene, 20, 600, 7);
}
BENCHMARK(blurRadiusSliderDragBesidePlainRedraw)->Unit(benchmark::kMillisecond)->MinTime(3);

// A recording in a composition whose 50 other recordings each use a user preset the composition
// keeps a copy of, beside a store of 200 user presets.
struct PresetMenuFixture {
    PresetMenuFixture()
        : file(std::filesystem::temp_directory_path() /
               ("inspector-bench-presets-" + std::to_string(::getpid()) + ".plist"))
        , defaults(file)
        , store(defaults) {
        registerVisualObjectClasses();
        CompositionObjectsContainer* container = document.objectsContainer().get();
        for (int i = 0; i < 200; ++i) {
            std::shared_ptr<BaseVisualization> preset = store.addNewVisualization();
            preset->setName("Preset " + std::to_string(199 - i));
            if (i >= 50) continue;
            auto user = makeModelObject<CompositionVistrelTrack>(container);
            user->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            user->setMouseVisualization(std::static_pointer_cast<MouseVisualization>(preset));
            container->addObject(user);
            container->projectMouseVisualizationForVisualization(preset);
        }
        track = makeModelObject<CompositionVistrelTrack>(container);
        track->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        container->addObject(track);
    }
    ~PresetMenuFixture() { std::filesystem::remove(file); }

    std::filesystem::path file;
    UserDefaults defaults;
    MouseVisualizationController store;
    CompositionDocument document;
    std::shared_ptr<CompositionVistrelTrack> track;
};

void presetPopUpRebuild(benchmark::State& state) {
    bench::offscreenApplication("inspector_bench");
    PresetMenuFixture fixture;
    VisualizationPresetComboBox popUp;
    std::size_t items = 0;
    for (auto _ : state) {
        const VisualizationMenuModel menu =
            visualizationsMenuForObject(fixture.store, *fixture.track, false, true);
        popUp.setMenu(menu, menu.indexOfUid(fixture.store.visualizationAtIndex(0)->uid));
        items = menu.items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["menu_items"] = double(items);
    state.counters["document_presets"] =
        double(fixture.document.objectsContainer()->projectMouseVisualizations().size());
}
BENCHMARK(presetPopUpRebuild)->Unit(benchmark::kMillisecond);

// --- Effect groups

const char* const fiveEffects[] = {"CIGaussianBlur", "CIBloom", "CIColorControls", "CIVignette",
                                   "CISepiaTone"};

EffectEntry effectEntryNamed(const char* name) {
    return EffectEntry{{"name", PropertyList(std::string(name))}};
}

// A shape with five effects beside a plain object to select in between, in a shown pane.
struct EffectsPaneFixture {
    EffectsPaneFixture() {
        registerVisualObjectClasses();
        installFilterDescriptionCatalog(FilterCatalog::standard());
        CompositionObjectsContainer* container = document.objectsContainer().get();
        effected = makeModelObject<CompositionShapeObject>(container, int32_t(ShapeKind::Polygon));
        effected->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 60);
        plain = makeModelObject<CompositionRectangularObject>(container);
        plain->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 60);
        plain->setPropertyNames({"TranslationPropertiesView.nib"});
        container->addObject(effected);
        container->addObject(plain);
        for (const char* name : fiveEffects)
            effected->addEffectAtTime(effectEntryNamed(name), 0);
        pane.resize(320, 900);
        pane.show();
        pane.setDocument(&document);
        QApplication::processEvents();
    }
    ~EffectsPaneFixture() { pane.setDocument(nullptr); }

    QApplication& app = bench::offscreenApplication("inspector_bench");
    CompositionDocument document;
    std::shared_ptr<CompositionShapeObject> effected;
    std::shared_ptr<CompositionRectangularObject> plain;
    CompositionMainWindowController host;
    InspectorPaneView pane{host};
};

void selectShapeWithFiveEffects(benchmark::State& state) {
    EffectsPaneFixture fixture;
    EditingState& editing = fixture.host.editingState();
    std::size_t effectGroups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editing.setSelectedObjects({fixture.plain});
        QApplication::processEvents();
        state.ResumeTiming();
        editing.setSelectedObjects({fixture.effected});
        fixture.pane.repaint();
        QApplication::processEvents();
    }
    for (const auto& group : fixture.pane.logic().groups())
        effectGroups += group.controller->isForEffect();
    state.counters["groups"] = static_cast<double>(fixture.pane.groupViews().size());
    state.counters["effect_groups"] = static_cast<double>(effectGroups);
}
BENCHMARK(selectShapeWithFiveEffects)->Unit(benchmark::kMillisecond);

} // namespace
