// `vistrel PACKAGE` end to end through the inspector: with nothing selected the document groups
// show; choosing another background kind there, saving, undoing and saving again writes the new
// kind and then the old one into the package. A shape clicked on the preview shows its groups; a
// new X typed into its position moves it on the preview and into the package, and Ctrl+Z takes it
// back. A text clicked on the preview shows its text group; new words typed into its entry are
// committed when an empty place of the canvas is clicked, saved, and undone. A new text's words
// replace its placeholder and show on the canvas as they are typed; the Edit menu's items act in
// the entry with the keys; a number field pastes nothing from a clipboard without text.
#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "support/KeyframedObjects.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"
#include "support/SavedComposition.h"
#include "support/TimeMoveKeyForTests.h"

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

// Colours closer than the preview's scaling and gradient can make them differ.
bool sameColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 24;
}

// The only object's rectangle as the package holds it.
std::optional<Rect> savedShapeRect(const fs::path& package) {
    const std::optional<package::RootValues> values = test::readSavedComposition(package);
    if (!values || values->container->objects().size() != 1) return std::nullopt;
    return values->container->objects()[0]->asVisual()->enclosingRectAtTime(0, RotationHandling::Ignore);
}

// The only text's words as the package holds them.
std::optional<std::string> savedText(const fs::path& package) {
    const std::optional<package::RootValues> values = test::readSavedComposition(package);
    if (!values) return std::nullopt;
    for (const auto& object : values->container->objects())
        if (auto* text = dynamic_cast<const CompositionTextObject*>(object.get())) return text->text();
    return std::nullopt;
}

class InspectorProgramTest : public test::ProgramSession {
protected:
    // The background kind the package on disk holds, as its archive dump shows it.
    std::string savedBackgroundKind(const fs::path& composition) {
        const std::string dump = test::archiveDump(composition / "composition");
        const std::string key = "key_backgroundKind: ";
        const std::size_t at = dump.find(key);
        return at == std::string::npos ? std::string() : dump.substr(at + key.size(), 1);
    }

    bool savedKindBecomes(const fs::path& composition, const std::string& kind, double seconds = 15) {
        return processEventsUntil([&] { return savedBackgroundKind(composition) == kind; }, seconds);
    }

    // A package of a 640 × 360 composition on a dark blue gradient holding what `fill` adds.
    static constexpr double canvasWidth = 640, canvasHeight = 360;
    static Status writePackage(const fs::path& package, const RGBAColor& secondColour,
                               const std::function<void(CompositionObjectsContainer&)>& fill) {
        package::registerDocumentClasses();
        registerVisualObjectClasses();
        CompositionDocument document;
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize({canvasWidth, canvasHeight});
        container.setBackgroundKind(BackgroundKind::LinearGradient);
        container.setBackgroundColor1(RGBAColor{0.1, 0.2, 0.4, 1});
        container.setBackgroundColor2(secondColour);
        fill(container);
        return document.writeSafelyToURL(package.string(), PackageIcon::Skip);
    }

    // The composition window of the package (named after it) once the program has opened it, and
    // the window's width.
    std::optional<int> openWindow(const fs::path& package) {
        launch(package);
        if (HasFatalFailure() || !windowOpened(package, package.stem().string())) return std::nullopt;
        processEventsFor(1);
        const std::string geometry = test::commandOutput("xdotool getwindowgeometry --shell " + window);
        const std::size_t widthAt = geometry.find("WIDTH=");
        if (widthAt == std::string::npos) return std::nullopt;
        return std::stoi(geometry.substr(widthAt + 6));
    }

    // Ctrl+S, then what `read` finds in the package once it was written again.
    template <typename Read> auto saveAndRead(const fs::path& package, Read read) -> decltype(read(package)) {
        if (!saveWithCtrlS(package)) return std::nullopt;
        return read(package);
    }

    bool clickAt(QPoint point) { return test::runXdotool(test::pointerTo(window, point) + " click 1"); }

    // The top of the inspector column at the window's right, where the groups' first rows lie.
    static QImage inspectorTop(const QImage& shown) {
        return shown.isNull() ? QImage() : shown.copy(QRect(shown.width() - 230, 60, 225, 140));
    }

    // Clicks an object on the preview and waits for the inspector to show its groups: the column's
    // top changed, and laid out (the same in two captures running).
    bool clickAndWaitForInspector(QPoint point) {
        const QImage before = inspectorTop(test::captureWindow(windowXid()));
        if (before.isNull() || !clickAt(point)) return false;
        QImage last;
        return processEventsUntil(
            [&] {
                const QImage now = inspectorTop(test::captureWindow(windowXid()));
                const bool settled = !now.isNull() && now != before && now == last;
                last = now;
                return settled;
            },
            30);
    }
};

