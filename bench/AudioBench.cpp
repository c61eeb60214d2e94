// Render cost of track playback: N tracks, each through GraphicEQ, DynamicsProcessor and Reverb,
// rendered the way the output stream asks for it (512 frames a call). "core_per_track" is the
// render thread's CPU time per track as a fraction of real time; "allocations" counts heap
// allocations inside the render calls after warm-up (must be 0).
// FeederDecode: what a feeder thread does to fill its ring, a whole AAC file (48 kHz stereo,
// resampled to 44.1 kHz) read through the media layer, against the ffmpeg tool decoding and
// resampling the same file in the same run; "speed_vs_tool" is the tool's time over ours.
// VoiceOverCapture: the device recorder's capture callback on 512-frame stereo buffers while a take
// is written (level metering, channel selection, the lock-free ring) against a plain copy of the
// same buffers into fresh memory of the ring's size, in the same run; "ratio_vs_copy" (goal at
// most 2).
// VoiceOverViewerFrame: a simple-viewer frame of three 1080p picture layers at 960 x 540 against the
// offscreen generator's bitmapFromObjectsContainer at the same size, in the same run;
// "ratio_vs_generator" (goal at most 1.2). Run on two cores: taskset -c 0,1 build/bench/audio_bench.
#include "audio/AudioEffectDictionary.h"
#include "audio/AudioTrackPlayer.h"
#include "audio/GraphicEQUnit.h"
#include "audio/MediaPcmSource.h"
#include "audio/MemoryPcmSource.h"
#include "audio/VTLAudioDeviceRecorder.h"
#include "document/CompositionDocument.h"
#include "mainwindow/views/CompositionSimpleViewer.h"
#include "model/CompositionUndoObject.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/imaging/CIImage.h"
#include "platform/imaging/pixels/BitmapImage.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "support/TimeMoveKeyForTests.h"

#include <QApplication>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <time.h>
#include <vector>

// The counting allocator replaces the global one with malloc and free, which the compiler cannot see match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Per thread, so only allocations made by the thread that calls the render or capture callback are
// counted. Feeder threads allocating at the same moment leave the count alone.
thread_local bool countingAllocations = false;
// Counts calls to operator new, not bytes. Atomic because the allocator below serves all threads,
// each with its own flag.
std::atomic<std::uint64_t> allocations{0};

} // namespace

// Replaces the allocator for the whole program, so allocations deep inside the measured callbacks
// are seen without changing them. The flag is off outside the measured loops, and then the only
// extra cost is one test.
void* operator new(std::size_t size) {
    if (countingAllocations) allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Has to match the malloc in operator new above; free accepts null, as delete requires.
void operator delete(void* p) noexcept {
    std::free(p);
}
// The compiler may pick this sized form when it knows the type. It is replaced together with the
// plain one, so both give the memory back to free.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace vtl;

// Hands the streams' render callbacks to the benchmark, which then plays the device.
class CallbackHardware : public NullAudioHardware {
public:
    // One entry for each stream opened, in the order of opening. The benchmark calls them on its
    // own thread.
    std::vector<AudioRenderCallback> callbacks;

    // Stores the callback and returns a stream that never calls it. Playback therefore advances
    // only when the benchmark invokes the callback, which keeps all rendering on the measured
    // thread.
    Result<std::unique_ptr<AudioOutputStream>> openOutputStream(std::uint32_t,
                                                                AudioRenderCallback callback) override {
        callbacks.push_back(callback);
        struct Stream : AudioOutputStream {
            Status start() override { return {}; }
            void stop() override {}
            bool isRunning() const override { return true; }
            std::uint64_t underrunCount() const override { return 0; }
            double latencySeconds() const override { return 0; }
        };
        // Converted to the base pointer first, so that the Result is built from exactly the type
        // it holds.
        return std::unique_ptr<AudioOutputStream>(std::make_unique<Stream>());
    }
};

// Builds the whole signal in memory, so reading a track involves no file or decoder. At 44100 Hz,
// 600 seconds are 26,460,000 frames a channel, or about 212 MB for both channels of one track.
std::unique_ptr<PcmSource> music(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * playbackSampleRate);
    std::vector<std::vector<float>> channels(2, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
        // Time is worked out from the frame index rather than summed up, so rounding errors don't
        // pile up over a long signal.
        const double t = static_cast<double>(i) / playbackSampleRate;
        // The amplitudes add up to at most 0.4 on the left and 0.3 on the right, well inside the
        // range of -1 to 1.
        channels[0][i] = static_cast<float>(0.3 * std::sin(2 * 3.14159265 * 220 * t) +
                                            0.1 * std::sin(2 * 3.14159265 * 3300 * t));
        channels[1][i] = static_cast<float>(0.3 * std::sin(2 * 3.14159265 * 330 * t));
    }
    return std::make_unique<MemoryPcmSource>(std::move(channels));
}

