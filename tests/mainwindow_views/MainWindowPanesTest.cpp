/*
 * Puts a real composition window on screen and checks its toolbar, popovers, split views, resize
 * sheet and export hooks, mostly through simulated keys and clicks. A fixture builds a document
 * and a window around it, and the tests act on the window or its controller and then read back
 * widgets, playhead, canvas and undo stack. Popovers, focus and window activation settle only as
 * the event loop runs, so many checks wait in processEventsUntil() before they look. Popover
 * contents, export services and the voice over factory are registered outside the window, so a
 * test that sets one also clears it before it ends.
 */
#include "document/CompositionDocument.h"
#include "mainwindow/MainWindowSplits.h"
#include "mainwindow/MainWindowToolbar.h"
#include "mainwindow/PlaybackPowerAssertion.h"
#include "mainwindow/views/CanvasResizeSheetController.h"
#include "mainwindow/views/ChaptermarkOverviewViewController.h"
#include "mainwindow/views/CompositionControllerBar.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/CompositionMainWindowSplitView.h"
#include "mainwindow/views/CompositionPopoverPresenter.h"
#include "mainwindow/views/CompositionTimeDisplay.h"
#include "mainwindow/views/CompositionToolbar.h"
#include "mainwindow/views/ExportStarterRegistry.h"
#include "mainwindow/views/GoToTimeViewController.h"
#include "mainwindow/views/ObjectsOverviewViewController.h"
#include "mainwindow/views/OverviewFilterModel.h"
#include "mainwindow/views/PopoverContentView.h"
#include "mainwindow/views/ToolbarImages.h"
#include "mainwindow/views/VoiceOverSheetRegistry.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionObjectsContainer.h"
#include "model/VistrelLanguage.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UndoManager.h"
#include "support/NoPowerAssertion.h"
#include "support/TimeMoveKeyForTests.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSplitterHandle>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace vtl {
namespace {

// A plain popover content of a known size.
class SizedPopoverContent : public CompositionViewController, public PopoverContentView {
public:
    // Builds the view on the first call and hands out the same widget afterwards. Nothing in this
    // class deletes it; if its holder does, the pointer reads null and the next call builds a
    // fresh one.
    QWidget* popoverView() override {
        if (!view_) {
            view_ = new QWidget;
            view_->resize(120, 80);
        }
        return view_;
    }

private:
    // A QPointer turns null when the widget is destroyed, which is what makes the test in
    // popoverView() valid after someone else has deleted the view.
    QPointer<QWidget> view_;
};

// A 1280 × 720 composition of three named objects, 10 s long, in a shown window.
class MainWindowPanesTest : public ::testing::Test {
protected:
    MainWindowPanesTest() {
        registerVisualObjectClasses();
        const char* names[] = {"Über uns", "Titel", "Abspann"};
        // The objects start at 0, 2 and 4 s and all end at 10 s, with left edges at 0, 100 and
        // 200. Later tests count on these numbers, for instance on 00:00:04.00 in the third
        // overview row.
        for (int i = 0; i < 3; ++i) {
            auto object = makeModelObject<CompositionRectangularObject>(document.objectsContainer().get());
            object->setStartTimeEndTime(vtl::test::timeMoveKey(), i * 2.0, 10);
            object->setName(names[i]);
            object->setRect(Rect(100 * i, 100, 200, 100), 0);
            document.objectsContainer()->addObject(object);
            objects.push_back(object);
        }
        // The loop runs before the undo stack is emptied, so that undo steps registered from
        // queued events are cleared too. Tests that undo once and then expect canUndo() to be
        // false need this empty start.
        test::processEventsFor(5);
        document.undoManager()->removeAllActions();
        window = std::make_unique<CompositionMainWindow>(document, CompositionMainWindow::Actions{},
                                                         std::make_unique<test::NoPowerAssertion>());
        document.makeWindowControllers(&window->controller());
        window->show();
        window->activateWindow();
        // Activation comes from the window system, not from the call itself, and keyboard focus
        // depends on it. The result is not checked here; a test that relies on an active window
        // asserts it itself.
        test::processEventsUntil([&] { return window->isActiveWindow(); });
        test::processEventsFor(20);
    }
    // The window was built on a reference to the document, so it goes first. Only then is the
    // document told that it has no window.
    ~MainWindowPanesTest() override {
        window.reset();
        document.setWindow(nullptr);
    }
    CompositionMainWindowController& controller() { return window->controller(); }
    CompositionToolbar& toolbar() { return *window->compositionToolbar(); }
    QWidget* popoverWindow() { return window->popoverPresenter()->popoverWindow(); }
    // Whether a popover's window is up, once the loop has shown it.
    bool popoverShown() {
        // The window pointer is fetched anew at each turn, since there may be no popover window
        // yet and the accessor then gives null.
        return test::processEventsUntil([&] { return popoverWindow() && popoverWindow()->isVisible(); });
    }
    bool popoverGone() {
        // Asks the presenter instead of the widget, so no pointer to a popover window that is
        // going away is held across the wait.
        return test::processEventsUntil([&] { return !controller().popovers().hasPopover(); });
    }

