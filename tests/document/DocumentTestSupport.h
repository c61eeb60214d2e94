/*
 * Gives document tests their surroundings without a real window or user. Helpers make folders,
 * read files back as bytes and run shell commands, keeping output and exit status so that a test
 * can compare them. The fake window works in both directions: a test fills its public fields
 * before calling the document, the document reads them through the overridden methods, and what it
 * sets or asks for is left in the same fields or in counters. Alert answers must be queued before
 * the call that raises the alert.
 */
#pragma once
// What the document tests share: a scratch folder per test, a window fake that records what the
// document asked of it, file reading, package fixtures made by the independent writer script,
// and running the tools.

#include "document/CompositionDocument.h"
#include "document/CompositionDocumentWindow.h"
#include "document/UsageStatistics.h"
#include "editing/EditingState.h"
#include "support/TestSourceDir.h"
#include "support/WholeFile.h"

#include <cstdio>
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

namespace docfs = std::filesystem;

// The process id keeps test programs running side by side out of each other's folders. Within one
// process the same name gives the same folder, and a second call empties it.
inline docfs::path documentScratchFolder(const std::string& name) {
    const docfs::path folder =
        docfs::path(::testing::TempDir()) / ("document-" + name + "-" + std::to_string(::getpid()));
    docfs::remove_all(folder);
    docfs::create_directories(folder);
    return folder;
}

inline std::vector<std::uint8_t> documentFileBytes(const docfs::path& path) {
    return wholeFile<std::vector<std::uint8_t>>(path);
}

// Every plain file of a folder tree by relative path, with its bytes.
inline std::map<std::string, std::vector<std::uint8_t>> documentTreeContents(const docfs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::error_code error;
    // Errors end the walk instead of throwing, so a missing folder gives an empty map. Folders
    // themselves are not entered: two trees that differ only in an empty folder compare equal.
    for (docfs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file())
            files[docfs::relative(it->path(), folder).string()] = documentFileBytes(it->path());
    }
    return files;
}

struct DocumentCommandRun {
    // Stays -1 when the command could not be started or did not exit normally, so it cannot be
    // mistaken for a real exit status, which is 0 to 255.
    int exitStatus = -1;
    std::string output;
};

// Runs a shell command and keeps what it writes to the chosen stream(s).
inline DocumentCommandRun runDocumentCommand(const std::string& command) {
    DocumentCommandRun run;
    // The pipe carries standard output only; a command that should have its errors kept must
    // redirect them itself, as with "2>&1".
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    // Reads up to 511 characters at a time until the end of the output; longer lines are joined
    // again by appending. Reading to the end before pclose keeps the command from blocking on a
    // full pipe.
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    const int status = ::pclose(pipe);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Builds the packages of tests/document/fixtures/packages.json into the folder with the
// independent writer; answers the folder.
inline docfs::path buildFixturePackages(const docfs::path& folder) {
    // The script's errors are merged into the output, so a failed build shows them in the test's
    // message.
    const std::string command = std::string("python3 ") + VISTREL_SCRIPTS_DIR +
                                "/make-composition-fixture.py " + VISTREL_TEST_SOURCE_DIR +
                                "/fixtures/packages.json " + folder.string() + " 2>&1";
    const DocumentCommandRun run = runDocumentCommand(command);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    return folder;
}

// A window that answers from its fields and records the alerts and hand-overs it was given.
class FakeDocumentWindow : public CompositionDocumentWindow {
public:
    EditingState& editingState() override { return editing; }
    void animatedScrollToObject(const std::shared_ptr<CompositionBaseObject>&) override {}
    void takeValuesFromInspector() override { ++inspectorCommits; }
    DocumentAlertAnswer runAlert(const DocumentAlert& alert) override {
        alerts.push_back(alert);
        DocumentAlertAnswer answer;
        // Answers are used up in order, one for each alert: with {1, 0} the first alert gets
        // button 1 and the second button 0. Once the list is empty, an alert gets the default
        // answer.
        if (!answers.empty()) {
            answer.buttonIndex = answers.front();
            answers.erase(answers.begin());
        }
        return answer;
    }
    void beep() override {}
    PlistDictionary expandedCollapsedPropertyViewStates() const override { return states; }
    void setExpandedCollapsedPropertyViewStates(const PlistDictionary& s) override {
        // Replaces the states that the getter hands out, so the document reads back what it last
        // set; the counter shows that a hand-over happened even if the states were equal.
        states = s;
        ++handOvers;
    }
    std::vector<double> horizontalGuides() const override { return horizontal; }
    std::vector<double> verticalGuides() const override { return vertical; }
    void setGuides(const std::vector<double>& h, const std::vector<double>& v) override {
        horizontal = h;
        vertical = v;
    }
    void setPixelsPerSecond(double pps) override { pixelsPerSecond = pps; }
    Rect windowFrame() const override { return frame; }
    Size screenSize() const override { return screen; }
    void setWindowFrame(const Rect& f) override {
        frame = f;
        frameRestored = true;
    }
    void resizeWindowToGoodInitialSize() override { ++goodInitialSizes; }
    bool isPlaying() const override { return playing; }
    void stopPlay() override { playing = false; }
    void clearInspector() override { ++inspectorClears; }
    void hideAllMenus() override { ++menusHidden; }
    void tearDown() override { ++tearDowns; }
    void updateSequencerView() override { ++sequencerUpdates; }

    // Handed out by reference, so a selection or time set here is what the document sees.
    EditingState editing;
    int inspectorCommits = 0;
    std::vector<DocumentAlert> alerts;
    std::vector<std::size_t> answers;
    PlistDictionary states;
    int handOvers = 0;
    std::vector<double> horizontal, vertical;
    // Empty until the document sets a scale, which tells "never set" from any number.
    std::optional<double> pixelsPerSecond;
    Rect frame{0, 0, 0, 0};
    // A fixed size, so that results do not depend on the display of the machine running the tests.
    Size screen{1440, 900};
    // Tells a frame that was set from the initial one, even if both are all zeros.
    bool frameRestored = false;
    int goodInitialSizes = 0;
    bool playing = false;
    int inspectorClears = 0, menusHidden = 0, tearDowns = 0, sequencerUpdates = 0;
};

// Counts events by key, starting from zero at a key's first use; averages are dropped. Looking up
// a key with [] adds it, so use find or count to check that an event never came.
class CountingStatistics : public UsageStatistics {
public:
    void count(const std::string& key) override { ++counts[key]; }
    void average(const std::string&, double) override {}
    std::map<std::string, int> counts;
};

} // namespace vtl::test
