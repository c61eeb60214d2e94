// The screen recorder beside ffmpeg's x11grab → libx264 ultrafast on one thread, both measured in
// the same run on the same X activity (x_activity_generator, a process of its own), and random
// access in a recording beside libavcodec seeking in an H.264 encoding of the same frames.
//
// For the screen activity (ScreenActivity.h: a text pane scrolling a distinct line per frame, a
// square moving over a plain pane, a ticking clock, pointer moves and clicks; or with --activity
// the desktop activity of DesktopActivity.h, the bars activity of BarsActivity.h, whose text pane
// holds lines of solid bars, the web activity of WebActivity.h (a page of paragraphs and
// photographs scrolled by flicks), the repeating activities of RepeatingActivity.h (repeat16, repeat40,
// repeat96, repeat144, repeat200), whose text pane repeats with that period in rows, a terminal
// scrolling under a dragged window, the older UI and the full-screen activities) at 30 and 60 frames
// per second it prints the frames kept of frame rate × duration, the bytes per recorded second, where the
// bytes go, every decoded frame's PSNR against the step the activity drew, and the CPU seconds per recorded
// second: the recorder's (or ffmpeg's) own plus the X server's share over an idle baseline, which is the X
// server's CPU while the activity runs without any recording. Beside x264 it gives the ratios of bytes,
// of CPU and of frames kept; for the scripted activities also the share of the block frames showing a
// scroll of the text pane whose scroll was found (sent as moved blocks). Then it records 60 s of UI activity
// at 30 fps, encodes the same frames as H.264 with a key frame every 30 frames, and times 50 random frames in
// each (median and worst, decoders on all threads).
//
// Needs an X display of at least 1920 x 1080 (DISPLAY), such as the test command's Xvfb, the
// ffmpeg and ffprobe programs, and a local X server whose process it can find to read its CPU.
//   recorder_comparison_bench [--seconds S] [--rounds N] [--access-seconds S] [--only record|access]
//                             [--activity screen|desktop|bars|web|repeatP|terminal|ui|full]... [--fps
//                             30|60]...
//   (P is one of the periods 16, 40, 96, 144, 200)

#include "BarsActivity.h"
#include "BenchCoordinator.h"
#include "DesktopActivity.h"
#include "RepeatingActivity.h"
#include "ScreenActivity.h"
#include "WebActivity.h"
#include "platform/capture/Screens.h"
#include "platform/capture/X11CoordinateSpace.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaImageGenerator.h"
#include "platform/media/MovieWriter.h"
#include "recorder/VTL3RecordEndcodeQueue.h"
#include "recorder/VTL3RecordImageGrabber.h"
#include "recorder/format/RecordingFormat.h"
#include "tracks/reader/VistrelRecording.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef VISTREL_X_ACTIVITY
#error "VISTREL_X_ACTIVITY names the activity generator"
#endif

