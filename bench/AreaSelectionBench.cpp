// The area selection's drawing cost on a 1920 x 1080 X display (DISPLAY; Xvfb will do): a
// magnifier redraw with its own small grabs, in both of its modes, beside the whole-display still
// grab the recorder makes (the baseline it must stay well under), and one frame of the content
// view (dimming, moving border, handles over the screen picture). Run pinned to two cores.

#include "platform/capture/DisplayStream.h"
#include "platform/capture/ScreenGrabber.h"
#include "platform/capture/Screens.h"
#include "recordui/views/AreaSelectionMagnificationView.h"
#include "recordui/views/AreaSelectionWindowContentView.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

using namespace vtl;

void ensureApplication() {
    static int argc = 1;
    static char name[] = "area_selection_bench";
    static char* argv[] = {name, nullptr};
    // Widgets draw into images here; only the grabs need the X display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static auto* app = new QApplication(argc, argv);
    (void)app;
}

std::optional<ScreenDescription> firstScreen(benchmark::State& state) {
    auto screens = listScreens();
    if (!screens || screens->empty()) {
        state.SkipWithError(screens ? "no screen" : screens.error().c_str());
        return std::nullopt;
    }
    return screens->front();
}

void BM_WholeDisplayGrabStill(benchmark::State& state) {
    const std::optional<ScreenDescription> screen = firstScreen(state);
    if (!screen) return;
    DisplayStreamConfiguration config;
    config.displayID = screen->displayID;
    config.sourceRect = Rect(Point{}, screen->frame.size);
    config.outputWidth = std::uint32_t(screen->frame.width());
    config.outputHeight = std::uint32_t(screen->frame.height());
    auto stream = DisplayStream::create(config, [](auto...) {});
    if (!stream) {
        state.SkipWithError(stream.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto surface = (*stream)->grabStill();
        benchmark::DoNotOptimize(surface.ok());
    }
}
BENCHMARK(BM_WholeDisplayGrabStill)->Unit(benchmark::kMillisecond);

// `rectMode`: the four corners of a moving area; otherwise one spot around the pointer.
void magnifierRedraw(benchmark::State& state, bool rectMode) {
    ensureApplication();
    const std::optional<ScreenDescription> screen = firstScreen(state);
    if (!screen) return;
    auto grabber = ScreenGrabber::create();
    if (!grabber) {
        state.SkipWithError(grabber.error().c_str());
        return;
    }
    std::shared_ptr<ScreenGrabber> shared = std::move(grabber).value();
    const std::uint32_t display = screen->displayID;
    AreaSelectionMagnificationView view(
        nullptr, screen->frame.size, [shared, display](const std::vector<Rect>& rects) {
            std::vector<QImage> images(rects.size());
            auto pictures = shared->grab(display, rects);
            if (!pictures) return images;
            for (std::size_t i = 0; i < rects.size(); ++i)
                if (const auto& s = (*pictures)[i])
                    images[i] = QImage(s->baseAddress(), int(s->width()), int(s->height()),
                                       int(s->bytesPerRow()), QImage::Format_RGB32)
                                    .copy();
            return images;
        });
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        const double shift = step++ % 100;
        if (rectMode)
            view.setMagnificationRect(Rect(400 + shift, 300, 760, 440));
        else
            view.setMagnificationCenter(Point{900 + shift, 500});
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_MagnifierRedrawPoint(benchmark::State& state) {
    magnifierRedraw(state, false);
}
BENCHMARK(BM_MagnifierRedrawPoint)->Unit(benchmark::kMillisecond);

void BM_MagnifierRedrawCorners(benchmark::State& state) {
    magnifierRedraw(state, true);
}
BENCHMARK(BM_MagnifierRedrawCorners)->Unit(benchmark::kMillisecond);

void BM_ContentViewFrame(benchmark::State& state) {
    ensureApplication();
    AreaSelectionWindowContentView view(nullptr, Rect(480, 270, 960, 540), nullptr);
    view.resize(1920, 1080);
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(QColor(40, 90, 160));
    view.setBackdrop(screen);
    view.setActionSafeSize(Size{3.3, 3.5}, Size{6.7, 5.0});
    view.setShowActionTitleSafeAreas(state.range(0) != 0);
    // An opaque window's backing store on a 24-bit display.
    QImage target(view.size(), QImage::Format_RGB32);
    // What the window repaints on an animation step: the bands the moving dashes cover.
    for (auto _ : state) {
        view.animateOneStep();
        view.render(&target, QPoint(), view.animationRegion());
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ContentViewFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole view, as after a drag step or when the window first shows.
void BM_ContentViewWholeRepaint(benchmark::State& state) {
    ensureApplication();
    AreaSelectionWindowContentView view(nullptr, Rect(480, 270, 960, 540), nullptr);
    view.resize(1920, 1080);
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(QColor(40, 90, 160));
    view.setBackdrop(screen);
    QImage target(view.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        view.animateOneStep();
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ContentViewWholeRepaint)->Unit(benchmark::kMillisecond);

} // namespace
