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
#include "support/NoPowerAssertion.h"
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

namespace vtl::test {

class TimelineWindowFixture : public ::testing::Test {
protected:
    TimelineWindowFixture() {
        registerVisualObjectClasses();
        setTimelinePaneFactory(SequencerPane::factory());
    }
    ~TimelineWindowFixture() override {
        window.reset();
        document.setWindow(nullptr);
        setTimelinePaneFactory(nullptr);
    }

    std::shared_ptr<CompositionRectangularObject> addClip(double start, double end, int32_t track) {
        auto container = document.objectsContainer();
        auto clip = makeModelObject<CompositionRectangularObject>(container.get());
        clip->setStartTimeEndTime(start, end);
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
        processEventsFor(30);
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
    void settle() { processEventsFor(20); }

    CompositionDocument document;
    std::unique_ptr<CompositionMainWindow> window;

private:
};

} // namespace vtl::test
