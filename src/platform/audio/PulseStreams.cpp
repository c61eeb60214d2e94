/*
 * Carries sound between the program's callbacks and the PulseAudio server, as 32-bit float
 * samples. An opened stream starts corked, so nothing flows until start(). The server loop's
 * thread then calls back with the connection lock held: playback renders separate left and right
 * blocks and interleaves them into the server's memory, capture passes on interleaved fragments or
 * silence for holes. Control calls take the same lock, which keeps them apart from the callbacks
 * except while they wait for the server, when the lock is released between polls. Each stream
 * shares ownership of its connection, and its destructor detaches the callbacks before the object
 * goes away.
 */
#include "platform/audio/PulseStreams.h"

#include "platform/audio/AudioFormat.h"
#include "platform/audio/PulseConnection.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace vtl::detail {

namespace {

// Applies to each wait, not to a whole call: stopping waits for a cork and then a flush, so it can
// take up to 4 seconds when the server does not answer.
constexpr double streamTimeoutSeconds = 2.0;
// The server's queue must outlast a stall of this process or of the server's own main thread.
// Short sounds keep to 100 ms, so they are heard and done quickly. Tracks queue 400 ms: on a
// machine at a load of 30 and more the server's main thread, which refills the queue, waited more
// than 300 ms at times, and 100 ms ran dry. Tracks stay in time whatever the queue (a start fills
// it before uncorking), only volume and effect changes are heard that much later.
constexpr pa_usec_t shortLatencyUsec = 100000;
constexpr pa_usec_t steadyLatencyUsec = 400000;
constexpr pa_usec_t requestSizeUsec = 10000;
constexpr pa_usec_t captureFragmentUsec = 10000;

// Call with the connection locked; waitFor lets go of the lock between polls so the loop's thread
// can move the stream's state on. A stream that fails also ends the wait, which is why the state
// is checked again before reporting success.
bool waitUntilReady(PulseConnection& connection, pa_stream* stream) {
    const bool settled = connection.waitFor(
        [&] {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        streamTimeoutSeconds);
    return settled && pa_stream_get_state(stream) == PA_STREAM_READY;
}

// Takes the lock itself, so it must not run on the loop's thread. The callbacks hold a raw pointer
// to the stream object; clearing them under the lock means none is running now and none can start
// once the object is destroyed. The pointer is nulled, so a second call does nothing.
void releaseStream(PulseConnection& connection, pa_stream*& stream) {
    if (!stream) return;
    PulseLock lock(connection);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

// With the connection locked: corks or uncorks, and drops queued samples when stopping.
bool setCorked(PulseConnection& connection, pa_stream* stream, bool corked) {
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY) return false;
    bool ok = connection.waitForOperation(pa_stream_cork(stream, corked ? 1 : 0, nullptr, nullptr),
                                          streamTimeoutSeconds);
    // The flush stands left of the && so that it is tried even when corking failed; the result is
    // true only if both succeeded.
    if (corked)
        ok = connection.waitForOperation(pa_stream_flush(stream, nullptr, nullptr), streamTimeoutSeconds) &&
             ok;
    return ok;
}

class PulseOutputStream : public AudioOutputStream {
public:
    PulseOutputStream(std::shared_ptr<PulseConnection> connection, AudioRenderCallback callback,
                      PulseOutputBuffering buffering)
        : connection_(std::move(connection))
        , callback_(std::move(callback))
        , targetLatencyUsec_(buffering == PulseOutputBuffering::Steady ? steadyLatencyUsec
                                                                       : shortLatencyUsec) {}

    ~PulseOutputStream() override { releaseStream(*connection_, stream_); }

    Status open(const std::string& sinkName) {
        PulseLock lock(*connection_);
        // The stereo map below and the pairwise interleaving in write() both rely on
        // playbackChannelCount being 2.
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, playbackSampleRate, playbackChannelCount};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        stream_ = pa_stream_new(connection_->context(), "Vistrel playback", &spec, &map);
        if (!stream_)
            return fail("The audio output stream could not be made: " + connection_->lastError() + ".");
        pa_stream_set_write_callback(stream_, &PulseOutputStream::writeRequested, this);
        pa_stream_set_underflow_callback(stream_, &PulseOutputStream::underflowed, this);
        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        // At a rate of 48000 Hz, for example, 400 ms is 19200 frames of 8 bytes, or 153600 bytes.
        attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(targetLatencyUsec_, &spec));
        // No prebuffering: after running dry the server would wait for a full queue before playing
        // on, and everything after the gap would be heard late by as much. Without it the server
        // plays silence for the gap and drops what comes too late, so the sound stays at its time;
        // start() fills the queue before uncorking, so the first frames are there.
        attributes.prebuf = 0;
        attributes.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(requestSizeUsec, &spec));
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        // Corked at the start, so requests that arrive before start() find running_ false and are
        // left unanswered. With ADJUST_LATENCY the server counts the device's own buffer towards
        // the target length.
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                           PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
        if (pa_stream_connect_playback(stream_, sinkName.empty() ? nullptr : sinkName.c_str(), &attributes,
                                       flags, nullptr, nullptr) < 0 ||
            !waitUntilReady(*connection_, stream_))
            return fail("The audio output stream could not be connected: " + connection_->lastError() + ".");
        // The server may grant another queue length than was asked for, so the latency is taken
        // from its answer. It is written only here, before the stream is handed out, so
        // latencySeconds() can read it without the lock.
        if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_))
            latencySeconds_ = static_cast<double>(pa_bytes_to_usec(granted->tlength, &spec)) / 1e6;
        return {};
    }

    Status start() override {
        PulseLock lock(*connection_);
        if (running_) return {};
        if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY)
            return fail("The audio output stream is gone.");
        // Requests that came while stopped were left unanswered: fill the buffer now, then play.
        running_ = true;
        // This first fill runs the render callback on the caller's thread with the lock held;
        // later calls come from the loop's thread. running_ has to be true already, or write()
        // would return without rendering. A size of -1 is libpulse's error value, not a byte
        // count.
        const std::size_t writable = pa_stream_writable_size(stream_);
        if (writable != static_cast<std::size_t>(-1)) write(stream_, writable);
        if (!setCorked(*connection_, stream_, false)) {
            running_ = false;
            return fail("The audio output stream is gone.");
        }
        return {};
    }

    void stop() override {
        PulseLock lock(*connection_);
        if (!running_) return;
        // Cleared before corking, because setCorked releases the lock while it waits and a request
        // served then must not render. Frames already rendered but not yet heard are dropped by
        // the flush; the next start() goes on from where the callback stands.
        running_ = false;
        if (!setCorked(*connection_, stream_, true))
            logOnce("pulse.output.stop", "The audio output stream is gone.");
    }

    bool isRunning() const override { return running_.load(); }
    std::uint64_t underrunCount() const override { return underruns_.load(); }
    double latencySeconds() const override { return latencySeconds_; }

