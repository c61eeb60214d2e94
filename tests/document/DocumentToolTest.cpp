// The package tool: a summary of a composition or recording package, a save of either as a
// composition package, and one-line failures with their exit statuses.

#include "DocumentTestSupport.h"
#include "document/DocumentPackage.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionRectangularState.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionShapeObject.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "support/PollUntil.h"
#include "support/TimeMoveKeyForTests.h"

#include <csignal>
#include <spawn.h>

extern char** environ;

namespace vtl::test {
namespace {

#ifdef VISTREL_DOCUMENT_TOOL

class DocumentTool : public ::testing::Test {
protected:
    DocumentTool()
        : folder_(documentScratchFolder("tool")) {}
    ~DocumentTool() override { docfs::remove_all(folder_); }

    std::string recording() {
        const docfs::path path = folder_ / "tool.vistrelRecord";
        SyntheticRecordingSettings settings;
        settings.screen.width = 96;
        settings.screen.height = 64;
        settings.framesPerSecond = 5;
        settings.seconds = 1;
        EXPECT_TRUE(writeSyntheticRecording(path.string(), settings).ok());
        return path.string();
    }

    static DocumentCommandRun tool(const std::string& arguments, const char* streams = "2>&1") {
        return runDocumentCommand(std::string(VISTREL_DOCUMENT_TOOL) + " " + arguments + " " + streams);
    }

    docfs::path folder_;
};

TEST_F(DocumentTool, ARecordingBecomesAnUntitledCompositionAndIsSaved) {
    const std::string input = recording();
    const DocumentCommandRun summary = tool(input + " --summary", "2>/dev/null");
    EXPECT_EQ(summary.exitStatus, 0);
    EXPECT_NE(summary.output.find("canvas 96 x 64"), std::string::npos) << summary.output;
    EXPECT_NE(summary.output.find("CompositionVistrelTrack"), std::string::npos) << summary.output;

    const docfs::path saved = folder_ / "from-recording.vistrelcomposition";
    const DocumentCommandRun save = tool(input + " --save " + saved.string());
    EXPECT_EQ(save.exitStatus, 0) << save.output;
    EXPECT_EQ(save.output, "");
    EXPECT_TRUE(docfs::exists(saved / "composition"));
    EXPECT_TRUE(docfs::exists(saved / "Icon.png"));
    std::size_t copies = 0;
    for ([[maybe_unused]] const auto& file : docfs::directory_iterator(saved / "media"))
        ++copies;
    EXPECT_EQ(copies, 1u) << "the recording package is copied into the composition";

    // The saved composition opens with the tool in turn, and saves over itself.
    const DocumentCommandRun reopened = tool(saved.string() + " --save " + saved.string(), "2>&1 >/dev/null");
    EXPECT_EQ(reopened.exitStatus, 0) << reopened.output;
}

TEST_F(DocumentTool, InTheApplicationARecordingOpensUntitledWithoutUndo) {
    SharedMediaManager media(folder_ / "TemporaryResources");
    CompositionDocument document;
    document.setSharedMediaManager(&media);
    ASSERT_TRUE(document.readFromURL(recording(), package::recordingTypeName).ok());
    EXPECT_FALSE(document.fileURL());
    EXPECT_EQ(document.objectsContainer()->canvasSize(), (Size{96, 64}));
    EXPECT_EQ(document.objectsContainer()->allObjects().size(), 1u);
    EXPECT_FALSE(document.undoManager()->canUndo());
    EXPECT_TRUE(document.isDocumentEdited()) << "unsaved until saved once";
    EXPECT_EQ(media.entriesForDocument(&document).size(), 1u);

    // The container outlives the temporary document it was read into: a change to it reaches only
    // the document that holds it now.
    CompositionObjectsContainer& container = *document.objectsContainer();
    auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Polygon));
    shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 1);
    container.addObject(shape);
    EXPECT_EQ(container.allObjects().size(), 2u);
    document.tearDown();
}

