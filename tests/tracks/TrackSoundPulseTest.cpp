// Playback of an audio track with a mute phase and of a recording's click sounds through the
// PulseAudio daemon of the test command (a null sink), recorded from the sink's monitor: the tone
// where expected, silence in the mute phase, the clicks at their times on the same timeline and
// none outside the trim.

#include "AudioTrackSupport.h"
#include "audio/support/Signals.h"
#include "audio/support/SinkMonitor.h"
#include "platform/audio/PulseAudioHardware.h"
#include "tracks/CompositionMovieTrackObject.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace vtl {
namespace {

using test::SinkMonitor;
constexpr double monitorRate = SinkMonitor::rate;

using PulseClickTrack = test::ClickTrack;

double rmsOver(const std::vector<float>& x, double from, double to) {
    const auto a = static_cast<std::size_t>(std::max(0.0, from) * monitorRate);
    const auto b = std::min(x.size(), static_cast<std::size_t>(to * monitorRate));
    double sum = 0;
    for (std::size_t i = a; i < b; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
}

// Starts (seconds) of the bursts of high-frequency energy: the tone hardly changes from one sample
// to the next, a click does.
std::vector<double> clickOnsets(const std::vector<float>& x) {
    std::vector<double> onsets;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (std::fabs(x[i] - x[i - 1]) > 0.08f) {
            onsets.push_back(static_cast<double>(i) / monitorRate);
            i += static_cast<std::size_t>(0.15 * monitorRate);
        }
    }
    return onsets;
}

class TrackSoundThroughPulse : public test::AudioTrackFixture {};

TEST_F(TrackSoundThroughPulse, ToneMutePhaseAndClicksSoundAtTheirTimes) {
    auto hardware = std::make_shared<PulseAudioHardware>();
    AudioHardware::setShared(hardware);
    document_.keepsPlayhead = false;

    auto tone = audioTrack(test::soundFile("pulse-tone", "0.5*sin(2*PI*440*t)", 3.0));
    ASSERT_TRUE(tone->addNewTriggeredStateAtGlobalTimes(1.0, 1.5));

    auto clicks = makeModelObject<PulseClickTrack>(container());
    clicks->setMediaEntry(entry(test::mediaFixture("h264-360p")));
    clicks->setTrackIndex(0);
    clicks->setClicks({0.1, 0.5, 2.0, 2.8});
    clicks->setMovieStartTimeMovieEndTime(0.3, 2.5);
    clicks->setAudiblizesMouseClicks(true);
    container()->addObject(clicks);

    SinkMonitor monitor(*hardware, 5.0);
    runMainLoopUntil([] { return false; }, 0.3);
    play(0.0);
    // Three seconds of the sink's output from the tone's start, read on the capture's own samples:
    // a server that delivers late makes the wait longer, never the recording shorter.
    EXPECT_TRUE(runMainLoopUntil([&] { return monitor.secondsHeardSince(0.05f) >= 3.0; }, 30));
    document_.stopPlay();
    runMainLoopUntil([] { return false; }, 0.2);
    const std::vector<float> heard = monitor.stop();
    AudioHardware::setShared(nullptr);

    // The tone starts where the playhead is once its stream is ready (on a busy machine a little
    // after the start of playback), so times are measured from the mute phase, which lies at its
    // place on the timeline whenever the tone started.
    std::size_t first = 0;
    while (first < heard.size() && std::fabs(heard[first]) < 0.05f)
        ++first;
    ASSERT_LT(first, heard.size()) << "nothing was heard";
    std::size_t muteStart = first, quiet = 0;
    for (; muteStart < heard.size() && quiet < 2205; ++muteStart)
        quiet = std::fabs(heard[muteStart]) < 0.01f ? quiet + 1 : 0;
    ASSERT_LT(muteStart, heard.size()) << "the mute phase was not heard";
    const double origin = static_cast<double>(muteStart - quiet) / monitorRate - 1.0;
    const double onset = static_cast<double>(first) / monitorRate - origin;
    EXPECT_LT(onset, 0.4) << "the tone started long after playback";
    std::size_t resumed = muteStart;
    while (resumed < heard.size() && std::fabs(heard[resumed]) < 0.05f)
        ++resumed;
    EXPECT_NEAR(static_cast<double>(resumed) / monitorRate - origin, 1.5, 0.01)
        << "the end of the mute phase";
    EXPECT_GT(rmsOver(heard, origin + 0.6, origin + 0.95), 0.3) << "the tone";
    EXPECT_LT(rmsOver(heard, origin + 1.06, origin + 1.44), 0.01) << "the mute phase";
    EXPECT_GT(rmsOver(heard, origin + 1.6, origin + 1.9), 0.3) << "the tone after the mute phase";

    // A stream that runs dry breaks the tone off, which sounds like (and is counted as) a click.
    auto frame = [&](double seconds) { return static_cast<std::size_t>((origin + seconds) * monitorRate); };
    for (auto [from, to] : {std::pair{onset, 0.95}, std::pair{1.55, 2.9}}) {
        const auto dropouts = test::gaps(heard, frame(from), frame(to));
        EXPECT_TRUE(dropouts.empty())
            << "the tone broke off " << dropouts.size() << " time(s), first at "
            << static_cast<double>(dropouts[0].first) / monitorRate - origin << " s";
    }
    // The tone's start is a step (it starts wherever the playhead is), rounded off by the server's
    // resampling over a few samples: not a click.
    const std::size_t listenFrom = first + static_cast<std::size_t>(0.005 * monitorRate);
    ASSERT_LT(listenFrom, heard.size());
    std::vector<double> found =
        clickOnsets(std::vector<float>(heard.begin() + static_cast<std::ptrdiff_t>(listenFrom), heard.end()));
    for (double& at : found)
        at += static_cast<double>(listenFrom) / monitorRate - origin;
    std::string heardAt;
    for (double at : found)
        heardAt += " " + std::to_string(at);
    ASSERT_EQ(found.size(), 2u) << "clicks before and after the trim window stay silent; heard at" << heardAt
                                << " s";
    EXPECT_NEAR(found[0], 0.5, 0.04);
    EXPECT_NEAR(found[1], 2.0, 0.04);
}

} // namespace
} // namespace vtl
