// A 200 MiB movie sent to the fake video service on loopback: the client's resumable upload (8 MiB
// chunks, each with its status answer) against one plain QNetworkAccessManager PUT of the same
// file to the same fake, in the same run; target ratio of throughputs ≥ 0.8. The figures and the
// ratio are printed after the benchmarks.

#include "export/upload/VideoServiceClient.h"
#include "export/upload/VideoServiceRegistration.h"
#include "export_upload/support/FakeVideoService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// Measures how fast one 200 MiB file reaches a fake video service by a single PUT and by the
// client's resumable upload. Both benchmarks send the same generated movie, start a new fake for
// each iteration and time themselves by hand, so that setting up stays out of the figures.
// Everything network-related runs on the main thread's Qt event loop, which spinUntilDone turns
// until a request has ended. Each benchmark leaves its fastest time in a shared variable, from
// which main prints the ratio before it removes the files.
constexpr qint64 movieBytes = qint64(200) << 20;

struct UploadBenchFiles {
    fs::path folder;
    fs::path movie;
    fs::path keychain;
};

// Makes the folder and movie on the first call and hands out the same paths afterwards; the
// process id in the folder's name keeps simultaneous runs apart.
const UploadBenchFiles& benchFiles() {
    static const UploadBenchFiles files = [] {
        UploadBenchFiles made;
        made.folder = fs::temp_directory_path() / ("vistrel-upload-bench-" + std::to_string(::getpid()));
        fs::create_directories(made.folder);
        made.movie = made.folder / "movie.m4v";
        made.keychain = made.folder / "config" / "Vistrel.keychain";
        QFile file(QString::fromStdString(made.movie.string()));
        if (file.open(QIODevice::WriteOnly)) {
            QByteArray block(qint64(1) << 20, Qt::Uninitialized);
            QRandomGenerator generator(7);
            // Writes 200 blocks of 1 MiB, each refilled with 262144 fresh 32-bit words. The size
            // must stay a multiple of the block, or the file would end up longer than movieBytes
            // and the arrival checks would fail.
            for (qint64 written = 0; written < movieBytes; written += block.size()) {
                generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
                file.write(block);
            }
        }
        return made;
    }();
    return files;
}

// Replies and callbacks arrive only while this thread processes events, so waiting has to turn the
// loop. There is no time limit: done must become true at some point, on failure as well as
// success.
void spinUntilDone(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// Zero means not measured yet; main reads both after the benchmarks have run.
double bestPlainSeconds = 0;
double bestUploadSeconds = 0;

void keepBest(double& best, double seconds) {
    if (best == 0 || seconds < best) best = seconds;
}

void BM_PlainPut(benchmark::State& state) {
    const UploadBenchFiles& files = benchFiles();
    QNetworkAccessManager network;
    for (auto _ : state) {
        test::FakeVideoService service;
        // A session for the plain PUT, made the way the client's insert makes one.
        QNetworkRequest insert(
            QUrl(service.baseUrl() + "/upload/videos?uploadType=resumable&part=snippet,status"));
        insert.setRawHeader("X-Upload-Content-Length", QByteArray::number(movieBytes));
        insert.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        service.accessToken = "bench";
        insert.setRawHeader("Authorization", "Bearer bench");
        QNetworkReply* created = network.post(insert, "{}");
        spinUntilDone([&] { return created->isFinished(); });
        // The answer's Location header names the session address the movie is then PUT to; it is
        // copied out before the reply is released.
        const QUrl session(QString::fromLatin1(created->rawHeader("Location")));
        created->deleteLater();

        // Started only once the session exists, so the plain figure covers opening the file and
        // the one PUT.
        QElapsedTimer timer;
        timer.start();
        QFile file(QString::fromStdString(files.movie.string()));
        file.open(QIODevice::ReadOnly);
        QNetworkRequest put(session);
        put.setRawHeader("Authorization", "Bearer bench");
        // The last byte's position is inclusive, hence the minus one: bytes 0-209715199/209715200.
        put.setRawHeader("Content-Range", "bytes 0-" + QByteArray::number(movieBytes - 1) + "/" +
                                              QByteArray::number(movieBytes));
        // The reply reads from the file while it sends, so the file must stay open and alive until
        // the reply has finished.
        QNetworkReply* reply = network.put(put, &file);
        spinUntilDone([&] { return reply->isFinished(); });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (service.movie.size() != movieBytes) state.SkipWithError("the fake did not get the whole file");
        reply->deleteLater();
        keepBest(bestPlainSeconds, seconds);
    }
    state.SetBytesProcessed(state.iterations() * movieBytes);
}

void BM_ResumableUpload(benchmark::State& state) {
    const UploadBenchFiles& files = benchFiles();
    for (auto _ : state) {
        test::FakeVideoService service;
        (void)keychain::save(files.keychain, {"refresh-1", "", 0, "bench@example.org"});
        VideoServiceClient client(*VideoServiceEndpoints::underBase(QUrl(service.baseUrl())),
                                  VideoServiceRegistration{"bench", ""}, files.keychain);
        QElapsedTimer timer;
        timer.start();
        // Empty until the callback runs, which tells "still running" from "failed". The callback
        // writes to this local by reference, so the wait below must not be left before it has been
        // called.
        std::optional<Result<QString>> outcome;
        client.startUpload({QString::fromStdString(files.movie.string()), "{}", "video/x-m4v"}, {},
                           [&](Result<QString> id) { outcome = std::move(id); });
        spinUntilDone([&] { return outcome.has_value(); });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        // Success needs both the client's own report and the full byte count at the fake.
        if (!outcome->ok() || service.movie.size() != movieBytes)
            state.SkipWithError("the upload did not arrive whole");
        keepBest(bestUploadSeconds, seconds);
    }
    state.SetBytesProcessed(state.iterations() * movieBytes);
}

// The time reported is the one passed to SetIterationTime, and the count is fixed at three
// transfers, the fastest of which goes into the ratio.
BENCHMARK(BM_PlainPut)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ResumableUpload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
} // namespace vtl

// The application object comes first because Qt's networking and event processing need it.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Skips the summary when a filter left out either benchmark, which would otherwise divide by
    // zero.
    if (vtl::bestPlainSeconds > 0 && vtl::bestUploadSeconds > 0) {
        const double mib = double(vtl::movieBytes) / double(1 << 20);
        // The ratio of throughputs is the inverse ratio of times: 2.0 s plain and 2.5 s resumable
        // give 100 and 80 MiB/s, ratio 0.80.
        std::printf("plain PUT: %.0f MiB/s, resumable upload: %.0f MiB/s, ratio %.2f (target >= 0.8)\n",
                    mib / vtl::bestPlainSeconds, mib / vtl::bestUploadSeconds,
                    vtl::bestPlainSeconds / vtl::bestUploadSeconds);
    }
    // With an error code, remove_all reports a failed removal there instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all(vtl::benchFiles().folder, ignored);
    return 0;
}