TEST_F(InspectorProgramTest, ABackgroundKindChosenInTheInspectorIsSavedAndUndone) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 1, 10, "320x240"));
    ASSERT_TRUE(test::makeComposition(recording, composition));
    ASSERT_EQ(savedBackgroundKind(composition), "0");

    const std::optional<int> opened = openWindow(composition);
    ASSERT_TRUE(opened) << test::fileText(log);
    const int width = *opened;

    // The background group opens first in the inspector column at the window's right; its kind
    // pop-up is the third row (below the two colour wells, which must not be hit: they open the
    // colour dialogue), reaching from about 212 to 14 pixels left of the right edge. A window
    // manager may shift it by a few pixels, so a few heights within it are tried. The second item
    // is the radial gradient (stored as 1).
    bool chosen = false;
    for (int y : {152, 146, 158}) {
        const std::string kindPopUp = std::to_string(width - 120) + " " + std::to_string(y);
        ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " " + kindPopUp + " click 1"));
        // The pop-up's list is a window of its own; a click beside the pop-up opens none (what it
        // opened instead, Escape closes).
        if (!waitForPopup(0, 5)) {
            ASSERT_TRUE(test::pressKeys("Escape"));
            continue;
        }
        ASSERT_TRUE(test::pressKeys("Down Return"));
        ASSERT_TRUE(processEventsUntil([&] { return shownPopups().empty(); }, 30))
            << "the pop-up's list stays";
        ASSERT_TRUE(test::pressKeys("ctrl+s"));
        chosen = savedKindBecomes(composition, "1");
        if (chosen) break;
    }
    if (!chosen) {
        // What the screen showed, for the failure message.
        const fs::path shot =
            fs::temp_directory_path() / ("vistrel-inspector-shown-" + std::to_string(::getpid()) + ".png");
        test::runQuietly("ffmpeg -loglevel error -f x11grab -i \"$DISPLAY\" -frames:v 1 -y '" +
                         shot.string() + "'");
        ADD_FAILURE() << "the screen is kept in " << shot;
    }
    ASSERT_TRUE(chosen) << "the package still holds kind " << savedBackgroundKind(composition) << "\n"
                        << test::fileText(log);

    ASSERT_TRUE(test::pressKeys("ctrl+z ctrl+s"));
    EXPECT_TRUE(savedKindBecomes(composition, "0"))
        << "after undo the package holds kind " << savedBackgroundKind(composition);
}

TEST_F(InspectorProgramTest, ANewXTypedForAClickedShapeMovesItAndIsSavedAndUndone) {
    const fs::path package = home / "shape.vistrelcomposition";
    double shownX = 0;
    const Status written =
        writePackage(package, RGBAColor{0.2, 0.3, 0.5, 1}, [&](CompositionObjectsContainer& container) {
            auto shape = makeModelObject<CompositionShapeObject>(&container);
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            shape->setRect(Rect(100, 100, 160, 90), 0);
            container.addObject(shape);
            shownX = shape->xPositionForTime(0);
        });
    ASSERT_TRUE(written.ok()) << written.error();

    const std::optional<int> opened = openWindow(package);
    ASSERT_TRUE(opened) << test::fileText(log);
    const xcb_window_t xid = windowXid();
    const int width = *opened;
    const std::optional<test::ShownCanvas> canvas = waitForCanvas(canvasWidth, canvasHeight);
    ASSERT_TRUE(canvas) << "no canvas in the window";
    const auto at = [&](double x, double y) { return canvas->at(x, y); };
    // The shape's middle before and after the move, probed on screen.
    const QPoint oldMiddle = at(180, 145), newMiddle = at(480, 145);
    QImage shown = test::captureWindow(xid);
    const QRgb shapeColour = shown.pixel(oldMiddle), backgroundColour = shown.pixel(newMiddle);
    ASSERT_FALSE(sameColour(shapeColour, backgroundColour)) << "the shape does not show";

    ASSERT_TRUE(clickAndWaitForInspector(oldMiddle)) << "the inspector did not change";

    // The position group opens the shape's groups at the top of the inspector column at the
    // window's right; its X field is the first row, its middle about 213 pixels from the right
    // edge. A window manager may shift it by a few pixels, so a few heights within the field are
    // tried.
    const std::string typed = std::to_string(int(std::lround(shownX + 300)));
    bool moved = false;
    for (int y : {96, 100, 92}) {
        const std::string field = std::to_string(width - 213) + " " + std::to_string(y);
        ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " " + field + " click --repeat 3 1"));
        processEventsFor(0.3);
        ASSERT_TRUE(test::pressKeys("ctrl+a"));
        ASSERT_TRUE(test::runXdotool("type --delay 30 " + typed));
        ASSERT_TRUE(test::pressKeys("Return"));
        moved = processEventsUntil(
            [&] {
                shown = test::captureWindow(xid);
                return !shown.isNull() && sameColour(shown.pixel(newMiddle), shapeColour) &&
                       !sameColour(shown.pixel(oldMiddle), shapeColour);
            },
            30);
        if (moved) break;
    }
    if (!moved)
        ADD_FAILURE() << "the window is kept in "
                      << test::keptPicture(test::captureWindow(xid), "inspector-shape");
    ASSERT_TRUE(moved) << "the preview did not move the shape\n" << test::fileText(log);

    const auto save = [&] { return saveAndRead(package, savedShapeRect); };
    std::optional<Rect> saved = save();
    ASSERT_TRUE(saved) << test::fileText(log);
    EXPECT_NEAR(saved->origin.x, 400, 1);
    EXPECT_NEAR(saved->origin.y, 100, 1);

    ASSERT_TRUE(test::pressKeys("ctrl+z"));
    processEventsFor(0.5);
    saved = save();
    ASSERT_TRUE(saved) << test::fileText(log);
    EXPECT_NEAR(saved->origin.x, 100, 1) << "the undo reached the document";
    EXPECT_NEAR(saved->size.width, 160, 1);
}

