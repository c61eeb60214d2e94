// The export tool: a recording package to H.264 and ProRes movies with the options applied, and
// wrong arguments or unreadable input failing with one line and their exit status.

#include "MediaFixtures.h"
#include "MovieExporterTestSupport.h"
#include "document/CompositionDocument.h"
#include "model/CompositionRectangularState.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionRectangularObject.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "support/HugeCompositions.h"
#include "support/PollUntil.h"
#include "support/ToolRun.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

#ifdef VISTREL_EXPORT_TOOL

ToolRun runExportTool(const std::string& arguments) {
    return runTool(VISTREL_EXPORT_TOOL, arguments);
}

class ExportTool : public ::testing::Test {
protected:
    ExportTool()
        : folder_(fs::path(scratchFolder()) / "export-tool") {
        fs::create_directories(folder_);
    }
    ~ExportTool() override { fs::remove_all(folder_); }

    std::string recording() {
        const fs::path package = folder_ / "tool.vistrelRecord";
        if (!fs::exists(package)) {
            SyntheticRecordingSettings settings;
            settings.screen.width = 256;
            settings.screen.height = 160;
            settings.framesPerSecond = 10;
            settings.seconds = 1;
            auto written = writeSyntheticRecording(package.string(), settings);
            EXPECT_TRUE(written) << written.error();
        }
        return package.string();
    }

    fs::path folder_;
};

TEST_F(ExportTool, ExportsWithItsOptions) {
    struct Case {
        const char* output;
        const char* options;
        const char* codec;
        const char* width;
        const char* height;
        const char* rate;
    };
    const Case cases[] = {
        // Without --fps, the recording's own rate rather than the exporter's 60.
        {"plain.m4v", "", "h264", "256", "160", "10/1"},
        {"options.mp4", "--size 128x80 --fps 25 --bitrate 400000", "h264", "128", "80", "25/1"},
        {"prores.mov", "--codec prores --fps 10", "prores", "256", "160", "10/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string out = (folder_ / c.output).string();
        const ToolRun run = runExportTool("'" + recording() + "' '" + out + "' " + c.options);
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        const ProbedMovie probed = probeExportedMovie(out);
        ASSERT_EQ(probed.streams.size(), 1u);
        EXPECT_EQ(probed.streams[0].at("codec_name"), c.codec);
        EXPECT_EQ(probed.streams[0].at("width"), c.width);
        EXPECT_EQ(probed.streams[0].at("height"), c.height);
        EXPECT_EQ(probed.streams[0].at("r_frame_rate"), c.rate);
    }
}

TEST_F(ExportTool, ASizeTheCodecCannotTakeIsRoundedAndSaidSo) {
    const std::string out = (folder_ / "odd.m4v").string();
    const ToolRun run = runExportTool("'" + recording() + "' '" + out + "' --size 7x5 --fps 5");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("vistrel-export: the size 7x5 was rounded to 6x4."), std::string::npos)
        << run.errorOutput;
    const ProbedMovie probed = probeExportedMovie(out);
    ASSERT_EQ(probed.streams.size(), 1u);
    EXPECT_EQ(probed.streams[0].at("width"), "6");
    EXPECT_EQ(probed.streams[0].at("height"), "4");
}

TEST_F(ExportTool, BadArgumentsAndInputFailWithOneLine) {
    const std::string input = "'" + recording() + "'";
    const std::string out = "'" + (folder_ / "out.m4v").string() + "'";
    struct Case {
        std::string arguments;
        int exitStatus;
    };
    const Case cases[] = {
        {"", 2},
        {input, 2},
        {input + " '" + (folder_ / "out.avi").string() + "'", 2},
        {input + " " + out + " --size 0x10", 2},
        {input + " " + out + " --size 12", 2},
        {input + " " + out + " --fps 0", 2},
        {input + " " + out + " --fps", 2},
        {input + " " + out + " --codec vp9", 2},
        {input + " " + out + " --codec prores", 2},
        {input + " " + out + " --bitrate fast", 2},
        {input + " " + out + " --speed 2", 2},
        {input + " " + out + " extra", 2},
        {"'" + (folder_ / "missing.vistrel").string() + "' " + out, 1},
        {"'" + (folder_ / "missing.vistrelRecord").string() + "' " + out, 1},
        {input + " '" + (folder_ / "no-folder" / "out.m4v").string() + "'", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = runExportTool(c.arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.errorOutput.rfind("vistrel-export: ", 0), 0u) << run.errorOutput;
        EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1) << run.errorOutput;
    }
    EXPECT_FALSE(fs::exists(folder_ / "out.m4v"));
}

TEST_F(ExportTool, AReadOnlyFolderIsCalledSo) {
    // A read-only file system of its own, mounted in a private namespace for the tool's run.
    const fs::path mountPoint = folder_ / "read-only";
    fs::create_directories(mountPoint);
    if (std::system("unshare -rm true 2>/dev/null") != 0) GTEST_SKIP() << "no private mount namespaces here";
    const ToolRun run = runTool(
        "unshare",
        "-rm sh -c 'mount -t tmpfs -o ro,size=1m tmpfs \"$1\" && exec \"$2\" \"$3\" \"$1/out.m4v\"' sh '" +
            mountPoint.string() + "' '" + VISTREL_EXPORT_TOOL + "' '" + recording() + "'");
    EXPECT_EQ(run.exitStatus, 1) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("read-only"), std::string::npos) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("free space"), std::string::npos) << run.errorOutput;
}

