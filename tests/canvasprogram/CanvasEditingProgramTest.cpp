// `vistrel PACKAGE` end to end on the canvas: a shape dragged by its body and then by its corner,
// Ctrl+Z taking the corner drag back whole, the arrows nudging the shape, a helper line dragged in
// from beside the canvas, and Ctrl+S saving all of it into the package. A move and a resize, each
// taken back whole by one Ctrl+Z, after which no grab is left: a click reaches another program's
// window, and keys reach the program again. An effect added from Composition > Video Effects...,
// undone and redone, the canvas showing each time what the offline renderer draws of the package
// saved at that moment.
#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionShapeObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"
#include "support/SavedComposition.h"
#include "support/TimeMoveKeyForTests.h"

#include <QRect>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;

namespace {

constexpr double canvasWidth = 640, canvasHeight = 360;

struct Saved {
    Rect rect;
    std::vector<double> horizontalGuides;
};

// The shape's rectangle and the helper lines as the package holds them.
std::optional<Saved> readBack(const fs::path& package) {
    const std::optional<package::RootValues> values = test::readSavedComposition(package);
    if (!values || values->container->objects().size() != 1) return std::nullopt;
    Saved saved;
    saved.rect =
        values->container->objects()[0]->asVisual()->enclosingRectAtTime(0, RotationHandling::Ignore);
    saved.horizontalGuides = values->horizontalGuides.value_or(std::vector<double>{});
    return saved;
}

class CanvasEditingProgramTest : public test::ProgramSession {
protected:
    // A 640 × 360 composition on a dark background with one shape.
    void makePackage(const fs::path& path) {
        package::registerDocumentClasses();
        registerVisualObjectClasses();
        CompositionDocument document;
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize({canvasWidth, canvasHeight});
        container.setBackgroundKind(BackgroundKind::LinearGradient);
        container.setBackgroundColor1(RGBAColor{0.1, 0.2, 0.4, 1});
        container.setBackgroundColor2(RGBAColor{0.2, 0.3, 0.5, 1});
        auto shape = makeModelObject<CompositionShapeObject>(&container);
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        shape->setRect(Rect(100, 100, 160, 90), 0);
        container.addObject(shape);
        const Status written = document.writeSafelyToURL(path.string(), PackageIcon::Skip);
        ASSERT_TRUE(written.ok()) << written.error();
    }

    // Ctrl+S, then the package as written.
    std::optional<Saved> save(const fs::path& package) {
        if (!saveWithCtrlS(package)) return std::nullopt;
        return readBack(package);
    }

    void expectRectNear(const Rect& actual, const Rect& expected) const {
        // A pointer lands on whole pixels: a pixel's worth of canvas units either way.
        const double tolerance = 1.5 * canvasWidth / canvas.rect.width();
        EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
        EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
        EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
        EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
    }

    test::ShownCanvas canvas;
};

TEST_F(CanvasEditingProgramTest, DragsUndoNudgesAndAHelperLineReachThePackage) {
    const fs::path package = home / "canvas.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makePackage(package));
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(programOnBus()) << test::fileText(log);
    ASSERT_TRUE(windowOpened(package, "canvas"));
    const std::optional<test::ShownCanvas> found = waitForCanvas(canvasWidth, canvasHeight);
    ASSERT_TRUE(found) << "no canvas in the window";
    canvas = *found;
    const auto at = [&](double x, double y) { return canvas.at(x, y); };
    const auto drag = [&](QPoint from, QPoint to) { return test::dragInWindow(window, from, to); };

    // The body from its middle, clear of the canvas's guides at the end; then the upper-right corner.
    ASSERT_TRUE(drag(at(180, 145), at(220, 115)));
    ASSERT_TRUE(drag(at(300, 160), at(340, 200)));
    std::optional<Saved> saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log);
    expectRectNear(saved->rect, Rect(140, 70, 200, 130));

    // Undo takes the whole corner drag back; the arrows go to the canvas, which has the focus.
    ASSERT_TRUE(test::pressKeys("ctrl+z"));
    processEventsFor(0.3);
    ASSERT_TRUE(test::pressKeys("Right Right Up shift+Right"));
    processEventsFor(0.3);
    // A press beside the canvas makes a helper line, dragged in to x 400.
    ASSERT_TRUE(drag(QPoint(canvas.rect.x() - 3, at(0, 300).y()), at(400, 300)));
    saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log);
    expectRectNear(saved->rect, Rect(147, 71, 160, 90));
    ASSERT_EQ(saved->horizontalGuides.size(), 1u);
    EXPECT_NEAR(saved->horizontalGuides[0], 400, 1.5 * canvasWidth / canvas.rect.width());
}

