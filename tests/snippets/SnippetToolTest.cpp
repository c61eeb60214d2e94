// The tool's snippet options: the catalog listing, one-line failures that save nothing, and the
// arguments it refuses.

#include "SnippetTestSupport.h"
#include "document/CompositionDocument.h"
#include "document/DocumentOpening.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionBaseState.h"
#include "platform/foundation/UserDefaults.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetManager.h"
#include "snippets/SnippetPresets.h"

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace vtl::test {
namespace {

#ifdef VISTREL_DOCUMENT_TOOL

// The catalog as a composition without video lists it: the zooms have nothing to work on.
const char* const catalogWithoutVideo =
    "section _Snippets_Highlight\n"
    "  arrow_0 built-in enabled \"Arrow Dark\"\n"
    "  arrow_1 built-in enabled \"Arrow Light\"\n"
    "  arrowText_0 built-in enabled \"Arrow With Text\"\n"
    "  bubbles_0 built-in enabled \"Bubbles Dark\"\n"
    "  focus_0_1 built-in enabled \"Darken Focus Round\"\n"
    "  focus_0_3 built-in enabled \"Darken Focus Rect\"\n"
    "  focusRect_2 built-in enabled \"Focus Rect\"\n"
    "  zoomFocusRect_2 built-in disabled \"Zoom Focus Rect\"\n"
    "  rotatingDashedCircle_0 built-in enabled \"Rotating Dashed Circle\"\n"
    "  zoom_ built-in disabled \"Zoom\"\n"
    "section _Snippets_Intro\n"
    "  opening_0 built-in enabled \"Opening Title Dark\"\n"
    "section _Snippets_Outro\n"
    "  credits_0 built-in enabled \"Credits Dark\"\n"
    "  credits_1 built-in enabled \"Credits Light\"\n"
    "  ticker_0 built-in enabled \"Ticker Text Dark\"\n"
    "  ticker_1 built-in enabled \"Ticker Text Light\"\n"
    "  doubleticker_0 built-in enabled \"Fancy Double Ticker Dark\"\n"
    "section _Snippets_Text\n"
    "  text_0 built-in enabled \"Text Dark\"\n"
    "  text_1 built-in enabled \"Text Light\"\n"
    "  pixellatedtext_0 built-in enabled \"Pixellated Text Dark\"\n"
    "  pixellatedtext_1 built-in enabled \"Pixellated Text Light\"\n"
    "  flyingtext_1 built-in enabled \"Flying Text Dark\"\n"
    "  flyingtext_0 built-in enabled \"Flying Text Light\"\n"
    "  fancyflyingtext_0 built-in enabled \"Fancy Flying Text Light\"\n"
    "  fancyflyingtext_1 built-in enabled \"Fancy Flying Text Dark\"\n"
    "  beammeuptext_0 built-in enabled \"Beam Me Up Text Light\"\n"
    "  blurredflyingtext_0 built-in enabled \"Blurred Flying Text Light\"\n"
    "  blurredflyingtext_1 built-in enabled \"Blurred Flying Text Dark\"\n"
    "  bouncingtext_0 built-in enabled \"Bouncing Text Light\"\n"
    "  bouncingtext_1 built-in enabled \"Bouncing Text Dark\"\n"
    "  fasttext_0 built-in enabled \"Fast Text Light\"\n"
    "  fasttext_1 built-in enabled \"Fast Text Dark\"\n"
    "  rotatingtext_0 built-in enabled \"Rotating Text Light\"\n"
    "  rotatingtext_1 built-in enabled \"Rotating Text Dark\"\n"
    "  doubletext_0 built-in enabled \"Double Text Light\"\n"
    "  doubletext_1 built-in enabled \"Double Text Dark\"\n"
    "  textSubtext_0_0 built-in enabled \"Text & Subtext\"\n"
    "  textSubtext_0_1 built-in enabled \"Animated Text & Subtext\"\n"
    "  typingCursor_1 built-in enabled \"Typing Cursor\"\n"
    "  comet_1 built-in enabled \"Comet\"\n"
    "  mirror_1 built-in enabled \"Mirror\"\n"
    "section _Snippets_Other\n"
    "  hotkey_1 built-in enabled \"Hot Key\"\n"
    "  hotkeySubtext_1 built-in enabled \"Hot Key with Subtext\"\n";

// The status stays -1 if the tool could not be started or did not exit normally. That matches none
// of the 0, 1 or 2 the tests expect, so such a run cannot pass for a result.
struct SnippetToolRun {
    int exitStatus = -1;
    std::string output;
};

// Runs the document tool as a separate process, as a user would from a shell. Runs share nothing
// but files: the catalog and settings below folder_ and the packages a test saves there. A test
// therefore chains runs by passing paths and identifiers on, and looks at the result through the
// output, the saved files or catalog().
class SnippetTool : public ::testing::Test {
protected:
    // Writes the composition without objects that most tests use as their input. The check is an
    // EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow.
    SnippetTool()
        : folder_(snippetScratchFolder("tool")) {
        auto document = CompositionDocument::makeNewDocument();
        EXPECT_TRUE(document->writeSafelyToURL(empty_.string(), PackageIcon::Skip));
    }
    ~SnippetTool() override { snippetfs::remove_all(folder_); }

    // Runs the tool with the catalog and settings in the scratch folder.
    SnippetToolRun tool(const std::string& arguments, const char* streams = "2>&1") const {
        // The assignments in front of the command hold for this one process, so the test's own
        // environment stays as it is. The shell splits the arguments, so a value with spaces needs
        // its own quotes, as in 'My Lower Third'. By default the error stream is merged into the
        // output; tests that read the plain output pass 2>/dev/null instead.
        const std::string command = "XDG_DATA_HOME=" + (folder_ / "data").string() +
                                    " XDG_CONFIG_HOME=" + (folder_ / "config").string() + " " +
                                    VISTREL_DOCUMENT_TOOL + " " + arguments + " " + streams;
        SnippetToolRun run;
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return run;
        char buffer[512];
        // The output is read to its end before the pipe is closed, so the tool can finish writing.
        // A line longer than 511 characters arrives in pieces, and appending joins them again.
        while (std::fgets(buffer, sizeof buffer, pipe))
            run.output += buffer;
        const int status = ::pclose(pipe);
        // pclose gives a wait status, not the exit code: the code has to be unpacked, and a
        // process ended by a signal has none, so it becomes -1.
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // Opens the catalog in this process, in the folder the tool uses below XDG_DATA_HOME. Each
    // call makes a new manager, so nothing held by an earlier one can hide what a tool run has
    // changed since.
    SnippetManager catalog() const {
        return SnippetManager(folder_ / "data" / "com.morlunesoftware.vistrel3");
    }

    // Counts line ends, not lines: a message without its final newline counts as 0, so expecting 1
    // also requires the message to be ended.
    static std::size_t lineCount(const std::string& text) {
        return std::count(text.begin(), text.end(), '\n');
    }

    // folder_ has to be declared before empty_, since members are initialised in this order and
    // the path of empty_ is made from it.
    snippetfs::path folder_;
    snippetfs::path empty_ = folder_ / "empty.vistrelcomposition";
};

TEST_F(SnippetTool, ListsTheBuiltInsInOrderWithTheZoomsDisabledWithoutVideo) {
    // The error stream is dropped because the whole output is compared with the list, and one
    // extra line would make it differ.
    const SnippetToolRun run = tool(empty_.string() + " --snippets", "2>/dev/null");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, catalogWithoutVideo);
}

TEST_F(SnippetTool, TheZoomsAreEnabledWhereAVideoTrackRuns) {
    const snippetfs::path recording = folder_ / "tool.vistrelRecord";
    SyntheticRecordingSettings settings;
    settings.screen.width = 96;
    settings.screen.height = 64;
    settings.framesPerSecond = 5;
    // The recording lasts 2 s, so time 1 falls inside it and time 60 long after its end. The same
    // file thus gives both answers, and what decides is whether video runs at the given time, not
    // whether there is some in the document.
    settings.seconds = 2;
    ASSERT_TRUE(writeSyntheticRecording(recording.string(), settings));
    const SnippetToolRun during = tool(recording.string() + " --snippets --time 1", "2>/dev/null");
    EXPECT_EQ(during.exitStatus, 0);
    EXPECT_NE(during.output.find("  zoom_ built-in enabled \"Zoom\""), std::string::npos) << during.output;
    EXPECT_NE(during.output.find("  zoomFocusRect_2 built-in enabled"), std::string::npos);
    const SnippetToolRun after = tool(recording.string() + " --snippets --time 60", "2>/dev/null");
    EXPECT_NE(after.output.find("  zoom_ built-in disabled"), std::string::npos) << after.output;
}

// The identifier of "snippet ID" in the tool's output; empty when it is not there.
std::string generatedIdentifier(const std::string& output) {
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // It also fails for an empty output, which is why back() can be called after it.
    if (output.rfind("snippet ", 0) != 0 || output.back() != '\n') return {};
    // The prefix has 8 characters and the newline is 1, hence 9 in all. For "snippet abc" with its
    // newline, 12 characters, this takes 3 from position 8: abc.
    return output.substr(8, output.size() - 9);
}

TEST_F(SnippetTool, CustomSnippetsAreMadeListedAddedAndDeleted) {
    const snippetfs::path texts = folder_ / "texts.vistrelcomposition";
    // The snippet needs something to be made of, so a text is first added to the empty composition
    // and saved as the source for the steps below.
    ASSERT_EQ(tool(empty_.string() + " --add-snippet text_0 --time 1 --save " + texts.string()).exitStatus,
              0);
    const SnippetToolRun made = tool(texts.string() + " --generate-snippet 'My Lower Third'", "2>/dev/null");
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    const std::string identifier = generatedIdentifier(made.output);
    ASSERT_FALSE(identifier.empty()) << made.output;
    // Read from the folder directly, so this confirms that the tool stored the snippet and did not
    // just print an identifier.
    ASSERT_EQ(catalog().customSnippets().size(), 1u);
    EXPECT_TRUE(catalog().customSnippets().front()->objectResourceMapping().empty()) << "texts have no media";

    const SnippetToolRun listed = tool(empty_.string() + " --snippets", "2>/dev/null");
    // The section heading is part of the searched text, so the snippet has to be the first entry
    // of its own section and not merely appear somewhere in the list.
    EXPECT_NE(listed.output.find("section _Snippets_Custom\n  " + identifier +
                                 " custom enabled \"My Lower Third\"\n"),
              std::string::npos)
        << listed.output;

    // Laid over at 4 s, the text keeps its length; inserted at 2 s with 0.5 s, it starts at 1.5 s.
    const SnippetToolRun over =
        tool(texts.string() + " --add-snippet " + identifier + " --time 4", "2>/dev/null");
    // This run has no --save: adding succeeds and is reported without a file being written.
    EXPECT_EQ(over.exitStatus, 0) << over.output;
    EXPECT_NE(over.output.find("from 4.000"), std::string::npos) << over.output;
    const snippetfs::path inserted = folder_ / "inserted.vistrelcomposition";
    const SnippetToolRun into =
        tool(texts.string() + " --add-snippet " + identifier +
                 " --time 2 --insert --transition-time 0.5 --save " + inserted.string(),
             "2>/dev/null");
    EXPECT_EQ(into.exitStatus, 0) << into.output;
    EXPECT_NE(into.output.find("from 1.500"), std::string::npos) << into.output;
    EXPECT_TRUE(snippetfs::exists(inserted));

    // The catalog belongs to the user and not to a composition, so the snippet can be deleted
    // while a document that never held it is open.
    ASSERT_EQ(tool(empty_.string() + " --delete-snippet " + identifier).exitStatus, 0);
    EXPECT_TRUE(catalog().customSnippets().empty());
    // With its last snippet gone the custom section disappears as well, heading included, or the
    // output would not equal the built-in list.
    EXPECT_EQ(tool(empty_.string() + " --snippets", "2>/dev/null").output, catalogWithoutVideo);
    // Deleting has to remove the data file too, not just the entry in the list.
    EXPECT_FALSE(snippetfs::exists(catalog().snippetsDataPath() / identifier));
}

TEST_F(SnippetTool, ARecordingsSnippetCarriesItsCopyIntoTheCompositionsItIsAddedTo) {
    const snippetfs::path recording = folder_ / "snippet.vistrelRecord";
    SyntheticRecordingSettings settings;
    settings.screen.width = 96;
    settings.screen.height = 64;
    settings.framesPerSecond = 5;
    settings.seconds = 2;
    ASSERT_TRUE(writeSyntheticRecording(recording.string(), settings));
    const SnippetToolRun made =
        tool(recording.string() + " --generate-snippet Screen --objects 0", "2>/dev/null");
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    const std::string identifier = generatedIdentifier(made.output);
    // The copy is named after the snippet, with a number and the recording's extension. A
    // recording is a folder, hence the check for a directory.
    ASSERT_TRUE(snippetfs::is_directory(catalog().snippetsMediaPath() / (identifier + "-1.vistrelRecord")));
    // With the original gone, the steps below can draw on nothing but the catalog's copy.
    snippetfs::remove_all(recording);

    const snippetfs::path saved = folder_ / "with-recording.vistrelcomposition";
    ASSERT_EQ(tool(empty_.string() + " --add-snippet " + identifier + " --save " + saved.string()).exitStatus,
              0);
    // Deleting the snippet after saving takes the catalog's copy away as well. What the summary
    // then finds has to be inside the saved package. In the other order there would be nothing
    // left to add.
    ASSERT_EQ(tool(empty_.string() + " --delete-snippet " + identifier).exitStatus, 0);
    EXPECT_FALSE(snippetfs::exists(catalog().snippetsMediaPath() / (identifier + "-1.vistrelRecord")));
    const SnippetToolRun summary = tool(saved.string() + " --summary", "2>/dev/null");
    EXPECT_NE(summary.output.find("CompositionVistrelTrack"), std::string::npos) << summary.output;
    // One medium is listed, and the check after it makes sure that it is not listed as missing.
    EXPECT_NE(summary.output.find("media 1\n"), std::string::npos) << summary.output;
    EXPECT_EQ(summary.output.find("(missing)"), std::string::npos) << "the package holds its own copy\n"
                                                                   << summary.output;
}

// A recording's span is where the timeline shows it: a custom snippet of a 3 s recording added at
// 1 s runs from 1 to 4 s, in what the tool reports on adding and in the summary of the saved file.
TEST_F(SnippetTool, ARecordingsSpanIsReportedAsTheTimelineShowsIt) {
    const snippetfs::path recording = folder_ / "three.vistrelRecord";
    SyntheticRecordingSettings settings;
    settings.screen.width = 96;
    settings.screen.height = 64;
    settings.framesPerSecond = 5;
    // The length of 3 s gives the expected end: added at 1 s, the track has to run to 1 + 3 = 4 s.
    settings.seconds = 3;
    ASSERT_TRUE(writeSyntheticRecording(recording.string(), settings));
    const SnippetToolRun made =
        tool(recording.string() + " --generate-snippet Three --objects 0", "2>/dev/null");
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    const std::string identifier = generatedIdentifier(made.output);
    ASSERT_FALSE(identifier.empty()) << made.output;

    const snippetfs::path saved = folder_ / "spans.vistrelcomposition";
    const SnippetToolRun added =
        tool(empty_.string() + " --add-snippet " + identifier + " --time 1 --save " + saved.string(),
             "2>/dev/null");
    ASSERT_EQ(added.exitStatus, 0) << added.output;
    const std::size_t track = added.output.find("added CompositionVistrelTrack");
    ASSERT_NE(track, std::string::npos) << added.output;
    // Cut down to the track's own line, so that the times of another object in the report cannot
    // satisfy the check.
    const std::string line = added.output.substr(track, added.output.find('\n', track) - track);
    EXPECT_NE(line.find("from 1.000 to 4.000"), std::string::npos) << line;
    const SnippetToolRun summary = tool(saved.string() + " --summary", "2>/dev/null");
    EXPECT_NE(summary.output.find("from 1.000 to 4.000"), std::string::npos) << summary.output;
}

// Saving elsewhere leaves the input as it was: the comet's composition file goes into the saved
// package only.
TEST_F(SnippetTool, AddingASnippetAndSavingElsewhereWritesNothingIntoTheInput) {
    const snippetfs::path input = folder_ / "input.vistrelcomposition";
    // Saves a package of its own to serve as the input, whose file list can then be compared
    // before and after.
    ASSERT_EQ(tool(empty_.string() + " --save " + input.string()).exitStatus, 0);
    // Lists the files of a package by relative path. The names are sorted because a directory is
    // walked in no fixed order, and two listings could otherwise differ without a change. An error
    // ends the walk with the names found so far.
    const auto listing = [](const snippetfs::path& package) {
        std::vector<std::string> names;
        std::error_code error;
        for (auto it = snippetfs::recursive_directory_iterator(package, error);
             !error && it != snippetfs::recursive_directory_iterator(); it.increment(error))
            names.push_back(snippetfs::relative(it->path(), package).string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing(input);
    const snippetfs::path out = folder_ / "comet.vistrelcomposition";
    const SnippetToolRun run = tool(input.string() + " --add-snippet comet_1 --save " + out.string());
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(listing(input), before);
    bool composition = false;
    // Looks for the extension instead of a name, so the test does not depend on what the
    // composition file is called in the package.
    for (const std::string& name : listing(out))
        composition = composition || snippetfs::path(name).extension() == ".qtz";
    EXPECT_TRUE(composition) << "the saved package holds the comet's file";
    EXPECT_TRUE(snippetfs::exists(out / "media" / "Particle1.png")) << "and its sprite";
}

TEST_F(SnippetTool, CustomSnippetsThatCannotBeMadeOrDeletedFailInOneLine) {
    std::string identifier;
    {
        // Makes an entry through the manager, without the tool. The block ends the manager's life
        // before the file is removed below; the identifier is copied out because it is needed
        // afterwards.
        SnippetManager manager = catalog();
        auto made = manager.generateSnippetWithName("Without Data", PlistBytes{1, 2}, PlistBytes{});
        ASSERT_TRUE(made) << made.error();
        identifier = made.value()->identifier();
    }
    // Takes away the data but leaves the entry, so the catalog still lists a snippet that has
    // nothing to add. The last case below depends on it.
    snippetfs::remove(catalog().snippetsDataPath() / identifier);
    const snippetfs::path saved = folder_ / "saved.vistrelcomposition";
    struct Case {
        std::string arguments;
        const char* message;
    };
    // These arguments are well formed but cannot be carried out on an empty composition: a name of
    // two characters, no objects to take, an index that does not exist, a built-in or unknown
    // snippet to delete, and the entry without data.
    const Case cases[] = {
        {"--generate-snippet ab", "at least 3"},
        {"--generate-snippet Nothing", "nothing to make a snippet of"},
        {"--generate-snippet Somewhere --objects 3", "there is no object 3"},
        {"--delete-snippet text_0", "built-in"},
        {"--delete-snippet nothing_0", "there is no snippet"},
        {"--add-snippet " + identifier, "has no data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The default streams are needed here, since the message has to be in the output whichever
        // stream carries it. Asking for a save as well shows that a failed step keeps the file
        // from being written.
        const SnippetToolRun run = tool(empty_.string() + " " + c.arguments + " --save " + saved.string());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(lineCount(run.output), 1u) << run.output;
        EXPECT_FALSE(snippetfs::exists(saved));
    }
    // The one left is the snippet made at the start of the test, so neither the refused names nor
    // the refused deletions changed the catalog.
    EXPECT_EQ(catalog().customSnippets().size(), 1u) << "nothing was made or deleted";
}

// The tool gives an effect it adds the filter's own values, as the program does: every state of
// the pixellated text that names the effect carries values for it.
TEST_F(SnippetTool, EffectsAddedByTheToolCarryTheFiltersValues) {
    const snippetfs::path saved = folder_ / "pixellated.vistrelcomposition";
    const SnippetToolRun added =
        tool(empty_.string() + " --add-snippet pixellatedtext_0 --time 1 --save " + saved.string());
    ASSERT_EQ(added.exitStatus, 0) << added.output;
    // Opened in this process, so what is examined is what was written to the file and not what the
    // tool held in memory.
    auto opened = openCompositionPackage(saved.string());
    ASSERT_TRUE(opened) << opened.error();
    int statesWithTheEffect = 0;
    for (const auto& object : opened.value()->objectsContainer()->allObjects())
        for (const auto& state : object->states())
            for (const EffectEntry& effect : state->effects()) {
                const PropertyList* name = effect.find("name");
                // Entries without a name, or with one that is not a string, are passed over like
                // other effects; the pointers are checked in this order before the name is read.
                if (!name || !name->stringValue() || *name->stringValue() != "CIPixellate") continue;
                ++statesWithTheEffect;
                const PlistDictionary* values = state->effectValuesForEffectNamed("CIPixellate");
                EXPECT_TRUE(values && !values->empty()) << "a state without the effect's values";
            }
    // Without this the test would pass if no state named the effect at all. More than one is
    // required, so the values cannot sit in a single state.
    EXPECT_GT(statesWithTheEffect, 1);
}

TEST_F(SnippetTool, SnippetsThatCannotBeAddedFailInOneLineAndSaveNothing) {
    const snippetfs::path saved = folder_ / "saved.vistrelcomposition";
    struct Case {
        const char* arguments;
        const char* message;
    };
    // The zooms fail because the empty composition has no video under them. The words inf and nan
    // do parse as numbers and are refused as values, with status 1, whereas a word such as "soon"
    // is a usage error with status 2.
    const Case cases[] = {
        {"--add-snippet nothing_0", "there is no snippet nothing_0"},
        {"--add-snippet zoom_", "cannot be added"},
        {"--add-snippet zoomFocusRect_2 --time 3", "cannot be added"},
        {"--add-snippet text_0 --time inf", "finite"},
        {"--add-snippet text_0 --time nan", "finite"},
        {"--snippets --time -1", "finite"},
        {"--undo", "nothing to undo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const SnippetToolRun run = tool(empty_.string() + " " + c.arguments + " --save " + saved.string());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(lineCount(run.output), 1u) << run.output;
        // The same path serves all the cases, which works because none of them may create it; a
        // file left by one would show up here.
        EXPECT_FALSE(snippetfs::exists(saved));
    }
}

TEST_F(SnippetTool, WrongArgumentsAreUsageErrors) {
    // Three sorts of mistake: an option without its value or with one that is not a number, an
    // option without the one it belongs to, such as --time alone or --transition-time without
    // --insert, and object lists with an empty, repeated or negative entry.
    for (const char* arguments :
         {"--add-snippet", "--add-snippet text_0 --time", "--add-snippet text_0 --time soon", "--insert",
          "--add-snippet text_0 --transition-time 1", "--time 3",
          "--add-snippet text_0 --insert --transition-time x", "--generate-snippet", "--delete-snippet",
          "--objects 0", "--generate-snippet Name --objects", "--generate-snippet Name --objects 1,,2",
          "--generate-snippet Name --objects 1,1", "--generate-snippet Name --objects -1"}) {
        SCOPED_TRACE(arguments);
        const SnippetToolRun run = tool(empty_.string() + " " + arguments);
        // Status 2 stands for arguments that make no sense in themselves, apart from the 1 given
        // when a sensible request cannot be carried out.
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(lineCount(run.output), 1u) << run.output;
    }
}

TEST_F(SnippetTool, ThePreviewIsDrawnOffTheDocumentAndMovesWithTheTime) {
    const snippetfs::path saved = folder_ / "after-preview.vistrelcomposition";
    struct Shot {
        const char* time;
        QImage picture;
    };
    // Two times within the ticker's run, far enough apart for the text to have moved between the
    // pictures.
    std::vector<Shot> shots = {{"0.5", {}}, {"2", {}}};
    for (Shot& shot : shots) {
        SCOPED_TRACE(shot.time);
        const snippetfs::path out = folder_ / (std::string("preview-") + shot.time + ".png");
        // The document is saved in the same run that draws the preview, so anything the preview
        // left behind in it would be in the saved file.
        const SnippetToolRun run = tool(empty_.string() + " --snippet-preview ticker_0 --time " + shot.time +
                                        " --out " + out.string() + " --save " + saved.string());
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        shot.picture = QImage(QString::fromStdString(out.string()));
        ASSERT_FALSE(shot.picture.isNull());
    }
    const auto document = CompositionDocument::makeNewDocument();
    // A new document has the same canvas as the empty input, which was made in the same way. It
    // gives the expected picture size when --size is left out.
    const Size canvas = document->objectsContainer()->canvasSize();
    EXPECT_EQ(shots[0].picture.size(), QSize(int(canvas.width), int(canvas.height)));
    EXPECT_NE(shots[0].picture, shots[1].picture) << "the ticker runs across the canvas";
    const SnippetToolRun summary = tool(saved.string() + " --summary", "2>/dev/null");
    EXPECT_NE(summary.output.find("objects 0\n"), std::string::npos) << "the document stays empty\n"
                                                                     << summary.output;

    // With --size the picture takes the given measure instead of the canvas's. No time is given
    // here, so the option may be left out for a preview.
    const snippetfs::path small = folder_ / "small.png";
    ASSERT_EQ(
        tool(empty_.string() + " --snippet-preview bubbles_0 --out " + small.string() + " --size 320x180")
            .exitStatus,
        0);
    EXPECT_EQ(QImage(QString::fromStdString(small.string())).size(), QSize(320, 180));
}

TEST_F(SnippetTool, TheLastPresetOfTheNameIsAppliedThroughTheInspectors) {
    {
        // This has to be the settings file the tool finds through XDG_CONFIG_HOME, or the presets
        // would go unseen. The block closes it before the first run.
        UserDefaults defaults(folder_ / "config" / UserDefaults::domainFolderName /
                              UserDefaults::standardFileName);
        // Makes one stored preset: its name and the number of seconds for the timing inspector,
        // under the key that inspector reads.
        const auto preset = [](const char* name, double seconds) {
            PlistDictionary stored;
            stored.set("name", PropertyList(name));
            stored.set("SnippetAttributeInspectorTiming_1", PropertyList(seconds));
            return PropertyList(std::move(stored));
        };
        PlistDictionary all;
        // Two presets are called Slow. The start is 1 s, so the first would end the ticker at 8 s
        // and the last at 10 s; the times reported on adding tell which was applied. Quick stands
        // between them so that the match has to go by name.
        all.set("ticker_0",
                PropertyList(PlistArray{preset("Slow", 7), preset("Quick", 1), preset("Slow", 9)}));
        ASSERT_TRUE(defaults.set(SnippetPresetStore::defaultsKey, PropertyList(std::move(all))));
        // Writes the values out to the file; the tool is another process and would not see what is
        // held in memory here.
        ASSERT_TRUE(defaults.synchronize());
    }
    const snippetfs::path saved = folder_ / "preset.vistrelcomposition";
    const SnippetToolRun added =
        tool(empty_.string() + " --add-snippet ticker_0 --time 1 --preset Slow --save " + saved.string(),
             "2>/dev/null");
    ASSERT_EQ(added.exitStatus, 0) << added.output;
    EXPECT_NE(added.output.find("from 1.000 to 10.000"), std::string::npos) << added.output;

    const snippetfs::path refused = folder_ / "refused.vistrelcomposition";
    // Presets are kept per snippet: Fast is not stored for the ticker, and Slow is stored for the
    // ticker but not for text_0. Both are refused, and the snippet is not added without its
    // preset.
    for (const char* arguments :
         {"--add-snippet ticker_0 --preset Fast", "--add-snippet text_0 --preset Slow"}) {
        SCOPED_TRACE(arguments);
        const SnippetToolRun run = tool(empty_.string() + " " + arguments + " --save " + refused.string());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(lineCount(run.output), 1u) << run.output;
        EXPECT_FALSE(snippetfs::exists(refused));
    }
}

TEST_F(SnippetTool, PreviewAndPresetArgumentsAreChecked) {
    const std::string png = (folder_ / "p.png").string();
    // A preview needs its output file and the file needs a preview, a preset needs a snippet to
    // add, the picture has to be a png, and a size needs two numbers above zero.
    for (const std::string& arguments : std::vector<std::string>{
             "--snippet-preview ticker_0", "--out " + png, "--preset Slow",
             "--snippet-preview ticker_0 --out " + (folder_ / "p.jpg").string(),
             "--snippet-preview ticker_0 --out " + png + " --size 0x5",
             "--snippet-preview ticker_0 --out " + png + " --size big", "--snippet-preview"}) {
        SCOPED_TRACE(arguments);
        const SnippetToolRun run = tool(empty_.string() + " " + arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(lineCount(run.output), 1u) << run.output;
    }
    // The arguments are in order here and it is the snippet that does not exist, so the status is
    // 1 and not 2, and no picture is left behind.
    const SnippetToolRun unknown = tool(empty_.string() + " --snippet-preview nothing_0 --out " + png);
    EXPECT_EQ(unknown.exitStatus, 1);
    EXPECT_FALSE(snippetfs::exists(png));
}

#endif

} // namespace
} // namespace vtl::test

#ifdef VISTREL_RENDER_TOOL
namespace vtl::test {
namespace {

// Reads a file whole, without translating line ends. A file that cannot be opened gives an empty
// string, so a caller that compares two results should first make sure that one of them is not
// empty.
std::string fileBytes(const snippetfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Adds the render tool to the fixture: a test changes and saves a composition with one tool and
// draws the saved file with the other, so what is judged has been through writing and reading. The
// base class is compiled just with VISTREL_DOCUMENT_TOOL, so that has to be defined along with
// VISTREL_RENDER_TOOL.
class SnippetToolRendering : public SnippetTool {
protected:
    // The picture of the input at the time, small.
    std::string rendered(const snippetfs::path& input, double time, const std::string& name) const {
        const snippetfs::path out = folder_ / (name + ".png");
        const std::string command = std::string(VISTREL_RENDER_TOOL) + " " + input.string() + " --time " +
                                    std::to_string(time) + " --out " + out.string() + " --size 320x180 2>&1";
        // system returns a wait status, which is 0 when the tool exits with 0. An ASSERT cannot be
        // used in a function that returns a value, so a failure is recorded and the reading goes
        // on.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return fileBytes(out);
    }
};

TEST_F(SnippetToolRendering, EveryBuiltInSnippetDrawsSomethingWithinItsTime) {
    const std::string blank = rendered(empty_, 1, "blank");
    // An empty result here would differ from every real picture, and the comparisons below would
    // then prove nothing.
    ASSERT_FALSE(blank.empty());
    // These are the built-in snippets except three: the two zooms, which need a video under them,
    // and the comet. Those have tests of their own below. A new built-in snippet has to be added
    // here by hand.
    for (const char* identifier : {"arrow_0",
                                   "arrow_1",
                                   "arrowText_0",
                                   "bubbles_0",
                                   "focus_0_1",
                                   "focus_0_3",
                                   "focusRect_2",
                                   "rotatingDashedCircle_0",
                                   "opening_0",
                                   "credits_0",
                                   "credits_1",
                                   "ticker_0",
                                   "ticker_1",
                                   "doubleticker_0",
                                   "text_0",
                                   "text_1",
                                   "pixellatedtext_0",
                                   "pixellatedtext_1",
                                   "flyingtext_1",
                                   "flyingtext_0",
                                   "fancyflyingtext_0",
                                   "fancyflyingtext_1",
                                   "beammeuptext_0",
                                   "blurredflyingtext_0",
                                   "blurredflyingtext_1",
                                   "bouncingtext_0",
                                   "bouncingtext_1",
                                   "fasttext_0",
                                   "fasttext_1",
                                   "rotatingtext_0",
                                   "rotatingtext_1",
                                   "doubletext_0",
                                   "doubletext_1",
                                   "textSubtext_0_0",
                                   "textSubtext_0_1",
                                   "typingCursor_1",
                                   "mirror_1",
                                   "hotkey_1",
                                   "hotkeySubtext_1"}) {
        SCOPED_TRACE(identifier);
        const snippetfs::path saved = folder_ / (std::string(identifier) + ".vistrelcomposition");
        const SnippetToolRun added =
            tool(empty_.string() + " --add-snippet " + identifier + " --time 0 --save " + saved.string());
        ASSERT_EQ(added.exitStatus, 0) << added.output;
        // Compared inside EXPECT_TRUE because EXPECT_NE would print the bytes of both pictures on
        // a failure.
        EXPECT_TRUE(rendered(saved, 1, identifier) != blank) << "the picture is the blank one";
    }
}

// Added, saved, read again and drawn offline, the typing cursor is the white its builder gives
// it, not a shape's default grey. At 1 s it is a full block, before the text shows.
TEST_F(SnippetToolRendering, TheTypingCursorIsDrawnInItsBuildersColour) {
    const snippetfs::path saved = folder_ / "typing.vistrelcomposition";
    const SnippetToolRun added =
        tool(empty_.string() + " --add-snippet typingCursor_1 --time 0 --save " + saved.string());
    ASSERT_EQ(added.exitStatus, 0) << added.output;
    // The returned bytes are not needed; the call is made for the file it writes, which is then
    // loaded as a picture to look at its pixels.
    rendered(saved, 1, "typing");
    const QImage picture(QString::fromStdString((folder_ / "typing.png").string()));
    ASSERT_FALSE(picture.isNull());
    int white = 0, grey = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            const int low = std::min({c.red(), c.green(), c.blue()});
            const int high = std::max({c.red(), c.green(), c.blue()});
            // Pixels whose channels differ by more than 6 have a colour and are left out. Of the
            // rest, 250, 248, 246 counts as white, since its lowest channel is at least 245; 170,
            // 170, 170 counts as grey; and 200, 200, 200 is neither.
            if (high - low > 6) continue;
            if (low >= 245) ++white;
            if (low >= 160 && high <= 180) ++grey;
        }
    // Its soft edges blend into every grey; its inside is white.
    EXPECT_GT(white, 20) << "no white cursor";
    EXPECT_GT(white, grey) << "the cursor is grey";
}

// A snippet made of a comet read from a saved package carries the comet's sprite with its copy of
// the composition: where it is added, the comet draws with it once the package is gone.
TEST_F(SnippetToolRendering, ACometsSnippetFromASavedPackageCarriesItsSprite) {
    const snippetfs::path saved = folder_ / "comet.vistrelcomposition";
    ASSERT_EQ(tool(empty_.string() + " --add-snippet comet_1 --save " + saved.string()).exitStatus, 0);
    // The adding run put more than one object into the composition, and index 2 picks the comet
    // out of them.
    const SnippetToolRun made = tool(saved.string() + " --generate-snippet Comet --objects 2", "2>/dev/null");
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    const std::string identifier = generatedIdentifier(made.output);
    ASSERT_FALSE(identifier.empty()) << made.output;
    // The package has to go before the snippet is added, or the sprite could still be found at its
    // old place.
    snippetfs::remove_all(saved);

    const snippetfs::path added = folder_ / "added.vistrelcomposition";
    ASSERT_EQ(tool(empty_.string() + " --add-snippet " + identifier + " --save " + added.string()).exitStatus,
              0);
    EXPECT_TRUE(snippetfs::exists(added / "media" / "Particle1.png"));
    const std::string command = std::string(VISTREL_RENDER_TOOL) + " " + added.string() + " --time 1 --out " +
                                (folder_ / "added.png").string() + " 2>&1";
    std::string output;
    // The output is read through a pipe here because the text matters as well as the status.
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        EXPECT_EQ(::pclose(pipe), 0) << output;
    }
    // Checked apart from the exit status, so a file reported as missing fails the test even when
    // the tool ends with 0.
    EXPECT_EQ(output.find("missing or unreadable"), std::string::npos) << output;
}

TEST_F(SnippetToolRendering, TheZoomsDrawTheRecordingZoomedIn) {
    const snippetfs::path recording = folder_ / "zoom.vistrelRecord";
    SyntheticRecordingSettings settings;
    settings.screen.width = 96;
    settings.screen.height = 64;
    settings.framesPerSecond = 5;
    settings.seconds = 3;
    ASSERT_TRUE(writeSyntheticRecording(recording.string(), settings));
    const snippetfs::path plain = folder_ / "plain.vistrelcomposition";
    // The recording is first saved as a composition, which then serves both as the picture to
    // compare with and as the input for the zooms, so the snippet is the one difference between
    // them.
    ASSERT_EQ(tool(recording.string() + " --save " + plain.string()).exitStatus, 0);
    const std::string unzoomed = rendered(plain, 1.5, "plain");
    // The names are turned into strings so that the extension can be joined to them with a plus,
    // which two character pointers would not allow.
    for (const std::string identifier : {"zoom_", "zoomFocusRect_2"}) {
        SCOPED_TRACE(identifier);
        const snippetfs::path zoomed = folder_ / (identifier + ".vistrelcomposition");
        // Added at 0.5 s and drawn at 1.5 s, so the picture is taken one second into the zoom and
        // well within the 3 s of the recording.
        const SnippetToolRun added =
            tool(plain.string() + " --add-snippet " + identifier + " --time 0.5 --save " + zoomed.string());
        ASSERT_EQ(added.exitStatus, 0) << added.output;
        EXPECT_TRUE(rendered(zoomed, 1.5, identifier) != unzoomed) << "the recording is drawn as it was";
    }
}

} // namespace
} // namespace vtl::test
#endif
