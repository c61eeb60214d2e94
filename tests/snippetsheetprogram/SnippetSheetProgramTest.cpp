// `vistrel-snippet-sheet COMPOSITION ticker_0` end to end under a private X server: the sheet's
// preview moves on its own, typed text and Ctrl+Return save the composition with the new text and
// both of the ticker's keyframes measured for it, and Escape writes nothing.
#include "capture/PrivateXServer.h"
#include "support/ProgramProbes.h"
#include "support/ToolRun.h"

#include <QImage>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

struct KeyframeRect {
    double x = 0;
    double width = 0;
};

// The rects of the keyframes in an archive dump, in order.
std::vector<KeyframeRect> keyframeRects(const std::string& dump) {
    std::vector<KeyframeRect> rects;
    static const std::regex rect(
        R"(key_rectObject: "\{\{([-0-9.e]+), [-0-9.e]+\}, \{([-0-9.e]+), [-0-9.e]+\}\}")");
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), rect); it != std::sregex_iterator(); ++it)
        rects.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    return rects;
}

// The ticker's width as its first keyframe (just off the right edge) has it, checked against the
// last keyframe (just off the left edge); none when the two do not agree.
std::optional<double> tickerWidth(const std::vector<KeyframeRect>& rects, double canvasWidth) {
    for (const KeyframeRect& start : rects) {
        if (start.x != canvasWidth) continue;
        for (const KeyframeRect& end : rects)
            if (end.x == -start.width && end.width == start.width) return start.width;
    }
    return std::nullopt;
}

class SnippetSheetProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        home = fs::temp_directory_path() / ("vistrel-snippet-sheet-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
        const fs::path recording = home / "clip.vistrelRecord";
        ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" +
                                     recording.string() + "' --seconds 6 --fps 10 --size 640x360"));
        ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() +
                                     "' --save '" + composition.string() + "'"));
    }

    void TearDown() override {
        if (child > 0) {
            ::kill(child, SIGTERM);
            ::waitpid(child, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    void startSheet(const fs::path& out) {
        child = test::spawnTool({VISTREL_SNIPPET_SHEET_TOOL, composition.string(), "ticker_0", "--time",
                                 "0.5", "--save", out.string()},
                                (home / "sheet.log").string());
        ASSERT_GT(child, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (window.empty() && std::chrono::steady_clock::now() < deadline) {
            window =
                test::commandOutput("xdotool search --onlyvisible --name '^Configure Snippet$' | head -n1");
            if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ASSERT_FALSE(window.empty()) << test::fileText(home / "sheet.log");
        window.erase(window.find_last_not_of("\n") + 1);
        // Activation can fail while the window is still being mapped: tried again.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (test::runQuietly("xdotool windowactivate --sync " + window)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }

    // The exit status, or -1 when the tool has not ended in time.
    int waitForExit() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                child = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }

    // The preview's part of the sheet: the left of the window above the slider.
    QImage preview() const {
        const QImage shown = test::captureWindow(xcb_window_t(std::stoul(window)));
        if (shown.isNull()) return shown;
        return shown.copy(0, 0, std::max(1, shown.width() - 360), std::max(1, shown.height() * 3 / 5));
    }

    fs::path home;
    fs::path composition = fs::temp_directory_path() /
                           ("vistrel-snippet-sheet-" + std::to_string(::getpid())) /
                           "movie.vistrelcomposition";
    pid_t child = -1;
    std::string window;
};

TEST_F(SnippetSheetProgram, ThePreviewMovesAndTypedTextIsSavedWithCtrlReturn) {
    const fs::path untouched = home / "untouched.vistrelcomposition";
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + composition.string() +
                                 "' --add-snippet ticker_0 --time 0.5 --save '" + untouched.string() + "'"));
    const std::optional<double> defaultWidth =
        tickerWidth(keyframeRects(test::commandOutput(std::string(VISTREL_ARCHIVE_DUMP_TOOL) + " '" +
                                                      (untouched / "composition").string() + "'")),
                    640);
    ASSERT_TRUE(defaultWidth);

    const fs::path out = home / "typed.vistrelcomposition";
    startSheet(out);
    const QImage first = preview();
    ASSERT_FALSE(first.isNull());
    bool moved = false;
    for (int attempt = 0; attempt < 20 && !moved; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        moved = preview() != first;
    }
    EXPECT_TRUE(moved) << "the preview stands still";

    // The text field has the focus with its text selected: typing replaces it.
    ASSERT_TRUE(test::runQuietly("xdotool type --delay 40 'A much longer ticker line'"));
    ASSERT_TRUE(test::runQuietly("xdotool key ctrl+Return"));
    ASSERT_EQ(waitForExit(), 0) << test::fileText(home / "sheet.log");
    const std::string summary =
        test::commandOutput(std::string(VISTREL_DOCUMENT_TOOL) + " '" + out.string() + "' --summary");
    EXPECT_NE(summary.find("CompositionTextObject \"A much longer ticker line\""), std::string::npos)
        << summary;
    const std::optional<double> width =
        tickerWidth(keyframeRects(test::commandOutput(std::string(VISTREL_ARCHIVE_DUMP_TOOL) + " '" +
                                                      (out / "composition").string() + "'")),
                    640);
    ASSERT_TRUE(width) << "the two keyframes do not fit one width";
    EXPECT_GT(*width, *defaultWidth) << "both keyframes are measured for the longer text";
}

TEST_F(SnippetSheetProgram, EscapeWritesNothing) {
    const fs::path out = home / "escaped.vistrelcomposition";
    startSheet(out);
    ASSERT_TRUE(test::runQuietly("xdotool key Escape"));
    EXPECT_EQ(waitForExit(), 3) << test::fileText(home / "sheet.log");
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
