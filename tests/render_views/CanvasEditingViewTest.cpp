// Editing on the canvas widget: the overlays as painted (handles, one-pixel guides, helper lines,
// none while playing), pointer drags through Qt events, the wheel, gestures, the context menu and
// the in-place text field.

#include "PreviewPaneTestSupport.h"
#include "model/CompositionUndoManager.h"
#include "objects/CompositionTextObject.h"
#include "render/views/CompositionPreviewPane.h"
#include "render/views/PreviewView.h"
#include "render/views/PreviewViewContainerView.h"
#include "support/TimeMoveKeyForTests.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>

namespace vtl::test {
namespace {

// A 128 × 64 canvas shown whole at one view point per canvas unit, 6 points in from each side.
class CanvasEditingView : public PreviewDocumentFixture {
protected:
    // The canvas plus 6 points on each side: 128 + 12 by 64 + 12. Every probe below relies on this
    // fit giving a scale of exactly 1.
    static constexpr int paneWidth = 140, paneHeight = 76;

    // The pane gets its document, observers, size and exposed window before any object is added.
    // Closing the pass and emptying the undo stack come last, so a test that counts undo steps
    // sees only its own.
    CanvasEditingView() {
        pane.setDocument(&document);
        pane.installObservers();
        pane.widget()->resize(paneWidth, paneHeight);
        pane.widget()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.widget()));
        pane.contentViewDidAddToSuperView();
        object = addSolid(Rect(20, 10, 40, 20), {1, 0, 0, 1});
        endPass();
        undoManager().removeAllActions();
    }
    // Runs while the pane and the fixture's document both still exist, so the pane lets go of the
    // document before either is destroyed.
    ~CanvasEditingView() override { pane.setDocument(nullptr); }

    PreviewView* view() { return pane.previewView(); }
    double ratio() { return view()->devicePixelRatioF(); }
    // The widget point over a canvas point.
    QPointF widgetPoint(Point canvas) { return QPointF(6 + canvas.x, paneHeight - 6 - canvas.y); }
    // The device pixel over a canvas point in a grabbed picture.
    QPoint devicePixel(Point canvas) {
        // Canvas y grows upwards and widget y downwards. Canvas (20, 10) is widget point (26, 60),
        // and at ratio 2 device pixel (52, 120).
        const QPointF p = widgetPoint(canvas) * ratio();
        return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
    }
    QImage shot() { return grabOnceCurrent(*pane.widget(), *view()).convertToFormat(QImage::Format_ARGB32); }

    void mouse(QEvent::Type type, Point canvas, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = {}) {
        const QPointF at = widgetPoint(canvas);
        // As in Qt's own events, a move names no causing button, and the buttons argument holds
        // the state after the event: left for a press, none for its release.
        QMouseEvent event(type, at, view()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, modifiers);
        // sendEvent delivers before it returns, so a test can check the result on the next line.
        QCoreApplication::sendEvent(view(), &event);
    }
    void press(Point canvas) { mouse(QEvent::MouseButtonPress, canvas, Qt::LeftButton); }
    void moveTo(Point canvas) { mouse(QEvent::MouseMove, canvas, Qt::LeftButton); }
    void release(Point canvas) { mouse(QEvent::MouseButtonRelease, canvas, Qt::NoButton); }

    void select() {
        host.state.setSelectedObjects({object});
        // Lets anything the selection change posted to the event loop run before the test paints
        // or presses.
        QCoreApplication::processEvents();
    }

    CompositionPreviewPane pane{host};
    std::shared_ptr<PreviewSolidObject> object;
};

void expectCanvasRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-3);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-3);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-3);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-3);
}

// All three channels must be low, so the pure red and pure blue test objects never count as dark.
bool isDark(QRgb p) {
    return qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90;
}
bool isWhite(QRgb p) {
    return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245;
}
// Pure green at half strength over white gives 127.5 in the other two channels; the tolerance of
// one takes either rounding. A probe therefore has to lie over white canvas, not over an object.
bool isGuideGreen(QRgb p) {
    return qGreen(p) == 255 && std::abs(qRed(p) - 128) <= 1 && std::abs(qBlue(p) - 128) <= 1;
}
bool isHelperRed(QRgb p) {
    return qRed(p) == 255 && std::abs(qGreen(p) - 128) <= 1 && std::abs(qBlue(p) - 128) <= 1;
}