private:
    static void writeRequested(pa_stream* stream, std::size_t bytes, void* userdata) {
        static_cast<PulseOutputStream*>(userdata)->write(stream, bytes);
    }
    static void underflowed(pa_stream*, void* userdata) {
        static_cast<PulseOutputStream*>(userdata)->underruns_.fetch_add(1, std::memory_order_relaxed);
    }

    // On the server loop's thread: fills the server's own buffers, taking no other lock.
    void write(pa_stream* stream, std::size_t bytes) {
        // Nothing is rendered while stopped, so a player's position does not run ahead.
        if (!running_.load(std::memory_order_relaxed)) return;
        constexpr std::size_t frameBytes = sizeof(float) * playbackChannelCount;
        // The server may offer less memory than it requested, so this repeats until less than a
        // frame is left: with 10000 bytes requested and 8192 offered, a second round handles the
        // remaining 1808.
        while (bytes >= frameBytes) {
            void* data = nullptr;
            std::size_t size = bytes;
            if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) return;
            // Only whole frames are written, or left and right would swap places from then on.
            // With 8-byte frames, 4100 bytes become 4096, which is 512 frames.
            size -= size % frameBytes;
            if (size == 0) {
                // Memory from pa_stream_begin_write has to be either written or given back.
                // Returning also prevents an endless loop, as bytes would not shrink.
                pa_stream_cancel_write(stream);
                return;
            }
            auto* out = static_cast<float*>(data);
            const std::size_t frames = size / frameBytes;
            float* channels[2] = {left_.data(), right_.data()};
            for (std::size_t done = 0; done < frames;) {
                // left_ and right_ hold maximumFramesPerRender frames each, so a larger request is
                // rendered in several callback calls.
                const std::size_t n = std::min(maximumFramesPerRender, frames - done);
                // Cleared before each call, so whatever the callback leaves untouched is silence
                // and not a repeat of the previous block.
                std::fill_n(left_.data(), n, 0.0f);
                std::fill_n(right_.data(), n, 0.0f);
                if (callback_) callback_(channels, n);
                for (std::size_t i = 0; i < n; ++i) {
                    // With done at 512 and i at 3, the left sample goes to index 1030 and the
                    // right one to 1031.
                    out[2 * (done + i)] = left_[i];
                    out[2 * (done + i) + 1] = right_[i];
                }
                done += n;
            }
            if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
            // The comparison keeps the unsigned subtraction from wrapping round to a huge count.
            bytes = size >= bytes ? 0 : bytes - size;
        }
    }

    std::shared_ptr<PulseConnection> connection_;
    AudioRenderCallback callback_;
    pa_stream* stream_ = nullptr;
    // Scratch blocks for write(), used only with the connection lock held, whether by start() or
    // by the loop's thread.
    std::array<float, maximumFramesPerRender> left_{};
    std::array<float, maximumFramesPerRender> right_{};
    // Changed only under the lock; atomic because isRunning() reads it without.
    std::atomic<bool> running_{false};
    std::atomic<std::uint64_t> underruns_{0};
    pa_usec_t targetLatencyUsec_;
    // Stands until open() learns the granted length, 0.4 for a steady stream. It is computed from
    // targetLatencyUsec_, which must therefore stay declared above it.
    double latencySeconds_ = static_cast<double>(targetLatencyUsec_) / 1e6;
};

