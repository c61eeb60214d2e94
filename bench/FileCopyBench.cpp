// The step-by-step file copy that a stop can end (copyRegularFile, used for media copied into a
// package) against std::filesystem::copy_file on the same 512 MiB file, in the same run: the steps
// and the looks at the stop between them must cost nothing the kernel's own copy does not.
// The ratio of the median copies (ours / copy_file, target ≤ 1.1) is printed after the benchmarks.

#include "platform/foundation/FileCopy.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace vtl {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t sourceBytes = std::size_t(512) << 20;

const fs::path& benchFolder() {
    static const fs::path folder = [] {
        const fs::path made = fs::temp_directory_path() / ("file-copy-bench-" + std::to_string(::getpid()));
        fs::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(benchFolder(), ignored);
        });
        std::vector<char> block(std::size_t(1) << 20);
        std::ofstream out(made / "source.bin", std::ios::binary);
        for (std::size_t written = 0; written < sourceBytes; written += block.size()) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = char(((written + i) * 2654435761u) >> 11);
            out.write(block.data(), std::streamsize(block.size()));
        }
        return made;
    }();
    return folder;
}

// Every copy's seconds, by name, over all the runs.
std::map<std::string, std::vector<double>>& secondsByName() {
    static std::map<std::string, std::vector<double>> seconds;
    return seconds;
}

template <typename Copy> void measureCopy(benchmark::State& state, const char* name, Copy copy) {
    const fs::path source = benchFolder() / "source.bin";
    const fs::path target = benchFolder() / "target.bin";
    std::vector<double>& times = secondsByName()[name];
    for (auto _ : state) {
        fs::remove(target);
        const auto start = std::chrono::steady_clock::now();
        if (!copy(source, target)) state.SkipWithError("the copy failed");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    fs::remove(target);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(sourceBytes));
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_CopyRegularFile(benchmark::State& state) {
    measureCopy(state, "ours",
                [](const fs::path& from, const fs::path& to) { return copyRegularFile(from, to).ok(); });
}
BENCHMARK(BM_CopyRegularFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_StdCopyFile(benchmark::State& state) {
    measureCopy(state, "copy_file", [](const fs::path& from, const fs::path& to) {
        std::error_code error;
        return fs::copy_file(from, to, error) && !error;
    });
}
BENCHMARK(BM_StdCopyFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
} // namespace vtl

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& seconds = vtl::secondsByName();
    if (seconds.count("ours") && seconds.count("copy_file")) {
        const double ours = vtl::median(seconds.at("ours"));
        const double theirs = vtl::median(seconds.at("copy_file"));
        std::printf("median copy of 512 MiB: ours %.1f ms, copy_file %.1f ms, ratio %.2f (target <= 1.1)\n",
                    ours * 1000, theirs * 1000, ours / theirs);
    }
    return 0;
}
