// The still objects' pictures, each beside its baseline in the same run:
//  - a shape (filled star with a dashed frame) on a 1920 × 1080 canvas against QPainter filling
//    and dash-stroking the same path into a new QImage of the canvas size;
//  - three lines of 48 pt text with a shadow against QPainter drawing the same text into a new
//    QImage plus the imaging layer's blur of that picture (one worker);
//  - the first picture of a 4000 × 3000 JPEG (loading the file and the first rasterisation)
//    against QImageReader decoding it;
//  - cached renders of each object (the renderer's cache hit).
// The C library's allocator moves its thresholds for returning memory to the system as blocks
// come and go, and with them whether a picture of a few hundred kilobytes comes back as fresh
// pages (about 1.6 ms of page faults here) or as reused memory: either path flips between the
// two within one run. Both sides are measured with the thresholds fixed.

#include "document/CompositionDocument.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/ObjectPictures.h" // from tests/
#include "objects/RectangularObjectArchiving.h"
#include "objects/TextPicture.h"
#include "platform/imaging/CIFilter.h"
#include "platform/imaging/CPUTileEvaluator.h"
#include "platform/imaging/FilterRegistry.h"
#include "support/TimeMoveKeyForTests.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <malloc.h>
#include <unistd.h>

using namespace vtl;

namespace {

// Namespace-scope initialiser, so both calls run during static initialisation, before main starts
// the benchmarks and before their pictures are allocated. The bool has no meaning of its own; it
// only gives the lambda a reason to run.
const bool fixedAllocatorThresholds = [] {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    // Setting this threshold by hand also stops glibc from adjusting its thresholds dynamically
    // for the rest of the process.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    return true;
}();

constexpr const char* benchText = "Three lines of text\nwith a shadow under\nevery one of them";

// Builds the Qt application on the first call and returns the same one afterwards. QGuiApplication
// keeps references to argc and argv, so they are static and live as long as it does. The platform
// variable must be set before the constructor reads it; the final 0 leaves a value already in the
// environment alone.
QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "objects_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    return app;
}

// The setup shared by the benchmarks that need a document. The document member is constructed
// before the constructor body runs, so the application, the class registration and the filters
// come after it but before a benchmark makes its objects. container() hands out a plain pointer
// into the document, so a Scene has to be declared before the objects made from it and outlive
// them.
struct Scene {
    Scene() {
        application();
        registerVisualObjectClasses();
        registerBuiltinFilters();
        document.objectsContainer()->setCanvasSize(Size(1920, 1080));
    }
    CompositionDocument document;
    CompositionObjectsContainer* container() { return document.objectsContainer().get(); }
};

// Puts a seven-cornered star in the scene, visible from 0 to 10 s, with its attributes set at time
// 0. The rectangle spans x 400 to 1400 and y 200 to 900, inside the 1920 × 1080 canvas. The
// QPainter baseline repeats the rectangle, frame thickness and dash size as literals, so a change
// here has to be made there too.
std::shared_ptr<CompositionShapeObject> benchShape(Scene& scene) {
    auto shape = makeModelObject<CompositionShapeObject>(scene.container(), 2);
    shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
    scene.container()->addObject(shape);
    shape->setRect(Rect(400, 200, 1000, 700), 0);
    shape->setNumberOfCorners(7, 0);
    shape->setIsStar(true, 0);
    shape->setDrawsFrame(true, 0);
    shape->setFrameThickness(6, 0);
    shape->setIsDashed(true);
    shape->setDashSize(20);
    return shape;
}

// Copies the path element by element, mirroring it vertically because QImage rows run downwards: y
// = 200 becomes 880 and y = 900 becomes 180. The 1080 is the canvas height set in Scene and must
// follow it.
QPainterPath toPainterPath(const BezierPath& path) {
    QPainterPath out;
    for (const auto& e : path.elements()) {
        switch (e.type) {
        case BezierPath::ElementType::MoveTo:
            out.moveTo(e.points[0].x, 1080 - e.points[0].y);
            break;
        case BezierPath::ElementType::LineTo:
            out.lineTo(e.points[0].x, 1080 - e.points[0].y);
            break;
        case BezierPath::ElementType::CurveTo:
            // The first two points are the control points and the third is the end point, the
            // order cubicTo expects.
            out.cubicTo(e.points[0].x, 1080 - e.points[0].y, e.points[1].x, 1080 - e.points[1].y,
                        e.points[2].x, 1080 - e.points[2].y);
            break;
        case BezierPath::ElementType::ClosePath:
            out.closeSubpath();
            break;
        }
    }
    return out;
}