// Scans a square of 2 × radius + 1 pixels a side. Positions outside the image are skipped, since a
// handle near the border can put part of the square there.
bool anyDarkAround(const QImage& image, QPoint centre, int radius) {
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
            if (image.valid(x, y) && isDark(image.pixel(x, y))) return true;
    return false;
}

// Named for the extra ratio-2 run (QT_SCALE_FACTOR=2): every probe is in device pixels.
class PreviewOverlays : public CanvasEditingView {
protected:
    void SetUp() override {
        // The extra run names the ratio it means to test.
        if (const char* expected = std::getenv("VISTREL_EXPECT_RATIO")) {
            // A fatal failure in SetUp keeps the test body from running, so a run at the wrong
            // ratio fails here and not in some pixel probe.
            ASSERT_EQ(ratio(), std::atof(expected));
        }
    }
};

TEST_F(PreviewOverlays, CornerAndRotateHandlesShowOnTheSelection) {
    // Device pixels per point as a whole number; the probes that multiply by it line up at whole
    // ratios such as 1 and 2.
    const int r = int(std::lround(ratio()));
    const QPoint corner = devicePixel({20, 10});
    // The object covers x 20 to 60 and y 10 to 30, so the rotate handle is looked for above the
    // middle of its top edge, at x 40.
    const QPoint rotate = devicePixel({40, 30 + view()->editController().rotateHandleDistance()});
    QImage before = shot();
    EXPECT_FALSE(isDark(before.pixel(corner)));
    EXPECT_FALSE(anyDarkAround(before, rotate, 7 * r));

    select();
    QImage after = shot();
    // A dark centre in a blue-grey ring.
    EXPECT_TRUE(isDark(after.pixel(corner))) << std::hex << after.pixel(corner);
    const QRgb ring = after.pixel(corner + QPoint(5 * r, 0));
    EXPECT_GT(qBlue(ring), 200);
    // White would pass the blue test above, but its blue and red are equal; the difference tells
    // the ring from bare canvas.
    EXPECT_GT(qBlue(ring) - qRed(ring), 30) << std::hex << ring;
    EXPECT_TRUE(anyDarkAround(after, rotate, 7 * r)) << "the rotate arrow";
}

TEST_F(PreviewOverlays, SnappingGuidesAreOneDevicePixelWideWhileDragging) {
    select();
    // The body's middle: the corner handles' hit boxes (32 points) cover the rest of this small object.
    press({40, 20});
    // The object's middle comes within reach of the canvas's centre line (64) and its top edge of
    // the horizontal centre line (32).
    moveTo({66, 20});
    // Unsnapped, the move of 26 would put the object's middle at x 66 and its top at y 30. Each is
    // 2 units off a centre line, so the object is pulled to x 44 and y 12, as checked after the
    // release.
    ASSERT_EQ(view()->editController().activeHorizontalGuides().size(), 1u);
    const QImage during = shot();
    const int r = int(std::lround(ratio()));
    // The vertical guide is probed at canvas y 58, well above the object's top at 32, so that
    // white canvas lies on both sides of it.
    const int column = 6 * r + 64 * r;
    const int row = (paneHeight - 6 - 58) * r;
    EXPECT_TRUE(isGuideGreen(during.pixel(column, row))) << std::hex << during.pixel(column, row);
    EXPECT_TRUE(isWhite(during.pixel(column - 1, row)));
    EXPECT_TRUE(isWhite(during.pixel(column + 1, row)));
    // Canvas heights count from the bottom and pixel rows from the top, hence the final minus one:
    // at ratio 1 this is 76 - 38 - 1 = 37, at ratio 2 it is 152 - 76 - 1 = 75. Column 110 is clear
    // of the object, whose right edge is at 84.
    const int lineRow = paneHeight * r - (6 * r + 32 * r) - 1;
    const int lineColumn = (6 + 110) * r;
    EXPECT_TRUE(isGuideGreen(during.pixel(lineColumn, lineRow)))
        << std::hex << during.pixel(lineColumn, lineRow);
    EXPECT_TRUE(isWhite(during.pixel(lineColumn, lineRow - 1)));
    EXPECT_TRUE(isWhite(during.pixel(lineColumn, lineRow + 1)));

    release({66, 20});
    const QImage after = shot();
    // The guide goes with the release, while the object keeps its snapped place.
    EXPECT_TRUE(isWhite(after.pixel(column, row)));
    expectCanvasRect(object->rectForTime(0), Rect(44, 12, 40, 20));
}