    // Declared before the window so that it outlives it: members are destroyed in reverse order.
    CompositionDocument document;
    // Kept in the order of creation, so objects[0] is the one named "Über uns" that starts at 0 s.
    std::vector<std::shared_ptr<CompositionRectangularObject>> objects;
    std::unique_ptr<CompositionMainWindow> window;
};

TEST_F(MainWindowPanesTest, TheToolbarShowsTheDefaultItemsInOrderAtTheirSizes) {
    EXPECT_EQ(toolbar().itemIdentifiers(), toolbarDefaultItemIdentifiers(true));
    const std::pair<const char*, QSize> sizes[] = {
        {toolbar::snippets, QSize(32, 23)},
        {toolbar::textTool, QSize(32, 23)},
        {toolbar::shapeTool, QSize(44, 23)},
        {toolbar::exportItem, QSize(44, 23)},
    };
    for (const auto& [identifier, size] : sizes) {
        QWidget* view = toolbar().viewForItem(identifier);
        ASSERT_NE(view, nullptr) << identifier;
        EXPECT_EQ(view->size(), size) << identifier;
    }
    // The zoom pop-up is 64 x 23 at least, and wide enough that no zoom title is clipped.
    QComboBox* zoom = toolbar().zoomPopup();
    EXPECT_EQ(zoom->height(), 23);
    EXPECT_GE(zoom->width(), 64);
    // Measures each title as if it were the current one, by putting it into a style option. The
    // pop-up's own index is not touched, so the zoom stays as the new window set it.
    for (int i = 0; i < zoom->count(); ++i) {
        QStyleOptionComboBox option;
        option.initFrom(zoom);
        option.currentText = zoom->itemText(i);
        const QRect text =
            zoom->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, zoom);
        // The edit field is what the style leaves for text after frame and arrow, so comparing
        // with the whole width of the pop-up would miss a clipped title.
        EXPECT_GE(text.width(), zoom->fontMetrics().horizontalAdvance(zoom->itemText(i)))
            << zoom->itemText(i).toStdString();
    }
    // A new window fits the canvas; export and voice over wait for their parts of the program.
    EXPECT_EQ(toolbar().zoomPopup()->currentData().toInt(), zoomFitTag);
    EXPECT_EQ(toolbar().zoomPopup()->count(), int(zoomMenuTags.size()));
    // Neither subsystem was registered when the fixture built this window.
    // ExportAndVoiceOverComeWithTheirSubsystems registers both first and finds the same two items
    // enabled.
    EXPECT_FALSE(toolbar().viewForItem(toolbar::exportItem)->isEnabled());
    EXPECT_FALSE(toolbar().viewForItem(toolbar::audioRecord)->isEnabled());
}

TEST_F(MainWindowPanesTest, ItemsFollowPlaybackAndTheSelection) {
    QWidget* effects = toolbar().viewForItem(toolbar::videoEffects);
    QWidget* text = toolbar().viewForItem(toolbar::textTool);
    EXPECT_FALSE(effects->isEnabled());
    EXPECT_TRUE(text->isEnabled());
    // A selection change reaches the toolbar without further help, while starting and stopping
    // playback below are each followed by validateMenuItems().
    controller().setSelectedObjects({objects[0]}, false, SelectionScope::DeselectEverythingElse);
    EXPECT_TRUE(effects->isEnabled());
    controller().startPlay();
    window->validateMenuItems();
    EXPECT_FALSE(effects->isEnabled());
    EXPECT_FALSE(text->isEnabled());
    controller().stopPlay();
    window->validateMenuItems();
    // The effects item needs a selection, so its return also shows that the selection made before
    // playback is still there.
    EXPECT_TRUE(effects->isEnabled());
    EXPECT_TRUE(text->isEnabled());
}