void BM_ShapeImage(benchmark::State& state) {
    Scene scene;
    auto shape = benchShape(scene);
    for (auto _ : state)
        benchmark::DoNotOptimize(shape->ciImageAtTime(0, nullptr));
}
BENCHMARK(BM_ShapeImage)->Unit(benchmark::kMillisecond);

void BM_ShapeImage_QPainter(benchmark::State& state) {
    Scene scene;
    auto shape = benchShape(scene);
    // The path is taken from the shape once, outside the loop, so the baseline times filling and
    // stroking but not building the star.
    const QPainterPath path = toPainterPath(shape->pathInRect(Rect(400, 200, 1000, 700), 0));
    QPen pen(QColor(255, 26, 26));
    pen.setWidthF(6);
    // Qt measures dash patterns in pen widths, so lengths in pixels are divided by the pen width:
    // 20 / 6 widths at 6 pixels each is a 20-pixel dash, and 12 / 6 is a 12-pixel gap.
    pen.setDashPattern({20.0 / 6, 12.0 / 6});
    pen.setJoinStyle(Qt::MiterJoin);
    for (auto _ : state) {
        QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, so it needs clearing before antialiased edges are
        // blended onto it. Allocation and clearing both count in the measured time.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, QColor(170, 170, 170));
        painter.strokePath(path, pen);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ShapeImage_QPainter)->Unit(benchmark::kMillisecond);

// The style both text benchmarks measure their size with. The baseline repeats the font name, the
// 48 points and the radius of 3 as literals, so these must change together.
TextPictureStyle benchTextStyle() {
    TextPictureStyle style;
    style.fontName = "DejaVu Sans";
    style.pointSize = 48;
    style.color = RGBAColor::device(1, 1, 1);
    style.drawsShadow = true;
    style.shadowColor = RGBAColor::device(0, 0, 0, 0.3);
    style.shadowOpacity = 0.5f;
    style.shadowRadius = 3;
    style.shadowDistance = 5;
    return style;
}

void BM_TextWithShadow(benchmark::State& state) {
    application();
    const TextPictureStyle style = benchTextStyle();
    // Measured once before the loop, so the layout for the size is not timed; the counters report
    // it so that runs with different fonts can be told apart.
    const Size size = requiredTextSize(benchText, style);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderTextPicture(benchText, 1000, size, style, 0, 1, 1, nullptr));
    state.counters["width"] = size.width;
    state.counters["height"] = size.height;
}
BENCHMARK(BM_TextWithShadow)->Unit(benchmark::kMillisecond);

void BM_TextWithShadow_QPainterAndBlur(benchmark::State& state) {
    application();
    registerBuiltinFilters();
    const TextPictureStyle style = benchTextStyle();
    const Size size = requiredTextSize(benchText, style);
    // Rounded up so that a fractional size does not lose its last column or row: 600.2 gives 601
    // pixels.
    const int w = int(std::ceil(size.width)), h = int(std::ceil(size.height));
    QFont font("DejaVu Sans");
    font.setPointSizeF(48);
    CPUTileEvaluator evaluator(1);
    for (auto _ : state) {
        auto bitmap = std::make_shared<Bitmap>(w, h);
        // The QImage wraps the bitmap's memory without copying, so the text lands directly in the
        // picture the blur reads. The bitmap must outlive the image, and its own row stride is
        // passed in case it differs from w * 4.
        QImage image(bitmap->data(), w, h, qsizetype(bitmap->bytesPerRow()),
                     QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(10, 10, w - 20, h - 20), Qt::AlignHCenter | Qt::AlignTop, benchText);
        // Ends painting before the filter reads the same memory.
        painter.end();
        auto blur = CIFilter::filterWithName("CIGaussianBlur");
        blur->setValue("inputImage", CIImage::imageWithBitmap(bitmap));
        blur->setValue("inputRadius", 3.0);
        CIImage blurred = blur->outputImage();
        const PixelRegion region{0, 0, w, h};
        // Four bytes a pixel in tightly packed rows: 600 × 200 pixels take 480,000 bytes with a
        // stride of 2,400. The region is the text's own size, so blur spreading past its edges is
        // cut off.
        std::vector<std::uint8_t> out(std::size_t(region.pixelCount()) * 4);
        PixelSpan span{out.data(), std::ptrdiff_t(w) * 4, w, h};
        benchmark::DoNotOptimize(evaluator.draw(blurred, region, span, DrawMode::Copy).ok());
    }
}
BENCHMARK(BM_TextWithShadow_QPainterAndBlur)->Unit(benchmark::kMillisecond);

