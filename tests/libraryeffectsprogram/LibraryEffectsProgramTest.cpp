// `vistrel PACKAGE` end to end with the library's effect popovers: a shape clicked on the canvas,
// Ctrl+Shift+E and a click on the first preview put the chroma key on it (Ctrl+S saves it, Ctrl+Z
// and Ctrl+S take it away again); Ctrl+Shift+N, a group picked with the keys and Apply give the
// shape that group's keyframes.
#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "model/CompositionBaseState.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionShapeObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "support/ProgramSession.h"
#include "support/SavedComposition.h"
#include "support/TimeMoveKeyForTests.h"

#include <QRect>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

constexpr double canvasWidth = 640, canvasHeight = 360;

struct SavedShape {
    bool hasChromaKey = false;
    std::size_t keyframes = 0;
};

// The one shape as the package holds it.
std::optional<SavedShape> readBack(const fs::path& package) {
    const std::optional<package::RootValues> values = test::readSavedComposition(package);
    if (!values || values->container->objects().size() != 1) return std::nullopt;
    const auto& shape = values->container->objects()[0];
    SavedShape saved;
    saved.keyframes = shape->states().size();
    StateList states = shape->states();
    states.push_back(shape->noneAnimationState());
    for (const auto& state : states)
        saved.hasChromaKey = saved.hasChromaKey || (state && state->hasEffectNamed("ChromaKey"));
    return saved;
}

class LibraryEffectsProgramTest : public test::ProgramSession {
protected:
    // A 640 × 360 composition with one orange shape from 0 to 10 s.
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
        shape->setColor(RGBAColor{0.95, 0.55, 0.1, 1}, 0);
        container.addObject(shape);
        const Status written = document.writeSafelyToURL(path.string(), PackageIcon::Skip);
        ASSERT_TRUE(written.ok()) << written.error();
    }

    // The shown popover: the program's other visible window, with its screen position.
    std::optional<QRect> popover() const {
        std::istringstream ids(test::commandOutput("xdotool search --onlyvisible --classname vistrel"));
        for (std::string id; std::getline(ids, id);) {
            if (id.empty() || id == window) continue;
            std::istringstream geometry(test::commandOutput("xdotool getwindowgeometry --shell " + id));
            int x = -1, y = -1, width = 0, height = 0;
            for (std::string line; std::getline(geometry, line);) {
                if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
                if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
                if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
                if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
            }
            if (width > 100 && height > 100) return QRect(x, y, width, height);
        }
        return std::nullopt;
    }

    // Ctrl+S, then the shape as the package holds it.
    std::optional<SavedShape> save(const fs::path& package) {
        if (!saveWithCtrlS(package)) return std::nullopt;
        return readBack(package);
    }
};

TEST_F(LibraryEffectsProgramTest, AClickedPreviewAndAnAppliedGroupReachThePackage) {
    const fs::path package = home / "effects.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makePackage(package));
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(programOnBus()) << test::fileText(log);
    ASSERT_TRUE(windowOpened(package, "effects"));
    const std::optional<test::ShownCanvas> canvas = waitForCanvas(canvasWidth, canvasHeight);
    ASSERT_TRUE(canvas) << "no canvas in the window";
    std::optional<SavedShape> saved = readBack(package);
    ASSERT_TRUE(saved);
    ASSERT_FALSE(saved->hasChromaKey);
    const std::size_t keyframesBefore = saved->keyframes;

    // The shape selected, the video effects open, the first preview (the chroma key) clicked.
    ASSERT_TRUE(test::runXdotool(test::pointerTo(window, canvas->at(180, 145)) + " click 1 sleep 0.3 " +
                                 test::keyPressWords("ctrl+shift+e")));
    std::optional<QRect> shown;
    ASSERT_TRUE(processEventsUntil([&] { return (shown = popover()).has_value(); }, 20))
        << test::fileText(log);
    // The grid sits 8 points in; its first cell's picture is 128 points square, 5 in.
    const QPoint first = shown->topLeft() + QPoint(8 + 69, 8 + 69);
    processEventsFor(0.3);
    ASSERT_TRUE(test::runXdotool("mousemove " + std::to_string(first.x()) + " " + std::to_string(first.y()) +
                                 " sleep 0.2 click 1"));
    ASSERT_TRUE(processEventsUntil([&] { return !popover(); }, 20)) << "a click closes the popover";
    saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log);
    EXPECT_TRUE(saved->hasChromaKey);

    // One undo takes it away.
    ASSERT_TRUE(test::pressKeys("ctrl+z"));
    processEventsFor(0.3);
    saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log);
    EXPECT_FALSE(saved->hasChromaKey);

    // The animations: the first group picked with the keys, then Apply.
    ASSERT_TRUE(test::pressKeys("ctrl+shift+n"));
    ASSERT_TRUE(processEventsUntil([&] { return popover().has_value(); }, 20)) << test::fileText(log);
    processEventsFor(0.3);
    ASSERT_TRUE(test::runXdotool(test::keyPressWords("Down") + " sleep 0.2 " + test::keyPressWords("Tab") +
                                 " sleep 0.2 " + test::keyPressWords("space")));
    ASSERT_TRUE(processEventsUntil([&] { return !popover(); }, 20)) << "Apply closes the popover";
    saved = save(package);
    ASSERT_TRUE(saved) << test::fileText(log);
    EXPECT_GT(saved->keyframes, keyframesBefore) << "the group's keyframes";
    EXPECT_FALSE(saved->hasChromaKey);
}

} // namespace
