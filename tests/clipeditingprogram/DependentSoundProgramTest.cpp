// A recording's system sound stays with its picture in `vistrel PACKAGE` end to end: after a trim
// of the recording's start, Close Gap by its keys (Ctrl+Alt+G) moves the sound with it; a split by
// Ctrl+B at the playhead cuts the sound too, and the later part dragged a second later takes its
// sound along. Each state is saved with Ctrl+S and read back, undone and redone by the keys; the
// user then quits.
#include "ClipEditingProgramFixture.h"

namespace {

using vtl::test::ListedObject;
using vtl::test::programScale;
using vtl::testing::processEventsUntil;

// A drag lands on the pixel: a second is 60 of them.
constexpr double dragTolerance = 1.5 / programScale;

class DependentSoundProgramTest : public vtl::test::ClipEditingProgramFixture {
protected:
    // The package "edit": a 12 s recording on the first row with its system sound on the second.
    void makeRecordingWithSound() {
        const std::filesystem::path recording = home / "talk.vistrelRecord";
        package = home / "edit.vistrelcomposition";
        ASSERT_TRUE(vtl::test::makeSyntheticRecording(recording, 12, 10, "640x360"));
        ASSERT_TRUE(
            vtl::test::runQuietly("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:d=12 -c:a aac '" +
                                  (recording / "system.m4a").string() + "'"));
        ASSERT_TRUE(vtl::test::makeComposition(recording, package));
        const std::vector<ListedObject> objects = summary();
        ASSERT_EQ(objects.size(), 2u);
        ASSERT_EQ(objects[0].track, 0) << "the recording first";
        ASSERT_EQ(objects[1].track, 1) << "its sound on the next row";
    }

    // The clips' bars shown now, rows top down and left to right within a row. A sound clip's body
    // is as grey as its bar until its waveform shows, so what looks like a bar below its name is
    // left out.
    std::vector<QRect> barsNow() {
        shown = vtl::test::captureWindow(windowXid());
        std::vector<QRect> found =
            shown.size() == QSize(1400, 1000) ? vtl::test::clipBarsIn(shown) : std::vector<QRect>{};
        const std::vector<QRect> all = found;
        std::erase_if(found, [&](const QRect& bar) {
            return std::any_of(all.begin(), all.end(), [&](const QRect& other) {
                return other.y() < bar.y() && other.y() >= bar.y() - 20 && other.right() >= bar.left() &&
                       other.left() <= bar.right();
            });
        });
        std::sort(found.begin(), found.end(), [](const QRect& a, const QRect& b) {
            return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
        });
        return found;
    }

    // Opens the package's window at 1400 × 1000 and waits until its two clips stay put where that
    // size lays them out.
    void openWindow() {
        ASSERT_NO_FATAL_FAILURE(launch(package));
        ASSERT_TRUE(programOnBus()) << vtl::test::fileText(log);
        ASSERT_TRUE(windowOpened(package, "edit"));
        ASSERT_TRUE(vtl::test::runXdotool("windowsize --sync " + window + " 1400 1000"));
        std::vector<QRect> found;
        processEventsUntil(
            [&] {
                const std::vector<QRect> previous = found;
                found = barsNow();
                if (found.size() != 2 || found != previous ||
                    !std::all_of(found.begin(), found.end(),
                                 [](const QRect& bar) { return vtl::test::laidOutForHeight(bar, 1000); })) {
                    vtl::testing::processEventsFor(0.3);
                    return false;
                }
                return true;
            },
            30);
        ASSERT_EQ(found.size(), 2u) << "the window is kept in " << kept(shown, "bars");
    }

    // The clips' bars once there are `count`; the pointer rests away from the timeline first, so
    // no menu covers a bar.
    std::vector<QRect> barsOnceThereAre(std::size_t count) {
        vtl::test::runXdotool("mousemove 0 0");
        std::vector<QRect> found;
        processEventsUntil([&] { return (found = barsNow()).size() == count; }, 20);
        return found;
    }