TEST_F(InspectorProgramTest, WordsTypedIntoTheTextGroupAreSavedAndUndone) {
    const fs::path package = home / "words.vistrelcomposition";
    const Status written =
        writePackage(package, RGBAColor{0.1, 0.2, 0.4, 1}, [](CompositionObjectsContainer& container) {
            auto text = makeModelObject<CompositionTextObject>(&container);
            text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            text->setText("Before");
            text->setAutoResizeMode(false);
            text->setRect(Rect(60, 60, 300, 120), 0);
            // The text group first, so it opens at the top of the inspector.
            text->setPropertyNames({"TextPropertiesView.nib", "TranslationPropertiesView.nib"});
            container.addObject(text);
        });
    ASSERT_TRUE(written.ok()) << written.error();
    ASSERT_EQ(savedText(package), "Before");

    const std::optional<int> opened = openWindow(package);
    ASSERT_TRUE(opened) << test::fileText(log);
    const std::optional<test::ShownCanvas> canvas = waitForCanvas(canvasWidth, canvasHeight);
    ASSERT_TRUE(canvas) << "no canvas in the window";
    const auto click = [&](QPoint point) { return clickAt(point); };
    const auto at = [&](double x, double y) { return canvas->at(x, y); };
    const auto save = [&] { return saveAndRead(package, savedText); };

    // The text on the preview, then its text entry: the first row of the first group of the
    // inspector column at the window's right, its middle about 170 pixels from the right edge. A
    // window manager may shift it by a few pixels, so a few heights within it are tried.
    ASSERT_TRUE(clickAndWaitForInspector(at(210, 120))) << "the inspector did not change";
    std::optional<std::string> saved;
    for (int y : {118, 108, 128}) {
        ASSERT_TRUE(click(QPoint(*opened - 170, y)));
        processEventsFor(0.3);
        ASSERT_TRUE(test::pressKeys("ctrl+a"));
        ASSERT_TRUE(test::runXdotool("type --delay 30 'After it'"));
        // An empty place of the canvas takes the focus (committing the words) and the selection.
        ASSERT_TRUE(click(at(600, 330)));
        processEventsFor(0.5);
        saved = save();
        if (saved == "After it") break;
        // The document groups may still be on their way after the empty place's click, so the
        // change the text's click makes cannot be told from them.
        ASSERT_TRUE(click(at(210, 120)));
        processEventsFor(0.8);
    }
    if (saved != "After it")
        ADD_FAILURE() << "the window is kept in "
                      << test::keptPicture(test::captureWindow(windowXid()), "text-group");
    ASSERT_EQ(saved, "After it") << test::fileText(log);

    ASSERT_TRUE(test::pressKeys("ctrl+z"));
    processEventsFor(0.5);
    EXPECT_EQ(save(), "Before") << "the undo reached the document";
}

