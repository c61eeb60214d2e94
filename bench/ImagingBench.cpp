// The imaging layer's hot paths on 1080p frames, each beside its baseline in the same run:
// the blur against a straightforward separable float convolution, source-over and
// rotate-and-scale draws against QPainter doing the same, a blur → colour matrix → over recipe on
// one and two workers, and 8-bit against float premultiplied compositing (the working format); the
// wide blur exact beside the same blur on a reduced copy.

#include "platform/imaging/CIContext.h"
#include "platform/imaging/CIImageTools.h"
#include "platform/imaging/CPUTileEvaluator.h"
#include "platform/imaging/FilterRegistry.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

using namespace vtl;

namespace {

// Each benchmark builds its bitmaps, filter chain and drawing context before the timing loop, so
// an iteration measures the drawing alone. The inputs come from one synthetic pattern whose alpha
// picks the case: 255 for opaque frames, 160 or 200 for translucent ones. Painter baselines and
// context draws write into a target that is not reset between iterations, so each pass composites
// over the last result. The blur-only runs instead copy into a buffer sized to the blurred extent.
constexpr int frameWidth = 1920, frameHeight = 1080;

std::shared_ptr<Bitmap> frame(std::uint8_t alpha) {
    auto b = std::make_shared<Bitmap>(frameWidth, frameHeight);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
            // The wrapped pattern value is scaled by alpha, so no colour channel exceeds alpha and
            // the pixel is validly premultiplied. With alpha 160, x 100, y 10 and k 3: 300 + 60 =
            // 360, masked to 104, then 104 * 160 / 255 = 65.
            auto v = [&](int k) { return std::uint8_t(((x * k + y * (k + 3)) & 255) * alpha / 255); };
            b->setPixel(x, y, {v(3), v(5), v(7), alpha});
        }
    return b;
}

// The image borrows the bitmap's memory without copying, so painting on it changes the bitmap, and
// the bitmap must outlive it. Callers keep the shared pointer for the whole benchmark.
QImage wrap(Bitmap& b) {
    return QImage(b.data(), b.width(), b.height(), qsizetype(b.bytesPerRow()),
                  QImage::Format_ARGB32_Premultiplied);
}

// Exact kernel of radius 3σ, float, scalar, one thread, zero outside: the plain way to blur.
void referenceBlur(const Bitmap& in, std::vector<float>& tmp, std::vector<float>& out, double sigma) {
    // Sigma 10 gives r = 30, hence 61 weights per pass.
    const int w = in.width(), h = in.height(), r = int(std::ceil(3 * sigma));
    std::vector<float> g(2 * r + 1);
    float total = 0;
    for (int k = -r; k <= r; ++k)
        total += g[k + r] = float(std::exp(-k * k / (2 * sigma * sigma)));
    // Dividing by the sum makes the weights add up to 1, so a flat area away from the borders
    // keeps its value.
    for (float& v : g)
        v /= total;
    // Rows are addressed as width * 4 bytes, so the input must have no row padding.
    const std::uint8_t* p = in.data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                float acc = 0;
                // Samples outside the row are skipped and the weights are not rescaled, so borders
                // fade. At x = 0 only k = 0 to 30 contribute, a little over half the weight.
                for (int k = -r; k <= r; ++k)
                    if (x + k >= 0 && x + k < w) acc += g[k + r] * p[(std::size_t(y) * w + x + k) * 4 + c];
                tmp[(std::size_t(y) * w + x) * 4 + c] = acc;
            }
    // The vertical pass reads up to r rows below the current one, so the horizontal pass must have
    // filled all of tmp first.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                float acc = 0;
                for (int k = -r; k <= r; ++k)
                    if (y + k >= 0 && y + k < h) acc += g[k + r] * tmp[(std::size_t(y + k) * w + x) * 4 + c];
                out[(std::size_t(y) * w + x) * 4 + c] = acc;
            }
}

