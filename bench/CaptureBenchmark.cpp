// Screen capture cost: one grab of a 1920 x 1080 area into a shared surface, the packed copy
// a frame makes of it, and looking for scrolled content in a changed picture (a scrolled pane,
// a whole screen of new content, a terminal scrolled under a dragged window). The grabs need an X display
// with a 1920 x 1080 screen (DISPLAY).

#include "platform/capture/DisplayStream.h"
#include "platform/capture/Screens.h"
#include "platform/capture/ScrollDetector.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

std::unique_ptr<vtl::DisplayStream> fullHdStream(benchmark::State& state) {
    auto screens = vtl::listScreens();
    if (!screens || screens->empty()) {
        state.SkipWithError(screens ? "no screen" : screens.error().c_str());
        return nullptr;
    }
    vtl::DisplayStreamConfiguration config;
    config.displayID = screens->front().displayID;
    config.sourceRect = vtl::Rect(0, 0, 1920, 1080);
    config.outputWidth = 1920;
    config.outputHeight = 1080;
    auto stream = vtl::DisplayStream::create(config, [](auto...) {});
    if (!stream) {
        state.SkipWithError(stream.error().c_str());
        return nullptr;
    }
    return std::move(stream).value();
}

void BM_Grab1920x1080(benchmark::State& state) {
    auto stream = fullHdStream(state);
    if (!stream) return;
    for (auto _ : state) {
        auto surface = stream->grabStill();
        benchmark::DoNotOptimize(surface.ok());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1920 * 1080 * 4);
}
BENCHMARK(BM_Grab1920x1080)->Unit(benchmark::kMillisecond);

void BM_Grab1920x1080AndCopy(benchmark::State& state) {
    auto stream = fullHdStream(state);
    if (!stream) return;
    std::vector<std::uint8_t> packed(std::size_t{1920} * 1080 * 4);
    for (auto _ : state) {
        auto grabbed = stream->grabStill();
        if (!grabbed) {
            state.SkipWithError("grab failed");
            return;
        }
        auto surface = std::move(grabbed).value();
        surface->lockReadOnly();
        std::memcpy(packed.data(), surface->baseAddress(), packed.size());
        surface->unlockReadOnly();
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1920 * 1080 * 4);
}
BENCHMARK(BM_Grab1920x1080AndCopy)->Unit(benchmark::kMillisecond);

// Text-like lines of grey glyphs on a light background, different on every line.
std::vector<std::uint8_t> textPicture(unsigned seed) {
    std::vector<std::uint8_t> bytes(std::size_t{1920} * 1080 * 4);
    auto* pixels = reinterpret_cast<std::uint32_t*>(bytes.data());
    std::fill(pixels, pixels + 1920 * 1080, 0xfff4f4f4u);
    std::mt19937 random(seed);
    for (int line = 0; line + 16 <= 1080; line += 16)
        for (int x = 4; x + 10 < 1920;) {
            const int glyph = 3 + int(random() % 6);
            const std::uint32_t ink = 0xff000000u | (random() % 0x40) * 0x010101u;
            for (int y = line + 3 + int(random() % 3); y < line + 12; ++y)
                std::fill(pixels + y * 1920 + x, pixels + y * 1920 + x + glyph, ink);
            x += glyph + 2;
        }
    return bytes;
}

// A 960 x 1008 pane scrolled by one 16-row line (arg 0), the whole screen redrawn (arg 1), a
// terminal over the whole screen scrolled by three lines under a 480 x 320 window that moved by
// (6, 3), with the rows around it redrawn (arg 2), or the pane holding nine lines printed over and
// over (every 144 rows) scrolled by one line (arg 3).
void BM_ScrollDetection(benchmark::State& state) {
    auto previous = textPicture(1);
    if (state.range(0) == 3)
        for (int y = 40 + 144; y < 40 + 1008; ++y)
            std::memcpy(previous.data() + std::size_t(y) * 1920 * 4,
                        previous.data() + std::size_t(y - 144) * 1920 * 4, 960 * 4);
    auto current = previous;
    vtl::Rect changed(0, 40, 960, 1008);
    auto scroll = [&](int x, int width, int top, int height, int rows) {
        for (int y = top; y < top + height - rows; ++y)
            std::memcpy(current.data() + (std::size_t(y) * 1920 + std::size_t(x)) * 4,
                        previous.data() + (std::size_t(y + rows) * 1920 + std::size_t(x)) * 4,
                        std::size_t(width) * 4);
    };
    if (state.range(0) == 1) {
        current = textPicture(2);
        changed = vtl::Rect(0, 0, 1920, 1080);
    } else if (state.range(0) == 2) {
        changed = vtl::Rect(0, 0, 1920, 1080);
        scroll(0, 1920, 0, 1080, 48);
        const auto other = textPicture(3);
        // The new lines at the bottom and the redrawn rows around the window.
        for (int y = 1080 - 48; y < 1080; ++y)
            std::memcpy(current.data() + std::size_t(y) * 1920 * 4, other.data() + std::size_t(y) * 1920 * 4,
                        1920 * 4);
        for (int y = 100; y < 100 + 390; ++y)
            std::memcpy(current.data() + (std::size_t(y) * 1920 + 192) * 4,
                        other.data() + (std::size_t(y) * 1920 + 192) * 4, 500 * 4);
    } else {
        scroll(0, 960, 40, 1008, 16);
        // The repeated lines go on at the bottom.
        if (state.range(0) == 3)
            for (int y = 40 + 1008 - 16; y < 40 + 1008; ++y)
                std::memcpy(current.data() + std::size_t(y) * 1920 * 4,
                            current.data() + std::size_t(y - 144) * 1920 * 4, 960 * 4);
    }
    vtl::ScrollDetector detector;
    // As in a stream, each picture comes back as the previous one of the next call: the two
    // pictures take turns, the changes going back and forth.
    vtl::PixelView pictures[2] = {{previous.data(), 1920 * 4, 1920, 1080},
                                  {current.data(), 1920 * 4, 1920, 1080}};
    std::uint64_t number = 0;
    std::size_t moved = 0;
    for (auto _ : state) {
        vtl::PixelView& before = pictures[number % 2];
        vtl::PixelView& after = pictures[(number + 1) % 2];
        before.generation = number + 1;
        after.generation = number + 2;
        ++number;
        auto update = detector.detect(before, after, {changed});
        moved = std::max(moved, update.movedRects().size());
        benchmark::DoNotOptimize(moved);
    }
    state.counters["movedRects"] = double(moved);
}
BENCHMARK(BM_ScrollDetection)
    ->ArgName("activity")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
