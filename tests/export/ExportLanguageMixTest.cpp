// The export mix of one language: audio tracks in place (start, trim, mute phases, volume, effects
// and their settings), speech of the language only, click sounds in every language that keeps
// audio, the pruning of languages without tracks or speech, the length, and decode failures.

#include "export/ExportLanguageMix.h"

#include "ExportLanguageMixSupport.h"
#include "audio/AudioEffectChain.h"
#include "audio/AudioEffectDictionary.h"
#include "audio/LowPassFilterUnit.h"
#include "audio/MemoryPcmSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vtl {
namespace {

using test::ExportMixFixture;

// Each test fills the fixture's composition, renders one language's mix into memory and checks
// windows of the samples, either against a peak limit or against the exact sine the source file
// holds. mixOf creates the mix and hands it to renderWholeMix, which pulls chunks until the end
// and also checks that end and the reported length. MixedSound turns seconds into frames for these
// comparisons. The last test calls create and render itself, because it has to see their errors.
constexpr double mixRate = ExportLanguageMix::mixSampleRate;
// −60 dBFS.
constexpr float mixSilence = 0.001f;

struct MixedSound {
    std::vector<float> left, right;

    // Rounds to the nearest frame. A time past the end gives the end, so a window may reach beyond
    // the mix and then covers only what is there.
    std::size_t frameAt(double seconds) const {
        return std::min(left.size(), static_cast<std::size_t>(std::llround(seconds * mixRate)));
    }
    // The frame at `to` is not included, so windows that meet share no frame. An empty window
    // gives 0 and passes a silence check, so the length has to be checked separately.
    float peak(double from, double to) const {
        float most = 0;
        for (std::size_t i = frameAt(from); i < frameAt(to); ++i)
            most = std::max({most, std::fabs(left[i]), std::fabs(right[i])});
        return most;
    }
    // Largest difference of both channels from a sine of that amplitude whose phase 0 lies at
    // `zeroSeconds`.
    double sineError(double from, double to, double frequency, double amplitude, double zeroSeconds) const {
        // The phase is counted from the frame's place in the whole mix, not from the window, so a
        // misplaced sound shows as an error unless it is off by whole cycles. At 48,000 frames a
        // second, for example, a 440 Hz sine of amplitude 0.5 shifted by one frame is off by up to
        // about 0.03, far above the limits used here.
        double worst = 0;
        for (std::size_t i = frameAt(from); i < frameAt(to); ++i) {
            const double t = static_cast<double>(i) / mixRate - zeroSeconds;
            const double expected = amplitude * std::sin(2 * std::numbers::pi * frequency * t);
            worst = std::max({worst, std::fabs(left[i] - expected), std::fabs(right[i] - expected)});
        }
        return worst;
    }
};

// The whole mix in chunks of `chunk` frames (not a multiple of the mix's blocks).
MixedSound renderWholeMix(ExportLanguageMix& mix, std::size_t chunk = 1000) {
    MixedSound sound;
    std::vector<float> left(chunk), right(chunk);
    for (;;) {
        Result<std::size_t> got = mix.render(left.data(), right.data(), chunk);
        EXPECT_TRUE(got) << got.error();
        if (!got || *got == 0) break;
        sound.left.insert(sound.left.end(), left.begin(), left.begin() + static_cast<std::ptrdiff_t>(*got));
        sound.right.insert(sound.right.end(), right.begin(),
                           right.begin() + static_cast<std::ptrdiff_t>(*got));
        // A short chunk marks the end, and a further call must give 0 frames. With 2,500 frames
        // the calls give 1000, 1000, 500 and 0. With 2,000 there is no short chunk, and the loop
        // ends at the check for 0 above.
        if (*got < chunk) {
            Result<std::size_t> after = mix.render(left.data(), right.data(), chunk);
            EXPECT_TRUE(after && *after == 0) << "nothing after the end";
            break;
        }
    }
    EXPECT_EQ(static_cast<std::int64_t>(sound.left.size()), mix.totalFrames());
    return sound;
}

// The language code must be a known one, since the language looked up is dereferenced at once. If
// the mix cannot be created, the failure is recorded and the sound is empty, which would pass any
// silence or sine check.
MixedSound mixOf(const CompositionObjectsContainer& container, int32_t languageCode) {
    auto mix =
        ExportLanguageMix::create(container, *VistrelLanguage::languageWithLanguageScript(languageCode));
    EXPECT_TRUE(mix) << mix.error();
    if (!mix) return {};
    return renderWholeMix(**mix);
}

// Reads a fixed number of good frames, then fails.
class FailingPcmSource : public PcmSource {
public:
    explicit FailingPcmSource(std::int64_t goodFrames)
        : goodFrames_(goodFrames) {}
    std::uint32_t channelCount() const override { return 1; }
    std::int64_t durationFrames() const override { return 10 * 44100; }
    Status seek(std::int64_t frame) override {
        position_ = frame;
        return {};
    }
    Result<std::size_t> read(float* const* channels, std::size_t frames) override {
        // Fails only once the position has reached the limit. A read that crosses it first returns
        // the shorter count: at position 19,000 with 20,000 good frames, a read of 2,048 gives
        // 1,000 frames, and the next one fails.
        if (position_ >= goodFrames_) return fail("The test stream broke off.");
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(goodFrames_ - position_, frames));
        std::fill_n(channels[0], count, 0.25f);
        position_ += static_cast<std::int64_t>(count);
        return count;
    }

private:
    std::int64_t goodFrames_;
    std::int64_t position_ = 0;
};

