/*
 * Drives a track header column and a time ruler with synthetic mouse events and checks the result
 * in the model, the undo history and rendered pixels. Each fixture builds its own document, runs
 * the event loop and clears the undo history, so a later step count covers only what the test did.
 * Geometry and selection can be asserted right after an event, because events are delivered
 * synchronously. Undo steps and newly made flags come with a later pass of the loop, so the tests
 * wait for those before they look.
 */
#include "document/CompositionDocument.h"
#include "inspector/RenamingPopoverHook.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/CompositionUndoManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/views/SequencerTrackColumn.h"
#include "timeline/views/VTLTimeIndicatorView.h"
#include "timeline/views/VTLTimeRulerChaptermarkView.h"
#include "timeline/views/VTLTimeRulerView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// Builds events the way Qt reports them: a release holds no button any more, while a move names no
// button as its cause but still lists the pressed one as held. A drag would look like a plain
// hover without that held button. The event goes straight to the given widget with no hit testing,
// so the caller picks the receiver and gives the position in that widget's own coordinates.
void sendMouseEvent(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Runs the loop until the pass that recorded the last change has ended and closed its undo step.
bool passEnded(CompositionDocument& document) {
    // The result is false if the group is still open when waiting gives up, so callers check it
    // before they read undoStepCount.
    return test::processEventsUntil([&] { return document.undoManager()->groupingLevel() == 0; });
}

// qGray runs from 0 for black to 255 for white, so the tests read below 100 as dark ink and above
// 150 as faint or empty.
int greyOf(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y));
}

// A document with three tracks, and the column's rows from the container.
class TrackColumnTest : public ::testing::Test {
protected:
    TrackColumnTest() {
        container().increaseNumberOfTracksTo(3);
        test::processEventsFor(20);
        // Adding the tracks is itself undoable. Clearing it here lets the drag test expect exactly
        // one step.
        document.undoManager()->removeAllActions();
        host.resize(300, 400);
        column = new SequencerTrackColumn(&host);
        column->setGeometry(0, 0, trackColumnWidth, 400);
        viewport = new QWidget(&host);
        // The viewport starts where the column ends, so x 0 in it is the timeline's left edge,
        // where the border marks are expected.
        viewport->setGeometry(trackColumnWidth, 0, 266, 400);
        column->setContainer(&container());
        column->setBorderMarkParent(viewport);
        // Only the row-syncing action is supplied. It recomputes the rows from the container, so
        // the column can catch up after a track changes.
        column->setActions({nullptr, nullptr, nullptr, [this] { syncRows(); }});
        syncRows();
        host.show();
    }
    CompositionObjectsContainer& container() { return *document.objectsContainer(); }
    // Rows are rebuilt from scratch in track order. The optional from rowOfTrack is dereferenced
    // unchecked, which relies on n staying below countOfTracks.
    void syncRows() {
        std::vector<Rect> rows;
        for (int32_t n = 0; n < static_cast<int32_t>(container().countOfTracks()); ++n)
            rows.push_back(*SequencerGeometry::rowOfTrack(container(), n));
        column->setRows(rows);
    }
    QImage shown() { return test::renderWidget(*column); }

    // Members are destroyed in reverse order, so the host and its child column go before the
    // document whose container the column uses. The raw pointers below are owned by the host.
    CompositionDocument document;
    QWidget host;
    SequencerTrackColumn* column = nullptr;
    QWidget* viewport = nullptr;
};

