// `vistrel PACKAGE` end to end: the composition window opens showing the picture `vistrel-render`
// makes of its first frame, space plays and space again stops, and a second `vistrel OTHER` hands
// OTHER to the first process, which opens it; a second `vistrel PACKAGE` brings back the package's
// window when it was minimized.
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;

namespace {

class CompositionWindowProgramTest : public test::ProgramSession {
protected:
    // The canvas in the window titled "movie" shows the composition's first frame as
    // `vistrel-render` makes it, at the size the canvas is shown.
    void expectCanvasShows(const fs::path& composition) {
        const QImage expected = test::renderedPicture(composition, 0, home / "first.png");
        const QImage later = test::renderedPicture(composition, 2, home / "later.png");
        ASSERT_FALSE(expected.isNull());
        ASSERT_EQ(later.size(), expected.size());
        QImage flat(expected.size(), QImage::Format_RGB32);
        flat.fill(expected.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixel(0, 0));
        ASSERT_FALSE(test::picturesMatch(test::differenceAtCheckingSize(expected, flat)))
            << "the first frame is too plain to check";
        ASSERT_FALSE(test::picturesMatch(test::differenceAtCheckingSize(expected, later)))
            << "the first frame is too like a later one";

        const std::string id = test::shownWindowId("movie");
        ASSERT_FALSE(id.empty());
        const test::ShownPicture seen = test::waitForCanvasShowing(xcb_window_t(std::stoul(id)), expected);
        ASSERT_FALSE(seen.shown.isNull()) << "the window cannot be read";
        if (seen.matches) return;
        const std::string kept = test::keptPicture(seen.shown, "window-shown");
        ASSERT_TRUE(seen.canvas) << "no canvas in the window; it is kept in " << kept;
        ADD_FAILURE() << "the canvas at " << seen.canvas->x() << ", " << seen.canvas->y() << " ("
                      << seen.canvas->width() << " x " << seen.canvas->height()
                      << ") is not the rendered picture: " << seen.difference << "; the window is kept in "
                      << kept;
    }
};

TEST_F(CompositionWindowProgramTest, OpensShowingTheRenderedPicturePlaysWithSpaceAndTakesASecondLaunchsFile) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path other = home / "other.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    // Larger than the pane, so the canvas is shown shrunk; its first frame has coloured blocks on a
    // gradient that move by the next second.
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 3, 30, "1280x720"));
    ASSERT_TRUE(test::makeSyntheticRecording(other, 2, 30, "320x240"));
    ASSERT_TRUE(test::makeComposition(recording, composition));

    ASSERT_NO_FATAL_FAILURE(launch(composition, home / "first.log"));
    ASSERT_TRUE(programOnBus()) << test::fileText(log);
    ASSERT_TRUE(windowOpened(composition, "movie"));
    processEventsFor(0.5);
    ASSERT_NO_FATAL_FAILURE(expectCanvasShows(composition));

    ASSERT_TRUE(test::pressKeys("space"));
    EXPECT_TRUE(logSays("Playing from 0.00 s.", 20)) << test::fileText(log);
    processEventsFor(0.5);
    ASSERT_TRUE(test::pressKeys("space"));
    EXPECT_TRUE(logSays("Stopped playing at", 20)) << test::fileText(log);
    const fs::path firstLog = log;

    ASSERT_NO_FATAL_FAILURE(launch(other, home / "second.log"));
    QProcess& second = program();
    ASSERT_TRUE(second.waitForFinished(30000)) << test::fileText(log);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << test::fileText(log);
    EXPECT_TRUE(logSays(firstLog, "Opened " + other.string(), 60)) << test::fileText(firstLog);
    // A recording opens as an untitled composition, in the first process's window list.
    EXPECT_TRUE(test::runQuietly("timeout 30 xdotool search --sync --onlyvisible --name '^Untitled\\*?$'"));
}

TEST_F(CompositionWindowProgramTest, ASecondLaunchOfAnOpenCompositionBringsBackItsMinimizedWindow) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 1, 10, "320x240"));
    ASSERT_TRUE(test::makeComposition(recording, composition));
    ASSERT_NO_FATAL_FAILURE(launch(composition, home / "first.log"));
    ASSERT_TRUE(programOnBus()) << test::fileText(log);
    ASSERT_TRUE(windowOpened(composition, "movie"));
    const fs::path firstLog = log;

    // As a recording leaves it: minimized, on a desktop with no task bar to bring it back from.
    ASSERT_TRUE(test::runXdotool("windowminimize --sync " + window));
    ASSERT_TRUE(vtl::testing::processEventsUntil([] { return !test::windowShown("movie"); }, 30));

    ASSERT_NO_FATAL_FAILURE(launch(composition, home / "second.log"));
    QProcess& second = program();
    ASSERT_TRUE(second.waitForFinished(30000)) << test::fileText(log);
    EXPECT_EQ(second.exitCode(), 0) << test::fileText(log);
    EXPECT_TRUE(vtl::testing::processEventsUntil([] { return test::windowShown("movie"); }, 30))
        << test::fileText(firstLog);
}

} // namespace
