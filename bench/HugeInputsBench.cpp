// Compositions at the edge of what the format allows, opened through the tools and the program as
// a user would. Beyond the limits: a 16384 × 16384 canvas, a million keyframes. Near them (the
// goal: each opens or is refused within 10 s and 1 GiB on two cores, the window never unanswered
// for more than a second, SIGTERM acted on at once): 120,000 and 650,000 keyframes that share
// every stored value but their time, a 100 MB text, the largest canvas the program draws. Besides:
// a 100 MB object name, and the most keyframes that still open as the program writes them
// (HUGE_INPUTS_ALLOWED_KEYFRAMES, default 100,000).
//
// Each run is a child process; the figures are its wall time, its peak resident memory (the
// kernel's account of it) and its exit status. The tools: vistrel-document --summary (open),
// --save (save), vistrel-render (a still at the largest canvas), each also asked to end with
// SIGTERM HUGE_INPUTS_SIGTERM_AFTER seconds after its start (default 1; sigtermSeconds: from the
// signal to its end, none when the tool had ended before). The program, with an
// X display and a session bus: windowSeconds, from its start until the composition window (or the
// dialog refusing it) answers the window manager's ping; unansweredSeconds, the longest a ping
// waited for its answer from the start until the window has answered for 3 s after the log said
// it opened the composition or could not; mainThreadStretchSeconds, the longest event or task on
// its main thread (its stall log); sigtermSeconds, from SIGTERM (sent when its log says it has read
// the composition, while the window is made and first drawn) to its end.
//
// The children run on the cores HUGE_INPUTS_CPUS names (default 0,1) with taskset. Run:
//   taskset -c 0,1 build/test-plain/bench/huge_inputs_bench
// under an X display with a window manager and a session bus (scripts/run-tests.sh starts both).
// BM_ReadDuringRead: a composition window open while a 100 MB text is read, and while a second large
// composition is opened during that read (see runReadDuringRead).
// HUGE_INPUTS_BASELINE=FOLDER runs the tools and program of another build from FOLDER on the same
// packages (its address space capped at HUGE_INPUTS_BASELINE_LIMIT_MIB, default 4096);
// HUGE_INPUTS_KEEP=FOLDER keeps the packages there.

#include "model/CanvasLimits.h"
#include "support/HugeCompositions.h"
#include "support/ProgramProbes.h"
#include "support/TimelineProbes.h"
#include "support/Xdotool.h"

#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

extern char** environ;

using namespace vtl;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

enum class Input {
    Canvas,
    Keyframes,
    Name,
    AllowedKeyframes,
    SharedKeyframes,
    ManySharedKeyframes,
    Text,
    LargestCanvas
};