// Names in the folder that start with the export's temporary prefix.
std::vector<std::string> exportTemporariesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".vistrel-exporting-", 0) == 0) names.push_back(name);
    }
    return names;
}

#ifdef VISTREL_DOCUMENT_TOOL
// A damaged movie or sound inside a saved composition is named by the file the export read, in
// the package, not by where it was first imported from.
TEST_F(ExportTool, ADamagedMovieInASavedPackageIsNamedByItsFileThere) {
    struct Case {
        const char* label;
        const char* file;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* said;
    };
    const auto garbage = [](std::vector<std::uint8_t>& bytes) { bytes.assign(4096, 0x5a); };
    const Case cases[] = {
        {"garbage", "additionalAudioAndVideo.mov", garbage, " cannot be read."},
        // The header stays; the pictures stop halfway through the second.
        {"cut", "additionalAudioAndVideo.mov",
         [](std::vector<std::uint8_t>& bytes) { bytes.resize(bytes.size() / 2); }, " cannot be read at "},
        {"sound", "system.m4a", garbage, " cannot be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path original = folder_ / (std::string(c.label) + ".vistrelRecord");
        SyntheticRecordingSettings settings;
        settings.screen.width = 160;
        settings.screen.height = 120;
        settings.framesPerSecond = 10;
        settings.seconds = 2;
        ASSERT_TRUE(writeSyntheticRecording(original.string(), settings).ok());
        ASSERT_TRUE(
            runCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=30:d=2 -c:v libx264 "
                       "-preset ultrafast -pix_fmt yuv420p -movflags +faststart -f mov '" +
                       (original / "additionalAudioAndVideo.mov").string() + "'"));
        ASSERT_TRUE(runCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:d=2 -c:a aac '" +
                               (original / "system.m4a").string() + "'"));
        const fs::path saved = folder_ / (std::string(c.label) + ".vistrel");
        const ToolRun save =
            runTool(VISTREL_DOCUMENT_TOOL, "'" + original.string() + "' --save '" + saved.string() + "'");
        ASSERT_EQ(save.exitStatus, 0) << save.errorOutput;
        fs::remove_all(original);
        fs::path copy;
        for (const auto& entry : fs::recursive_directory_iterator(saved))
            if (entry.path().filename() == c.file) copy = entry.path();
        ASSERT_FALSE(copy.empty()) << "the saved package holds no copy of the file";
        std::vector<std::uint8_t> bytes = readFileBytes(copy.string());
        c.damage(bytes);
        writeFileBytes(copy.string(), bytes);

        const fs::path out = folder_ / (std::string(c.label) + ".m4v");
        const ToolRun run = runExportTool("'" + saved.string() + "' '" + out.string() + "'");
        EXPECT_EQ(run.exitStatus, 1) << run.errorOutput;
        const std::size_t lastLine = run.errorOutput.rfind("vistrel-export: ");
        ASSERT_NE(lastLine, std::string::npos) << run.errorOutput;
        const std::string said = run.errorOutput.substr(lastLine);
        EXPECT_NE(said.find(copy.string() + c.said), std::string::npos) << said;
        EXPECT_EQ(said.find(original.string()), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(exportTemporariesIn(folder_).empty());
    }
}
#endif

// A million keyframes, an archive under the size limit but of more values than a composition may
// hold: within 4 GiB of address space every tool that opens compositions refuses it in its last
// line, the archive dump finishes or says that the memory is short; none aborts. (Sanitizers
// reserve more address space than that, so the sanitizer build skips this.)
TEST_F(ExportTool, AMillionKeyframesEndEveryToolWithinFourGibibytes) {
    const std::string limit = "prlimit --as=" + std::to_string(4ll << 30) + " ";
    if (runTool(limit + VISTREL_DOCUMENT_TOOL, "--help").exitStatus != 0)
        GTEST_SKIP() << "the tools need more address space than the limit to start here";
    const fs::path package = folder_ / "million.vistrelcomposition";
    {
        // Written as earlier versions wrote it: this one refuses to save what it would not open.
        SharedMediaManager media(folder_ / "TemporaryResources");
        const Status made =
            test::makeHugeComposition(package, test::HugeInputSize{Size{640, 360}, 1'000'000, 0}, media);
        ASSERT_TRUE(made.ok()) << made.error();
    }
    struct Run {
        std::string tool;
        std::string arguments;
        // Saving, exporting and rendering refuse the composition; a dump of every value may not
        // fit in the limit.
        bool opensCompositions;
    };
    std::vector<Run> runs = {
        {VISTREL_DOCUMENT_TOOL,
         "'" + package.string() + "' --save '" + (folder_ / "saved.vistrelcomposition").string() + "'", true},
        {VISTREL_EXPORT_TOOL,
         "'" + package.string() + "' '" + (folder_ / "million.m4v").string() + "' --fps 1 --size 64x36",
         true},
    };
#ifdef VISTREL_RENDER_TOOL
    runs.push_back({VISTREL_RENDER_TOOL,
                    "'" + package.string() + "' --time 5 --out '" + (folder_ / "million.png").string() + "'",
                    true});
#endif
#ifdef VISTREL_ARCHIVE_DUMP_TOOL
    runs.push_back({VISTREL_ARCHIVE_DUMP_TOOL, "'" + (package / "composition").string() + "'", false});
#endif
    for (const Run& r : runs) {
        SCOPED_TRACE(r.tool);
        const ToolRun run = runTool(limit + r.tool, r.arguments);
        const std::size_t lastLine = run.errorOutput.find_last_of('\n', run.errorOutput.size() - 2);
        const std::string said = run.errorOutput.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        if (r.opensCompositions) {
            EXPECT_EQ(run.exitStatus, 1) << said;
            EXPECT_NE(said.find("stored values, more than the 2,000,000 this program opens."),
                      std::string::npos)
                << said;
        } else {
            EXPECT_TRUE(run.exitStatus == 0 ||
                        (run.exitStatus == 1 && said.find("not enough memory") != std::string::npos))
                << run.exitStatus << ": " << said;
        }
    }
}

