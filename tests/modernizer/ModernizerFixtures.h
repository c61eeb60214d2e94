#pragma once
// Movies for the modernizer tests, made by the ffmpeg tool's encoders (legacy ones included) in a
// scratch folder of the test process on first use, and the tool's measurements of the results.

#include "support/WholeFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vtl::test {

namespace modfs = std::filesystem;

struct ModernizerCommandRun {
    int exitStatus = -1;
    std::string output; // standard output and standard error
};

inline ModernizerCommandRun runModernizerCommand(const std::string& command) {
    ModernizerCommandRun run;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    const int status = ::pclose(pipe);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline std::string quotedPath(const modfs::path& path) {
    std::string quoted = "'";
    for (char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The tool on these arguments (already quoted as needed).
inline ModernizerCommandRun runModernizerTool(const std::string& arguments) {
    return runModernizerCommand(std::string(VISTREL_MODERNIZER_TOOL) + " " + arguments);
}

// A folder of this test process, made empty, and removed when the process ends.
inline modfs::path modernizerScratchFolder(const std::string& name) {
    struct Made : std::vector<modfs::path> {
        ~Made() {
            std::error_code ignored;
            for (const auto& folder : *this)
                modfs::remove_all(folder, ignored);
        }
    };
    static Made made;
    const modfs::path folder =
        modfs::path(::testing::TempDir()) / ("modernizer-" + name + "-" + std::to_string(::getpid()));
    modfs::remove_all(folder);
    modfs::create_directories(folder);
    made.push_back(folder);
    return folder;
}

// ffmpeg arguments (before the output path) of each legacy movie: 2 s at 25 fps.
inline const std::map<std::string, std::string>& modernizerRecipes() {
    static const std::map<std::string, std::string> recipes = {
        {"cinepak", "-f lavfi -i testsrc2=s=320x240:r=25:d=2 -f lavfi -i sine=f=440:r=44100:d=2 "
                    "-c:v cinepak -c:a adpcm_ima_qt"},
        {"msvideo1", "-f lavfi -i testsrc2=s=320x240:r=25:d=2 -c:v msvideo1"},
        {"qtrle", "-f lavfi -i testsrc2=s=320x240:r=25:d=2 -pix_fmt rgb24 -c:v qtrle"},
        {"qtrle-alpha", "-f lavfi -i testsrc2=s=320x240:r=25:d=2 -vf format=argb -c:v qtrle"},
        {"svq1", "-f lavfi -i testsrc2=s=320x240:r=25:d=2 -c:v svq1"},
        {"rpza", "-f lavfi -i testsrc2=s=320x240:r=25:d=2 -c:v rpza"},
        {"smc", "-f lavfi -i testsrc2=s=320x240:r=25:d=2 -c:v smc"},
        // Sound only, IMA4 at 22.05 kHz stereo.
        {"ima4-only", "-f lavfi -i sine=f=440:r=22050:d=2 -ac 2 -c:a adpcm_ima_qt"},
        // Sound above 48 kHz.
        {"ima4-96k", "-f lavfi -i sine=f=440:r=96000:d=2 -c:a adpcm_ima_qt"},
        // A modern movie: nothing to convert.
        {"h264-aac", "-f lavfi -i testsrc2=s=320x240:r=25:d=2 -f lavfi -i sine=f=440:r=48000:d=2 "
                     "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac"},
        // Its index first, so a file cut short still opens.
        {"cinepak-faststart", "-f lavfi -i testsrc2=s=320x240:r=25:d=2 -c:v cinepak -movflags +faststart"},
    };
    return recipes;
}

// The named movie, made once per process; tests copy it before changing it.
inline modfs::path modernizerFixture(const std::string& name) {
    static const modfs::path folder = modernizerScratchFolder("fixtures");
    const modfs::path path = folder / (name + ".mov");
    if (!modfs::exists(path)) {
        const auto recipe = modernizerRecipes().find(name);
        EXPECT_NE(recipe, modernizerRecipes().end()) << name;
        if (recipe == modernizerRecipes().end()) return path;
        const ModernizerCommandRun run = runModernizerCommand(
            "ffmpeg -nostdin -v error -y " + recipe->second + " -threads 1 " + quotedPath(path));
        EXPECT_EQ(run.exitStatus, 0) << run.output;
    }
    return path;
}

inline std::vector<std::uint8_t> modernizerFileBytes(const modfs::path& path) {
    return wholeFile<std::vector<std::uint8_t>>(path);
}

// "codec_type:codec_name" of every stream, in order.
inline std::vector<std::string> streamCodecs(const modfs::path& path) {
    const ModernizerCommandRun run = runModernizerCommand(
        "ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 " + quotedPath(path));
    std::vector<std::string> codecs;
    std::string line;
    for (char c : run.output) {
        if (c != '\n') {
            line += c;
            continue;
        }
        // csv gives "name,type".
        const std::size_t comma = line.find(',');
        if (comma != std::string::npos)
            codecs.push_back(line.substr(comma + 1) + ":" + line.substr(0, comma));
        line.clear();
    }
    return codecs;
}

// One field of ffprobe's -show_entries (e.g. "format=duration"), first value; empty when missing.
inline std::string probeValue(const modfs::path& path, const std::string& entries,
                              const std::string& select = "") {
    const ModernizerCommandRun run =
        runModernizerCommand("ffprobe -v error " + (select.empty() ? "" : "-select_streams " + select + " ") +
                             "-show_entries " + entries + " -of csv=p=0 " + quotedPath(path));
    const std::size_t end = run.output.find_first_of(",\n");
    return run.output.substr(0, end);
}

inline double movieDurationSeconds(const modfs::path& path) {
    const std::string value = probeValue(path, "format=duration");
    return value.empty() ? -1 : std::atof(value.c_str());
}

// Average PSNR (dB) of the first picture tracks of two movies, compared as 8-bit RGB with alpha;
// 100 when identical, -1 when it cannot be measured.
inline double picturePsnr(const modfs::path& a, const modfs::path& b) {
    const ModernizerCommandRun run =
        runModernizerCommand("ffmpeg -nostdin -v info -i " + quotedPath(a) + " -i " + quotedPath(b) +
                             " -lavfi '[0:v]format=rgba[x];[1:v]format=rgba[y];[x][y]psnr' -f null - 2>&1 | "
                             "grep -o 'average:[0-9.inf]*'");
    const std::size_t colon = run.output.find(':');
    if (colon == std::string::npos) return -1;
    const std::string value = run.output.substr(colon + 1);
    if (value.rfind("inf", 0) == 0) return 100;
    return value.empty() ? -1 : std::atof(value.c_str());
}

// Names of the entries of a folder, sorted.
inline std::vector<std::string> folderEntries(const modfs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : modfs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vtl::test