TEST_F(MainWindowPanesTest, TheLanguageChooserComesAtIndexFiveForASecondLanguageOnly) {
    // The expected list is the default one with a single identifier inserted, so the test also
    // fails if showing the chooser moves or drops another item.
    std::vector<std::string> withChooser = toolbarDefaultItemIdentifiers(true);
    withChooser.insert(withChooser.begin() + toolbar::languageChooserIndex, toolbar::languageChooser);
    // Three objects in one shared language count as one language, so the toolbar must stay at its
    // default.
    for (const auto& object : objects)
        object->setVistrelLanguage(VistrelLanguage::languageWithLanguageScript(1));
    controller().redoLanguagesMenu();
    EXPECT_EQ(toolbar().itemIdentifiers(), toolbarDefaultItemIdentifiers(true));

    // One object that differs is enough: scripts 1 and 2 are now both in use, which gives the
    // pop-up its two entries.
    objects[2]->setVistrelLanguage(VistrelLanguage::languageWithLanguageScript(2));
    controller().redoLanguagesMenu();
    EXPECT_EQ(toolbar().itemIdentifiers(), withChooser);
    ASSERT_EQ(toolbar().languagePopup()->count(), 2);
    EXPECT_EQ(toolbar().languagePopup()->size(), QSize(160, 24));
    EXPECT_EQ(toolbar().languagePopup()->currentIndex(), 0);
    // Each entry carries its language script as item data. The container's script must match the
    // entry shown, otherwise the menu would name one language while the document used another.
    EXPECT_EQ(document.objectsContainer()->languageScript(), toolbar().languagePopup()->itemData(0).toInt());
    // Asked again, it stays once.
    controller().redoLanguagesMenu();
    EXPECT_EQ(toolbar().itemIdentifiers(), withChooser);

    // With the second language gone the chooser must leave again, and the container must fall back
    // to the one script still in use.
    objects[2]->setVistrelLanguage(VistrelLanguage::languageWithLanguageScript(1));
    controller().redoLanguagesMenu();
    EXPECT_EQ(toolbar().itemIdentifiers(), toolbarDefaultItemIdentifiers(true));
    EXPECT_EQ(document.objectsContainer()->languageScript(), 1);
}

