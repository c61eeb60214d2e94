// The transport bar's editing buttons, the menus and the toolbar offer the same commands for the
// same selection, and the bar's buttons do what the menu items do.

#include "document/CompositionDocument.h"
#include "document/CompositionDocumentController.h"
#include "mainwindow/MainWindowToolbar.h"
#include "mainwindow/PlaybackPowerAssertion.h"
#include "mainwindow/views/CompositionControllerBar.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/CompositionToolbar.h"
#include "mainwindow/views/PreviewPaneRegistry.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionRectangularState.h"
#include "model/MediaTrackCapability.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionTransition.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ToolbarItem.h"
#include "support/NoPowerAssertion.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace vtl {
namespace {

// Two pictures one after the other with a transition between them, a sound under the first, and a
// chapter mark, in a shown window.
class CommandEnabling : public ::testing::Test {
protected:
    // Builds the whole document before the window, so the window opens on finished content. The
    // classes are registered before the first object is made, and the history is emptied last, so
    // that no test can undo the fixture itself.
    CommandEnabling() {
        registerVisualObjectClasses();
        CompositionObjectsContainer* container = document.objectsContainer().get();
        // The pictures meet at 10: the first covers 0 to 10 and the second 10 to 20. The
        // transition joins them there, and the tests' times 5 and 15 fall inside one picture each.
        first = add<CompositionRectangularObject>(0, 10);
        second = add<CompositionRectangularObject>(10, 20);
        sound = add<CompositionAudioTrackObject>(0, 10);
        transition = CompositionTransition::transitionWithObjects(first, second, container);
        container->addObject(transition);
        // The keyframe belongs to the first picture, one second in. Selecting it is therefore
        // expected to allow splitting and animation toggling, as selecting that picture does.
        keyframe = makeModelObject<CompositionRectangularState>(first.get());
        keyframe->setTime(1);
        first->addNewState(keyframe);
        mark = container->createChapterMarkAtTime(3);
        // The queued work runs before the history is emptied. A step still open at that moment
        // would otherwise land in the emptied history, and a test that undoes until nothing is
        // left would take the fixture's objects away.
        test::processEventsFor(5);
        document.undoManager()->removeAllActions();
        window = std::make_unique<CompositionMainWindow>(document, CompositionMainWindow::Actions{},
                                                         std::make_unique<test::NoPowerAssertion>());
        // Gives the document the window's controller; the destructor takes the link back with
        // setWindow(nullptr).
        document.makeWindowControllers(&window->controller());
        window->show();
        // A shortcut reaches only the active window.
        window->activateWindow();
        // The outcome of this wait is not checked here. Where the window does not become active,
        // it is the shortcut test that fails.
        test::processEventsUntil([&] { return window->isActiveWindow(); });
    }
    // The window was built on a reference to the document, so it goes first, and the document then
    // forgets it before being destroyed itself.
    ~CommandEnabling() override {
        window.reset();
        document.setWindow(nullptr);
    }
    // Adds an object spanning the given times and returns shared ownership of it, so a test can
    // still name the object after a command has removed it from the container.
    template <typename T> std::shared_ptr<T> add(double start, double end) {
        auto object = makeModelObject<T>(document.objectsContainer().get());
        // The times are set before the object is added, so the container receives it with its
        // final span.
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        // A clip of media shows the whole of it.
        if (MediaTrackCapability* media = object->asMediaTrack()) media->setMovieEndTime(end - start);
        document.objectsContainer()->addObject(object);
        return object;
    }
    CompositionMainWindowController& controller() { return window->controller(); }
    CompositionControllerBar& bar() { return *window->controllerBar(); }
    EditingState& editing() { return controller().editingState(); }
    // Validates before reading, so the answer fits the selection and playhead of this moment. A
    // command that has no action counts as disabled.
    bool menuEnabled(WindowCommand command) {
        window->validateMenuItems();
        QAction* action = window->actionFor(command);
        return action && action->isEnabled();
    }
    // Reads the toolbar's widget for the identifier after the same validation as menuEnabled. An
    // identifier without a widget counts as disabled.
    bool toolbarEnabled(const char* identifier) {
        window->validateMenuItems();
        QWidget* item = window->compositionToolbar()->viewForItem(identifier);
        return item && item->isEnabled();
    }

