/*
 * Drives main windows with real Qt events and checks how keys, playback, menus, undo, closing and
 * the opening of files behave. The fixture's tests share one activated window on a 10 s document,
 * while the window-life tests put a CompositionWindows over a document controller and watch
 * documents and windows come and go together. Much of the work finishes on a later turn of the
 * event loop, so such tests act, poll with processEventsUntil and then check. A window has to go
 * before its document, and a preview pane factory installed by a test is cleared before that test
 * returns.
 */
#include "document/CompositionDocument.h"
#include "document/CompositionDocumentController.h"
#include "drawing/views/VTLMenu.h"
#include "mainwindow/PlaybackPowerAssertion.h"
#include "mainwindow/views/CompositionControllerBar.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/CompositionTimeDisplay.h"
#include "mainwindow/views/CompositionWindows.h"
#include "mainwindow/views/PreviewPaneRegistry.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/View.h"
#include "support/HugeCompositions.h"
#include "support/NoPowerAssertion.h"
#include "support/TimeMoveKeyForTests.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// A document 10 s long in a shown window.
class CompositionWindowTest : public ::testing::Test {
protected:
    // The clip from 0 to 10 is what gives the document its length, which the clock test counts
    // back from. The history is emptied after the queued work has run, so undo starts out
    // disabled.
    CompositionWindowTest() {
        registerVisualObjectClasses();
        clip = makeModelObject<CompositionRectangularObject>(document.objectsContainer().get());
        clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        document.objectsContainer()->addObject(clip);
        test::processEventsFor(5);
        document.undoManager()->removeAllActions();
        window = std::make_unique<CompositionMainWindow>(document, CompositionMainWindow::Actions{},
                                                         std::make_unique<test::NoPowerAssertion>());
        document.makeWindowControllers(&window->controller());
        window->show();
        window->activateWindow();
        // Qt reports no focus widget while none of the application's windows is active, and the
        // key and focus tests depend on one.
        test::processEventsUntil([&] { return window->isActiveWindow(); });
    }
    // The window refers to the document, so it is destroyed first, and the document then drops its
    // link to it.
    ~CompositionWindowTest() override {
        window.reset();
        document.setWindow(nullptr);
    }
    CompositionMainWindowController& controller() { return window->controller(); }
    CompositionControllerBar& bar() { return *window->controllerBar(); }

    // Declared before the window, so that it also outlives the window in the default order of
    // destruction.
    CompositionDocument document;
    std::shared_ptr<CompositionRectangularObject> clip;
    std::unique_ptr<CompositionMainWindow> window;
};

