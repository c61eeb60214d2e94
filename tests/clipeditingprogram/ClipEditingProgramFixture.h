#pragma once
// What the clip-editing tests of the real program share: a composition of a recording (0–4 s) and
// a text (6–10 s) on one row made with the tools, its window at a known size, the clips' top bars
// found in a picture of that window, and saving with Ctrl+S read back through the document tool.

#include "support/ProgramSession.h"
#include "support/ProgramTools.h"
#include "support/TimelineProbes.h"

#include <QImage>
#include <QRect>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace vtl::test {

// A new composition shows 60 px a second.
inline constexpr double programScale = 60;

class ClipEditingProgramFixture : public ProgramSession {
protected:
    // The package "edit": a recording from 0 to 4 s and a text from 6 s on, both on the first row.
    void makeTwoClipPackage() {
        const std::filesystem::path recording = home / "clip.vistrelRecord";
        const std::filesystem::path plain = home / "plain.vistrelcomposition";
        package = home / "edit.vistrelcomposition";
        ASSERT_TRUE(makeSyntheticRecording(recording, 4, 30, "1280x720"));
        ASSERT_TRUE(makeComposition(recording, plain));
        ASSERT_TRUE(makeComposition(plain, package, "--add-snippet text_0 --time 6"));
    }

    // Waits for the window "edit", sizes it 1400 × 1000 and waits until its two clips stay put.
    void openWindowWithTwoClips() { openWindowWithClips(2); }

    // The same for a window that shows `count` clips.
    void openWindowWithClips(std::size_t count) {
        using vtl::testing::processEventsFor;
        using vtl::testing::processEventsUntil;
        ASSERT_TRUE(programOnBus()) << fileText(log);
        ASSERT_TRUE(windowOpened(package, "edit"));
        ASSERT_TRUE(runXdotool("windowsize --sync " + window + " 1400 1000"));
        QImage shown;
        // Once the window has its new size and the clips stay put where that size lays them out,
        // the layout has settled.
        const auto atTheNewSize = [](const QRect& bar) { return laidOutForHeight(bar, 1000); };
        processEventsUntil(
            [&] {
                const std::vector<QRect> previous = bars;
                shown = captureWindow(windowXid());
                bars = shown.size() == QSize(1400, 1000) ? clipBarsIn(shown) : std::vector<QRect>{};
                if (bars.size() != count || bars != previous ||
                    !std::all_of(bars.begin(), bars.end(), atTheNewSize)) {
                    processEventsFor(0.3);
                    return false;
                }
                return true;
            },
            30);
        ASSERT_EQ(bars.size(), count) << "the window is kept in " << kept(shown, "bars");
        std::sort(bars.begin(), bars.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    }

    std::vector<ListedObject> summary() { return listedObjectsOf(documentSummary(package)); }

    // Ctrl+S, then the objects as the package now lists them.
    std::optional<std::vector<ListedObject>> save() {
        if (!saveWithCtrlS(package)) return std::nullopt;
        return summary();
    }

    std::string kept(const QImage& shown, const std::string& name) {
        return keptPicture(shown, "clipediting-" + name);
    }

    std::filesystem::path package;
    // The clips' top bars in the window, left to right.
    std::vector<QRect> bars;
};

} // namespace vtl::test
