// The configuration sheet's widgets: the preview's pixels, the inspector column, the keys, the
// overlays' images and the point drag, and a clean tear-down with a preview tick on its way.

#include "snippets/views/SnippetConfigurationSheet.h"

#include "mainwindow/views/CompositionSimpleViewer.h"
#include "platform/foundation/UserDefaults.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "snippets/SnippetAttributeInspectorColor.h"
#include "snippets/SnippetAttributeInspectorFrame.h"
#include "snippets/SnippetAttributeInspectorPoint.h"
#include "snippets/SnippetBuilderTestSupport.h"
#include "snippets/SnippetRectOverlayGeometry.h"
#include "snippets/views/SnippetPointDragView.h"
#include "snippets/views/SnippetRectOverlay.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <unistd.h>

namespace vtl::test {
namespace {

// Opens the configuration sheet for a named snippet and checks it through its widgets, its pixels
// and the composition it changes. open() builds the snippet's controller, shares it with the sheet
// and records in outcome how the sheet ends: -1 while open, 0 for Cancel, 1 for OK. The preview is
// fixed at 640 by 360, half the canvas of 1280 by 720, so one widget pixel is two canvas units
// throughout. The tests then reach inspectors through the controller and overlays through the
// sheet. A test that opens several sheets deletes the old one first, because open() only
// overwrites the pointer.
class SnippetSheetView : public SnippetBuilderFixture {
protected:
    SnippetSheetView() { host.resize(1200, 800); }
    // The host is the first member here and so the last to go. Left to it, the sheet would outlive
    // the defaults it was given, which is why it is deleted by hand first.
    ~SnippetSheetView() override {
        delete sheet;
        std::filesystem::remove(defaultsPath);
    }

    // The sheet of the snippet over the empty composition, with its loop on the test's clock.
    void open(const std::string& identifier) {
        // With no background, every pixel the snippet leaves clear shows the preview's own grey,
        // which the pixel test relies on.
        container()->setBackgroundKind(BackgroundKind::None);
        build(identifier, snippetSmallCanvas, 0);
        // The controller moves out of the base fixture into shared ownership, so the test can
        // still ask it for points and inspectors after the sheet has ended.
        shared = std::shared_ptr<VTLSnippetController>(std::move(controller));
        shared->setPreviewClock([this] { return clockSeconds; });
        sheet = new SnippetConfigurationSheet(shared, defaults, &host);
        sheet->begin([this](bool ok) { outcome = ok ? 1 : 0; });
        sheet->viewer()->setFixedSize(640, 360);
        // Lets pending layout and resize events run, so the viewer's geometry is settled before a
        // test computes positions from it.
        QApplication::processEvents();
    }

    // Finds the first inspector of the given type, in the controller's order, or null. The
    // controller keeps ownership, so the pointer is good only until the next open().
    template <typename Inspector> Inspector* inspector() const {
        for (const auto& each : shared->inspectors())
            if (auto* found = dynamic_cast<Inspector*>(each.get())) return found;
        return nullptr;
    }

