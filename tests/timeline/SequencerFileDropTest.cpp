/*
 * Checks how files dropped on the timeline are filtered, how the drop position becomes a time, and
 * that a drop adding nothing leaves no trace. The fixture creates a real folder and text file on
 * disk for each test and removes them afterwards.
 */
#include "timeline/SequencerFileDrop.h"

#include "editing/EditingState.h"
#include "model/support/ModelFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace vtl {
namespace {

namespace fs = std::filesystem;

class SequencerFileDropTest : public test::ModelFixture {
protected:
    SequencerFileDropTest() {
        // Apart per run: both builds' tests may run at once.
        folder =
            fs::temp_directory_path() / ("vistrel-timeline-drop-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder / "a folder");
        text = (folder / "notes.txt").string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a test looks at it.
        std::ofstream(text) << "notes";
    }
    ~SequencerFileDropTest() override {
        // With an error code remove_all() reports failure instead of throwing, which matters
        // because an exception leaving a destructor ends the program.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path folder;
    std::string text;
    EditingState state;
};

TEST_F(SequencerFileDropTest, OnlyExistingRegularFilesCountOnceEach) {
    const std::string missing = (folder / "gone.png").string();
    const std::string directory = (folder / "a folder").string();
    // /dev/null exists but is a device, not a regular file, and the repeated path is reported
    // once.
    EXPECT_EQ(filedrop::existingRegularFiles({text, missing, directory, "", text, "/dev/null"}),
              (std::vector<std::string>{text}));
    EXPECT_TRUE(filedrop::existingRegularFiles({}).empty());
}

TEST_F(SequencerFileDropTest, DropTimeIsTheXAtTheTimeScale) {
    const struct {
        // A place left of the timeline's start gives 0, and so does a scale of 0, where a division
        // would give infinity.
        double x, pixelsPerSecond, seconds;
    } cases[] = {{300, 60, 5}, {0, 60, 0}, {-20, 60, 0}, {300, 0, 0}, {80, 40, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(filedrop::dropTimeForX(c.x, c.pixelsPerSecond), c.seconds)
            << c.x << " at " << c.pixelsPerSecond;
}

TEST_F(SequencerFileDropTest, ADropThatAddsNothingIsNotPerformedAndLeavesNoUndoStep) {
    settle();
    state.setCurrentTime(1);
    // The text file passes the check for existing regular files and still adds nothing, so refusal
    // does not depend on the path alone.
    const std::vector<std::vector<std::string>> drops = {{text}, {(folder / "gone.png").string()}, {}};
    for (const auto& paths : drops) {
        EXPECT_FALSE(filedrop::perform(document, state, paths, 300, 60));
        EXPECT_FALSE(undoManager().canUndo());
        // The drop point lies at 300 / 60 = 5 s; a refused drop must not move the current time
        // there.
        EXPECT_EQ(state.currentTime(), 1);
        EXPECT_TRUE(container()->objects().empty());
    }
}

} // namespace
} // namespace vtl