// The capture callback runs on the loop's thread with the lock held. The samples it gets belong to
// libpulse and are valid only during the call, since read() drops the fragment right after.
class PulseInputStream : public AudioInputStream {
public:
    // The silent block holds 4096 frames, which is 8192 floats for two channels. It is allocated
    // here so that read() needs no allocation.
    PulseInputStream(std::shared_ptr<PulseConnection> connection, std::uint32_t channels, std::uint32_t rate,
                     AudioCaptureCallback callback)
        : connection_(std::move(connection))
        , channels_(channels)
        , rate_(rate)
        , callback_(std::move(callback))
        , silence_(static_cast<std::size_t>(channels) * 4096, 0.0f) {}

    ~PulseInputStream() override { releaseStream(*connection_, stream_); }

    Status open(const std::string& sourceName) {
        PulseLock lock(*connection_);
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, rate_, static_cast<std::uint8_t>(channels_)};
        pa_channel_map map;
        // Null means there is no default speaker layout for this channel count, so opening ends
        // before a stream is made.
        if (!pa_channel_map_init_auto(&map, channels_, PA_CHANNEL_MAP_DEFAULT))
            return fail("The channel count is not supported.");
        stream_ = pa_stream_new(connection_->context(), "Vistrel capture", &spec, &map);
        if (!stream_)
            return fail("The audio input stream could not be made: " + connection_->lastError() + ".");
        pa_stream_set_read_callback(stream_, &PulseInputStream::readable, this);
        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(-1);
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        // Asks for fragments of 10 ms: at 48000 Hz in mono that is 480 frames, or 1920 bytes. The
        // fields set to -1 are left to the server.
        attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(captureFragmentUsec, &spec));
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(stream_, sourceName.c_str(), &attributes, flags) < 0 ||
            !waitUntilReady(*connection_, stream_))
            return fail("The audio input stream could not be connected: " + connection_->lastError() + ".");
        return {};
    }

    Status start() override {
        PulseLock lock(*connection_);
        if (running_) return {};
        // Unlike playback, running_ is set only after uncorking. read() does not look at it, so
        // the first samples can reach the callback before start() has returned.
        if (!setCorked(*connection_, stream_, false)) return fail("The audio input stream is gone.");
        running_ = true;
        return {};
    }

    void stop() override {
        PulseLock lock(*connection_);
        if (!running_) return;
        running_ = false;
        // The callback can still be called while this waits, as the lock is released between
        // polls. Recorded samples not yet fetched are discarded by the flush.
        if (!setCorked(*connection_, stream_, true))
            logOnce("pulse.input.stop", "The audio input stream is gone.");
    }

    bool isRunning() const override { return running_.load(); }
    std::uint32_t sampleRate() const override { return rate_; }
    std::uint32_t channelCount() const override { return channels_; }

