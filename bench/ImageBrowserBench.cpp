// The image browser of the pictures library on two cores, over a folder of 1,000 JPEG pictures of
// 1920 × 1080 shown at item width 80 in a 600 × 400 view (offscreen Qt platform):
//  - the first screen of thumbnails after a reload, beside decoding those same files scaled, one
//    after the other, in the same run (ratio on the first line);
//  - one scroll step's paint with every thumbnail on screen cached, beside bare QPainter drawing
//    the same pictures, shadows and titles into a widget of the same size, both rendered into a
//    picture (ratio on its line); the whole step as the window does it (scroll bar, blit and
//    paint) is reported beside them;
//  - the longest main-thread event while all 1,000 load, the view scrolled along as they come.

#include "library/ImageBrowserPaintPlan.h"
#include "library/LibraryThumbnails.h"
#include "library/views/MRImageBrowser.h"
#include "platform/graphics/Blur.h"
#include "platform/mainloop/QtMainLoop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sched.h>
#include <string>
#include <vector>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// Before any thread exists, so that every thread of the program inherits it.
const bool imageBrowserBenchOnTwoCores = [] {
    cpu_set_t current, two;
    CPU_ZERO(&two);
    if (sched_getaffinity(0, sizeof current, &current) != 0) return false;
    int chosen = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && chosen < 2; ++cpu)
        if (CPU_ISSET(cpu, &current)) CPU_SET(cpu, &two), ++chosen;
    return chosen == 2 && sched_setaffinity(0, sizeof two, &two) == 0;
}();

constexpr int pictureCount = 1000;
constexpr int viewWidth = 600, viewHeight = 400;
constexpr double itemWidth = 80;
constexpr double stallLimitMs = 16;

// Measures how long the main thread spends on each event it is handed from the loop.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        --depth_;
        if (measuring) {
            longestEventMs = std::max(longestEventMs, ms);
            if (ms > stallLimitMs) ++stalls;
        }
        return handled;
    }
    bool measuring = false;
    double longestEventMs = 0;
    int stalls = 0;

private:
    int depth_ = 0;
};

TimingApplication& application() {
    static int argc = 1;
    static char name[] = "image_browser_bench";
    static char* argv[] = {name, nullptr};
    static TimingApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new TimingApplication(argc, argv);
        installQtMainLoop();
        return made;
    }();
    return *app;
}

// The pictures, made once by the ffmpeg tool (a moving test pattern: each one differs).
const std::vector<std::string>& pictures() {
    static const std::vector<std::string> paths = [] {
        const fs::path folder = fs::temp_directory_path() / "vistrel-image-browser-bench";
        std::vector<std::string> made;
        for (int i = 1; i <= pictureCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "picture%04d.jpg", i);
            made.push_back((folder / name).string());
        }
        if (!fs::exists(made.back())) {
            fs::create_directories(folder);
            const std::string command =
                "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25 -frames:v " +
                std::to_string(pictureCount) + " -q:v 3 '" + (folder / "picture%04d.jpg").string() + "'";
            if (std::system(command.c_str()) != 0) made.clear();
        }
        return made;
    }();
    return paths;
}

class FolderSource : public MRImageBrowserDataSource {
public:
    std::size_t numberOfItemsInImageBrowser(MRImageBrowser&) override { return pictures().size(); }
    std::string itemIDAtIndex(MRImageBrowser&, std::size_t index) override { return pictures()[index]; }
    ItemImage imageOrPathOfItemAtIndex(MRImageBrowser&, std::size_t index) override {
        return {QImage(), pictures()[index]};
    }
    std::string urlOfItemAtIndex(MRImageBrowser&, std::size_t index) override { return pictures()[index]; }
    std::string titleOfItemAtIndex(MRImageBrowser&, std::size_t index) override {
        return fs::path(pictures()[index]).filename().string();
    }
};

// Time the loader's worker spent decoding, in nanoseconds.
std::atomic<std::int64_t> workerDecodeNs{0};

ImageLoadQueue::Decoder thumbnailDecoder() {
    return [](const std::string& path, const std::atomic<bool>& cancelled) {
        QElapsedTimer timer;
        timer.start();
        Result<BitmapImage> decoded = decodeLibraryThumbnail(path, libraryThumbnailSidePoints, cancelled);
        workerDecodeNs += timer.nsecsElapsed();
        return decoded;
    };
}

std::unique_ptr<MRImageBrowser> makeBrowser(FolderSource& source) {
    auto browser = std::make_unique<MRImageBrowser>(thumbnailDecoder(), nullptr);
    browser->resize(viewWidth, viewHeight);
    browser->setItemWidth(itemWidth);
    browser->setDataSource(&source);
    browser->show();
    QCoreApplication::processEvents();
    return browser;
}