    // Declared before the window, so that even the default order of destruction would take the
    // window down first.
    CompositionDocument document;
    // Shared with the container. Deleting or removing an object in a test leaves these pointers
    // valid, which the checks with sound.get() rely on.
    std::shared_ptr<CompositionRectangularObject> first, second;
    std::shared_ptr<CompositionAudioTrackObject> sound;
    std::shared_ptr<CompositionBaseObject> transition;
    std::shared_ptr<CompositionRectangularState> keyframe;
    std::shared_ptr<CompositionChapterMark> mark;
    std::unique_ptr<CompositionMainWindow> window;
};

// Compares the menu item and the bar's button with one expected value per command, so the two must
// agree with each other as well as with the table.
TEST_F(CommandEnabling, TheBarsEditingButtonsAgreeWithTheMenusForEverySelection) {
    // The playhead is set to `time` before `select` runs. The lambdas hold references to the
    // fixture, so the selection is made when the row's turn comes and not when the table is built.
    struct Row {
        const char* selection;
        double time;
        std::function<void()> select;
        bool canDelete, canSplit, canToggleAnimations;
    };
    // The first picture covers 0 to 10, so a playhead at 5 can split it and one at 15 cannot,
    // although 15 lies inside the second picture. At 0.1 the playhead is already past the start,
    // yet splitting is still refused that close to the edge. The sound can be split but has no
    // animations to toggle, and the transition alone allows none of the three commands.
    const Row rows[] = {
        {"nothing", 5, [] {}, false, false, false},
        {"a picture, playhead inside", 5, [&] { editing().setSelectedObjects({first}); }, true, true, true},
        {"a picture, playhead at its start", 0.1, [&] { editing().setSelectedObjects({first}); }, true, false,
         true},
        {"a picture, playhead outside it", 15, [&] { editing().setSelectedObjects({first}); }, true, false,
         true},
        {"a sound", 5, [&] { editing().setSelectedObjects({sound}); }, true, true, false},
        {"the transition alone", 10, [&] { editing().setSelectedObjects({transition}); }, false, false,
         false},
        {"a chapter mark", 5, [&] { editing().setSelectedChaptermarks({mark}); }, true, false, false},
        {"a keyframe", 5, [&] { editing().setSelectedState(keyframe); }, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selection);
        // Objects, chapter marks and keyframes are selected through different setters, so
        // everything is cleared first. The "nothing" row also depends on this, as its own step is
        // empty.
        editing().deselectEverything();
        controller().setCurrentTime(row.time);
        row.select();
        test::processEventsFor(5);
        // Pairs each command with its button and the row's expected value, so one loop can check
        // all three.
        const struct {
            WindowCommand command;
            QPushButton* button;
            bool enabled;
        } commands[] = {
            {WindowCommand::Delete, bar().deleteButton(), row.canDelete},
            {WindowCommand::Split, bar().splitButton(), row.canSplit},
            {WindowCommand::ToggleAnimations, bar().enableAnimationsButton(), row.canToggleAnimations},
        };
        for (const auto& c : commands) {
            SCOPED_TRACE(static_cast<int>(c.command));
            // The menu is asked first, and that call validates the items. The button is then read
            // as it stands.
            EXPECT_EQ(menuEnabled(c.command), c.enabled);
            EXPECT_EQ(c.button->isEnabled(), c.enabled);
        }
    }
}

// Clicks the real buttons and checks the document rather than the buttons alone: the animations
// are toggled twice, the first picture is split, and the sound is deleted.
TEST_F(CommandEnabling, TheBarsButtonsRunTheCommands) {
    controller().setCurrentTime(5);
    editing().setSelectedObjects({first});
    test::processEventsFor(5);
    // The starting state is read rather than assumed, so the toggling below works from either one.
    const bool animated = first->isAnimationEnabled();
    EXPECT_EQ(bar().enableAnimationsButton()->isChecked(), animated)
        << "the button shows the selection's state";
    // The first click must give the opposite state and the second the original one. The picture
    // thus reaches the split below as it started, and the button's check mark has to follow it
    // both times.
    for (bool expected : {!animated, animated}) {
        bar().enableAnimationsButton()->click();
        EXPECT_EQ(first->isAnimationEnabled(), expected);
        EXPECT_EQ(bar().enableAnimationsButton()->isChecked(), expected);
    }

    // The playhead is still at 5, inside the selected picture's 0 to 10, so the split replaces one
    // object's span with two and the container holds exactly one object more.
    const std::size_t before = document.objectsContainer()->allObjects().size();
    bar().splitButton()->click();
    EXPECT_EQ(document.objectsContainer()->allObjects().size(), before + 1) << "the picture became two";

    // Replaces whatever the split left selected, so the delete below concerns the sound alone.
    editing().setSelectedObjects({sound});
    test::processEventsFor(5);
    bar().deleteButton()->click();
    // The pointer serves as a key for the lookup and is still valid, because the fixture shares
    // ownership of the sound.
    EXPECT_FALSE(document.objectsContainer()->containsObject(sound.get()));
    EXPECT_FALSE(bar().deleteButton()->isEnabled()) << "nothing is left selected";
}

// Starts from a state in which all three buttons are enabled: a picture is selected and the
// playhead is inside it. Playing must disable them, and stopping must bring them back without a
// new selection.
TEST_F(CommandEnabling, WhilePlayingTheEditingButtonsWaitAndComeBackAfterwards) {
    controller().setCurrentTime(5);
    editing().setSelectedObjects({first});
    test::processEventsFor(5);
    // No events are processed between here and the checks, so the buttons have to change within
    // startPlay() and stopPlay() themselves. The playhead also gets no turn of the loop in which
    // to leave the picture.
    controller().startPlay();
    ASSERT_TRUE(controller().isPlaying());
    for (QPushButton* button : {bar().deleteButton(), bar().splitButton(), bar().enableAnimationsButton()})
        EXPECT_FALSE(button->isEnabled());
    controller().stopPlay();
    for (QPushButton* button : {bar().deleteButton(), bar().splitButton(), bar().enableAnimationsButton()})
        EXPECT_TRUE(button->isEnabled());
}

// A shortcut acts only through an enabled item, and no menu is opened before it: the items must
// already follow the selection and the playhead.
TEST_F(CommandEnabling, ShortcutsActOnASelectionMadeWithoutOpeningAMenu) {
    // `prepare` brings the window into the state under test, and `done` is polled after the key
    // press until the command has taken effect.
    struct Row {
        const char* what;
        std::function<void()> prepare;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool()> done;
    };
    // Counted once for all rows. Each row undoes its split, so the next one starts from this
    // number again.
    const std::size_t objects = document.objectsContainer()->allObjects().size();
    auto oneMore = [&] { return document.objectsContainer()->allObjects().size() == objects + 1; };
    const Row rows[] = {
        {"split, the picture selected with the playhead inside",
         [&] {
             controller().setCurrentTime(5);
             editing().setSelectedObjects({first});
         },
         Qt::Key_B, Qt::ControlModifier, oneMore},
        {"split, the playhead moved into the selected picture",
         [&] {
             // At 15 the playhead is outside the picture, so selecting it does not yet allow a
             // split. Only the move to 5 does, and the item must notice that move although the
             // selection stays the same.
             controller().setCurrentTime(15);
             editing().setSelectedObjects({first});
             controller().setCurrentTime(5);
         },
         Qt::Key_B, Qt::ControlModifier, oneMore},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        editing().deselectEverything();
        // The items as a menu left them with nothing selected.
        window->validateMenuItems();
        // From here to the key press the test calls no validation, so an item that does not follow
        // the change by itself stays disabled and its shortcut does nothing.
        row.prepare();
        test::processEventsFor(5);
        // The key goes where a user's typing would go, to the focused widget, or to the window
        // itself if nothing has the focus.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window.get(), row.key, row.modifiers);
        EXPECT_TRUE(test::processEventsUntil(row.done));
        // The constructor left the history empty, so undoing until nothing is left removes exactly
        // what the row did and restores the object count for the next row.
        while (document.undoManager()->canUndo())
            document.undoManager()->undo();
        test::processEventsFor(5);
    }
}

// The two are meant to differ for a picture and for no selection: the menu item stays enabled
// while the toolbar button does not.
TEST_F(CommandEnabling, TheAudioEffectsMenuItemAgreesWithTheToolbarButton) {
    struct Row {
        const char* selection;
        std::function<void()> select;
        bool menu, toolbar;
    };
    // The menu offers the effects whenever there is a sound to give them to (with nothing selected
    // they go to every clip); the toolbar button follows the selection.
    const Row rows[] = {
        {"a sound", [&] { editing().setSelectedObjects({sound}); }, true, true},
        {"a picture", [&] { editing().setSelectedObjects({first}); }, true, false},
        {"nothing", [] {}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selection);
        // The "nothing" row has an empty step, so without this it would still have the picture of
        // the row before it selected.
        editing().deselectEverything();
        row.select();
        test::processEventsFor(5);
        EXPECT_EQ(menuEnabled(WindowCommand::ShowAudioEffects), row.menu);
        EXPECT_EQ(toolbarEnabled(toolbar::audioEffects), row.toolbar);
    }
    // With the document's one sound gone, the menu item has nothing left to act on and must be
    // disabled, whatever is selected.
    document.objectsContainer()->removeObject(sound.get());
    test::processEventsFor(5);
    EXPECT_FALSE(menuEnabled(WindowCommand::ShowAudioEffects)) << "no sound is left";
}

// A preview pane that only keeps whether its helper lines show.
class HelperLinesPane : public PreviewPane {
public:
    // The widget is a member, so the pane owns it. Qt parents delete their children, so the pane
    // has to be destroyed before any parent its widget is given.
    QWidget* widget() override { return &widget_; }
    void setDocument(CompositionDocument*) override {}
    void installObservers() override {}
    void removeAllBindings() override {}
    void contentViewDidAddToSuperView() override {}
    void updatePreviewView() override {}
    double zoomFactor() const override { return 0; }
    void setZoomFactor(double) override {}
    void redoZoomAfterBackingScalingChanged() override {}
    Size actualCanvasPixelSize() const override { return Size{0, 0}; }
    Point canvasOffsetInDisplayCoordinates() const override { return Point{0, 0}; }
    void setDisplayAndDragMode(int) override {}
    void setCurrentlyEditingEffectName(const std::string&) override {}
    std::vector<double> horizontalGuides() const override { return {}; }
    void setHorizontalGuides(const std::vector<double>&) override {}
    std::vector<double> verticalGuides() const override { return {}; }
    void setVerticalGuides(const std::vector<double>&) override {}
    bool helperLinesShowing() const override { return showing; }
    void setHelperLinesShowing(bool show) override { showing = show; }
    // Starts as true, the first value the test's loop expects, and is public so the test can
    // compare it with the menu item directly.
    bool showing = true;

private:
    QWidget widget_;
};

// Installs a factory so that the window builds a HelperLinesPane, then triggers the menu item and
// compares its check mark with the pane's own flag.
TEST(ShowGuides, TheItemIsOfferedTogglesTheHelperLinesAndIsCheckedWhileTheyShow) {
    registerVisualObjectClasses();
    // Borrowed from the window, which owns the pane. It is valid until the window is destroyed at
    // the end of the inner block.
    HelperLinesPane* pane = nullptr;
    setPreviewPaneFactory([&pane](PreviewPaneHost&) {
        auto made = std::make_unique<HelperLinesPane>();
        pane = made.get();
        return made;
    });
    {
        // The inner block ends the window and the document while the factory is still installed.
        CompositionDocument document;
        auto made = std::make_unique<CompositionMainWindow>(document, CompositionMainWindow::Actions{},
                                                            std::make_unique<test::NoPowerAssertion>());
        CompositionMainWindow& window = *made;
        document.makeWindowControllers(&window.controller());
        ASSERT_NE(pane, nullptr);
        QAction* guides = window.actionFor(WindowCommand::ToggleGuideVisibility);
        ASSERT_NE(guides, nullptr);
        // Each pass checks first and triggers afterwards, so a pass sees what the previous trigger
        // did: true at the start, false after one trigger, true again after two.
        for (bool showing : {true, false, true}) {
            SCOPED_TRACE(showing);
            // A checkable action flips its own mark when triggered. Validating before reading
            // makes sure the mark follows the pane's state and not just the number of triggers.
            window.validateMenuItems();
            EXPECT_TRUE(guides->isEnabled());
            EXPECT_TRUE(guides->isCheckable());
            EXPECT_EQ(guides->isChecked(), showing);
            EXPECT_EQ(pane->showing, showing);
            guides->trigger();
        }
        // Same order as in the fixture's destructor: the window first, then the document's link to
        // it.
        made.reset();
        document.setWindow(nullptr);
    }
    // The factory holds a reference to the local `pane`, so it must be gone before this function
    // returns.
    setPreviewPaneFactory(nullptr);
}

// Counts how often the window asks its toolbar items whether they are enabled.
class CountingToolbarItem : public ToolbarItem {
public:
    CountingToolbarItem()
        : ToolbarItem("countsValidations") {}
    // Counts and does nothing else, so the item itself is not changed by being asked.
    void validate() override { ++validations; }
    int validations = 0;
};

// `count` pictures one after the other, all selected, in a shown window whose toolbar counts its
// validations.
struct EverythingSelected {
    // Each picture lasts 4 s and starts 5 s after the one before it: 0 to 4, 5 to 9, 10 to 14. The
    // free second lets the test move them one by one by 1 s without overlap: the first becomes 1
    // to 5 while the second still starts at 5.
    explicit EverythingSelected(std::size_t count) {
        registerVisualObjectClasses();
        CompositionObjectsContainer& container = *document.objectsContainer();
        for (std::size_t i = 0; i < count; ++i) {
            auto object = makeModelObject<CompositionRectangularObject>(&container);
            object->setStartTimeEndTime(vtl::test::timeMoveKey(), double(i) * 5, double(i) * 5 + 4);
            container.addObject(object);
            objects.push_back(object);
        }
        // As in the fixture above, queued work runs before the history is emptied, so that the
        // first undo of a test reverts the test's own step.
        test::processEventsFor(5);
        document.undoManager()->removeAllActions();
        window = std::make_unique<CompositionMainWindow>(document, CompositionMainWindow::Actions{},
                                                         std::make_unique<test::NoPowerAssertion>());
        document.makeWindowControllers(&window->controller());
        // The toolbar takes over the item, so a plain pointer is kept to read the count. It must
        // not be used once the window is gone.
        auto made = std::make_unique<CountingToolbarItem>();
        counter = made.get();
        window->compositionToolbar()->toolbar()->insertItem(std::move(made));
        window->show();
        // Selecting makes the window validate too. The events processed next let that settle
        // before a test takes its first count.
        window->controller().editingState().setSelectedObjects(objects);
        test::processEventsFor(5);
    }
    ~EverythingSelected() {
        window.reset();
        document.setWindow(nullptr);
    }