// Plays the device for N players at once. Each pass waits for the feeders off the clock, then
// renders eight blocks while reading the thread's CPU clock and counting allocations.
void TrackRender(benchmark::State& state) {
    const auto tracks = static_cast<std::size_t>(state.range(0));
    auto hardware = std::make_shared<CallbackHardware>();
    std::vector<std::unique_ptr<AudioTrackPlayer>> players;
    for (std::size_t t = 0; t < tracks; ++t) {
        auto player = std::make_unique<AudioTrackPlayer>(music(600), true, hardware);
        player->setEffectDictionaries({
            audioeffect::makeEffectDictionary(audioeffect::effectType, fourCharCode("greq")),
            audioeffect::makeEffectDictionary(audioeffect::effectType, fourCharCode("dcmp")),
            audioeffect::makeEffectDictionary(audioeffect::effectType, fourCharCode("mrev")),
        });
        // Unit 0 is the equalizer because "greq" comes first in the list above; reordering that
        // list would send these gains to another effect. Even bands get -3 and odd bands +3, so no
        // band is left at 0.
        for (std::size_t band = 0; band < GraphicEQUnit::bandCount; ++band)
            player->unitAtIndex(0)->setParameter(static_cast<std::uint32_t>(band), band % 2 ? 3.0f : -3.0f);
        player->doStartMoviePreview(0.0);
        players.push_back(std::move(player));
    }
    // All players render into this one pair of buffers. The sound itself is not examined, only the
    // cost of making it.
    std::array<float, maximumFramesPerRender> left{}, right{};
    float* channels[2] = {left.data(), right.data()};
    auto renderAll = [&] {
        for (auto& callback : hardware->callbacks)
            callback(channels, maximumFramesPerRender);
    };
    // Runs 200 rounds before anything is measured, so that first-use allocations and buffers
    // settling don't enter the figures.
    for (int i = 0; i < 200; ++i) { // warm-up
        for (auto& p : players)
            p->waitForFeeder(4096, 1.0);
        renderAll();
    }
    // Cleared after the warm-up, so the counter reported at the end belongs to the measured
    // blocks.
    allocations = 0;
    std::uint64_t frames = 0;
    double renderCpuSeconds = 0;
    // CPU time of the calling thread only: the feeder threads' work and any time spent waiting are
    // left out, which wall time could not do.
    auto threadCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    for (auto _ : state) {
        state.PauseTiming();
        // Asks each feeder for as much as the eight blocks below will consume, 4096 frames at 512
        // a call, so that the render loop finds its data ready. Done while timing is paused.
        for (auto& p : players)
            p->waitForFeeder(maximumFramesPerRender * 8, 1.0);
        state.ResumeTiming();
        const double before = threadCpu();
        // Switched on after the first clock reading and off before the second, so the flag covers
        // just the render calls.
        countingAllocations = true;
        for (int block = 0; block < 8; ++block)
            renderAll();
        countingAllocations = false;
        renderCpuSeconds += threadCpu() - before;
        frames += maximumFramesPerRender * 8;
        benchmark::DoNotOptimize(left.data());
    }
    // Frames are counted once per block, not once per track, so this is the length of the
    // programme played. The division below brings in the track count: 0.4 CPU seconds for 10
    // seconds of audio on 8 tracks gives 0.4 / 80 = 0.005.
    const double audioSeconds = static_cast<double>(frames) / playbackSampleRate;
    state.counters["core_per_track"] =
        audioSeconds > 0 ? renderCpuSeconds / (audioSeconds * static_cast<double>(tracks)) : 0;
    state.counters["allocations"] = static_cast<double>(allocations.load());
    state.counters["underruns"] = 0;
    for (auto& p : players)
        state.counters["underruns"] += static_cast<double>(p->underrunCount());
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}