// Checks the arrow keys by calling the window's event filter directly, where the result tells
// whether the key was consumed, and the space by sending real key clicks.
TEST_F(CompositionWindowTest, SpaceLeftAndRightGoToTheControllerWhereverTheFocusIs) {
    // A focused push button normally takes the space as a click, which makes it the hard case for
    // the window's own use of that key.
    bar().stepForwardButton()->setFocus();
    ASSERT_TRUE(
        test::processEventsUntil([&] { return QApplication::focusWidget() == bar().stepForwardButton(); }));
    struct Case {
        const char* what;
        Qt::Key key;
        bool consumed;
    };
    for (const Case& c : {Case{"up", Qt::Key_Up, false}, Case{"down", Qt::Key_Down, false},
                          Case{"right", Qt::Key_Right, true}, Case{"left", Qt::Key_Left, true}}) {
        SCOPED_TRACE(c.what);
        // Fetched again for each key, since handling the previous one may have moved the focus.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        // The call goes through QObject, where eventFilter is public. A result of true means the
        // window kept the key, and false that it goes on to the focused widget.
        EXPECT_EQ(static_cast<QObject*>(window.get())->eventFilter(focus, &press), c.consumed);
    }
    // A focused button does not take the space: the window plays, and the button is not clicked.
    int clicks = 0;
    // Counts the real clicks of the focused button, so a space that both started playback and
    // pressed the button would be noticed.
    QObject::connect(bar().stepForwardButton(), &QPushButton::clicked, [&] { ++clicks; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(controller().isPlaying());
    EXPECT_EQ(clicks, 0);
    // The second space has to stop what the first one started, which shows that the key toggles
    // playback.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(controller().isPlaying());
}

// The counterpart of the test above: with a text field focused, the space is text and must not
// start playback.
TEST_F(CompositionWindowTest, TextFieldsKeepTheirKeys) {
    // The central widget is the field's parent and deletes it together with the window.
    auto* field = new QLineEdit(window->centralWidget());
    field->show();
    field->setFocus();
    ASSERT_TRUE(test::processEventsUntil([&] { return QApplication::focusWidget() == field; }));
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_FALSE(controller().isPlaying());
    EXPECT_EQ(field->text(), " ");
}

// Return must do two things in order: the field commits its text, and then the focus goes back to
// the view that had it before the field.
TEST_F(CompositionWindowTest, ReturnInATextFieldHandsTheKeysBackToTheViewThatHadThem) {
    auto* field = new QLineEdit(window->centralWidget());
    field->show();
    QWidget* before = bar().stepForwardButton();
    // The button is focused first, and the focus is waited for, so that there is a definite view
    // for Return to go back to.
    before->setFocus();
    ASSERT_TRUE(test::processEventsUntil([&] { return QApplication::focusWidget() == before; }, 30000));
    field->setFocus();
    ASSERT_TRUE(test::processEventsUntil([&] { return QApplication::focusWidget() == field; }, 30000));
    bool committed = false;
    QObject::connect(field, &QLineEdit::returnPressed, field, [&committed] { committed = true; });
    // The field emits returnPressed while the key is being delivered, so `committed` can be
    // checked at once. The focus may move later and is therefore polled.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(committed) << "the field takes its Return first";
    EXPECT_TRUE(test::processEventsUntil([&] { return QApplication::focusWidget() == before; }, 30000));
    // Keys typed into the field otherwise stay there.
    field->setFocus();
    ASSERT_TRUE(test::processEventsUntil([&] { return QApplication::focusWidget() == field; }, 30000));
    // An ordinary letter must not give the focus away as Return does.
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// Checks the buttons right after startPlay() and after the click that stops, with no event
// processing of its own in between.
TEST_F(CompositionWindowTest, WhilePlayingTheTransportButtonsAreDisabledAndPlayShowsPause) {
    auto buttons = {
        bar().stepBackButton(), bar().stepForwardButton(), bar().beginningButton(),       bar().endButton(),
        bar().deleteButton(),   bar().splitButton(),       bar().enableAnimationsButton()};
    controller().startPlay();
    for (QPushButton* button : buttons)
        EXPECT_FALSE(button->isEnabled()) << button->property("imageName").toString().toStdString();
    // The button's picture is known by its imageName property, which makes the switch between play
    // and pause visible without comparing pixels.
    EXPECT_EQ(bar().playButton()->property("imageName").toString(), "ControllerBar_Pause");
    // The play button now stops.
    QTest::mouseClick(bar().playButton(), Qt::LeftButton);
    EXPECT_FALSE(controller().isPlaying());
    EXPECT_EQ(bar().playButton()->property("imageName").toString(), "ControllerBar_Play");
    // Only the four navigation buttons are checked here. Delete, split and animations depend on a
    // selection, and this test makes none.
    for (QPushButton* button :
         {bar().stepBackButton(), bar().stepForwardButton(), bar().beginningButton(), bar().endButton()})
        EXPECT_TRUE(button->isEnabled());
}

TEST_F(CompositionWindowTest, TheClockFollowsTheTimeAndShowsTheEndInRelativeMode) {
    // 3725.5 s is 1 h, 2 min and 5.5 s. Written as digits with hundredths, 1 02 05 50, that gives
    // 1'020'550. The time also lies far beyond the 10 s clip, and the clock shows it all the same.
    controller().setCurrentTime(3725.5);
    EXPECT_EQ(bar().segmentDisplay()->representedNumber(), 1'020'550);
    controller().setCurrentTime(4);
    // The second entry switches to relative mode, which counts to the end: 4 s into a 10 s
    // document leaves 6 s, shown as 6.00. The digits read 600 and the sign is kept separately.
    bar().timeDisplayPopupMenu()->actions().at(1)->trigger();
    EXPECT_TRUE(bar().segmentDisplay()->isNegative());
    EXPECT_EQ(bar().segmentDisplay()->representedNumber(), 600);
    // Choosing one entry has to uncheck the other.
    EXPECT_TRUE(bar().timeDisplayPopupMenu()->actions().at(1)->isChecked());
    EXPECT_FALSE(bar().timeDisplayPopupMenu()->actions().at(0)->isChecked());
}

// The largest difference from the clock's grey background inside a rectangle.
int inkIn(const QImage& image, const QRect& rect) {
    // The maximum is taken rather than an average, so a thin stroke counts as strongly as a filled
    // cell.
    int most = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
    // comparison with <=.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Sums the distances of the three channels from 230: the plain background gives 0 and
            // pure black 3 × 230 = 690.
            most = std::max(most,
                            std::abs(c.red() - 230) + std::abs(c.green() - 230) + std::abs(c.blue() - 230));
        }
    return most;
}

TEST(CompositionTimeDisplayTest, LeadingZerosAreFaintAndSecondsSolid) {
    CompositionTimeDisplay display;
    display.resize(160, 30);
    // At time zero the hours consist of leading zeros alone, while the seconds are shown solid
    // even though they are zero as well.
    display.setTime(0);
    const QImage zero = test::renderWidget(display);
    // Digit cells of a 160 × 30 display: hours at 19 and 34, seconds at 74 + 15 + 5.
    const int hoursInk = inkIn(zero, QRect(19, 5, 13, 22));
    const int secondsInk = inkIn(zero, QRect(99, 5, 13, 22));
    // The faint zeros must still be drawn. With empty cells hoursInk would be 0, and the
    // comparisons with its double would prove little.
    EXPECT_GT(hoursInk, 0);
    EXPECT_GT(secondsInk, hoursInk * 2);
    // 3600 s is 1:00:00, so the second digit of the hours is the first that is not zero. Its cell
    // at 34 must now be solid.
    display.setTime(3600);
    const QImage hour = test::renderWidget(display);
    // From the first non-zero digit on everything is solid.
    EXPECT_GT(inkIn(hour, QRect(34, 5, 13, 22)), hoursInk * 2);
}

// A preview pane whose clock ticks through the host, as the real one does.
class TickingPane : public PreviewPane {
public:
    // The timer starts with the pane and ticks each time the event loop lets it, whether or not
    // the window is playing. Each tick moves the host's time on by 0.01 s.
    explicit TickingPane(PreviewPaneHost& host)
        : host_(host) {
        // With the widget as context object, Qt drops the connection once the widget is gone.
        QObject::connect(&timer_, &QTimer::timeout, &widget_, [this] {
            ++ticks;
            host_.setCurrentTimeFromPlayback(host_.editingState().currentTime() + 0.01);
        });
        timer_.start(1);
    }
    QWidget* widget() override { return &widget_; }
    void setDocument(CompositionDocument*) override {}
    void installObservers() override {}
    // The one override besides widget() that does real work: it stops the timer, so no tick
    // reaches the host after the bindings are removed.
    void removeAllBindings() override { timer_.stop(); }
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
    bool helperLinesShowing() const override { return false; }
    void setHelperLinesShowing(bool) override {}
    // Lets a test wait until the timer has really fired, instead of trusting a fixed delay.
    int ticks = 0;

private:
    // A plain reference that each tick uses, so the host must outlive the running timer.
    PreviewPaneHost& host_;
    QWidget widget_;
    QTimer timer_;
};

// Closes a window while its pane's 1 ms timer keeps firing. A tick delivered too late would reach
// a window that is already being taken down.
TEST(CompositionWindowLifeTest, ClosingWhilePlayingWithATickPendingIsClean) {
    registerVisualObjectClasses();
    // Points into the window that owns the pane, so it is not used after the close below.
    TickingPane* pane = nullptr;
    setPreviewPaneFactory([&pane](PreviewPaneHost& host) {
        auto made = std::make_unique<TickingPane>(host);
        pane = made.get();
        return made;
    });
    // Declared outside the block, so the controller outlives the CompositionWindows built on it.
    CompositionDocumentController documents;
    {
        CompositionWindows windows(documents);
        // The controller owns the document and the test only borrows it. Opening it also makes
        // CompositionWindows create the window, which the count below confirms.
        CompositionDocument* document = documents.openUntitledDocumentAndDisplay();
        auto clip = makeModelObject<CompositionRectangularObject>(document->objectsContainer().get());
        clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        document->objectsContainer()->addObject(clip);
        ASSERT_EQ(windows.windows().size(), 1u);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(windows.windows().front()->previewPane(), pane);
        CompositionMainWindowController& controller = windows.windows().front()->controller();
        controller.startPlay();
        // Three ticks prove that the timer runs and that its calls arrive, so the close really
        // does happen in the middle of ticking.
        ASSERT_TRUE(test::processEventsUntil([&] { return pane->ticks >= 3; }));
        EXPECT_GT(controller.currentTime(), 0);
        // The tick's timer is due again as the window closes (without the unsaved-changes question,
        // which would let the tick pass).
        windows.windows().front()->closeDiscardingChanges();
        // The window leaves the list at once, whereas its document is released later and has to be
        // polled for.
        EXPECT_TRUE(windows.windows().empty());
        // The document goes after its window, once the close has returned.
        EXPECT_TRUE(test::processEventsUntil([&] { return documents.documents().empty(); }));
        // Leaves time for anything still queued, so that a late tick would run inside this test
        // and not in a later one.
        test::processEventsFor(20);
    }
    // The factory refers to the local `pane` and must not outlive this function.
    setPreviewPaneFactory(nullptr);
}

// Covers both directions: closing a document through its controller removes its window, and
// closing a window by hand removes its document.
TEST(CompositionWindowLifeTest, ADocumentClosedByItsControllerTakesItsWindowAlong) {
    CompositionDocumentController documents;
    CompositionWindows windows(documents);
    // Two documents are open, so closing one also shows that the other keeps its window.
    CompositionDocument* first = documents.openUntitledDocumentAndDisplay();
    documents.openUntitledDocumentAndDisplay();
    ASSERT_EQ(windows.windows().size(), 2u);
    documents.closeDocument(first);
    ASSERT_EQ(windows.windows().size(), 1u);
    // The document has been closed by now, so the pointer is only compared here and must not be
    // followed.
    EXPECT_EQ(windows.windowFor(first), nullptr);
    test::processEventsFor(20);
    // Closing the window that is left closes its document.
    windows.windows().front()->close();
    EXPECT_TRUE(test::processEventsUntil([&] { return documents.documents().empty(); }));
    test::processEventsFor(20);
}

// The open unsaved-changes question of the window, once it shows.
QMessageBox* saveChangesQuestionOf(QWidget& window) {
    // Searched for again on each poll, because the box is created some time after the request to
    // close. Visibility is part of the condition, since a box answered earlier may still be a
    // child of the window.
    QMessageBox* box = nullptr;
    test::processEventsUntil([&] {
        box = window.findChild<QMessageBox*>("saveChangesQuestion");
        return box && box->isVisible();
    });
    return box && box->isVisible() ? box : nullptr;
}

// Finds the button by its visible label. The ampersand marking the shortcut letter is removed
// first, so callers can write "Cancel" or "Don't Save" as a user reads it.
void answerQuestion(QMessageBox& box, const QString& button) {
    for (QAbstractButton* candidate : box.buttons())
        if (QString(candidate->text()).remove(QLatin1Char('&')) == button) {
            candidate->click();
            // Leaves at once, because the click may take down the box that these buttons belong
            // to.
            return;
        }
    // Records a failure and returns, so the caller's next wait runs on with the question still
    // open.
    ADD_FAILURE() << "no button " << button.toStdString();
}

// Takes one edited document through both answers: Cancel must leave the window and the document as
// they are, and Don't Save must remove both.
TEST(CompositionWindowLifeTest, AnEditedCompositionStaysOnCancelAndClosesOnDontSave) {
    registerVisualObjectClasses();
    CompositionDocumentController documents;
    CompositionWindows windows(documents);
    CompositionDocument* document = documents.openUntitledDocumentAndDisplay();
    ASSERT_EQ(windows.windows().size(), 1u);
    CompositionMainWindow* window = windows.windows().front();
    EXPECT_FALSE(window->isWindowModified());
    auto clip = makeModelObject<CompositionRectangularObject>(document->objectsContainer().get());
    clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
    document->objectsContainer()->addObject(clip);
    // The loop going idle ends the pass, which closes the change's undo step.
    MainLoop::endPass();
    ASSERT_TRUE(test::processEventsUntil([&] { return window->isWindowModified(); }));
    // "[*]" is Qt's placeholder for the modified mark. Without it in the title, setWindowModified
    // has nowhere to show that mark.
    EXPECT_TRUE(window->windowTitle().contains("[*]"));

    // Has three states: empty while the question is open, false when the window stayed and true
    // when it went. A plain bool could not tell "not answered yet" from "stayed".
    std::optional<bool> closed;
    // The answer comes through the callback, so the test can go on, find the question and press
    // one of its buttons.
    window->closeAskingToSave([&](bool went) { closed = went; });
    QMessageBox* box = saveChangesQuestionOf(*window);
    ASSERT_NE(box, nullptr);
    // Window-modal blocks this window alone and leaves the application's other windows usable.
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(box->text().contains("\"Untitled\"")) << box->text().toStdString();
    answerQuestion(*box, "Cancel");
    ASSERT_TRUE(test::processEventsUntil([&] { return closed.has_value(); }));
    EXPECT_EQ(closed, false);
    EXPECT_EQ(windows.windows().size(), 1u);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(documents.documents().size(), 1u);

    // The window's close button takes the same road.
    window->close();
    // The earlier box was answered with Cancel, so the search has to find a visible one, opened by
    // this second attempt.
    box = saveChangesQuestionOf(*window);
    ASSERT_NE(box, nullptr);
    // QKeySequence::mnemonic turns the letter marked in a label into its Alt combination, so the
    // loop looks for a button whose label yields Alt+D.
    bool dontSaveHasItsKey = false;
    for (QAbstractButton* button : box->buttons())
        dontSaveHasItsKey |= QKeySequence::mnemonic(button->text()) == QKeySequence(Qt::ALT | Qt::Key_D);
    EXPECT_TRUE(dontSaveHasItsKey) << "Alt+D answers Don't Save";
    answerQuestion(*box, "Don't Save");
    EXPECT_TRUE(test::processEventsUntil([&] { return documents.documents().empty(); }));
    EXPECT_TRUE(windows.windows().empty());
    test::processEventsFor(20);
}

// Opens five paths in one call: three that cannot be opened and one good package named twice. The
// result must be one window and three messages.
TEST(CompositionWindowLifeTest, BadPathsGetAMessageAndTheOthersStillOpen) {
    registerVisualObjectClasses();
    // The process number in the name keeps test processes running side by side out of each other's
    // folder. The removal that follows clears what an earlier run may have left under the same
    // name.
    const fs::path folder = fs::temp_directory_path() / ("vistrel-windows-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    // Has the right extension but nothing inside, so the name alone must not be enough to make it
    // a composition.
    fs::create_directories(folder / "plain folder.vistrelcomposition");
    fs::create_directories(folder / "not a package");
    const fs::path good = folder / "good.vistrelcomposition";
    ASSERT_TRUE(CompositionDocument::makeNewDocument()->writeSafelyToURL(good.string(), PackageIcon::Skip));
    CompositionDocumentController documents;
    {
        CompositionWindows windows(documents);
        // The good path comes a second time with a slash at its end. Both spellings must count as
        // the same package, so it opens once.
        windows.openFiles({(folder / "missing.vistrelcomposition").string(),
                           (folder / "not a package").string(), good.string(),
                           (folder / "plain folder.vistrelcomposition").string(), good.string() + "/"});
        // The good one opens once (a second request is no second read).
        ASSERT_TRUE(test::processEventsUntil([&] { return !windows.isReading(); }));
        ASSERT_EQ(windows.windows().size(), 1u);
        EXPECT_EQ(documents.documents().size(), 1u);
        std::vector<std::string> messages;
        test::processEventsUntil([&] {
            // The boxes appear one after the other, so the list is built anew on each poll. Adding
            // to the old one would count a box several times.
            messages.clear();
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                    messages.push_back(box->text().toStdString() + " " +
                                       box->informativeText().toStdString());
            return messages.size() >= 3;
        });
        // The poll ends at three or more, so this check is the one that rules out a message too
        // many.
        ASSERT_EQ(messages.size(), 3u);
        // The folder's path in the text shows that each message says which file it is about.
        for (const std::string& message : messages)
            EXPECT_NE(message.find(folder.string()), std::string::npos) << message;
        // topLevelWidgets() returns a copy of the list, so closing boxes while walking through it
        // does not disturb the loop.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top)) box->close();
    }
    test::processEventsFor(20);
    fs::remove_all(folder);
}

// Packages are read on a thread that takes turns with the event loop: opening one turns no loop
// inside the caller (a window's command, a bus call), the loop goes on between the read's turns,
// and a package asked for during a read waits until that read has ended, however small; a second
// request for the one being read is no second read.
TEST(CompositionWindowLifeTest, ReadsTakeTurnsWithTheLoopAndWithOneAnother) {
    registerVisualObjectClasses();
    const fs::path folder = fs::temp_directory_path() / ("vistrel-long-read-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Long enough to read that the old nested read let the loop run inside it.
    const fs::path large = folder / "keyframes.vistrelcomposition";
    ASSERT_TRUE(test::makeSharedStateKeyframes(large, 5000, SharedMediaManager::sharedInstance()));
    const fs::path small = folder / "small.vistrelcomposition";
    ASSERT_TRUE(CompositionDocument::makeNewDocument()->writeSafelyToURL(small.string(), PackageIcon::Skip));
    CompositionDocumentController documents;
    {
        CompositionWindows windows(documents);
        bool loopTurned = false;
        bool askedDuringRead = false;
        // Queued before openFiles is called, so it is the first thing to run as soon as any loop
        // turns. It thereby shows whether openFiles turned one before returning.
        QTimer::singleShot(0, [&] {
            loopTurned = true;
            // No document is open yet and the read is still going on: the loop got its turn in the
            // middle of the read and not after it.
            askedDuringRead = documents.documents().empty() && windows.isReading();
            // Asks for the large package again and for a small one. The first request must be
            // dropped and the second has to wait, which leaves two windows and not three.
            windows.openFiles({large.string(), small.string()});
        });
        windows.openFiles({large.string()});
        EXPECT_FALSE(loopTurned) << "the read turned the event loop inside openFiles";
        // The limit is generous because the large package with its 5000 keyframes has to be read
        // completely first.
        ASSERT_TRUE(test::processEventsUntil([&] { return windows.windows().size() == 2; }, 120000));
        EXPECT_TRUE(askedDuringRead);
        EXPECT_FALSE(windows.isReading());
        ASSERT_EQ(documents.documents().size(), 2u);
        // The order of the documents shows the order of the reads: the small package would be
        // quicker, yet it comes second.
        EXPECT_EQ(documents.documents()[0], documents.documentForPath(large.string()));
        EXPECT_EQ(documents.documents()[1], documents.documentForPath(small.string()));
    }
    test::processEventsFor(20);
    fs::remove_all(folder);
}

// A window closed while a command turns an event loop of its own (a modal question, a progress
// sheet) stays until that command has returned to the application's loop: its code may still be
// on the stack.
TEST(CompositionWindowLifeTest, AWindowClosedInsideANestedLoopGoesOnlyOnceItHasReturned) {
    CompositionDocumentController documents;
    CompositionWindows windows(documents);
    documents.openUntitledDocumentAndDisplay();
    ASSERT_EQ(windows.windows().size(), 1u);
    // QPointer turns null when the window is destroyed, so the test can ask whether it still
    // exists without touching a deleted object.
    QPointer<CompositionMainWindow> window = windows.windows().front();
    // Stays empty if the timer's code never gets to the end, which is a different failure from a
    // window that went too early.
    std::optional<bool> keptThroughNestedLoop;
    // The application's loop, and one of its events turning a loop of its own.
    QEventLoop application;
    // This event plays the command: it closes the window, then turns a loop of its own while its
    // own code is still on the stack.
    QTimer::singleShot(0, window, [&] {
        window->closeDiscardingChanges();
        QEventLoop nested;
        // Quit once what was posted with the close has had its chance to run in here.
        QTimer::singleShot(0, &nested, [&] { QTimer::singleShot(0, &nested, &QEventLoop::quit); });
        nested.exec();
        // Read after the nested loop has ended but before this handler returns. Both the window
        // and its document must still be there.
        keptThroughNestedLoop = !window.isNull() && documents.documents().size() == 1;
        application.quit();
    });
    application.exec();
    ASSERT_TRUE(keptThroughNestedLoop.has_value());
    EXPECT_TRUE(*keptThroughNestedLoop);
    // Back outside the handler nothing holds the window any more, so it and its document must now
    // go.
    EXPECT_TRUE(test::processEventsUntil([&] { return window.isNull() && documents.documents().empty(); }));
}

// Tries to open the menu while playing, which must be refused, and then opens it twice to see it
// closed, once by playback starting and once by a manual time change.
TEST_F(CompositionWindowTest, HoverMenusStayHiddenWhilePlayingAndCloseWhenPlaybackStarts) {
    // A view of its own holds the menu's tracking area, so the count below is not mixed with areas
    // belonging to the window's views.
    View holder;
    holder.resize(500, 400);
    holder.show();
    VTLMenu menu(VTLMenuItemSize::Small, VTLMenuOrigin::PointerTop);
    menu.addItem("Item", nullptr, [](VTLMenuItem&) {});
    controller().startPlay();
    EXPECT_FALSE(window->showMenu(menu, Point{200, 150}, &holder, &holder, true));
    EXPECT_FALSE(window->currentlyHasMenuOpen());
    controller().stopPlay();
    ASSERT_TRUE(window->showMenu(menu, Point{200, 150}, &holder, &holder, true));
    EXPECT_TRUE(window->currentlyHasMenuOpen());
    // Exactly one area: the attempt refused during playback left none behind, and the successful
    // one added its own.
    EXPECT_EQ(holder.trackingAreas().size(), 1u);
    // The menu must be closed by the time startPlay() returns, as no events are processed before
    // the check.
    controller().startPlay();
    EXPECT_FALSE(window->currentlyHasMenuOpen());
    controller().stopPlay();
    // A hand-made time change closes them too.
    ASSERT_TRUE(window->showMenu(menu, Point{200, 150}, &holder, &holder, false));
    controller().setCurrentTime(2, TimeChange::Manual);
    EXPECT_FALSE(window->currentlyHasMenuOpen());
    // `menu` and `holder` are locals, so what closing the menu left queued is given time to run
    // while both still exist.
    test::processEventsFor(50);
}

// Makes one real change and undoes it through the menu action, checking both items before and
// after.
TEST_F(CompositionWindowTest, UndoAndRedoFollowTheUndoManager) {
    QAction* undo = window->actionFor(WindowCommand::Undo);
    QAction* redo = window->actionFor(WindowCommand::Redo);
    EXPECT_FALSE(undo->isEnabled());
    const Size before = document.objectsContainer()->canvasSize();
    // Ten more in width makes the new size differ from the old one whatever the default is, so
    // there is a step to record.
    document.objectsContainer()->setCanvasSize(Size{before.width + 10, before.height});
    // The item follows the step once the pass that made it has ended.
    EXPECT_TRUE(test::processEventsUntil([&] { return undo->isEnabled(); }));
    EXPECT_FALSE(redo->isEnabled());
    undo->trigger();
    EXPECT_EQ(document.objectsContainer()->canvasSize(), before);
    // Both items must have switched by the time trigger() returns; unlike the change above, this
    // is not polled.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
}

// Offers a text file to the import. The document must stay as it was, and the message must name
// the file.
TEST_F(CompositionWindowTest, ImportMediaNamesTheFilesItCannotAdd) {
    const fs::path folder = fs::temp_directory_path() / ("vistrel-import-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path notes = folder / "notes.txt";
    { std::ofstream(notes) << "not a picture"; }
    const std::size_t objects = document.objectsContainer()->allObjects().size();
    window->importMediaFiles({QString::fromStdString(notes.string())});
    QMessageBox* box = nullptr;
    ASSERT_TRUE(test::processEventsUntil(
        [&] {
            // Looks for whichever message box of the window is visible. The import reports some
            // time after the call returns, hence the polling.
            for (QMessageBox* found : window->findChildren<QMessageBox*>())
                if (found->isVisible()) box = found;
            return box != nullptr;
        },
        30000));
    EXPECT_TRUE(box->informativeText().contains("notes.txt")) << box->informativeText().toStdString();
    // The message alone is not enough: a refused file must not leave an object behind either.
    EXPECT_EQ(document.objectsContainer()->allObjects().size(), objects);
    box->close();
    fs::remove_all(folder);
}

// The step's name belongs in the text of the item that would act on it, so it moves from Undo to
// Redo when the step is undone.
TEST_F(CompositionWindowTest, UndoAndRedoNameTheStepWhereItHasAName) {
    QAction* undo = window->actionFor(WindowCommand::Undo);
    QAction* redo = window->actionFor(WindowCommand::Redo);
    UndoManager& manager = *document.undoManager();
    manager.beginUndoGrouping();
    const Size before = document.objectsContainer()->canvasSize();
    document.objectsContainer()->setCanvasSize(Size{before.width + 10, before.height});
    // Set while the group is still open, so the name is attached to this step.
    manager.setActionName("Resize Canvas");
    manager.endUndoGrouping();
    // The named group sits in the pass's own, which closes as the loop goes idle.
    ASSERT_TRUE(test::processEventsUntil([&] { return manager.groupingLevel() == 0; }));
    // The items' texts are refreshed by validation, so it runs before each time they are read.
    window->validateMenuItems();
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Resize Canvas"));
    // Nothing has been undone yet, so Redo has no step to name and shows its plain text.
    EXPECT_EQ(redo->text(), QStringLiteral("Redo"));
    // Afterwards the history holds no step to undo, which leaves Undo plain, and the named step
    // becomes the one to redo.
    undo->trigger();
    window->validateMenuItems();
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_EQ(redo->text(), QStringLiteral("Redo Resize Canvas"));
}

TEST_F(CompositionWindowTest, LaterCommandsAreDisabledAndNoShortcutTakesARecordingKey) {
    // The fixture selects nothing, so Split has no object to work on and must be disabled, while
    // the commands checked after it need no selection.
    window->validateMenuItems();
    ASSERT_NE(window->actionFor(WindowCommand::Split), nullptr);
    EXPECT_FALSE(window->actionFor(WindowCommand::Split)->isEnabled());
    // The window's own popovers and the resize sheet are there.
    for (WindowCommand own : {WindowCommand::ShowObjectsOverview, WindowCommand::ShowResizeCanvasSheet,
                              WindowCommand::ShowChapterMarks}) {
        ASSERT_NE(window->actionFor(own), nullptr);
        EXPECT_TRUE(window->actionFor(own)->isEnabled());
    }
    EXPECT_TRUE(window->actionFor(WindowCommand::AddText)->isEnabled());
    EXPECT_EQ(window->actionFor(WindowCommand::ShowResizeCanvasSheet)->shortcut(),
              QKeySequence("Ctrl+Alt+K"));
    // findChildren searches the whole tree below the window, so actions inside menus and other
    // child widgets are compared with the reserved combinations too.
    for (QAction* action : window->findChildren<QAction*>())
        for (const char* taken : {"Ctrl+Alt+R", "Ctrl+Alt+F", "Ctrl+Alt+S", "Ctrl+Alt+P", "Ctrl+Alt+C"})
            EXPECT_NE(action->shortcut(), QKeySequence(taken)) << action->text().toStdString();
}

} // namespace
} // namespace vtl