TEST_F(TrackColumnTest, TheEyeAndLockShowTheirStateAndToggleTheirTrackOnly) {
    // In the first header: the eye's pupil at (18, 25), the lock's body at (17, 82).
    QImage image = shown();
    EXPECT_LT(greyOf(image, 18, 25), 100) << "an open eye";
    EXPECT_GT(greyOf(image, 17, 82), 150) << "an open lock";

    // The click lands one pixel off the sampled pupil, and the release completes it before the
    // state is read.
    sendMouseEvent(*column, QEvent::MouseButtonPress, QPointF(19, 26));
    sendMouseEvent(*column, QEvent::MouseButtonRelease, QPointF(19, 26));
    EXPECT_TRUE(container().trackIsDisabled(0));
    EXPECT_FALSE(container().trackIsLocked(0));
    image = shown();
    EXPECT_GT(greyOf(image, 18, 25), 150) << "a faint, crossed-out eye";

    sendMouseEvent(*column, QEvent::MouseButtonPress, QPointF(17, 82));
    sendMouseEvent(*column, QEvent::MouseButtonRelease, QPointF(17, 82));
    EXPECT_TRUE(container().trackIsLocked(0));
    EXPECT_TRUE(container().trackIsDisabled(0));
    EXPECT_FALSE(container().trackIsLocked(1));
    image = shown();
    EXPECT_LT(greyOf(image, 17, 82), 100) << "a closed lock";
    EXPECT_FALSE(column->isDraggingHeader()) << "a press on the eye or the lock drags nothing";

    test::processEventsFor(10);
    // Two undos go back past both the lock and the eye, so the readings afterwards must match
    // those taken at the start.
    document.undoManager()->undo();
    document.undoManager()->undo();
    EXPECT_FALSE(container().trackIsDisabled(0));
    image = shown();
    EXPECT_LT(greyOf(image, 18, 25), 100) << "undo opens the eye again";
    EXPECT_GT(greyOf(image, 17, 82), 150);
}

TEST_F(TrackColumnTest, DraggingAHeaderMovesItsTrackAsOneStepAndPressesBelowTheHeadersDoNothing) {
    // Looked up without creating a track, and held by pointer so that the same track can be
    // recognised once its number has changed.
    auto second = container().trackByNumber(1, TrackCreation::Never);
    // The second header's handle, dragged up over the first header's middle.
    sendMouseEvent(*column, QEvent::MouseButtonPress, QPointF(17, 106 + 53));
    ASSERT_TRUE(column->isDraggingHeader());
    // Rows are 106 high, so the press at y 159 is the middle of the second row, and y 30 is above
    // the first row's middle at 53. That is far enough for the track to take number 0.
    sendMouseEvent(*column, QEvent::MouseMove, QPointF(17, 30));
    sendMouseEvent(*column, QEvent::MouseButtonRelease, QPointF(17, 30));
    EXPECT_FALSE(column->isDraggingHeader());
    EXPECT_EQ(second->trackNumber(), 0);
    EXPECT_TRUE(passEnded(document));
    EXPECT_EQ(document.undoManager()->undoStepCount(), 1u);

    // Three rows of 106 end at y 318, so 390 is on empty column.
    sendMouseEvent(*column, QEvent::MouseButtonPress, QPointF(17, 390));
    EXPECT_FALSE(column->isDraggingHeader()) << "below the last header";
    sendMouseEvent(*column, QEvent::MouseButtonRelease, QPointF(17, 390));
}

TEST_F(TrackColumnTest, ADragEndsWhenItsTrackIsDeleted) {
    sendMouseEvent(*column, QEvent::MouseButtonPress, QPointF(17, 106 + 53));
    ASSERT_TRUE(column->isDraggingHeader());
    auto dragged = container().trackByNumber(1, TrackCreation::Never);
    // Only the notice is posted and the track stays in the container. Its number can therefore
    // still be read below to show that the later move and release had no effect.
    NotificationCenter::defaultCenter().post(trackWillBeDeletedNotification, dragged.get());
    EXPECT_FALSE(column->isDraggingHeader());
    sendMouseEvent(*column, QEvent::MouseMove, QPointF(17, 10));
    sendMouseEvent(*column, QEvent::MouseButtonRelease, QPointF(17, 10));
    EXPECT_EQ(dragged->trackNumber(), 1) << "nothing moves after the deletion notice";
}

