/*
 * Turns a sound file into two float channels and feeds them to an output stream whose callback
 * advances an atomic play position. start() pulls in whatever is not there yet: it calls
 * prepare(), which calls load(), and both return early once their result exists. It then sets the
 * position, starts the stream and schedules the timer. The channels stay unchanged after load(),
 * so the position is the one changing value the callback and the owner share.
 */
#include "audio/SoundFilePlayback.h"

#include "audio/PcmFileOpener.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioHardware.h"
#include "platform/foundation/DispatchTimer.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {
// Time for the last frames to pass the server's buffers before the stream stops.
constexpr double tailMarginSeconds = 0.05;
// A start is asked for shortly before the sound is due, never long before.
constexpr double maximumPlaybackDelaySeconds = 1.0;
} // namespace

SoundFilePlayback::SoundFilePlayback(std::string path, std::shared_ptr<AudioHardware> hardware,
                                     std::uint32_t deviceID)
    : path_(std::move(path))
    , hardware_(hardware ? std::move(hardware) : AudioHardware::shared())
    , deviceID_(deviceID) {}

SoundFilePlayback::~SoundFilePlayback() {
    stop();
}

Status SoundFilePlayback::load() {
    if (samples_) return {};
    auto source = openPcmFile(path_);
    if (!source) return source.asFailure();
    auto decoded = MemoryPcmSource::decode(**source);
    if (!decoded) return decoded.asFailure();
    MemoryPcmSource& memory = **decoded;
    const auto frames = static_cast<std::size_t>(memory.durationFrames());
    auto samples = std::make_unique<Samples>();
    std::vector<std::vector<float>> channels(memory.channelCount(), std::vector<float>(frames));
    std::vector<float*> pointers;
    for (auto& c : channels)
        pointers.push_back(c.data());
    if (auto got = memory.read(pointers.data(), frames); !got) return got.asFailure();
    samples->left = channels[0];
    // A mono file plays the same samples on both sides; channels past the second are not used.
    samples->right = channels.size() > 1 ? channels[1] : channels[0];
    samples_ = std::move(samples);
    return {};
}

Status SoundFilePlayback::prepare() {
    if (auto status = load(); !status) return status;
    if (output_) return {};
    // The callback keeps this raw pointer, so the samples must outlive the stream: load() never
    // replaces them, and output_ is declared after samples_, so it is destroyed first.
    Samples* samples = samples_.get();
    auto opened =
        hardware_->openOutputStream(deviceID_, [samples](float* const* channels, std::size_t frames) {
            const std::int64_t at = samples->position.load(std::memory_order_relaxed);
            const auto size = static_cast<std::int64_t>(samples->left.size());
            const auto count = static_cast<std::int64_t>(frames);
            // With at = -300 and a block of 512, 300 frames stay silent, copying starts at sample
            // 0 and takes 212, and the position becomes 212. Once at equals size, n is 0 and the
            // block stays silent.
            const std::int64_t silent = std::clamp<std::int64_t>(-at, 0, count);
            const std::int64_t from = std::clamp<std::int64_t>(at + silent, 0, size);
            const std::int64_t n = std::clamp<std::int64_t>(size - from, 0, count - silent);
            std::fill(channels[0], channels[0] + frames, 0.0f);
            std::fill(channels[1], channels[1] + frames, 0.0f);
            std::copy_n(samples->left.data() + from, n, channels[0] + silent);
            std::copy_n(samples->right.data() + from, n, channels[1] + silent);
            samples->position.store(std::min(at + count, size), std::memory_order_relaxed);
        });
    if (!opened) return opened.asFailure();
    output_ = std::move(*opened);
    return {};
}

Status SoundFilePlayback::start(std::function<void()> heard, double delaySeconds) {
    // Ends an earlier run first, so that its timer cannot report this new sound as heard.
    stop();
    if (auto status = prepare(); !status) return status;
    const double delay =
        std::isfinite(delaySeconds) ? std::clamp(delaySeconds, 0.0, maximumPlaybackDelaySeconds) : 0.0;
    samples_->position.store(-static_cast<std::int64_t>(std::llround(delay * playbackSampleRate)));
    if (auto status = output_->start(); !status) {
        // A stream that failed to start is dropped, so the next start() opens a new one.
        output_.reset();
        return status;
    }
    timer_ = DispatchTimer::scheduleOnce(
        delay + durationSeconds() + output_->latencySeconds() + tailMarginSeconds, std::move(heard));
    return {};
}

void SoundFilePlayback::stop() {
    if (timer_) timer_->cancel();
    timer_.reset();
    if (output_) output_->stop();
}

double SoundFilePlayback::durationSeconds() const {
    return samples_ ? static_cast<double>(samples_->left.size()) / playbackSampleRate : 0.0;
}

} // namespace vtl
