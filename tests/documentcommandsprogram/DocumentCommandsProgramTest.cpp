// `vistrel A B` end to end with the keyboard: in A, select all, copy, paste and save doubles the
// saved objects at the same times, and one undo takes the paste back; a paste into B, whose canvas
// is smaller than the pasted clip, asks to enlarge it and Return does; Ctrl+E, Return, a path and
// Return write an H.264 movie at 60 frames per second of the canvas size, carrying A's chapter
// marks as chapters; a long export cancelled with Escape leaves no file.
#include "capture/PrivateXServer.h"
#include "document/CompositionDocument.h"
#include "ipc/PrivateSessionBus.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionObjectsContainer.h"
#include "model/SharedMediaManager.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "support/ProgramProbes.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

// What a saved composition holds, read with the archive dump tool: the start times of its
// recordings and its canvas.
struct SavedComposition {
    std::vector<std::string> recordingStarts;
    std::string canvasSize;
};

SavedComposition readSaved(const fs::path& package) {
    SavedComposition saved;
    const std::string dump = test::commandOutput(std::string(VISTREL_ARCHIVE_DUMP_TOOL) + " '" +
                                                 (package / "composition").string() + "'");
    std::istringstream lines(dump);
    std::string line;
    bool inRecording = false;
    const std::regex recording(R"(^\s+\[\d+\]: #\d+ CompositionVistrelTrack\s*$)");
    const std::regex start(R"(^\s+startTime: (\S+)\s*$)");
    const std::regex canvas(R"(^\s+canvasSize: \"?(\{[^}]*\})\"?\s*$)");
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, recording)) {
            inRecording = true;
        } else if (inRecording && std::regex_match(line, match, start)) {
            saved.recordingStarts.push_back(match[1]);
            inRecording = false;
        } else if (std::regex_match(line, match, canvas)) {
            saved.canvasSize = match[1];
        }
    }
    return saved;
}

// Gives a saved composition chapter marks, read and saved by the document as the program does: the
// window's Create Chapter Mark command has no key to drive it by.
Status addChapterMarks(const fs::path& package, const std::vector<std::pair<double, std::string>>& marks,
                       const fs::path& scratch) {
    SharedMediaManager media(scratch);
    CompositionDocument document;
    document.setSharedMediaManager(&media);
    Status done = document.readFromURL(package.string());
    if (done) {
        for (const auto& [time, name] : marks)
            document.objectsContainer()->createChapterMarkAtTime(time)->setName(name);
        done = document.writeSafelyToURL(package.string(), PackageIcon::Skip);
    }
    document.tearDown();
    return done;
}

class DocumentCommandsProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        if (!test::runQuietly("command -v ffprobe")) GTEST_SKIP() << "ffprobe is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-commands-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
    }

    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->terminate();
            if (!program->waitForFinished(20000)) program->kill();
        }
        if (bus) processEventsUntil([&] { return !bus->hasOwner(kMainApplicationServiceName); }, 20);
        std::error_code error;
        fs::remove_all(home, error);
    }

    void launch(const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.remove("QT_QPA_PLATFORM");
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setStandardErrorFile(QString::fromStdString(log().string()));
        program->setStandardOutputFile(QProcess::nullDevice());
        program->start(VISTREL_APP_PATH, arguments);
        ASSERT_TRUE(program->waitForStarted(10000));
    }

    fs::path log() const { return home / "program.log"; }
    bool logSays(const std::string& text, double seconds) {
        return processEventsUntil([&] { return test::fileText(log()).find(text) != std::string::npos; },
                                  seconds);
    }
    // Brings the window titled `name` (edited or not) to the front, and waits until it has the keys.
    bool activate(const std::string& name) {
        const std::regex title("^" + name + "\\*?\n?$");
        return processEventsUntil(
            [&] {
                test::runQuietly("xdotool search --onlyvisible --name '^" + name +
                                 "\\*?$' windowactivate --sync");
                processEventsFor(0.3);
                return std::regex_match(test::commandOutput("xdotool getactivewindow getwindowname"), title);
            },
            60);
    }
    void keys(const std::string& sequence) {
        ASSERT_TRUE(test::runQuietly("xdotool key --delay 80 " + sequence));
        processEventsFor(0.6);
    }
    // Saves the window's composition and waits until the package's file changed.
    SavedComposition saveAndRead(const std::string& name, const fs::path& package) {
        const auto before = fs::last_write_time(package / "composition");
        EXPECT_TRUE(activate(name));
        keys("ctrl+s");
        EXPECT_TRUE(
            processEventsUntil([&] { return fs::last_write_time(package / "composition") != before; }, 30));
        processEventsFor(0.5);
        return readSaved(package);
    }
    // Exports the front window's composition through the sheets to `movie`.
    void exportThroughTheSheets(const fs::path& movie) {
        keys("ctrl+e");
        ASSERT_TRUE(processEventsUntil(
            [&] { return test::runQuietly("xdotool search --onlyvisible --name '^Export Movie$'"); }, 30));
        keys("Return");
        ASSERT_TRUE(processEventsUntil(
            [&] { return test::runQuietly("xdotool search --onlyvisible --name '^Export Movie As$'"); }, 30));
        ASSERT_TRUE(test::runQuietly("xdotool key ctrl+a"));
        ASSERT_TRUE(test::runQuietly("xdotool type --delay 30 '" + movie.string() + "'"));
        keys("Return");
    }

    BusConnection* bus = nullptr;
    fs::path home;
    std::unique_ptr<QProcess> program;
};