// The toolbar's T adds a text whose entry takes the keys. Ctrl+V there with the clipboard owned by
// nobody (a fresh display, or after the program that copied has quit) pastes nothing (it crashed
// the program); text from another program is pasted, an image is not, nor text from a program
// that quits after its first answer. The words commit when the canvas is clicked, are saved, and
// one Ctrl+Z takes them back; the window closes and the program quits as a user ends.
TEST_F(InspectorProgramTest, CtrlVInANewTextPastesOnlyTextAndNothingFromAnEmptyClipboard) {
    if (!test::runQuietly("command -v xclip")) GTEST_SKIP() << "xclip is missing";
    const fs::path package = home / "paste.vistrelcomposition";
    const Status written =
        writePackage(package, RGBAColor{0.1, 0.2, 0.4, 1}, [](CompositionObjectsContainer&) {});
    ASSERT_TRUE(written.ok()) << written.error();
    ASSERT_TRUE(openWindow(package)) << test::fileText(log);
    const std::optional<test::ShownCanvas> canvas = waitForCanvas(canvasWidth, canvasHeight);
    ASSERT_TRUE(canvas) << "no canvas in the window";

    // The toolbar's T, the fourth button from the left under the menu bar.
    ASSERT_TRUE(clickAndWaitForInspector(QPoint(118, 33))) << "no text was added";
    const fs::path picture = home / "clipboard.png";
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    const auto pasteWith = [&](const std::string& owner) {
        if (owner.empty())
            EXPECT_TRUE(test::clearClipboard());
        else
            EXPECT_TRUE(test::runQuietly(owner));
        EXPECT_TRUE(test::pressKeys("ctrl+v"));
        processEventsFor(0.5);
        EXPECT_EQ(program().state(), QProcess::Running)
            << "after Ctrl+V with " << (owner.empty() ? "nobody's clipboard" : owner) << "\n"
            << test::fileText(log);
    };
    ASSERT_TRUE(test::pressKeys("ctrl+a"));
    pasteWith({});
    ASSERT_EQ(program().state(), QProcess::Running);
    ASSERT_TRUE(test::runXdotool("type --delay 30 'Typed '"));
    pasteWith("printf %s 'and pasted' | xclip -selection clipboard -i");
    pasteWith("xclip -selection clipboard -t image/png -i '" + picture.string() + "'");
    pasteWith("printf %s ' and gone' | xclip -loops 1 -selection clipboard -i");
    pasteWith({});
    // An empty place of the canvas takes the focus, committing the words.
    ASSERT_TRUE(clickAt(canvas->at(600, 330)));
    processEventsFor(0.5);
    const std::optional<std::string> saved = saveAndRead(package, savedText);
    ASSERT_TRUE(saved) << test::fileText(log);
    // The program that quit answered only its first question, which offers text, not the text.
    EXPECT_TRUE(*saved == "Typed and pasted" || *saved == "Typed and pasted and gone") << *saved;

    ASSERT_TRUE(test::pressKeys("ctrl+z"));
    processEventsFor(0.5);
    EXPECT_NE(saveAndRead(package, savedText), saved) << "the undo reached the document";
    pressKeys("ctrl+w");
    ASSERT_TRUE(waitForWindow("Vistrel 3", 30)) << test::fileText(log);
    ASSERT_TRUE(activateWhenShown("Vistrel 3"));
    pressKeys("ctrl+q");
    EXPECT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60));
    EXPECT_EQ(program().exitCode(), 0) << test::fileText(log);
}

// The inspector's text entries and fields as a person edits them: a new text's entry, the Edit
// menu's items there, and a number field's paste, each checked by what the program saves or puts
// on the clipboard.
class TextEntryProgramTest : public InspectorProgramTest {
protected:
    // The rows of the Edit menu, which has no separators.
    static constexpr int editMenuRows = 9;
    static constexpr int cutRow = 2, copyRow = 3, pasteRow = 4, selectAllRow = 6;

    // The Edit menu's item at `row` (0 the first) as a person chooses it: Alt+E opens the menu,
    // the pointer goes to the item and clicks it; whether the menu opened and closed again.
    bool chooseEditItem(int row) {
        if (!test::pressKeys("alt+e")) return false;
        const std::optional<test::ShownTransientWindow> menu = waitForPopup();
        if (!menu) return false;
        const QRect& shown = menu->geometry;
        const int y = shown.top() + int((row + 0.5) * shown.height() / editMenuRows);
        if (!test::runXdotool("mousemove " + std::to_string(shown.center().x()) + " " + std::to_string(y) +
                              " sleep 0.3 click 1"))
            return false;
        return processEventsUntil([&] { return shownPopups().empty(); }, 30);
    }

    // The clipboard's text as another program reads it; empty when it holds none.
    static std::string clipboardText() {
        return test::commandOutput("timeout 10 xclip -o -selection clipboard 2>/dev/null");
    }

    void closeAndQuit() {
        pressKeys("ctrl+w");
        ASSERT_TRUE(waitForWindow("Vistrel 3", 30)) << test::fileText(log);
        ASSERT_TRUE(activateWhenShown("Vistrel 3"));
        pressKeys("ctrl+q");
        EXPECT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60));
        EXPECT_EQ(program().exitCode(), 0) << test::fileText(log);
    }
};

