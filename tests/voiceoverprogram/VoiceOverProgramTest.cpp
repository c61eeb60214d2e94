// `vistrel PACKAGE` with a sine source as the default input: Ctrl+Shift+R, Return, three seconds,
// Return, Return, then Ctrl+S. While recording the sheet's viewer shows the canvas; the saved
// composition holds a "Voice Over …" audio object at 0 s as long as its file, whose sound is the
// tone from its first tenth of a second.
#include "platform/media/MediaAsset.h"
#include "platform/media/PcmReader.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <QImage>
#include <QSet>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>
#include <regex>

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

class VoiceOverProgramTest : public test::ProgramSession {
protected:
    void SetUp() override {
        ProgramSession::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string loaded = test::commandOutput(
            "pactl load-module module-sine-source source_name=vistrel_voice_over_sine rate=44100 "
            "frequency=440");
        if (loaded.empty()) GTEST_SKIP() << "needs the test's audio server";
        module = loaded.substr(0, loaded.find_first_not_of("0123456789"));
        const std::string info = test::commandOutput("pactl info");
        std::smatch match;
        if (std::regex_search(info, match, std::regex("Default Source: (\\S+)"))) previousSource = match[1];
        ASSERT_TRUE(test::runQuietly("pactl set-default-source vistrel_voice_over_sine"));
    }

    void TearDown() override {
        ProgramSession::TearDown();
        if (!previousSource.empty()) test::runQuietly("pactl set-default-source " + previousSource);
        if (!module.empty()) test::runQuietly("pactl unload-module " + module);
    }

    void prepareEnvironment(QProcessEnvironment& env) override { env.remove("VISTREL_AUDIO"); }

    std::string module;
    std::string previousSource;
};

TEST_F(VoiceOverProgramTest, RecordsInsertsAndSavesAVoiceOverWithTheToneFromItsStart) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 6, 30, "1280x720"));
    ASSERT_TRUE(test::makeComposition(recording, composition));

    ASSERT_NO_FATAL_FAILURE(launch(composition));
    ASSERT_TRUE(windowOpened(composition, "movie"));
    processEventsFor(0.5);

    ASSERT_TRUE(test::pressKeys("ctrl+shift+r"));
    const std::string sheet = waitForWindowId("Record Voice Over", 30);
    ASSERT_FALSE(sheet.empty()) << test::fileText(log);
    const auto sheetWindow = xcb_window_t(std::stoul(sheet));
    ASSERT_TRUE(activateWhenShown("Record Voice Over", 30));
    ASSERT_TRUE(test::pressKeys("Return"));
    ASSERT_TRUE(logSays("Recording a voice-over from ", 30)) << test::fileText(log);

    // While recording, the viewer at the top of the sheet shows the canvas, not just grey.
    QImage viewer;
    EXPECT_TRUE(processEventsUntil(
        [&] {
            const QImage shown = test::captureWindow(sheetWindow);
            viewer = shown.isNull() ? QImage() : shown.copy(0, 0, shown.width(), shown.height() / 2);
            return !viewer.isNull() && distinctColours(viewer) > 1000;
        },
        30))
        << "the viewer does not show the canvas: " << (viewer.isNull() ? 0 : distinctColours(viewer))
        << " colours";

    processEventsFor(2.0);
    ASSERT_TRUE(test::pressKeys("Return"));
    ASSERT_TRUE(logSays("The voice-over take is ready: ", 30)) << test::fileText(log);
    ASSERT_TRUE(test::pressKeys("Return"));
    ASSERT_TRUE(logSays("Inserted the voice-over at 0.00 s.", 30)) << test::fileText(log);
    ASSERT_TRUE(activateWhenShown("movie.*", 30));
    ASSERT_TRUE(saveWithCtrlS(composition)) << test::fileText(log);
    processEventsFor(1.0);

    // The saved composition: the object, its start, its length.
    const std::string summary = test::documentSummary(composition);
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