TEST_F(TrackColumnTest, BorderMarksLieBesideTheirRowAtTheTimelinesEdge) {
    // Asking twice for the same row must leave a single mark, as the count below checks.
    column->showBorderMark(1);
    column->showBorderMark(1);
    auto marks = viewport->findChildren<VTLTrackRulerBorderMarkView*>();
    ASSERT_EQ(marks.size(), 1);
    // Row 1 starts at y 106 and is 106 high; the mark is a strip 5 wide at the viewport's left
    // edge.
    EXPECT_EQ(marks[0]->geometry(), QRect(0, 106, 5, 106));
    // A shadow falling from the timeline's left edge, half strength.
    QPalette white = viewport->palette();
    // The shadow is translucent, so it needs a known background. Over white (255), black at half
    // strength darkens a pixel by about 127 at most, which is why the difference below must stay
    // under 128.
    white.setColor(QPalette::Window, Qt::white);
    viewport->setPalette(white);
    viewport->setAutoFillBackground(true);
    const QImage shadow = test::renderWidget(*viewport);
    EXPECT_LT(qGray(shadow.pixel(0, 150)), qGray(shadow.pixel(4, 150)));
    EXPECT_LT(qGray(shadow.pixel(4, 150)) - qGray(shadow.pixel(0, 150)), 128) << "half strength";
    EXPECT_EQ(shadow.pixel(0, 50), shadow.pixel(20, 50)) << "only beside its row";
    // Scrolling by 50 moves the mark from y 106 to 56.
    column->setVisibleY(50);
    EXPECT_EQ(marks[0]->geometry().y(), 56) << "scrolled with the rows";
    // The children are searched again afterwards instead of reading the old list, whose pointers
    // may no longer be valid once the mark is hidden.
    column->hideBorderMark(1);
    EXPECT_TRUE(viewport->findChildren<VTLTrackRulerBorderMarkView*>().isEmpty());
}

// A ruler over a document with marks at 1 s and 1.2 s; 100 points a second.
class ChapterFlagViewTest : public ::testing::Test {
protected:
    ChapterFlagViewTest() {
        first = container().createChapterMarkAtTime(1);
        second = container().createChapterMarkAtTime(1.2);
        first->setName("Introduction");
        second->setName("Next");
        test::processEventsFor(20);
        document.undoManager()->removeAllActions();
        // The callbacks stand in for a player. They read and write the fixture's fields, so a test
        // sets playing beforehand and reads currentTime and menus afterwards.
        ruler = std::make_unique<VTLTimeRulerView>(
            nullptr, VTLTimeRulerView::Actions{[this] { return playing; }, [this] { playing = false; },
                                               [this] { playing = true; }, nullptr,
                                               [this](double seconds) {
                                                   currentTime = seconds;
                                                   // The time is handed back to the ruler so that its
                                                   // handle moves there, which the double-click test
                                                   // depends on.
                                                   ruler->setCurrentTime(seconds);
                                               },
                                               nullptr, [this] { ++menus; }});
        ruler->resize(800, timeRulerHeight);
        ruler->setPixelsPerSecond(100);
        // The ruler keeps no selection of its own here: it reads the list through the second
        // callback and replaces it through the third.
        ruler->setChaptermarkHost(
            {[this] { return &container(); }, [this] { return selected; },
             [this](const VTLTimeRulerView::ChapterMarkList& marks) { selected = marks; }});
        ruler->show();
    }
    CompositionObjectsContainer& container() { return *document.objectsContainer(); }

    CompositionDocument document;
    std::shared_ptr<CompositionChapterMark> first;
    std::shared_ptr<CompositionChapterMark> second;
    std::unique_ptr<VTLTimeRulerView> ruler;
    VTLTimeRulerView::ChapterMarkList selected;
    bool playing = false;
    // No test sets a time of -1, so a callback that never ran is noticed.
    double currentTime = -1;
    int menus = 0;
};

TEST_F(ChapterFlagViewTest, FlagsStandOnTheirTimeAndTheEarlierLabelIsCut) {
    const auto flags = ruler->chaptermarkViews();
    ASSERT_EQ(flags.size(), 2u);
    // A flag's x is 34 plus its seconds times 100, so 1 s gives 134 and 1.2 s gives 154. The 20
    // points between them leave the first flag 14 wide after the gap of 6.
    EXPECT_EQ(flags[0]->x(), 34 + 100);
    EXPECT_EQ(flags[1]->x(), 34 + 120);
    EXPECT_EQ(flags[0]->width(), 20 - 6) << "ends 6 points before the next flag";
    EXPECT_EQ(flags[0]->y() + flags[0]->height(), timeRulerHeight) << "the point touches the bottom";

    QImage image = test::renderWidget(*ruler);
    const QPoint inside(flags[1]->x() + flags[1]->width() - 4, flags[1]->y() + 5);
    const QRgb plain = image.pixel(inside);
    EXPECT_LT(qGray(plain), 160) << "a dark grey flag over the light ruler";
    // Equal red and blue mean a neutral tone, which tells the plain flag from the red one below.
    EXPECT_EQ(qRed(plain), qBlue(plain));

    flags[1]->setRepresentedObjectIsSelected(true);
    image = test::renderWidget(*ruler);
    const QRgb chosen = image.pixel(inside);
    EXPECT_GT(qRed(chosen), 180);
    EXPECT_LT(qGreen(chosen), 80) << "a selected flag is red";
}

