// A 1080p30 recording with a click zoom, its pointer and a text, exported to H.264 through the
// movie exporter, beside same-run baselines: the ffmpeg tool decoding the exported frames and
// encoding them again with libx264 veryfast, nothing else (speed and CPU time a frame, as ratios),
// and melt zooming into the same movie under a text and encoding it the same way (its first
// VISTREL_EXPORT_BENCH_MELT_SECONDS, 10 by default; skipped without melt). Also the stages alone,
// in ms a frame: rendering through the offscreen generator, and encoding rendered frames with the
// movie writer. Run pinned to two cores for the 2-core figure:
// taskset -c 0,1 build/bench/export_bench. VISTREL_EXPORT_BENCH_SECONDS shortens the recording.
// VISTREL_EXPORT_BENCH_RECORDING names a recording of a real screen to export in place of the
// synthetic one (its whole length; bench/make-export-recording.sh makes one under an X server).
//
// BM_ExportRounds runs the export tool, the export tool of the build before a change when
// VISTREL_EXPORT_BENCH_BASELINE_TOOL names it, and the ffmpeg baseline as processes of their own,
// one after the other in each of VISTREL_EXPORT_BENCH_ROUNDS rounds (8 by default; the order turns
// every round), and reports the median and range of each export's pace and CPU time a frame as
// ratios to the ffmpeg baseline's in the same round (speed_ratio, cpu_ratio; before_speed_ratio,
// before_cpu_ratio), each program's CPU ms a frame, and each side's peak resident memory. It runs
// first: a child's peak cannot read below what the bench itself holds when the child starts
// (bench_resident_MiB). Two variants: "scene" (the composition above, saved as a package) and
// "recording" (the recording package exported as it is, the pictures as recorded, with its
// pointer). Each round's figures and the load average also go to standard error.
// VISTREL_EXPORT_BENCH_CAPTURE names ffmpeg's x11grab H.264 capture of the same screen activity as
// the recording (bench/make-export-recording.sh makes both at once): the "recording" rounds then
// also run a second bare pipeline, the ffmpeg tool decoding that capture and encoding it the same
// way, and give each export's pace and CPU a frame against it as well (capture_speed_ratio,
// capture_cpu_ratio; before_capture_…), counted a frame since the capture's frames are its own.

#include "document/CompositionDocument.h"
#include "export/VTLMovieExporter.h"
#include "model/CompositionEventTriggeredState.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionTextObject.h"
#include "objects/MouseVisualization.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/graphics/tiff/TiffCodec.h"
#include "platform/imaging/FilterRegistry.h"
#include "platform/media/MovieWriter.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionVistrelTrack.h"
#include "tracks/reader/VistrelRecording.h"

#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vtl;

namespace {

namespace fs = std::filesystem;

constexpr int areaWidth = 1920;
constexpr int areaHeight = 1080;
constexpr int frameRateKey = 30;

// Our whole export, for the baselines' ratios.
struct ExportFigures {
    double seconds = 0;
    double cpuSecondsPerFrame = 0;
    std::int64_t frames = 0;
};
ExportFigures exportFigures;

// CPU time (user and system) of this process's threads, or of its waited-for children.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The process's peak resident memory in MiB since the last reset (VmHWM), or -1.
double peakResidentMiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    double kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atof(line + 6);
    std::fclose(status);
    return kib < 0 ? -1 : kib / 1024.0;
}

// The process's resident memory in MiB now (VmRSS), or -1.
double residentMiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    double kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atof(line + 6);
    std::fclose(status);
    return kib < 0 ? -1 : kib / 1024.0;
}

