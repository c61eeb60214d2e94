// Compositions at the edge of what the format allows, opened through the tools and the program as
// a user would: a 16384 × 16384 canvas, a million keyframes, a 100 MB object name, and the most
// keyframes that still open (HUGE_INPUTS_ALLOWED_KEYFRAMES, default 130,000). Each run is a child
// process; the figures are its wall time and peak resident memory (the kernel's account of it)
// and its exit status: opening with vistrel-document --summary, saving the keyframes with --save,
// drawing the canvas with vistrel-render, and, with an X display and a session bus, the program
// itself until its log says it opened the composition or could not (then SIGTERM, timed to its
// end). HUGE_INPUTS_BASELINE=FOLDER runs the tools and program of another build from FOLDER on the
// same packages (its address space capped at HUGE_INPUTS_BASELINE_LIMIT_MIB, default 4096);
// HUGE_INPUTS_KEEP=FOLDER keeps the packages there.

#include "support/HugeCompositions.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vtl;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

enum class Input { Canvas, Keyframes, Name, AllowedKeyframes };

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
    }
    return "";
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

test::HugeInputSize sizeOf(Input input) {
    switch (input) {
    case Input::Canvas:
        return test::hugeInputSize(test::HugeInput::Canvas);
    case Input::Keyframes:
        return test::hugeInputSize(test::HugeInput::Keyframes);
    case Input::Name:
        return test::hugeInputSize(test::HugeInput::Name);
    case Input::AllowedKeyframes: {
        const char* count = std::getenv("HUGE_INPUTS_ALLOWED_KEYFRAMES");
        return test::HugeInputSize{Size{1280, 720}, count ? std::atoll(count) : 130'000, 0};
    }
    }
    return {};
}

// The package, made on first use (kept ones are reused) by a child process: a child's peak
// memory starts from its parent's, which must not be the memory it took to build the packages.
const fs::path& package(Input input) {
    static std::map<Input, fs::path> made;
    if (auto found = made.find(input); found != made.end()) return found->second;
    const fs::path path = hugeBenchFolder() / (std::string(inputName(input)) + ".vistrelcomposition");
    if (!fs::exists(path / "composition")) {
        const pid_t child = ::fork();
        if (child == 0) {
            int argc = 1;
            char name[] = "huge_inputs_bench";
            char* argv[] = {name, nullptr};
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            QGuiApplication application(argc, argv);
            SharedMediaManager media(hugeBenchFolder() / "TemporaryResources");
            Status saved = test::makeHugeComposition(path, sizeOf(input), media);
            if (!saved) std::fprintf(stderr, "huge_inputs_bench: %s\n", saved.error().c_str());
            std::fflush(stderr);
            ::_exit(saved.ok() ? 0 : 1);
        }
        int status = 0;
        if (child > 0) ::waitpid(child, &status, 0);
    }
    return made[input] = path;
}

struct ChildFigures {
    int exitStatus = -1;
    double seconds = 0;
    double peakMiB = 0;
    // The program only: from its log's word on the composition to its end after SIGTERM.
    double termSeconds = 0;
};

std::vector<char*> argvOf(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

std::vector<std::string> withLimit(const std::string& tool, bool baseline) {
    if (!baseline) return {tool};
    const char* limit = std::getenv("HUGE_INPUTS_BASELINE_LIMIT_MIB");
    const long mib = limit ? std::atol(limit) : 4096;
    return {"prlimit", "--as=" + std::to_string(mib << 20), tool};
}

ChildFigures runChild(std::vector<std::string> arguments) {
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
    if (::wait4(child, &status, 0, &usage) != child) return figures;
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    figures.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return figures;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program with the package, its log in a file, until the log says it opened the package or
// could not (at most two minutes); then SIGTERM, and its end.
ChildFigures runProgram(const std::string& program, const fs::path& input, bool baseline) {
    const fs::path home = hugeBenchFolder() / "home";
    fs::remove_all(home);
    fs::create_directories(home);
    const fs::path log = home / "vistrel.log";
    std::vector<std::string> arguments = withLimit(program, baseline);
    arguments.push_back(input.string());
    std::vector<char*> argv = argvOf(arguments);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            entry.rfind("XDG_DATA_HOME=", 0) == 0 || entry.rfind("XDG_CACHE_HOME=", 0) == 0)
            continue;
        environment.push_back(entry);
    }
    environment.push_back("HOME=" + home.string());
    environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
    environment.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    std::vector<char*> envp = argvOf(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ChildFigures figures;
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return figures;
    int status = 0;
    rusage usage{};
    bool ended = false;
    while (Clock::now() - start < std::chrono::minutes(2)) {
        const std::string text = fileText(log);
        if (text.find("Opened " + input.string()) != std::string::npos ||
            text.find("Cannot open " + input.string()) != std::string::npos)
            break;
        if (::wait4(child, &status, WNOHANG, &usage) == child) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ended) {
        const auto signalled = Clock::now();
        ::kill(child, SIGTERM);
        ::wait4(child, &status, 0, &usage);
        figures.termSeconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    }
    figures.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    figures.peakMiB = double(usage.ru_maxrss) / 1024.0;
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
    if (figures.termSeconds > 0) state.counters["sigtermSeconds"] = figures.termSeconds;
}

// Times a tool on the input: its command line is the input's path followed by `extra`; `output`,
// when given, is what the tool writes, removed before each run and at the end.
void timeTool(benchmark::State& state, const char* name, const std::vector<std::string>& extra,
              const fs::path& output = {}) {
    const Input input = Input(state.range(0));
    const bool baseline = state.range(1) != 0;
    const std::optional<std::string> tool = executable(name, baseline);
    if (!tool) {
        state.SkipWithError("HUGE_INPUTS_BASELINE is not set");
        for (auto _ : state) {
        }
        return;
    }
    const fs::path& input_ = package(input);
    ChildFigures figures;
    for (auto _ : state) {
        if (!output.empty()) fs::remove_all(output);
        std::vector<std::string> arguments = withLimit(*tool, baseline);
        arguments.push_back(input_.string());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        figures = runChild(arguments);
        state.SetIterationTime(figures.seconds);
    }
    if (!output.empty()) fs::remove_all(output);
    state.SetLabel(inputName(input));
    report(state, figures);
}

// Arguments: the input, and 1 for the baseline.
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

void BM_OpenInProgram(benchmark::State& state) {
    const Input input = Input(state.range(0));
    const std::optional<std::string> program = executable("vistrel", state.range(1) != 0);
    if (!program || !std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        state.SkipWithError("needs HUGE_INPUTS_BASELINE (for the baseline), DISPLAY and a session bus");
        for (auto _ : state) {
        }
        return;
    }
    const fs::path& input_ = package(input);
    ChildFigures figures;
    for (auto _ : state) {
        figures = runProgram(*program, input_, state.range(1) != 0);
        state.SetIterationTime(figures.seconds);
    }
    state.SetLabel(inputName(input));
    report(state, figures);
}

void everyInput(benchmark::internal::Benchmark* benchmark) {
    for (int baseline : {0, 1})
        for (Input input : {Input::Canvas, Input::Keyframes, Input::Name, Input::AllowedKeyframes})
            benchmark->Args({int(input), baseline});
}

void keyframeInputs(benchmark::internal::Benchmark* benchmark) {
    for (int baseline : {0, 1})
        for (Input input : {Input::Keyframes, Input::AllowedKeyframes})
            benchmark->Args({int(input), baseline});
}

BENCHMARK(BM_OpenWithTool)->Apply(everyInput)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SaveWithTool)->Apply(keyframeInputs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RenderWithTool)
    ->Args({int(Input::Canvas), 0})
    ->Args({int(Input::Canvas), 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenInProgram)->Apply(everyInput)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
