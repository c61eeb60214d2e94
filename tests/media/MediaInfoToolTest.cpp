// vistrel-media-info: what it prints for a movie, and its exit statuses.

#include "MediaFixtures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <libavutil/version.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace vtl::test;

namespace {

// Runs the command line tool as a child process through the shell and checks its exit status and
// its text. runTool folds standard error into the captured output, so listings and error messages
// are compared as one string. The tests put paths in single quotes because the shell splits the
// command, and variables given as `environment` stand in front of the tool so that they apply to
// that run alone.
struct ToolRun {
    int status;
    std::string output;
};

ToolRun runTool(const std::string& arguments, const std::string& environment = "") {
    const std::string command =
        environment + " " + std::string(VISTREL_MEDIA_INFO) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // A status of -1 means that no exit code was obtained: the pipe could not be opened, or the
    // command did not end by exiting.
    ToolRun run{-1, {}};
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, count);
    // pclose waits for the child and gives a wait status, not the exit code; on Linux an exit of 2
    // arrives as 512, and WEXITSTATUS turns it back into 2.
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

} // namespace

TEST(MediaInfoTool, PrintsTracksDurationsAndSizes) {
    const ToolRun run = runTool("'" + mediaFixture("two-sizes") + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("duration: 900/600 (1.500 s)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("track 0: video h264, 640 x 480, 25/1 fps"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("track 1: video h264, 320 x 720, 30/1 fps"), std::string::npos);
    EXPECT_NE(run.output.find("title \"Camera\""), std::string::npos);
    EXPECT_NE(run.output.find("track 2: audio aac, 44100 Hz, 1 channel,"), std::string::npos);
    EXPECT_NE(run.output.find("language ger"), std::string::npos);
    EXPECT_NE(run.output.find("chapters: 0"), std::string::npos);
}

TEST(MediaInfoTool, ExitStatuses) {
    struct Case {
        std::string label, arguments;
        int status;
        std::string line;
    };
    const std::string missing = scratchFolder() + "/missing.mov";
    const std::string fifo = scratchFolder() + "/info-waiting.mov";
    // mkfifo fails when the path exists, so a leftover has to go first.
    std::filesystem::remove(fifo);
    // Nothing ever opens the writing end, so a tool that opened this path for plain reading would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Case cases[] = {
        {"no argument", "", 2, "usage: vistrel-media-info FILE\n"},
        {"two arguments", "a b", 2, "usage: vistrel-media-info FILE\n"},
        {"missing file", "'" + missing + "'", 1,
         "vistrel-media-info: " + missing + ": The file does not exist.\n"},
        {"fifo", "'" + fifo + "'", 1,
         "vistrel-media-info: " + fifo +
             ": The file is not a plain file (a fifo or a device) and is not read.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.line);
    }
}

// The movie libraries are loaded when the first movie is opened: a library that cannot be loaded
// is that movie's error, said in one line, where the program would not start before.
TEST(MediaInfoTool, UnloadableLibraryIsTheFilesError) {
    const std::filesystem::path folder = scratchFolder() + "/broken-libraries";
    std::filesystem::create_directories(folder);
    const std::string library = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
    std::ofstream(folder / library) << "not a library";
    const std::string movie = mediaFixture("two-sizes");
    const ToolRun run = runTool("'" + movie + "'", "LD_LIBRARY_PATH='" + folder.string() + "'");
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string start =
        "vistrel-media-info: " + movie + ": The media library " + library + " cannot be loaded (";
    // rfind limited to position 0 is a prefix test; the loader's own wording after the bracket
    // stays open.
    EXPECT_EQ(run.output.rfind(start, 0), 0u) << run.output;
    // The first line break is also the last character, so the message is a single line.
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
}