TEST_F(DocumentCommandsProgramTest, CopyPasteUndoAcrossDocumentsAndExportThroughTheSheets) {
    const fs::path bigRecording = home / "big.vistrelRecord";
    const fs::path smallRecording = home / "small.vistrelRecord";
    const fs::path a = home / "A.vistrelcomposition";
    const fs::path b = home / "B.vistrelcomposition";
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" +
                                 bigRecording.string() + "' --seconds 2 --fps 30 --size 640x360"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" +
                                 smallRecording.string() + "' --seconds 20 --fps 10 --size 320x240"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + bigRecording.string() +
                                 "' --save '" + a.string() + "'"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + smallRecording.string() +
                                 "' --save '" + b.string() + "'"));
    const Status marked = addChapterMarks(a, {{0, "Opening"}, {1, "Second"}}, home / "scratch");
    ASSERT_TRUE(marked) << marked.error();
    const SavedComposition originalA = readSaved(a);
    ASSERT_EQ(originalA.recordingStarts.size(), 1u);
    ASSERT_EQ(readSaved(b).canvasSize, "{320, 240}");

    ASSERT_NO_FATAL_FAILURE(launch({QString::fromStdString(a.string()), QString::fromStdString(b.string())}));
    ASSERT_TRUE(logSays("Opened " + a.string(), 60)) << test::fileText(log());
    ASSERT_TRUE(logSays("Opened " + b.string(), 60)) << test::fileText(log());
    // Both windows are up before either takes keys: a window still being mapped takes the focus.
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::runQuietly("xdotool search --onlyvisible --name '^B$'"); }, 60));
    processEventsFor(1.5);

    // In A: the copy lands at the same time as its original.
    ASSERT_TRUE(activate("A"));
    processEventsFor(0.5);
    keys("ctrl+a ctrl+c ctrl+v");
    const SavedComposition doubled = saveAndRead("A", a);
    ASSERT_EQ(doubled.recordingStarts.size(), 2u) << test::fileText(log());
    EXPECT_EQ(doubled.recordingStarts[0], originalA.recordingStarts[0]);
    EXPECT_EQ(doubled.recordingStarts[1], originalA.recordingStarts[0]);
    keys("ctrl+z");
    EXPECT_EQ(saveAndRead("A", a).recordingStarts.size(), 1u) << "one undo takes the whole paste back";

    // Into B, whose canvas is smaller than the clip: the question, and Return enlarges.
    ASSERT_TRUE(activate("B"));
    processEventsFor(0.5);
    keys("ctrl+v");
    processEventsFor(1.0);
    keys("Return");
    const SavedComposition pastedIntoB = saveAndRead("B", b);
    EXPECT_EQ(pastedIntoB.recordingStarts.size(), 2u);
    EXPECT_EQ(pastedIntoB.canvasSize, "{640, 360}");

    // A movie of A through the sheets.
    ASSERT_TRUE(activate("A"));
    const fs::path movie = home / "movie.m4v";
    ASSERT_NO_FATAL_FAILURE(exportThroughTheSheets(movie));
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return fs::exists(movie) &&
                   !test::runQuietly("xdotool search --onlyvisible --name '^Exporting$'");
        },
        180))
        << test::fileText(log());
    const std::string streams =
        test::commandOutput("ffprobe -v error -select_streams v -show_entries "
                            "stream=codec_name,width,height,r_frame_rate -of compact '" +
                            movie.string() + "'");
    EXPECT_NE(streams.find("codec_name=h264"), std::string::npos) << streams;
    EXPECT_NE(streams.find("width=640|height=360"), std::string::npos) << streams;
    EXPECT_NE(streams.find("r_frame_rate=60/1"), std::string::npos) << streams;
    const std::string chapters =
        test::commandOutput("ffprobe -v error -show_chapters -of compact '" + movie.string() + "'");
    const std::regex chapter(R"(chapter\|[^\n]*start_time=(\S+?)\|[^\n]*tag:title=(\w+))");
    std::vector<std::string> found;
    for (std::sregex_iterator it(chapters.begin(), chapters.end(), chapter), end; it != end; ++it)
        found.push_back((*it)[1].str() + " " + (*it)[2].str());
    EXPECT_EQ(found, (std::vector<std::string>{"0.000000 Opening", "1.000000 Second"})) << chapters;

    // A long export (B runs 20 s, 1200 frames) cancelled with Escape leaves no file.
    ASSERT_TRUE(activate("B"));
    const fs::path cancelled = home / "cancelled.m4v";
    keys("ctrl+e");
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::runQuietly("xdotool search --onlyvisible --name '^Export Movie$'"); }, 30));
    keys("Return");
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::runQuietly("xdotool search --onlyvisible --name '^Export Movie As$'"); }, 30));
    ASSERT_TRUE(test::runQuietly("xdotool key ctrl+a"));
    ASSERT_TRUE(test::runQuietly("xdotool type --delay 30 '" + cancelled.string() + "'"));
    ASSERT_TRUE(test::runQuietly("xdotool key Return"));
    ASSERT_TRUE(processEventsUntil(
        [&] { return test::runQuietly("xdotool search --onlyvisible --name '^Exporting$'"); }, 30));
    ASSERT_TRUE(test::runQuietly("xdotool key Escape"));
    EXPECT_TRUE(processEventsUntil(
        [&] { return !test::runQuietly("xdotool search --onlyvisible --name '^Exporting$'"); }, 60));
    processEventsFor(1.0);
    EXPECT_FALSE(fs::exists(cancelled));
    for (const auto& entry : fs::directory_iterator(home))
        EXPECT_EQ(entry.path().filename().string().find("cancelled"), std::string::npos) << entry.path();
}

} // namespace