// The toolbar's T adds a text whose entry takes the keys with its placeholder selected: the words
// typed replace it, and the canvas shows them as they come, while the entry still has the keys.
// Ctrl+S commits and saves them, and one Ctrl+Z takes the whole typing back; words typed and not
// yet committed when the window closes are asked about and saved.
TEST_F(TextEntryProgramTest, ANewTextsWordsReplaceItsPlaceholderAndShowOnTheCanvasAsTheyAreTyped) {
    const fs::path package = home / "typed.vistrelcomposition";
    const Status written =
        writePackage(package, RGBAColor{0.1, 0.2, 0.4, 1}, [](CompositionObjectsContainer&) {});
    ASSERT_TRUE(written.ok()) << written.error();
    ASSERT_TRUE(openWindow(package)) << test::fileText(log);
    const std::optional<test::ShownCanvas> canvas = waitForCanvas(canvasWidth, canvasHeight);
    ASSERT_TRUE(canvas) << "no canvas in the window";
    // The canvas once it shows the same in two captures running.
    QImage shown;
    const auto canvasSettles = [&](const std::function<bool(const QImage&)>& wanted) {
        return processEventsUntil(
            [&] {
                const QImage now = test::captureWindow(windowXid()).copy(canvas->rect);
                const bool settled = !now.isNull() && now == shown && wanted(now);
                shown = now;
                return settled;
            },
            30);
    };

    // The toolbar's T, the fourth button from the left under the menu bar.
    ASSERT_TRUE(clickAndWaitForInspector(QPoint(118, 33))) << "no text was added";
    ASSERT_TRUE(canvasSettles([](const QImage&) { return true; }));
    const QImage placeholder = shown;
    ASSERT_TRUE(test::pressKeys("shift+t r i a l space t i t l e"));
    EXPECT_TRUE(canvasSettles([&](const QImage& now) { return now != placeholder; }))
        << "the canvas still shows the placeholder; the window is kept in "
        << test::keptPicture(test::captureWindow(windowXid()), "typed-text");

    EXPECT_EQ(saveAndRead(package, savedText), "Trial title") << test::fileText(log);
    pressKeys("ctrl+z");
    EXPECT_EQ(saveAndRead(package, savedText), "New Text") << "one undo takes the typing back";

    // Words still being typed when the window is closed are unsaved edits: the window asks, and
    // Return saves them.
    ASSERT_TRUE(test::pressKeys("ctrl+a m o r e"));
    ASSERT_TRUE(test::pressKeys("ctrl+w"));
    std::vector<std::string> question;
    const auto asked = [&] {
        question = test::shownWindowIds("typed\\*?");
        question.erase(std::remove(question.begin(), question.end(), window), question.end());
        return !question.empty();
    };
    ASSERT_TRUE(processEventsUntil(asked, 60)) << "Ctrl+W asked nothing\n" << test::fileText(log);
    processEventsUntil([&] { return test::runXdotool("windowactivate --sync " + question.front()); }, 30);
    ASSERT_TRUE(test::pressKeys("Return"));
    ASSERT_TRUE(waitForWindow("Vistrel 3", 30)) << test::fileText(log);
    EXPECT_EQ(savedText(package), "more");
    ASSERT_TRUE(activateWhenShown("Vistrel 3"));
    pressKeys("ctrl+q");
    EXPECT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60));
    EXPECT_EQ(program().exitCode(), 0) << test::fileText(log);
}

// Edit's items act in the text entry that has the keys as their keys do there: Select All and Cut
// take a new text's words to the clipboard, and Paste puts another program's text in their place.
// In a one-line field (a shape's X) Ctrl+V with the clipboard owned by nobody, or holding only a
// picture, leaves the selected number as it was: Ctrl+C then copies it.
TEST_F(TextEntryProgramTest, EditItemsActInTheEntryWithTheKeysAndAFieldPastesNothingFromNothing) {
    if (!test::runQuietly("command -v xclip")) GTEST_SKIP() << "xclip is missing";
    const fs::path package = home / "edited.vistrelcomposition";
    double shownX = 0;
    const Status written =
        writePackage(package, RGBAColor{0.2, 0.3, 0.5, 1}, [&](CompositionObjectsContainer& container) {
            auto shape = makeModelObject<CompositionShapeObject>(&container);
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            // Away from the middle, where a new text goes.
            shape->setRect(Rect(40, 40, 120, 80), 0);
            container.addObject(shape);
            shownX = shape->xPositionForTime(0);
        });
    ASSERT_TRUE(written.ok()) << written.error();
    const std::optional<int> opened = openWindow(package);
    ASSERT_TRUE(opened) << test::fileText(log);
    const std::optional<test::ShownCanvas> canvas = waitForCanvas(canvasWidth, canvasHeight);
    ASSERT_TRUE(canvas) << "no canvas in the window";

    ASSERT_TRUE(clickAndWaitForInspector(QPoint(118, 33))) << "no text was added";
    ASSERT_TRUE(chooseEditItem(selectAllRow)) << "no Edit menu";
    ASSERT_TRUE(chooseEditItem(cutRow)) << "no Edit menu";
    EXPECT_EQ(clipboardText(), "New Text") << "Cut took no words from the entry";
    ASSERT_TRUE(test::runQuietly("printf %s 'Pasted words' | xclip -selection clipboard -i"));
    ASSERT_TRUE(chooseEditItem(pasteRow)) << "no Edit menu";
    // An empty place of the canvas takes the focus, committing the words.
    ASSERT_TRUE(clickAt(canvas->at(600, 330)));
    processEventsFor(0.5);
    EXPECT_EQ(saveAndRead(package, savedText), "Pasted words") << test::fileText(log);

    // The shape's X field is the first row of the inspector once the shape is clicked, its middle
    // about 213 pixels from the right edge; a window manager may shift it by a few pixels.
    ASSERT_TRUE(clickAndWaitForInspector(canvas->at(100, 80))) << "the inspector did not change";
    const fs::path picture = home / "clipboard.png";
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    struct Owner {
        const char* what;
        std::function<bool()> take;
    };
    const Owner owners[] = {
        {"nobody's clipboard", [] { return test::clearClipboard(); }},
        {"a picture",
         [&] {
             return test::runQuietly("xclip -selection clipboard -t image/png -i '" + picture.string() + "'");
         }},
    };
    std::optional<int> fieldY;
    for (const Owner& owner : owners) {
        SCOPED_TRACE(owner.what);
        std::string copied;
        for (int y : fieldY ? std::vector<int>{*fieldY} : std::vector<int>{96, 100, 92}) {
            ASSERT_TRUE(clickAt(QPoint(*opened - 213, y)));
            processEventsFor(0.3);
            ASSERT_TRUE(test::pressKeys("ctrl+a"));
            ASSERT_TRUE(owner.take());
            ASSERT_TRUE(test::pressKeys("ctrl+v"));
            ASSERT_TRUE(test::pressKeys("ctrl+c"));
            processEventsFor(0.3);
            copied = clipboardText();
            if (!copied.empty()) {
                fieldY = y;
                break;
            }
        }
        ASSERT_FALSE(copied.empty()) << "the field lost its number; the window is kept in "
                                     << test::keptPicture(test::captureWindow(windowXid()), "pasted-field");
        EXPECT_NEAR(std::stod(copied), shownX, 0.5) << copied;
    }
    ASSERT_EQ(program().state(), QProcess::Running) << test::fileText(log);
    EXPECT_TRUE(desktopReleased());
    closeAndQuit();
}