// Objects by the thousand share edges, so a drag matches the same places many times over: each
// place is painted as one line.
TEST_F(PreviewOverlays, GuidesSharedByManyObjectsArePaintedOncePerPlace) {
    for (int i = 0; i < 30; ++i)
        addSolid(Rect(20, 10, 40, 20), {0, 0, 1, 1});
    endPass();
    select();
    press({40, 20});
    // One unit along, the move snaps back: the object's edges and middles (x 20, 40, 60; y 10, 20,
    // 30) meet the thirty others', and the canvas's middles (x 64, y 32) lie within reach.
    moveTo({41, 20});
    // Thirty objects times three matching places, plus one for the canvas's middle, make 91 on
    // each axis.
    EXPECT_EQ(view()->editController().activeHorizontalGuides().size(), 91u);
    EXPECT_EQ(view()->editController().activeVerticalGuides().size(), 91u);
    // The counter runs on from frame to frame, so the lines of a single frame are the difference
    // across one direct draw.
    const std::uint64_t before = view()->guideLinesPainted();
    view()->drawFrame(0, false);
    // Four places on each axis: x 20, 40, 60 and 64, and y 10, 20, 30 and 32.
    EXPECT_EQ(view()->guideLinesPainted() - before, 8u);
    release({41, 20});
}

TEST_F(PreviewOverlays, HelperLinesHideOnRequestAndNothingShowsWhilePlaying) {
    const int r = int(std::lround(ratio()));
    pane.setHorizontalGuides({100});
    // The probe is at canvas (100, 50), right of and above the object, so only the helper line can
    // colour it.
    const int column = 6 * r + 100 * r;
    const int row = (paneHeight - 6 - 50) * r;
    EXPECT_TRUE(isHelperRed(shot().pixel(column, row)));
    pane.setHelperLinesShowing(false);
    EXPECT_TRUE(isWhite(shot().pixel(column, row)));
    // Switched on again so that its absence from the playing frame below is due to playback and
    // not to this setting.
    pane.setHelperLinesShowing(true);

    select();
    const QPoint corner = devicePixel({20, 10});
    // The second argument asks for the frame as painted during playback; the object stays
    // selected, so its handles would otherwise show.
    QImage playing = view()->drawFrame(0, true).convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(isWhite(playing.pixel(column, row))) << "no helper line";
    EXPECT_FALSE(isDark(playing.pixel(corner))) << "no handle";
    // Outside the canvas everything is opaque white.
    EXPECT_TRUE(isWhite(playing.pixel(1, 1)));
}

TEST_F(PreviewOverlays, RubberBandMarchesWhileDraggedAndGoesOnRelease) {
    const int r = int(std::lround(ratio()));
    // From empty canvas to the right of the object.
    press({100, 50});
    moveTo({120, 40});
    EXPECT_TRUE(view()->editController().isInDragSelection());
    // Looks along the whole top edge of the band, one point either way, because a single pixel may
    // fall in a gap between dashes.
    auto darkOnTopEdge = [&](const QImage& image) {
        const QPoint left = devicePixel({100, 50}), right = devicePixel({120, 50});
        for (int y = left.y() - r; y <= left.y() + r; ++y)
            for (int x = left.x(); x <= right.x(); ++x)
                if (image.valid(x, y) && isDark(image.pixel(x, y))) return true;
        return false;
    };
    EXPECT_TRUE(darkOnTopEdge(shot()));
    const double phase = view()->dragSelectionProgress();
    // Returns as soon as the progress differs from the value read above; the 30 seconds are only
    // an upper limit for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view()->dragSelectionProgress() != phase; }, 30000))
        << "the dashes march";
    release({120, 40});
    EXPECT_FALSE(darkOnTopEdge(shot()));
}

