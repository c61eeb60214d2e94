// A clip's hover action menu on screen: it opens only when the pointer rests on the playhead line,
// with the items the document allows there, and choosing an item runs its command as one undo step
// (or nothing once the clip has gone).

#include "document/DocumentTestSupport.h"
#include "drawing/views/VTLMenu.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UndoManager.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/ClipActionCommands.h"
#include "timeline/views/ClipActionMenuLayer.h"
#include "timeline/views/ClipViewContext.h"
#include "timeline/views/VTLClipBaseContentView.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLSequencerView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QApplication>
#include <QGraphicsView>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// A picture from 2 to 5 s at 60 px/s with the playhead at 3 s: the line lies 60 px into the body.
class ClipActionMenuViewTest : public ::testing::Test {
protected:
    // The member initialisers have already run when this body starts, so the scene, view, layer
    // and commands exist and only need connecting.
    ClipActionMenuViewTest() {
        registerVisualObjectClasses();
        document.setWindow(&window);
        object = makeModelObject<CompositionRectangularObject>(document.objectsContainer().get());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 5);
        object->setName("Title");
        document.objectsContainer()->addObject(object);
        window.editing.setCurrentTime(3);
        // At 60 px/s, the playhead at 3 s on a clip starting at 2 s gives (3 - 2) * 60 = 60, the x
        // the tests aim at. The second callback counts inspector commits.
        ClipViewContext context{[] { return 60.0; }, [this] { ++inspectorCommits; }};
        context.actionMenuLayer = layer;
        scene.setClipViewContext(context);
        scene.setSceneRect(0, 0, 600, 300);
        scene.addClip(object);
        clip = scene.clipItem(*object);
        clip->setFrame(Rect(110, 2, 200, 102));
        // With no frame or scroll bars, and a 600 by 300 view aligned top left on a scene rect of
        // the same size, one scene unit is one view pixel. The 3 px and 4 px cases depend on that.
        view.setFrameStyle(0);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(600, 300);
        view.show();
        test::processEventsFor(20);
        // Drops whatever the setup registered, so that undo counts in the tests start from zero.
        document.undoManager()->removeAllActions();
    }
    // Runs before any member is destroyed, so the clip items go while the view, layer and commands
    // still exist. The window is declared after the document and dies before it, hence the
    // detaching.
    ~ClipActionMenuViewTest() override {
        scene.clear();
        document.setWindow(nullptr);
    }

    VTLClipBaseContentView& body() { return *clip->contentView(); }
    // Rests the pointer at a body point until the menu's delay has run out.
    void restAt(QPointF local) {
        // Maps body to scene to viewport, because the event is sent to the viewport, as a real
        // hover would be. No button is held.
        const QPoint at = view.mapFromScene(body().mapToScene(local));
        QMouseEvent event(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
        // The condition also holds when no menu is pending, so this works for points where none
        // should open.
        EXPECT_TRUE(test::processEventsUntil([&] { return !body().menuShowingIsPending(); }));
    }
    // Gives an empty list when no menu is open.
    std::vector<std::string> shownTitles() {
        std::vector<std::string> titles;
        if (VTLMenu* menu = body().currentActionMenu())
            for (const auto& item : menu->menuItems())
                titles.push_back(item->title());
        return titles;
    }
    // Needs an open menu, since the pointer is not checked here; callers assert that first. A
    // missing title throws, which fails the test instead of returning a dangling reference.
    VTLMenuItem& itemTitled(const std::string& key) {
        for (const auto& item : body().currentActionMenu()->menuItems())
            if (item->title() == localizedString(key)) return *item;
        throw std::runtime_error("no item " + key);
    }

    CompositionDocument document;
    test::FakeDocumentWindow window;
    // Declared after the document and window because it is built from references to both.
    ClipActionCommands commands{document, window.editing};
    VTLSequencerView scene;
    QGraphicsView view{&scene};
    // The callbacks read the commands and the current time on each call, so they follow later
    // changes to the editing state.
    ClipActionMenuLayer* layer = new ClipActionMenuLayer(
        view, {[this] { return &commands; }, [this] { return window.editing.currentTime(); }});
    std::shared_ptr<CompositionRectangularObject> object;
    VTLClipBaseView* clip = nullptr;
    int inspectorCommits = 0;
};