TEST_F(MainWindowPanesTest, PopoversHangFromTheirSenderAndToggle) {
    registerCompositionViewController("SizedPopoverContent", [](CompositionMainWindowController&) {
        return std::make_unique<SizedPopoverContent>();
    });
    QWidget* sender = toolbar().viewForItem(toolbar::snippets);
    ASSERT_TRUE(controller().popovers().showPopover("SizedPopoverContent", sender, PopoverEdge::MaxY));
    ASSERT_TRUE(popoverShown());
    // The popover's geometry is in screen coordinates, so the sender's rectangle is mapped to the
    // screen before the two are compared.
    const QRect anchor(sender->mapToGlobal(QPoint(0, 0)), sender->size());
    const QRect shown = popoverWindow()->geometry();
    // QRect::bottom() is the last row inside the rectangle. A sender 23 high at y = 40 has
    // bottom() 62, so a popover touching it starts at 63.
    EXPECT_EQ(shown.top(), anchor.bottom() + 1);
    // Centred under its sender, unless the screen's left edge holds it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // For a popover 120 wide on a screen starting at 0, a sender centred at x = 40 would ask for a
    // left edge of -20; the expected centre is then 60 instead of 40. The tolerance of 1 takes up
    // the rounding of halved widths.
    EXPECT_NEAR(shown.center().x(), std::max(anchor.center().x(), available.left() + shown.width() / 2), 1);
    // A click outside closes it, and when that click was on its own sender, the sender does not
    // open it again.
    popoverWindow()->close();
    EXPECT_TRUE(popoverGone());
    // The refusal is good for one call only: the same request straight after it opens the popover.
    EXPECT_FALSE(controller().popovers().showPopover("SizedPopoverContent", sender, PopoverEdge::MaxY));
    EXPECT_TRUE(controller().popovers().showPopover("SizedPopoverContent", sender, PopoverEdge::MaxY));
    // Closed with Escape, the sender's key opens it again at once.
    ASSERT_TRUE(popoverShown());
    QTest::keyClick(popoverWindow(), Qt::Key_Escape);
    ASSERT_TRUE(popoverGone());
    EXPECT_TRUE(controller().popovers().showPopover("SizedPopoverContent", sender, PopoverEdge::MaxY));
    // Leaves no popover open before the time display's own is tried.
    controller().popovers().closeCurrentPopover();
    // The time display's popover opens above it.
    QWidget* display = window->controllerBar()->segmentDisplay();
    window->showGoToTime(display);
    ASSERT_TRUE(popoverShown());
    // Here the edges meet the other way round: the row after the popover's last one is the top row
    // of the display.
    EXPECT_EQ(popoverWindow()->geometry().bottom() + 1, display->mapToGlobal(QPoint(0, 0)).y());
    // Asking again from the same sender closes the popover instead of opening a second one. The
    // window is gone on return, without a turn of the event loop.
    window->showGoToTime(display);
    EXPECT_EQ(popoverWindow(), nullptr);
    // A null factory takes the registration back, so that later tests do not find this content.
    registerCompositionViewController("SizedPopoverContent", nullptr);
}

TEST_F(MainWindowPanesTest, TheObjectsOverviewFiltersIgnoringCaseAndAccentsAndSelects) {
    // Opened without a sender, so the popover must also find a place when there is no view to hang
    // from.
    window->showObjectsOverview(nullptr);
    auto* overview =
        dynamic_cast<ObjectsOverviewViewController*>(controller().popovers().currentController());
    // The cast gives null if no popover is open or another controller is showing, so this also
    // checks which content came up.
    ASSERT_NE(overview, nullptr);
    ASSERT_TRUE(popoverShown());
    QTableView* table = overview->tableView();
    ASSERT_EQ(table->model()->rowCount(), 3);
    // Column 1 holds the start times as text, and rows 0 and 2 belong to the objects starting at 0
    // and 4 s.
    EXPECT_EQ(table->model()->index(0, 1).data().toString(), "00:00:00.00");
    EXPECT_EQ(table->model()->index(2, 1).data().toString(), "00:00:04.00");
    struct Case {
        const char* typed;
        int rows;
    };
    // "N" finds "Über uns" and "Abspann" but not "Titel", so it must match inside a name and in
    // either case. An empty search brings all three rows back after "zz" has hidden them.
    for (const Case& c : {Case{"uber", 1}, Case{"ÜBER", 1}, Case{"N", 2}, Case{"zz", 0}, Case{"", 3}}) {
        overview->searchField()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(table->model()->rowCount(), c.rows) << c.typed;
    }
    EXPECT_EQ(overviewSearchKey(QString::fromUtf8("Ünïcödé")), "unicode");
    overview->searchField()->setText("uber");
    table->selectRow(0);
    // Selecting a row of the filtered table replaces the window's selection with that row's
    // object, and the popover need not close for it.
    EXPECT_EQ(controller().editingState().selectedObjects(), ObjectList{objects[0]});
}

TEST_F(MainWindowPanesTest, TheDeleteKeyRemovesAChapterMarkAndUndoBringsItBack) {
    // Created in reverse order on purpose: row 1 is later expected to be the mark at 3 s, so the
    // table must sort by time and not by creation.
    document.objectsContainer()->createChapterMarkAtTime(3);
    document.objectsContainer()->createChapterMarkAtTime(1);
    test::processEventsFor(5);
    // Removes the steps that creating the marks has registered, so the deletion is the only thing
    // left to undo.
    document.undoManager()->removeAllActions();
    window->showChapterMarks();
    auto* overview =
        dynamic_cast<ChaptermarkOverviewViewController*>(controller().popovers().currentController());
    ASSERT_NE(overview, nullptr);
    ASSERT_TRUE(popoverShown());
    QTableView* table = overview->tableView();
    ASSERT_EQ(table->model()->rowCount(), 2);
    table->selectRow(1);
    // Selecting a mark moves the playhead to it.
    EXPECT_DOUBLE_EQ(controller().currentTime(), 3);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(document.objectsContainer()->chapterMarks().size(), 1u);
    document.undoManager()->undo();
    EXPECT_EQ(table->model()->rowCount(), 2);
    // Deleting the mark must have registered exactly one step: with a second one, canUndo() would
    // still be true here.
    EXPECT_FALSE(document.undoManager()->canUndo());
}