class ExportLanguageMixTest : public ExportMixFixture {};

TEST_F(ExportLanguageMixTest, EachLanguageHearsItsTracksAndSpeechAndEveryLanguageTheClicks) {
    // English: 440 Hz from 0 s. German: 880 Hz from 2 s, muted from 3 to 3.5 s, volume delta 0.5.
    audioTrack(toneFile(440, 3.0), 0, 0.0);
    auto german = audioTrack(toneFile(880, 3.0), 2, 2.0);
    ASSERT_TRUE(german->addNewTriggeredStateAtGlobalTimes(3.0, 3.5));
    german->setVolumeDelta(0.5f);
    // A movie whose one click at 5.3 s sounds; its language (French) has nothing else.
    clickTrack({0.3}, 5.0, 1);
    auto spoken = speechObject(
        {{"English", "Hello there. This is the export."}, {"German", "Guten Tag. Das ist der Export."}},
        SpeechRole::SpokenAndSubtitle, 6.0);
    auto shownOnly = speechObject({{"English", "Only shown."}}, SpeechRole::SubtitleOnly, 9.0);
    const double englishSpeechEnd = 6.0 + spoken->durationForLanguage("English");
    const double germanSpeechEnd = 6.0 + spoken->durationForLanguage("German");
    const double shownEnd = 9.0 + shownOnly->durationForLanguage("English");
    ASSERT_GT(spoken->durationForLanguage("English"), 0.5);
    ASSERT_LT(std::max(englishSpeechEnd, germanSpeechEnd), 9.0) << "the speech must end before the next";
    // The subtitle text must lie wholly inside the composition, so that the silent window after
    // the speech covers all of it.
    ASSERT_LT(shownEnd, container()->maximumTime());

    const std::vector<std::shared_ptr<VistrelLanguage>> languages = {language(0), language(1), language(2)};
    const auto kept = languagesWithExportAudio(*container(), languages);
    ASSERT_EQ(kept.size(), 2u) << "the clicks alone keep no language";
    EXPECT_EQ(kept[0]->languageScript(), 0);
    EXPECT_EQ(kept[1]->languageScript(), 2);

    const MixedSound english = mixOf(*container(), 0);
    // The length is rounded up to a whole frame. Taking off 1e-6 of a frame first keeps
    // floating-point noise from adding one: a product of 480000.0000001 gives 480000 frames, not
    // 480001.
    ASSERT_EQ(english.left.size(),
              static_cast<std::size_t>(std::ceil(container()->maximumTime() * mixRate - 1e-6)));
    EXPECT_LT(english.sineError(0.0, 3.0, 440, 0.5, 0.0), 1e-4) << "the sine in place";
    EXPECT_LT(english.peak(3.0, 5.3), mixSilence);
    EXPECT_GT(english.peak(5.3, 5.4), 0.01) << "the click";
    EXPECT_LT(english.peak(5.45, 6.0), mixSilence);
    EXPECT_GT(english.peak(6.0, englishSpeechEnd), 0.05) << "the speech";
    EXPECT_LT(english.peak(englishSpeechEnd + 0.01, container()->maximumTime()), mixSilence)
        << "speech shown only as subtitles is not heard";

    const MixedSound germanMix = mixOf(*container(), 2);
    EXPECT_LT(germanMix.peak(0.0, 2.0), mixSilence) << "nothing before 2 s";
    // A volume delta of 0.5 gives 1.75 times the sound, so the amplitude is 0.5 × 1.75 = 0.875.
    EXPECT_LT(germanMix.sineError(2.0, 3.0, 880, 0.5 * 1.75, 2.0), 2e-4) << "1.75 times the sine";
    EXPECT_LT(germanMix.peak(3.0, 3.5), mixSilence) << "the mute phase";
    EXPECT_LT(germanMix.sineError(3.5, 5.0, 880, 0.5 * 1.75, 2.0), 2e-4);
    // Shows that the track ran on under its mute phase. Its 3 s from 2 s end at 5 s; had it paused
    // for the half second, it would sound until 5.5 s. The sine check before cannot tell the two
    // apart, because half a second holds 440 whole cycles of 880 Hz.
    EXPECT_LT(germanMix.peak(5.0, 5.3), mixSilence);
    EXPECT_GT(germanMix.peak(5.3, 5.4), 0.01) << "the click";
    EXPECT_GT(germanMix.peak(6.0, germanSpeechEnd), 0.05) << "the speech";
    EXPECT_LT(germanMix.peak(germanSpeechEnd + 0.01, container()->maximumTime()), mixSilence);

    // The click is the same in both.
    const std::size_t click = english.frameAt(5.3);
    // Exact equality can hold because nothing else sounds here in either language: the tracks end
    // at 3 s and 5 s, and the speech starts at 6 s.
    for (std::size_t i = click; i < english.frameAt(5.4); ++i)
        ASSERT_EQ(english.left[i], germanMix.left[i]) << i;
}