// Opening the Edit menu takes the keys from a number field for a moment: its items then act on
// what the user left in the field. The shape's X emptied, another program's "5" pasted by Edit >
// Paste, and Return: X becomes 5. The number selected whole, Edit > Copy copies it.
TEST_F(TextEntryProgramTest, EditItemsActOnWhatTheUserLeftInANumberField) {
    if (!test::runQuietly("command -v xclip")) GTEST_SKIP() << "xclip is missing";
    const fs::path package = home / "emptied.vistrelcomposition";
    const Status written =
        writePackage(package, RGBAColor{0.2, 0.3, 0.5, 1}, [&](CompositionObjectsContainer& container) {
            auto shape = makeModelObject<CompositionShapeObject>(&container);
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            shape->setRect(Rect(40, 40, 120, 80), 0);
            container.addObject(shape);
        });
    ASSERT_TRUE(written.ok()) << written.error();
    const std::optional<int> opened = openWindow(package);
    ASSERT_TRUE(opened) << test::fileText(log);
    const std::optional<test::ShownCanvas> canvas = waitForCanvas(canvasWidth, canvasHeight);
    ASSERT_TRUE(canvas) << "no canvas in the window";
    ASSERT_TRUE(clickAndWaitForInspector(canvas->at(100, 80))) << "the inspector did not change";

    // The X field is the first row of the inspector, its middle about 213 pixels from the right
    // edge; the height at which Ctrl+A and Ctrl+C copy its number is the field's.
    std::optional<QPoint> field;
    for (int y : {96, 100, 92}) {
        ASSERT_TRUE(clickAt(QPoint(*opened - 213, y)));
        processEventsFor(0.3);
        ASSERT_TRUE(test::runQuietly("printf %s none | xclip -selection clipboard -i"));
        ASSERT_TRUE(test::pressKeys("ctrl+a ctrl+c"));
        processEventsFor(0.3);
        if (clipboardText() != "none") {
            field = QPoint(*opened - 213, y);
            break;
        }
    }
    ASSERT_TRUE(field) << "no field copied its number; the window is kept in "
                       << test::keptPicture(test::captureWindow(windowXid()), "number-field");
    EXPECT_NEAR(std::stod(clipboardText()), 40, 0.5);

    ASSERT_TRUE(test::pressKeys("ctrl+a BackSpace"));
    ASSERT_TRUE(test::runQuietly("printf %s 5 | xclip -selection clipboard -i"));
    ASSERT_TRUE(chooseEditItem(pasteRow)) << "no Edit menu";
    ASSERT_TRUE(test::pressKeys("Return"));
    processEventsFor(0.5);
    const std::optional<Rect> saved = saveAndRead(package, savedShapeRect);
    ASSERT_TRUE(saved) << test::fileText(log);
    EXPECT_NEAR(saved->origin.x, 5, 0.01) << "the paste went into the field's old number";

    ASSERT_TRUE(clickAt(*field));
    processEventsFor(0.3);
    ASSERT_TRUE(test::pressKeys("ctrl+a"));
    ASSERT_TRUE(test::runQuietly("printf %s none | xclip -selection clipboard -i"));
    ASSERT_TRUE(chooseEditItem(copyRow)) << "Edit > Copy did not act (the menu stayed open)";
    processEventsFor(0.3);
    const std::string copied = clipboardText();
    ASSERT_NE(copied, "none") << "Edit > Copy copied nothing";
    EXPECT_NEAR(std::stod(copied), 5, 0.01) << copied;

    ASSERT_EQ(program().state(), QProcess::Running) << test::fileText(log);
    EXPECT_TRUE(desktopReleased());
    closeAndQuit();
}