TEST_F(MainWindowPanesTest, GoToTimeFieldsHandTheFocusOnAndJump) {
    // 3725.4 s is 1 h, 2 min and 5.4 s. The fields show whole numbers of two digits, together
    // 010205. The time lies well past the objects' end, and setting it directly still keeps it,
    // unlike the jump at the end of this test.
    controller().setCurrentTime(3725.4);
    window->showGoToTime(window->controllerBar()->segmentDisplay());
    auto* goTo = dynamic_cast<GoToTimeViewController*>(controller().popovers().currentController());
    ASSERT_NE(goTo, nullptr);
    ASSERT_TRUE(popoverShown());
    QLineEdit* hours = goTo->field(GoToTimeField::Hours);
    QLineEdit* minutes = goTo->field(GoToTimeField::Minutes);
    QLineEdit* seconds = goTo->field(GoToTimeField::Seconds);
    EXPECT_EQ(hours->text() + minutes->text() + seconds->text(), "010205");
    hours->setFocus();
    hours->clear();
    // One digit may be the start of a two-digit number, so the focus stays; the second digit fills
    // the field and hands the focus on.
    QTest::keyClicks(hours, "7");
    EXPECT_TRUE(hours->hasFocus());
    hours->clear();
    QTest::keyClicks(hours, "00");
    EXPECT_TRUE(minutes->hasFocus());
    minutes->clear();
    // 75 is no valid minute count. The field corrects it to 59 and still passes the focus on.
    QTest::keyClicks(minutes, "75");
    EXPECT_EQ(minutes->text(), "59");
    EXPECT_TRUE(seconds->hasFocus());
    seconds->clear();
    QTest::keyClicks(seconds, "03");
    // The fields now read 00, 59 and 03, that is 59 × 60 + 3 = 3543 s, while the objects end at 10
    // s.
    goTo->goAction();
    // 59 min 3 s is past the end: the jump stops at the end.
    EXPECT_DOUBLE_EQ(controller().currentTime(), controller().maxTime());
    EXPECT_TRUE(test::processEventsUntil([&] { return !controller().popovers().hasPopover(); }));
}