TEST_F(DocumentTool, BadInputFailsWithOneLine) {
    struct Case {
        std::string arguments;
        int exitStatus;
        const char* says;
    };
    const Case cases[] = {
        {"", 2, "no input given"},
        {"a b", 2, "only one input"},
        {"a --frobnicate", 2, "unknown option --frobnicate"},
        {"a --save", 2, "--save needs a value"},
        {(folder_ / "missing.vistrelcomposition").string(), 1, "is not a package"},
        {(folder_ / "missing.vistrelRecord").string(), 1, "is not there or is not a package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const DocumentCommandRun run = tool(c.arguments, "2>&1 >/dev/null");
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_EQ(run.output.rfind("vistrel-document: ", 0), 0u) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    // A save that cannot be made: the output lies in a folder that does not exist.
    const std::string input = recording();
    const DocumentCommandRun run = tool(
        input + " --save " + (folder_ / "no" / "such" / "x.vistrelcomposition").string(), "2>&1 >/dev/null");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;

    // A recording saved onto itself is refused before anything is written into it, and no message
    // names a temporary of the save.
    const auto before = documentTreeContents(input);
    const DocumentCommandRun onto = tool(input + " --save " + input, "2>&1 >/dev/null");
    EXPECT_EQ(onto.exitStatus, 1);
    EXPECT_EQ(onto.output.rfind("vistrel-document: ", 0), 0u) << onto.output;
    EXPECT_EQ(onto.output.find(".vistrel-"), std::string::npos) << onto.output;
    EXPECT_EQ(documentTreeContents(input), before);
    EXPECT_FALSE(docfs::exists(docfs::path(input) / "media"));
}

// Started with Ctrl-C ignored (as a shell starts a job in the background), the tool still takes it
// from its first moment: it ends by the signal before anything is written. The signal is sent once
// the tool has its handler, read from the process's own status, not after a guessed time.
TEST_F(DocumentTool, AnInterruptDuringTheStartEndsTheSaveAtOnce) {
    const std::string input = recording();
    const docfs::path saved = folder_ / "interrupted.vistrelcomposition";
    std::string tool = VISTREL_DOCUMENT_TOOL, save = "--save", out = saved.string(), in = input;
    char* arguments[] = {tool.data(), in.data(), save.data(), out.data(), nullptr};
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &previous), 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, tool.c_str(), nullptr, nullptr, arguments, environ);
    ::sigaction(SIGINT, &previous, nullptr);
    ASSERT_EQ(spawned, 0);
    // Caught signals are listed in hexadecimal on the "SigCgt" line; SIGINT is bit 1.
    auto catchesInterrupts = [pid] {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & 2u) != 0;
        return false;
    };
    ASSERT_TRUE(pollUntil(catchesInterrupts, 60)) << "the tool never took Ctrl-C";
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_FALSE(docfs::exists(saved)) << "old-or-new: there was no old one";
}

