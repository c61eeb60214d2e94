// `vistrel PACKAGE` with a sine source as the default input: Ctrl+Shift+R, Return, three seconds,
// Return, Return, then Ctrl+S. While recording the sheet's viewer shows the canvas; the saved
// composition holds a "Voice Over …" audio object at 0 s as long as its file, whose sound is the
// tone from its first tenth of a second.
#include "capture/PrivateXServer.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/PcmReader.h"
#include "support/ProgramProbes.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <numbers>
#include <regex>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

// How many colours the picture has: the recording's gradient and texture have thousands, a grey
// viewer or an empty sheet a handful.
int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) & 0xffffffu);
    return int(colours.size());
}

// Amplitude of one frequency over [from, to) of mono samples.
double toneAmplitude(const std::vector<float>& x, double frequency, std::size_t from, std::size_t to) {
    double re = 0, im = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) {
        const double w = 2 * std::numbers::pi * frequency * double(i - from) / 44100;
        re += x[i] * std::cos(w);
        im += x[i] * std::sin(w);
    }
    return 2 * std::hypot(re, im) / double(to - from);
}

class VoiceOverProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        const std::string loaded = test::commandOutput(
            "pactl load-module module-sine-source source_name=vistrel_voice_over_sine rate=44100 "
            "frequency=440");
        if (loaded.empty()) GTEST_SKIP() << "needs the test's audio server";
        module = loaded.substr(0, loaded.find_first_not_of("0123456789"));
        const std::string info = test::commandOutput("pactl info");
        std::smatch match;
        if (std::regex_search(info, match, std::regex("Default Source: (\\S+)"))) previousSource = match[1];
        ASSERT_TRUE(test::runQuietly("pactl set-default-source vistrel_voice_over_sine"));
        vtl::testing::ensureApplication();
        home = fs::temp_directory_path() / ("vistrel-voice-over-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
    }

    void TearDown() override {
        if (app && app->state() != QProcess::NotRunning) {
            app->terminate();
            if (!app->waitForFinished(10000)) app->kill();
        }
        if (!previousSource.empty()) test::runQuietly("pactl set-default-source " + previousSource);
        if (!module.empty()) test::runQuietly("pactl unload-module " + module);
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    void launch(const fs::path& log, const fs::path& package) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.remove("QT_QPA_PLATFORM");
        env.remove("VISTREL_AUDIO");
        app = std::make_unique<QProcess>();
        app->setProcessEnvironment(env);
        app->setStandardErrorFile(QString::fromStdString(log.string()));
        app->setStandardOutputFile(QProcess::nullDevice());
        app->start(VISTREL_APP_PATH, {QString::fromStdString(package.string())});
        ASSERT_TRUE(app->waitForStarted(10000));
    }

    bool logSays(const fs::path& log, const std::string& text, double seconds) {
        return processEventsUntil([&] { return test::fileText(log).find(text) != std::string::npos; },
                                  seconds);
    }

    fs::path home;
    std::string module;
    std::string previousSource;
    std::unique_ptr<QProcess> app;
};

