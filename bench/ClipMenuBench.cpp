// The clip menus on a composition of 1,000 clips on 20 tracks (offscreen Qt platform): the
// contextual menu for all of them selected, as data and as a QMenu; the mask and dependent-track
// candidate lists of one clip; and removing the 1,000 selected clips through the menu with the
// timeline's relayout, beside the document's own deleteObjects of them in the same situation, in the
// same run. Run pinned to two cores.

#include "OffscreenApplication.h"
#include "document/CompositionDocument.h"
#include "editing/EditingState.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/AnimationCatalog.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/mainloop/QtMainLoop.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/ClipMenuActions.h"
#include "timeline/ClipMenuSpec.h"
#include "timeline/ClipRelations.h"
#include "timeline/support/ManualRefreshScheduler.h"
#include "timeline/views/ClipMenuBuilder.h"
#include "timeline/views/SequencerPane.h"
#include "timeline/views/VTLSequencerView.h"

#include <QApplication>
#include <QMenu>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

using namespace vtl;

constexpr int menuClips = 1000;
constexpr int menuTracks = 20;

// A shown 1600 × 400 timeline pane on 1,000 clips, 4.5 s long and 5 s apart on each of 20 tracks,
// all of them selected.
struct MenuFixture {
    MenuFixture() {
        bench::offscreenApplication("clip_menu_bench");
        registerVisualObjectClasses();
        auto* container = document.objectsContainer().get();
        constexpr int perTrack = menuClips / menuTracks;
        for (int i = 0; i < menuClips; ++i) {
            auto clip = makeModelObject<CompositionRectangularObject>(container);
            const double start = (i % perTrack) * 5.0;
            clip->setStartTimeEndTime(vtl::test::timeMoveKey(), start, start + 4.5);
            clip->setContainerTrack(container->trackByNumber(i / perTrack));
            container->addObjectAndAssignFreeTrackID(clip, TrackAssignment::KeepTrack);
            objects.push_back(clip);
        }
        auto owned = std::make_unique<test::ManualRefreshScheduler>();
        scheduler = owned.get();
        pane = std::make_unique<SequencerPane>(host, std::move(owned));
        pane->resize(1600, 400);
        pane->show();
        host.setDocument(&document);
        document.setWindow(&host);
        pane->setDocument(&document);
        host.editingState().setSelectedObjects(objects);
        settle();
        document.undoManager()->removeAllActions();
    }
    ~MenuFixture() {
        pane->setDocument(nullptr);
        pane.reset();
        document.setWindow(nullptr);
        host.setDocument(nullptr);
    }
    // Ends the pass: the undo step closes, the timeline refreshes and relays its clips out.
    void settle() {
        runMainLoopOnce(0);
        scheduler->runPending();
        QApplication::processEvents();
    }
    std::vector<ClipMenuItem> menu() {
        const ObjectList chosen =
            clipMenuObjects(objects.front(), ClipMenuOrigin::RightClick, host.editingState());
        ClipMenuConditions conditions;
        conditions.canSplit = document.canSplit();
        conditions.canInsertStill = document.canInsertStill();
        conditions.animations = &AnimationCatalog::shared();
        return clipMenuItems(objects.front(), chosen, ClipMenuOrigin::RightClick, conditions);
    }
    // Everything back, all selected again, nothing to undo.
    void restore() {
        while (document.undoManager()->canUndo())
            document.undoManager()->undo();
        settle();
        host.editingState().setSelectedObjects(objects);
        document.undoManager()->removeAllActions();
    }

    CompositionDocument document;
    CompositionMainWindowController host;
    test::ManualRefreshScheduler* scheduler = nullptr;
    std::unique_ptr<SequencerPane> pane;
    ObjectList objects;
};

MenuFixture& menuFixture() {
    static MenuFixture fixture;
    return fixture;
}

// The right-click menu for the 1,000 selected clips, as data.
void menuSpec(benchmark::State& state) {
    MenuFixture& fixture = menuFixture();
    for (auto _ : state) {
        const std::vector<ClipMenuItem> items = fixture.menu();
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(menuSpec)->Unit(benchmark::kMillisecond);

// The same menu built into a QMenu, as a right click shows it.
void menuAsQMenu(benchmark::State& state) {
    MenuFixture& fixture = menuFixture();
    for (auto _ : state) {
        std::unique_ptr<QMenu> menu(buildClipMenu(fixture.menu(), [](const ClipMenuItem&) {}));
        benchmark::DoNotOptimize(menu.get());
    }
}
BENCHMARK(menuAsQMenu)->Unit(benchmark::kMillisecond);

// The candidate lists of the dependent-track and mask pickers for one clip among 1,000.
void candidateList(benchmark::State& state) {
    MenuFixture& fixture = menuFixture();
    const bool mask = state.range(0) != 0;
    const CompositionObjectsContainer& container = *fixture.document.objectsContainer();
    for (auto _ : state) {
        const ObjectList candidates = mask ? maskCandidates(container, *fixture.objects[500])
                                           : dependentTrackCandidates(container, *fixture.objects[500]);
        benchmark::DoNotOptimize(candidates.data());
    }
    state.SetLabel(mask ? "mask" : "dependent track");
}
BENCHMARK(candidateList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Removing the 1,000 selected clips through the menu's item, the timeline's relayout included
// (argument 1), beside the document's own deleteObjects of them with the same pane attached
// (argument 0), and, for scale, deleteObjects with no timeline observing the document (argument 2).
void removeSelected(benchmark::State& state) {
    MenuFixture& fixture = menuFixture();
    const int64_t kind = state.range(0);
    ClipMenuActions actions(fixture.document, fixture.host.editingState());
    for (auto _ : state) {
        state.PauseTiming();
        fixture.restore();
        ClipMenuItem remove;
        for (const ClipMenuItem& item : fixture.menu())
            if (item.action == ClipMenuAction::RemoveObjects) remove = item;
        if (kind == 2) fixture.pane->setDocument(nullptr);
        state.ResumeTiming();
        if (kind == 1) {
            actions.perform(remove);
            fixture.settle();
        } else {
            fixture.document.deleteObjects(fixture.objects);
        }
        state.PauseTiming();
        if (!fixture.document.objectsContainer()->allObjects().empty()) state.SkipWithError("not removed");
        if (kind == 2) fixture.pane->setDocument(&fixture.document);
        fixture.settle();
        state.ResumeTiming();
    }
    state.SetLabel(kind == 1   ? "menu, with relayout"
                   : kind == 0 ? "deleteObjects"
                               : "deleteObjects, no timeline");
}
BENCHMARK(removeSelected)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