TEST_F(ExportLanguageMixTest, TracksSoundSampleExactlyWhereTheyArePlacedTrimmedAndMuted) {
    struct Case {
        const char* name;
        double startTime;            // of media time 0
        double movieStart, movieEnd; // trim window, media seconds
        double muteFrom, muteTo;     // global; equal: none
        float volumeDelta;
        double amplitude;
    };
    // The tone file has amplitude 0.5, so the amplitudes show the factor of each volume delta: 0
    // leaves the sound as it is, −0.5 gives a quarter (0.125) and −1 gives nothing.
    const Case cases[] = {
        {"at 2 s, untrimmed", 2.0, 0.0, 3.0, 0, 0, 0.0f, 0.5},
        {"trimmed at both ends", 1.0, 0.5, 2.0, 0, 0, 0.0f, 0.5},
        {"mute phase of a trimmed track", 1.0, 0.5, 3.0, 2.0, 2.25, 0.0f, 0.5},
        {"volume down", 0.25, 0.0, 3.0, 0, 0, -0.5f, 0.125},
        {"volume far down: silence", 0.0, 0.0, 3.0, 0, 0, -1.0f, 0.0},
        {"start off the sample grid", 0.123456, 0.0, 1.0, 0, 0, 0.0f, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = audioTrack(toneFile(440, 3.0), 0, c.startTime);
        track->setMovieStartTimeMovieEndTime(c.movieStart, c.movieEnd);
        if (c.muteTo > c.muteFrom) {
            ASSERT_TRUE(track->addNewTriggeredStateAtGlobalTimes(c.muteFrom, c.muteTo));
        }
        track->setVolumeDelta(c.volumeDelta);
        const double start = c.startTime + c.movieStart;
        const double end = c.startTime + c.movieEnd;
        const MixedSound sound = mixOf(*container(), 0);
        ASSERT_FALSE(sound.left.empty());
        // Where media time 0 would lie in the mix. The first sounding frame is the one nearest to
        // the start, so the start is rounded to a frame before the trimmed part is taken off. For
        // the track trimmed at both ends, the start is 1.0 + 0.5 = 1.5 s and media time 0 lies at
        // 1.5 − 0.5 = 1.0 s.
        const double zero = std::llround(start * mixRate) / mixRate - c.movieStart;
        // The half frame taken off here, and added after the end below, keeps the windows clear of
        // the track whichever way its edge is rounded.
        EXPECT_LT(sound.peak(0.0, start - 0.5 / mixRate), 1e-7) << "silent before";
        if (c.muteTo > c.muteFrom) {
            EXPECT_LT(sound.sineError(start, c.muteFrom, 440, c.amplitude, zero), 1e-4);
            // The windows meet at the same frames and the limit is 1e-7, so the mute must begin
            // and end at once, without a fade.
            EXPECT_LT(sound.peak(c.muteFrom, c.muteTo), 1e-7) << "muted";
            EXPECT_LT(sound.sineError(c.muteTo, end, 440, c.amplitude, zero), 1e-4);
        } else {
            EXPECT_LT(sound.sineError(start, end, 440, c.amplitude, zero), 1e-4);
        }
        EXPECT_LT(sound.peak(end + 0.5 / mixRate, 10.0), 1e-7) << "silent after";
        container()->removeObject(track.get());
    }
}

TEST_F(ExportLanguageMixTest, EffectsAndTheirSettingsShapeTheSound) {
    const PropertyList lowPass = audioeffect::makeEffectDictionary(
        audioeffect::effectType, fourCharCode("lpas"), "LowPassFilter", "LowPassFilter");
    // The settings a track keeps after its cutoff was turned down to 100 Hz.
    AudioEffectChain tuned({lowPass});
    ASSERT_TRUE(tuned.unit(0));
    ASSERT_TRUE(tuned.unit(0)->setParameter(LowPassFilterUnit::CutoffFrequency, 100.0f));
    const UnitConfigurations lowCutoff = tuned.saveConfigurations();

    struct Case {
        const char* name;
        bool withLowPass;
        bool withSettings;
        double minimumPeak, maximumPeak;
    };
    const Case cases[] = {
        {"no effects: the sine as it is", false, false, 0.499, 0.501},
        {"low pass at its default cutoff: 440 Hz passes", true, false, 0.45, 0.56},
        {"low pass turned down to 100 Hz: 440 Hz is damped", true, true, 0.0, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = audioTrack(toneFile(440, 3.0), 0, 0.0);
        if (c.withLowPass) track->setEffects({*lowPass.dictionaryValue()});
        if (c.withSettings) track->setEffectSettings(lowCutoff);
        const MixedSound sound = mixOf(*container(), 0);
        // The middle second only, away from the start, where a filter is still settling, and from
        // the end of the tone.
        const float peak = sound.peak(1.0, 2.0);
        EXPECT_GE(peak, c.minimumPeak);
        EXPECT_LE(peak, c.maximumPeak);
        container()->removeObject(track.get());
    }
}

TEST_F(ExportLanguageMixTest, OnlyAudibleTracksOfTheLanguageOrOfAllLanguagesKeepALanguage) {
    auto everywhere = audioTrack(toneFile(440, 1.0), VistrelLanguage::allLanguages, 0.0);
    // Only "all languages": one track, in the language of code 0.
    const auto proposed = container()->languagesToExport();
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_EQ(languagesWithExportAudio(*container(), proposed).size(), 1u);
    EXPECT_EQ(proposed[0]->languageScript(), 0);
    auto english = audioTrack(toneFile(880, 1.0), 0, 0.0);
    const std::vector<std::shared_ptr<VistrelLanguage>> languages = {language(0), language(2)};
    auto codes = [&] {
        std::vector<int32_t> kept;
        for (const auto& l : languagesWithExportAudio(*container(), languages))
            kept.push_back(l->languageScript());
        return kept;
    };
    // Code 2 is kept only by the track of all languages, code 0 by both tracks. Muting the first
    // therefore drops 2, and disabling the track of the second then drops 0.
    EXPECT_EQ(codes(), (std::vector<int32_t>{0, 2}));
    everywhere->setMuted(true);
    EXPECT_EQ(codes(), (std::vector<int32_t>{0})) << "muted";
    container()->setTrackDisabled(english->containerTrack()->trackNumber(), true);
    EXPECT_TRUE(codes().empty()) << "on a disabled track";
    EXPECT_TRUE(languagesWithExportAudio(*container(), {}).empty());

    // A muted track is not heard in the language that is kept for another reason.
    everywhere->setMuted(false);
    // The 880 Hz sound is still on its disabled track, so the pure 440 Hz sine also shows that a
    // disabled track is not mixed.
    const MixedSound sound = mixOf(*container(), 0);
    EXPECT_LT(sound.sineError(0.0, 1.0, 440, 0.5, 0.0), 1e-4) << "only the track of all languages";
}

TEST_F(ExportLanguageMixTest, AMixWithoutSourcesIsSilenceOfTheCompositionsLength) {
    clickTrack({}, 0.0, 0);
    const MixedSound sound = mixOf(*container(), 0);
    EXPECT_NEAR(static_cast<double>(sound.left.size()) / mixRate, container()->maximumTime(), 1.0 / mixRate);
    EXPECT_EQ(sound.peak(0.0, 100.0), 0.0f);
}

TEST_F(ExportLanguageMixTest, UndecodableSourcesFailWithTheReason) {
    speechObject({{"English", "One sentence to speak."}}, SpeechRole::Spoken, 0.0);

    // The file cannot be opened: no mix.
    setPcmFileOpener([](const std::string&) -> Result<std::unique_ptr<PcmSource>> {
        return fail("The test file is damaged.");
    });
    // create already opens the sound files, so the opener's error comes from here and not from the
    // first render.
    auto unopened = ExportLanguageMix::create(*container(), *language(0));
    ASSERT_FALSE(unopened);
    EXPECT_NE(unopened.error().find("The test file is damaged."), std::string::npos) << unopened.error();

    // It breaks off while mixing: a render fails before any frame past the break is delivered,
    // and so does every later one.
    static constexpr std::size_t breakFrame = 20000;
    setPcmFileOpener([](const std::string&) -> Result<std::unique_ptr<PcmSource>> {
        // breakFrame is static because the lambda captures nothing and make_unique binds a
        // reference to it.
        return std::unique_ptr<PcmSource>(std::make_unique<FailingPcmSource>(breakFrame));
    });
    auto mix = ExportLanguageMix::create(*container(), *language(0));
    ASSERT_TRUE(mix) << mix.error();
    std::vector<float> left(2048), right(2048);
    Result<std::size_t> first = (*mix)->render(left.data(), right.data(), 2048);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, 2048u);
    EXPECT_FLOAT_EQ(left[100], 0.25f);
    std::size_t delivered = *first;
    Result<std::size_t> broken = std::size_t(0);
    // With full blocks of 2,048, nine calls deliver 18,432 frames and the tenth would reach
    // 20,480, past the break, so it has to fail. The <= allows for a shorter block that ends at
    // exactly 20,000: one more call must then bring the error. The condition also ends the loop if
    // nothing fails.
    while (delivered <= breakFrame) {
        broken = (*mix)->render(left.data(), right.data(), 2048);
        if (!broken || *broken == 0) break;
        delivered += *broken;
    }
    ASSERT_FALSE(broken) << "delivered " << delivered;
    EXPECT_LE(delivered, breakFrame);
    EXPECT_NE(broken.error().find("The test stream broke off."), std::string::npos) << broken.error();
    // The error sticks: the mix does not go on with silence after a failed render.
    EXPECT_FALSE((*mix)->render(left.data(), right.data(), 2048));

    // A track whose sound file went missing.
    setPcmFileOpener({});
    auto track = audioTrack(toneFile(440, 1.0), 0, 0.0);
    track->setMediaEntry(nullptr);
    auto missing = ExportLanguageMix::create(*container(), *language(0));
    EXPECT_FALSE(missing);
}

} // namespace
} // namespace vtl
