/*
 * Runs a thread that reads sound from a source in chunks and writes it as stereo into a ring,
 * while other threads seek, pause and wait for frames. Each seek gets a generation number, and the
 * feeder publishes it as ready only after positioning the source and marking where the new sound
 * begins in the ring. mutex_ guards the requests; seeking and reading the source happen outside
 * it. wake_ rouses the feeder and progress_ rouses waitForFrames().
 */
#include "audio/AudioFeeder.h"

#include "platform/audio/AudioThreadPriority.h"
#include "platform/foundation/Log.h"

#include <chrono>
#include <optional>
#include <vector>

namespace vtl {

namespace {
constexpr std::size_t feedChunkFrames = 2048;
// How long an idle feeder sleeps before it looks at the ring again, so room made by the reader is
// noticed without a notification.
constexpr auto pollInterval = std::chrono::milliseconds(3);
} // namespace

// The thread starts in the body, after the ring and the counts it uses exist. A null source gives
// zero frames and channels, and a seek then ends at once.
AudioFeeder::AudioFeeder(std::unique_ptr<PcmSource> source, std::size_t ringFrames)
    : source_(std::move(source))
    , durationFrames_(source_ ? source_->durationFrames() : 0)
    , channelCount_(source_ ? source_->channelCount() : 0)
    , ring_(ringFrames) {
    thread_ = std::thread([this] { run(); });
}

AudioFeeder::~AudioFeeder() {
    {
        // Set under the lock, so the feeder cannot miss it between its test and its wait. The join
        // then lasts until any source call in progress returns.
        MutexLock lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Also resumes after pause(). If two seeks arrive before the feeder looks, say generations 5 and
// 6, it serves only 6, with the later frame.
std::uint64_t AudioFeeder::seek(std::int64_t frame) {
    std::uint64_t generation = 0;
    {
        MutexLock lock(mutex_);
        generation = ++requestedGeneration_;
        seekPending_ = true;
        seekFrame_ = std::max<std::int64_t>(frame, 0);
        active_ = true;
        ended_ = false;
        // The render side is not reading, so this thread may drop what it has; under the lock,
        // because once it is released the feeder may write frames of the new position.
        ring_.discard(ring_.capacity());
    }
    wake_.notify_all();
    return generation;
}

// Stops only the filling: a chunk being read is still written, and the ring keeps its contents.
void AudioFeeder::pause() {
    MutexLock lock(mutex_);
    active_ = false;
}

// The feeder calls a copy of the hook outside the lock, so the previous hook may still run once
// after this returns.
void AudioFeeder::setPollHook(std::function<void()> hook) {
    MutexLock lock(mutex_);
    pollHook_ = std::move(hook);
}

// Counts only frames written since the last positioning. With 5000 written, 1500 available and a
// mark at 4000, reading stands at 3500, so 1000 are fresh. The min keeps the subtraction from
// wrapping when the ring grows between the two loads.
std::size_t AudioFeeder::freshFrames() const {
    const std::uint64_t written = ring_.writtenCount();
    const std::uint64_t read = written - std::min<std::uint64_t>(written, ring_.readAvailable());
    const std::uint64_t from = std::max(read, discardUntil_.load(std::memory_order_acquire));
    return from >= written ? 0 : static_cast<std::size_t>(written - from);
}

bool AudioFeeder::waitForFrames(std::size_t frames, double timeoutSeconds) {
    // The feeder stops topping up when fewer than 512 frames are free, so a wait for a full ring
    // might never be met; half the capacity is the most asked for.
    frames = std::min(frames, ring_.capacity() / 2);
    MutexLock lock(mutex_);
    // The predicate runs with the lock held, which the analysis cannot see through wait_for.
    return progress_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                              [&]() VTL_NO_THREAD_SAFETY_ANALYSIS {
                                  // A paused feeder delivers nothing more, so the wait is over. A
                                  // sound that has ended also counts as success below, even with
                                  // fewer frames than asked; false means the time ran out.
                                  if (!active_) return true;
                                  if (seekPending_ || readyGeneration_.load() != requestedGeneration_)
                                      return false;
                                  return ended_ || freshFrames() >= frames;
                              });
}

void AudioFeeder::run() {
    raiseCurrentThreadForAudio(AudioThreadRole::Feeder);
    // At least two buffers, so pointers[1] exists for mono too. Channels past the second are read
    // but not written to the ring.
    std::vector<std::vector<float>> buffers(std::max<std::uint32_t>(channelCount_, 2),
                                            std::vector<float>(feedChunkFrames));
    std::vector<float*> pointers;
    for (auto& b : buffers)
        pointers.push_back(b.data());
    for (;;) {
        std::function<void()> poll;
        std::optional<std::int64_t> seekTo;
        std::uint64_t generation = 0;
        {
            MutexLock lock(mutex_);
            if (quit_) return;
            if (!active_) {
                wake_.wait(lock);
                continue;
            }
            if (seekPending_) {
                // Cleared when taken, so a seek that arrives during the positioning sets it again
                // and is served on the next pass.
                seekPending_ = false;
                seekTo = seekFrame_;
                generation = requestedGeneration_;
            } else if (ended_ || ring_.writeAvailable() < feedChunkFrames / 4) {
                progress_.notify_all();
                poll = pollHook_;
                // The hook runs unlocked so that it may call functions that take the lock.
                lock.unlock();
                if (poll) poll();
                lock.lock();
                // Tested again because a seek or quit that came while the lock was released has
                // already sent its notification.
                if (!seekPending_ && !quit_) wake_.wait_for(lock, pollInterval);
                continue;
            }
            poll = pollHook_;
        }
        if (seekTo) {
            // Positioned outside the lock: a slow source holds up only this thread.
            position_ = *seekTo;
            bool ended = !source_ || channelCount_ == 0;
            if (!ended) {
                if (auto status = source_->seek(position_); !status) {
                    logMessage("The sound could not be positioned: " + status.error());
                    ended = true;
                }
            }
            // The end frame and the discard mark are stored before the generation, so whoever
            // loads the new generation with acquire sees both. Everything written up to the mark
            // belongs to the old position.
            endFrame_.store(ended ? position_ : unknownEnd, std::memory_order_release);
            discardUntil_.store(ring_.writtenCount(), std::memory_order_release);
            readyGeneration_.store(generation, std::memory_order_release);
            MutexLock lock(mutex_);
            // A newer seek may have come during the positioning; its cleared ended_ must not be
            // overwritten by this older result.
            if (requestedGeneration_ == generation) ended_ = ended;
            progress_.notify_all();
            continue;
        }
        if (poll) poll();
        const std::size_t wanted = std::min(ring_.writeAvailable(), feedChunkFrames);
        auto got = source_->read(pointers.data(), wanted);
        MutexLock lock(mutex_);
        if (seekPending_) continue; // what was read belongs to the old position
        if (!got || *got == 0) {
            if (!got) logMessage("The sound could not be read further: " + got.error());
            // A failed read ends the sound just as an empty one does. position_ counts the frames
            // already written, so it is the exact end.
            ended_ = true;
            endFrame_.store(position_, std::memory_order_release);
            progress_.notify_all();
            continue;
        }
        const std::size_t n = std::min(*got, wanted);
        // Mono is heard on both channels.
        const float* right = channelCount_ == 1 ? pointers[0] : pointers[1];
        ring_.write(pointers[0], right, n);
        position_ += static_cast<std::int64_t>(n);
        progress_.notify_all();
    }
}

} // namespace vtl