namespace {

using namespace vtl;
using bench::BenchCoordinator;
using Clock = std::chrono::steady_clock;

// CPU seconds (user + system) of a process from /proc; -1 when it cannot be read.
double otherProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name start with the state (field 3); utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The X server's process: the one holding the listening socket of DISPLAY's number.
pid_t findXServer() {
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':') return -1;
    const std::string number = std::to_string(std::atoi(display + 1));
    const std::string socketPath = "/tmp/.X11-unix/X" + number;
    std::vector<std::string> inodes;
    std::ifstream unixSockets("/proc/net/unix");
    std::string line;
    std::getline(unixSockets, line);
    while (std::getline(unixSockets, line)) {
        std::istringstream fields(line);
        std::string num, ref, protocol, flags, type, state, inode, path;
        fields >> num >> ref >> protocol >> flags >> type >> state >> inode >> path;
        if (path == socketPath || path == "@" + socketPath) inodes.push_back("socket:[" + inode + "]");
    }
    DIR* proc = opendir("/proc");
    if (!proc) return -1;
    pid_t found = -1;
    while (dirent* entry = readdir(proc)) {
        if (found > 0) break;
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        const std::string fdFolder = std::string("/proc/") + entry->d_name + "/fd";
        DIR* fds = opendir(fdFolder.c_str());
        if (!fds) continue;
        while (dirent* fd = readdir(fds)) {
            char target[128] = {};
            const std::string link = fdFolder + "/" + fd->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
            if (std::find(inodes.begin(), inodes.end(), target) != inodes.end()) {
                found = static_cast<pid_t>(std::atoi(entry->d_name));
                break;
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return found;
}

// The activity generator, running until it is stopped.
class Activity {
public:
    Activity(const char* kind, double seconds, int rate, std::string reportPath = {})
        : reportPath_(std::move(reportPath)) {
        const std::string duration = std::to_string(seconds);
        // The screen activity takes the rate, a repeating one ("repeat144") its period.
        const bool repeat = std::strncmp(kind, "repeat", 6) == 0;
        const std::string extra = repeat ? std::string(kind + 6) : std::to_string(rate);
        const bool hasExtra = repeat || std::strcmp(kind, "screen") == 0;
        if (!reportPath_.empty()) std::filesystem::remove(reportPath_);
        pid_ = fork();
        if (pid_ == 0) {
            if (!reportPath_.empty()) setenv("VISTREL_ACTIVITY_REPORT", reportPath_.c_str(), 1);
            execl(VISTREL_X_ACTIVITY, VISTREL_X_ACTIVITY, repeat ? "repeat" : kind, duration.c_str(),
                  hasExtra ? extra.c_str() : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Let it draw its first picture before anything is measured.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
    ~Activity() { stop(); }
    // Stops it and answers its report: the steps it drew and how many of them came late.
    std::string stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (reportPath_.empty()) return {};
        std::ifstream in(reportPath_);
        int steps = 0, late = 0;
        if (!(in >> steps >> late)) return "the activity wrote no report";
        return "the activity drew " + std::to_string(steps) + " steps, " + std::to_string(late) +
               " of them more than half a step late";
    }

private:
    std::string reportPath_;
    pid_t pid_ = -1;
};

struct Measure {
    double framesKept = 0; // share of frame rate × duration
    double bytesPerSecond = 0;
    double ownCpuPerSecond = 0;
    double xCpuPerSecond = 0; // over the idle baseline
    std::string error;
    std::string notes;
};

double xCpuRate(pid_t xServer, double seconds, const std::function<void()>& during) {
    const double before = otherProcessCpuSeconds(xServer);
    during();
    return (otherProcessCpuSeconds(xServer) - before) / seconds;
}

// Per frame of a package: whether it is a key frame and whether it has moved blocks.
struct FrameKinds {
    std::vector<bool> key, moved;
    std::vector<double> seconds; // frame times; the stop record's last
};

FrameKinds frameKindsOf(const std::string& package) {
    auto readAll = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    };
    const auto meta = readAll(package + "/vtlmeta");
    const auto directory = readAll(package + "/vtldirectory");
    FrameKinds kinds;
    for (std::size_t offset = 0; offset + directoryEntrySizeBytes <= directory.size();
         offset += directoryEntrySizeBytes) {
        auto entry = parseDirectoryEntry(std::span(directory).subspan(offset));
        if (!entry || entry->metaOffsetBytes >= meta.size()) break;
        FrameMetaRecord record;
        if (!parseFrameMetaRecord(std::span(meta).subspan(entry->metaOffsetBytes), record)) break;
        kinds.seconds.push_back(ticksToSeconds(entry->time));
        kinds.key.push_back(record.isKeyFrame());
        kinds.moved.push_back(!record.movedRects.empty());
    }
    return kinds;
}

Measure recordWithRecorder(const ScreenDescription& screen, int fps, double seconds, pid_t xServer,
                           double xBaseline, const std::string& packagePath,
                           std::uint64_t* framesOut = nullptr) {
    Measure m;
    std::filesystem::remove_all(packagePath);
    std::filesystem::create_directories(packagePath);
    const Rect areaX11(screen.x11Frame.minX(), screen.x11Frame.minY(), 1920, 1080);
    BenchCoordinator coordinator(screen.displayID, X11CoordinateSpace(screen.x11Frame).fromX11(areaX11),
                                 packagePath);
    EncodeQueueSettings settings;
    settings.frameRate = std::uint32_t(fps);
    settings.areaWidthPixels = 1920;
    settings.areaHeightPixels = 1080;
    VTL3RecordEndcodeQueue queue(settings);
    if (Status prepared = queue.prepareForRecording(packagePath); !prepared) {
        m.error = prepared.error();
        return m;
    }
    auto created = VTL3RecordImageGrabber::create(std::uint64_t(fps), RecordMode::FullScreen, queue,
                                                  coordinator, RecordQuality::High);
    if (!created) {
        m.error = created.error();
        return m;
    }
    auto grabber = std::move(created).value();
    const double cpuBefore = bench::processCpuSeconds();
    const double xRate = xCpuRate(xServer, seconds, [&] {
        grabber->startProcessQueue();
        grabber->setWriteToMovie();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        grabber->stopRecord();
    });
    grabber->finalizeRecord();
    const double cpu = bench::processCpuSeconds() - cpuBefore;
    const auto stats = grabber->statistics();
    m.framesKept = double(stats.kept) / (double(fps) * seconds);
    m.bytesPerSecond = double(queue.bytesWrittenSoFar()) / seconds;
    m.ownCpuPerSecond = cpu / seconds;
    m.xCpuPerSecond = xRate - xBaseline;
    if (framesOut) *framesOut = stats.kept;
    // Where the ticks without a frame lie: between frames, or before the first and after the last.
    const FrameKinds kinds = frameKindsOf(packagePath);
    std::uint64_t inside = 0;
    for (std::size_t k = 1; k + 1 < kinds.seconds.size(); ++k)
        inside +=
            std::uint64_t(std::max(0L, std::lround((kinds.seconds[k] - kinds.seconds[k - 1]) * fps) - 1));
    const double expected = double(fps) * seconds;
    const double atEnds = expected - double(stats.kept) - double(inside);
    m.notes = "updates " + std::to_string(stats.delivered) + ", dropped " + std::to_string(stats.dropped) +
              ", skipped " + std::to_string(stats.skipped) + ", key frames " +
              std::to_string(stats.keyFrames) + ", ticks missed " + std::to_string(stats.pacing.missedTicks) +
              ", retimed " + std::to_string(stats.pacing.retimings) + ", ticks without a frame " +
              std::to_string(inside) + " between frames and " + std::to_string(std::lround(atEnds)) +
              " at the ends; block frames' pixels: changed " + std::to_string(stats.changedPixels / 1000) +
              "k, around changes " + std::to_string(stats.aroundChangesPixels / 1000) + "k, moved " +
              std::to_string(stats.movedPixels / 1000) + "k";
    return m;
}

// Every frame of a recording of the screen activity decoded and compared with the step it shows,
// which the activity's own script replays in memory.
struct PictureCheck {
    std::uint64_t frames = 0;
    double minimumPsnr = 0;
    double meanPsnr = 0;
    std::uint64_t below40 = 0;
    std::uint64_t worstFrame = 0;
    std::uint64_t stepsSkipped = 0;  // steps drawn between two frames' steps that no frame shows
    std::uint64_t stepsRepeated = 0; // frames that show the same step as the frame before
    std::uint64_t scrollFrames = 0;  // block frames that show a scroll of the text pane
    std::uint64_t scrollsFound = 0;  // of them, those with moved blocks
    std::string error;
};

double psnrOf(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c) {
            const int d = int(a[i + c]) - int(b[i + c]);
            sum += std::uint64_t(d * d);
        }
    if (sum == 0) return 99.0;
    const double mse = double(sum) / (double(a.size() / 4) * 3.0);
    return std::min(99.0, 10.0 * std::log10(255.0 * 255.0 / mse));
}

// Pictures of the activity's steps, made in order; a few recent ones are kept.
template <class Script> class ActivityReplay {
public:
    // Recent steps kept, enough for the search of a frame and the step the frame before showed.
    static constexpr int keptSteps = 32;
    explicit ActivityReplay(int rate)
        : rate_(rate) {
        restart();
    }
    const std::vector<std::uint8_t>& at(int step) {
        if (step < first()) restart();
        while (current_ < step) {
            script_.drawStep(canvas_, ++current_);
            kept_.emplace_back(current_, canvas_.pixels());
            if (kept_.size() > std::size_t(keptSteps)) kept_.pop_front();
        }
        for (const auto& [k, pixels] : kept_)
            if (k == step) return pixels;
        return canvas_.pixels();
    }

private:
    int first() const { return kept_.empty() ? current_ : kept_.front().first; }
    void restart() {
        canvas_ = bench::MemoryCanvas();
        script_ = Script(rate_);
        script_.drawOpening(canvas_);
        current_ = 0;
        kept_.clear();
        kept_.emplace_back(0, canvas_.pixels());
    }
    int rate_;
    bench::MemoryCanvas canvas_;
    Script script_{1};
    int current_ = 0;
    std::deque<std::pair<int, std::vector<std::uint8_t>>> kept_;
};

// `rate` is the recording's frames per second; the script has a step rate of its own.
template <class Script> PictureCheck checkPictures(const std::string& package, int rate, double seconds) {
    PictureCheck check;
    auto recording = std::make_shared<VistrelRecording>(package);
    auto made = recording->makeDecompressionInfo();
    if (!made) {
        check.error = made.error();
        return check;
    }
    DecompressionInfo& info = **made;
    const std::uint64_t frames = recording->numberOfFrames() - 1; // the stop frame repeats the last
    ActivityReplay<Script> replay(rate);
    const FrameKinds kinds = frameKindsOf(package);
    const int stepRate = Script(rate).stepsPerSecond();
    const int stepsPerFrame = std::max(1, stepRate / rate);
    int firstStep = 0, previousStep = 0;
    double psnrSum = 0;
    check.minimumPsnr = 99;
    for (std::uint64_t k = 0; k < frames; ++k) {
        if (!info.decompressFrame(k)) {
            check.error = "frame " + std::to_string(k) + " does not decode: " + info.lastError();
            break;
        }
        const std::vector<std::uint8_t> picture = info.frameBytes();
        double best = -1;
        if (k == 0) {
            // The activity started before the recording: find the step the first frame shows.
            const int last = int((seconds + 3) * stepRate);
            for (int step = 0; step <= last; ++step) {
                const double p = psnrOf(picture, replay.at(step));
                if (p > best) {
                    best = p;
                    firstStep = step;
                }
            }
        } else {
            const int expected =
                firstStep +
                int(std::lround((recording->timeOfFrame(k) - recording->timeOfFrame(0)) / 600.0 * stepRate));
            int shown = expected;
            // The activity may draw steps late, more of them on a busy machine; it never goes back.
            for (int step =
                     std::max(previousStep, expected - ActivityReplay<Script>::keptSteps + 2 * stepsPerFrame);
                 step <= expected + 2 * stepsPerFrame; ++step) {
                const double p = psnrOf(picture, replay.at(step));
                if (p > best) {
                    best = p;
                    shown = step;
                }
            }
            if (shown > previousStep + stepsPerFrame)
                check.stepsSkipped += std::uint64_t(shown - previousStep - stepsPerFrame);
            bool scrolled = false;
            for (int step = previousStep + 1; step <= shown; ++step)
                scrolled = scrolled || Script::scrollsAt(step);
            if (scrolled && k < kinds.key.size() && !kinds.key[k]) {
                ++check.scrollFrames;
                if (kinds.moved[k]) ++check.scrollsFound;
            }
            if (shown == previousStep) ++check.stepsRepeated;
            previousStep = shown;
        }
        if (k == 0) previousStep = firstStep;
        ++check.frames;
        psnrSum += best;
        if (best < check.minimumPsnr) {
            check.minimumPsnr = best;
            check.worstFrame = k;
        }
        if (best < 40) ++check.below40;
    }
    check.meanPsnr = check.frames ? psnrSum / double(check.frames) : 0;
    info.release();
    return check;
}

// The picture check of a scripted activity; none for the others.
std::optional<PictureCheck> checkScripted(const std::string& kind, const std::string& package, int rate,
                                          double seconds) {
    if (kind == "screen") return checkPictures<bench::ScreenActivityScript>(package, rate, seconds);
    if (kind == "desktop") return checkPictures<bench::DesktopActivityScript>(package, rate, seconds);
    if (kind == "bars") return checkPictures<bench::BarsActivityScript>(package, rate, seconds);
    if (kind == "web") return checkPictures<bench::WebActivityScript>(package, rate, seconds);
    if (kind == "repeat16") return checkPictures<bench::RepeatingActivityScript<16>>(package, rate, seconds);
    if (kind == "repeat40") return checkPictures<bench::RepeatingActivityScript<40>>(package, rate, seconds);
    if (kind == "repeat96") return checkPictures<bench::RepeatingActivityScript<96>>(package, rate, seconds);
    if (kind == "repeat144")
        return checkPictures<bench::RepeatingActivityScript<144>>(package, rate, seconds);
    if (kind == "repeat200")
        return checkPictures<bench::RepeatingActivityScript<200>>(package, rate, seconds);
    return std::nullopt;
}

// Where the bytes of a recording go: key frames, and the changed blocks of the other frames by
// the part of the activity they lie in.
std::string byteBreakdown(const std::string& package) {
    auto readAll = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    };
    const auto meta = readAll(package + "/vtlmeta");
    const auto directory = readAll(package + "/vtldirectory");
    double keyBytes = 0, movedFrames = 0, frames = 0, keys = 0;
    double region[4] = {}; // text pane, square pane, status bar, elsewhere
    double rects = 0;
    std::vector<std::pair<double, std::string>> largest;
    for (std::size_t offset = 0; offset + directoryEntrySizeBytes <= directory.size();
         offset += directoryEntrySizeBytes) {
        auto entry = parseDirectoryEntry(std::span(directory).subspan(offset));
        if (!entry || entry->metaOffsetBytes >= meta.size()) break;
        FrameMetaRecord record;
        if (!parseFrameMetaRecord(std::span(meta).subspan(entry->metaOffsetBytes), record)) break;
        ++frames;
        if (record.isKeyFrame()) {
            ++keys;
            keyBytes += double(record.dataSizeBytes);
        } else {
            if (!record.movedRects.empty()) ++movedFrames;
            for (const ChangedRectRecord& r : record.changedRects) {
                const double cx = double(r.x) + double(r.width) / 2, cy = double(r.y) + double(r.height) / 2;
                const int where = cy >= 1048 ? 2 : cx < 960 && cy >= 40 ? 0 : cx >= 970 && cy < 710 ? 1 : 3;
                region[where] += double(r.jpegSizeBytes);
                ++rects;
            }
        }
        largest.emplace_back(double(record.dataSizeBytes),
                             std::string(record.isKeyFrame() ? "key" : "block") + " frame " +
                                 std::to_string(record.frameIndex) + " (" +
                                 std::to_string(record.movedRects.size()) + " moved, " +
                                 std::to_string(record.changedRects.size()) + " changed)");
    }
    const double total = keyBytes + region[0] + region[1] + region[2] + region[3];
    if (total <= 0) return "no frame data";
    char line[512];
    std::snprintf(
        line, sizeof line,
        "bytes: key frames %.0f%% (%.0f of %.0f frames), changed blocks %.0f%% (%.0f blocks; text pane "
        "%.0f%%, square pane %.0f%%, status bar %.0f%%, elsewhere %.0f%%); %.0f frames with moved blocks",
        100 * keyBytes / total, keys, frames, 100 * (total - keyBytes) / total, rects,
        100 * region[0] / total, 100 * region[1] / total, 100 * region[2] / total, 100 * region[3] / total,
        movedFrames);
    std::sort(largest.begin(), largest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string out = line;
    out += "\n      largest:";
    for (std::size_t i = 0; i < std::min<std::size_t>(3, largest.size()); ++i)
        out += " " + largest[i].second + " " + std::to_string(int(largest[i].first / 1000)) + " kB;";
    return out;
}

std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

Measure recordWithFfmpeg(int fps, double seconds, pid_t xServer, double xBaseline,
                         const std::string& folder) {
    Measure m;
    const std::string output = folder + "/x11grab.mkv";
    std::filesystem::remove(output);
    const std::string display = std::string(std::getenv("DISPLAY")) + "+0,0";
    const std::string rate = std::to_string(fps);
    const std::string duration = std::to_string(seconds);
    rusage usage{};
    int status = 0;
    const double xRate = xCpuRate(xServer, seconds, [&] {
        const pid_t child = fork();
        if (child == 0) {
            execlp("ffmpeg", "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "x11grab",
                   "-draw_mouse", "0", "-framerate", rate.c_str(), "-video_size", "1920x1080", "-i",
                   display.c_str(), "-t", duration.c_str(), "-c:v", "libx264", "-preset", "ultrafast", "-crf",
                   "23", "-threads", "1", "-fps_mode", "passthrough", "-y", output.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        wait4(child, &status, 0, &usage);
    });
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        m.error = "ffmpeg failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        return m;
    }
    auto seconds_ = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const std::string frames = runCommand("ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                                          "stream=nb_read_packets -of csv=p=0 '" +
                                          output + "'");
    m.framesKept = std::atof(frames.c_str()) / (double(fps) * seconds);
    m.bytesPerSecond = double(std::filesystem::file_size(output)) / seconds;
    m.ownCpuPerSecond = (seconds_(usage.ru_utime) + seconds_(usage.ru_stime)) / seconds;
    m.xCpuPerSecond = xRate - xBaseline;
    return m;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

void runRecordingComparison(const ScreenDescription& screen, double seconds, int rounds, pid_t xServer,
                            const std::string& folder, const std::vector<std::string>& kinds,
                            const std::vector<int>& rates) {
    std::printf(
        "\nRecording 1920 x 1080 for %.0f s per run, %d round(s); CPU in seconds per recorded second,\n"
        "the X server's share over its CPU with the same activity and no recording.\n\n",
        seconds, rounds);
    std::printf("%-7s %3s %-9s %8s %9s %8s %8s %8s | %-11s %-11s %-11s\n", "what", "fps", "recorder", "kept",
                "MB/s", "own CPU", "X CPU", "total", "bytes ratio", "CPU ratio", "kept ratio");
    for (const std::string& kindName : kinds)
        for (int fps : rates)
            for (int round = 0; round < rounds; ++round) {
                const char* kind = kindName.c_str();
                const std::string package = folder + "/take.vistrelRecord";
                double baseline = 0;
                {
                    Activity activity(kind, seconds + 3, fps);
                    baseline = xCpuRate(xServer, seconds, [&] {
                        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
                    });
                }
                Measure ours, theirs;
                std::string activityReport;
                {
                    Activity activity(kind, seconds + 5, fps, folder + "/activity-report");
                    ours = recordWithRecorder(screen, fps, seconds, xServer, baseline, package);
                    activityReport = activity.stop();
                }
                {
                    Activity activity(kind, seconds + 5, fps);
                    theirs = recordWithFfmpeg(fps, seconds, xServer, baseline, folder);
                }
                for (const Measure* m : {&ours, &theirs}) {
                    const bool isOurs = m == &ours;
                    if (!m->error.empty()) {
                        std::printf("%-7s %3d %-9s %s\n", kind, fps, isOurs ? "vistrel" : "x11grab",
                                    m->error.c_str());
                        continue;
                    }
                    std::printf("%-7s %3d %-9s %7.1f%% %9.3f %8.3f %8.3f %8.3f", kind, fps,
                                isOurs ? "vistrel" : "x11grab", m->framesKept * 100, m->bytesPerSecond / 1e6,
                                m->ownCpuPerSecond, m->xCpuPerSecond, m->ownCpuPerSecond + m->xCpuPerSecond);
                    if (isOurs && theirs.error.empty())
                        std::printf(" | %10.2fx %10.2fx %10.3fx", ours.bytesPerSecond / theirs.bytesPerSecond,
                                    (ours.ownCpuPerSecond + ours.xCpuPerSecond) /
                                        (theirs.ownCpuPerSecond + theirs.xCpuPerSecond),
                                    theirs.framesKept > 0 ? ours.framesKept / theirs.framesKept : 0.0);
                    if (!m->notes.empty()) std::printf("  (%s)", m->notes.c_str());
                    std::printf("\n");
                }
                if (ours.error.empty()) {
                    std::printf("      %s\n", byteBreakdown(package).c_str());
                    if (!activityReport.empty()) std::printf("      %s\n", activityReport.c_str());
                    if (std::optional<PictureCheck> checked =
                            checkScripted(kindName, package, fps, seconds)) {
                        const PictureCheck& check = *checked;
                        if (!check.error.empty())
                            std::printf("      picture check failed: %s\n", check.error.c_str());
                        std::printf(
                            "      pictures: %llu frames decoded, PSNR against the drawn steps: lowest "
                            "%.1f dB (frame %llu), mean %.1f dB, %llu below 40 dB; steps left out %llu, "
                            "shown twice "
                            "%llu\n",
                            static_cast<unsigned long long>(check.frames), check.minimumPsnr,
                            static_cast<unsigned long long>(check.worstFrame), check.meanPsnr,
                            static_cast<unsigned long long>(check.below40),
                            static_cast<unsigned long long>(check.stepsSkipped),
                            static_cast<unsigned long long>(check.stepsRepeated));
                        std::printf(
                            "      scroll found in %llu of %llu block frames that show one (%.1f%%)\n",
                            static_cast<unsigned long long>(check.scrollsFound),
                            static_cast<unsigned long long>(check.scrollFrames),
                            check.scrollFrames
                                ? 100.0 * double(check.scrollsFound) / double(check.scrollFrames)
                                : 0.0);
                    }
                }
                std::fflush(stdout);
            }
}

void runRandomAccess(const ScreenDescription& screen, double seconds, pid_t xServer,
                     const std::string& folder) {
    const std::string package = folder + "/access.vistrelRecord";
    const int fps = 30;
    std::printf("\nRandom access: %.0f s of UI activity recorded at %d fps; 50 random frames.\n", seconds,
                fps);
    {
        Activity activity("ui", seconds + 5, fps);
        Measure m = recordWithRecorder(screen, fps, seconds, xServer, 0, package);
        if (!m.error.empty()) {
            std::printf("recording failed: %s\n", m.error.c_str());
            return;
        }
    }
    auto recording = std::make_shared<VistrelRecording>(package);
    auto made = recording->makeDecompressionInfo();
    if (!made) {
        std::printf("cannot read the recording: %s\n", made.error().c_str());
        return;
    }
    DecompressionInfo& info = **made;
    const std::uint64_t frames = recording->numberOfFrames() - 1; // the stop frame repeats the last
    // The same pictures, one every 1/30 s, as H.264 with a key frame every 30 frames.
    const std::string movie = folder + "/access.mp4";
    {
        auto writer = MovieWriter::create(movie);
        VideoTrackSettings video;
        video.widthPixels = 1920;
        video.heightPixels = 1080;
        video.frameRateNumerator = fps;
        video.preset = "ultrafast";
        video.keyFrameInterval = 30;
        auto track = writer ? (*writer)->addVideoTrack(video) : Result<std::size_t>(fail("no writer"));
        if (!writer || !track || !(*writer)->start()) {
            std::printf("cannot write the H.264 movie\n");
            return;
        }
        for (std::uint64_t k = 0; k < frames; ++k) {
            info.decompressFrame(k);
            const auto bytes = info.frameBytes();
            if (!(*writer)->appendVideoFrame(*track, bytes.data(), 1920 * 4,
                                             MediaTime(std::int64_t(k) * 20, 600))) {
                std::printf("cannot encode frame %llu\n", static_cast<unsigned long long>(k));
                return;
            }
        }
        if (!(*writer)->finish()) {
            std::printf("cannot finish the H.264 movie\n");
            return;
        }
    }
    auto asset = MediaAsset::open(movie);
    if (!asset) {
        std::printf("cannot open the H.264 movie: %s\n", asset.error().c_str());
        return;
    }
    std::mt19937 random(1);
    std::vector<std::uint64_t> picks;
    for (int i = 0; i < 50; ++i)
        picks.push_back(random() % frames);
    std::vector<double> ours, theirs;
    const std::uint64_t skippedBefore = info.skippedPieceCount();
    for (std::uint64_t k : picks) {
        info.forgetLastFrame();
        const auto start = Clock::now();
        info.decompressFrame(k);
        ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    for (std::uint64_t k : picks) {
        // A generator of its own for every frame, so each one seeks as a first request does.
        auto generator = MediaImageGenerator::create(*asset, 0);
        if (!generator) {
            std::printf("cannot decode the H.264 movie: %s\n", generator.error().c_str());
            return;
        }
        const auto start = Clock::now();
        auto image = (*generator)->imageAtTime(MediaTime(std::int64_t(k) * 20 + 10, 600));
        theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!image)
            std::printf("frame %llu: %s\n", static_cast<unsigned long long>(k), image.error().c_str());
    }
    const double oursMedian = median(ours), theirsMedian = median(theirs);
    const double oursWorst = *std::max_element(ours.begin(), ours.end());
    const double theirsWorst = *std::max_element(theirs.begin(), theirs.end());
    std::printf("%-28s %10s %10s\n", "", "median ms", "worst ms");
    std::printf("%-28s %10.2f %10.2f\n", "vistrel recording", oursMedian, oursWorst);
    std::printf("%-28s %10.2f %10.2f\n", "H.264 GOP 30 (libavcodec)", theirsMedian, theirsWorst);
    std::printf("%-28s %9.2fx %9.2fx\n", "ratio", oursMedian / theirsMedian, oursWorst / theirsWorst);
    std::printf("pieces left out as hidden: %llu; %llu frames, %.1f MB of frame data\n",
                static_cast<unsigned long long>(info.skippedPieceCount() - skippedBefore),
                static_cast<unsigned long long>(frames),
                double(std::filesystem::file_size(package + "/vtldata")) / 1e6);
    info.release();
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 10, accessSeconds = 60;
    int rounds = 1;
    std::string only;
    std::vector<std::string> activities;
    std::vector<int> rates;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue)
            seconds = std::atof(argv[++i]);
        else if (arg == "--rounds" && hasValue)
            rounds = std::atoi(argv[++i]);
        else if (arg == "--access-seconds" && hasValue)
            accessSeconds = std::atof(argv[++i]);
        else if (arg == "--only" && hasValue)
            only = argv[++i];
        else if (arg == "--activity" && hasValue) {
            const std::string kind = argv[++i];
            const bool repeat = kind == "repeat16" || kind == "repeat40" || kind == "repeat96" ||
                                kind == "repeat144" || kind == "repeat200";
            if (kind != "screen" && kind != "desktop" && kind != "bars" && kind != "web" && !repeat &&
                kind != "terminal" && kind != "ui" && kind != "full") {
                std::fprintf(stderr, "recorder_comparison_bench: the activity is screen, desktop, bars, web, "
                                     "repeat16, repeat40, repeat96, repeat144, repeat200, terminal, ui or "
                                     "full\n");
                return 2;
            }
            activities.push_back(kind);
        } else if (arg == "--fps" && hasValue) {
            const int rate = std::atoi(argv[++i]);
            if (rate != 30 && rate != 60) {
                std::fprintf(stderr, "recorder_comparison_bench: the frame rate is 30 or 60\n");
                return 2;
            }
            rates.push_back(rate);
        } else {
            std::fprintf(
                stderr,
                "usage: recorder_comparison_bench [--seconds S] [--rounds N] [--access-seconds S] "
                "[--only record|access] [--activity "
                "screen|desktop|bars|web|repeat16|repeat40|repeat96|repeat144|repeat200|terminal|ui|full]... "
                "[--fps 30|60]...\n");
            return 2;
        }
    }
    if (activities.empty()) activities.push_back("screen");
    if (rates.empty()) rates = {30, 60};
    if (!(seconds > 0) || rounds < 1 || !(accessSeconds > 1)) {
        std::fprintf(stderr, "recorder_comparison_bench: the durations and rounds must be positive\n");
        return 2;
    }
    auto screens = listScreens();
    if (!screens || screens->empty()) {
        std::fprintf(stderr, "recorder_comparison_bench: %s\n",
                     screens ? "no screen" : screens.error().c_str());
        return 1;
    }
    const ScreenDescription& screen = screens->front();
    if (screen.x11Frame.width() < 1920 || screen.x11Frame.height() < 1080) {
        std::fprintf(stderr, "recorder_comparison_bench: the screen is smaller than 1920 x 1080\n");
        return 1;
    }
    const pid_t xServer = findXServer();
    if (xServer <= 0) {
        std::fprintf(stderr, "recorder_comparison_bench: the X server's process was not found\n");
        return 1;
    }
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("X server pid %d; load average %.2f %.2f %.2f on %ld cores\n", int(xServer), load[0], load[1],
                load[2], sysconf(_SC_NPROCESSORS_ONLN));
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("vistrel-compare-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    if (only.empty() || only == "record")
        runRecordingComparison(screen, seconds, rounds, xServer, folder, activities, rates);
    if (only.empty() || only == "access") runRandomAccess(screen, accessSeconds, xServer, folder);
    getloadavg(load, 3);
    std::printf("\nload average at the end %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::filesystem::remove_all(folder);
    return 0;
}