// Typed as a user types: each key to whatever has the focus. A Tab right after a full field has
// handed the focus on stays there; any other Tab, and a Shift+Tab, moves it as usual.
TEST_F(MainWindowPanesTest, GoToTimeTakesATabAfterAFullFieldAsThatMove) {
    // The text only labels a failure; the keys are what is sent, and the seconds are where the
    // playhead must end up.
    struct Case {
        const char* typed;
        std::vector<Qt::Key> keys;
        double seconds;
    };
    const Qt::Key tab = Qt::Key_Tab, backtab = Qt::Key_Backtab, go = Qt::Key_Return;
    const Qt::Key k0 = Qt::Key_0, k3 = Qt::Key_3, k4 = Qt::Key_4, k5 = Qt::Key_5, k6 = Qt::Key_6,
                  k7 = Qt::Key_7;
    // In the third case 00 moves the focus to the minutes, the first Tab is taken as that same
    // move, and the second goes on to the seconds, where 05 is typed. In the fourth a single 0
    // does not fill the field, so each Tab moves. In the last, Shift+Tab leads from the minutes
    // back to the hours, and all three fields are typed again.
    const Case cases[] = {
        {"00 Tab 00 Tab 03 Return", {k0, k0, tab, k0, k0, tab, k0, k3, go}, 3},
        {"00 Tab 00 Tab 04 Tab Return", {k0, k0, tab, k0, k0, tab, k0, k4, tab, go}, 4},
        {"00 Tab Tab 05 Return", {k0, k0, tab, tab, k0, k5, go}, 5},
        {"0 Tab 0 Tab 6 Return", {k0, tab, k0, tab, k6, go}, 6},
        {"000007 Return", {k0, k0, k0, k0, k0, k7, go}, 7},
        {"00 Shift+Tab 00 00 03 Return", {k0, k0, backtab, k0, k0, k0, k0, k0, k3, go}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // No case expects 9, so a Return that failed to jump could not pass by chance.
        controller().setCurrentTime(9);
        window->showGoToTime(window->controllerBar()->segmentDisplay());
        auto* goTo = dynamic_cast<GoToTimeViewController*>(controller().popovers().currentController());
        ASSERT_NE(goTo, nullptr);
        // Keys go to the focused widget, so the first one must wait until the popover has given
        // the hours field the focus.
        ASSERT_TRUE(test::processEventsUntil([&] { return goTo->field(GoToTimeField::Hours)->hasFocus(); }));
        for (const Qt::Key key : c.keys) {
            // Looked up for each key, because the key before it may have moved the focus.
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            QTest::keyClick(focused, key);
        }
        EXPECT_DOUBLE_EQ(controller().currentTime(), c.seconds);
        // The popover must be gone before the next round: showGoToTime() with the same sender
        // would close an open one instead of opening it.
        EXPECT_TRUE(test::processEventsUntil([&] { return !controller().popovers().hasPopover(); }));
    }
}

TEST_F(MainWindowPanesTest, DividersStopAtTheirLimitsAndShowTheWindowsState) {
    CompositionMainWindowSplitView* previewSplit = window->previewTimelineSplit();
    CompositionMainWindowSplitView* inspectorSplit = window->inspectorSplit();
    // 50 is below the preview's least height, so the divider stops at 300. The drag to the very
    // bottom then leaves the timeline its 200.
    previewSplit->moveDivider(50);
    EXPECT_EQ(previewSplit->dividerPosition(), 300);
    previewSplit->moveDivider(previewSplit->height());
    EXPECT_EQ(previewSplit->sizes().at(1), 200);
    // Dragged fully left, the inspector stops growing at 550; dragged fully right, it stops
    // shrinking at 250.
    inspectorSplit->moveDivider(0);
    EXPECT_EQ(inspectorSplit->sizes().at(1), 550);
    inspectorSplit->moveDivider(inspectorSplit->width());
    EXPECT_EQ(inspectorSplit->sizes().at(1), 250);
    // The timeline keeps its height as the window grows.
    const int timeline = previewSplit->sizes().at(1);
    const int splitHeight = previewSplit->height();
    window->resize(window->width() + 100, window->height() + 120);
    ASSERT_TRUE(test::processEventsUntil([&] { return previewSplit->height() > splitHeight; }));
    EXPECT_EQ(previewSplit->sizes().at(1), timeline);
    // The window cannot get too small for both limits.
    const QSize smallest = window->minimumSize();
    // Both least heights plus a divider of one pixel make 501, and the inspector's least width
    // plus its divider makes 251. A smaller window would force one of the panes below its limit.
    EXPECT_GE(smallest.height(), 300 + 1 + 200);
    EXPECT_GE(smallest.width(), 250 + 1);

    const auto dividerGrey = [&] {
        // Handle 0 of a QSplitter lies before the first pane and is hidden; the divider between
        // the two panes is handle 1.
        QSplitterHandle* divider = inspectorSplit->handle(1);
        const QImage drawn = divider->grab().toImage();
        // A grey has equal channels, so the red of the middle pixel is enough.
        return qRed(drawn.pixel(drawn.width() / 2, drawn.height() / 2));
    };
    EXPECT_EQ(dividerGrey(), splits::activeDividerGrey);
    ASSERT_TRUE(window->isActiveWindow());
    // A second top-level window takes the activation away, which must turn the divider to its
    // inactive grey.
    QWidget other;
    other.show();
    other.activateWindow();
    test::processEventsUntil([&] { return !window->isActiveWindow(); });
    ASSERT_FALSE(window->isActiveWindow());
    EXPECT_EQ(dividerGrey(), splits::inactiveDividerGrey);
}

TEST_F(MainWindowPanesTest, TheResizeSheetOpensReadyAndAppliesOneStep) {
    CanvasResizeSheetController* sheet = window->showResizeCanvasSheet();
    ASSERT_NE(sheet, nullptr);
    // The panel may be deleted when the sheet closes, so it is held by a pointer that turns null,
    // and the waits below accept either a hidden panel or none.
    QPointer<QDialog> panel = sheet->panel();
    ASSERT_TRUE(
        test::processEventsUntil([&] { return panel->isVisible() && sheet->widthField()->hasFocus(); }));
    EXPECT_TRUE(panel->isModal() || panel->windowModality() == Qt::WindowModal);
    EXPECT_TRUE(sheet->widthField()->hasFocus());
    // The width is preselected, so the first typed digit replaces it instead of being added to it.
    EXPECT_EQ(sheet->widthField()->selectedText(), "1280");
    EXPECT_TRUE(sheet->keepRatioCheckbox()->isChecked());
    EXPECT_FALSE(sheet->resizeObjectsCheckbox()->isChecked());
    EXPECT_TRUE(sheet->cell(1, 1)->isChecked());
    EXPECT_FALSE(sheet->largestSizeField()->isHidden());

    QTest::keyClicks(sheet->widthField(), "1000");
    // With the ratio kept, 1000 × 720 / 1280 is 562.5, which the field shows as 562.
    EXPECT_EQ(sheet->heightField()->text(), "562");
    // Shrinking about the centre: arrows point inwards.
    EXPECT_EQ(sheet->arrowAt(0, 1), ResizeArrow::Right);
    EXPECT_EQ(sheet->arrowAt(2, 1), ResizeArrow::Left);
    EXPECT_EQ(sheet->arrowAt(1, 0), ResizeArrow::Down);
    EXPECT_FALSE(sheet->cell(0, 1)->icon().isNull());
    // The anchor cell itself has no arrow, since the canvas does not move there.
    EXPECT_TRUE(sheet->cell(1, 1)->icon().isNull());
    // With the anchor on the left side, the centre cell lies to its right and points left towards
    // it, and the corner above it points down.
    sheet->selectAnchor(0, 1);
    EXPECT_EQ(sheet->arrowAt(1, 1), ResizeArrow::Left);
    EXPECT_EQ(sheet->arrowAt(0, 0), ResizeArrow::Down);

    sheet->widthField()->selectAll();
    QTest::keyClicks(sheet->widthField(), "99");
    // A width of 99 is refused: the sheet stays open and the canvas keeps its size.
    sheet->ok();
    test::processEventsFor(10);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(document.objectsContainer()->canvasSize(), (Size{1280, 720}));

    sheet->widthField()->selectAll();
    QTest::keyClicks(sheet->widthField(), "960");
    // The anchor was moved to the left side above. It has to be back in the centre for the object
    // to shift by half the difference in both directions.
    sheet->selectAnchor(1, 1);
    QTest::keyClick(sheet->widthField(), Qt::Key_Return);
    EXPECT_TRUE(test::processEventsUntil([&] { return !panel || !panel->isVisible(); }));
    EXPECT_EQ(document.objectsContainer()->canvasSize(), (Size{960, 540}));
    // 1280 × 720 becomes 960 × 540, so the centred canvas loses 160 on the left and 90 at the top.
    // The object moves from (0, 100) to (-160, 10) and keeps its size, as resizing objects is not
    // ticked.
    EXPECT_EQ(objects[0]->rectForTime(0), Rect(-160, 10, 200, 100));
    document.undoManager()->undo();
    EXPECT_EQ(document.objectsContainer()->canvasSize(), (Size{1280, 720}));
    EXPECT_EQ(objects[0]->rectForTime(0), Rect(0, 100, 200, 100));
    // Canvas size and object positions came back with one undo, and nothing else is left on the
    // stack.
    EXPECT_FALSE(document.undoManager()->canUndo());
}

TEST_F(MainWindowPanesTest, EscapeCancelsTheSheetAndASheetClosesThePopover) {
    window->showChapterMarks();
    ASSERT_TRUE(controller().popovers().hasPopover());
    CanvasResizeSheetController* sheet = window->showResizeCanvasSheet();
    // The popover closes as part of opening the sheet, without a turn of the event loop.
    EXPECT_FALSE(controller().popovers().hasPopover());
    EXPECT_EQ(controller().numberOfSheetsCurrentlyAttached(), 1);
    QPointer<QDialog> panel = sheet->panel();
    QTest::keyClick(sheet->widthField(), Qt::Key_Escape);
    EXPECT_TRUE(test::processEventsUntil([&] { return !panel || !panel->isVisible(); }));
    // The controller's count must return to 0 on cancelling, not just when a size is applied.
    EXPECT_EQ(controller().numberOfSheetsCurrentlyAttached(), 0);
    EXPECT_EQ(document.objectsContainer()->canvasSize(), (Size{1280, 720}));
}

TEST_F(MainWindowPanesTest, ExportAndVoiceOverComeWithTheirSubsystems) {
    int exports = 0, voiceOvers = 0;
    CompositionExportServices services;
    services.startExport = [&](QWidget*, CompositionDocument&) { ++exports; };
    setCompositionExportServices(services);
    VoiceOverSheetFactory voiceOverSheets;
    voiceOverSheets.show = [&](QWidget&, CompositionDocument&, double, std::function<void()>) -> QWidget* {
        ++voiceOvers;
        return nullptr;
    };
    setVoiceOverSheetFactory(voiceOverSheets);
    // Built only after both registrations, since the fixture's own window was made without them.
    // It shares the fixture's document.
    CompositionMainWindow hooked(document, CompositionMainWindow::Actions{},
                                 std::make_unique<test::NoPowerAssertion>());
    setCompositionExportServices({});
    CompositionToolbar& bar = *hooked.compositionToolbar();
    // The export services have been withdrawn again by now, yet the item of a window built while
    // they were there remains enabled.
    EXPECT_TRUE(bar.viewForItem(toolbar::exportItem)->isEnabled());
    QWidget* voiceOver = bar.viewForItem(toolbar::audioRecord);
    ASSERT_TRUE(voiceOver->isEnabled());
    // The factory returns no sheet, so the click is only counted.
    QTest::mouseClick(voiceOver, Qt::LeftButton);
    setVoiceOverSheetFactory({});
    EXPECT_EQ(voiceOvers, 1);
    // The pull-down's own picture is the button's: the menu starts with the movie file.
    emit bar.exportMenu()->aboutToShow();
    const QList<QAction*> actions = bar.exportMenu()->actions();
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.front()->text(), QString::fromStdString(localizedString("Sharing_ExportToFile")));
    ASSERT_TRUE(actions.front()->isEnabled());
    // The services are put back for the moment of the export and withdrawn right after it. Their
    // callback refers to this test's local counters and must not stay registered once the test
    // returns.
    setCompositionExportServices(services);
    actions.front()->trigger();
    setCompositionExportServices({});
    EXPECT_EQ(exports, 1);
    hooked.closeDiscardingChanges();
}

