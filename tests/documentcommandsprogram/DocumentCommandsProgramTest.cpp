// `vistrel A B` end to end with the keyboard: in A, select all, copy, paste and save doubles the
// saved objects at the same times, and one undo takes the paste back; a paste into B, whose canvas
// is smaller than the pasted clip, asks to enlarge it and Return does; Ctrl+E, Return, a path and
// Return write an H.264 movie at 60 frames per second of the canvas size, carrying A's chapter
// marks as chapters; a long export stopped with Escape and the question's Stop Export leaves no
// file.
#include "document/CompositionDocument.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionObjectsContainer.h"
#include "model/SharedMediaManager.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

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
    std::istringstream lines(test::archiveDump(package / "composition"));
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

class DocumentCommandsProgramTest : public test::ProgramSession {
protected:
    DocumentCommandsProgramTest()
        : ProgramSession({"ffprobe"}) {}

    // Saves the window's composition and waits until the package's file changed.
    SavedComposition saveAndRead(const std::string& name, const fs::path& package) {
        EXPECT_TRUE(bringToFront(name));
        EXPECT_TRUE(saveWithCtrlS(package));
        processEventsFor(0.5);
        return readSaved(package);
    }

    // Ctrl+E, Return, the movie's path and Return: the front window's composition exported
    // through the sheets.
    void exportThroughTheSheets(const fs::path& movie) {
        // Each sheet takes keys only once it has them.
        pressKeys("ctrl+e");
        ASSERT_TRUE(activateWhenShown("Export Movie", 30));
        pressKeys("Return");
        ASSERT_TRUE(activateWhenShown("Export Movie As", 30));
        ASSERT_TRUE(test::pressKeys("ctrl+a"));
        ASSERT_TRUE(test::runXdotool("type --delay 30 '" + movie.string() + "'"));
    }
};

TEST_F(DocumentCommandsProgramTest, CopyPasteUndoAcrossDocumentsAndExportThroughTheSheets) {
    const fs::path bigRecording = home / "big.vistrelRecord";
    const fs::path smallRecording = home / "small.vistrelRecord";
    const fs::path a = home / "A.vistrelcomposition";
    const fs::path b = home / "B.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(bigRecording, 2, 30, "640x360"));
    ASSERT_TRUE(test::makeSyntheticRecording(smallRecording, 20, 10, "320x240"));
    ASSERT_TRUE(test::makeComposition(bigRecording, a));
    // B's text at ten hours keeps its export running until the test cancels it, however busy the machine.
    ASSERT_TRUE(test::makeComposition(smallRecording, b, "--add-snippet text_0 --time 36000"));
    const Status marked = addChapterMarks(a, {{0, "Opening"}, {1, "Second"}}, home / "scratch");
    ASSERT_TRUE(marked) << marked.error();
    const SavedComposition originalA = readSaved(a);
    ASSERT_EQ(originalA.recordingStarts.size(), 1u);
    ASSERT_EQ(readSaved(b).canvasSize, "{320, 240}");

    ASSERT_NO_FATAL_FAILURE(
        launch(QStringList{QString::fromStdString(a.string()), QString::fromStdString(b.string())},
               home / "program.log"));
    ASSERT_TRUE(logSays("Opened " + a.string(), 60)) << test::fileText(log);
    ASSERT_TRUE(logSays("Opened " + b.string(), 60)) << test::fileText(log);
    ASSERT_TRUE(windowsSettled({"A", "B"}));

    // In A: the copy lands at the same time as its original.
    ASSERT_TRUE(bringToFront("A"));
    processEventsFor(0.5);
    pressKeys("ctrl+a ctrl+c ctrl+v");
    const SavedComposition doubled = saveAndRead("A", a);
    ASSERT_EQ(doubled.recordingStarts.size(), 2u) << test::fileText(log);
    EXPECT_EQ(doubled.recordingStarts[0], originalA.recordingStarts[0]);
    EXPECT_EQ(doubled.recordingStarts[1], originalA.recordingStarts[0]);
    pressKeys("ctrl+z");
    EXPECT_EQ(saveAndRead("A", a).recordingStarts.size(), 1u) << "one undo takes the whole paste back";

    // Into B, whose canvas is smaller than the clip: the question, and Return enlarges. The question
    // carries the window's title; Return goes to it once it has the keys.
    ASSERT_TRUE(bringToFront("B"));
    const std::string windowB = test::shownWindowId("B\\*?");
    ASSERT_FALSE(windowB.empty());
    ASSERT_TRUE(test::pressKeys("ctrl+v"));
    std::string pasteQuestion;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            for (const std::string& id : test::shownWindowIds("B\\*?"))
                if (id != windowB) pasteQuestion = id;
            return !pasteQuestion.empty();
        },
        30))
        << "the paste asked nothing\n"
        << test::fileText(log);
    ASSERT_TRUE(
        processEventsUntil([&] { return test::runXdotool("windowactivate --sync " + pasteQuestion); }, 30));
    pressKeys("Return");
    const SavedComposition pastedIntoB = saveAndRead("B", b);
    EXPECT_EQ(pastedIntoB.recordingStarts.size(), 2u);
    EXPECT_EQ(pastedIntoB.canvasSize, "{640, 360}");

    // A movie of A through the sheets.
    ASSERT_TRUE(bringToFront("A"));
    const fs::path movie = home / "movie.m4v";
    ASSERT_NO_FATAL_FAILURE(exportThroughTheSheets(movie));
    pressKeys("Return");
    ASSERT_TRUE(processEventsUntil([&] { return fs::exists(movie) && !test::windowShown("Exporting"); }, 180))
        << test::fileText(log);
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

    // A long export (B runs ten hours) stopped with Escape leaves no file.
    ASSERT_TRUE(bringToFront("B"));
    const fs::path cancelled = home / "cancelled.m4v";
    ASSERT_NO_FATAL_FAILURE(exportThroughTheSheets(cancelled));
    ASSERT_TRUE(test::pressKeys("Return"));
    // The sheet has the keys before Escape: on a loaded machine the window manager may not have
    // given them to it yet when it shows, and Escape would go to the document's window.
    const std::string sheet = waitForWindowId("Exporting", 30);
    ASSERT_FALSE(sheet.empty());
    ASSERT_TRUE(processEventsUntil([&] { return test::runXdotool("windowactivate --sync " + sheet); }, 30));
    ASSERT_TRUE(test::pressKeys("Escape"));
    // Escape asks before the export stops (the question carries the sheet's title); Stop Export.
    std::string question;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            for (const std::string& id : test::shownWindowIds("Exporting"))
                if (id != sheet) question = id;
            return !question.empty();
        },
        30))
        << "Escape asked nothing\n"
        << test::fileText(log);
    ASSERT_TRUE(
        processEventsUntil([&] { return test::runXdotool("windowactivate --sync " + question); }, 30));
    ASSERT_TRUE(test::pressKeys("alt+s"));
    EXPECT_TRUE(processEventsUntil([&] { return !test::windowShown("Exporting"); }, 60));
    // The exporter says so once its writer has dropped the unfinished movie.
    EXPECT_TRUE(logSays("The movie " + cancelled.string() + " was not exported", 60)) << test::fileText(log);
    EXPECT_FALSE(fs::exists(cancelled));
    for (const auto& entry : fs::directory_iterator(home))
        EXPECT_EQ(entry.path().filename().string().find("cancelled"), std::string::npos) << entry.path();
}

} // namespace
