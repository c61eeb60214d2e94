// The timeline pane on the offscreen platform opening a document of shapes over each other on one
// track (1,000, 5,000 and 20,000): BM_SetDocument times the pane taking the document (its clips
// made and laid out) and then the main loop settling (covered clips judged, the ones that show
// given their parts); "longest_turn_ms" is the longest turn of the loop meanwhile, "per_clip_us"
// the whole cost per clip, "teardown_ms" the pane letting go of the document (as a window's close
// does). The goal: no turn over 100 ms, the same cost per clip at 20,000 as at 5,000. Run it pinned
// to two cores (taskset -c 0,1).

#include "OffscreenApplication.h"
#include "document/CompositionDocument.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionShapeObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/VTLSequencerViewController.h"
#include "timeline/support/ManualRefreshScheduler.h"
#include "timeline/views/AnimatedScrollView.h"
#include "timeline/views/SequencerPane.h"
#include "timeline/views/VTLSequencerView.h"

#include <QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

using namespace vtl;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_SetDocument(benchmark::State& state) {
    bench::offscreenApplication("timeline_over_each_other_bench");
    registerVisualObjectClasses();
    const int shapes = int(state.range(0));
    double longestTurn = 0, total = 0, teardown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<CompositionDocument>();
        CompositionObjectsContainer& container = *document->objectsContainer();
        ObjectList objects;
        for (int i = 0; i < shapes; ++i) {
            auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Rectangle));
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
            shape->setRect(Rect(double(i % 1200), double(i % 680), 40, 24), 0);
            objects.push_back(std::move(shape));
        }
        container.addObjectsOnNextFreeTrack(objects);
        CompositionMainWindowController host;
        auto owned = std::make_unique<test::ManualRefreshScheduler>();
        test::ManualRefreshScheduler* scheduler = owned.get();
        auto pane = std::make_unique<SequencerPane>(host, std::move(owned));
        pane->resize(1600, 400);
        pane->show();
        QApplication::processEvents();
        state.ResumeTiming();
        const auto start = Clock::now();
        auto turn = Clock::now();
        pane->setDocument(document.get());
        longestTurn = millisecondsSince(turn);
        // Until every clip is made and judged, and a few turns more for their parts.
        for (int quiet = 0; quiet < 3;) {
            turn = Clock::now();
            scheduler->runPending();
            QApplication::processEvents();
            longestTurn = std::max(longestTurn, millisecondsSince(turn));
            const bool busy = pane->controller().isMakingClips() || scheduler->pendingCount() > 0 ||
                              pane->scene().coveredClipsRecheckIsPending();
            quiet = busy ? 0 : quiet + 1;
        }
        total = millisecondsSince(start);
        state.PauseTiming();
        const auto letGo = Clock::now();
        pane->setDocument(nullptr);
        teardown = millisecondsSince(letGo);
        pane.reset();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = longestTurn;
    state.counters["per_clip_us"] = total * 1000 / shapes;
    state.counters["teardown_ms"] = teardown;
}
BENCHMARK(BM_SetDocument)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The resident memory of the process, in bytes.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * double(::sysconf(_SC_PAGESIZE));
}

// 20,000 clips one after another scrolled through from start to end, a view's width at a time:
// "grown_kib_per_clip" is what the process keeps per clip once every clip has been in view (the
// goal: a small fixed cost, however many clips have been seen).
void BM_ScrollThrough(benchmark::State& state) {
    bench::offscreenApplication("timeline_over_each_other_bench");
    registerVisualObjectClasses();
    const int shapes = int(state.range(0));
    double grown = 0;
    for (auto _ : state) {
        auto document = std::make_unique<CompositionDocument>();
        CompositionObjectsContainer& container = *document->objectsContainer();
        ObjectList objects;
        for (int i = 0; i < shapes; ++i) {
            auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Rectangle));
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 4.0 * i, 4.0 * i + 4);
            shape->setRect(Rect(double(i % 1200), double(i % 680), 40, 24), 0);
            objects.push_back(std::move(shape));
        }
        container.addObjectsOnNextFreeTrack(objects);
        CompositionMainWindowController host;
        auto owned = std::make_unique<test::ManualRefreshScheduler>();
        test::ManualRefreshScheduler* scheduler = owned.get();
        auto pane = std::make_unique<SequencerPane>(host, std::move(owned));
        pane->resize(1600, 400);
        pane->show();
        pane->setDocument(document.get());
        const auto settle = [&] {
            for (int quiet = 0; quiet < 3;) {
                scheduler->runPending();
                QApplication::processEvents();
                const bool busy = pane->controller().isMakingClips() || scheduler->pendingCount() > 0 ||
                                  pane->scene().coveredClipsRecheckIsPending();
                quiet = busy ? 0 : quiet + 1;
            }
        };
        settle();
        const double before = residentBytes();
        const double width = 4.0 * shapes * pane->controller().pixelsPerSecond();
        for (double x = 0; x < width; x += 1200) {
            pane->scrollView().scrollTo(Point{x, 0});
            settle();
            pane->repaint();
        }
        settle();
        grown = residentBytes() - before;
        pane->setDocument(nullptr);
        pane.reset();
        document.reset();
    }
    state.counters["grown_kib_per_clip"] = grown / 1024 / shapes;
}
BENCHMARK(BM_ScrollThrough)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