// Wall time rather than CPU time, because the ffmpeg tool runs in a child process whose CPU use
// would not show in this thread's clock.
double wallSeconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FeederDecode(benchmark::State& state) {
    const std::string file = (std::filesystem::temp_directory_path() / "vistrel-audio-bench.m4a").string();
    // Merges two mono sines of 300 seconds into one stereo AAC file. The -y flag replaces a file
    // left by an earlier run instead of stopping at it.
    const std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=f=440:r=48000:d=300' -f lavfi "
        "-i 'sine=f=660:r=48000:d=300' -filter_complex amerge -c:a aac -b:a 192k " +
        file;
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("ffmpeg cannot make the sound file");
        return;
    }
    // The null output discards the result, so the tool's time covers starting up, decoding and
    // resampling but no writing.
    const std::string tool = "ffmpeg -nostdin -loglevel error -i " + file + " -ar 44100 -f null -";
    double ours = 0, theirs = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Opening the source is inside the timed work, just as the tool's time includes its own
        // start and opening of the file.
        ours += wallSeconds([&] {
            auto source = MediaPcmSource::open(file);
            if (!source) return;
            std::vector<float> left(4096), right(4096);
            float* channels[2] = {left.data(), right.data()};
            for (;;) {
                auto got = (*source)->read(channels, left.size());
                // Zero frames mark the end of the file. A short read is not the end, so the loop
                // goes on and adds up what it really got.
                if (!got || *got == 0) break;
                frames += static_cast<std::int64_t>(*got);
            }
        });
        theirs += wallSeconds([&] {
            if (std::system(tool.c_str()) != 0) state.SkipWithError("the ffmpeg tool failed");
        });
    }
    std::filesystem::remove(file);
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters["tool_s"] = theirs / static_cast<double>(state.iterations());
    // Above 1 means our reader is the faster: 0.9 s for the tool against 0.6 s for ours gives 1.5.
    state.counters["speed_vs_tool"] = ours > 0 ? theirs / ours : 0;
    state.SetItemsProcessed(frames);
}

} // namespace

// Keeps the capture callback of the input it opens; the stream it hands back stays silent.
class CaptureCallbackHardware : public NullAudioHardware {
public:
    AudioCaptureCallback callback;

    Result<std::unique_ptr<AudioInputStream>> openInputStream(std::uint32_t deviceID,
                                                              std::uint32_t channelCount,
                                                              std::uint32_t sampleRate,
                                                              AudioCaptureCallback captureCallback) override {
        callback = std::move(captureCallback);
        // The null input gets an empty callback, so the recorder's callback is reached only
        // through the benchmark's own calls.
        return NullAudioHardware::openInputStream(deviceID, channelCount, sampleRate,
                                                  [](const float*, std::size_t, std::uint32_t) {});
    }
};