// --- Input through Qt events

TEST_F(CanvasEditingView, DragThroughEventsIsOneUndoStepAndALostReleaseEndsIt) {
    select();
    press({40, 20});
    for (Point p : {Point{44, 19}, Point{48, 17}, Point{51, 16}})
        moveTo(p);
    release({51, 16});
    endPass();
    // From (40, 20) to (51, 16) is a move of (11, -4), which takes the origin from (20, 10) to
    // (31, 6) with no snapping.
    expectCanvasRect(object->rectForTime(0), Rect(31, 6, 40, 20));
    // Three moves and a release count as one step; this relies on the constructor having emptied
    // the stack.
    ASSERT_EQ(undoManager().undoStepCount(), 1u);
    undoManager().undo();
    expectCanvasRect(object->rectForTime(0), Rect(20, 10, 40, 20));

    // The window goes inactive in the middle of a drag: the group closes all the same.
    press({40, 20});
    moveTo({50, 22});
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(view(), &deactivate);
    EXPECT_FALSE(view()->editController().isDragging());
    endPass();
    // A level of zero shows that the undo group opened for the drag was closed although no release
    // came.
    EXPECT_EQ(undoManager().groupingLevel(), 0);
    EXPECT_TRUE(undoManager().canUndo());
    // Puts the object back at (20, 10), where the third drag starts.
    undoManager().undo();
    endPass();

    // The release went elsewhere: the next move comes with the left button up, and the drag
    // ends where it was, as one step; the move changes nothing more.
    press({40, 20});
    moveTo({50, 22});
    // The right button is held but the left is not, which is how a lost release shows itself. Had
    // this move been applied, the origin would have gone to (50, 20) and not stayed at (30, 12).
    mouse(QEvent::MouseMove, {70, 30}, Qt::RightButton);
    EXPECT_FALSE(view()->editController().isDragging());
    endPass();
    expectCanvasRect(object->rectForTime(0), Rect(30, 12, 40, 20));
    EXPECT_EQ(undoManager().groupingLevel(), 0);
    // Only the third drag is counted, since the two before it were undone.
    ASSERT_EQ(undoManager().undoStepCount(), 1u);
}

TEST_F(CanvasEditingView, ArrowKeysNudgeTheSelection) {
    select();
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view(), Qt::Key_Up);
    // Shift with the right arrow moves by 5, from x 20 to 25; the plain up arrow moves by 1, from
    // y 10 to 11.
    expectCanvasRect(object->rectForTime(0), Rect(25, 11, 40, 20));
}