private:
    static void readable(pa_stream* stream, std::size_t, void* userdata) {
        static_cast<PulseInputStream*>(userdata)->read(stream);
    }

    void read(pa_stream* stream) {
        const std::size_t frameBytes = sizeof(float) * channels_;
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t size = 0;
            // A size of 0 means the buffer is empty, and then there is no fragment to drop.
            if (pa_stream_peek(stream, &data, &size) < 0 || size == 0) return;
            std::size_t frames = size / frameBytes;
            if (data) {
                if (callback_ && frames) callback_(static_cast<const float*>(data), frames, channels_);
            } else {
                // A hole in the stream: the time passed, so it is delivered as silence.
                const std::size_t chunk = silence_.size() / channels_;
                // A hole longer than the silent block is delivered in pieces: 10000 frames arrive
                // as 4096, 4096 and 1808.
                while (frames > 0 && callback_) {
                    const std::size_t n = std::min(chunk, frames);
                    callback_(silence_.data(), n, channels_);
                    frames -= n;
                }
            }
            // Needed for holes as well as data: without it the next peek would return the same
            // fragment and the loop would never end.
            pa_stream_drop(stream);
        }
    }

    std::shared_ptr<PulseConnection> connection_;
    std::uint32_t channels_;
    std::uint32_t rate_;
    AudioCaptureCallback callback_;
    std::vector<float> silence_;
    pa_stream* stream_ = nullptr;
    std::atomic<bool> running_{false};
};

} // namespace

Result<std::unique_ptr<AudioOutputStream>> openPulseOutputStream(std::shared_ptr<PulseConnection> connection,
                                                                 const std::string& sinkName,
                                                                 AudioRenderCallback callback,
                                                                 PulseOutputBuffering buffering) {
    auto stream = std::make_unique<PulseOutputStream>(std::move(connection), std::move(callback), buffering);
    // On failure the unique_ptr destroys the stream, whose destructor releases a half-opened
    // pa_stream. open() has given up its lock by then.
    if (auto status = stream->open(sinkName); !status) return status.asFailure();
    return std::unique_ptr<AudioOutputStream>(std::move(stream));
}

Result<std::unique_ptr<AudioInputStream>>
openPulseInputStream(std::shared_ptr<PulseConnection> connection, const std::string& sourceName,
                     std::uint32_t channelCount, std::uint32_t sampleRate, AudioCaptureCallback callback) {
    auto stream = std::make_unique<PulseInputStream>(std::move(connection), channelCount, sampleRate,
                                                     std::move(callback));
    // A successful open hands back a corked stream, so nothing is recorded until the caller calls
    // start().
    if (auto status = stream->open(sourceName); !status) return status.asFailure();
    return std::unique_ptr<AudioInputStream>(std::move(stream));
}

} // namespace vtl::detail