const char* inputName(Input input) {
    switch (input) {
    case Input::Canvas:
        return "canvas";
    case Input::Keyframes:
        return "keyframes";
    case Input::Name:
        return "name";
    case Input::AllowedKeyframes:
        return "allowed-keyframes";
    case Input::SharedKeyframes:
        return "shared-keyframes-120000";
    case Input::ManySharedKeyframes:
        return "shared-keyframes-650000";
    case Input::Text:
        return "text";
    case Input::LargestCanvas:
        return "largest-canvas";
    }
    return "";
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const fs::path& hugeBenchFolder() {
    static const fs::path folder = [] {
        if (const char* keep = std::getenv("HUGE_INPUTS_KEEP")) {
            fs::create_directories(keep);
            return fs::path(keep);
        }
        fs::path made = fs::temp_directory_path() / ("huge-inputs-bench-" + std::to_string(::getpid()));
        fs::create_directories(made);
        std::atexit([] {
            fs::remove_all(fs::temp_directory_path() / ("huge-inputs-bench-" + std::to_string(::getpid())));
        });
        return made;
    }();
    return folder;
}

// The largest canvas this build draws: the widest side with as many rows as the pixel limit leaves.
Size largestCanvas() {
    const double width = maximumCanvasSidePixels;
    return Size{width, std::min(maximumCanvasSidePixels, std::floor(maximumCanvasPixels / width))};
}

Status makeInput(Input input, const fs::path& path, SharedMediaManager& media) {
    switch (input) {
    case Input::Canvas:
        return test::makeHugeComposition(path, test::hugeInputSize(test::HugeInput::Canvas), media);
    case Input::Keyframes:
        return test::makeHugeComposition(path, test::hugeInputSize(test::HugeInput::Keyframes), media);
    case Input::Name:
        return test::makeHugeComposition(path, test::hugeInputSize(test::HugeInput::Name), media);
    case Input::AllowedKeyframes: {
        const char* count = std::getenv("HUGE_INPUTS_ALLOWED_KEYFRAMES");
        return test::makeHugeComposition(
            path, test::HugeInputSize{Size{1280, 720}, count ? std::atoll(count) : 100'000, 0}, media);
    }
    case Input::SharedKeyframes:
        return test::makeSharedStateKeyframes(path, 120'000, media);
    case Input::ManySharedKeyframes:
        return test::makeSharedStateKeyframes(path, 650'000, media);
    case Input::Text:
        return test::makeHugeComposition(path, test::hugeInputSize(test::HugeInput::Text), media);
    case Input::LargestCanvas:
        return test::makeHugeComposition(path, test::HugeInputSize{largestCanvas(), 0, 0}, media);
    }
    return {};
}

// The package `name` in the bench's folder, made by `make` unless it is there (kept ones are
// reused), in a child process: a child's peak memory starts from its parent's, which must not be
// the memory it took to build the packages.
fs::path packageMadeInChild(const std::string& name,
                            const std::function<Status(const fs::path&, SharedMediaManager&)>& make) {
    const fs::path path = hugeBenchFolder() / (name + ".vistrelcomposition");
    if (fs::exists(path / "composition")) return path;
    const pid_t child = ::fork();
    if (child == 0) {
        int argc = 1;
        char programName[] = "huge_inputs_bench";
        char* argv[] = {programName, nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QGuiApplication application(argc, argv);
        SharedMediaManager media(hugeBenchFolder() / "TemporaryResources");
        Status saved = make(path, media);
        if (!saved) std::fprintf(stderr, "huge_inputs_bench: %s\n", saved.error().c_str());
        std::fflush(stderr);
        ::_exit(saved.ok() ? 0 : 1);
    }
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return path;
}

const fs::path& package(Input input) {
    static std::map<Input, fs::path> made;
    if (auto found = made.find(input); found != made.end()) return found->second;
    return made[input] =
               packageMadeInChild(inputName(input), [input](const fs::path& path, SharedMediaManager& media) {
                   return makeInput(input, path, media);
               });
}

struct ChildFigures {
    int exitStatus = -1;
    double seconds = 0;
    double peakMiB = 0;
    // From SIGTERM to the child's end; none when it was not sent.
    std::optional<double> sigtermSeconds;
    // The program only.
    std::optional<double> windowSeconds;
    double unansweredSeconds = 0;
    std::optional<double> mainThreadStretchSeconds;
    // The same before SIGTERM (the program's own work: an open, say) and from it on (its close);
    // none when it ended by itself.
    std::optional<double> stretchBeforeSigtermSeconds;
    std::optional<double> stretchFromSigtermSeconds;
};

std::vector<char*> argvOf(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// The command on the bench's cores, under the baseline's address-space cap.
std::vector<std::string> commandLine(const std::string& tool, bool baseline) {
    const char* cpus = std::getenv("HUGE_INPUTS_CPUS");
    std::vector<std::string> command = {"taskset", "-c", cpus && *cpus ? cpus : "0,1"};
    if (baseline) {
        const char* limit = std::getenv("HUGE_INPUTS_BASELINE_LIMIT_MIB");
        const long mib = limit ? std::atol(limit) : 4096;
        command.insert(command.end(), {"prlimit", "--as=" + std::to_string(mib << 20)});
    }
    command.push_back(tool);
    return command;
}

int exitStatusOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The tool to its end; with `sigtermAfter`, SIGTERM that long after its start.
ChildFigures runChild(std::vector<std::string> arguments, std::optional<double> sigtermAfter) {
    std::vector<char*> argv = argvOf(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildFigures figures;
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return figures;
    int status = 0;
    rusage usage{};
    bool ended = false;
    std::optional<Clock::time_point> signalled;
    while (!ended) {
        if (::wait4(child, &status, WNOHANG, &usage) == child) {
            ended = true;
            break;
        }
        if (sigtermAfter && !signalled && secondsSince(start) >= *sigtermAfter) {
            signalled = Clock::now();
            ::kill(child, SIGTERM);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    figures.seconds = secondsSince(start);
    if (signalled) figures.sigtermSeconds = secondsSince(*signalled);
    figures.exitStatus = exitStatusOf(status);
    figures.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return figures;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    return output;
}

// Pings a window as the window manager does (_NET_WM_PING) and hears its answers on the root
// window: the program answers on its main thread, so a ping unanswered is a window not answering.
class WindowPinger {
public:
    WindowPinger() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // The answer goes to the root window for those that select either of these there.
        const std::uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, mask);
        protocols_ = atom("WM_PROTOCOLS");
        ping_ = atom("_NET_WM_PING");
        usable_ = protocols_ && ping_;
    }
    ~WindowPinger() { xcb_disconnect(connection_); }
    WindowPinger(const WindowPinger&) = delete;
    WindowPinger& operator=(const WindowPinger&) = delete;

    bool usable() const { return usable_; }

    void ping(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols_;
        event.data.data32[0] = ping_;
        event.data.data32[1] = ++sent_;
        event.data.data32[2] = window;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
        sentAt_[sent_] = Clock::now();
    }

    // The answers so far: each one's wait for it, longest kept; also the wait of the oldest ping
    // still unanswered.
    void collect() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->data.data32[0] == ping_) {
                    if (auto it = sentAt_.find(message->data.data32[1]); it != sentAt_.end()) {
                        longest_ = std::max(longest_, secondsSince(it->second));
                        latestAnsweredSent_ = it->second;
                        sentAt_.erase(sentAt_.begin(), std::next(it));
                        if (!firstAnswer_) firstAnswer_ = Clock::now();
                        lastAnswer_ = Clock::now();
                    }
                }
            }
            std::free(event);
        }
    }

    double longestWait() const { return std::max(longest_, oldestWait()); }
    // How long the oldest ping still unanswered has waited (0 when none waits).
    double oldestWait() const { return sentAt_.empty() ? 0 : secondsSince(sentAt_.begin()->second); }
    std::optional<Clock::time_point> firstAnswer() const { return firstAnswer_; }
    std::optional<Clock::time_point> lastAnswer() const { return lastAnswer_; }
    // When the latest answer came, if its ping was sent at `since` or later.
    std::optional<Clock::time_point> answerToPingSentSince(Clock::time_point since) const {
        if (!latestAnsweredSent_ || *latestAnsweredSent_ < since) return std::nullopt;
        return lastAnswer_;
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : 0;
        std::free(reply);
        return found;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t protocols_ = 0, ping_ = 0;
    bool usable_ = false;
    std::uint32_t sent_ = 0;
    std::map<std::uint32_t, Clock::time_point> sentAt_;
    double longest_ = 0;
    std::optional<Clock::time_point> firstAnswer_, lastAnswer_, latestAnsweredSent_;
};

// The program's visible window of the composition, or the dialog refusing it.
std::optional<xcb_window_t> programWindow(const std::string& name) {
    for (const std::string& title : {"^" + name + "$", std::string("cannot be opened")}) {
        const std::string found =
            commandOutput("xdotool search --onlyvisible --name '" + title + "' 2>/dev/null");
        if (!found.empty()) return xcb_window_t(std::strtoul(found.c_str(), nullptr, 10));
    }
    return std::nullopt;
}

// The longest stretch the stall log holds from `fromByte` on, after its first `skipLines` lines
// there, outer ones only.
std::optional<double> longestStall(const fs::path& log, std::streamoff fromByte = 0,
                                   std::size_t skipLines = 0,
                                   std::streamoff toByte = std::numeric_limits<std::streamoff>::max()) {
    std::ifstream in(log);
    in.seekg(fromByte);
    std::optional<double> longest;
    for (std::string line; in.tellg() >= 0 && in.tellg() < toByte && std::getline(in, line);) {
        if (skipLines > 0) {
            --skipLines;
            continue;
        }
        const std::size_t colon = line.find(" s: ");
        if (colon == std::string::npos || line.find(" ms (cpu") == std::string::npos ||
            line.find("(inside another)") != std::string::npos)
            continue;
        const double seconds = std::atof(line.c_str() + colon + 4) / 1000.0;
        longest = std::max(longest.value_or(0.0), seconds);
    }
    return longest;
}

// The environment of the program's runs in `home`: its own settings, the stall log.
std::vector<std::string> programEnvironment(const fs::path& home, const fs::path& stalls) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=",
                                 "QT_QPA_PLATFORM=", "VISTREL_STALL_LOG="})
            replaced = replaced || entry.rfind(name, 0) == 0;
        if (!replaced) environment.push_back(entry);
    }
    environment.push_back("HOME=" + home.string());
    environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
    environment.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    environment.push_back("VISTREL_STALL_LOG=" + stalls.string());
    return environment;
}

// Starts the program on `inputs` with its standard error to `log`; 0 when it cannot start.
pid_t launchProgram(const std::string& program, const std::vector<fs::path>& inputs, bool baseline,
                    std::vector<std::string> environment, const fs::path& log) {
    std::vector<std::string> arguments = commandLine(program, baseline);
    for (const fs::path& input : inputs)
        arguments.push_back(input.string());
    std::vector<char*> argv = argvOf(arguments);
    std::vector<char*> envp = argvOf(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : 0;
}

pid_t launchProgram(const std::string& program, const fs::path& input, bool baseline,
                    std::vector<std::string> environment, const fs::path& log) {
    return launchProgram(program, std::vector<fs::path>{input}, baseline, std::move(environment), log);
}

// Ends the program with SIGTERM unless it has ended (SIGKILL after a minute), and fills in what
// its end tells: how soon it answered the signal, its exit status, its peak memory and the longest
// stretch of its main thread.
void endProgram(pid_t child, bool ended, int status, rusage usage, const fs::path& stalls,
                ChildFigures& figures) {
    std::optional<std::streamoff> stallBytesBeforeSigterm;
    if (!ended) {
        std::error_code error;
        const std::uintmax_t logged = fs::file_size(stalls, error);
        stallBytesBeforeSigterm = error ? std::streamoff(0) : std::streamoff(logged);
        const auto signalled = Clock::now();
        ::kill(child, SIGTERM);
        while (::wait4(child, &status, WNOHANG, &usage) != child) {
            if (secondsSince(signalled) > 60) {
                ::kill(child, SIGKILL);
                ::wait4(child, &status, 0, &usage);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        figures.sigtermSeconds = secondsSince(signalled);
    }
    figures.exitStatus = exitStatusOf(status);
    figures.peakMiB = double(usage.ru_maxrss) / 1024.0;
    figures.mainThreadStretchSeconds = longestStall(stalls);
    if (stallBytesBeforeSigterm) {
        figures.stretchBeforeSigtermSeconds = longestStall(stalls, 0, 0, *stallBytesBeforeSigterm);
        figures.stretchFromSigtermSeconds = longestStall(stalls, *stallBytesBeforeSigterm);
    }
}

enum class ProgramRun {
    // Until the window has answered for a while after the open, then SIGTERM.
    Answer,
    // SIGTERM once the log says the composition was read: while its window is made and drawn.
    SigtermAfterRead
};

ChildFigures runProgram(const std::string& program, const fs::path& input, bool baseline, ProgramRun run) {
    const fs::path home = hugeBenchFolder() / "home";
    fs::remove_all(home);
    fs::create_directories(home);
    const fs::path log = home / "vistrel.log";
    const fs::path stalls = home / "stalls.log";
    ChildFigures figures;
    WindowPinger pinger;
    const auto start = Clock::now();
    const pid_t child = launchProgram(program, input, baseline, programEnvironment(home, stalls), log);
    if (child == 0) return figures;
    const std::string name = input.stem().string();
    int status = 0;
    rusage usage{};
    bool ended = false;
    std::optional<xcb_window_t> window;
    std::optional<Clock::time_point> opened, lastLook;
    while (secondsSince(start) < 120) {
        if (::wait4(child, &status, WNOHANG, &usage) == child) {
            ended = true;
            break;
        }
        const std::string text = fileText(log);
        const bool read = text.find("Opened " + input.string()) != std::string::npos;
        if (!opened && (read || text.find("Cannot open " + input.string()) != std::string::npos))
            opened = Clock::now();
        if (run == ProgramRun::SigtermAfterRead && opened) break;
        if (!window && (!lastLook || secondsSince(*lastLook) > 0.1)) {
            lastLook = Clock::now();
            window = programWindow(name);
        }
        if (window && pinger.usable()) {
            pinger.ping(*window);
            pinger.collect();
            if (pinger.firstAnswer() && !figures.windowSeconds)
                figures.windowSeconds = std::chrono::duration<double>(*pinger.firstAnswer() - start).count();
            // Settled: answering, 3 s after the open and after the window first answered.
            if (opened && figures.windowSeconds && secondsSince(*opened) > 3 &&
                secondsSince(start) - *figures.windowSeconds > 3 && pinger.oldestWait() < 0.5)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (window && pinger.usable()) {
        pinger.collect();
        figures.unansweredSeconds = pinger.longestWait();
    }
    figures.seconds = secondsSince(start);
    endProgram(child, ended, status, usage, stalls, figures);
    return figures;
}

// The tools and program of this build, or of the baseline's folder.
std::optional<std::string> executable(const std::string& name, bool baseline) {
    if (!baseline) {
        if (name == "vistrel-document") return std::string(VISTREL_DOCUMENT_TOOL);
        if (name == "vistrel-render") return std::string(VISTREL_RENDER_TOOL);
        return std::string(VISTREL_APP_PATH);
    }
    const char* folder = std::getenv("HUGE_INPUTS_BASELINE");
    if (!folder) return std::nullopt;
    return (fs::path(folder) / name).string();
}

void report(benchmark::State& state, const ChildFigures& figures) {
    state.counters["peakMiB"] = figures.peakMiB;
    state.counters["exitStatus"] = figures.exitStatus;
    if (figures.sigtermSeconds) state.counters["sigtermSeconds"] = *figures.sigtermSeconds;
    if (figures.windowSeconds) state.counters["windowSeconds"] = *figures.windowSeconds;
    if (figures.unansweredSeconds > 0) state.counters["unansweredSeconds"] = figures.unansweredSeconds;
    if (figures.mainThreadStretchSeconds)
        state.counters["mainThreadStretchSeconds"] = *figures.mainThreadStretchSeconds;
}

void skipped(benchmark::State& state, const char* why) {
    state.SkipWithError(why);
    for (auto _ : state) {
    }
}

// Times a tool on the input: its command line is the input's path followed by `extra`; `output`,
// when given, is what the tool writes, removed before each run and at the end. Arguments: the
// input, 1 for the baseline, 1 for SIGTERM HUGE_INPUTS_SIGTERM_AFTER seconds after the start.
void timeTool(benchmark::State& state, const char* name, const std::vector<std::string>& extra,
              const fs::path& output = {}) {
    const Input input = Input(state.range(0));
    const bool baseline = state.range(1) != 0;
    const char* after = std::getenv("HUGE_INPUTS_SIGTERM_AFTER");
    std::optional<double> sigtermAfter;
    if (state.range(2) != 0) sigtermAfter = after ? std::atof(after) : 1.0;
    const std::optional<std::string> tool = executable(name, baseline);
    if (!tool) return skipped(state, "HUGE_INPUTS_BASELINE is not set");
    const fs::path& input_ = package(input);
    ChildFigures figures;
    for (auto _ : state) {
        if (!output.empty()) fs::remove_all(output);
        std::vector<std::string> arguments = commandLine(*tool, baseline);
        arguments.push_back(input_.string());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        figures = runChild(arguments, sigtermAfter);
        state.SetIterationTime(figures.seconds);
    }
    if (!output.empty()) fs::remove_all(output);
    state.SetLabel(inputName(input));
    report(state, figures);
}

void BM_OpenWithTool(benchmark::State& state) {
    timeTool(state, "vistrel-document", {"--summary"});
}

void BM_SaveWithTool(benchmark::State& state) {
    const fs::path saved = hugeBenchFolder() / "saved.vistrelcomposition";
    timeTool(state, "vistrel-document", {"--save", saved.string()}, saved);
}

void BM_RenderWithTool(benchmark::State& state) {
    const fs::path picture = hugeBenchFolder() / "frame.png";
    timeTool(state, "vistrel-render", {"--time", "1", "--out", picture.string()}, picture);
}

// Arguments: the input, 1 for the baseline, the ProgramRun.
void BM_OpenInProgram(benchmark::State& state) {
    const Input input = Input(state.range(0));
    const std::optional<std::string> program = executable("vistrel", state.range(1) != 0);
    if (!program || !std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return skipped(state, "needs HUGE_INPUTS_BASELINE (for the baseline), DISPLAY and a session bus");
    const fs::path& input_ = package(input);
    ChildFigures figures;
    for (auto _ : state) {
        figures = runProgram(*program, input_, state.range(1) != 0, ProgramRun(state.range(2)));
        state.SetIterationTime(figures.seconds);
    }
    state.SetLabel(std::string(inputName(input)) + (ProgramRun(state.range(2)) == ProgramRun::SigtermAfterRead
                                                        ? ", SIGTERM after the read"
                                                        : ""));
    report(state, figures);
}

// --- A read during a read: a composition window already open while the program reads a 100 MB
// text handed to it by a later launch (`vistrel FILE` passes it over the bus), and, in the second
// variant, while a second large composition (120,000 keyframes that share their values) is handed
// over during that read. Figures: unansweredSeconds, the longest the open window left a ping
// unanswered from the first hand-over until the last composition's window has answered for 3 s
// (the goal: under a second); readSeconds, from the first hand-over until the log says the last
// one was read; mainThreadStretchSeconds and peakMiB over the whole run.

// One shape: the window that stays open.
const fs::path& openWindowPackage() {
    static const fs::path path = [] {
        const fs::path made = hugeBenchFolder() / "open window.vistrelcomposition";
        if (!fs::exists(made / "composition")) {
            const pid_t child = ::fork();
            if (child == 0) {
                int argc = 1;
                char name[] = "huge_inputs_bench";
                char* argv[] = {name, nullptr};
                setenv("QT_QPA_PLATFORM", "offscreen", 0);
                QGuiApplication application(argc, argv);
                SharedMediaManager media(hugeBenchFolder() / "TemporaryResources");
                const Status saved = test::makeHugeComposition(made, test::HugeInputSize{}, media);
                ::_exit(saved.ok() ? 0 : 1);
            }
            int status = 0;
            if (child > 0) ::waitpid(child, &status, 0);
        }
        return made;
    }();
    return path;
}

struct ReadDuringReadFigures {
    ChildFigures program;
    std::optional<double> readSeconds;
};

ReadDuringReadFigures runReadDuringRead(const std::string& program, bool baseline, bool secondRead) {
    ReadDuringReadFigures figures;
    const fs::path& open = openWindowPackage();
    const fs::path& text = package(Input::Text);
    const fs::path& second = package(Input::SharedKeyframes);
    const fs::path home = hugeBenchFolder() / "home";
    fs::remove_all(home);
    fs::create_directories(home);
    const fs::path log = home / "vistrel.log";
    const fs::path handOverLog = home / "handed-over.log";
    const fs::path stalls = home / "stalls.log";
    const std::vector<std::string> environment = programEnvironment(home, stalls);
    const auto start = Clock::now();
    const pid_t child = launchProgram(program, open, baseline, environment, log);
    if (child == 0) return figures;
    int status = 0;
    rusage usage{};
    bool ended = false;
    auto endedNow = [&] {
        ended = ended || ::wait4(child, &status, WNOHANG, &usage) == child;
        return ended;
    };
    auto logSays = [&](const std::string& what) { return fileText(log).find(what) != std::string::npos; };
    // Hands a package to the running program as a second launch does, and waits for that launch.
    auto handOver = [&](const fs::path& package) {
        if (const pid_t launch = launchProgram(program, package, baseline, environment, handOverLog)) {
            int launchStatus = 0;
            ::waitpid(launch, &launchStatus, 0);
        }
    };
    // The open window, answering.
    std::optional<xcb_window_t> window;
    {
        WindowPinger pinger;
        while (!endedNow() && secondsSince(start) < 120) {
            if (!window) window = programWindow(open.stem().string());
            if (window && pinger.usable()) {
                pinger.ping(*window);
                pinger.collect();
                if (pinger.lastAnswer() && logSays("Opened " + open.string())) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (window && !ended) {
        WindowPinger pinger;
        const auto handedOver = Clock::now();
        handOver(text);
        bool secondHandedOver = !secondRead;
        std::optional<Clock::time_point> lastRead, lastShown;
        std::optional<xcb_window_t> lastWindow;
        const fs::path& last = secondRead ? second : text;
        while (!endedNow() && secondsSince(handedOver) < 180) {
            if (!secondHandedOver && logSays("Opening " + text.string())) {
                handOver(second);
                secondHandedOver = true;
            }
            if (!lastRead && secondHandedOver &&
                (logSays("Opened " + last.string()) || logSays("Cannot open " + last.string())))
                lastRead = Clock::now();
            if (lastRead && !lastWindow) lastWindow = programWindow(last.stem().string());
            if (pinger.usable()) {
                pinger.ping(*window);
                if (lastWindow) pinger.ping(*lastWindow);
                pinger.collect();
            }
            if (lastWindow && pinger.lastAnswer() && *pinger.lastAnswer() > *lastRead && !lastShown)
                lastShown = Clock::now();
            if (lastShown && secondsSince(*lastShown) > 3 && pinger.oldestWait() < 0.5) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        pinger.collect();
        figures.program.unansweredSeconds = pinger.longestWait();
        if (lastRead) figures.readSeconds = std::chrono::duration<double>(*lastRead - handedOver).count();
    }
    figures.program.seconds = secondsSince(start);
    endProgram(child, ended, status, usage, stalls, figures.program);
    return figures;
}

// Arguments: 1 for the baseline, 1 for a second large composition handed over during the read.
void BM_ReadDuringRead(benchmark::State& state) {
    const bool baseline = state.range(0) != 0;
    const bool secondRead = state.range(1) != 0;
    const std::optional<std::string> program = executable("vistrel", baseline);
    if (!program || !std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return skipped(state, "needs HUGE_INPUTS_BASELINE (for the baseline), DISPLAY and a session bus");
    ReadDuringReadFigures figures;
    for (auto _ : state) {
        figures = runReadDuringRead(*program, baseline, secondRead);
        state.SetIterationTime(figures.readSeconds.value_or(figures.program.seconds));
    }
    state.SetLabel(secondRead ? "a 100 MB text, then 120,000 keyframes during its read" : "a 100 MB text");
    report(state, figures.program);
    if (figures.readSeconds) state.counters["readSeconds"] = *figures.readSeconds;
    state.counters["unansweredSeconds"] = figures.program.unansweredSeconds;
}

// --- Work beside the main thread in the program, each against one shape: a paste's media copy
// with a read handed over meanwhile, and a save near the limits (Ctrl+S).
//
// The paste: the program holds two compositions, a large sound (HUGE_INPUTS_SOUND_MIB, default 660
// MiB of 48 kHz stereo WAV) in one and one shape in the other (the base); the sound's clip is
// copied (Ctrl+A, Ctrl+C) and pasted into the shape's composition (Ctrl+V), whose package then
// receives a copy of the sound; once that copy has begun, a later launch hands over the 100 MB text
// to read. Figures: copySeconds, from Ctrl+V until the copy is in the package; readSeconds, from the
// hand-over until the log says the text was read (readEndedDuringCopy: 1 when that came first);
// unansweredSeconds, the longest either window left a ping unanswered from Ctrl+V until both
// have ended and the windows answered for 3 s (the goal: under a second);
// mainThreadStretchSeconds, the longest event or task of the main thread from Ctrl+V on (the goal:
// no command holds it while the copy runs).
//
// The save: the program opens the composition of HUGE_INPUTS_ALLOWED_KEYFRAMES keyframes, or the
// one shape, and once its window has answered for 3 s saves it in place (Ctrl+S). Figures:
// saveSeconds, from Ctrl+S until its "composition" file is replaced; unansweredSeconds and
// mainThreadStretchSeconds from Ctrl+S until the window has answered for 2 s after that.

// The sound source: one clip of a large WAV file, its package holding a copy.
const fs::path& soundSourcePackage() {
    static const fs::path path = [] {
        const char* mib = std::getenv("HUGE_INPUTS_SOUND_MIB");
        const long megabytes = mib ? std::max(1L, std::atol(mib)) : 660;
        const std::string name = "sound source " + std::to_string(megabytes) + " MiB";
        return packageMadeInChild(name, [megabytes](const fs::path& package, SharedMediaManager& media) {
            const fs::path sound = hugeBenchFolder() / ("sound " + std::to_string(megabytes) + " MiB.wav");
            // 48,000 frames of two 16-bit samples a second.
            const double seconds = double(megabytes) * 1048576.0 / 192000.0;
            if (!fs::exists(sound) &&
                std::system(("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 "
                             "-ac 2 -t " +
                             std::to_string(seconds) + " '" + sound.string() + "'")
                                .c_str()) != 0)
                return Status(fail("ffmpeg did not make the sound"));
            std::unique_ptr<CompositionDocument> document = CompositionDocument::makeNewDocument();
            document->setSharedMediaManager(&media);
            const std::optional<ObjectList> added =
                document->addMovieFromPath(sound.string(), 0, EnlargeQuestion::DontAsk);
            if (!added || added->empty()) return Status(fail("the sound was not added"));
            Status saved = document->writeSafelyToURL(package.string(), PackageIcon::Skip);
            document->tearDown();
            return saved;
        });
    }();
    return path;
}

// A fresh copy of the package at `name` in the bench's folder (a run changes what it is given).
fs::path freshCopyOf(const fs::path& package, const std::string& name) {
    const fs::path copy = hugeBenchFolder() / (name + ".vistrelcomposition");
    fs::remove_all(copy);
    fs::copy(package, copy, fs::copy_options::recursive);
    return copy;
}

// The window whose title is the name (or the name with the unsaved mark) once it shows.
std::optional<xcb_window_t> waitForWindow(const std::string& name, Clock::time_point start, double limit) {
    while (secondsSince(start) < limit) {
        if (auto window = programWindow(name)) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

bool sendKeys(xcb_window_t window, const std::string& keys) {
    return test::runXdotool("windowactivate --sync " + std::to_string(window) + " key --clearmodifiers " +
                            keys);
}

struct PasteFigures {
    ChildFigures program;
    std::optional<double> copySeconds;
    std::optional<double> readSeconds;
    std::optional<bool> readEndedDuringCopy;
};

PasteFigures runPasteWithReadHandedOver(const std::string& program, bool baseline) {
    PasteFigures figures;
    const fs::path& source = soundSourcePackage();
    const fs::path target = freshCopyOf(openWindowPackage(), "paste target");
    const fs::path& text = package(Input::Text);
    const std::uintmax_t soundBytes = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(source / "media", error))
            return fs::file_size(entry.path(), error);
        return std::uintmax_t(0);
    }();
    const fs::path home = hugeBenchFolder() / "home";
    fs::remove_all(home);
    fs::create_directories(home);
    const fs::path log = home / "vistrel.log";
    const fs::path stalls = home / "stalls.log";
    const std::vector<std::string> environment = programEnvironment(home, stalls);
    const auto start = Clock::now();
    const pid_t child = launchProgram(program, {source, target}, baseline, environment, log);
    if (child == 0) return figures;
    int status = 0;
    rusage usage{};
    bool ended = false;
    auto endedNow = [&] {
        ended = ended || ::wait4(child, &status, WNOHANG, &usage) == child;
        return ended;
    };
    auto logSays = [&](const std::string& what) { return fileText(log).find(what) != std::string::npos; };
    const std::optional<xcb_window_t> sourceWindow = waitForWindow(source.stem().string(), start, 120);
    const std::optional<xcb_window_t> targetWindow = waitForWindow(target.stem().string(), start, 120);
    // Both read and shown, and settled for a moment.
    while (!endedNow() && secondsSince(start) < 120 &&
           !(logSays("Opened " + source.string()) && logSays("Opened " + target.string())))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // The copy's state in the target's media folder: none, under way or whole.
    enum class Copy { None, UnderWay, Whole };
    auto copyState = [&] {
        Copy state = Copy::None;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(target / "media", error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".partial-", 0) == 0)
                state = std::max(state, Copy::UnderWay);
            else if (fs::file_size(entry.path(), error) == soundBytes)
                state = Copy::Whole;
        }
        return state;
    };
    if (sourceWindow && targetWindow && !endedNow() && sendKeys(*sourceWindow, "ctrl+a ctrl+c")) {
        std::streamoff stallsBefore = 0;
        {
            std::ifstream in(stalls, std::ios::ate);
            if (in) stallsBefore = in.tellg();
        }
        WindowPinger pinger;
        const auto pasted = Clock::now();
        sendKeys(*targetWindow, "ctrl+v");
        std::optional<Clock::time_point> handedOver, copied, read, settledFrom;
        while (!endedNow() && secondsSince(pasted) < 300) {
            const Copy state = copyState();
            if (!handedOver && state != Copy::None) {
                handedOver = Clock::now();
                if (const pid_t launch =
                        launchProgram(program, text, baseline, environment, home / "handed.log")) {
                    int launchStatus = 0;
                    ::waitpid(launch, &launchStatus, 0);
                }
            }
            if (!copied && state == Copy::Whole) copied = Clock::now();
            if (handedOver && !read &&
                (logSays("Opened " + text.string()) || logSays("Cannot open " + text.string()))) {
                read = Clock::now();
                figures.readEndedDuringCopy = !copied;
            }
            if (pinger.usable()) {
                pinger.ping(*sourceWindow);
                pinger.ping(*targetWindow);
                pinger.collect();
            }
            if (copied && read && !settledFrom) settledFrom = Clock::now();
            if (settledFrom && secondsSince(*settledFrom) > 3 && pinger.oldestWait() < 0.5) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        pinger.collect();
        figures.program.unansweredSeconds = pinger.longestWait();
        if (copied) figures.copySeconds = std::chrono::duration<double>(*copied - pasted).count();
        if (read) figures.readSeconds = std::chrono::duration<double>(*read - *handedOver).count();
        figures.program.seconds = secondsSince(start);
        endProgram(child, ended, status, usage, stalls, figures.program);
        figures.program.mainThreadStretchSeconds = longestStall(stalls, stallsBefore);
    } else {
        figures.program.seconds = secondsSince(start);
        endProgram(child, ended, status, usage, stalls, figures.program);
    }
    fs::remove_all(target);
    return figures;
}

// Arguments: 1 for the baseline.
void BM_PasteMediaWithReadHandedOver(benchmark::State& state) {
    const bool baseline = state.range(0) != 0;
    const std::optional<std::string> program = executable("vistrel", baseline);
    if (!program || !std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return skipped(state, "needs HUGE_INPUTS_BASELINE (for the baseline), DISPLAY and a session bus");
    PasteFigures figures;
    for (auto _ : state) {
        figures = runPasteWithReadHandedOver(*program, baseline);
        state.SetIterationTime(figures.copySeconds.value_or(figures.program.seconds));
    }
    if (!figures.copySeconds) state.SkipWithError("the paste's copy did not arrive in the package");
    state.SetLabel("a large sound pasted into one shape's composition, a 100 MB text handed over");
    report(state, figures.program);
    state.counters["unansweredSeconds"] = figures.program.unansweredSeconds;
    if (figures.copySeconds) state.counters["copySeconds"] = *figures.copySeconds;
    if (figures.readSeconds) state.counters["readSeconds"] = *figures.readSeconds;
    if (figures.readEndedDuringCopy) state.counters["readEndedDuringCopy"] = *figures.readEndedDuringCopy;
}

struct SaveFigures {
    ChildFigures program;
    std::optional<double> saveSeconds;
};

// The identity of a file as a save replaces it: its inode and its change time.
std::pair<ino_t, std::int64_t> fileIdentity(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {0, 0};
    return {info.st_ino, std::int64_t(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

SaveFigures runSaveInProgram(const std::string& program, const fs::path& input, bool baseline) {
    SaveFigures figures;
    const fs::path saved = freshCopyOf(input, "saved in the program");
    const fs::path home = hugeBenchFolder() / "home";
    fs::remove_all(home);
    fs::create_directories(home);
    const fs::path log = home / "vistrel.log";
    const fs::path stalls = home / "stalls.log";
    const auto start = Clock::now();
    const pid_t child = launchProgram(program, saved, baseline, programEnvironment(home, stalls), log);
    if (child == 0) return figures;
    int status = 0;
    rusage usage{};
    bool ended = false;
    auto endedNow = [&] {
        ended = ended || ::wait4(child, &status, WNOHANG, &usage) == child;
        return ended;
    };
    const std::optional<xcb_window_t> window = waitForWindow(saved.stem().string(), start, 180);
    // Read, shown and answering for 3 s.
    {
        WindowPinger pinger;
        // Seconds from the start since when it has answered; negative while it has not.
        double answeringFrom = -1;
        while (window && !endedNow() && secondsSince(start) < 180) {
            if (pinger.usable()) {
                pinger.ping(*window);
                pinger.collect();
            }
            const bool opened = fileText(log).find("Opened " + saved.string()) != std::string::npos;
            if (!opened || pinger.oldestWait() > 0.2)
                answeringFrom = -1;
            else if (answeringFrom < 0)
                answeringFrom = secondsSince(start);
            if (answeringFrom >= 0 && secondsSince(start) - answeringFrom > 3) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    const fs::path composition = saved / "composition";
    if (window && !endedNow()) {
        std::streamoff stallsBefore = 0;
        {
            std::ifstream in(stalls, std::ios::ate);
            if (in) stallsBefore = in.tellg();
        }
        const auto before = fileIdentity(composition);
        WindowPinger pinger;
        const auto pressed = Clock::now();
        sendKeys(*window, "ctrl+s");
        std::optional<Clock::time_point> replaced;
        while (!endedNow() && secondsSince(pressed) < 180) {
            if (!replaced && fileIdentity(composition) != before) replaced = Clock::now();
            if (pinger.usable()) {
                pinger.ping(*window);
                pinger.collect();
            }
            if (replaced && secondsSince(*replaced) > 2 && pinger.oldestWait() < 0.5) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pinger.collect();
        figures.program.unansweredSeconds = pinger.longestWait();
        if (replaced) figures.saveSeconds = std::chrono::duration<double>(*replaced - pressed).count();
        figures.program.seconds = secondsSince(start);
        endProgram(child, ended, status, usage, stalls, figures.program);
        figures.program.mainThreadStretchSeconds = longestStall(stalls, stallsBefore);
    } else {
        figures.program.seconds = secondsSince(start);
        endProgram(child, ended, status, usage, stalls, figures.program);
    }
    fs::remove_all(saved);
    return figures;
}

// Arguments: 0 for the one shape, 1 for the allowed keyframes; 1 for the baseline.
void BM_SaveInProgram(benchmark::State& state) {
    const bool keyframes = state.range(0) != 0;
    const bool baseline = state.range(1) != 0;
    const std::optional<std::string> program = executable("vistrel", baseline);
    if (!program || !std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return skipped(state, "needs HUGE_INPUTS_BASELINE (for the baseline), DISPLAY and a session bus");
    const fs::path& input = keyframes ? package(Input::AllowedKeyframes) : openWindowPackage();
    SaveFigures figures;
    for (auto _ : state) {
        figures = runSaveInProgram(*program, input, baseline);
        state.SetIterationTime(figures.saveSeconds.value_or(figures.program.seconds));
    }
    if (!figures.saveSeconds) state.SkipWithError("the save did not replace the package's composition");
    state.SetLabel(keyframes ? "allowed-keyframes" : "one shape");
    report(state, figures.program);
    state.counters["unansweredSeconds"] = figures.program.unansweredSeconds;
    if (figures.saveSeconds) state.counters["saveSeconds"] = *figures.saveSeconds;
}

constexpr Input nearLimits[] = {Input::SharedKeyframes, Input::ManySharedKeyframes, Input::Text,
                                Input::LargestCanvas};
constexpr Input everyInput[] = {
    Input::Canvas,          Input::Keyframes,           Input::Name, Input::AllowedKeyframes,
    Input::SharedKeyframes, Input::ManySharedKeyframes, Input::Text, Input::LargestCanvas};

void openInputs(benchmark::internal::Benchmark* benchmark) {
    for (int baseline : {0, 1})
        for (Input input : everyInput)
            for (int sigterm : {0, 1})
                benchmark->Args({int(input), baseline, sigterm});
}

void saveInputs(benchmark::internal::Benchmark* benchmark) {
    for (int baseline : {0, 1})
        for (Input input : {Input::AllowedKeyframes, Input::SharedKeyframes, Input::ManySharedKeyframes,
                            Input::Text, Input::LargestCanvas})
            benchmark->Args({int(input), baseline, 0});
}

void renderInputs(benchmark::internal::Benchmark* benchmark) {
    for (int baseline : {0, 1})
        for (Input input : nearLimits)
            for (int sigterm : {0, 1})
                benchmark->Args({int(input), baseline, sigterm});
}

void programInputs(benchmark::internal::Benchmark* benchmark) {
    for (int baseline : {0, 1})
        for (Input input : everyInput)
            for (ProgramRun run : {ProgramRun::Answer, ProgramRun::SigtermAfterRead})
                benchmark->Args({int(input), baseline, int(run)});
}

// --- Many objects: thousands of small shapes, each with its own state, on one track (over each
// other, or one after the other; 5,000 over each other each casting a wide dark shadow), and 149,100
// keyframes over a hundred shapes, opened in the program beside one shape opened the same way (the
// base). The goals: open within 10 s of the
// base, under 1 GiB, the main thread never more than a second without a turn of its loop.
// idleSeconds: from the start until the program last used more than half a core over a tenth of a
// second (sampled from /proc, so work done in small slices counts as busy too), settled once it
// has stayed below that for 2 s; idleBeyondBaseSeconds: the same less the base's in this run.

enum class ManyInput {
    OneShape,
    Together5000,
    OneAfterAnother5000,
    Together1000,
    Keyframes149100,
    Together2000,
    OneAfterAnother20000,
    ShadowedTogether5000
};

const char* manyInputName(ManyInput input) {
    switch (input) {
    case ManyInput::OneShape:
        return "one-shape";
    case ManyInput::Together5000:
        return "5000-shapes-together";
    case ManyInput::OneAfterAnother5000:
        return "5000-shapes-one-after-another";
    case ManyInput::Together1000:
        return "1000-shapes-together";
    case ManyInput::Keyframes149100:
        return "149100-keyframes-over-100-shapes";
    case ManyInput::Together2000:
        return "2000-shapes-together";
    case ManyInput::OneAfterAnother20000:
        return "20000-shapes-one-after-another";
    case ManyInput::ShadowedTogether5000:
        return "5000-shadowed-shapes-together";
    }
    return "";
}

test::ManyObjects manyObjectsOf(ManyInput input) {
    switch (input) {
    case ManyInput::OneShape:
        return test::ManyObjects{1};
    case ManyInput::Together5000:
        return test::ManyObjects{5000};
    case ManyInput::OneAfterAnother5000:
        return test::ManyObjects{5000, test::ObjectsLayout::OneAfterAnother};
    case ManyInput::Together1000:
        return test::ManyObjects{1000};
    case ManyInput::Keyframes149100:
        return test::ManyObjects{100, test::ObjectsLayout::OneAfterAnother, 1491};
    case ManyInput::Together2000:
        return test::ManyObjects{2000};
    case ManyInput::OneAfterAnother20000:
        return test::ManyObjects{20000, test::ObjectsLayout::OneAfterAnother};
    case ManyInput::ShadowedTogether5000: {
        test::ManyObjects many{5000};
        many.shadow = test::ShapeShadow{};
        return many;
    }
    }
    return {};
}

const fs::path& manyObjectsPackage(ManyInput input) {
    static std::map<ManyInput, fs::path> made;
    if (auto found = made.find(input); found != made.end()) return found->second;
    return made[input] = packageMadeInChild(
               manyInputName(input), [input](const fs::path& path, SharedMediaManager& media) {
                   return test::makeManyObjects(path, manyObjectsOf(input), media);
               });
}

// The processor time a process (all its threads) or one thread has used so far, from its stat file.
std::optional<double> cpuSecondsIn(const fs::path& statFile) {
    const std::string stat = fileText(statFile);
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 13) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

std::optional<double> processCpuSeconds(pid_t pid) {
    return cpuSecondsIn("/proc/" + std::to_string(pid) + "/stat");
}

struct ManyObjectsFigures {
    ChildFigures child;
    std::optional<double> idleSeconds;
    // With the window closed by Ctrl+W before SIGTERM: the longest main-thread task from the press
    // until its window has gone and the program has been idle for a second.
    std::optional<double> windowCloseStretchSeconds;
};

bool xdotoolOn(xcb_window_t window, const std::string& words);

// How the program's window goes once it is idle.
enum class WindowEnd { Quit, CtrlWThenQuit };

// The program on the input until it has been idle for 2 s after its window answered, then SIGTERM
// (with `end` CtrlWThenQuit, Ctrl+W first).
ManyObjectsFigures runProgramUntilIdle(const std::string& program, const fs::path& input, bool baseline,
                                       WindowEnd end = WindowEnd::Quit) {
    const fs::path home = hugeBenchFolder() / "home";
    fs::remove_all(home);
    fs::create_directories(home);
    const fs::path log = home / "vistrel.log";
    const fs::path stalls = home / "stalls.log";
    ManyObjectsFigures figures;
    WindowPinger pinger;
    const auto start = Clock::now();
    const pid_t child = launchProgram(program, input, baseline, programEnvironment(home, stalls), log);
    if (child == 0) return figures;
    const std::string name = input.stem().string();
    int status = 0;
    rusage usage{};
    bool ended = false;
    std::optional<xcb_window_t> window;
    std::optional<Clock::time_point> opened, lastLook;
    constexpr double sampleSeconds = 0.1, busyShare = 0.5, quietSeconds = 2;
    std::optional<double> lastCpu;
    Clock::time_point lastSample = start, busyUntil = start;
    while (secondsSince(start) < 180) {
        if (::wait4(child, &status, WNOHANG, &usage) == child) {
            ended = true;
            break;
        }
        if (secondsSince(lastSample) >= sampleSeconds) {
            const std::optional<double> cpu = processCpuSeconds(child);
            const double span = secondsSince(lastSample);
            if (cpu && lastCpu && *cpu - *lastCpu > busyShare * span) busyUntil = Clock::now();
            if (cpu) lastCpu = cpu;
            lastSample = Clock::now();
        }
        if (!opened) {
            const std::string text = fileText(log);
            if (text.find("Opened " + input.string()) != std::string::npos ||
                text.find("Cannot open " + input.string()) != std::string::npos)
                opened = Clock::now();
        }
        if (!window && (!lastLook || secondsSince(*lastLook) > 0.1)) {
            lastLook = Clock::now();
            window = programWindow(name);
        }
        if (window && pinger.usable()) {
            pinger.ping(*window);
            pinger.collect();
            if (pinger.firstAnswer() && !figures.child.windowSeconds)
                figures.child.windowSeconds =
                    std::chrono::duration<double>(*pinger.firstAnswer() - start).count();
        }
        if (opened && figures.child.windowSeconds && secondsSince(busyUntil) >= quietSeconds &&
            pinger.oldestWait() < 0.5) {
            figures.idleSeconds = std::max(*figures.child.windowSeconds,
                                           std::chrono::duration<double>(busyUntil - start).count());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (window && pinger.usable()) {
        pinger.collect();
        figures.child.unansweredSeconds = pinger.longestWait();
    }
    figures.child.seconds = secondsSince(start);
    std::optional<std::streamoff> pressedAt;
    if (end == WindowEnd::CtrlWThenQuit && window && figures.idleSeconds && !ended) {
        std::error_code error;
        pressedAt = std::streamoff(fs::file_size(stalls, error));
        if (!error && xdotoolOn(*window, test::keyPressWords("ctrl+w"))) {
            const auto pressed = Clock::now();
            busyUntil = pressed;
            while (secondsSince(pressed) < 60) {
                if (::wait4(child, &status, WNOHANG, &usage) == child) {
                    ended = true;
                    break;
                }
                const std::optional<double> cpu = processCpuSeconds(child);
                const double span = secondsSince(lastSample);
                if (cpu && lastCpu && *cpu - *lastCpu > busyShare * span) busyUntil = Clock::now();
                if (cpu) lastCpu = cpu;
                lastSample = Clock::now();
                if (secondsSince(busyUntil) >= 1 && !programWindow(name)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            figures.windowCloseStretchSeconds =
                longestStall(stalls, *pressedAt, 0, std::streamoff(fs::file_size(stalls, error)));
        }
    }
    endProgram(child, ended, status, usage, stalls, figures.child);
    // The opening alone: up to the press.
    if (pressedAt) figures.child.stretchBeforeSigtermSeconds = longestStall(stalls, 0, 0, *pressedAt);
    return figures;
}

// Arguments: the input, 1 for the baseline. The one shape runs first in each build's set, as the
// base of the others.
void BM_OpenManyObjectsInProgram(benchmark::State& state) {
    const ManyInput input = ManyInput(state.range(0));
    const bool baseline = state.range(1) != 0;
    const std::optional<std::string> program = executable("vistrel", baseline);
    if (!program || !std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return skipped(state, "needs HUGE_INPUTS_BASELINE (for the baseline), DISPLAY and a session bus");
    static std::map<bool, double> baseIdleSeconds;
    const fs::path& input_ = manyObjectsPackage(input);
    ManyObjectsFigures figures;
    for (auto _ : state) {
        figures = runProgramUntilIdle(*program, input_, baseline);
        state.SetIterationTime(figures.child.seconds);
    }
    state.SetLabel(manyInputName(input));
    report(state, figures.child);
    if (figures.idleSeconds) {
        state.counters["idleSeconds"] = *figures.idleSeconds;
        if (input == ManyInput::OneShape) baseIdleSeconds[baseline] = *figures.idleSeconds;
        if (auto base = baseIdleSeconds.find(baseline); base != baseIdleSeconds.end())
            state.counters["idleBeyondBaseSeconds"] = *figures.idleSeconds - base->second;
    }
}

void manyObjectsInputs(benchmark::internal::Benchmark* benchmark) {
    for (int baseline : {0, 1})
        for (ManyInput input :
             {ManyInput::OneShape, ManyInput::Together5000, ManyInput::OneAfterAnother5000,
              ManyInput::Together1000, ManyInput::Keyframes149100, ManyInput::ShadowedTogether5000})
            benchmark->Args({int(input), baseline});
}

// --- The timeline's open with clips over each other: 5,000 shapes on one track at the same time
// (also with each casting a wide dark shadow) and 20,000, each opened HUGE_INPUTS_OPENINGS times
// (default 3: what the timeline does a few seconds in depends on the timing of the open). The
// goal: no main-thread task over 100 ms, and the same cost per clip at 20,000 as at 5,000.
// longestTaskSeconds: the longest event or task of the main thread (its stall log) from the start
// through its end (SIGTERM once it has been idle for 2 s), the worst of the openings;
// medianLongestTaskSeconds: its median; longestOpeningTaskSeconds and its median: the same before
// SIGTERM, the opening alone; longestClosingTaskSeconds: from SIGTERM on, the window's close;
// peakMiB: the largest peak resident memory.

struct OverEachOther {
    std::int32_t shapes;
    bool shadowed;
};

const fs::path& overEachOtherPackage(const OverEachOther& input) {
    static std::map<std::pair<std::int32_t, bool>, fs::path> made;
    const auto key = std::make_pair(input.shapes, input.shadowed);
    if (auto found = made.find(key); found != made.end()) return found->second;
    const std::string name =
        std::to_string(input.shapes) + (input.shadowed ? "-shadowed-shapes-together" : "-shapes-together");
    return made[key] = packageMadeInChild(name, [input](const fs::path& path, SharedMediaManager& media) {
               test::ManyObjects many{input.shapes};
               if (input.shadowed) many.shadow = test::ShapeShadow{};
               return test::makeManyObjects(path, many, media);
           });
}

// Arguments: the number of shapes, 1 for shadows, 1 for the baseline, 1 to close the window with
// Ctrl+W before SIGTERM (longestWindowCloseTaskSeconds: the longest task from the press on until
// the window has gone and the program is idle).
void BM_TimelineOpenOverEachOther(benchmark::State& state) {
    const OverEachOther input{std::int32_t(state.range(0)), state.range(1) != 0};
    const bool baseline = state.range(2) != 0;
    const WindowEnd end = state.range(3) != 0 ? WindowEnd::CtrlWThenQuit : WindowEnd::Quit;
    const std::optional<std::string> program = executable("vistrel", baseline);
    if (!program || !std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return skipped(state, "needs HUGE_INPUTS_BASELINE (for the baseline), DISPLAY and a session bus");
    const fs::path& package = overEachOtherPackage(input);
    const char* openingsText = std::getenv("HUGE_INPUTS_OPENINGS");
    const int openings = openingsText && std::atoi(openingsText) > 0 ? std::atoi(openingsText) : 3;
    std::vector<double> longest, opening, closing, windowClosing;
    double peakMiB = 0, seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < openings; ++i) {
            const ManyObjectsFigures figures = runProgramUntilIdle(*program, package, baseline, end);
            if (figures.windowCloseStretchSeconds)
                windowClosing.push_back(*figures.windowCloseStretchSeconds);
            if (figures.child.mainThreadStretchSeconds)
                longest.push_back(*figures.child.mainThreadStretchSeconds);
            opening.push_back(figures.child.stretchBeforeSigtermSeconds.value_or(0));
            if (figures.child.stretchFromSigtermSeconds)
                closing.push_back(*figures.child.stretchFromSigtermSeconds);
            peakMiB = std::max(peakMiB, figures.child.peakMiB);
            seconds += figures.idleSeconds.value_or(figures.child.seconds);
        }
        state.SetIterationTime(seconds / openings);
    }
    state.SetLabel(package.stem().string());
    if (longest.empty()) return;
    std::sort(longest.begin(), longest.end());
    state.counters["longestTaskSeconds"] = longest.back();
    state.counters["medianLongestTaskSeconds"] = longest[longest.size() / 2];
    std::sort(opening.begin(), opening.end());
    state.counters["longestOpeningTaskSeconds"] = opening.back();
    state.counters["medianLongestOpeningTaskSeconds"] = opening[opening.size() / 2];
    if (!closing.empty())
        state.counters["longestClosingTaskSeconds"] = *std::max_element(closing.begin(), closing.end());
    if (!windowClosing.empty())
        state.counters["longestWindowCloseTaskSeconds"] =
            *std::max_element(windowClosing.begin(), windowClosing.end());
    state.counters["peakMiB"] = peakMiB;
}

void overEachOtherInputs(benchmark::internal::Benchmark* benchmark) {
    for (int ctrlW : {0, 1})
        for (int baseline : {0, 1})
            for (const OverEachOther input :
                 {OverEachOther{5000, false}, OverEachOther{5000, true}, OverEachOther{20000, false}})
                benchmark->Args({input.shapes, int(input.shadowed), baseline, ctrlW});
}

// --- Edits of a large selection, and closing many objects. Shapes over each other on one track
// (1,000, 2,000 and 5,000, and the one shape as the base) are all selected with Ctrl+A, dragged
// 100 px along the timeline, and the drag is undone (Ctrl+Z) and redone (Ctrl+Shift+Z). The goal:
// each of the three holds the main thread under a second at 1,000, and the cost grows in
// proportion with the count. Then 20,000 shapes one after another (and the one shape) go with the
// window manager's close of their window, or with SIGTERM: the goal, within a second.
// Per action: mainThreadSeconds, the processor time of the program's main thread from the input
// until the program has settled (its window answering, the main thread quiet for a second);
// longestStretchSeconds, the longest event or task of that span in its stall log; answerSeconds,
// from the end of the input until the window answered a ping sent then. draggedPixels: how far the
// clip shown on the timeline moved. A run whose action has not settled within
// HUGE_INPUTS_EDIT_LIMIT_SECONDS (default 300; the baseline's 5,000) stops there with overLimit set.

std::optional<double> mainThreadCpuSeconds(pid_t pid) {
    const std::string id = std::to_string(pid);
    return cpuSecondsIn("/proc/" + id + "/task/" + id + "/stat");
}

std::size_t lineCount(const fs::path& file) {
    std::ifstream in(file);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

// Whether the window is still shown.
bool windowViewable(xcb_window_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool viewable = false;
    if (!xcb_connection_has_error(connection)) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr);
        viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
    }
    xcb_disconnect(connection);
    return viewable;
}

// What the window manager sends when the close button of the window's frame is clicked.
void closeAsTheWindowManagerDoes(xcb_window_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : 0;
        std::free(reply);
        return found;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    xcb_disconnect(connection);
}

// The main thread quiet (under a tenth of a core over a tenth of a second) for a second: when it
// last worked, from a start, and its processor time by then.
struct Quiet {
    double lastBusySeconds = 0;
    double cpuSeconds = 0;
};

struct ActionFigures {
    double mainThreadSeconds = 0;
    std::optional<double> longestStretchSeconds;
    std::optional<double> answerSeconds;
};

// The program on one package: started, its window found, and settled after the open; ended with
// SIGTERM when it goes (or by end()).
class ProgramOnPackage {
public:
    ProgramOnPackage(const std::string& program, const fs::path& input, bool baseline)
        : home_(hugeBenchFolder() / "home")
        , name_(input.stem().string()) {
        fs::remove_all(home_);
        fs::create_directories(home_);
        log_ = home_ / "vistrel.log";
        stalls_ = home_ / "stalls.log";
        start_ = Clock::now();
        pid_ = launchProgram(program, input, baseline, programEnvironment(home_, stalls_), log_);
        if (pid_ == 0) return;
        // Open, its window answering, and the process quiet for 2 s (thumbnails made and drawn).
        constexpr double sampleSeconds = 0.1, busyShare = 0.5, quietSeconds = 2;
        std::optional<double> lastCpu;
        Clock::time_point lastSample = start_, busyUntil = start_;
        bool opened = false;
        while (secondsSince(start_) < 300 && !hasEnded()) {
            if (secondsSince(lastSample) >= sampleSeconds) {
                const std::optional<double> cpu = processCpuSeconds(pid_);
                if (cpu && lastCpu && *cpu - *lastCpu > busyShare * secondsSince(lastSample))
                    busyUntil = Clock::now();
                if (cpu) lastCpu = cpu;
                lastSample = Clock::now();
            }
            opened = opened || fileText(log_).find("Opened " + input.string()) != std::string::npos;
            if (opened && !window_) window_ = programWindow(name_);
            if (window_ && pinger_.usable()) {
                pinger_.ping(*window_);
                pinger_.collect();
                if (pinger_.firstAnswer() && secondsSince(busyUntil) >= quietSeconds &&
                    pinger_.oldestWait() < 0.5) {
                    ready_ = true;
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~ProgramOnPackage() { end(); }
    ProgramOnPackage(const ProgramOnPackage&) = delete;
    ProgramOnPackage& operator=(const ProgramOnPackage&) = delete;

    bool ready() const { return ready_; }
    xcb_window_t window() const { return window_.value_or(0); }
    pid_t pid() const { return pid_; }
    const fs::path& stalls() const { return stalls_; }

    // Runs `input` (true once its events are sent), then waits for the program to settle; none
    // when the input failed or the program did not settle within the limit.
    std::optional<ActionFigures> act(const std::function<bool()>& input, double limitSeconds) {
        if (!ready_) return std::nullopt;
        const std::size_t linesBefore = lineCount(stalls_);
        const std::optional<double> cpuBefore = mainThreadCpuSeconds(pid_);
        if (!cpuBefore || !input()) return std::nullopt;
        const auto inputEnd = Clock::now();
        ActionFigures figures;
        constexpr double sampleSeconds = 0.1, busyShare = 0.1, quietSeconds = 1;
        std::optional<double> lastCpu = mainThreadCpuSeconds(pid_);
        Clock::time_point lastSample = inputEnd, busyUntil = inputEnd;
        while (secondsSince(inputEnd) < limitSeconds && !hasEnded()) {
            if (secondsSince(lastSample) >= sampleSeconds) {
                const std::optional<double> cpu = mainThreadCpuSeconds(pid_);
                if (cpu && lastCpu && *cpu - *lastCpu > busyShare * secondsSince(lastSample))
                    busyUntil = Clock::now();
                if (cpu) lastCpu = cpu;
                lastSample = Clock::now();
            }
            pinger_.ping(window());
            pinger_.collect();
            if (!figures.answerSeconds)
                if (const auto answer = pinger_.answerToPingSentSince(inputEnd))
                    figures.answerSeconds = std::chrono::duration<double>(*answer - inputEnd).count();
            if (figures.answerSeconds && secondsSince(busyUntil) >= quietSeconds &&
                pinger_.oldestWait() < 0.5) {
                figures.mainThreadSeconds = lastCpu.value_or(*cpuBefore) - *cpuBefore;
                figures.longestStretchSeconds = longestStall(stalls_, 0, linesBefore);
                return figures;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    std::optional<Quiet> untilQuiet(Clock::time_point since, double limitSeconds) {
        constexpr double sampleSeconds = 0.1, busyShare = 0.1, quietSeconds = 1;
        std::optional<double> lastCpu = mainThreadCpuSeconds(pid_);
        Clock::time_point lastSample = Clock::now(), busyUntil = since;
        while (secondsSince(since) < limitSeconds && !hasEnded()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (secondsSince(lastSample) < sampleSeconds) continue;
            const std::optional<double> cpu = mainThreadCpuSeconds(pid_);
            if (cpu && lastCpu && *cpu - *lastCpu > busyShare * secondsSince(lastSample))
                busyUntil = Clock::now();
            if (cpu) lastCpu = cpu;
            lastSample = Clock::now();
            if (lastCpu && secondsSince(busyUntil) >= quietSeconds)
                return Quiet{std::chrono::duration<double>(busyUntil - since).count(), *lastCpu};
        }
        return std::nullopt;
    }

    // SIGTERM unless it has ended; what its end tells.
    ChildFigures end() {
        ChildFigures figures;
        if (pid_ == 0) return figures;
        pinger_.collect();
        figures.unansweredSeconds = pinger_.usable() ? pinger_.longestWait() : 0;
        figures.seconds = secondsSince(start_);
        endProgram(pid_, ended_, status_, usage_, stalls_, figures);
        pid_ = 0;
        return figures;
    }

private:
    bool hasEnded() {
        ended_ = ended_ || ::wait4(pid_, &status_, WNOHANG, &usage_) == pid_;
        return ended_;
    }

    fs::path home_, log_, stalls_;
    std::string name_;
    Clock::time_point start_;
    pid_t pid_ = 0;
    bool ended_ = false;
    int status_ = 0;
    rusage usage_{};
    WindowPinger pinger_;
    std::optional<xcb_window_t> window_;
    bool ready_ = false;
};

double editLimitSeconds() {
    const char* limit = std::getenv("HUGE_INPUTS_EDIT_LIMIT_SECONDS");
    return limit && std::atof(limit) > 0 ? std::atof(limit) : 300;
}

// xdotool: the window focused, then `words`.
bool xdotoolOn(xcb_window_t window, const std::string& words) {
    return test::runXdotool("windowactivate --sync " + std::to_string(window) + " " + words);
}

std::optional<QRect> firstClipBar(xcb_window_t window) {
    const std::vector<QRect> bars = test::clipBarsIn(test::captureWindow(window));
    if (bars.empty()) return std::nullopt;
    return bars.front();
}

// The leftmost x of the row through the bar's middle that has the colour (a selected clip's bar is
// no longer grey).
std::optional<int> barLeftIn(const QImage& shown, const QRect& bar, QRgb colour) {
    const int y = bar.center().y();
    if (y < 0 || y >= shown.height()) return std::nullopt;
    for (int x = 0; x < shown.width(); ++x)
        if ((shown.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) return x;
    return std::nullopt;
}

// The clip's body pressed below its top bar, moved 100 px right in ten steps, released.
bool dragClipBody(xcb_window_t window, const QRect& bar) {
    const int x = bar.left() + std::min(bar.width() / 2, 60);
    const int y = bar.bottom() + 20;
    const std::string to = "mousemove --window " + std::to_string(window) + " ";
    std::string words = to + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 mousedown 1 sleep 0.2";
    for (int step = 1; step <= 10; ++step)
        words += " " + to + std::to_string(x + 10 * step) + " " + std::to_string(y) + " sleep 0.05";
    return xdotoolOn(window, words + " sleep 0.1 mouseup 1");
}

void reportAction(benchmark::State& state, const char* name, const ActionFigures& figures) {
    const std::string prefix = name;
    state.counters[prefix + "MainThreadSeconds"] = figures.mainThreadSeconds;
    if (figures.longestStretchSeconds)
        state.counters[prefix + "LongestStretchSeconds"] = *figures.longestStretchSeconds;
    if (figures.answerSeconds) state.counters[prefix + "AnswerSeconds"] = *figures.answerSeconds;
}

// Arguments: the input, 1 for the baseline.
void BM_EditManySelectedInProgram(benchmark::State& state) {
    const ManyInput input = ManyInput(state.range(0));
    const bool baseline = state.range(1) != 0;
    const std::optional<std::string> program = executable("vistrel", baseline);
    if (!program || !std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return skipped(state, "needs HUGE_INPUTS_BASELINE (for the baseline), DISPLAY and a session bus");
    const fs::path& package = manyObjectsPackage(input);
    const double limit = editLimitSeconds();
    std::map<std::string, ActionFigures> done;
    std::optional<int> draggedPixels;
    bool overLimit = false;
    ChildFigures child;
    for (auto _ : state) {
        ProgramOnPackage run(*program, package, baseline);
        if (!run.ready()) break;
        const xcb_window_t window = run.window();
        const auto act = [&](const char* name, const std::function<bool()>& input) {
            if (overLimit) return false;
            std::optional<ActionFigures> figures = run.act(input, limit);
            if (!figures) overLimit = true;
            if (figures) done[name] = *figures;
            return bool(figures);
        };
        // Found before the selection colours it.
        const std::optional<QRect> bar = firstClipBar(window);
        QRgb selected = 0;
        if (bar && act("select", [&] { return xdotoolOn(window, test::keyPressWords("ctrl+a")); })) {
            const QImage shown = test::captureWindow(window);
            if (shown.valid(bar->left() + 2, bar->center().y()))
                selected = shown.pixel(bar->left() + 2, bar->center().y());
        }
        if (bar && act("drag", [&] { return dragClipBody(window, *bar); }))
            if (const std::optional<int> left = barLeftIn(test::captureWindow(window), *bar, selected))
                draggedPixels = *left - bar->left();
        if (bar) {
            act("undo", [&] { return xdotoolOn(window, test::keyPressWords("ctrl+z")); });
            act("redo", [&] { return xdotoolOn(window, test::keyPressWords("ctrl+shift+z")); });
        }
        child = run.end();
        double seconds = 0;
        for (const char* name : {"drag", "undo", "redo"})
            if (auto found = done.find(name); found != done.end()) seconds += found->second.mainThreadSeconds;
        state.SetIterationTime(seconds);
    }
    state.SetLabel(manyInputName(input));
    for (const auto& [name, figures] : done)
        reportAction(state, name.c_str(), figures);
    if (draggedPixels) state.counters["draggedPixels"] = *draggedPixels;
    if (overLimit) state.counters["overLimit"] = 1;
    state.counters["exitStatus"] = child.exitStatus;
    state.counters["peakMiB"] = child.peakMiB;
}

void editInputs(benchmark::internal::Benchmark* benchmark) {
    for (int baseline : {0, 1})
        for (ManyInput input :
             {ManyInput::OneShape, ManyInput::Together1000, ManyInput::Together2000, ManyInput::Together5000})
            benchmark->Args({int(input), baseline});
}

// --- The timeline's thumbnails during a drag: 5,000 shapes over each other, each casting a wide
// dark shadow (and without shadows), all selected (Ctrl+A) and dragged 100 px along the timeline.
// The goal: no main-thread task of the thumbnails over 16 ms. longestThumbnailTaskSeconds: the
// longest task of the thumbnails' build queue in the stall log from the press until the program
// has settled; longestStretchSeconds: the longest task of any kind meanwhile; peakMiB.

// The longest stretch of the log's lines after the first `skipLines` that name `what`.
std::optional<double> longestStallNaming(const fs::path& log, std::size_t skipLines,
                                         const std::string& what) {
    std::ifstream in(log);
    std::optional<double> longest;
    for (std::string line; std::getline(in, line);) {
        if (skipLines > 0) {
            --skipLines;
            continue;
        }
        const std::size_t colon = line.find(" s: ");
        if (colon == std::string::npos || line.find(what) == std::string::npos) continue;
        longest = std::max(longest.value_or(0.0), std::atof(line.c_str() + colon + 4) / 1000.0);
    }
    return longest;
}

// Arguments: 1 for shadows, 1 for the baseline.
void BM_DragThumbnailsInProgram(benchmark::State& state) {
    const bool shadowed = state.range(0) != 0;
    const bool baseline = state.range(1) != 0;
    const std::optional<std::string> program = executable("vistrel", baseline);
    if (!program || !std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return skipped(state, "needs HUGE_INPUTS_BASELINE (for the baseline), DISPLAY and a session bus");
    const fs::path& package = overEachOtherPackage(OverEachOther{5000, shadowed});
    std::optional<ActionFigures> dragged;
    std::optional<double> thumbnails;
    ChildFigures child;
    for (auto _ : state) {
        ProgramOnPackage run(*program, package, baseline);
        const std::optional<QRect> bar = run.ready() ? firstClipBar(run.window()) : std::nullopt;
        if (!bar || !run.act([&] { return xdotoolOn(run.window(), test::keyPressWords("ctrl+a")); },
                             editLimitSeconds()))
            break;
        const std::size_t linesBefore = lineCount(run.stalls());
        dragged = run.act([&] { return dragClipBody(run.window(), *bar); }, editLimitSeconds());
        thumbnails = longestStallNaming(run.stalls(), linesBefore, "ThumbnailBuildQueue");
        child = run.end();
        if (dragged) state.SetIterationTime(dragged->mainThreadSeconds);
    }
    state.SetLabel(package.stem().string());
    if (dragged && dragged->longestStretchSeconds)
        state.counters["longestStretchSeconds"] = *dragged->longestStretchSeconds;
    // None over the stall log's 16 ms.
    state.counters["longestThumbnailTaskSeconds"] = thumbnails.value_or(0);
    state.counters["peakMiB"] = child.peakMiB;
}

// --- A custom snippet made of one shape in the window, as a user makes it: the clip's menu
// (a right click on the clip, then "Make Snippet from Clips…", the sixth item), a short name
// ("Base 4") or a long one (120 characters) typed into the naming sheet, Return; the shape alone in
// its composition, or the top one of 5,000 shadowed shapes over each other. The goal: the
// snippet made within a second of Return. madeSeconds: from pressing Return until the catalog holds the
// snippet (its data file written); sheetSeconds: until the naming sheet is gone;
// longestStretchSeconds: the longest main-thread task meanwhile.

const fs::path& snippetShapePackage() {
    static const fs::path path =
        packageMadeInChild("snippet shape", [](const fs::path& made, SharedMediaManager& media) {
            return test::makeManyObjects(made, test::ManyObjects{1}, media);
        });
    return path;
}

bool namingSheetShown() {
    return !commandOutput("xdotool search --onlyvisible --name '^Save as Snippet$' 2>/dev/null").empty();
}

// Arguments: 1 for the long name, 1 for the baseline, 1 for the 5,000 shadowed shapes.
void BM_MakeSnippetInProgram(benchmark::State& state) {
    const bool longName = state.range(0) != 0;
    const bool baseline = state.range(1) != 0;
    const bool amongMany = state.range(2) != 0;
    const std::optional<std::string> program = executable("vistrel", baseline);
    if (!program || !std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return skipped(state, "needs HUGE_INPUTS_BASELINE (for the baseline), DISPLAY and a session bus");
    std::string name = "Base 4";
    if (longName) {
        name.clear();
        for (int i = 0; name.size() < 120; ++i)
            name += "Snippet " + std::to_string(i) + " ";
        name.resize(120);
    }
    std::optional<double> madeSeconds, sheetSeconds, stretch;
    for (auto _ : state) {
        ProgramOnPackage run(
            *program, amongMany ? overEachOtherPackage(OverEachOther{5000, true}) : snippetShapePackage(),
            baseline);
        const std::optional<QRect> bar = run.ready() ? firstClipBar(run.window()) : std::nullopt;
        if (!bar) break;
        // One file per snippet made.
        const fs::path made =
            hugeBenchFolder() / "home" / "data" / "com.morlunesoftware.vistrel3" / "SnippetData";
        const auto snippetMade = [&made] {
            std::error_code error;
            return fs::is_directory(made, error) && !fs::is_empty(made, error);
        };
        const std::string at = "mousemove --window " + std::to_string(run.window()) + " " +
                               std::to_string(bar->center().x()) + " " + std::to_string(bar->bottom() + 20);
        if (!xdotoolOn(run.window(), at + " sleep 0.2 mousedown 3 sleep 0.15 mouseup 3 sleep 0.5 " +
                                         test::keyPressWords("Down Down Down Down Down Down Return")))
            break;
        const auto asked = Clock::now();
        while (!namingSheetShown() && secondsSince(asked) < 30)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!namingSheetShown()) break;
        if (snippetMade()) break;
        const std::size_t linesBefore = lineCount(run.stalls());
        if (!test::runXdotool("type --delay 20 '" + name + "'")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // From the press: the sheet takes Return as the key goes down.
        const auto ok = Clock::now();
        if (!test::pressKeys("Return")) break;
        while ((!madeSeconds || !sheetSeconds) && secondsSince(ok) < 120) {
            if (!madeSeconds && snippetMade()) madeSeconds = secondsSince(ok);
            if (!sheetSeconds && !namingSheetShown()) sheetSeconds = secondsSince(ok);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        stretch = longestStall(run.stalls(), 0, linesBefore);
        state.SetIterationTime(madeSeconds.value_or(secondsSince(ok)));
    }
    state.SetLabel(std::string(longName ? "a long name" : "a short name") +
                   (amongMany ? ", 5,000 shadowed shapes" : ""));
    if (madeSeconds) state.counters["madeSeconds"] = *madeSeconds;
    if (sheetSeconds) state.counters["sheetSeconds"] = *sheetSeconds;
    if (stretch) state.counters["longestStretchSeconds"] = *stretch;
}

enum class CloseWay { WindowManager, Sigterm };

// Arguments: the input, 1 for the baseline, the way (CloseWay).
void BM_CloseManyObjectsInProgram(benchmark::State& state) {
    const ManyInput input = ManyInput(state.range(0));
    const bool baseline = state.range(1) != 0;
    const CloseWay way = CloseWay(state.range(2));
    const std::optional<std::string> program = executable("vistrel", baseline);
    if (!program || !std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return skipped(state, "needs HUGE_INPUTS_BASELINE (for the baseline), DISPLAY and a session bus");
    const fs::path& package = manyObjectsPackage(input);
    std::optional<double> closeSeconds, closeStretch, closeBusySeconds, closeMainThreadSeconds;
    ChildFigures child;
    for (auto _ : state) {
        ProgramOnPackage run(*program, package, baseline);
        if (run.ready() && way == CloseWay::WindowManager) {
            const std::size_t linesBefore = lineCount(run.stalls());
            const std::optional<double> cpuBefore = mainThreadCpuSeconds(run.pid());
            const auto sent = Clock::now();
            closeAsTheWindowManagerDoes(run.window());
            while (secondsSince(sent) < 120 && windowViewable(run.window()))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!windowViewable(run.window())) closeSeconds = secondsSince(sent);
            // The window goes first; the composition is let go of after it.
            if (const std::optional<Quiet> quiet = run.untilQuiet(sent, 120); quiet && cpuBefore) {
                closeBusySeconds = quiet->lastBusySeconds;
                closeMainThreadSeconds = quiet->cpuSeconds - *cpuBefore;
            }
            closeStretch = longestStall(run.stalls(), 0, linesBefore);
        }
        const bool ready = run.ready();
        child = run.end();
        if (!ready) break;
        state.SetIterationTime(way == CloseWay::WindowManager ? closeSeconds.value_or(0)
                                                              : child.sigtermSeconds.value_or(0));
    }
    state.SetLabel(std::string(manyInputName(input)) +
                   (way == CloseWay::WindowManager ? ", the window manager's close" : ", SIGTERM"));
    report(state, child);
    if (closeSeconds) state.counters["closeSeconds"] = *closeSeconds;
    if (closeStretch) state.counters["closeLongestStretchSeconds"] = *closeStretch;
    if (closeBusySeconds) state.counters["closeBusySeconds"] = *closeBusySeconds;
    if (closeMainThreadSeconds) state.counters["closeMainThreadSeconds"] = *closeMainThreadSeconds;
}

void closeInputs(benchmark::internal::Benchmark* benchmark) {
    for (int baseline : {0, 1})
        for (ManyInput input : {ManyInput::OneShape, ManyInput::OneAfterAnother20000})
            for (CloseWay way : {CloseWay::WindowManager, CloseWay::Sigterm})
                benchmark->Args({int(input), baseline, int(way)});
}

// --- The canvas over thousands of shadowed shapes: 1, 1,000 and 5,000 shapes over each other on
// a 1280 × 720 canvas, each casting a wide dark shadow, under two unshadowed shapes: one that is
// dragged, and one that crosses the canvas as the playhead goes from 0 to 10 s. The program runs as
// the others do, its window at the size it shows by itself (HUGE_INPUTS_CANVAS_WINDOW=1900x1000
// moves it to the screen's corner at that size); the pointer is moved by XTEST and the canvas is
// read back from the X server as the window shows it. Figures:
// firstFrameSeconds: from the launch until the window shows the dragged shape; firstFrameCpuSeconds:
// the processor time the program used until then.
// dragAgeMedianMs, dragAge90Ms, dragAgeMaxMs: the shape pressed and dragged for 4 s (Shift held, so
// no edge snaps it; the pointer moved 2 px every 20 ms): each look at the window finds it where the
// pointer was some time before, that long before (the goal: within 100 ms); dragLooks: the looks
// that found it (one every 20-30 ms while it shows); dragAgeMaxAtSeconds:
// when the oldest look came, in seconds after the press; dragReleaseSeconds: from the release until
// the window shows it where the pointer let it go (the goal: 0.2 s); dragMainThreadCpuSeconds: the
// processor time the program's main thread used from the press to the release. With
// HUGE_INPUTS_KEEP set, every look of a gesture (seconds after the press, its age in ms) goes to a
// file there, named after the input, the gesture and the build.
// scrubAge*, scrubReleaseSeconds: the same for the playhead dragged along the ruler for 4 s and the
// shape that crosses the canvas with it.
// rssOpenMiB: resident memory once opened and settled; rssDragMiB, rssScrubMiB: the largest seen
// during the drag and the scrub (sampled every 20 ms); peakMiB: the largest of the whole run.

enum class CanvasInput { OneShape, Shadowed1000, Shadowed5000 };

const char* canvasInputName(CanvasInput input) {
    switch (input) {
    case CanvasInput::OneShape:
        return "canvas-1-shadowed-shape";
    case CanvasInput::Shadowed1000:
        return "canvas-1000-shadowed-shapes";
    case CanvasInput::Shadowed5000:
        return "canvas-5000-shadowed-shapes";
    }
    return "";
}

int canvasShapeCount(CanvasInput input) {
    return input == CanvasInput::OneShape ? 1 : input == CanvasInput::Shadowed1000 ? 1000 : 5000;
}

// Colours no shape below shows undimmed: green and red at full strength with a blue no shape has.
constexpr QRgb draggedColour = 0x00ff66, scrubbedColour = 0xff6699;
constexpr double canvasSeconds = 10;

Status makeCanvasComposition(const fs::path& path, int count, SharedMediaManager& media) {
    CompositionDocument document;
    document.setSharedMediaManager(&media);
    CompositionObjectsContainer& container = *document.objectsContainer();
    container.setCanvasSize(Size{1280, 720});
    test::ManyObjects many{count};
    many.secondsEach = canvasSeconds;
    many.shadow = test::ShapeShadow{};
    ObjectList shapes;
    for (int i = 0; i < count; ++i)
        shapes.push_back(test::manyObjectsShape(container, i, many));
    const auto marker = [&](const char* name, QRgb colour, const Rect& rect) {
        auto shape = makeModelObject<CompositionShapeObject>(&container, std::int32_t(ShapeKind::Rectangle));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, canvasSeconds);
        shape->setRect(rect, 0);
        shape->setColor(
            RGBAColor::device(qRed(colour) / 255.0, qGreen(colour) / 255.0, qBlue(colour) / 255.0, 1), 0);
        shape->setFilled(true, 0);
        shape->setDrawsShadow(false, 0);
        shape->setName(name);
        return shape;
    };
    // Large enough to show between the guides a drag matches over thousands of shapes at the
    // window's own size, and on the canvas to the drag's end.
    shapes.push_back(marker("Dragged", draggedColour, Rect(60, 288, 200, 144)));
    auto scrubbed = marker("Scrubbed", scrubbedColour, Rect(40, 620, 48, 48));
    scrubbed->setAnimationEnabled(true);
    scrubbed->setRect(Rect(40, 620, 48, 48), 0);
    scrubbed->setRect(Rect(1190, 620, 48, 48), canvasSeconds);
    // At an even pace, so that where it shows tells the time.
    for (const auto& state : scrubbed->states())
        if (auto* keyframe = dynamic_cast<CompositionRectangularState*>(state.get()))
            keyframe->setAnimationTimingKind(AnimationTimingKind::Linear);
    shapes.push_back(scrubbed);
    container.addObjectsOnNextFreeTrack(shapes);
    Status saved = document.writeSafelyToURL(path.string(), PackageIcon::Skip);
    document.tearDown();
    return saved;
}

const fs::path& canvasPackage(CanvasInput input) {
    static std::map<CanvasInput, fs::path> made;
    if (auto found = made.find(input); found != made.end()) return found->second;
    return made[input] = packageMadeInChild(
               canvasInputName(input), [input](const fs::path& path, SharedMediaManager& media) {
                   return makeCanvasComposition(path, canvasShapeCount(input), media);
               });
}

// Resident memory now and at most so far, from the process's status file (MiB).
struct Resident {
    double nowMiB = 0, peakMiB = 0;
};

Resident residentOf(pid_t pid) {
    Resident resident;
    std::istringstream status(fileText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) resident.nowMiB = std::atof(line.c_str() + 6) / 1024.0;
        if (line.rfind("VmHWM:", 0) == 0) resident.peakMiB = std::atof(line.c_str() + 6) / 1024.0;
    }
    return resident;
}

// The window as the X server shows it, read often and fast over one connection, and the pointer
// moved by XTEST in root coordinates.
class CanvasLook {
public:
    explicit CanvasLook(xcb_window_t window)
        : window_(window) {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        usable_ = true;
    }
    ~CanvasLook() { xcb_disconnect(connection_); }
    CanvasLook(const CanvasLook&) = delete;
    CanvasLook& operator=(const CanvasLook&) = delete;

    bool usable() const { return usable_; }

    // The part of the window (window coordinates), or a null image.
    QImage read(const QRect& part) {
        xcb_get_image_reply_t* image =
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_,
                                              std::int16_t(part.x()), std::int16_t(part.y()),
                                              std::uint16_t(part.width()), std::uint16_t(part.height()), ~0u),
                                nullptr);
        QImage shown;
        const std::size_t bytes = std::size_t(part.width()) * std::size_t(part.height()) * 4;
        if (image && image->depth == 24 && std::size_t(xcb_get_image_data_length(image)) == bytes)
            shown = QImage(xcb_get_image_data(image), part.width(), part.height(), part.width() * 4,
                           QImage::Format_RGB32)
                        .copy();
        std::free(image);
        return shown;
    }

    QSize windowSize() {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr);
        const QSize size = geometry ? QSize(geometry->width, geometry->height) : QSize();
        std::free(geometry);
        return size;
    }

    // Window coordinates → root coordinates.
    QPoint onRoot(QPoint p) {
        xcb_translate_coordinates_reply_t* moved = xcb_translate_coordinates_reply(
            connection_,
            xcb_translate_coordinates(connection_, window_, root_, std::int16_t(p.x()), std::int16_t(p.y())),
            nullptr);
        const QPoint at = moved ? QPoint(moved->dst_x, moved->dst_y) : p;
        std::free(moved);
        return at;
    }

    void moveTo(QPoint root) { fake(XCB_MOTION_NOTIFY, 0, root); }
    void press(QPoint root) { fake(XCB_BUTTON_PRESS, 1, root); }
    void release(QPoint root) { fake(XCB_BUTTON_RELEASE, 1, root); }

private:
    void fake(std::uint8_t type, std::uint8_t detail, QPoint root) {
        xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME,
                            type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE, std::int16_t(root.x()),
                            std::int16_t(root.y()), 0);
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0, root_ = 0;
    bool usable_ = false;
};

// Where the colour shows, exactly, in at least `minimum` pixels: their bounding box.
std::optional<QRect> colourBox(const QImage& shown, QRgb colour, int minimum = 40) {
    int left = shown.width(), right = -1, top = shown.height(), bottom = -1, count = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            if ((row[x] & 0xffffff) != colour) continue;
            ++count;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (count < minimum) return std::nullopt;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

struct AgeFigures {
    std::vector<double> agesMs;
    // When each look came, in seconds after the press.
    std::vector<double> lookSeconds;
    std::optional<double> releaseSeconds;
    // The processor time the program's main thread used from the press to the release.
    std::optional<double> mainThreadCpuSeconds;
    double largestResidentMiB = 0;
};

double percentileOf(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1) + 0.5))];
}

// One pointer gesture along x from `from` (window coordinates): pressed there, moved `stepPixels`
// every `stepSeconds` for `seconds`, released; meanwhile the band of rows `band` is read again and
// again and the colour's box found there. `shownToPointer` maps the box as shown to the pointer's x
// that puts it there (the pointer's x when it is up to date). The age of a look: from when the
// pointer was at that x to the look. After the release, looks go on until the colour shows where
// the pointer was let go of, or 30 s.
AgeFigures pointerGesture(CanvasLook& look, pid_t pid, QPoint from, int stepPixels, double stepSeconds,
                          double seconds, const QRect& band, QRgb colour,
                          const std::function<double(const QRect&)>& shownToPointer) {
    AgeFigures figures;
    struct Place {
        Clock::time_point at;
        int x;
    };
    std::vector<Place> pointer;
    std::mutex mutex;
    std::atomic<bool> moving{true};
    const QPoint root = look.onRoot(from);
    look.moveTo(root);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::optional<double> cpuAtPress = mainThreadCpuSeconds(pid);
    look.press(root);
    pointer.push_back({Clock::now(), from.x()});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The pointer moves on its own thread, so that the looks do not hold it up.
    std::thread mover([&] {
        CanvasLook hand(0);
        const auto start = Clock::now();
        int x = from.x();
        for (int step = 1; secondsSince(start) < seconds; ++step) {
            x += stepPixels;
            hand.moveTo(QPoint(root.x() + (x - from.x()), root.y()));
            {
                std::lock_guard lock(mutex);
                pointer.push_back({Clock::now(), x});
            }
            std::this_thread::sleep_until(start +
                                          std::chrono::microseconds(std::int64_t(step * stepSeconds * 1e6)));
        }
        moving = false;
    });
    // When the pointer was last at or before x (it only moves right), between two of its places.
    const auto whenAt = [&](double x) -> std::optional<Clock::time_point> {
        std::lock_guard lock(mutex);
        for (std::size_t i = pointer.size(); i-- > 0;)
            if (pointer[i].x <= x) {
                if (i + 1 < pointer.size() && pointer[i + 1].x > pointer[i].x) {
                    const double f = (x - pointer[i].x) / double(pointer[i + 1].x - pointer[i].x);
                    return pointer[i].at + std::chrono::duration_cast<Clock::duration>(
                                               (pointer[i + 1].at - pointer[i].at) * f);
                }
                return pointer[i].at;
            }
        return std::nullopt;
    };
    while (moving) {
        const QImage shown = look.read(band);
        const auto lookedAt = Clock::now();
        figures.largestResidentMiB = std::max(figures.largestResidentMiB, residentOf(pid).nowMiB);
        if (const std::optional<QRect> box = colourBox(shown, colour))
            if (const auto when = whenAt(shownToPointer(*box)); when && *when > pointer.front().at) {
                figures.agesMs.push_back(std::chrono::duration<double, std::milli>(lookedAt - *when).count());
                figures.lookSeconds.push_back(
                    std::chrono::duration<double>(lookedAt - pointer.front().at).count());
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    mover.join();
    const int lastX = pointer.back().x;
    const auto released = Clock::now();
    look.release(QPoint(root.x() + (lastX - from.x()), root.y()));
    if (const std::optional<double> cpuAtRelease = mainThreadCpuSeconds(pid); cpuAtPress && cpuAtRelease)
        figures.mainThreadCpuSeconds = *cpuAtRelease - *cpuAtPress;
    while (secondsSince(released) < 30) {
        const QImage shown = look.read(band);
        const std::optional<QRect> box = colourBox(shown, colour);
        if (box && std::abs(shownToPointer(*box) - lastX) <= 1) {
            figures.releaseSeconds = secondsSince(released);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    figures.largestResidentMiB = std::max(figures.largestResidentMiB, residentOf(pid).nowMiB);
    return figures;
}

struct CanvasFigures {
    ChildFigures child;
    std::optional<double> firstFrameSeconds;
    // The processor time the program (all its threads) had used by then.
    std::optional<double> firstFrameCpuSeconds;
    double rssOpenMiB = 0;
    AgeFigures drag, scrub;
};

// Until the program has used under half a core for 2 s (at most `limit` seconds).
void untilProgramQuiet(pid_t pid, double limit) {
    const auto start = Clock::now();
    std::optional<double> lastCpu = processCpuSeconds(pid);
    auto lastSample = Clock::now(), busyUntil = Clock::now();
    while (secondsSince(start) < limit && secondsSince(busyUntil) < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::optional<double> cpu = processCpuSeconds(pid);
        if (cpu && lastCpu && *cpu - *lastCpu > 0.5 * secondsSince(lastSample)) busyUntil = Clock::now();
        lastCpu = cpu;
        lastSample = Clock::now();
    }
}

// HUGE_INPUTS_CANVAS_WINDOW=WIDTHxHEIGHT: the window moved to the screen's corner and sized so.
std::optional<QSize> canvasWindowSize() {
    const char* asked = std::getenv("HUGE_INPUTS_CANVAS_WINDOW");
    int width = 0, height = 0;
    if (!asked || std::sscanf(asked, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
        return std::nullopt;
    return QSize(width, height);
}

CanvasFigures runCanvasEdits(const std::string& program, const fs::path& input, bool baseline) {
    const fs::path home = hugeBenchFolder() / "home";
    fs::remove_all(home);
    fs::create_directories(home);
    const fs::path log = home / "vistrel.log";
    const fs::path stalls = home / "stalls.log";
    CanvasFigures figures;
    const auto start = Clock::now();
    const pid_t child = launchProgram(program, input, baseline, programEnvironment(home, stalls), log);
    if (child == 0) return figures;
    int status = 0;
    rusage usage{};
    bool ended = false;
    const auto hasEnded = [&] {
        ended = ended || ::wait4(child, &status, WNOHANG, &usage) == child;
        return ended;
    };
    std::optional<xcb_window_t> window;
    while (!window && secondsSince(start) < 120 && !hasEnded()) {
        window = programWindow(input.stem().string());
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (window) {
        // The window as it shows by itself, unless a size is asked for.
        if (const std::optional<QSize> size = canvasWindowSize())
            test::runQuietly("xdotool windowmove " + std::to_string(*window) + " 0 0 windowsize " +
                             std::to_string(*window) + " " + std::to_string(size->width()) + " " +
                             std::to_string(size->height()));
        CanvasLook look(*window);
        while (look.usable() && secondsSince(start) < 120 && !hasEnded()) {
            const QSize size = look.windowSize();
            if (colourBox(look.read(QRect(QPoint(0, 0), size)), draggedColour)) {
                figures.firstFrameSeconds = secondsSince(start);
                figures.firstFrameCpuSeconds = processCpuSeconds(child);
                break;
            }
            // A look at the whole window costs the server and this process a good part of a core:
            // looked at too often, it slows the program it waits for.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (figures.firstFrameSeconds) {
            untilProgramQuiet(child, 120);
            figures.rssOpenMiB = residentOf(child).nowMiB;
            const QImage whole = look.read(QRect(QPoint(0, 0), look.windowSize()));
            const std::optional<QRect> dragged = colourBox(whole, draggedColour);
            const std::optional<QRect> playhead = test::playheadHandleIn(whole);
            if (dragged) {
                const QRect band(0, dragged->top() - 4, whole.width(), dragged->height() + 8);
                // Read from the middle of what shows of it: over thousands of shapes the guides the
                // drag matches cover bands about its edges and middle lines, as much on each side.
                const double grip = dragged->center().x() - (dragged->left() + dragged->right()) / 2.0;
                test::runQuietly("xdotool keydown shift");
                figures.drag = pointerGesture(
                    look, child, dragged->center(), 2, 0.02, 4, band, draggedColour,
                    [grip](const QRect& box) { return (box.left() + box.right()) / 2.0 + grip; });
                test::runQuietly("xdotool keyup shift");
                untilProgramQuiet(child, 60);
            }
            const std::optional<QRect> scrubbed =
                colourBox(look.read(QRect(QPoint(0, 0), look.windowSize())), scrubbedColour);
            if (playhead && scrubbed) {
                // The ruler maps the pointer to the time, the canvas the time to the shape: both
                // straight lines, found from where the shape is at two pointer places once settled.
                const QRect band(0, scrubbed->top() - 4, whole.width(), scrubbed->height() + 8);
                const QPoint grip = playhead->center();
                CanvasLook hand(*window);
                const auto settledLeft = [&](QPoint at) -> std::optional<int> {
                    hand.moveTo(hand.onRoot(at));
                    hand.press(hand.onRoot(at));
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    hand.release(hand.onRoot(at));
                    untilProgramQuiet(child, 60);
                    const std::optional<QRect> box = colourBox(look.read(band), scrubbedColour);
                    return box ? std::optional<int>(box->left()) : std::nullopt;
                };
                const int travel = 2 * 200;
                const std::optional<int> atStart = settledLeft(grip);
                const std::optional<int> atEnd = settledLeft(grip + QPoint(travel, 0));
                const std::optional<int> again = settledLeft(grip);
                if (atStart && atEnd && again && *atEnd != *atStart) {
                    const double pointerPerShown = double(travel) / double(*atEnd - *atStart);
                    const int from = grip.x(), shownFrom = *atStart;
                    figures.scrub = pointerGesture(
                        look, child, grip, 2, 0.02, 4, band, scrubbedColour,
                        [=](const QRect& box) { return from + (box.left() - shownFrom) * pointerPerShown; });
                }
            }
        }
    }
    figures.child.seconds = secondsSince(start);
    endProgram(child, ended, status, usage, stalls, figures.child);
    return figures;
}

// Arguments: the input, 1 for the baseline.
void BM_CanvasEditsInProgram(benchmark::State& state) {
    const CanvasInput input = CanvasInput(state.range(0));
    const bool baseline = state.range(1) != 0;
    const std::optional<std::string> program = executable("vistrel", baseline);
    if (!program || !std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return skipped(state, "needs HUGE_INPUTS_BASELINE (for the baseline), DISPLAY and a session bus");
    const fs::path& package = canvasPackage(input);
    CanvasFigures figures;
    for (auto _ : state) {
        figures = runCanvasEdits(*program, package, baseline);
        state.SetIterationTime(figures.firstFrameSeconds.value_or(figures.child.seconds));
    }
    state.SetLabel(canvasInputName(input));
    state.counters["peakMiB"] = figures.child.peakMiB;
    state.counters["exitStatus"] = figures.child.exitStatus;
    if (figures.firstFrameSeconds) state.counters["firstFrameSeconds"] = *figures.firstFrameSeconds;
    if (figures.firstFrameCpuSeconds) state.counters["firstFrameCpuSeconds"] = *figures.firstFrameCpuSeconds;
    state.counters["rssOpenMiB"] = figures.rssOpenMiB;
    const auto gesture = [&](const std::string& name, const AgeFigures& ages) {
        if (!ages.agesMs.empty()) {
            state.counters[name + "AgeMedianMs"] = percentileOf(ages.agesMs, 0.5);
            state.counters[name + "Age90Ms"] = percentileOf(ages.agesMs, 0.9);
            state.counters[name + "AgeMaxMs"] = percentileOf(ages.agesMs, 1.0);
            const auto oldest = std::max_element(ages.agesMs.begin(), ages.agesMs.end());
            state.counters[name + "AgeMaxAtSeconds"] =
                ages.lookSeconds[std::size_t(oldest - ages.agesMs.begin())];
            state.counters[name + "Looks"] = double(ages.agesMs.size());
        }
        if (ages.releaseSeconds) state.counters[name + "ReleaseSeconds"] = *ages.releaseSeconds;
        if (ages.mainThreadCpuSeconds)
            state.counters[name + "MainThreadCpuSeconds"] = *ages.mainThreadCpuSeconds;
        state.counters["rss" + std::string(1, char(std::toupper(name[0]))) + name.substr(1) + "MiB"] =
            ages.largestResidentMiB;
    };
    gesture("drag", figures.drag);
    gesture("scrub", figures.scrub);
    if (std::getenv("HUGE_INPUTS_KEEP"))
        for (const auto& [name, ages] :
             {std::pair{"drag", &figures.drag}, std::pair{"scrub", &figures.scrub}}) {
            std::ofstream looks(hugeBenchFolder() / (std::string(canvasInputName(input)) + "-" + name +
                                                     (baseline ? "-baseline" : "") + "-looks.txt"));
            for (std::size_t i = 0; i < ages->agesMs.size(); ++i)
                looks << ages->lookSeconds[i] << ' ' << ages->agesMs[i] << '\n';
        }
}

void canvasInputs(benchmark::internal::Benchmark* benchmark) {
    for (CanvasInput input : {CanvasInput::OneShape, CanvasInput::Shadowed1000, CanvasInput::Shadowed5000})
        for (int baseline : {0, 1})
            benchmark->Args({int(input), baseline});
}

BENCHMARK(BM_OpenWithTool)->Apply(openInputs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SaveWithTool)->Apply(saveInputs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RenderWithTool)->Apply(renderInputs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenInProgram)->Apply(programInputs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenManyObjectsInProgram)
    ->Apply(manyObjectsInputs)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_TimelineOpenOverEachOther)
    ->Apply(overEachOtherInputs)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_EditManySelectedInProgram)
    ->Apply(editInputs)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_DragThumbnailsInProgram)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_MakeSnippetInProgram)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_CloseManyObjectsInProgram)
    ->Apply(closeInputs)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ReadDuringRead)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_PasteMediaWithReadHandedOver)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_SaveInProgram)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_CanvasEditsInProgram)
    ->Apply(canvasInputs)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