// Under a small address-space limit a composition with many keyframes does not fit: the tools say
// so in one line and fail, they never abort. (Sanitizers reserve more address space than any such
// limit leaves, so the sanitizer build skips this.)
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(DocumentTool, ACompositionTooLargeForTheMemoryIsReportedInOneLine) {
    const docfs::path small = folder_ / "small.vistrelcomposition";
    const docfs::path large = folder_ / "large.vistrelcomposition";
    SharedMediaManager media(folder_ / "TemporaryResources");
    const auto make = [&media](const docfs::path& path, int keyframes) {
        CompositionDocument document;
        document.setSharedMediaManager(&media);
        CompositionObjectsContainer& container = *document.objectsContainer();
        auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Polygon));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        container.addObject(shape);
        StateList states;
        for (int i = 0; i < keyframes; ++i) {
            auto state =
                std::dynamic_pointer_cast<CompositionRectangularState>(shape->newStateOfStateClass());
            state->setTime(10.0 * i / keyframes);
            state->setRect(Rect(i % 500, 20, 200, 120));
            states.push_back(state);
        }
        shape->setStates(states);
        const Status written = document.writeSafelyToURL(path.string(), PackageIcon::Skip);
        document.tearDown();
        return written;
    };
    ASSERT_TRUE(make(small, 10).ok());
    // The limit: what the tool needs for a small composition, and a little more; the large one
    // needs far more than that. Where no limit works (the sanitizers reserve terabytes of address
    // space) the large one is not made.
    std::string limit;
    for (long long mib = 64; mib <= 512 && limit.empty(); mib += 16) {
        const std::string tried = "prlimit --as=" + std::to_string(mib << 20) + " ";
        if (runDocumentCommand(tried + VISTREL_DOCUMENT_TOOL + " " + small.string() + " >/dev/null 2>&1")
                .exitStatus == 0)
            limit = "prlimit --as=" + std::to_string((mib + 48) << 20) + " ";
    }
    if (limit.empty()) GTEST_SKIP() << "the tool needs more than 512 MiB of address space to start here";
    ASSERT_TRUE(make(large, 60'000).ok());
    std::vector<std::string> commands = {std::string(VISTREL_DOCUMENT_TOOL) + " " + large.string()};
#ifdef VISTREL_RENDER_TOOL
    commands.push_back(std::string(VISTREL_RENDER_TOOL) + " " + large.string() + " --time 1 --out " +
                       (folder_ / "x.png").string());
#endif
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const DocumentCommandRun run = runDocumentCommand(limit + command + " 2>&1 >/dev/null");
        EXPECT_EQ(run.exitStatus, 1) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_NE(run.output.find("not enough memory"), std::string::npos) << run.output;
    }
}
#endif

#ifdef VISTREL_RENDER_TOOL
// A comet read from one package and saved under another name brings its sprite along from the
// package it was read from, so the new package draws without the old one. What the old package
// lacks is not fetched from where the comet once came from.
TEST_F(DocumentTool, APackageSavedElsewhereCarriesTheFilesItsCompositionsDrawWith) {
    const std::string environment = "XDG_DATA_HOME=" + (folder_ / "data").string() +
                                    " XDG_CONFIG_HOME=" + (folder_ / "config").string() + " ";
    const auto run = [&](const std::string& command) {
        return runDocumentCommand(environment + command + " 2>&1");
    };
    const docfs::path in = folder_ / "in.vistrelcomposition";
    const docfs::path out = folder_ / "out.vistrelcomposition";
    const DocumentCommandRun made = run(std::string(VISTREL_DOCUMENT_TOOL) + " " + recording() +
                                        " --add-snippet comet_1 --save " + in.string());
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    ASSERT_TRUE(docfs::exists(in / "media" / "Particle1.png"));

    const DocumentCommandRun saved =
        run(std::string(VISTREL_DOCUMENT_TOOL) + " " + in.string() + " --save " + out.string());
    ASSERT_EQ(saved.exitStatus, 0) << saved.output;
    EXPECT_TRUE(docfs::exists(out / "media" / "Particle1.png"));
    docfs::remove_all(in);
    const DocumentCommandRun rendered = run(std::string(VISTREL_RENDER_TOOL) + " " + out.string() +
                                            " --time 1 --out " + (folder_ / "out.png").string());
    EXPECT_EQ(rendered.exitStatus, 0) << rendered.output;
    EXPECT_EQ(rendered.output.find("missing or unreadable"), std::string::npos) << rendered.output;

    // Saved again elsewhere from a package without the sprite: nothing is taken from outside it.
    docfs::remove(out / "media" / "Particle1.png");
    const docfs::path again = folder_ / "again.vistrelcomposition";
    const DocumentCommandRun resaved =
        run(std::string(VISTREL_DOCUMENT_TOOL) + " " + out.string() + " --save " + again.string());
    ASSERT_EQ(resaved.exitStatus, 0) << resaved.output;
    EXPECT_FALSE(docfs::exists(again / "media" / "Particle1.png"));
}
#endif

#endif

} // namespace
} // namespace vtl::test