    // Ctrl+S, and the saved clips of each row, by start.
    std::vector<std::vector<ListedObject>> savedRows() {
        const std::optional<std::vector<ListedObject>> saved = save();
        EXPECT_TRUE(saved) << "Ctrl+S did not save\n" << vtl::test::fileText(log);
        std::vector<std::vector<ListedObject>> rows(2);
        for (const ListedObject& object : saved.value_or(std::vector<ListedObject>{}))
            if (object.track >= 0 && object.track < 2) rows[std::size_t(object.track)].push_back(object);
        for (auto& row : rows)
            std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        return rows;
    }

    // Each saved piece of sound starts and ends with the piece of picture above it.
    static void expectSoundWithPictures(const std::vector<std::vector<ListedObject>>& rows,
                                        std::size_t pieces) {
        ASSERT_EQ(rows[0].size(), pieces) << "pieces of picture";
        ASSERT_EQ(rows[1].size(), pieces) << "pieces of sound";
        for (std::size_t i = 0; i < pieces; ++i) {
            EXPECT_NEAR(rows[1][i].start, rows[0][i].start, 1e-6) << "piece " << i;
            EXPECT_NEAR(rows[1][i].end, rows[0][i].end, 0.05) << "piece " << i;
        }
    }

    // The user quits with everything saved: no question, and the program ends well. The window
    // has the keys first (the desktop check before clicks elsewhere), and a loaded machine may take
    // a while over the ending of an instrumented program.
    void quitSaved() {
        ASSERT_TRUE(bringToFront("edit"));
        ASSERT_TRUE(vtl::test::pressKeys("ctrl+q"));
        ASSERT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 120))
            << vtl::test::fileText(log);
        EXPECT_EQ(program().exitStatus(), QProcess::NormalExit) << vtl::test::fileText(log);
        EXPECT_EQ(program().exitCode(), 0) << vtl::test::fileText(log);
    }

    QImage shown;
};

TEST_F(DependentSoundProgramTest, CloseGapByItsKeysMovesTheSoundWithTheRecording) {
    ASSERT_NO_FATAL_FAILURE(makeRecordingWithSound());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const std::vector<QRect> rows = barsOnceThereAre(2);
    ASSERT_EQ(rows.size(), 2u) << "the window is kept in " << kept(shown, "bars");

    // The recording's beginning handle dragged 5 s in; the sound follows and the recording is
    // selected.
    const QPoint from(rows[0].left() + 5, rows[0].bottom() + 1 + 28);
    ASSERT_TRUE(vtl::test::dragInWindow(window, from, from + QPoint(int(5 * programScale), 0)));
    std::vector<std::vector<ListedObject>> saved = savedRows();
    ASSERT_NO_FATAL_FAILURE(expectSoundWithPictures(saved, 1));
    ASSERT_NEAR(saved[0][0].start, 5, dragTolerance)
        << "the window is kept in " << kept(vtl::test::captureWindow(windowXid()), "trimmed");
    const double trimmed = saved[0][0].start;

    pressKeys("ctrl+alt+g");
    saved = savedRows();
    ASSERT_NO_FATAL_FAILURE(expectSoundWithPictures(saved, 1));
    EXPECT_NEAR(saved[0][0].start, 0, 1e-6) << "the gap in front of the recording is closed";

    pressKeys("ctrl+z");
    saved = savedRows();
    ASSERT_NO_FATAL_FAILURE(expectSoundWithPictures(saved, 1));
    EXPECT_NEAR(saved[0][0].start, trimmed, 1e-6) << "undone";

    pressKeys("ctrl+shift+z");
    saved = savedRows();
    ASSERT_NO_FATAL_FAILURE(expectSoundWithPictures(saved, 1));
    EXPECT_NEAR(saved[0][0].start, 0, 1e-6) << "redone";
    EXPECT_TRUE(desktopReleased());
    ASSERT_NO_FATAL_FAILURE(quitSaved());
}