// The saved opacity of the only object at time 0.
std::optional<double> savedOpacity(const fs::path& package) {
    const std::optional<package::RootValues> values = test::readSavedComposition(package);
    if (!values || values->container->objects().size() != 1) return std::nullopt;
    const auto* visual = values->container->objects()[0]->asVisual();
    if (!visual) return std::nullopt;
    return double(visual->opacityForTime(0));
}

TEST_F(InspectorProgramTest, ASliderDragIsSavedAndUndoneWholeAndLeavesNoGrab) {
    const fs::path package = home / "slider.vistrelcomposition";
    const Status written =
        writePackage(package, RGBAColor{0.2, 0.3, 0.5, 1}, [&](CompositionObjectsContainer& container) {
            auto shape = makeModelObject<CompositionShapeObject>(&container);
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            shape->setRect(Rect(100, 100, 160, 90), 0);
            // The rotation and opacity group first, so it opens at the top of the inspector.
            shape->setPropertyNames({"ObjectFramePropertiesView.nib", "TranslationPropertiesView.nib"});
            container.addObject(shape);
        });
    ASSERT_TRUE(written.ok()) << written.error();

    const std::optional<int> opened = openWindow(package);
    ASSERT_TRUE(opened) << test::fileText(log);
    const std::optional<test::ShownCanvas> canvas = waitForCanvas(canvasWidth, canvasHeight);
    ASSERT_TRUE(canvas) << "no canvas in the window";
    const auto save = [&] { return saveAndRead(package, savedOpacity); };
    ASSERT_TRUE(clickAndWaitForInspector(canvas->at(180, 145))) << "the inspector did not change";

    // The opacity slider is the second row of the first group in the inspector column at the
    // window's right; at 1 its knob sits about 106 pixels from the right edge, and its groove is
    // about 110 pixels long. Dragged halfway, in steps, it ends near a half. A window manager may
    // shift the row by a few pixels, so a few heights within it are tried.
    const int width = *opened;
    std::optional<double> saved;
    for (int y : {128, 124, 132}) {
        ASSERT_TRUE(test::dragInWindow(window, QPoint(width - 106, y), QPoint(width - 161, y)));
        saved = save();
        if (saved && *saved < 0.9) break;
    }
    if (!saved || *saved >= 0.9)
        ADD_FAILURE() << "the window is kept in "
                      << test::keptPicture(test::captureWindow(windowXid()), "slider");
    ASSERT_TRUE(saved) << test::fileText(log);
    EXPECT_GT(*saved, 0.3);
    EXPECT_LT(*saved, 0.7) << "the shape took the opacity where the knob was let go";

    ASSERT_TRUE(test::pressKeys("ctrl+z"));
    saved = save();
    ASSERT_TRUE(saved) << test::fileText(log);
    EXPECT_NEAR(*saved, 1, 1e-6) << "one undo takes the whole drag back";

    EXPECT_TRUE(desktopReleased());
    // Back in the program, keys reach it: a redo, and Ctrl+S still saves.
    ASSERT_TRUE(bringToFront("slider"));
    ASSERT_TRUE(test::pressKeys("ctrl+shift+z"));
    saved = save();
    ASSERT_TRUE(saved) << test::fileText(log);
    EXPECT_LT(*saved, 0.7);
}
// The rectangle of the object on top as the package holds it.
std::optional<Rect> savedTopRect(const fs::path& package) {
    const std::optional<package::RootValues> values = test::readSavedComposition(package);
    if (!values || values->container->objects().empty()) return std::nullopt;
    return values->container->objects().back()->asVisual()->enclosingRectAtTime(0, RotationHandling::Ignore);
}

// Keys typed while a save holds the window's input (a composition with an animation of many
// keyframes, which takes a while to write) in the shape's X field act once the save has ended, each
// once: Select All, after which the digits typed replace the number; Copy, which copies it; Undo,
// which takes back the one digit typed before it. An Edit item sends its key on to the field;
// kept again by the hold, it came back to the hand-on without end, and the window never answered
// again.
class HeldKeysProgramTest : public TextEntryProgramTest {
protected:
    // How often the log says `text`.
    std::size_t logCount(const std::string& text) const {
        const std::string said = test::fileText(log);
        std::size_t count = 0;
        for (std::size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1))
            ++count;
        return count;
    }

    // Ctrl+S, then the top object's rectangle once the package was written again (a busy machine
    // takes a while to write the keyframes).
    std::optional<Rect> savedAfterCtrlS(const fs::path& package) {
        if (!saveWithCtrlS(package, 180)) return std::nullopt;
        return savedTopRect(package);
    }

    // `prepare`, Ctrl+S, then `keys`; whether the window kept the keys for after the save (the
    // log says so) and the save ended. A save that ended before the keys came is tried again.
    ::testing::AssertionResult typedDuringASave(const fs::path& package, const std::string& keys,
                                                const std::function<bool()>& prepare) {
        const std::string saved = "Saved " + package.string() + ".";
        const std::string kept = "Keys typed in " + package.stem().string() + " wait for its save to end.";
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!prepare()) return ::testing::AssertionFailure() << "the field was not set up";
            const std::size_t savesBefore = logCount(saved), keptBefore = logCount(kept);
            if (!test::pressKeys("ctrl+s " + keys)) return ::testing::AssertionFailure() << "no keys";
            if (!processEventsUntil([&] { return logCount(saved) > savesBefore; }, 180))
                return ::testing::AssertionFailure() << "the save did not end";
            if (logCount(kept) > keptBefore) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "each save ended before " << keys << " came";
    }
};