TEST_F(ExportTool, LeftoversOfKilledExportsGoAtTheNextExport) {
    // One a killed run left an hour ago; one that another run is still writing.
    const fs::path stale = folder_ / ".vistrel-exporting-AbC123-out.m4v";
    const fs::path live = folder_ / ".vistrel-exporting-XyZ789-other.m4v";
    std::ofstream(stale) << "half a movie";
    std::ofstream(live) << "a movie being written";
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::last_write_time(live, fs::file_time_type::clock::now() + std::chrono::hours(1));

    const ToolRun run = runExportTool("'" + recording() + "' '" + (folder_ / "out.m4v").string() + "'");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(exportTemporariesIn(folder_), std::vector<std::string>{live.filename().string()});
}

// A run that leaves its temporary untouched for a while (the muxer holds back what it buffers)
// keeps it through the clean-up of a run started after its last write, and finishes its movie.
TEST_F(ExportTool, AnExportsTemporarySurvivesTheCleanUpOfARunStartedLater) {
    const fs::path input = folder_ / "held.vistrelRecord";
    SyntheticRecordingSettings settings;
    settings.screen.width = 320;
    settings.screen.height = 240;
    settings.framesPerSecond = 10;
    settings.seconds = 3;
    ASSERT_TRUE(writeSyntheticRecording(input.string(), settings).ok());
    const fs::path out = folder_ / "held.mov";
    const pid_t first =
        spawnTool({VISTREL_EXPORT_TOOL, input.string(), out.string(), "--fps", "60", "--codec", "prores"});
    ASSERT_GT(first, 0);
    pollUntil([&] { return !exportTemporariesIn(folder_).empty(); }, 60);
    // Stopped, its temporary is unwritten for as long as the second run takes; dated back, it
    // is older than the second run's start, as a temporary left unwritten would be.
    ::kill(first, SIGSTOP);
    const std::vector<std::string> temporaries = exportTemporariesIn(folder_);
    EXPECT_EQ(temporaries.size(), 1u);
    for (const std::string& name : temporaries)
        fs::last_write_time(folder_ / name, fs::file_time_type::clock::now() - std::chrono::hours(1));

    const ToolRun second = runExportTool("'" + recording() + "' '" + (folder_ / "second.m4v").string() + "'");
    EXPECT_EQ(second.exitStatus, 0) << second.errorOutput;
    EXPECT_EQ(exportTemporariesIn(folder_), temporaries);

    ::kill(first, SIGCONT);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fs::exists(out));
    EXPECT_TRUE(exportTemporariesIn(folder_).empty());
}

TEST_F(ExportTool, InterruptsCancelTheExportAndRemoveItsTemporary) {
    // Long enough that the signal lands while frames are written.
    const fs::path input = folder_ / "long.vistrelRecord";
    SyntheticRecordingSettings settings;
    settings.screen.width = 320;
    settings.screen.height = 240;
    settings.framesPerSecond = 10;
    settings.seconds = 20;
    ASSERT_TRUE(writeSyntheticRecording(input.string(), settings).ok());
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const fs::path out = folder_ / "interrupted.mov";
        const fs::path errors = folder_ / "errors.txt";
        const pid_t child = spawnTool(
            {VISTREL_EXPORT_TOOL, input.string(), out.string(), "--fps", "240", "--codec", "prores"},
            errors.string());
        ASSERT_GT(child, 0);
        // Signalled once its temporary movie exists.
        EXPECT_TRUE(pollUntil([&] { return !exportTemporariesIn(folder_).empty(); }, 60));
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        std::ifstream in(errors);
        const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_NE(said.find("vistrel-export: interrupted; no movie was written."), std::string::npos) << said;
        EXPECT_TRUE(exportTemporariesIn(folder_).empty());
        EXPECT_FALSE(fs::exists(out));
    }
}

#endif

} // namespace
} // namespace vtl::test
