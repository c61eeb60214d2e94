// The record window on the offscreen platform: one hover step of a record button (the next frame
// of its sequence and the repaint) beside a bare QPainter drawImage of the same frame at the same
// size; a relayout and repaint during a resize; building the window and showing it first.
#include "platform/foundation/UserDefaults.h"
#include "recordui/RecordWindowController.h"
#include "recordui/views/RecordWindow.h"
#include "recordui/views/RecordWindowActionButton.h"
#include "recordui/views/RecordWindowContainerView.h"
#include "recordui/views/RecordWindowContentView.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace vtl;
namespace fs = std::filesystem;

void ensureApplication() {
    static int argc = 1;
    static char name[] = "record_window_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static auto* app = new QApplication(argc, argv);
    (void)app;
}

struct BenchApplication : RecordWindowApplication {
    void startRecordFullscreen(int) override {}
    void startRecordFixedArea(const Rect&, int, bool) override {}
    void startRecordSingleWindow(std::uint32_t, const Rect&, std::int64_t, int) override {}
    void setAreaSelectionCurrentlyOpen(bool) override {}
    fs::path storePath() const override { return fs::temp_directory_path() / "vistrel-bench-no-library"; }
    bool recordingStateIsIdle() const override { return true; }
};

UserDefaults& benchDefaults() {
    static UserDefaults defaults(fs::temp_directory_path() /
                                 ("vistrel-record-window-bench-" + std::to_string(::getpid()) + ".plist"));
    return defaults;
}

std::vector<QImage> fullScreenSequence() {
    return BaseIconAndLabelRecordWindowButton::loadImageSequenceFromResourcesWithName(
        "RecordWindow_FullscreenRecording.png", 0, 20);
}

// The button's frame size in the window: 136 × 132, its icon box 136 × 113.8.
constexpr int buttonWidth = 136, buttonHeight = 132;

void BM_HoverStepOfARecordButton(benchmark::State& state) {
    ensureApplication();
    QWidget window;
    window.resize(buttonWidth, buttonHeight);
    auto* button = new RecordWindowActionButton;
    button->setParent(&window);
    button->setFrame(Rect(0, 0, buttonWidth, buttonHeight));
    button->setIconImageSequence(fullScreenSequence());
    if (button->iconImageSequence().empty()) {
        state.SkipWithError("the image sequence is missing");
        return;
    }
    window.show();
    QApplication::processEvents();
    button->mouseEntered();
    bool forward = true;
    for (auto _ : state) {
        if (!button->imageSequenceIsPlaying()) {
            forward = !forward;
            forward ? button->mouseEntered() : button->mouseExited();
        }
        button->imageSequenceTimerFired();
        button->repaint(button->iconRect());
    }
}
BENCHMARK(BM_HoverStepOfARecordButton)->Unit(benchmark::kMicrosecond);

// The baseline: the same frames drawn by a bare widget at the button's icon size, in a window of
// the same size.
class BareImageWidget : public QWidget {
public:
    std::vector<QImage> frames;
    std::size_t index = 0;
    QRect target;
    std::int64_t paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter painter(this);
        painter.drawImage(target, frames[index]);
    }
};

void BM_BareDrawImageOfTheSameFrame(benchmark::State& state) {
    ensureApplication();
    QWidget window;
    window.resize(buttonWidth, buttonHeight);
    auto& widget = *new BareImageWidget;
    widget.setParent(&window);
    widget.frames = fullScreenSequence();
    if (widget.frames.empty()) {
        state.SkipWithError("the image sequence is missing");
        return;
    }
    widget.resize(buttonWidth, buttonHeight);
    // Where the button draws it: fitted, never enlarged, centred in the icon box.
    const QSize size = widget.frames.front().size();
    widget.target =
        QRect((buttonWidth - size.width()) / 2, (114 - size.height()) / 2, size.width(), size.height());
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        widget.index = (widget.index + 1) % widget.frames.size();
        widget.update(widget.target);
        widget.repaint(widget.target);
    }
    state.counters["paints"] = benchmark::Counter(static_cast<double>(widget.paints) / state.iterations());
}
BENCHMARK(BM_BareDrawImageOfTheSameFrame)->Unit(benchmark::kMicrosecond);

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    std::int64_t paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void BM_RelayoutAndRepaintDuringAResize(benchmark::State& state) {
    ensureApplication();
    BenchApplication application;
    RecordWindowController controller(application, benchDefaults());
    RecordWindow window(controller, RecordWindowActions{});
    window.openRecordWindow();
    QApplication::processEvents();
    PaintCounter counter;
    window.recordingsContainer()->installEventFilter(&counter);
    const int extra = window.height() - window.contentView()->height();
    int step = 0;
    for (auto _ : state) {
        // A user's drag: one size after another between collapsed and well past expanded; the
        // window relays out and paints what the new size shows.
        const int content = 307 + (step++ * 37) % 450;
        window.resize(650, content + extra);
        QApplication::processEvents();
    }
    state.counters["recordingsPaints"] =
        benchmark::Counter(static_cast<double>(counter.paints) / state.iterations());
}
BENCHMARK(BM_RelayoutAndRepaintDuringAResize)->Unit(benchmark::kMillisecond);

void BM_BuildAndFirstShow(benchmark::State& state) {
    ensureApplication();
    BenchApplication application;
    for (auto _ : state) {
        RecordWindowController controller(application, benchDefaults());
        RecordWindow window(controller, RecordWindowActions{});
        window.openRecordWindow();
        QApplication::processEvents();
        window.repaint();
        state.PauseTiming();
        window.hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndFirstShow)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