TEST_F(DependentSoundProgramTest, SplittingByItsKeysCutsTheSoundAndEachPartKeepsItsOwn) {
    ASSERT_NO_FATAL_FAILURE(makeRecordingWithSound());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const std::vector<QRect> rows = barsOnceThereAre(2);
    ASSERT_EQ(rows.size(), 2u) << "the window is kept in " << kept(shown, "bars");
    const std::optional<QRect> handle = vtl::test::playheadHandleIn(shown);
    ASSERT_TRUE(handle) << "the window is kept in " << kept(shown, "handle");

    // The recording selected by a click on its body, the playhead put at 6 s by a click on the
    // ruler (the bar begins a pixel after 0 s), then Ctrl+B.
    ASSERT_TRUE(vtl::test::clickInWindow(window, QPoint(rows[0].left() + 60, rows[0].bottom() + 1 + 28)));
    const int zero = rows[0].left() - 1;
    ASSERT_TRUE(vtl::test::clickInWindow(window, QPoint(zero + int(6 * programScale), handle->top() + 2)));
    processEventsUntil(
        [&] {
            const std::optional<QRect> moved =
                vtl::test::playheadHandleIn(vtl::test::captureWindow(windowXid()));
            return moved && moved->center().x() > handle->center().x() + 300;
        },
        20);
    pressKeys("ctrl+b");
    std::vector<std::vector<ListedObject>> saved = savedRows();
    ASSERT_NO_FATAL_FAILURE(expectSoundWithPictures(saved, 2));
    EXPECT_NEAR(saved[0][1].start, 6, dragTolerance) << "cut at the playhead; the window is kept in "
                                                     << kept(vtl::test::captureWindow(windowXid()), "split");
    const double cut = saved[0][1].start;

    // The later part's body dragged 1 s right with Shift (no snapping): its sound comes along. (The
    // earlier part is selected, its bar coloured.)
    vtl::test::runXdotool("mousemove 0 0");
    std::optional<QRect> later;
    processEventsUntil(
        [&] {
            later.reset();
            for (const QRect& bar : barsNow())
                if (bar.y() == rows[0].y() && bar.left() > zero + int(5.5 * programScale)) later = bar;
            return later.has_value();
        },
        20);
    ASSERT_TRUE(later) << "the window is kept in " << kept(shown, "parts");
    const QPoint body(later->center().x(), later->bottom() + 1 + 28);
    ASSERT_TRUE(vtl::test::dragInWindow(window, body, body + QPoint(int(programScale), 0), "shift"));
    saved = savedRows();
    ASSERT_NO_FATAL_FAILURE(expectSoundWithPictures(saved, 2));
    EXPECT_NEAR(saved[0][1].start, cut + 1, dragTolerance)
        << "the window is kept in " << kept(vtl::test::captureWindow(windowXid()), "moved");
    EXPECT_NEAR(saved[0][0].start, 0, 1e-6) << "the earlier part stays";

    pressKeys("ctrl+z");
    saved = savedRows();
    ASSERT_NO_FATAL_FAILURE(expectSoundWithPictures(saved, 2));
    EXPECT_NEAR(saved[0][1].start, cut, 1e-6) << "the move undone";

    pressKeys("ctrl+z");
    saved = savedRows();
    ASSERT_NO_FATAL_FAILURE(expectSoundWithPictures(saved, 1));
    EXPECT_NEAR(saved[0][0].end, 12, 0.05) << "the split undone";

    pressKeys("ctrl+shift+z");
    saved = savedRows();
    ASSERT_NO_FATAL_FAILURE(expectSoundWithPictures(saved, 2));
    EXPECT_NEAR(saved[0][1].start, cut, 1e-6) << "the split redone";
    EXPECT_TRUE(desktopReleased());
    ASSERT_NO_FATAL_FAILURE(quitSaved());
}

} // namespace