TEST_F(ClipActionMenuViewTest, OpensOnlyWhenThePointerRestsOnThePlayheadLine) {
    const struct Case {
        const char* what;
        double x;
        bool playing;
        bool shows;
    } cases[] = {
        {"on the line", 60, false, true},
        {"3 px beside it", 63, false, true},
        {"4 px beside it", 64, false, false},
        {"far from it", 150, false, false},
        {"on the line while playing", 60, true, false},
    };
    for (const Case& c : cases) {
        body().setIsPlaying(c.playing);
        restAt(QPointF(c.x, 28));
        EXPECT_EQ(body().currentActionMenu() != nullptr, c.shows) << c.what;
        EXPECT_EQ(layer->isVisible(), c.shows) << c.what;
        // All rows share one fixture, so each must close its menu, stop playing and wait for the
        // layer to hide before the next.
        body().hideActionMenu();
        body().setIsPlaying(false);
        EXPECT_TRUE(test::processEventsUntil([&] { return !layer->isVisible(); })) << c.what;
    }
}

TEST_F(ClipActionMenuViewTest, ShowsTheDocumentsItemsAndCommitsTheInspectorFirst) {
    restAt(QPointF(60, 28));
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{localizedString("_ActionMenu_Cut"),
                                                       localizedString("_ActionMenu_AddAnimationMarker")}));
    // One opening makes exactly one commit.
    EXPECT_EQ(inspectorCommits, 1);
    VTLMenu* menu = body().currentActionMenu();
    ASSERT_TRUE(menu && menu->menuView());
    // Opening to the right of the playhead, in the layer, which takes the pointer only there.
    EXPECT_EQ(menu->origin(), VTLMenuOrigin::PointerLeft);
    EXPECT_EQ(menu->menuView()->parentWidget(), layer);
    const QPoint line = view.mapFromScene(body().mapToScene(QPointF(60, 28)));
    EXPECT_GT(menu->menuView()->geometry().center().x(), line.x() + 20);
    // A point 20 px left of the line lies outside the mask, so the pointer still reaches the clip
    // there.
    EXPECT_FALSE(layer->mask().contains(QPoint(line.x() - 20, line.y())));

    // Resting again while it is open opens no second menu.
    restAt(QPointF(61, 28));
    // Comparing pointers shows that the same menu stayed, not that an equal one replaced it.
    EXPECT_EQ(body().currentActionMenu(), menu);

    // Scrolling takes it away.
    body().setVisibleRect(QRectF(-40, -20, 600, 300));
    // No events are processed in between, so the menu must go within the call itself.
    EXPECT_EQ(body().currentActionMenu(), nullptr);
}

TEST_F(ClipActionMenuViewTest, ChoosingAnItemIsOneUndoStepAndClosesTheMenu) {
    restAt(QPointF(60, 28));
    ASSERT_NE(body().currentActionMenu(), nullptr);
    itemTitled("_ActionMenu_AddAnimationMarker").performAction();
    // Waits for the new state, a closed undo group and the menu's disappearance together, as the
    // step count is only meaningful once the group has ended.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return !object->states().empty() && document.undoManager()->groupingLevel() == 0 &&
               body().currentActionMenu() == nullptr;
    }));
    // The wait only asks for at least one state; this pins it to exactly one.
    EXPECT_EQ(object->states().size(), 1u);
    EXPECT_EQ(document.undoManager()->undoStepCount(), 1u);
    EXPECT_EQ(body().currentActionMenu(), nullptr);
    document.undoManager()->undo();
    EXPECT_TRUE(object->states().empty());
}

TEST_F(ClipActionMenuViewTest, AnItemWhoseClipWentDoesNothing) {
    restAt(QPointF(60, 28));
    ASSERT_NE(body().currentActionMenu(), nullptr);
    VTLMenu* menu = body().currentActionMenu();
    // Holding a shared pointer keeps the item usable even if removing the clip closes its menu.
    const std::shared_ptr<VTLMenuItem> cut = menu->menuItems().front();
    const std::size_t objects = document.objectsContainer()->allObjects().size();
    document.objectsContainer()->removeObject(object.get());
    // Clears any undo step left by the removal, so that canUndo below reflects the item's action
    // alone.
    document.undoManager()->removeAllActions();
    cut->performAction();
    // Nothing is expected to happen, so there is no condition to wait for; this just gives a
    // deferred command time to run.
    test::processEventsFor(20);
    EXPECT_EQ(document.objectsContainer()->allObjects().size(), objects - 1);
    EXPECT_FALSE(document.undoManager()->canUndo());
}

} // namespace
} // namespace vtl
