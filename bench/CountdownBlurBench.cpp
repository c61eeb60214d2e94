// The countdown's blurred number images, made on the worker pool while the number before shows:
// they must be ready well within the second between two numbers. Sizes of the number's square on
// a 1080p and a 1440p display.
#include "recordui/views/CountdownBlurLadder.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

QImage numberImage(int side) {
    static int argc = 1;
    static char name[] = "countdown_blur_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static auto* app = new QGuiApplication(argc, argv);
    (void)app;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(int(side / 2.1));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("4"));
    return image;
}

void BM_CountdownBlurLadder(benchmark::State& state) {
    const QImage sharp = numberImage(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vtl::CountdownBlurLadder::blurredImages(sharp));
}
BENCHMARK(BM_CountdownBlurLadder)->Arg(432)->Arg(576)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