void VoiceOverCapture(benchmark::State& state) {
    // One batch is 800 x 512 = 409,600 frames, about 9.3 seconds at 44.1 kHz. Raising either
    // number can take it past the ten seconds the ring holds.
    constexpr std::size_t frames = 512, channels = 2;
    // What one recorder's ring holds (ten seconds): each batch fits, so every buffer is copied.
    constexpr std::size_t buffersPerBatch = 800;
    std::vector<float> buffer(frames * channels);
    // Runs over the interleaved samples, so the two channels differ slightly; the peak is 0.5.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = float(0.5 * std::sin(double(i) * 0.031));
    auto hardware = std::make_shared<CaptureCallbackHardware>();
    const auto devices = CompositionAudioRecordDevice::recordDevices(*hardware);
    if (devices.empty()) {
        state.SkipWithError("no null input");
        return;
    }
    double oursSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        // Every pass gets a new recorder, and so an empty ring. Setting it up and stopping it stay
        // off the benchmark's clock.
        state.PauseTiming();
        VTLAudioDeviceRecorder recorder(devices.front(), nullptr, hardware);
        if (!recorder.startProcessQueue() || !hardware->callback) {
            state.SkipWithError("the recorder did not open the input");
            return;
        }
        hardware->callback(buffer.data(), frames, channels); // announces the input
        // Must come before the measured loop, since it starts the take whose buffers are being
        // timed.
        recorder.setWriteToMovie();
        // Fresh zeroed memory for the copy, as the recorder's ring is.
        std::vector<float> copyTarget(frames * channels * buffersPerBatch);
        state.ResumeTiming();
        // The counters use these clock readings, not the benchmark's own time, which spans the
        // callbacks and the copy together.
        const auto start = std::chrono::steady_clock::now();
        countingAllocations = true;
        for (std::size_t b = 0; b < buffersPerBatch; ++b)
            hardware->callback(buffer.data(), frames, channels);
        countingAllocations = false;
        const auto middle = std::chrono::steady_clock::now();
        for (std::size_t b = 0; b < buffersPerBatch; ++b)
            std::memcpy(copyTarget.data() + b * frames * channels, buffer.data(),
                        buffer.size() * sizeof(float));
        benchmark::DoNotOptimize(copyTarget.data());
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(middle - start).count();
        copySeconds += std::chrono::duration<double>(end - middle).count();
        state.PauseTiming();
        recorder.stopRecord();
        state.ResumeTiming();
    }
    const double calls = double(state.iterations()) * buffersPerBatch;
    state.counters["callback_ns"] = calls > 0 ? oursSeconds / calls * 1e9 : 0;
    state.counters["copy_ns"] = calls > 0 ? copySeconds / calls * 1e9 : 0;
    state.counters["ratio_vs_copy"] = copySeconds > 0 ? oursSeconds / copySeconds : 0;
    // A total over all passes, not a figure per call. The exchange also sets the count back to
    // zero for the next run.
    state.counters["allocations"] = double(allocations.exchange(0));
}

// A picture layer showing a fixed bitmap at 1080p.
class ViewerBenchLayer : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    // Set once before the layer joins the container; every request for an image then returns it,
    // so the layer adds next to no cost of its own.
    CIImage picture;
    Size originalSize() const override { return {1920, 1080}; }
    CIImage createImageAtTime(const ObjectImageRequest&) override { return picture; }
};