    QWidget host;
    // Presets saved by a test end up in this file; the process id keeps it apart from other test
    // processes, and the destructor removes it.
    std::filesystem::path defaultsPath = std::filesystem::temp_directory_path() /
                                         ("snippet-sheet-defaults-" + std::to_string(::getpid()) + ".plist");
    UserDefaults defaults{defaultsPath};
    std::shared_ptr<VTLSnippetController> shared;
    SnippetConfigurationSheet* sheet = nullptr;
    // The preview reads its time from here, so it moves only when a test adds to it. The start is
    // not zero because only the time passed since opening should count.
    double clockSeconds = 100;
    int outcome = -1;
};

TEST_F(SnippetSheetView, ThePreviewShowsTheGeneratorsPictureOfTheSnippet) {
    // Shapes only: text is laid out by the font system at each scale, which the two paths need not share.
    open("focusRect_2");
    // Steps the loop by hand to exactly 1.5 seconds, the time the generator is asked for below.
    clockSeconds += 1.5;
    sheet->tick();
    // A deep copy, taken before OK ends the sheet, so nothing drawn later can change the picture
    // being compared.
    const QImage frame = sheet->viewer()->drawFrame().copy();
    ASSERT_EQ(frame.size(), QSize(640, 360));
    // Samples every fourth pixel each way, 160 * 90 = 14400 in all, and counts those that are not
    // the grey. Without this, an empty preview would match an empty composition.
    int drawn = 0;
    for (int y = 0; y < 360; y += 4)
        for (int x = 0; x < 640; x += 4)
            if (frame.pixel(x, y) != qRgb(191, 191, 191)) ++drawn;
    EXPECT_GT(drawn, 50) << "the snippet draws on the preview";
    // The generator draws the same objects once OK has put them into the composition.
    sheet->ok();
    ASSERT_EQ(outcome, 1);
    // A scale of 0.5 turns the 1280 by 720 canvas into the preview's 640 by 360, so pixels can be
    // compared one to one.
    VTLObjectsContainerImageGenerator generator(container()->canvasSize(), 0.5f, nullptr,
                                                GeneratorAlpha::With);
    auto expected = generator.bitmapFromObjectsContainer(*container(), 1.5, true);
    ASSERT_TRUE(expected) << expected.error();
    // Counts every pixel that is off by more than two, but prints only the first five, so a wholly
    // wrong picture does not flood the log.
    int mismatches = 0;
    for (int y = 0; y < 360; ++y) {
        const std::uint8_t* row = expected->rowAt(std::size_t(y));
        for (int x = 0; x < 640; ++x) {
            const std::uint8_t* p = row + x * 4;
            // The generator's bytes are blue, green, red, alpha with the colour already multiplied
            // by alpha, so the grey is only added for the part left uncovered. Alpha 0 gives the
            // full 191, alpha 128 gives 191 * 127 / 255 = 95, and alpha 255 gives none.
            const int under = 191 * (255 - p[3]) / 255;
            const QRgb want = qRgb(p[2] + under, p[1] + under, p[0] + under);
            const QRgb got = frame.pixel(x, y);
            const int difference =
                std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                          std::abs(qBlue(got) - qBlue(want))});
            // Two rounding steps (the blend over grey, the conversion to the view) may each be one off.
            if (difference > 2 && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " differs by " << difference;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The colour well shows the colour the snippet has, as it is built and after every change.
TEST_F(SnippetSheetView, TheColourWellShowsTheSnippetsColour) {
    open("focusRect_2");
    auto* color = inspector<SnippetAttributeInspectorColor>();
    ASSERT_TRUE(color);
    QWidget* well = sheet->findChild<QWidget*>("snippetColorWell");
    ASSERT_TRUE(well);
    // Runs the pending events first, so a change made through the inspector has reached the well,
    // then reads the middle pixel, away from any border.
    const auto shown = [&] {
        QApplication::processEvents();
        const QImage picture = well->grab().toImage();
        return picture.pixelColor(picture.width() / 2, picture.height() / 2);
    };
    const struct {
        const char* what;
        RGBAColor color;
        QColor expected;
    } cases[] = {
        {"red", RGBAColor::device(1, 0, 0, 1), QColor(255, 0, 0)},
        {"dark blue", RGBAColor::device(0, 0, 0.5, 1), QColor(0, 0, 128)},
        {"white", RGBAColor::device(1, 1, 1, 1), QColor(255, 255, 255)},
    };
    for (const auto& c : cases) {
        color->setColor(c.color);
        // The limit of 6 is for the three channel differences added together. Half blue shows why
        // some slack is needed: 0.5 * 255 is 127.5, which may round either way.
        const QColor got = shown();
        EXPECT_LE(std::abs(got.red() - c.expected.red()) + std::abs(got.green() - c.expected.green()) +
                      std::abs(got.blue() - c.expected.blue()),
                  6)
            << c.what << ": the well shows " << got.name().toStdString();
    }
}

TEST_F(SnippetSheetView, TheColumnStacksTheInspectorsInTheAttributeOrder) {
    open("bubbles_0");
    std::vector<std::string> shown;
    // Qt lists children in the order they were added, and the list also holds layouts and unnamed
    // widgets, so only named widgets count. Each inspector's widget carries its serialization key
    // as its name.
    for (QObject* child : sheet->inspectorColumn()->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->objectName().isEmpty())
            shown.push_back(widget->objectName().toStdString());
    std::vector<std::string> keys;
    for (const auto& each : shared->inspectors())
        keys.push_back(each->serializationKey());
    EXPECT_EQ(shown, keys);
}

TEST_F(SnippetSheetView, ReturnEscapeAndCtrlReturnDoWhatTheirPlaceAsks) {
    enum class Focus { TextField, DurationField };
    struct Case {
        const char* what;
        Focus focus;
        QKeySequence keys;
        int outcome; // -1 still open
    };
    const Case cases[] = {
        {"Return in the text adds a line", Focus::TextField, QKeySequence(Qt::Key_Return), -1},
        {"Ctrl+Return in the text confirms", Focus::TextField, QKeySequence(Qt::CTRL | Qt::Key_Return), 1},
        {"Return elsewhere is OK", Focus::DurationField, QKeySequence(Qt::Key_Return), 1},
        {"Escape is Cancel", Focus::TextField, QKeySequence(Qt::Key_Escape), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a sheet of its own, as all but the first case end theirs. The outcome is
        // reset too, or the value of the case before would still stand.
        delete sheet;
        sheet = nullptr;
        outcome = -1;
        open("ticker_0");
        auto* text = sheet->findChild<QPlainTextEdit*>("snippetTextField");
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->hasFocus() || QApplication::focusWidget() == text)
            << "the text field starts with the focus";
        // Qt gives line breaks in a selection as U+2029 but as a newline in plain text, so this
        // comparison only works for a text of one line.
        EXPECT_EQ(text->textCursor().selectedText().toStdString(), text->toPlainText().toStdString())
            << "with its text selected";
        // Taken anew for each case, because a snippet added by an earlier OK may still be in the
        // composition; only the difference is checked.
        const std::size_t before = container()->allObjects().size();
        QWidget* target = text;
        if (c.focus == Focus::DurationField) {
            auto* duration =
                sheet->findChild<QWidget*>("SnippetAttributeInspectorTiming_1")->findChild<QLineEdit*>();
            ASSERT_TRUE(duration);
            duration->setFocus();
            target = duration;
        }
        QTest::keySequence(target, c.keys);
        QApplication::processEvents();
        EXPECT_EQ(outcome, c.outcome);
        if (c.outcome == -1) {
            EXPECT_TRUE(sheet->isRunning());
            EXPECT_NE(text->toPlainText().indexOf('\n'), -1);
        }
        const std::size_t added = c.outcome == 1 ? 1 : 0;
        if (c.outcome != -1) {
            EXPECT_EQ(container()->allObjects().size(), before + added) << "only OK adds the snippet";
        }
    }
}

TEST_F(SnippetSheetView, DuringAChoiceReturnIsDoneAndTheRectOverlayDrawsHandlesUnlessOnlyMoving) {
    open("bubbles_0");
    auto* frame = inspector<SnippetAttributeInspectorFrame>();
    ASSERT_TRUE(frame);
    // Both passes use the same sheet, so the second also shows that a choice can be started again
    // after Return has ended one.
    for (bool onlyMoves : {false, true}) {
        SCOPED_TRACE(onlyMoves);
        frame->setOnlyMovable(onlyMoves);
        ASSERT_TRUE(frame->showFrameChooser());
        auto* overlay = dynamic_cast<SnippetRectOverlay*>(sheet->choiceOverlay());
        ASSERT_TRUE(overlay);
        EXPECT_TRUE(sheet->doneButton()->isVisible());
        const QImage image = overlay->regenerateImage();
        const SimpleViewerGeometry& fit = sheet->viewer()->geometryFit();
        // The fit works with y running up and the image with y running down, so the rect is
        // flipped within the view's height before it is used to find pixels.
        const Rect viewRect =
            flippedViewRect(fit.rectTransformedFromComposition(frame->rect()), fit.viewSize().height);
        // The image is in device pixels while the rect is in widget units, so positions are scaled
        // before a pixel is read.
        const double scale = image.devicePixelRatio();
        // Just inside a corner: the handle's dark middle, or the clear inside of the rect.
        const QPoint corner(int((viewRect.minX() + 2) * scale), int((viewRect.minY() + 2) * scale));
        const QRgb atCorner = image.pixel(corner);
        if (onlyMoves) {
            EXPECT_EQ(qAlpha(atCorner), 0);
        } else {
            EXPECT_LT(qRed(atCorner), 100) << "the handle is drawn";
        }
        const QRgb outside = image.pixel(2, 2);
        EXPECT_GT(qAlpha(outside), 150) << "the veil covers the rest";

        // Sent to the sheet itself, not to the overlay: while a choice is open, the sheet has to
        // take Return as Done.
        QTest::keyClick(sheet, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(sheet->choiceOverlay(), nullptr);
        EXPECT_TRUE(sheet->isRunning()) << "Return ended the choice, not the sheet";
        EXPECT_TRUE(sheet->okButton()->isVisible());
        EXPECT_TRUE(sheet->onTopImage().isNull());
    }
}

TEST_F(SnippetSheetView, ThePointStopsAtTheCanvasEdgeWhenDraggedBeyondIt) {
    open("bubbles_0");
    auto* point = inspector<SnippetAttributeInspectorPoint>();
    ASSERT_TRUE(point && point->showPointChooser());
    auto* drag = dynamic_cast<SnippetPointDragView*>(sheet->choiceOverlay());
    ASSERT_TRUE(drag);
    // The middle of the preview is the middle of the canvas: 320 * 2 = 640. The tolerance of 3
    // allows for a press that is a pixel off.
    QTest::mousePress(drag, Qt::LeftButton, {}, QPoint(320, 180));
    const Point middle = point->point();
    EXPECT_NEAR(middle.x, 640, 3);
    // Built by hand to combine a held left button with a position outside the widget. Unclamped, x
    // would be 900 * 2 = 1800 and y (360 + 40) * 2 = 800; the canvas ends at 1280 and 720.
    QMouseEvent beyond(QEvent::MouseMove, QPointF(900, -40), QPointF(900, -40), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(drag, &beyond);
    const Point kept = point->point();
    EXPECT_NEAR(kept.x, 1280, 1e-6);
    EXPECT_NEAR(kept.y, 720, 1e-6) << "above the preview is the canvas's top edge (the canvas runs up)";
    EXPECT_FALSE(sheet->onTopImage().isNull()) << "the rings are drawn";
    sheet->ok();
    EXPECT_EQ(shared->temporaryPoint1(), kept) << "Done hands the point to the trail";
}

// The widget runs y-down, the canvas y-up: what moves down on screen goes down on the canvas, and
// what is drawn sits where the value is. Drags away from the middle, so a mirror cannot pass.
TEST_F(SnippetSheetView, ChoosersMoveThingsTheWayTheDragGoesOnScreen) {
    struct Case {
        const char* identifier;
        double dragDownPixels;
    };
    // Dragging down by 40 pixels must lower the frame by 80 canvas units, and dragging up by 25
    // must raise it by 50. The arrow repeats the check with another snippet's frame.
    for (const Case c : {Case{"focusRect_2", 40}, Case{"focusRect_2", -25}, Case{"arrow_0", 30}}) {
        SCOPED_TRACE(std::string(c.identifier) + " by " + std::to_string(c.dragDownPixels));
        delete sheet;
        sheet = nullptr;
        open(c.identifier);
        auto* frame = inspector<SnippetAttributeInspectorFrame>();
        ASSERT_TRUE(frame && frame->showFrameChooser());
        auto* overlay = dynamic_cast<SnippetRectOverlay*>(sheet->choiceOverlay());
        ASSERT_TRUE(overlay);
        const SimpleViewerGeometry& fit = sheet->viewer()->geometryFit();
        const Rect before = frame->rect();
        // The middle of the frame as the widget has it: a press there moves the frame.
        const Point centreUp = fit.pointTransformedFromComposition({before.midX(), before.midY()});
        // Turns the fit's upward y into the widget's downward one: 100 from the bottom of a view
        // 360 high is 260 from its top.
        const QPointF press(centreUp.x, overlay->height() - centreUp.y);
        const QImage image = overlay->regenerateImage();
        const double scale = image.devicePixelRatio();
        const QRgb inside = image.pixel(int(press.x() * scale), int(press.y() * scale));
        EXPECT_EQ(qAlpha(inside), 0) << "the frame's inside is left clear where the frame is";

        QTest::mousePress(overlay, Qt::LeftButton, {}, press.toPoint());
        const QPointF to = press + QPointF(0, c.dragDownPixels);
        QMouseEvent move(QEvent::MouseMove, to, overlay->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(overlay, &move);
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, to.toPoint());
        const Rect after = frame->rect();
        // The press is rounded to whole pixels while the move is not. Half a pixel is one canvas
        // unit at this scale, which the tolerance of 2.5 covers.
        EXPECT_NEAR(after.origin.y - before.origin.y, -c.dragDownPixels / fit.scalingFactor(), 2.5)
            << "down on screen is lower on the canvas";
        EXPECT_NEAR(after.origin.x, before.origin.x, 1e-6);
    }
}

TEST_F(SnippetSheetView, ThePointChooserPutsThePointAndItsRingsWhereThePressIs) {
    open("bubbles_0");
    auto* point = inspector<SnippetAttributeInspectorPoint>();
    ASSERT_TRUE(point && point->showPointChooser());
    auto* drag = dynamic_cast<SnippetPointDragView*>(sheet->choiceOverlay());
    ASSERT_TRUE(drag);
    // Low and left in the widget: the canvas point is low (small y, the canvas runs up).
    const QPoint low(160, 300);
    QTest::mousePress(drag, Qt::LeftButton, {}, low);
    QTest::mouseRelease(drag, Qt::LeftButton, {}, low);
    const SimpleViewerGeometry& fit = sheet->viewer()->geometryFit();
    // The press is 300 from the top, so 60 from the bottom of a view 360 high, and the expected
    // canvas point is (320, 120).
    const Point expected = fit.pointTransformedToComposition({160.0, drag->height() - 300.0});
    EXPECT_NEAR(point->point().x, expected.x, 1e-6);
    EXPECT_NEAR(point->point().y, expected.y, 1e-6);
    EXPECT_LT(point->point().y, 360) << "a low press chooses a low point";
    // Given in the widget's own coordinates, y down, so it is compared with the press directly. A
    // flip missed on either way between widget and canvas would show here.
    const QPointF hotspot = drag->hotspotInView();
    EXPECT_NEAR(hotspot.x(), low.x(), 1e-6);
    EXPECT_NEAR(hotspot.y(), low.y(), 1e-6) << "the rings are drawn around the press";
}

TEST_F(SnippetSheetView, APresetSavedFromThePopupComesBackInItAndRestoresTheValues) {
    open("ticker_0");
    auto* color = inspector<SnippetAttributeInspectorColor>();
    ASSERT_TRUE(color);
    color->setColor(RGBAColor::device(0, 0, 1));
    // Looks the action up by its text at each call, so a menu filled again after saving is read
    // fresh. Trimming is needed because saved presets are indented with spaces.
    const auto action = [this](const QString& text) -> QAction* {
        for (QAction* each : sheet->presetsButton()->menu()->actions())
            if (each->text().trimmed() == text) return each;
        return nullptr;
    };
    ASSERT_TRUE(action("Save Preset…"));
    // The panel must open without a loop of its own, since the test goes on to fill it in after
    // trigger() returns.
    action("Save Preset…")->trigger();
    auto* panel = sheet->findChild<QDialog*>("snippetPresetSavePanel");
    ASSERT_TRUE(panel);
    auto* name = panel->findChild<QLineEdit*>("presetNameField");
    auto* save = panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    name->setText("ab");
    EXPECT_FALSE(save->isEnabled()) << "names need three characters";
    name->setText("Blue");
    EXPECT_TRUE(save->isEnabled());
    save->click();
    QApplication::processEvents();
    QAction* blue = action("Blue");
    ASSERT_TRUE(blue) << "the saved preset is listed";
    EXPECT_TRUE(blue->text().startsWith(' ')) << "indented under the sheet's own items";

    // Moves the colour away from the saved blue, so that only the preset can bring it back.
    color->setColor(RGBAColor::device(1, 0, 0));
    blue->trigger();
    EXPECT_EQ(color->color(), RGBAColor::device(0, 0, 1));
}

TEST_F(SnippetSheetView, TearDownWithATickOnItsWayIsClean) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        delete sheet;
        sheet = nullptr;
        open("bubbles_0");
        // Runs the event loop for a while, so the preview's own timer has a chance to fire before
        // the sheet ends.
        QTest::qWait(45);
        // A timeout queued behind the end must find nothing to do.
        QMetaObject::invokeMethod(sheet->previewTimer(), "timeout", Qt::QueuedConnection);
        if (ok)
            sheet->ok();
        else
            sheet->cancel();
        // Has to be asked before the delete, as the timer is reached through the sheet.
        EXPECT_FALSE(sheet->previewTimer()->isActive());
        delete sheet;
        sheet = nullptr;
        // Runs the loop once more with the sheet gone, so that anything still queued is delivered
        // now and not in a later test.
        QTest::qWait(45);
    }
    // Closing the window cancels an open sheet first.
    open("ticker_0");
    host.show();
    host.close();
    QApplication::processEvents();
    EXPECT_EQ(outcome, 0);
}

} // namespace
} // namespace vtl::test
