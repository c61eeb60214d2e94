#pragma once
// A composition window with the timeline pane, for the timeline's view tests: clips are added to
// the document first, then the window opens on it (1100 × 760, shown, settled, nothing to undo),
// scrolled to its origin, so viewport and timeline points differ by nothing.

#include "document/CompositionDocument.h"
#include "mainwindow/PlaybackPowerAssertion.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/TimelinePaneRegistry.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "support/NoPowerAssertion.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/MainLoopRefreshScheduler.h"
#include "timeline/views/AnimatedScrollView.h"
#include "timeline/views/SequencerPane.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLSequencerView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace vtl::test {

// The program's scheduler, keeping count of the refreshes not yet run: a test waits for those
// instead of for a time in which they would run on an idle machine.
class CountingRefreshScheduler final : public RefreshScheduler {
public:
    using Pending = std::set<Handle>;
    explicit CountingRefreshScheduler(std::shared_ptr<Pending> pending)
        : pending_(std::move(pending)) {}
    Handle schedule(double delaySeconds, std::function<void()> task) override {
        auto handle = std::make_shared<Handle>(0);
        *handle = inner_.schedule(delaySeconds, [pending = pending_, handle, task = std::move(task)] {
            pending->erase(*handle);
            task();
        });
        pending_->insert(*handle);
        return *handle;
    }
    void cancel(Handle handle) override {
        pending_->erase(handle);
        inner_.cancel(handle);
    }

private:
    MainLoopRefreshScheduler inner_;
    std::shared_ptr<Pending> pending_;
};

// Timeline panes whose refreshes are counted in `pending`.
inline TimelinePaneFactory
countingSequencerPaneFactory(std::shared_ptr<CountingRefreshScheduler::Pending> pending) {
    return [pending](CompositionMainWindowController& host) -> std::unique_ptr<TimelinePane> {
        return std::make_unique<SequencerPane>(host, std::make_unique<CountingRefreshScheduler>(pending));
    };
}

// Runs the loop until the timeline's refreshes and the main queue's tasks have run, then delivers
// what they posted.
inline bool settleTimeline(const CountingRefreshScheduler::Pending& pending) {
    const bool settled = processEventsUntil([&] { return pending.empty() && !MainLoop::hasPendingTasks(); });
    QCoreApplication::sendPostedEvents();
    return settled;
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

class TimelineWindowFixture : public ::testing::Test {
protected:
    TimelineWindowFixture() {
        registerVisualObjectClasses();
        setTimelinePaneFactory(countingSequencerPaneFactory(pendingRefreshes_));
    }
    ~TimelineWindowFixture() override {
        window.reset();
        document.setWindow(nullptr);
        setTimelinePaneFactory(nullptr);
    }

    std::shared_ptr<CompositionRectangularObject> addClip(double start, double end, int32_t track) {
        auto container = document.objectsContainer();
        auto clip = makeModelObject<CompositionRectangularObject>(container.get());
        clip->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        clip->setContainerTrack(container->trackByNumber(track));
        container->addObjectAndAssignFreeTrackID(clip, TrackAssignment::KeepTrack);
        return clip;
    }

    // Once the clips are in the document.
    void openWindow() {
        processEventsFor(5);
        document.undoManager()->removeAllActions();
        window = std::make_unique<CompositionMainWindow>(document, CompositionMainWindow::Actions{},
                                                         std::make_unique<NoPowerAssertion>());
        document.makeWindowControllers(&window->controller());
        window->resize(1100, 760);
        window->show();
        // A loaded machine may lay the window out late; until then no clip has its place.
        ASSERT_TRUE(processEventsUntil([&] { return !pane().visibleRect().isEmpty(); }));
    }

    SequencerPane& pane() { return *static_cast<SequencerPane*>(window->timelinePane()); }
    QWidget* viewport() { return pane().scrollView().viewport(); }
    VTLClipBaseView* item(const CompositionBaseObject& object) { return pane().scene().clipItem(object); }
    // The middle of an object's body, in the viewport.
    QPointF bodyCentre(const CompositionBaseObject& object) {
        VTLClipBaseContentView* body = item(object)->contentView();
        return pane().scrollView().mapFromScene(body->mapToScene(body->boundingRect().center()));
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = {}) {
        QMouseEvent event(type, at, viewport()->mapToGlobal(at), Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(viewport(), &event);
    }
    void settle() { EXPECT_TRUE(settleTimeline(*pendingRefreshes_)); }

    CompositionDocument document;
    std::unique_ptr<CompositionMainWindow> window;

private:
    std::shared_ptr<CountingRefreshScheduler::Pending> pendingRefreshes_ =
        std::make_shared<CountingRefreshScheduler::Pending>();
};

} // namespace vtl::test
