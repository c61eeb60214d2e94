// `vistrel PACKAGE` end to end through the mouse cursor group: a recording with a recorded cursor,
// made a composition by the document tool, is clicked on the preview; "Vistrel 2" chosen in the
// group's preset pop-up and saved is the track's mouse look in the package, and the defaults file
// then holds both preset stores with their built-ins; after Ctrl+Z and another save the recorded
// look is back.
#include "document/DocumentPackage.h"
#include "inspector/MouseVisualizationController.h"
#include "inspector/TextVisualizationController.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/MouseVisualization.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/tiff/TiffCodec.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"
#include "support/SavedComposition.h"
#include "tracks/CompositionVistrelTrack.h"

#include <QImage>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

// The pointer data of a recording: positions, one click, and one recorded cursor picture.
Status writePointerData(const fs::path& package) {
    TiffImage cursor{4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 255)};
    Result<std::vector<std::uint8_t>> tiff = encodeTiff(cursor);
    if (!tiff) return tiff.asFailure();
    PlistArray positions;
    for (int i = 0; i < 20; ++i)
        positions.push_back(PropertyList::dictionary(
            {{"time", PropertyList(i / 10.0)},
             {"point",
              PropertyList("{" + std::to_string(200 + 10 * i) + ", " + std::to_string(150 + 5 * i) + "}")}}));
    PlistArray events{PropertyList::dictionary({{"time", PropertyList(0.3)},
                                                {"point", PropertyList(std::string("{230, 165}"))},
                                                {"eventType", PropertyList(std::int64_t(1))},
                                                {"button", PropertyList(std::int64_t(0))}})};
    PlistArray cursors{PropertyList::dictionary({{"time", PropertyList(0.0)},
                                                 {"hotspot", PropertyList(std::string("{1, 1}"))},
                                                 {"mouseTIFFData", PropertyList(PlistBytes(tiff.value()))}})};
    const PropertyList mouse =
        PropertyList::dictionary({{"mousePositions", PropertyList(std::move(positions))},
                                  {"mouseEvents", PropertyList(std::move(events))},
                                  {"mouseCursorImages", PropertyList(std::move(cursors))}});
    if (Status written = mouse.writeToFile(package / "mouse", PropertyListFormat::Binary); !written)
        return written;
    // The look the recording was made with.
    auto recorded = makeModelObject<MouseVisualization>();
    recorded->strength = 5;
    Result<PlistBytes> look = recorded->archivedData();
    if (!look) return look.asFailure();
    std::ofstream out(package / "mouseVisualization", std::ios::binary);
    out.write(reinterpret_cast<const char*>(look.value().data()), std::streamsize(look.value().size()));
    return out ? Status{} : fail("the recorded look was not written");
}

// The name of the recording track's mouse look as the package holds it.
std::string savedMouseLook(const fs::path& package) {
    const std::optional<package::RootValues> values = test::readSavedComposition(package);
    if (!values) return "(unreadable)";
    for (const auto& object : values->container->objects()) {
        auto* track = dynamic_cast<CompositionVistrelTrack*>(object.get());
        if (track && track->mouseVisualizationStyle()) return track->mouseVisualizationStyle()->name();
    }
    return "(none)";
}

class MousePresetsProgramTest : public test::ProgramSession {
protected:
    void SetUp() override {
        ProgramSession::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        package::registerDocumentClasses();
        registerVisualObjectClasses();
        CompositionVistrelTrack::registerClasses();
    }
};

