// `vistrel PACKAGE` end to end through the mouse cursor group: a recording with a recorded cursor,
// made a composition by the document tool, is clicked on the preview; "Vistrel 2" chosen in the
// group's preset pop-up and saved is the track's mouse look in the package, and the defaults file
// then holds both preset stores with their built-ins; after Ctrl+Z and another save the recorded
// look is back.
#include "capture/PrivateXServer.h"
#include "document/DocumentPackage.h"
#include "inspector/MouseVisualizationController.h"
#include "inspector/TextVisualizationController.h"
#include "ipc/PrivateSessionBus.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/MouseVisualization.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/tiff/TiffCodec.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "support/ProgramProbes.h"
#include "support/Xdotool.h"
#include "tracks/CompositionVistrelTrack.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>
#include <variant>
#include <xcb/xcb.h>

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
    const std::string bytes = test::fileText(package / package::compositionFileName);
    auto root =
        package::readRoot(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    auto* values = std::get_if<package::RootValues>(&root);
    if (!values || !values->container) return "(unreadable)";
    for (const auto& object : values->container->objects()) {
        auto* track = dynamic_cast<CompositionVistrelTrack*>(object.get());
        if (track && track->mouseVisualizationStyle()) return track->mouseVisualizationStyle()->name();
    }
    return "(none)";
}

class MousePresetsProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        package::registerDocumentClasses();
        registerVisualObjectClasses();
        CompositionVistrelTrack::registerClasses();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-mouse-presets-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
    }

    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) process.kill();
        }
        if (bus) processEventsUntil([&] { return !bus->hasOwner(kMainApplicationServiceName); }, 20);
        std::error_code error;
        fs::remove_all(home, error);
    }

    void launch(const fs::path& log, const fs::path& composition) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(QString::fromStdString(log.string()));
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(VISTREL_APP_PATH, {QString::fromStdString(composition.string())});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    fs::path defaultsFile() const {
        return home / ".config" / UserDefaults::domainFolderName / UserDefaults::standardFileName;
    }

    BusConnection* bus = nullptr;
    fs::path home;
    QProcess process;
};

TEST_F(MousePresetsProgramTest, APresetChosenInTheGroupIsSavedAndUndone) {
    constexpr double canvasWidth = 640, canvasHeight = 360;
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                                 "' --seconds 2 --fps 10 --size 640x360"));
    const Status pointer = writePointerData(recording);
    ASSERT_TRUE(pointer.ok()) << pointer.error();
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() +
                                 "' --save '" + composition.string() + "'"));
    const std::string recordedLook = savedMouseLook(composition);

    const fs::path log = home / "vistrel.log";
    launch(log, composition);
    ASSERT_TRUE(
        processEventsUntil([&] { return test::fileText(log).find("Opened ") != std::string::npos; }, 60))
        << test::fileText(log);
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::runXdotool("search --onlyvisible --name '^movie$' windowactivate --sync"); }, 60));
    const std::string id = test::commandOutput("xdotool search --onlyvisible --name '^movie$' | head -1");
    ASSERT_FALSE(id.empty());
    const std::string window = std::to_string(std::stoul(id));
    // A tall window shows the whole group once the inspector is scrolled to its end.
    ASSERT_TRUE(test::runXdotool("windowsize --sync " + window + " 1600 1000"));
    processEventsFor(1);
    const auto xid = xcb_window_t(std::stoul(id));

    std::optional<QRect> canvas;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const QImage shown = test::captureWindow(xid);
            canvas = shown.isNull() ? std::nullopt : test::findCanvas(shown, canvasWidth / canvasHeight, 64);
            return canvas.has_value();
        },
        20))
        << "no canvas in the window";
    ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " " + std::to_string(canvas->center().x()) +
                                 " " + std::to_string(canvas->center().y()) + " click 1"));
    processEventsFor(1);
    // The group is the last of the recording's: the inspector column at the window's right is
    // scrolled to its end, where the preset pop-up is the group's second row from the bottom. A
    // window manager may shift it by a few pixels, so a few heights are tried.
    ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " 1480 500 click --repeat 20 5"));
    processEventsFor(0.5);

    const auto saveAndRead = [&]() -> std::string {
        const std::string before = test::fileText(composition / package::compositionFileName);
        if (!test::runXdotool("key ctrl+s")) return "(no key)";
        processEventsUntil(
            [&] { return test::fileText(composition / package::compositionFileName) != before; }, 10);
        return savedMouseLook(composition);
    };
    // The program's visible windows: one more while a pop-up's list is open.
    const std::string pid = std::to_string(process.processId());
    const auto shownWindows = [&] {
        return test::commandOutput("xdotool search --onlyvisible --pid " + pid + " 2>/dev/null | wc -l");
    };
    const std::string windowsBefore = shownWindows();
    bool chosen = false;
    for (int fromBottom : {48, 42, 54, 36, 60, 30, 66}) {
        const std::string popUp = "1480 " + std::to_string(1000 - fromBottom);
        ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " " + popUp + " click 1"));
        processEventsFor(0.7);
        // Typing goes to the list only when it opened (a space elsewhere starts playback).
        if (shownWindows() == windowsBefore) continue;
        ASSERT_TRUE(test::runXdotool("type --delay 40 'Vistrel 2'"));
        processEventsFor(0.2);
        ASSERT_TRUE(test::runXdotool("key Return"));
        processEventsFor(0.5);
        if (saveAndRead() == "Vistrel 2") {
            chosen = true;
            break;
        }
        ASSERT_TRUE(test::runXdotool("key Escape"));
        processEventsFor(0.3);
    }
    if (!chosen) {
        const fs::path shot =
            fs::temp_directory_path() / ("vistrel-mouse-presets-" + std::to_string(::getpid()) + ".png");
        test::captureWindow(xid).save(QString::fromStdString(shot.string()));
        ADD_FAILURE() << "the window is kept in " << shot;
    }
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

    ASSERT_TRUE(test::runXdotool("key ctrl+z"));
    processEventsFor(0.5);
    EXPECT_EQ(saveAndRead(), recordedLook) << "after undo";
}

} // namespace
} // namespace vtl