TEST_F(ChapterFlagViewTest, PressingAFlagSelectsItAndADragMovesItAsOneStep) {
    VTLTimeRulerChaptermarkView* flag = ruler->viewForChaptermark(*second);
    ASSERT_TRUE(flag);
    sendMouseEvent(*flag, QEvent::MouseButtonPress, QPointF(2, 10));
    // The whole list is compared, so the other mark must not be selected as well.
    EXPECT_EQ(selected, VTLTimeRulerView::ChapterMarkList{second});
    EXPECT_TRUE(ruler->viewForChaptermark(*second)->representedObjectIsSelected());
    sendMouseEvent(*flag, QEvent::MouseButtonRelease, QPointF(2, 10));
    test::processEventsFor(10);
    EXPECT_EQ(document.undoManager()->undoStepCount(), 0u) << "a press without a drag records nothing";

    // The flag follows the pointer, so each event is where the pointer is over the flag now.
    const int grabbedAt = flag->x() + 2;
    sendMouseEvent(*flag, QEvent::MouseButtonPress, QPointF(2, 10));
    // Positions are local to a flag that moves. It starts at x 154 and is grabbed at 156, so the
    // first move is at local 256 - 154 = 102. The flag then stands at 254, and the second move is
    // again at 356 - 254 = 102. The release, with the flag at 354, is back at local 2.
    sendMouseEvent(*flag, QEvent::MouseMove, QPointF(grabbedAt + 100 - flag->x(), 10));
    sendMouseEvent(*flag, QEvent::MouseMove, QPointF(grabbedAt + 200 - flag->x(), 10));
    sendMouseEvent(*flag, QEvent::MouseButtonRelease, QPointF(grabbedAt + 200 - flag->x(), 10));
    EXPECT_TRUE(passEnded(document));
    // 200 points at 100 a second add 2 s to 1.2 s.
    EXPECT_NEAR(second->time(), 3.2, 1e-6);
    EXPECT_EQ(document.undoManager()->undoStepCount(), 1u);
    EXPECT_EQ(ruler->viewForChaptermark(*second)->x(), 34 + 320);
    EXPECT_GT(ruler->viewForChaptermark(*first)->width(), 30) << "no longer cut";
}

TEST_F(ChapterFlagViewTest, AFlagMidDragIsDrawnSelectedWhereThePointerTookIt) {
    VTLTimeRulerChaptermarkView* flag = ruler->viewForChaptermark(*second);
    ASSERT_TRUE(flag);
    // Taken before the drag, since the flag's own position changes with it.
    const QPoint oldInside(flag->x() + flag->width() - 4, flag->y() + 5);
    const int grabbedAt = flag->x() + 2;
    sendMouseEvent(*flag, QEvent::MouseButtonPress, QPointF(2, 10));
    sendMouseEvent(*flag, QEvent::MouseMove, QPointF(grabbedAt + 150 - flag->x(), 10));
    ASSERT_TRUE(ruler->isDraggingChaptermark());
    // 150 points are 1.5 s, so the flag stands at 2.7 s while the button is still down.
    EXPECT_EQ(flag->x(), 34 + 270) << "the flag's point under the pointer's offset";

    const QImage image = test::renderWidget(*ruler);
    const QRgb moved = image.pixel(flag->x() + flag->width() - 4, flag->y() + 5);
    EXPECT_GT(qRed(moved), 180);
    EXPECT_LT(qGreen(moved), 80) << "the dragged flag is drawn red, where it is now";
    // Only red is ruled out here, because other parts of the ruler may be drawn at this spot once
    // the flag has left.
    const QRgb left = image.pixel(oldInside);
    EXPECT_FALSE(qRed(left) > 180 && qGreen(left) < 80) << "nothing red where it was";
    const QRgb foot = image.pixel(flag->x() + 1, timeRulerHeight - 2);
    EXPECT_GT(qRed(foot), 150) << "it stands on its point at the new time";
    sendMouseEvent(*flag, QEvent::MouseButtonRelease, QPointF(grabbedAt + 150 - flag->x(), 10));
    EXPECT_NEAR(second->time(), 2.7, 1e-6);
}