TEST_F(CanvasEditingProgramTest, AMoveAndAResizeAreEachUndoneWholeAndLeaveNoGrab) {
    const fs::path package = home / "gestures.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makePackage(package));
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(programOnBus()) << test::fileText(log);
    ASSERT_TRUE(windowOpened(package, "gestures"));
    const std::optional<test::ShownCanvas> found = waitForCanvas(canvasWidth, canvasHeight);
    ASSERT_TRUE(found) << "no canvas in the window";
    canvas = *found;
    const auto at = [&](double x, double y) { return canvas.at(x, y); };
    const Rect original(100, 100, 160, 90);

    struct Gesture {
        const char* name;
        Point from, to;
        Rect dragged;
    };
    const Gesture gestures[] = {
        // From the body's middle, in several steps, clear of the canvas's guides at the end.
        {"move", {180, 145}, {220, 115}, Rect(140, 70, 160, 90)},
        // The upper-right corner of the selected shape.
        {"resize", {260, 190}, {300, 230}, Rect(100, 100, 200, 130)},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        // The shape selected first, so that its corners take the press.
        ASSERT_TRUE(test::clickInWindow(window, at(180, 145)));
        ASSERT_TRUE(test::dragInWindow(window, at(g.from.x, g.from.y), at(g.to.x, g.to.y)));
        std::optional<Saved> saved = save(package);
        ASSERT_TRUE(saved) << test::fileText(log);
        expectRectNear(saved->rect, g.dragged);

        ASSERT_TRUE(test::pressKeys("ctrl+z"));
        saved = save(package);
        ASSERT_TRUE(saved) << test::fileText(log);
        expectRectNear(saved->rect, original);
    }

    EXPECT_TRUE(desktopReleased());
    // Back in the program, keys reach it: a nudge, and Ctrl+S still saves.
    ASSERT_TRUE(bringToFront("gestures"));
    ASSERT_TRUE(test::clickInWindow(window, at(180, 145)));
    ASSERT_TRUE(test::pressKeys("Right"));
    const std::optional<Saved> saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log);
    expectRectNear(saved->rect, Rect(101, 100, 160, 90));
}

TEST_F(CanvasEditingProgramTest, AnUndoneEffectLeavesTheCanvasAsTheSavedPackageDraws) {
    const fs::path package = home / "effect.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makePackage(package));
    const QImage plain = test::renderedPicture(package, 0, home / "plain.png");
    ASSERT_FALSE(plain.isNull());
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(programOnBus()) << test::fileText(log);
    ASSERT_TRUE(windowOpened(package, "effect"));
    const std::optional<test::ShownCanvas> found = waitForCanvas(canvasWidth, canvasHeight);
    ASSERT_TRUE(found) << "no canvas in the window";
    canvas = *found;
    // A click on an empty place of the canvas selects nothing, so no handles are drawn over it.
    const auto deselect = [&] { return test::clickInWindow(window, canvas.at(600, 330)); };
    // The picture the offline renderer makes of the package as Ctrl+S saves it now; whether the
    // canvas comes to show it.
    int saves = 0;
    const auto canvasShowsSaved = [&](const std::string& moment) -> ::testing::AssertionResult {
        if (!saveWithCtrlS(package)) return ::testing::AssertionFailure() << "Ctrl+S did not save";
        const QImage expected =
            test::renderedPicture(package, 0, home / ("saved" + std::to_string(++saves) + ".png"));
        const test::ShownPicture seen = test::waitForCanvasShowing(windowXid(), expected);
        if (seen.matches) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << moment << ": the canvas differs by " << seen.difference << "; shown "
               << test::keptPicture(seen.shown, "effect-" + moment);
    };

    // The shape selected, Composition > Video Effects..., the third picture of the first row.
    ASSERT_TRUE(test::clickInWindow(window, canvas.at(180, 145)));
    ASSERT_TRUE(test::pressKeys("ctrl+shift+e"));
    // The popover is a window of its own, titled as the program; xdotool's name search misses it,
    // so the shown windows are asked their names one by one.
    const auto popoverId = [] {
        const std::string ids =
            test::commandOutput("for w in $(xdotool search --onlyvisible --name '.*'); do "
                                "[ \"$(xdotool getwindowname $w)\" = Vistrel ] && echo $w; done");
        return ids.substr(0, ids.find('\n'));
    };
    std::string popover;
    ASSERT_TRUE(vtl::testing::processEventsUntil([&] { return !(popover = popoverId()).empty(); }, 30))
        << "the effects did not show";
    ASSERT_TRUE(test::clickInWindow(popover, QPoint(372, 75)));
    ASSERT_TRUE(deselect());
    ASSERT_TRUE(canvasShowsSaved("blurred"));
    const QImage blurred = test::renderedPicture(package, 0, home / "blurred.png");
    ASSERT_FALSE(test::picturesMatch(test::differenceAtCheckingSize(plain, blurred)))
        << "the effect changes too little to be seen on the canvas";

    ASSERT_TRUE(test::pressKeys("ctrl+z"));
    ASSERT_TRUE(deselect());
    EXPECT_TRUE(canvasShowsSaved("undone"));
    ASSERT_TRUE(test::pressKeys("ctrl+shift+z"));
    ASSERT_TRUE(deselect());
    EXPECT_TRUE(canvasShowsSaved("redone"));
}

} // namespace
