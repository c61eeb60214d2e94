// The logic behind the export sheets: the settings' size, warning, controls and bit rate as the
// exporter receives them, and the remaining-time estimate of the progress sheet.

#include "export/ExportSettings.h"
#include "export/ExportTimeEstimate.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace vtl {
namespace {

// The tests set values on ExportSettings or feed ExportTimeEstimate and compare what these give
// back, mostly from tables with one row a case. Values out of range are clamped or ignored by the
// settings, and applyTo hands the result to the exporter. The estimate takes its clock as a
// function, so the tests move time by changing a local variable.
TEST(ExportSheetSettings, SizeWarningAndSuffixFollowTheSliderAndTheCodec) {
    struct Case {
        int percent;
        ExportVideoCodec codec;
        const char* text;
        float factor;
        bool warning;
        const char* suffix;
    };
    // H.264 warns at 250 percent and not at 100, ProRes not even at 250. Percentages are held
    // between 10 and 400.
    const Case cases[] = {
        {50, ExportVideoCodec::H264, "960 x 540", 0.5f, false, "m4v"},
        {100, ExportVideoCodec::H264, "1920 x 1080", 1.0f, false, "m4v"},
        {250, ExportVideoCodec::H264, "4800 x 2700", 2.5f, true, "m4v"},
        {250, ExportVideoCodec::ProRes422, "4800 x 2700", 2.5f, false, "mov"},
        {250, ExportVideoCodec::ProRes4444, "4800 x 2700", 2.5f, false, "mov"},
        {33, ExportVideoCodec::H264, "633 x 356", 0.33f, false, "m4v"},  // floors, not rounds
        {5, ExportVideoCodec::H264, "192 x 108", 0.1f, false, "m4v"},    // the slider's least
        {999, ExportVideoCodec::H264, "7680 x 4320", 4.0f, true, "m4v"}, // and its most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        ExportSettings settings(Size{1920, 1080});
        settings.setScalingPercent(c.percent);
        settings.setVideoCodec(c.codec);
        EXPECT_EQ(settings.resultingSizeText(), c.text);
        EXPECT_FLOAT_EQ(settings.scalingFactor(), c.factor);
        EXPECT_EQ(settings.showsSizeWarning(), c.warning);
        EXPECT_EQ(settings.fileSuffix(), c.suffix);
    }
}

TEST(ExportSheetSettings, ControlsEnableByCodecAndAutomaticBitrate) {
    struct Case {
        ExportVideoCodec codec;
        bool automatic;
        bool audio, automaticBox, bitrate;
    };
    // The bit rate can be typed only with H.264 and the automatic rate off. With ProRes all three
    // controls are off, whatever the automatic setting.
    const Case cases[] = {
        {ExportVideoCodec::H264, true, true, true, false},
        {ExportVideoCodec::H264, false, true, true, true},
        {ExportVideoCodec::ProRes422, false, false, false, false},
        {ExportVideoCodec::ProRes4444, true, false, false, false},
    };
    for (const Case& c : cases) {
        ExportSettings settings(Size{1280, 720});
        settings.setVideoCodec(c.codec);
        settings.setWantsAutomaticBitrate(c.automatic);
        EXPECT_EQ(settings.audioCodecEnabled(), c.audio);
        EXPECT_EQ(settings.automaticBitrateEnabled(), c.automaticBox);
        EXPECT_EQ(settings.bitrateControlsEnabled(), c.bitrate);
    }
    ExportSettings settings(Size{1280, 720});
    settings.setVideoCodec(ExportVideoCodec::ProRes422);
    settings.setAudioCodec(1);
    // Audio codec 1 was chosen under ProRes; the switch to H.264 has to reset it to 0.
    settings.setVideoCodec(ExportVideoCodec::H264);
    EXPECT_EQ(settings.audioCodec(), 0) << "H.264 takes the first audio codec";
}

TEST(ExportSheetSettings, TheBitRateKeepsOneUnitAndItsRange) {
    struct Case {
        const char* what;
        bool automatic;
        ExportVideoCodec codec;
        std::uint64_t typed;
        std::uint64_t bits;
    };
    // A unit is 1,024 bits, and the units are held between 100 and 100,000: 5000 gives 5000 × 1024
    // = 5,120,000, while 3 counts as 100 and 3,000,000 as 100,000. With the automatic rate or
    // ProRes the result is 0, whatever was typed.
    const Case cases[] = {
        {"typed 5000", false, ExportVideoCodec::H264, 5000, 5'120'000},
        {"untouched", false, ExportVideoCodec::H264, ExportSettings::defaultBitrateUnits, 2930 * 1024},
        {"below the range", false, ExportVideoCodec::H264, 3, 100 * 1024},
        {"above the range", false, ExportVideoCodec::H264, 3'000'000, 100000ull * 1024},
        {"automatic", true, ExportVideoCodec::H264, 5000, 0},
        {"ProRes", false, ExportVideoCodec::ProRes422, 5000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportSettings settings(Size{1920, 1080});
        settings.setVideoCodec(c.codec);
        settings.setWantsAutomaticBitrate(c.automatic);
        settings.setBitrateUnits(c.typed);
        EXPECT_EQ(settings.bitsPerSecond(), c.bits);
    }
}

TEST(ExportSheetSettings, TheExporterReceivesWhatWasChosen) {
    auto container = std::make_shared<CompositionObjectsContainer>();
    container->setCanvasSize({1920, 1080});
    VTLMovieExporter exporter(container);
    ExportSettings settings(container->canvasSize());
    settings.setScalingPercent(50);
    settings.setFrameRate(25);
    settings.setFrameRate(23); // not offered: kept at 25
    settings.setWantsAutomaticBitrate(false);
    settings.setBitrateUnits(5000);
    settings.applyTo(exporter, "/tmp/out.m4v");
    EXPECT_EQ(exporter.exportPath(), "/tmp/out.m4v");
    EXPECT_EQ(exporter.frameRate(), 25);
    EXPECT_EQ(exporter.bitrate(), 5'120'000u);
    // The size stays that of the full canvas and the scaling is handed over beside it, so the 50
    // percent must not be applied to the size as well.
    EXPECT_EQ(exporter.exportSize(), (Size{1920, 1080}));
    EXPECT_FLOAT_EQ(exporter.exportScalingFactor(), 0.5f);
    EXPECT_EQ(exporter.videoCodec(), ExportVideoCodec::H264);
}

TEST(ExportTimeEstimateTest, ShowsFirstAtTheTwentyFourthStepThenEveryTwelfth) {
    double now = 0;
    ExportTimeEstimate estimate(100.0, [&now] { return now; });
    std::vector<int> shownAt;
    for (int step = 1; step <= 60; ++step) {
        // At the first value shown, 24 s were spent on 24 of 100 s of movie, which leaves 100 − 24
        // = 76 s.
        now = step; // one second a step, one second of movie a step: 100 s in all
        if (std::optional<double> remaining = estimate.advance(double(step))) {
            shownAt.push_back(step);
            EXPECT_NEAR(*remaining, 100.0 - step, 1e-9);
        }
    }
    EXPECT_EQ(shownAt, (std::vector<int>{24, 36, 48, 60}));
}

TEST(ExportTimeEstimateTest, ProgressAtZeroEstimatesNothing) {
    double now = 5;
    ExportTimeEstimate estimate(10.0, [&now] { return now; });
    // Thirty calls go past the 24 steps after which an estimate would otherwise appear, so it is
    // the lack of progress that holds it back. Such calls are not counted as samples either.
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE(estimate.advance(0.0));
    EXPECT_EQ(estimate.numberOfSamples(), 0);
    // NaN gives no estimate either and must not reach the fraction, since arithmetic on it gives
    // NaN again.
    EXPECT_FALSE(estimate.advance(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_DOUBLE_EQ(estimate.fraction(), 0.0);
}

TEST(ExportTimeEstimateTest, RemainingTimeReadsAsClockText) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Seconds are cut off, not rounded: 59.9 gives 00:59. Hours appear from 3600 s on, as 3725 =
    // 3600 + 2 × 60 + 5 shows, and do not wrap into days, so 61 hours stay 61. A negative time
    // reads as 00:00.
    const Case cases[] = {
        {0, "00:00"},       {59.9, "00:59"},         {61, "01:01"}, {3599, "59:59"},
        {3725, "01:02:05"}, {3600 * 61, "61:00:00"}, {-3, "00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportTimeEstimate::formatRemaining(c.seconds), c.text) << c.seconds;
}

} // namespace
} // namespace vtl
