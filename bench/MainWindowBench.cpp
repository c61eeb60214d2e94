// The composition window with 1,000 objects on two cores: rebuilding the language chooser after an
// object change, opening the objects overview and filtering it by one more typed letter; and the
// picture of the selected objects at 1080p beside the container picture the image generator makes
// at the same size, in the same run (ratio reported on the selection picture's line).

#include "OffscreenApplication.h"
#include "document/CompositionDocument.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/PlaybackPowerAssertion.h"
#include "mainwindow/PopoverManager.h"
#include "mainwindow/SelectionServices.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/ObjectsOverviewViewController.h"
#include "model/CompositionObjectsContainer.h"
#include "model/VistrelLanguage.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/mainloop/QtMainLoop.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "support/TimeMoveKeyForTests.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <sched.h>
#include <string>

namespace vtl {
namespace {

// Before any thread exists, so that every thread of the program inherits it.
const bool mainWindowBenchOnTwoCores = [] {
    // Takes the first two CPUs the process may already run on, so a narrower mask set from outside
    // is respected: with 3, 5 and 7 allowed it picks 3 and 5. If the mask cannot be read, or holds
    // fewer than two CPUs, the result is false and the affinity stays as it was.
    cpu_set_t current, two;
    CPU_ZERO(&two);
    if (sched_getaffinity(0, sizeof current, &current) != 0) return false;
    int chosen = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && chosen < 2; ++cpu)
        if (CPU_ISSET(cpu, &current)) CPU_SET(cpu, &two), ++chosen;
    return chosen == 2 && sched_setaffinity(0, sizeof two, &two) == 0;
}();

// Stands in for the platform's assertion and reports that none could be created, so the shown
// window holds none during the run.
class NoPowerAssertion : public PlaybackPowerAssertion {
public:
    bool create(const std::string&) override { return false; }
    bool release() override { return true; }
};

// A composition of 1,000 named objects in two languages, in a shown window.
struct ThousandObjectsWindow {
    // The application comes first because Qt widgets cannot be constructed without one.
    ThousandObjectsWindow() {
        bench::offscreenApplication("main_window_bench");
        registerVisualObjectClasses();
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize(Size{1920, 1080});
        ObjectList objects;
        for (int i = 0; i < 1000; ++i) {
            auto object = makeModelObject<CompositionRectangularObject>(&container);
            // Starts are half a second apart and each object lasts 20 s, so about 40 overlap at a
            // time; the last one runs from 499.5 to 519.5.
            object->setStartTimeEndTime(vtl::test::timeMoveKey(), i * 0.5, i * 0.5 + 20);
            object->setName((i % 3 ? "Titel " : "Übersicht ") + std::to_string(i));
            // The remainders scatter the objects yet keep each inside the canvas: the right edge
            // is at most 1699 + 200 = 1899 of 1920, the bottom at most 899 + 150 = 1049 of 1080.
            object->setRect(Rect((i * 37) % 1700, (i * 53) % 900, 200, 150), i * 0.5);
            object->setVistrelLanguage(VistrelLanguage::languageWithLanguageScript(i % 2 ? 1 : 2));
            objects.push_back(object);
        }
        container.addObjectsFromArray(objects);
        // Handles events already queued by the filling before the window exists, so that they are
        // not left for the first measurement.
        QCoreApplication::processEvents();
        window = std::make_unique<CompositionMainWindow>(document, CompositionMainWindow::Actions{},
                                                         std::make_unique<NoPowerAssertion>());
        document.makeWindowControllers(&window->controller());
        window->show();
        QCoreApplication::processEvents();
    }
    // The window refers to the document and goes first; only then is the document's own link to a
    // window cleared.
    ~ThousandObjectsWindow() {
        window.reset();
        document.setWindow(nullptr);
    }