TEST_F(CanvasEditingView, WheelScrubsWhenFittedAndScrollsWhenZoomed) {
    host.state.setCurrentTime(1);
    // The result is the event's accepted flag, by which Qt decides whether the event goes on to
    // the parent widget.
    auto wheel = [&](QPoint pixels, QPoint angle, Qt::ScrollPhase phase) {
        const QPointF at(70, 30);
        QWheelEvent event(at, view()->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, phase,
                          false);
        QCoreApplication::sendEvent(view(), &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(wheel({}, {0, 120}, Qt::NoScrollPhase));
    // One wheel notch is 120 angle units and moves the time by 0.1, so the -240 below takes it
    // back by 0.2.
    EXPECT_NEAR(host.state.currentTime(), 1.1, 1e-6);
    EXPECT_TRUE(wheel({}, {0, -240}, Qt::NoScrollPhase));
    EXPECT_NEAR(host.state.currentTime(), 0.9, 1e-6);
    // Touchpad pixels count one each; only the changed phase acts.
    EXPECT_TRUE(wheel({0, 30}, {0, 90}, Qt::ScrollUpdate));
    // 30 pixels at 0.01 each add 0.3 to 0.9. Had the angle of 90 been used, the step would have
    // been 0.075.
    EXPECT_NEAR(host.state.currentTime(), 1.2, 1e-6);
    wheel({0, 30}, {0, 90}, Qt::ScrollBegin);
    wheel({0, 30}, {0, 90}, Qt::ScrollEnd);
    EXPECT_NEAR(host.state.currentTime(), 1.2, 1e-6);
    // A horizontal stroke scrubs the other way round.
    EXPECT_TRUE(wheel({}, {120, 0}, Qt::NoScrollPhase));
    EXPECT_NEAR(host.state.currentTime(), 1.1, 1e-6);

    pane.setZoomFactor(2);
    EXPECT_FALSE(wheel({}, {0, 120}, Qt::NoScrollPhase)) << "left to the container view";
    EXPECT_NEAR(host.state.currentTime(), 1.1, 1e-6);
}

TEST_F(CanvasEditingView, RotateAndPinchGesturesChangeTheSelection) {
    select();
    auto gesture = [&](Qt::NativeGestureType type, double value) {
        const QPointF at(70, 30);
        // The 2 is the number of fingers; the same point serves as local and scene position.
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  view()->mapToGlobal(at), value, QPointF());
        QCoreApplication::sendEvent(view(), &event);
    };
    gesture(Qt::BeginNativeGesture, 0);
    // Qt counts clockwise turns positive: this is 20° counter-clockwise.
    gesture(Qt::RotateNativeGesture, -20);
    EXPECT_NEAR(object->rotationForTime(0), -20, 1e-4);
    // The value is a change, not a target: 0.5 takes the scale from 1 to 1.5.
    gesture(Qt::ZoomNativeGesture, 0.5);
    EXPECT_NEAR(object->scalingFactorForTime(0), 1.5, 1e-4);
    // Applied as it stands, so large a pinch would carry the scale below zero; the scale has to
    // stay positive whatever the gesture says.
    gesture(Qt::ZoomNativeGesture, -10);
    EXPECT_GT(object->scalingFactorForTime(0), 0);
    gesture(Qt::EndNativeGesture, 0);
}

// Separators become "-" and titles lose surrounding blanks, so padding in an entry's text does not
// matter to the comparison.
std::vector<QString> titlesOf(const QMenu& menu) {
    std::vector<QString> titles;
    for (QAction* action : menu.actions())
        titles.push_back(action->isSeparator() ? "-" : action->text().trimmed());
    return titles;
}

TEST_F(CanvasEditingView, ContextMenuOffersRemoveAndCopyOnlyWithASelection) {
    object->setName("Red");
    auto menu = view()->menuForCurrentTime();
    ASSERT_TRUE(menu);
    // Without a selection there is a disabled first entry and one entry for the object, which
    // selects it when triggered.
    EXPECT_EQ(titlesOf(*menu).size(), 2u);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_EQ(menu->actions()[1]->text().trimmed(), "Red");
    menu->actions()[1]->trigger();
    EXPECT_EQ(host.state.selectedObjects(), ObjectList{object});

    menu = view()->menuForCurrentTime();
    // The selection adds a separator and two commands to the two entries: Delete at index 3 and
    // Copy at index 4.
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_TRUE(menu->actions()[2]->isSeparator());
    EXPECT_FALSE(menu->actions()[3]->isEnabled()) << "no document commands yet";
    EXPECT_FALSE(menu->actions()[4]->isEnabled());

    std::vector<CanvasDocumentCommand> ran;
    // The first callback says whether a command is available and the second carries it out.
    view()->setDocumentCommands([](CanvasDocumentCommand) { return true; },
                                [&](CanvasDocumentCommand command) { ran.push_back(command); });
    menu = view()->menuForCurrentTime();
    // Checked before triggering, because a disabled QAction ignores trigger() and nothing would be
    // recorded.
    ASSERT_TRUE(menu->actions()[4]->isEnabled());
    menu->actions()[4]->trigger();
    menu->actions()[3]->trigger();
    EXPECT_EQ(ran, (std::vector<CanvasDocumentCommand>{CanvasDocumentCommand::Copy,
                                                       CanvasDocumentCommand::Delete}));

    host.state.setCurrentTime(20);
    EXPECT_FALSE(view()->menuForCurrentTime()) << "nothing present, no menu";
}

class CanvasTextEditing : public CanvasEditingView {
protected:
    // The base constructor has already shown the pane and added the solid object. The lambda holds
    // its own shared pointer to the style, and the undo stack is emptied again so that making the
    // text leaves no step.
    CanvasTextEditing() {
        style_->setFont(ArchivedFont{"DejaVu Sans", 12});
        CompositionTextObject::setDefaultStyleProvider([style = style_] { return style; });
        text = makeModelObject<CompositionTextObject>(container());
        text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        container()->addObject(text);
        text->setText("Hello");
        text->setRect(Rect(10, 30, 80, 20), 0);
        endPass();
        undoManager().removeAllActions();
    }
    // The provider is set for the whole class, so it is taken away here to keep this style out of
    // later tests.
    ~CanvasTextEditing() override { CompositionTextObject::setDefaultStyleProvider(nullptr); }

    std::shared_ptr<TextVisualization> style_ = std::make_shared<TextVisualization>();
    std::shared_ptr<CompositionTextObject> text;
};

TEST_F(CanvasTextEditing, FieldOverTheObjectWritesThroughAndEndsOnReturn) {
    view()->startEditingTextOfTextObject(text);
    QPlainTextEdit* field = view()->renamingTextView();
    ASSERT_TRUE(field);
    // The text's left edge is 6 + 10 = 16, and its top, at canvas y 30 + 20 = 50, is 20 points
    // below the widget's top.
    EXPECT_EQ(field->geometry(), QRect(16, paneHeight - 6 - 50, 80, 20));
    EXPECT_EQ(field->toPlainText(), "Hello");
    EXPECT_EQ(view()->editController().currentlyRenamingTextObject(), text.get());
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, " there");
    // The object already has the new text while the field is still open; Return only ends the edit
    // and adds no line break.
    EXPECT_EQ(text->text(), "Hello there");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(view()->renamingTextView());
    EXPECT_EQ(text->text(), "Hello there");
    EXPECT_EQ(view()->editController().currentlyRenamingTextObject(), nullptr);
}