// The machine's load average over the last minute: figures taken beside other work say so.
double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Starts the peak over at the present resident memory.
void resetPeakResident() {
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// A recording given from outside, or nothing.
const char* givenRecording() {
    const char* path = std::getenv("VISTREL_EXPORT_BENCH_RECORDING");
    return path && *path ? path : nullptr;
}

double recordingSeconds() {
    if (const char* given = givenRecording()) {
        static const double seconds = [&] {
            VistrelRecording recording(given);
            if (!recording.open()) {
                std::fprintf(stderr, "The recording %s cannot be opened.\n", given);
                std::abort();
            }
            return recording.duration();
        }();
        return seconds;
    }
    const char* text = std::getenv("VISTREL_EXPORT_BENCH_SECONDS");
    const double seconds = text ? std::atof(text) : 60.0;
    return seconds >= 1 ? seconds : 60.0;
}

QGuiApplication& exportBenchApplication() {
    static int argc = 1;
    static char name[] = "export_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    return app;
}

// Never destroyed: the exit handler that removes the folder runs after static objects are gone.
const fs::path& exportBenchFolder() {
    static const fs::path& folder = *[] {
        auto* made = new fs::path(fs::temp_directory_path() / ("export-bench-" + std::to_string(::getpid())));
        fs::create_directories(*made);
        std::atexit([] { fs::remove_all(exportBenchFolder()); });
        return made;
    }();
    return folder;
}

PropertyList exportBenchTimed(double time, PlistDictionary values) {
    values.set("time", PropertyList(time));
    return PropertyList(std::move(values));
}

PlistBytes exportBenchCursor() {
    TiffImage image{16, 24, std::vector<std::uint8_t>(16 * 24 * 4, 0)};
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 16 - y * 2 / 3; ++x)
            image.rgba[(std::size_t(y) * 16 + std::size_t(x)) * 4 + 3] = 255;
    auto bytes = encodeTiff(image);
    return bytes ? PlistBytes(bytes->begin(), bytes->end()) : PlistBytes();
}

// Clicks every 5 s and the pointer moving the whole time.
PropertyList exportBenchMouse(double seconds) {
    PlistArray events, positions;
    for (double time = 1.0; time < seconds; time += 5.0)
        events.push_back(exportBenchTimed(time, {{"point", PropertyList("{900, 500}")},
                                                 {"eventType", PropertyList(1)},
                                                 {"button", PropertyList(1)}}));
    for (double time = 0; time <= seconds; time += 0.1)
        positions.push_back(exportBenchTimed(
            time,
            {{"point", PropertyList(stringFromPoint(Point{700.0 + std::fmod(time, 10.0) * 50, 400.0}))}}));
    PlistArray cursors = {exportBenchTimed(
        0.0, {{"mouseTIFFData", PropertyList(exportBenchCursor())}, {"hotspot", PropertyList("{1, 1}")}})};
    return PropertyList(PlistDictionary{{"mouseVisible", PropertyList(true)},
                                        {"eventsVisible", PropertyList(true)},
                                        {"mousePositions", PropertyList(positions)},
                                        {"mouseEvents", PropertyList(events)},
                                        {"mouseCursorImages", PropertyList(cursors)}});
}

const fs::path& exportBenchPackage() {
    static const fs::path path = [] {
        if (const char* given = givenRecording()) return fs::path(given);
        const fs::path made = exportBenchFolder() / "bench.vistrelRecord";
        SyntheticRecordingSettings settings;
        settings.screen.width = areaWidth;
        settings.screen.height = areaHeight;
        settings.framesPerSecond = frameRateKey;
        settings.seconds = recordingSeconds();
        if (!writeSyntheticRecording(made.string(), settings)) std::abort();
        if (!exportBenchMouse(settings.seconds).writeToFile(made / "mouse", PropertyListFormat::Xml))
            std::abort();
        return made;
    }();
    return path;
}

// The recording on a 1080p canvas, zoomed in on each click, and a text over the whole length.
struct ExportScene {
    ExportScene()
        : media(exportBenchFolder() / "media") {
        exportBenchApplication();
        registerVisualObjectClasses();
        registerBuiltinFilters();
        CompositionVistrelTrack::registerClasses();
        container()->setCanvasSize(Size(areaWidth, areaHeight));
        auto entry = media.entryForResourceWithFileSystemPath(exportBenchPackage().string(), &document,
                                                              SharedMediaManager::ResourceCopy::None);
        track = makeModelObject<CompositionVistrelTrack>(container());
        track->setMediaEntry(entry);
        container()->addObject(track);
        track->setMouseVisualization(makeModelObject<MouseVisualization>());
        for (double time = 0.5; time + 2 < recordingSeconds(); time += 5.0)
            track->addNewTriggeredStateAtGlobalTimes(time, time + 2.6);
        auto text = makeModelObject<CompositionTextObject>(container());
        text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, recordingSeconds());
        container()->addObject(text);
        text->setText("A caption over the recording");
        text->setRect(Rect(200, 100, 900, 120), 0);
    }
    CompositionObjectsContainer* container() { return document.objectsContainer().get(); }

    CompositionDocument document;
    SharedMediaManager media;
    std::shared_ptr<CompositionVistrelTrack> track;
};

std::int64_t exportBenchFrames(ExportScene& scene) {
    return exportFrameCount(scene.container()->maximumVisibleTime(), frameRateKey);
}

