#pragma once
// A composition window controller at 2 s over a 640 × 360 canvas with a dark gradient and two
// coloured shapes from 0 to 10 s, whose popover manager shows contents in plain top-level widgets;
// for the effect and animation popovers' view tests.

#include "HostingPresenter.h"
#include "library/views/LibraryEffectPopovers.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/support/ModelFixture.h"
#include "objects/CompositionShapeObject.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/imaging/FilterRegistry.h"
#include "render/FilterCatalog.h"
#include "support/TimeMoveKeyForTests.h"

#include <QApplication>
#include <functional>

namespace vtl::test {

class EffectPopoverFixture : public ModelFixture {
protected:
    EffectPopoverFixture() {
        registerBuiltinFilters();
        installFilterDescriptionCatalog(FilterCatalog::standard());
        registerLibraryEffectPopovers();
        container()->setCanvasSize({640, 360});
        container()->setBackgroundKind(BackgroundKind::LinearGradient);
        container()->setBackgroundColor1(RGBAColor{0.1, 0.2, 0.4, 1});
        container()->setBackgroundColor2(RGBAColor{0.5, 0.3, 0.2, 1});
        red = shape(Rect(100, 100, 200, 120), RGBAColor{0.9, 0.1, 0.1, 1});
        green = shape(Rect(360, 160, 120, 120), RGBAColor{0.1, 0.8, 0.2, 1});
        settle();
        controller.setDocument(&document);
        controller.popovers().setPresenter(&presenter);
        controller.setCurrentTime(2);
    }
    ~EffectPopoverFixture() override {
        controller.popovers().closeCurrentPopover();
        controller.popovers().setPresenter(nullptr);
        controller.setDocument(nullptr);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<CompositionShapeObject> shape(const Rect& rect, const RGBAColor& colour) {
        auto made = makeModelObject<CompositionShapeObject>(container());
        made->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        made->setRect(rect, 0);
        made->setColor(colour, 0);
        container()->addObject(made);
        return made;
    }
    void select(const ObjectList& objects) {
        controller.setSelectedObjects(objects, false, SelectionScope::DeselectEverythingElse);
    }
    template <class Controller> Controller* open(const char* className) {
        if (!controller.popovers().showPopover(className, nullptr, PopoverEdge::MaxY)) return nullptr;
        // Item views lay their rows out on the next pass.
        QApplication::processEvents();
        return dynamic_cast<Controller*>(controller.popovers().currentController());
    }
    // Runs Qt's events and the main queue until the condition holds.
    static bool waitUntil(const std::function<bool()>& condition, double seconds = 30) {
        return runMainLoopUntil(
            [&] {
                QApplication::processEvents();
                return condition();
            },
            seconds);
    }

    HostingPresenter presenter;
    CompositionMainWindowController controller;
    std::shared_ptr<CompositionShapeObject> red, green;
};

} // namespace vtl::test