TEST_F(CanvasTextEditing, TheWholeEditIsOneUndoStep) {
    const std::size_t steps = undoManager().undoStepCount();
    view()->startEditingTextOfTextObject(text);
    QPlainTextEdit* field = view()->renamingTextView();
    ASSERT_TRUE(field);
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, " th");
    // Ending the pass in the middle of the typing is the point of the test: the edit's undo group
    // has to span passes.
    endPass();
    QTest::keyClicks(field, "ere");
    endPass();
    QTest::keyClick(field, Qt::Key_Return);
    endPass();
    EXPECT_EQ(text->text(), "Hello there");
    EXPECT_EQ(undoManager().undoStepCount(), steps + 1) << "the typing of two passes and the end: one step";
    EXPECT_EQ(undoManager().undoActionName(), "Text");
}

TEST_F(CanvasTextEditing, InterruptionsEndTheEdit) {
    struct Case {
        const char* name;
        std::function<void()> interrupt;
    };
    // The cases run in this order on the same text object, so each starts from what the one before
    // it left behind.
    const Case cases[] = {
        {"playback", [&] { view()->setPlaying(true); }},
        {"undo",
         [&] {
             endPass();
             undoManager().undo();
         }},
        {"deletion", [&] { container()->removeObject(text.get()); }},
        {"the view hidden", [&] { pane.widget()->hide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view()->setPlaying(false);
        // Undoes the effects of the earlier cases: playback is stopped, a removed text is put back
        // and a hidden pane is shown, without which the next edit could not start.
        if (!container()->containsObject(text.get())) container()->addObject(text);
        pane.widget()->show();
        view()->startEditingTextOfTextObject(text);
        ASSERT_TRUE(view()->renamingTextView());
        QTest::keyClicks(view()->renamingTextView(), "x");
        c.interrupt();
        // Gives an ending that is posted to the event loop, and not done at once, the chance to
        // happen before the check.
        QCoreApplication::processEvents();
        EXPECT_FALSE(view()->renamingTextView());
    }
    view()->setPlaying(false);
    view()->startEditingTextOfTextObject(text);
    view()->setPlaying(true);
    // Playback has just ended the edit begun above, so a field found after this call could only
    // come from the call itself.
    view()->startEditingTextOfTextObject(text);
    EXPECT_FALSE(view()->renamingTextView()) << "not started while playing";
}

} // namespace
} // namespace vtl::test