TEST(ToolbarPictures, ArrowsAreTurnedCounterClockwise) {
    // The up arrow's tip is at the top; turned a quarter counter-clockwise it points left.
    const QImage up = resizeArrowPicture(ResizeArrow::Up);
    const QImage left = resizeArrowPicture(ResizeArrow::Left);
    ASSERT_FALSE(up.isNull());
    // A quarter turn carries the point (20, 8) to (8, 20). Turned clockwise instead, the tip would
    // lie near (36, 20), which must be empty.
    EXPECT_GT(qAlpha(up.pixel(20, 8)), 0);
    EXPECT_EQ(qAlpha(up.pixel(20, 36)), 0);
    EXPECT_GT(qAlpha(left.pixel(8, 20)), 0);
    EXPECT_EQ(qAlpha(left.pixel(36, 20)), 0);
    const QImage downRight = resizeArrowPicture(ResizeArrow::DownRight);
    // For the diagonal, the tip must lie towards the lower right and the opposite corner be empty.
    EXPECT_GT(qAlpha(downRight.pixel(29, 31)), 0);
    EXPECT_EQ(qAlpha(downRight.pixel(4, 4)), 0);
    EXPECT_TRUE(resizeArrowPicture(ResizeArrow::None).isNull());
}

} // namespace
} // namespace vtl