TEST_F(VoiceOverProgramTest, RecordsInsertsAndSavesAVoiceOverWithTheToneFromItsStart) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                                 "' --seconds 6 --fps 30 --size 1280x720"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() +
                                 "' --save '" + composition.string() + "'"));
    const auto savedBefore = fs::last_write_time(composition / "composition");

    const fs::path log = home / "vistrel.log";
    ASSERT_NO_FATAL_FAILURE(launch(log, composition));
    ASSERT_TRUE(logSays(log, "Opened " + composition.string(), 60)) << test::fileText(log);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return test::runQuietly("xdotool search --onlyvisible --name '^movie$' windowactivate --sync");
        },
        60));
    processEventsFor(0.5);

    ASSERT_TRUE(test::runQuietly("xdotool key ctrl+shift+r"));
    std::string sheet;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            sheet = test::commandOutput("xdotool search --onlyvisible --name '^Record Voice Over$'");
            return !sheet.empty();
        },
        30))
        << test::fileText(log);
    const auto sheetWindow = xcb_window_t(std::stoul(sheet));
    test::runQuietly("xdotool windowactivate --sync " + std::to_string(sheetWindow));
    processEventsFor(0.5);
    ASSERT_TRUE(test::runQuietly("xdotool key Return"));
    ASSERT_TRUE(logSays(log, "Recording a voice-over from ", 30)) << test::fileText(log);

    // While recording, the viewer at the top of the sheet shows the canvas, not just grey.
    processEventsFor(1.0);
    const QImage shown = test::captureWindow(sheetWindow);
    ASSERT_FALSE(shown.isNull());
    const QImage viewer = shown.copy(0, 0, shown.width(), shown.height() / 2);
    EXPECT_GT(distinctColours(viewer), 1000) << "the viewer does not show the canvas";

    processEventsFor(2.0);
    ASSERT_TRUE(test::runQuietly("xdotool key Return"));
    ASSERT_TRUE(logSays(log, "The voice-over take is ready: ", 30)) << test::fileText(log);
    ASSERT_TRUE(test::runQuietly("xdotool key Return"));
    ASSERT_TRUE(logSays(log, "Inserted the voice-over at 0.00 s.", 30)) << test::fileText(log);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return test::runQuietly("xdotool search --onlyvisible --name '^movie' windowactivate --sync");
        },
        30));
    ASSERT_TRUE(test::runQuietly("xdotool key ctrl+s"));
    ASSERT_TRUE(processEventsUntil(
        [&] { return fs::last_write_time(composition / "composition") != savedBefore; }, 30))
        << test::fileText(log);
    processEventsFor(1.0);

    // The saved composition: the object, its start, its length.
    const std::string summary =
        test::commandOutput(std::string(VISTREL_DOCUMENT_TOOL) + " '" + composition.string() + "' --summary");
    std::smatch object;
    ASSERT_TRUE(std::regex_search(
        summary, object,
        std::regex(
            "CompositionAudioTrackObject \"Voice Over [^\"]+\" track \\d+ from ([0-9.]+) to ([0-9.]+)")))
        << summary;
    const double start = std::stod(object[1]);
    const double end = std::stod(object[2]);
    EXPECT_DOUBLE_EQ(start, 0.0);

    fs::path take;
    for (const auto& entry : fs::directory_iterator(composition / "media"))
        if (entry.path().extension() == ".mov") take = entry.path();
    ASSERT_FALSE(take.empty()) << "no take among the package's media";
    auto asset = MediaAsset::open(take.string());
    ASSERT_TRUE(asset) << asset.error();
    ASSERT_FALSE((*asset)->tracks().empty());
    auto reader =
        PcmReader::open(*asset, 0, PcmFormat{44100, 1, PcmSampleType::Float32, PcmLayout::Interleaved});
    ASSERT_TRUE(reader) << reader.error();
    std::vector<float> sound, chunk(4096);
    for (;;) {
        auto got = (*reader)->read(chunk.data(), chunk.size());
        if (!got || *got == 0) break;
        sound.insert(sound.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(*got));
    }
    const double fileSeconds = double(sound.size()) / 44100;
    EXPECT_GT(fileSeconds, 1.0);
    EXPECT_NEAR(end - start, fileSeconds, 0.05) << "the object lasts as long as its file";
    // The tone from the first tenth of a second on, in every window.
    const double level = toneAmplitude(sound, 440, 4410, 8820);
    EXPECT_GT(level, 0.05);
    for (std::size_t at = 0; at + 2 * 4410 <= sound.size(); at += 4410)
        EXPECT_NEAR(toneAmplitude(sound, 440, at, at + 4410), level, 0.2 * level) << "at frame " << at;
}

} // namespace