Rect visibleRect(MRImageBrowser& browser) {
    return Rect(0, browser.verticalScrollBar()->value(), browser.viewport()->width(),
                browser.viewport()->height());
}

bool screenLoaded(MRImageBrowser& browser) {
    for (std::size_t index : imageBrowserIndexesMeeting(browser.layout(), visibleRect(browser))) {
        const std::string& path = pictures()[index];
        if (!browser.loader().image(path) && !browser.loader().hasFailed(path)) return false;
    }
    return true;
}

double mainThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Serves the event loop as the program does: waiting for events between them, not spinning.
void runUntil(const std::function<bool()>& done) {
    QTimer wakeUp;
    wakeUp.start(20);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The application and the pictures; a skipped benchmark when the pictures could not be made.
bool benchReady(benchmark::State& state) {
    application();
    if (!pictures().empty()) return true;
    state.SkipWithError("The pictures could not be made.");
    return false;
}

void BM_FirstScreenAfterReload(benchmark::State& state) {
    if (!benchReady(state)) return;
    FolderSource source;
    // The files are read once beforehand, so neither side pays for the disk.
    {
        std::unique_ptr<MRImageBrowser> browser = makeBrowser(source);
        browser->reloadData();
        runUntil([&] { return screenLoaded(*browser); });
    }
    double browserMs = 0, baselineMs = 0, workerMs = 0, mainMs = 0;
    std::vector<double> ratios;
    std::size_t onScreen = 0;
    for (auto _ : state) {
        std::unique_ptr<MRImageBrowser> browser = makeBrowser(source);
        QElapsedTimer timer;
        workerDecodeNs = 0;
        const double cpuBefore = mainThreadCpuMs();
        timer.start();
        browser->reloadData();
        runUntil([&] { return screenLoaded(*browser); });
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        mainMs += mainThreadCpuMs() - cpuBefore;
        workerMs += double(workerDecodeNs.load()) / 1e6;
        state.SetIterationTime(elapsed / 1000);
        browserMs += elapsed;

        // The same files decoded scaled, one after the other, nothing else.
        const std::vector<std::size_t> indexes =
            imageBrowserIndexesMeeting(browser->layout(), visibleRect(*browser));
        onScreen = indexes.size();
        const std::atomic<bool> cancelled{false};
        timer.restart();
        for (std::size_t index : indexes)
            benchmark::DoNotOptimize(
                decodeLibraryThumbnail(pictures()[index], libraryThumbnailSidePoints, cancelled).ok());
        const double baseline = double(timer.nsecsElapsed()) / 1e6;
        baselineMs += baseline;
        ratios.push_back(elapsed / baseline);
    }
    const double iterations = double(state.iterations());
    state.counters["first_screen_ms"] = browserMs / iterations;
    state.counters["one_by_one_ms"] = baselineMs / iterations;
    state.counters["worker_decoding_ms"] = workerMs / iterations;
    state.counters["main_thread_cpu_ms"] = mainMs / iterations;
    // Each run beside the decoding that followed it; the median, as other programs share the cores.
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["thumbnails"] = double(onScreen);
    state.counters["two_cores"] = imageBrowserBenchOnTwoCores;
}
BENCHMARK(BM_FirstScreenAfterReload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// What a bare paint of the same screen draws: prepared pictures and shadows at their places.
class BareGrid : public QWidget {
public:
    struct Cell {
        QRectF title;
        QString text;
        QRect image;
        QPixmap pixmap;
        QPointF shadowAt;
    };
    std::vector<Cell> cells;
    QPixmap shadow;
    QFont font;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        for (const Cell& cell : cells) {
            const int width = metrics.horizontalAdvance(cell.text);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(std::floor(cell.title.x() + (cell.title.width() - width) / 2),
                                    cell.title.y(), cell.title.width(), cell.title.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cell.text);
            painter.drawPixmap(cell.shadowAt, shadow);
            painter.drawPixmap(cell.image.topLeft(), cell.pixmap);
        }
    }
};

// The browser's screen at its scroll position, drawn bare.
void prepareBareGrid(BareGrid& bare, MRImageBrowser& browser) {
    bare.cells.clear();
    bare.font = browser.font();
    bare.font.setPixelSize(12);
    const double scroll = browser.verticalScrollBar()->value();
    const QFontMetrics metrics(bare.font);
    for (std::size_t index : imageBrowserIndexesMeeting(browser.layout(), visibleRect(browser))) {
        const BitmapImage* image = browser.loader().image(pictures()[index]);
        if (!image) continue;
        BareGrid::Cell cell;
        const Rect title = browser.layout().titleRectForIndex(index).offsetBy(0, -scroll);
        cell.title = QRectF(title.minX(), title.minY(), title.width(), title.height());
        cell.text =
            metrics.elidedText(QString::fromStdString(fs::path(pictures()[index]).filename().string()),
                               Qt::ElideMiddle, int(title.width()));
        const Rect fitted =
            ImageBrowserLayout::fittedImageRect(browser.layout().imageAreaForIndex(index),
                                                {double(image->width()), double(image->height())})
                .offsetBy(0, -scroll);
        cell.image = QRectF(fitted.minX(), fitted.minY(), fitted.width(), fitted.height()).toAlignedRect();
        const QImage wrapped(image->data(), int(image->width()), int(image->height()),
                             qsizetype(image->bytesPerRow()), QImage::Format_ARGB32_Premultiplied);
        cell.pixmap = QPixmap::fromImage(
            wrapped.scaled(cell.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        cell.shadowAt = QPointF(cell.image.x() - 6, cell.image.y() - 6 + 2);
        if (bare.shadow.isNull()) {
            QImage shadow(cell.image.width() + 12, cell.image.height() + 12,
                          QImage::Format_ARGB32_Premultiplied);
            shadow.fill(Qt::transparent);
            QPainter(&shadow).fillRect(6, 6, cell.image.width(), cell.image.height(),
                                       QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.75f));
            gaussianBlurPixels(shadow.bits(), shadow.width(), shadow.height(),
                               std::size_t(shadow.bytesPerLine()), 2);
            bare.shadow = QPixmap::fromImage(shadow);
        }
        bare.cells.push_back(std::move(cell));
    }
}

void BM_ScrollStepPaintCached(benchmark::State& state) {
    if (!benchReady(state)) return;
    FolderSource source;
    std::unique_ptr<MRImageBrowser> browser = makeBrowser(source);
    browser->reloadData();
    // Two positions a step apart, every thumbnail of both loaded and drawn once.
    QScrollBar* bar = browser->verticalScrollBar();
    const int step = bar->singleStep();
    const int positions[] = {3 * viewHeight, 3 * viewHeight + step};
    for (int position : positions) {
        bar->setValue(position);
        runUntil([&] { return screenLoaded(*browser); });
        browser->viewport()->repaint();
    }
    // The same two screens drawn bare.
    BareGrid bare[2];
    for (int i = 0; i < 2; ++i) {
        bar->setValue(positions[i]);
        bare[i].resize(browser->viewport()->size());
        prepareBareGrid(bare[i], *browser);
    }

    // Both draw into a picture of the view's size: the same target, no window system between.
    QImage target(browser->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double browserMs = 0, bareMs = 0, stepMs = 0;
    int turn = 0;
    for (auto _ : state) {
        // The whole step as the window does it: the content moves and the view is drawn anew
        // (the scroll bar included).
        QElapsedTimer timer;
        timer.start();
        bar->setValue(positions[++turn % 2]);
        browser->viewport()->repaint();
        stepMs += double(timer.nsecsElapsed()) / 1e6;
        // The browser's drawing of the whole view at the new position, beside the bare one.
        timer.restart();
        browser->viewport()->render(&target);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000);
        browserMs += elapsed;
        timer.restart();
        bare[turn % 2].render(&target);
        bareMs += double(timer.nsecsElapsed()) / 1e6;
    }
    const double iterations = double(state.iterations());
    state.counters["browser_ms"] = browserMs / iterations;
    state.counters["bare_ms"] = bareMs / iterations;
    state.counters["ratio"] = browserMs / bareMs;
    state.counters["full_step_ms"] = stepMs / iterations;
    state.counters["two_cores"] = imageBrowserBenchOnTwoCores;
}
BENCHMARK(BM_ScrollStepPaintCached)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadAllMainThreadStall(benchmark::State& state) {
    TimingApplication& app = application();
    if (!benchReady(state)) return;
    FolderSource source;
    for (auto _ : state) {
        std::unique_ptr<MRImageBrowser> browser = makeBrowser(source);
        app.longestEventMs = 0;
        app.stalls = 0;
        app.measuring = true;
        QElapsedTimer timer;
        timer.start();
        browser->reloadData();
        QScrollBar* bar = browser->verticalScrollBar();
        // A screen at a time, as a user paging through: the next once this one is there.
        for (;;) {
            runUntil([&] { return screenLoaded(*browser); });
            if (bar->value() >= bar->maximum()) break;
            bar->setValue(bar->value() + bar->pageStep());
        }
        app.measuring = false;
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["longest_event_ms"] = app.longestEventMs;
        state.counters["events_over_16ms"] = app.stalls;
        state.counters["cached_mb"] = double(browser->loader().cachedBytes()) / (1 << 20);
    }
    state.counters["two_cores"] = imageBrowserBenchOnTwoCores;
}
BENCHMARK(BM_LoadAllMainThreadStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace vtl