TEST_F(MousePresetsProgramTest, APresetChosenInTheGroupIsSavedAndUndone) {
    constexpr double canvasWidth = 640, canvasHeight = 360;
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 2, 10, "640x360"));
    const Status pointer = writePointerData(recording);
    ASSERT_TRUE(pointer.ok()) << pointer.error();
    ASSERT_TRUE(test::makeComposition(recording, composition));
    const std::string recordedLook = savedMouseLook(composition);

    ASSERT_NO_FATAL_FAILURE(launch(composition));
    ASSERT_TRUE(windowOpened(composition, "movie"));
    // A tall window shows the whole group once the inspector is scrolled to its end.
    ASSERT_TRUE(test::runXdotool("windowsize --sync " + window + " 1600 1000"));
    processEventsFor(1);
    const auto xid = windowXid();

    const std::optional<test::ShownCanvas> canvas = waitForCanvas(canvasWidth, canvasHeight);
    ASSERT_TRUE(canvas) << "no canvas in the window";
    ASSERT_TRUE(test::runXdotool(test::pointerTo(window, canvas->rect.center()) + " click 1"));
    processEventsFor(1);
    // The group is the last of the recording's: the inspector column at the window's right is
    // scrolled to its end, where the preset pop-up is the group's second row from the bottom. A
    // window manager may shift it by a few pixels, so a few heights are tried.
    ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " 1480 500 click --repeat 20 5"));
    processEventsFor(0.5);

    const auto saveAndRead = [&] {
        saveWithCtrlS(composition, 10);
        return savedMouseLook(composition);
    };
    // The program's visible windows: one more while a pop-up's list is open.
    const std::string pid = std::to_string(program().processId());
    const auto shownWindows = [&] {
        return test::commandOutput("xdotool search --onlyvisible --pid " + pid + " 2>/dev/null | wc -l");
    };
    const std::string windowsBefore = shownWindows();
    bool chosen = false;
    for (int fromBottom : {48, 42, 54, 36, 60, 30, 66}) {
        // Scrolled to its end again: on a loaded machine the selection may have filled the
        // inspector only after the first scroll.
        ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " 1480 500 click --repeat 20 5"));
        const std::string popUp = "1480 " + std::to_string(1000 - fromBottom);
        ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " " + popUp + " click 1"));
        // Typing goes to the list only when it opened (a space elsewhere starts playback).
        if (!processEventsUntil([&] { return shownWindows() != windowsBefore; }, 3)) continue;
        ASSERT_TRUE(test::runXdotool("type --delay 40 'Vistrel 2'"));
        processEventsFor(0.2);
        ASSERT_TRUE(test::pressKeys("Return"));
        // Ctrl+S pressed while the list still holds the keys would go to it.
        processEventsUntil([&] { return shownWindows() == windowsBefore; }, 30);
        if (saveAndRead() == "Vistrel 2") {
            chosen = true;
            break;
        }
        ASSERT_TRUE(test::pressKeys("Escape"));
        processEventsFor(0.3);
    }
    if (!chosen)
        ADD_FAILURE() << "the window is kept in "
                      << test::keptPicture(test::captureWindow(xid), "mouse-presets");
    ASSERT_TRUE(chosen) << "the package holds " << savedMouseLook(composition) << "\n" << test::fileText(log);

    // Both stores are written with the save (just after the package), each with its built-ins.
    EXPECT_TRUE(processEventsUntil(
        [&] {
            UserDefaults written(defaultsFile());
            return written.dataForKey(MouseVisualizationController::userDefaultsKey) &&
                   written.dataForKey(TextVisualizationController::userDefaultsKey);
        },
        10));
    UserDefaults defaults(defaultsFile());
    MouseVisualizationController mouse(defaults);
    TextVisualizationController text(defaults);
    EXPECT_FALSE(defaults.objectForKey(mouse.unreadableKey())) << "the stored lists are readable";
    ASSERT_TRUE(defaults.dataForKey(MouseVisualizationController::userDefaultsKey));
    ASSERT_TRUE(defaults.dataForKey(TextVisualizationController::userDefaultsKey));
    EXPECT_EQ(mouse.visualizationsVistrelOwn().size(), 2u);
    EXPECT_EQ(text.visualizationsVistrelOwn().size(), 6u);

    ASSERT_TRUE(test::pressKeys("ctrl+z"));
    processEventsFor(0.5);
    EXPECT_EQ(saveAndRead(), recordedLook) << "after undo";
}

} // namespace
} // namespace vtl
