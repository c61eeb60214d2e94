// What the stall log adds to each event the main thread delivers: a plain sendEvent to an object
// that handles it, without the log and with it (the log times every event and re-sends it).
#include "platform/mainloop/StallLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

class CountingReceiver : public QObject {
public:
    long handled = 0;
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        ++handled;
        return true;
    }
};

QCoreApplication& benchApplication() {
    static int argc = 1;
    static char name[] = "stall_log_bench";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

void deliverEvents(benchmark::State& state, bool withLog) {
    benchApplication();
    const auto file =
        std::filesystem::temp_directory_path() / ("stall-bench-" + std::to_string(getpid()) + ".txt");
    if (withLog && !vtl::installStallLog(file)) {
        state.SkipWithError("the stall log could not be opened");
        return;
    }
    CountingReceiver receiver;
    QEvent event(QEvent::User);
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoreApplication::sendEvent(&receiver, &event));
    state.SetItemsProcessed(state.iterations());
    vtl::uninstallStallLog();
    std::filesystem::remove(file);
}

void BM_SendEventWithoutStallLog(benchmark::State& state) {
    deliverEvents(state, false);
}
void BM_SendEventWithStallLog(benchmark::State& state) {
    deliverEvents(state, true);
}
BENCHMARK(BM_SendEventWithoutStallLog);
BENCHMARK(BM_SendEventWithStallLog);

} // namespace