TEST_F(ChapterFlagViewTest, ADoubleClickOnTheRulerMakesAMarkEvenWhenItsSecondPressHitsTheHandle) {
    playing = true;
    // 400 points past the 34 where second 0 lies is 4 s at this scale.
    const QPointF at(34 + 400, 10);
    sendMouseEvent(*ruler, QEvent::MouseButtonPress, at);
    sendMouseEvent(*ruler, QEvent::MouseButtonRelease, at);
    EXPECT_NEAR(currentTime, 4, 1e-9);
    EXPECT_TRUE(playing) << "a single click resumes";
    // The handle moved under the pointer: the second press of the double click lands on it.
    VTLTimeIndicatorView* handle = ruler->handle();
    // The handle is a child of the ruler, so the same point is converted to its coordinates before
    // the event is sent to it directly.
    const QPointF onHandle = handle->mapFromParent(at);
    sendMouseEvent(*handle, QEvent::MouseButtonDblClick, onHandle);
    sendMouseEvent(*handle, QEvent::MouseButtonRelease, onHandle);
    EXPECT_EQ(menus, 0) << "no action menu";
    EXPECT_FALSE(playing) << "a double click leaves playback stopped";
    ASSERT_EQ(container().chapterMarks().size(), 3u);
    // The fixture's marks are at 1 s and 1.2 s, so the new one at 4 s sorts last.
    EXPECT_NEAR(container().chronologicallySortedChapterMarks().back()->time(), 4, 1e-6);
    EXPECT_TRUE(test::processEventsUntil([&] { return ruler->chaptermarkViews().size() == 3u; }))
        << "the new mark's flag shows";
}

TEST_F(ChapterFlagViewTest, ADoubleClickOnAFlagAsksForANewNameAndRenamesInOneStep) {
    std::optional<RenamingRequest> asked;
    setRenamingPopoverOpener(
        [&](RenamingRequest request, View*, const Rect&) { asked = std::move(request); });
    const std::shared_ptr<CompositionChapterMark> third = container().createChapterMarkAtTime(5);
    third->setName("Ending");
    // The new mark gets its flag on a later pass, so the loop must run before viewForChaptermark
    // can find it.
    test::processEventsFor(20);
    document.undoManager()->removeAllActions();
    VTLTimeRulerChaptermarkView* flag = ruler->viewForChaptermark(*third);
    ASSERT_TRUE(flag);
    sendMouseEvent(*flag, QEvent::MouseButtonPress, QPointF(2, 10));
    sendMouseEvent(*flag, QEvent::MouseButtonRelease, QPointF(2, 10));
    // Qt reports a double click as press, release, double click, release, with no second plain
    // press.
    sendMouseEvent(*flag, QEvent::MouseButtonDblClick, QPointF(2, 10));
    sendMouseEvent(*flag, QEvent::MouseButtonRelease, QPointF(2, 10));
    // The opener refers to the local request, so it is removed before an assertion can leave the
    // test early.
    setRenamingPopoverOpener(nullptr);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->currentName, "Ending");
    ASSERT_TRUE(asked->rename("Credits"));
    EXPECT_EQ(third->name(), "Credits");
    EXPECT_EQ(document.undoManager()->undoStepCount(), 1u);
    document.undoManager()->undo();
    EXPECT_EQ(third->name(), "Ending");
    container().removeChapterMark(third);
    // The local pointer still keeps the mark alive, so the refusal comes from its removal from the
    // container and not from an expired object.
    EXPECT_FALSE(asked->rename("Gone")) << "a removed mark keeps its popover open";
}

} // namespace
} // namespace vtl
