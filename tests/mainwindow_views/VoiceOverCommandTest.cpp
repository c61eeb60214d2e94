// Record Voice Over… in the composition window, with a stand-in sheet factory: the alert without an
// audio input, the sheet at the playhead, let go when it is done, and deleted before the document
// when the window closes under it.

#include "document/CompositionDocument.h"
#include "mainwindow/PlaybackPowerAssertion.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/VoiceOverSheetRegistry.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoObject.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "support/NoPowerAssertion.h"
#include "support/TimeMoveKeyForTests.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <gtest/gtest.h>

namespace vtl {
namespace voiceover_command_test {

class VoiceOverCommand : public ::testing::Test {
protected:
    VoiceOverCommand() {
        registerVisualObjectClasses();
        auto clip = makeModelObject<CompositionRectangularObject>(document.objectsContainer().get());
        clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        document.objectsContainer()->addObject(clip);
        test::processEventsFor(5);
        document.undoManager()->removeAllActions();
        VoiceOverSheetFactory factory;
        // Read at the time of asking, so a test can take the input away after the window has been
        // built.
        factory.hasAudioInput = [this] { return hasInput; };
        factory.show = [this](QWidget& parent, CompositionDocument& shownDocument, double insertTime,
                              std::function<void()> finished) -> QWidget* {
            EXPECT_EQ(&shownDocument, &document);
            insertTimes.push_back(insertTime);
            // Kept instead of called, so that the test decides when the recording is finished.
            done = std::move(finished);
            // A child of the given parent, so Qt deletes it with that parent at the latest.
            sheet = new QWidget(&parent, Qt::Dialog);
            sheet->show();
            return sheet;
        };
        // Registered before the window is made, as the toolbar test for voice over does as well.
        setVoiceOverSheetFactory(factory);
        window = std::make_unique<CompositionMainWindow>(document, CompositionMainWindow::Actions{},
                                                         std::make_unique<test::NoPowerAssertion>());
        document.makeWindowControllers(&window->controller());
        window->show();
        test::processEventsFor(20);
    }
    // The factory's functions hold a pointer to this fixture, so they are withdrawn before it is
    // gone.
    ~VoiceOverCommand() override {
        window.reset();
        document.setWindow(nullptr);
        setVoiceOverSheetFactory({});
    }

    QAction* action() const { return window->actionFor(WindowCommand::AddAudioAnnotation); }

    // Declared before the window, which refers to it, and so destroyed after it.
    CompositionDocument document;
    std::unique_ptr<CompositionMainWindow> window;
    bool hasInput = true;
    // One entry for each sheet opened, so its size also tells how often the factory was used.
    std::vector<double> insertTimes;
    std::function<void()> done;
    // Turns null when the sheet is deleted, which is how the tests see that the window has let it
    // go.
    QPointer<QWidget> sheet;
};

TEST_F(VoiceOverCommand, TheMenuItemOpensTheSheetAtThePlayheadOnce) {
    ASSERT_NE(action(), nullptr);
    EXPECT_EQ(action()->shortcut(), QKeySequence("Ctrl+Shift+R"));
    window->validateMenuItems();
    EXPECT_TRUE(action()->isEnabled());
    // The playhead is moved before the command runs, and its time must reach the factory unchanged
    // as the insert time.
    window->controller().setCurrentTime(4.5);
    action()->trigger();
    ASSERT_EQ(insertTimes, std::vector<double>{4.5});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(window->voiceOverSheet(), sheet.data());
    // One sheet at a time.
    EXPECT_FALSE(action()->isEnabled());
    // Calls the command directly, past the disabled menu item: the window itself must refuse a
    // second sheet.
    window->addAudioAnnotation();
    EXPECT_EQ(insertTimes.size(), 1u);
    // Done: the window lets it go once the event has been handled.
    done();
    // The window forgets the sheet within the callback, but the widget is deleted only in a later
    // turn of the loop. The callback may be running inside the sheet's own event handler, where
    // deleting it at once would pull it away.
    EXPECT_EQ(window->voiceOverSheet(), nullptr);
    EXPECT_TRUE(test::processEventsUntil([&] { return !sheet; }));
    EXPECT_TRUE(test::processEventsUntil([&] { return action()->isEnabled(); }));
}

TEST_F(VoiceOverCommand, WithoutAnAudioInputAnAlertAndNoSheet) {
    hasInput = false;
    action()->trigger();
    // The input is asked for before the sheet, so the factory's show function was not called.
    EXPECT_TRUE(insertTimes.empty());
    QMessageBox* alert = nullptr;
    test::processEventsUntil([&] {
        // The test holds no pointer to the alert, so it searches the application's top-level
        // windows for a visible message box.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) alert = box;
        return alert != nullptr;
    });
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(alert->text().isEmpty());
    EXPECT_NE(alert->text(), "VOICE_OVER_NODEVICES_TITLE") << "the text comes from the string table";
    // Closed here so that the box is not left open when the fixture takes the window down.
    alert->close();
}

TEST_F(VoiceOverCommand, ClosingTheWindowDeletesTheSheetFirst) {
    action()->trigger();
    ASSERT_TRUE(sheet);
    window->closeDiscardingChanges();
    // No events are processed in between, so the deletion must happen within
    // closeDiscardingChanges() itself.
    EXPECT_FALSE(sheet) << "gone before the document";
}

} // namespace voiceover_command_test
} // namespace vtl