    CompositionDocument document;
    ObjectList objects;
    std::unique_ptr<CompositionMainWindow> window;
    CountingToolbarItem* counter = nullptr;
};

// Runs the same three steps with 1 picture and with 40 and requires equal counts, so that the cost
// of validation does not grow with the number of objects a step changes.
TEST(ItemValidation, AStepChangingManyObjectsValidatesTheItemsAsOftenAsOneChangingOne) {
    // The scene is passed in rather than captured, so the same steps can run on both scenes.
    struct Step {
        const char* what;
        std::function<void(EverythingSelected&)> take;
    };
    const Step steps[] = {
        {"a move of the selection in one group, as a gesture's transaction makes it",
         [](EverythingSelected& scene) {
             // The group turns the separate moves into one undo step. The name is set before the
             // group closes, so that it belongs to this group.
             UndoManager& manager = *scene.document.undoManager();
             manager.beginUndoGrouping();
             for (const auto& object : scene.objects)
                 object->setStartTimeEndTime(vtl::test::timeMoveKey(), object->startTime() + 1,
                                             object->endTime() + 1);
             manager.setActionName("Move");
             manager.endUndoGrouping();
         }},
        {"its undo", [](EverythingSelected& scene) { scene.document.undoManager()->undo(); }},
        {"its redo", [](EverythingSelected& scene) { scene.document.undoManager()->redo(); }},
    };
    // Holds the counts of the scene with one picture. That scene has to come first, since looking
    // up a step not yet stored would yield 0 and the larger scene would be compared with that.
    std::map<std::string, int> ofOne;
    for (const std::size_t count : {std::size_t(1), std::size_t(40)}) {
        SCOPED_TRACE(count);
        EverythingSelected scene(count);
        // The order matters: the undo needs the move before it, and the redo needs the undo.
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            // Selecting, showing and the earlier steps have validated items as well, so what
            // matters is the difference and not the total.
            const int before = scene.counter->validations;
            step.take(scene);
            // Counted as the step is taken: what the window queues for later comes once either way.
            const int validations = scene.counter->validations - before;
            // Without this bound, two scenes that never validated anything would agree at 0 and
            // pass.
            EXPECT_GE(validations, 1) << "the items follow the step";
            if (count == 1)
                ofOne[step.what] = validations;
            else
                EXPECT_EQ(validations, ofOne[step.what]);
            // Work queued by this step runs now, so its validations are not counted towards the
            // next step.
            test::processEventsFor(5);
        }
        // For 40 pictures the last one started at 39 × 5 = 195. Move, undo and redo add up to a
        // single move, so it is now at 196; the single picture goes from 0 to 1.
        EXPECT_DOUBLE_EQ(scene.objects.back()->startTime(), double(count - 1) * 5 + 1) << "redone";
        // After the redo, the move can be undone again and no step is left to redo.
        EXPECT_TRUE(scene.window->actionFor(WindowCommand::Undo)->isEnabled());
        EXPECT_FALSE(scene.window->actionFor(WindowCommand::Redo)->isEnabled());
    }
}

} // namespace
} // namespace vtl