void VoiceOverViewerFrame(benchmark::State& state) {
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "audio_bench";
    static char* argv[] = {name, nullptr};
    // The last argument 0 keeps a platform already chosen in the environment. It has to be set
    // before the application is created.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: at exit Qt's own statics go first, and its destructor would then crash.
    [[maybe_unused]] static QApplication* application = new QApplication(argc, argv);

    CompositionDocument document;
    auto container = document.objectsContainer();
    container->setCanvasSize({1920, 1080});
    std::vector<BitmapImage> bitmaps;
    for (int layer = 0; layer < 3; ++layer) {
        BitmapImage bitmap(1920, 1080);
        for (int y = 0; y < 1080; ++y) {
            // Steps by bytesPerRow rather than 1920 x 4, as rows may be padded.
            std::uint8_t* row = bitmap.mutableData() + std::size_t(y) * bitmap.bytesPerRow();
            for (int x = 0; x < 1920; ++x, row += 4) {
                // The bottom layer is opaque. The others are a pattern of 64-pixel squares, a
                // third of them clear: on layer 1 at y = 0, x = 0 gives 1 % 3 and alpha 180, while
                // x = 128 gives 3 % 3 and alpha 0.
                const int alpha = layer == 0 ? 255 : ((x / 64 + y / 64 + layer) % 3 == 0 ? 0 : 180);
                // Colours are stored premultiplied, so none may exceed alpha: 199 at alpha 180
                // becomes 199 * 180 / 255 = 140.
                row[0] = std::uint8_t(((x ^ y) % 200) * alpha / 255);
                row[1] = std::uint8_t((y * 255 / 1080) * alpha / 255);
                // The remainder is taken before the scaling. On layer 2 at x = 1919, 254 + 100
                // wraps to 98, which alpha 180 turns into 69.
                row[2] = std::uint8_t((x * 255 / 1920 + layer * 50) % 256 * alpha / 255);
                row[3] = std::uint8_t(alpha);
            }
        }
        bitmaps.push_back(std::move(bitmap));
        auto object = makeModelObject<ViewerBenchLayer>(container.get());
        // Reads the vector's element because the local bitmap has just been moved from.
        object->picture = CIImage::imageWithBitmapImage(bitmaps.back());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        object->setRect(Rect(layer * 5, layer * 3, 1920, 1080), 0);
        container->addObject(object);
    }
    CompositionSimpleViewer viewer;
    viewer.resize(960, 540);
    viewer.setContainer(container);
    viewer.setObjects(container->transitionsAndObjects());
    // A scale of 0.5 turns the 1920 x 1080 canvas into 960 x 540, the viewer's size. Change one
    // and the other must follow, or the ratio compares different amounts of work.
    VTLObjectsContainerImageGenerator generator(container->canvasSize(), 0.5f, nullptr,
                                                GeneratorAlpha::Without);
    double time = 1;
    // Each side draws one frame before the loop, so first-time setup is not charged to either.
    viewer.setTime(time);
    viewer.drawFrame();
    (void)generator.bitmapFromObjectsContainer(*container, time, true);

    double viewerSeconds = 0, generatorSeconds = 0;
    for (auto _ : state) {
        // A new time on each pass, shared by both sides, so both draw the same moment and neither
        // can simply repeat its last frame.
        time += 0.04;
        const auto start = std::chrono::steady_clock::now();
        viewer.setTime(time);
        benchmark::DoNotOptimize(viewer.drawFrame().constBits());
        const auto middle = std::chrono::steady_clock::now();
        auto picture = generator.bitmapFromObjectsContainer(*container, time, true);
        benchmark::DoNotOptimize(picture);
        const auto end = std::chrono::steady_clock::now();
        viewerSeconds += std::chrono::duration<double>(middle - start).count();
        generatorSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double frames = double(state.iterations());
    state.counters["viewer_ms"] = frames > 0 ? viewerSeconds / frames * 1e3 : 0;
    state.counters["generator_ms"] = frames > 0 ? generatorSeconds / frames * 1e3 : 0;
    state.counters["ratio_vs_generator"] = generatorSeconds > 0 ? viewerSeconds / generatorSeconds : 0;
}

BENCHMARK(VoiceOverCapture)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(VoiceOverViewerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
// Fixed at three passes, since each one decodes the 300-second file twice, once by each side.
BENCHMARK(FeederDecode)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// The arguments are the track counts, read through state.range(0), and show whether the cost per
// track holds as tracks are added.
BENCHMARK(TrackRender)->Arg(1)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond)->UseRealTime();