const fs::path& exportBenchMovie() {
    static const fs::path path = exportBenchFolder() / "export.m4v";
    return path;
}

// One program run to its end: its wall time, CPU time (user and system) and peak resident memory.
struct ChildRun {
    bool succeeded = false;
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
    // The bench's own resident memory when the child started: the kernel carries the parent's peak
    // over into the child's, so a child's peak reads at least this (the rounds run before the
    // in-process export, and the bench gives back what it can before each child).
    double parentMiB = 0;
};

ChildRun runChild(const std::vector<std::string>& arguments) {
    malloc_trim(0);
    resetPeakResident();
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    run.parentMiB = residentMiB();
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

int exportRounds() {
    const char* text = std::getenv("VISTREL_EXPORT_BENCH_ROUNDS");
    const int rounds = text ? std::atoi(text) : 8;
    return rounds >= 1 ? rounds : 8;
}

// The scene above as a composition package, for the export tool.
const fs::path& exportBenchScenePackage() {
    static const fs::path path = [] {
        const fs::path made = exportBenchFolder() / "scene.vistrelcomposition";
        ExportScene scene;
        if (!scene.document.writeSafelyToURL(made.string(), PackageIcon::Skip)) std::abort();
        scene.document.tearDown();
        return made;
    }();
    return path;
}

struct Spread {
    double median = 0, minimum = 0, maximum = 0;
};
Spread spreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

enum class RoundsVariant { Scene, Recording };

// The export tool of another build (the build before a change) to run in the rounds beside this
// build's, or nothing.
const char* baselineExportTool() {
    const char* path = std::getenv("VISTREL_EXPORT_BENCH_BASELINE_TOOL");
    return path && *path ? path : nullptr;
}

// The x11grab capture of the recording's activity, or nothing.
const char* givenCapture() {
    const char* path = std::getenv("VISTREL_EXPORT_BENCH_CAPTURE");
    return path && *path ? path : nullptr;
}

// The video frames a movie holds, counted by ffprobe; 0 when it cannot tell.
double movieFrameCount(const std::string& path) {
    const std::string command = "ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                                "stream=nb_read_packets -of csv=p=0 '" +
                                path + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[128];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return std::atof(out.c_str());
}

// One program of the rounds: its command and its figures, round by round. A bare pipeline's
// frames may not be the exports' (a capture's own); paces and CPU are compared a frame.
struct RoundsSide {
    std::string name;
    std::vector<std::string> command;
    double frames = 0;
    bool bare = false;
    std::vector<double> seconds, cpuSeconds, peakMiB;
};

// A program's pace and CPU time a frame against a bare pipeline's in the same round.
double paceRatio(const RoundsSide& side, const ChildRun& run, const RoundsSide& bare,
                 const ChildRun& bareRun) {
    return (side.frames / run.seconds) / (bare.frames / bareRun.seconds);
}
double cpuRatio(const RoundsSide& side, const ChildRun& run, const RoundsSide& bare,
                const ChildRun& bareRun) {
    return (run.cpuSeconds / side.frames) / (bareRun.cpuSeconds / bare.frames);
}

// Rounds of this build's export tool, the baseline build's when given, and the ffmpeg tool
// decoding the movie this build's export wrote and encoding it with libx264 veryfast, each in a
// process of its own (its CPU time is its process tree's), so each round has its own peak memory.
// The order turns every round. Goals: the export at the ffmpeg tool's pace or faster, with at most
// 1.1 times its CPU time a frame.
void BM_ExportRounds(benchmark::State& state, RoundsVariant variant) {
    const std::string input =
        variant == RoundsVariant::Scene ? exportBenchScenePackage().string() : exportBenchPackage().string();
    const std::string movie = (exportBenchFolder() / "round.m4v").string();
    const double frames = double(std::llround(recordingSeconds() * frameRateKey));
    std::vector<RoundsSide> sides;
    sides.push_back(
        {"export", {VISTREL_EXPORT_TOOL, input, movie, "--fps", std::to_string(frameRateKey)}, frames});
    if (const char* before = baselineExportTool())
        sides.push_back({"before",
                         {before, input, (exportBenchFolder() / "round-before.m4v").string(), "--fps",
                          std::to_string(frameRateKey)},
                         frames});
    auto bareCommand = [](const std::string& from) {
        return std::vector<std::string>{"ffmpeg", "-v",       "error",   "-nostdin", "-y",       "-i",
                                        from,     "-c:v",     "libx264", "-preset",  "veryfast", "-crf",
                                        "23",     "-pix_fmt", "yuv420p", "-f",       "null",     "-"};
    };
    const std::size_t exports = sides.size();
    sides.push_back({"ffmpeg", bareCommand(movie), frames, true});
    if (const char* capture = givenCapture(); capture && variant == RoundsVariant::Recording) {
        const double captured = movieFrameCount(capture);
        if (captured <= 0) {
            state.SkipWithError("The capture's frames cannot be counted.");
            return;
        }
        sides.push_back({"capture", bareCommand(capture), captured, true});
    }
    const std::size_t ffmpeg = exports;
    double benchResident = 0;
    for (auto _ : state) {
        // Unmeasured: the movie the ffmpeg tool reads, and every program's files in the page cache.
        fs::remove(movie);
        for (std::size_t i = 0; i < ffmpeg; ++i)
            if (!runChild(sides[i].command).succeeded) {
                state.SkipWithError(("The " + sides[i].name + " export tool failed.").c_str());
                return;
            }
        for (int round = 0; round < exportRounds(); ++round) {
            std::vector<ChildRun> runs(sides.size());
            for (std::size_t k = 0; k < sides.size(); ++k) {
                const std::size_t i = (std::size_t(round) + k) % sides.size();
                runs[i] = runChild(sides[i].command);
                if (!runs[i].succeeded) {
                    state.SkipWithError(("The " + sides[i].name + " run failed.").c_str());
                    return;
                }
                benchResident = std::max(benchResident, runs[i].parentMiB);
            }
            std::string line = "round " + std::to_string(round + 1) + ":";
            for (std::size_t i = 0; i < sides.size(); ++i) {
                sides[i].seconds.push_back(runs[i].seconds);
                sides[i].cpuSeconds.push_back(runs[i].cpuSeconds);
                sides[i].peakMiB.push_back(runs[i].peakMiB);
                char figures[160];
                std::snprintf(figures, sizeof figures, " %s %.2f s, %.2f s CPU, %.0f MiB",
                              sides[i].name.c_str(), runs[i].seconds, runs[i].cpuSeconds, runs[i].peakMiB);
                line += figures;
                if (sides[i].bare) continue;
                for (std::size_t b = exports; b < sides.size(); ++b) {
                    std::snprintf(figures, sizeof figures, " (pace %.2fx, CPU %.2fx against %s)",
                                  paceRatio(sides[i], runs[i], sides[b], runs[b]),
                                  cpuRatio(sides[i], runs[i], sides[b], runs[b]), sides[b].name.c_str());
                    line += figures;
                }
                line += ";";
            }
            std::fprintf(stderr, "%s load %.1f\n", line.c_str(), loadAverage());
        }
    }
    auto report = [&](const std::string& name, const std::vector<double>& values) {
        const Spread spread = spreadOf(values);
        state.counters[name] = spread.median;
        state.counters[name + "_min"] = spread.minimum;
        state.counters[name + "_max"] = spread.maximum;
    };
    const RoundsSide& base = sides[ffmpeg];
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const RoundsSide& side = sides[i];
        // "export": this build; "before": the baseline build.
        const std::string prefix = i == 0 ? "" : side.name + "_";
        if (!side.bare) {
            for (std::size_t b = exports; b < sides.size(); ++b) {
                // Against the export's own movie decoded: the plain names the earlier rounds had.
                const std::string against = b == ffmpeg ? "" : sides[b].name + "_";
                std::vector<double> pace, cpu;
                for (std::size_t r = 0; r < side.seconds.size(); ++r) {
                    const ChildRun run{true, side.seconds[r], side.cpuSeconds[r]};
                    const ChildRun bareRun{true, sides[b].seconds[r], sides[b].cpuSeconds[r]};
                    pace.push_back(paceRatio(side, run, sides[b], bareRun));
                    cpu.push_back(cpuRatio(side, run, sides[b], bareRun));
                }
                report(prefix + against + "speed_ratio", pace);
                report(prefix + against + "cpu_ratio", cpu);
                state.counters[prefix + against + "rounds_at_pace"] =
                    double(std::count_if(pace.begin(), pace.end(), [](double v) { return v >= 1.0; }));
            }
        }
        std::vector<double> fps, cpuMs;
        for (std::size_t r = 0; r < side.seconds.size(); ++r) {
            fps.push_back(side.frames / side.seconds[r]);
            cpuMs.push_back(side.cpuSeconds[r] / side.frames * 1000);
        }
        const std::string label = i == ffmpeg ? "baseline" : side.name;
        state.counters[label + "_fps"] = spreadOf(fps).median;
        report(label + "_cpu_ms_per_frame", cpuMs);
        state.counters[label + "_peak_MiB"] = spreadOf(side.peakMiB).median;
    }
    state.counters["rounds"] = double(base.seconds.size());
    // No peak above reads below this.
    state.counters["bench_resident_MiB"] = benchResident;
}
BENCHMARK_CAPTURE(BM_ExportRounds, scene, RoundsVariant::Scene)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ExportRounds, recording, RoundsVariant::Recording)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// The whole export: rendering, conversion, encoding and writing, the frames after n rendered while
// n is encoded.
void BM_ExportRecordingToH264(benchmark::State& state) {
    ExportScene scene;
    const std::int64_t frames = exportBenchFrames(scene);
    const double residentBefore = peakResidentMiB();
    resetPeakResident();
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        VTLMovieExporter exporter(scene.document.objectsContainer());
        exporter.setExportPath(exportBenchMovie().string());
        exporter.setFrameRate(frameRateKey);
        if (!exporter.startExport()) {
            state.SkipWithError("The export did not start.");
            return;
        }
        const Status done = exporter.waitUntilFinished();
        if (!done) {
            state.SkipWithError(done.error().c_str());
            return;
        }
    }
    const std::int64_t written = frames * std::int64_t(state.iterations());
    exportFigures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    exportFigures.frames = written;
    exportFigures.cpuSecondsPerFrame = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / double(written);
    state.counters["fps"] = benchmark::Counter(double(written), benchmark::Counter::kIsRate);
    state.counters["s_per_frame"] =
        benchmark::Counter(double(written), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cpu_ms_per_frame"] = exportFigures.cpuSecondsPerFrame * 1000;
    state.counters["frames"] = double(frames);
    // The export's peak of the process's resident memory, and what the process held before it.
    state.counters["peak_MiB"] = peakResidentMiB();
    state.counters["before_MiB"] = residentBefore;
}
BENCHMARK(BM_ExportRecordingToH264)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The baseline: ffmpeg decoding the exported movie and encoding the same frames with libx264
// veryfast, to nowhere.
void BM_FfmpegDecodeAndVeryfastEncode(benchmark::State& state) {
    if (!fs::exists(exportBenchMovie())) {
        state.SkipWithError("The export benchmark has to run first.");
        return;
    }
    std::int64_t frames = 0;
    {
        ExportScene scene;
        frames = exportBenchFrames(scene);
    }
    const std::string command = "ffmpeg -v error -nostdin -y -i '" + exportBenchMovie().string() +
                                "' -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -f null -";
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed.");
            return;
        }
    const std::int64_t written = frames * std::int64_t(state.iterations());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuPerFrame = (cpuSeconds(RUSAGE_CHILDREN) - cpuBefore) / double(written);
    state.counters["fps"] = benchmark::Counter(double(written), benchmark::Counter::kIsRate);
    state.counters["s_per_frame"] =
        benchmark::Counter(double(written), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cpu_ms_per_frame"] = cpuPerFrame * 1000;
    if (exportFigures.frames > 0) {
        // Goals: the export at this pace or faster, with at most 1.1 times its CPU a frame.
        state.counters["export_speed_ratio"] =
            (double(exportFigures.frames) / exportFigures.seconds) / (double(written) / seconds);
        state.counters["export_cpu_ratio"] = exportFigures.cpuSecondsPerFrame / cpuPerFrame;
    }
}
BENCHMARK(BM_FfmpegDecodeAndVeryfastEncode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

double meltSeconds() {
    const char* text = std::getenv("VISTREL_EXPORT_BENCH_MELT_SECONDS");
    const double seconds = text ? std::atof(text) : 10.0;
    return seconds >= 1 ? std::min(seconds, recordingSeconds()) : 10.0;
}

// The other baseline: melt zooming into the exported movie (the zoom animated over its first
// 2.5 s, then held) under a text, encoded with libx264 veryfast as ours is.
void BM_MeltZoomTextAndVeryfastEncode(benchmark::State& state) {
    if (!fs::exists(exportBenchMovie())) {
        state.SkipWithError("The export benchmark has to run first.");
        return;
    }
    if (std::system("command -v melt >/dev/null 2>&1") != 0) {
        state.SkipWithError("melt is not installed.");
        return;
    }
    const std::int64_t frames = std::int64_t(std::llround(meltSeconds() * frameRateKey));
    const fs::path cut = exportBenchFolder() / "melt-source.m4v";
    if (std::system(("ffmpeg -v error -nostdin -y -i '" + exportBenchMovie().string() + "' -t " +
                     std::to_string(meltSeconds()) + " -c copy '" + cut.string() + "'")
                        .c_str()) != 0) {
        state.SkipWithError("The movie for melt cannot be cut.");
        return;
    }
    const std::string command =
        "QT_QPA_PLATFORM=offscreen melt -quiet '" + cut.string() +
        "' -filter affine 'transition.rect=0=0 0 1920 1080;75=-480 -270 2880 1620' "
        "-filter dynamictext 'argument=A caption over the recording' -consumer 'avformat:" +
        (exportBenchFolder() / "melt.mp4").string() +
        "' vcodec=libx264 preset=veryfast crf=23 an=1 real_time=-2 >/dev/null 2>&1";
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("melt failed.");
            return;
        }
    const std::int64_t written = frames * std::int64_t(state.iterations());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["fps"] = benchmark::Counter(double(written), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = (cpuSeconds(RUSAGE_CHILDREN) - cpuBefore) / double(written) * 1000;
    state.counters["frames"] = double(frames);
    // Goal: the export 4 times as fast or more.
    if (exportFigures.frames > 0)
        state.counters["export_speed_ratio"] =
            (double(exportFigures.frames) / exportFigures.seconds) / (double(written) / seconds);
}
BENCHMARK(BM_MeltZoomTextAndVeryfastEncode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Stage: the offscreen generator alone, frames in export order (decode, zoom, pointer, text,
// compositing, read-back into BGRX frames).
void BM_StageRender(benchmark::State& state) {
    ExportScene scene;
    VTLObjectsContainerImageGenerator generator(Size(areaWidth, areaHeight), 1, nullptr,
                                                GeneratorAlpha::Without);
    generator.setObjectsContainer(scene.document.objectsContainer());
    scene.track->beginExport();
    std::int64_t n = 0;
    const std::int64_t frames = exportBenchFrames(scene);
    for (auto _ : state) {
        auto frame =
            generator.imageFromObjectsContainer(*scene.container(), double(n) / frameRateKey, false, true);
        if (!frame) {
            state.SkipWithError(frame.error().c_str());
            break;
        }
        n = (n + 1) % frames;
    }
    scene.track->endExport();
    state.counters["s_per_frame"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StageRender)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// Stage: conversion to 4:2:0 and libx264 veryfast encoding of rendered frames, with the muxer.
void BM_StageEncode(benchmark::State& state) {
    ExportScene scene;
    VTLObjectsContainerImageGenerator generator(Size(areaWidth, areaHeight), 1, nullptr,
                                                GeneratorAlpha::Without);
    generator.setObjectsContainer(scene.document.objectsContainer());
    scene.track->beginExport();
    std::vector<RenderedFrame> rendered;
    for (int i = 0; i < 30; ++i) {
        auto frame = generator.imageFromObjectsContainer(*scene.container(), 1.0 + i / 3.0, false, true);
        if (!frame) {
            state.SkipWithError(frame.error().c_str());
            return;
        }
        // A copy: the generator's pool keeps only a few frames.
        RenderedFrame copy = *frame;
        copy.pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[frame->bytesPerRow * areaHeight]);
        std::memcpy(copy.pixels.get(), frame->pixels.get(), frame->bytesPerRow * areaHeight);
        rendered.push_back(copy);
    }
    scene.track->endExport();
    auto writer = MovieWriter::create((exportBenchFolder() / "encode.m4v").string());
    VideoTrackSettings video;
    video.widthPixels = areaWidth;
    video.heightPixels = areaHeight;
    video.frameRateNumerator = frameRateKey;
    if (!writer || !writer.value()->addVideoTrack(video) || !writer.value()->start()) {
        state.SkipWithError("The writer cannot start.");
        return;
    }
    std::int64_t n = 0;
    for (auto _ : state) {
        const RenderedFrame& frame = rendered[std::size_t(n % 30)];
        if (!writer.value()->appendVideoFrame(0, frame.pixels.get(), frame.bytesPerRow,
                                              MediaTime{n, frameRateKey})) {
            state.SkipWithError("A frame cannot be encoded.");
            break;
        }
        ++n;
    }
    if (!writer.value()->finish()) state.SkipWithError("The movie cannot be finished.");
    state.counters["s_per_frame"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StageEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

} // namespace
