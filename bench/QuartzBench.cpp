// A 1080p comet frame with 1000 particles beside the baseline of drawing the same 1001 sprites
// (same sizes, opacities and additive mode) with QPainter into a cleared 1080p QImage. Run on two
// cores: taskset -c 0,1 build/bench/quartz_bench
#include "platform/graphics/QtBridge.h"
#include "platform/quartz/QuartzComposition.h"
#include "platform/quartz/QuartzRenderer.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>

using namespace vtl;

namespace {

// VISTREL_SOURCE_DIR is fixed at compile time, so the binary reads the composition from that
// source tree when it runs.
std::filesystem::path builtinComet() {
    return std::filesystem::path(VISTREL_SOURCE_DIR) / "resources" / "QuartzObjects" / "Comet1.qtz";
}

// Starts from the composition's own defaults, so the particle count is the one input that is
// overridden.
quartz::InputValues thousandParticles(const quartz::Composition& composition) {
    quartz::InputValues values = composition.defaultValues();
    values["Particles"] = 1000.0;
    return values;
}

// Loading and building the renderer stay outside the timed loop. Time moves on by 1/60 s per
// iteration, so successive renders ask for successive frames, not the same one.
void BM_CometFrame1080p(benchmark::State& state) {
    const quartz::CompositionRef comet = quartz::Composition::load(builtinComet()).value();
    const quartz::Renderer renderer(comet);
    const quartz::InputValues values = thousandParticles(*comet);
    double time = 0;
    for (auto _ : state) {
        BitmapRef frame = renderer.renderBitmap(time, values, Size{1920, 1080});
        benchmark::DoNotOptimize(frame->data());
        time += 1.0 / 60;
    }
}
BENCHMARK(BM_CometFrame1080p)->Unit(benchmark::kMillisecond);

void BM_QPainterSprites1080p(benchmark::State& state) {
    const quartz::CompositionRef comet = quartz::Composition::load(builtinComet()).value();
    // copy() gives the sprite pixels of its own, independent of the bitmap that the composition
    // holds.
    const QImage sprite = qt::wrap(*comet->sprite()).copy();
    const double scale = 1080.0 / 960;
    for (auto _ : state) {
        QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        // u runs from 0.9995 down to 0.0005, so the side grows from about 10.8 to 54 pixels (48 *
        // 1.125) and the faintest sprites come first.
        for (int i = 999; i >= 0; --i) {
            const double u = (i + 0.5) / 1000;
            const double side = 48 * scale * (1 - 0.8 * u);
            const double x = 960 + 700 * std::sin(u * 3), y = 540 + 300 * std::sin(u * 6);
            painter.setOpacity(0.9 * std::pow(1 - u, 1.5));
            painter.drawImage(QRectF(x - side / 2, y - side / 2, side, side), sprite);
        }
        // Opacity persists in the painter, so the loop's last value, just under 0.9, would
        // otherwise dim this 1001st sprite.
        painter.setOpacity(1);
        painter.drawImage(QRectF(960 - 67, 540 - 67, 135, 135), sprite);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_QPainterSprites1080p)->Unit(benchmark::kMillisecond);

} // namespace