TEST_F(HeldKeysProgramTest, EditingKeysTypedInANumberFieldDuringASaveActOnceItHasEnded) {
    if (!test::runQuietly("command -v xclip")) GTEST_SKIP() << "xclip is missing";
    const fs::path package = home / "held.vistrelcomposition";
    const Status written =
        writePackage(package, RGBAColor{0.2, 0.3, 0.5, 1}, [&](CompositionObjectsContainer& container) {
            // Later than the time shown, and beneath the shape: only its writing shows.
            ASSERT_TRUE(test::addKeyframedObject(container, 5'000, test::KeyframeKind::Rectangle, 20));
            auto shape = makeModelObject<CompositionShapeObject>(&container);
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            shape->setRect(Rect(40, 40, 120, 80), 0);
            container.addObject(shape);
        });
    ASSERT_TRUE(written.ok()) << written.error();
    const std::optional<int> opened = openWindow(package);
    ASSERT_TRUE(opened) << test::fileText(log);
    const std::optional<test::ShownCanvas> canvas = waitForCanvas(canvasWidth, canvasHeight);
    ASSERT_TRUE(canvas) << "no canvas in the window";
    ASSERT_TRUE(clickAndWaitForInspector(canvas->at(100, 80))) << "the inspector did not change";

    // The X field is the first row of the inspector, its middle about 213 pixels from the right
    // edge; the height at which Ctrl+A and Ctrl+C copy its number is the field's.
    std::optional<QPoint> field;
    for (int y : {96, 100, 92}) {
        ASSERT_TRUE(clickAt(QPoint(*opened - 213, y)));
        processEventsFor(0.3);
        ASSERT_TRUE(test::runQuietly("printf %s none | xclip -selection clipboard -i"));
        ASSERT_TRUE(test::pressKeys("ctrl+a ctrl+c"));
        processEventsFor(0.3);
        if (clipboardText() != "none") {
            field = QPoint(*opened - 213, y);
            break;
        }
    }
    ASSERT_TRUE(field) << "no field copied its number; the window is kept in "
                       << test::keptPicture(test::captureWindow(windowXid()), "held-number-field");
    const auto intoField = [&] { return clickAt(*field); };

    // Select All during the save; the digits typed after it replace the number.
    ASSERT_TRUE(typedDuringASave(package, "ctrl+a", intoField)) << test::fileText(log);
    ASSERT_TRUE(test::runXdotool("type --delay 30 70"));
    ASSERT_TRUE(test::pressKeys("Return"));
    std::optional<Rect> saved = savedAfterCtrlS(package);
    ASSERT_TRUE(saved) << test::fileText(log);
    EXPECT_NEAR(saved->origin.x, 70, 0.01) << "Select All did not act once";

    // Copy during the save, with the number selected.
    ASSERT_TRUE(typedDuringASave(package, "ctrl+c", [&] {
        return intoField() && test::pressKeys("ctrl+a") &&
               test::runQuietly("printf %s none | xclip -selection clipboard -i");
    })) << test::fileText(log);
    processEventsUntil([&] { return clipboardText() != "none"; }, 10);
    const std::string copied = clipboardText();
    ASSERT_NE(copied, "none") << "Copy did not act";
    EXPECT_NEAR(std::stod(copied), 70, 0.01) << copied;

    // A digit and Undo typed during the save: the field is back to its number. (A digit typed before
    // the save is in what the save takes from the inspector.)
    ASSERT_TRUE(typedDuringASave(package, "5 ctrl+z", [&] { return intoField() && test::pressKeys("End"); }))
        << test::fileText(log);
    ASSERT_TRUE(test::pressKeys("Return"));
    // The number is the one saved before: the package's bytes stay, the log tells of the save.
    const std::string savedLine = "Saved " + package.string() + ".";
    const std::size_t savesBefore = logCount(savedLine);
    ASSERT_TRUE(test::pressKeys("ctrl+s"));
    ASSERT_TRUE(processEventsUntil([&] { return logCount(savedLine) > savesBefore; }, 180))
        << test::fileText(log);
    saved = savedTopRect(package);
    ASSERT_TRUE(saved) << test::fileText(log);
    EXPECT_NEAR(saved->origin.x, 70, 0.01) << "Undo did not take back the one digit";

    ASSERT_EQ(program().state(), QProcess::Running) << test::fileText(log);
    EXPECT_TRUE(desktopReleased());
    closeAndQuit();
}

} // namespace
} // namespace vtl