    CompositionDocument document;
    std::unique_ptr<CompositionMainWindow> window;
};

// Built on the first call, which each bench makes ahead of its timed loop, and then shared. It is
// never deleted, so no window is torn down during static destruction at exit.
ThousandObjectsWindow& thousandObjects() {
    static ThousandObjectsWindow* shared = new ThousandObjectsWindow;
    return *shared;
}

void BM_RedoLanguagesMenu(benchmark::State& state) {
    CompositionMainWindowController& controller = thousandObjects().window->controller();
    for (auto _ : state)
        controller.redoLanguagesMenu();
    // Reads 1 when the pinning succeeded and 0 otherwise; with 0 the timing was not taken on two
    // chosen cores.
    state.counters["two_cores"] = mainWindowBenchOnTwoCores;
}
BENCHMARK(BM_RedoLanguagesMenu)->Unit(benchmark::kMillisecond);

void BM_OpenObjectsOverview(benchmark::State& state) {
    ThousandObjectsWindow& shared = thousandObjects();
    PopoverManager& popovers = shared.window->controller().popovers();
    for (auto _ : state) {
        shared.window->showObjectsOverview(nullptr);
        QCoreApplication::processEvents();
        // Closing stays outside the timing, but has to happen in every round so that the next one
        // opens the overview anew.
        state.PauseTiming();
        popovers.closeCurrentPopover();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenObjectsOverview)->Unit(benchmark::kMillisecond);

void BM_FilterObjectsOverviewKeystroke(benchmark::State& state) {
    ThousandObjectsWindow& shared = thousandObjects();
    PopoverManager& popovers = shared.window->controller().popovers();
    shared.window->showObjectsOverview(nullptr);
    auto* overview = dynamic_cast<ObjectsOverviewViewController*>(popovers.currentController());
    // The cast gives null both when no popover is open and when another controller is showing.
    if (!overview) {
        state.SkipWithError("The overview did not open.");
        return;
    }
    QLineEdit* field = overview->searchField();
    bool longer = false;
    for (auto _ : state) {
        // One letter more, then one less: each a keystroke's refiltering and repaint.
        field->setText(longer ? QStringLiteral("ub") : QStringLiteral("u"));
        QCoreApplication::processEvents();
        longer = !longer;
    }
    popovers.closeCurrentPopover();
}
BENCHMARK(BM_FilterObjectsOverviewKeystroke)->Unit(benchmark::kMillisecond);

// Twenty objects on a 1080p canvas, none selected: the picture covers the whole composition.
struct SelectionPictureScene {
    SelectionPictureScene() {
        registerVisualObjectClasses();
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize(Size{1920, 1080});
        for (int i = 0; i < 20; ++i) {
            auto object = makeModelObject<CompositionRectangularObject>(&container);
            object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            // The shapes step down the diagonal and the last ends within the canvas: 80 × 19 + 400
            // = 1920 across, 40 × 19 + 300 = 1060 down.
            object->setRect(Rect(80 * i, 40 * i, 400, 300), 0);
            container.addObject(object);
        }
        controller.setDocument(&document);
        // The same moment the generator bench draws, halfway through the objects' 10 s, so both
        // pictures show all twenty.
        controller.setCurrentTime(5);
    }
    // Detaches the controller while both members are still alive.
    ~SelectionPictureScene() { controller.setDocument(nullptr); }
    CompositionDocument document;
    CompositionMainWindowController controller;
};

SelectionPictureScene& selectionScene() {
    static SelectionPictureScene* scene = new SelectionPictureScene;
    return *scene;
}

// Average wall-clock seconds per generator frame, handed from BM_GeneratorFrame1080p to
// BM_SelectionPicture1080p. It stays 0 when the former has not run, for instance because a filter
// left it out.
double generatorFrameSeconds = 0;

void BM_GeneratorFrame1080p(benchmark::State& state) {
    SelectionPictureScene& scene = selectionScene();
    const auto& container = scene.document.objectsContainer();
    VTLObjectsContainerImageGenerator generator(Size{1920, 1080}, 1.0f, nullptr, GeneratorAlpha::Without);
    generator.setObjectsContainer(container);
    int frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto frame = generator.imageFromObjectsContainer(*container, 5, false, true);
        benchmark::DoNotOptimize(frame);
        ++frames;
    }
    // The library may call this function several times with growing iteration counts; each call
    // overwrites the value, so the last one stands. The lower bound of 1 avoids dividing by zero.
    generatorFrameSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / std::max(frames, 1);
}
BENCHMARK(BM_GeneratorFrame1080p)->Unit(benchmark::kMillisecond);

void BM_SelectionPicture1080p(benchmark::State& state) {
    SelectionPictureScene& scene = selectionScene();
    int pictures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto picture = imageOfSelectedObjectsRightNow(scene.controller);
        benchmark::DoNotOptimize(picture);
        ++pictures;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           std::max(pictures, 1);
    // For example, 12 ms a picture against 8 ms a frame reports 1.5. Without a generator figure
    // the counter is omitted.
    if (generatorFrameSeconds > 0) state.counters["ratio_to_generator"] = seconds / generatorFrameSeconds;
}
// Must stay registered after BM_GeneratorFrame1080p: benchmarks run in registration order by
// default, and the ratio needs that result first.
BENCHMARK(BM_SelectionPicture1080p)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vtl