// Writes the test picture on the first call and returns its path from then on. The process id in
// the name keeps simultaneous runs from writing the same file.
const std::filesystem::path& largeJpeg() {
    static const std::filesystem::path path = [] {
        application();
        auto file =
            std::filesystem::temp_directory_path() / ("objects-bench-" + std::to_string(::getpid()) + ".jpg");
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < 3000; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            // The mask wraps each channel into 0 to 255, giving a pattern in which neighbouring
            // pixels differ. At x = 100, y = 50: red is 750 & 255 = 238, green is 250 and blue is
            // 100 ^ 50 = 86.
            for (int x = 0; x < 4000; ++x)
                row[x] = qRgb((x * 7 + y) & 255, (x + y * 3) & 255, (x ^ y) & 255);
        }
        image.save(QString::fromStdString(file.string()), "JPEG", 90);
        std::atexit([] { std::filesystem::remove(largeJpeg()); });
        return file;
    }();
    return path;
}

void BM_JpegFirstPicture(benchmark::State& state) {
    Scene scene;
    SharedMediaManager media(std::filesystem::temp_directory_path() / "objects-bench-resources");
    // Calling largeJpeg() here makes the file before the loop, so encoding it is not timed.
    auto entry = media.entryForResourceWithFileSystemPath(largeJpeg().string(), &scene.document,
                                                          SharedMediaManager::ResourceCopy::None);
    auto object = makeModelObject<CompositionImageObject>(scene.container());
    for (auto _ : state) {
        object->setMediaEntry(entry);
        // The request is default-built, whereas the cached benchmarks below set a renderer cache
        // on theirs.
        benchmark::DoNotOptimize(object->createImageAtTime(ObjectImageRequest{}));
    }
}
BENCHMARK(BM_JpegFirstPicture)->Unit(benchmark::kMillisecond);

void BM_JpegFirstPicture_QImageReader(benchmark::State& state) {
    const QString path = QString::fromStdString(largeJpeg().string());
    for (auto _ : state) {
        // A reader is used up by reading a single-image file, so each pass opens a new one.
        QImageReader reader(path);
        benchmark::DoNotOptimize(reader.read().constBits());
    }
}
BENCHMARK(BM_JpegFirstPicture_QImageReader)->Unit(benchmark::kMillisecond);

void BM_CachedRender(benchmark::State& state) {
    Scene scene;
    // Lives outside the loop, so pictures stored in one pass are there for the next. The request
    // holds only its address, so the cache has to outlive the rendering.
    test::MemoryImageCache cache;
    ObjectImageRequest request;
    request.renderer = &cache;
    request.compositionTime = 1;
    auto shape = benchShape(scene);
    auto text = makeModelObject<CompositionTextObject>(scene.container());
    text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
    scene.container()->addObject(text);
    text->setText(benchText);
    // Argument 0 renders the shape and 1 the text; both objects are built either way, so the scene
    // is the same for the two.
    const int which = int(state.range(0));
    for (auto _ : state) {
        if (which == 0)
            benchmark::DoNotOptimize(shape->createImageAtTime(request));
        else
            benchmark::DoNotOptimize(text->createImageAtTime(request));
    }
    state.SetLabel(which == 0 ? "shape" : "text");
}
BENCHMARK(BM_CachedRender)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What the renderer asks each frame of an unchanged object with a shadow: the list of its
// pictures, the shadow reused under the picture's stamp.
void BM_CachedPipelineList(benchmark::State& state) {
    Scene scene;
    test::MemoryImageCache cache;
    ObjectImageRequest request;
    request.renderer = &cache;
    request.compositionTime = 1;
    auto text = makeModelObject<CompositionTextObject>(scene.container());
    text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
    scene.container()->addObject(text);
    text->setText(benchText);
    std::shared_ptr<CompositionRectangularObject> object;
    // Unlike in BM_CachedRender, the shape exists only for argument 0, while the text is in the
    // container in both runs.
    if (state.range(0) == 0)
        object = benchShape(scene);
    else
        object = text;
    // The shadow is set up before the loop, so the object stays unchanged while its list is timed.
    object->setDrawsShadow(true, 0);
    object->setShadowDistance(6, 0);
    object->setShadowRadius(4, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(object->createScaledImagesForTime(request, BackAndFrontImages::Include));
    state.SetLabel(state.range(0) == 0 ? "shape" : "text");
}
BENCHMARK(BM_CachedPipelineList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