void BM_BlurSigma10_Reference(benchmark::State& state) {
    auto in = frame(255);
    std::vector<float> tmp(std::size_t(frameWidth) * frameHeight * 4), out(tmp.size());
    for (auto _ : state) {
        referenceBlur(*in, tmp, out, 10);
        benchmark::DoNotOptimize(out.data());
    }
}
// The count is fixed because one iteration costs about a billion multiply-adds: 8,294,400 channel
// values, 61 weights, two passes.
BENCHMARK(BM_BlurSigma10_Reference)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BlurSigma10(benchmark::State& state) {
    // Registration comes before the lookup by name, and is repeated in each benchmark that needs
    // it because a command-line filter can run one alone.
    registerBuiltinFilters();
    auto blur = CIFilter::filterWithName("CIGaussianBlur");
    blur->setValue("inputImage", CIImage::imageWithBitmap(frame(255)));
    blur->setValue("inputRadius", 10.0);
    CIImage image = blur->outputImage();
    // The blur widens the frame by 30 pixels on each side, so this run produces about 9% more
    // pixels than the reference, which stays at 1920 × 1080.
    PixelRegion region = pixelRegionCovering(image.extent()); // 1980 × 1140
    std::vector<std::uint8_t> out(std::size_t(region.pixelCount()) * 4);
    CPUTileEvaluator evaluator(int(state.range(0)));
    // The span only points into out, with a stride of exactly one region row, so out must stay
    // alive and unresized while drawing.
    PixelSpan span{out.data(), std::ptrdiff_t(region.width) * 4, region.width, region.height};
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluator.draw(image, region, span, DrawMode::Copy).ok());
}
// Wall-clock time is used because the default CPU time covers the main thread only and would leave
// out work done on other threads.
BENCHMARK(BM_BlurSigma10)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The blur dissolve's widest blur, exact (reduced 0) and on a reduced copy as the transition runs
// it (reduced 1), at σ 10 and 20, on two workers.
void BM_BlurExactOrReduced(benchmark::State& state) {
    registerBuiltinFilters();
    const CIImage input = CIImage::imageWithBitmap(frame(255));
    const auto sigma = double(state.range(1));
    CIImage image;
    if (state.range(0)) {
        image = vtltools::imageByApproximateGaussianBlur(input, sigma);
    } else {
        auto blur = CIFilter::filterWithName("CIGaussianBlur");
        blur->setValue("inputImage", input);
        blur->setValue("inputRadius", sigma);
        image = blur->outputImage();
    }
    // The region follows whichever image was chosen, so the buffer fits either variant's extent.
    PixelRegion region = pixelRegionCovering(image.extent());
    std::vector<std::uint8_t> out(std::size_t(region.pixelCount()) * 4);
    CPUTileEvaluator evaluator(2);
    PixelSpan span{out.data(), std::ptrdiff_t(region.width) * 4, region.width, region.height};
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluator.draw(image, region, span, DrawMode::Copy).ok());
}
BENCHMARK(BM_BlurExactOrReduced)
    ->ArgsProduct({{0, 1}, {10, 20}})
    ->ArgNames({"reduced", "sigma"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SourceOver_QPainter(benchmark::State& state) {
    auto source = frame(160);
    auto target = frame(255);
    QImage from = wrap(*source), into = wrap(*target);
    for (auto _ : state) {
        // The painter lives for one iteration, so its setup and its end on the image are part of
        // the measured time.
        QPainter painter(&into);
        painter.drawImage(0, 0, from);
    }
}
BENCHMARK(BM_SourceOver_QPainter)->Unit(benchmark::kMillisecond);

void BM_SourceOver(benchmark::State& state) {
    CIImage image = CIImage::imageWithBitmap(frame(160));
    auto target = frame(255);
    auto context = CIContext::contextWithTarget(RasterTarget::over(*target), {int(state.range(0)), nullptr});
    // The same rectangle serves as source and destination, so the draw neither scales nor shifts.
    Rect all(0, 0, frameWidth, frameHeight);
    for (auto _ : state)
        benchmark::DoNotOptimize(context->drawImage(image, all, all).ok());
}
BENCHMARK(BM_SourceOver)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// 30° about the centre at 0.8 scale, bilinear with smooth edges.
QTransform rotateAndScale() {
    QTransform t;
    // Qt applies the last call to points first: move the centre to the origin, scale, rotate, move
    // back. The centre (960, 540) stays put, while (1460, 540) goes from offset (500, 0) to (400,
    // 0), then (346.4, 200), landing at (1306.4, 740).
    t.translate(frameWidth / 2.0, frameHeight / 2.0);
    t.rotate(30);
    t.scale(0.8, 0.8);
    t.translate(-frameWidth / 2.0, -frameHeight / 2.0);
    return t;
}

void BM_RotateScale_QPainter(benchmark::State& state) {
    auto source = frame(255);
    auto target = frame(255);
    QImage from = wrap(*source), into = wrap(*target);
    for (auto _ : state) {
        QPainter painter(&into);
        // A new painter starts with default state, so hints and transform are set again every
        // iteration.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(rotateAndScale());
        painter.drawImage(0, 0, from);
    }
}
BENCHMARK(BM_RotateScale_QPainter)->Unit(benchmark::kMillisecond);

void BM_RotateScale(benchmark::State& state) {
    CIImage image = CIImage::imageWithBitmap(frame(255));
    // The angle and scale repeat those in rotateAndScale(); change both together or the comparison
    // with the painter no longer holds.
    image = vtltools::imageByRotatingByDegrees(image, 30, 0.8, nullptr);
    auto target = frame(255);
    auto context = CIContext::contextWithTarget(RasterTarget::over(*target), {int(state.range(0)), nullptr});
    Rect all(0, 0, frameWidth, frameHeight);
    for (auto _ : state)
        benchmark::DoNotOptimize(context->drawImage(image, all, all).ok());
}
BENCHMARK(BM_RotateScale)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurMatrixOverRecipe(benchmark::State& state) {
    registerBuiltinFilters();
    CIImage source = CIImage::imageWithBitmap(frame(200));
    auto blur = CIFilter::filterWithName("CIGaussianBlur");
    blur->setValue("inputImage", source);
    blur->setValue("inputRadius", 10.0);
    auto matrix = CIFilter::filterWithName("CIColorMatrix");
    matrix->setValue("inputImage", blur->outputImage());
    // Red becomes 0.3 R + 0.6 G + 0.1 B, and the alpha row below scales alpha by 0.7, so 200
    // becomes 140.
    matrix->setValue("inputRVector", CIVector{0.3, 0.6, 0.1, 0});
    matrix->setValue("inputAVector", CIVector{0, 0, 0, 0.7});
    // The sharp source lies on top; its alpha of 200 lets about 22% of the filtered copy show
    // through.
    CIImage recipe = source.imageByCompositingOverImage(matrix->outputImage());
    auto target = frame(255);
    auto context = CIContext::contextWithTarget(RasterTarget::over(*target), {int(state.range(0)), nullptr});
    Rect all(0, 0, frameWidth, frameHeight);
    for (auto _ : state)
        benchmark::DoNotOptimize(context->drawImage(recipe, all, all).ok());
}
BENCHMARK(BM_BlurMatrixOverRecipe)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The working format: the same source-over on float premultiplied pixels, one thread.
void BM_SourceOver_FloatFormat(benchmark::State& state) {
    std::vector<float> source(std::size_t(frameWidth) * frameHeight * 4), target(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        // The divisors keep source values at or below 0.625 and target values at or below 0.8, and
        // the different periods vary the pairs being blended.
        source[i] = float(i % 251) / 400.0f;
        target[i] = float(i % 241) / 300.0f;
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < source.size(); i += 4) {
            // Alpha goes through the same formula as colour, with no rounding or clamping. In the
            // first pixel source alpha is 0.0075 and target alpha 0.01, so keep is 0.9925 and the
            // first pass gives 0.0075 + 0.009925 = 0.017425.
            float keep = 1 - source[i + 3];
            for (int c = 0; c < 4; ++c)
                target[i + c] = source[i + c] + target[i + c] * keep;
        }
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_SourceOver_FloatFormat)->Unit(benchmark::kMillisecond);

} // namespace
