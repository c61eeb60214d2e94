// `vistrel-snippet-sheet COMPOSITION ID` end to end under a private X server: the sheet's preview
// moves on its own, typed text and Ctrl+Return save the composition with the new text and both of
// the ticker's keyframes measured for it, the frame and point choosers put what they choose where
// the drag or click went, and Escape writes nothing.
#include "capture/PrivateXServer.h"
#include "support/PollUntil.h"
#include "support/ProgramProbes.h"
#include "support/ToolRun.h"
#include "support/Xdotool.h"

#include <QImage>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <unistd.h>
#include <vector>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

// Each look runs xdotool or takes a picture of the window: now and then is enough.
constexpr std::chrono::milliseconds lookInterval{200};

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

    void startSheet(const fs::path& out, const std::string& identifier = "ticker_0") {
        child = test::spawnTool({VISTREL_SNIPPET_SHEET_TOOL, composition.string(), identifier, "--time",
                                 "0.5", "--save", out.string()},
                                (home / "sheet.log").string());
        ASSERT_GT(child, 0);
        test::pollUntil(
            [&] {
                window = test::commandOutput(
                    "xdotool search --onlyvisible --name '^Configure Snippet$' | head -n1");
                return !window.empty();
            },
            60, lookInterval);
        ASSERT_FALSE(window.empty()) << test::fileText(home / "sheet.log");
        window.erase(window.find_last_not_of("\n") + 1);
        // Activation can fail while the window is still being mapped: tried again until it holds.
        ASSERT_TRUE(test::pollUntil(
            [&] { return test::runQuietly("xdotool windowactivate --sync " + window); }, 60, lookInterval))
            << "the sheet never had the keys";
    }

    // The exit status, or -1 when the tool has not ended in time.
    int waitForExit() {
        int status = 0;
        if (!test::pollUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60,
                             std::chrono::milliseconds(100)))
            return -1;
        child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    EXPECT_TRUE(test::pollUntil([&] { return preview() != first; }, 30, lookInterval))
        << "the preview stands still";

    // The text field has the focus with its text selected: typing replaces it.
    ASSERT_TRUE(test::runXdotool("type --delay 40 'A much longer ticker line'"));
    ASSERT_TRUE(test::pressKeys("ctrl+Return"));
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

// The preview's canvas in the window: the box of what is not the window's plain background, left of
// the inspector column and above the slider.
QRect previewBox(const QImage& shown) {
    const QRgb background = shown.pixel(1, 1);
    const auto differs = [&](QRgb pixel) {
        return std::abs(qRed(pixel) - qRed(background)) + std::abs(qGreen(pixel) - qGreen(background)) +
                   std::abs(qBlue(pixel) - qBlue(background)) >
               40;
    };
    QRect box;
    for (int y = 4; y < shown.height() * 4 / 5; ++y)
        for (int x = 4; x < shown.width() - 360; ++x)
            if (differs(shown.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

struct ChosenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

std::vector<ChosenRect> allKeyframeRects(const std::string& dump) {
    std::vector<ChosenRect> rects;
    static const std::regex rect(
        R"(key_rectObject: "\{\{([-0-9.e]+), ([-0-9.e]+)\}, \{([-0-9.e]+), ([-0-9.e]+)\}\}")");
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), rect); it != std::sregex_iterator(); ++it)
        rects.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return rects;
}

// The choosers on the real preview: the focus frame dragged down on screen is saved lower (the
// canvas runs up), and the bubble trail starts at a low point clicked low in the preview.
TEST_F(SnippetSheetProgram, ChoosersPutWhatTheyChooseWhereTheUserPutsIt) {
    struct Case {
        const char* identifier;
        // From the sheet's first focus to the chooser's button.
        const char* keysToChooser;
        bool dragsFrame;
    };
    for (const Case c :
         {Case{"focusRect_2", "Tab Tab", true}, Case{"bubbles_0", "ctrl+Tab Tab Tab Tab", false}}) {
        SCOPED_TRACE(c.identifier);
        const fs::path out = home / (std::string(c.identifier) + ".vistrelcomposition");
        window.clear();
        startSheet(out, c.identifier);
        // The preview's first picture comes a moment after the window.
        QRect box;
        test::pollUntil(
            [&] {
                const QImage shown = test::captureWindow(xcb_window_t(std::stoul(window)));
                if (!shown.isNull()) box = previewBox(shown);
                return box.width() > 100;
            },
            30, lookInterval);
        ASSERT_GT(box.width(), 100);
        ASSERT_TRUE(test::pressKeys(std::string(c.keysToChooser) + " space"));
        if (c.dragsFrame) {
            // The default frame is centred: a press in the middle takes it, the drag moves it down.
            const QPoint from = box.center();
            ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " " + std::to_string(from.x()) +
                                         " " + std::to_string(from.y()) + " mousedown 1"));
            for (int step = 1; step <= 4; ++step)
                ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " " + std::to_string(from.x()) +
                                             " " + std::to_string(from.y() + 10 * step)));
            ASSERT_TRUE(test::runXdotool("mouseup 1"));
        } else {
            const QPoint low(box.left() + box.width() / 5, box.bottom() - box.height() / 8);
            ASSERT_TRUE(test::runXdotool("mousemove --window " + window + " " + std::to_string(low.x()) +
                                         " " + std::to_string(low.y()) + " click 1"));
        }
        // Done ends the choice; Ctrl+Return is OK.
        ASSERT_TRUE(test::pressKeys("Return"));
        ASSERT_TRUE(test::pressKeys("ctrl+Return"));
        ASSERT_EQ(waitForExit(), 0) << test::fileText(home / "sheet.log");
        const std::vector<ChosenRect> rects = allKeyframeRects(test::commandOutput(
            std::string(VISTREL_ARCHIVE_DUMP_TOOL) + " '" + (out / "composition").string() + "'"));
        if (c.dragsFrame) {
            // The frame is a quarter of the 640 x 360 canvas, centred at y 90 before the drag.
            int frames = 0;
            for (const ChosenRect& rect : rects) {
                if (rect.width != 320 || rect.height != 180) continue;
                ++frames;
                EXPECT_LT(rect.y, 90 - 20) << "the frame went down on screen and is saved lower";
            }
            EXPECT_GT(frames, 0);
        } else {
            // The trail's first circle starts as an 8-point dot at the chosen point.
            std::optional<ChosenRect> first;
            for (const ChosenRect& rect : rects)
                if (!first && rect.width == 8 && rect.height == 8) first = rect;
            ASSERT_TRUE(first);
            EXPECT_LT(first->y + 4, 90) << "clicked in the lowest quarter, the trail starts there";
            EXPECT_LT(first->x + 4, 200);
        }
    }
}

TEST_F(SnippetSheetProgram, EscapeWritesNothing) {
    const fs::path out = home / "escaped.vistrelcomposition";
    startSheet(out);
    ASSERT_TRUE(test::pressKeys("Escape"));
    EXPECT_EQ(waitForExit(), 3) << test::fileText(home / "sheet.log");
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
