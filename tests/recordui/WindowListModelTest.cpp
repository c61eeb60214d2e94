/*
 * Exercises the window list behind a recording chooser: how on-screen windows are filtered,
 * grouped by application name, kept in step with later snapshots and queued for previews. The
 * tests feed made-up window descriptions to rebuild() for a first list and to update() for later
 * ones, then read back groups, rows, ranges and the preview queue. Both calls take the whole
 * current set of windows, so whatever is missing from an update counts as closed. Two free
 * functions are checked with tables: the one that finds a group's place and the one that assigns a
 * window to a screen.
 */
#include "recordui/WindowListModel.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

// The defaults describe a window that gets listed: 300 x 200 points, owned by process 100. The
// models below are built with 77, and a window owned by that process is left out, so a test must
// pass 77 on purpose to see this.
WindowDescription modelWindow(std::uint32_t id, const char* owner, const char* title = "t",
                              std::int64_t pid = 100) {
    WindowDescription w;
    w.windowID = id;
    w.ownerName = owner;
    w.title = title;
    w.frame = Rect(10, 10, 300, 200);
    w.ownerPID = pid;
    return w;
}

std::vector<std::string> groupNames(const WindowListModel& model) {
    std::vector<std::string> names;
    for (const WindowListModelGroup& g : model.groups())
        names.push_back(g.applicationName);
    return names;
}

// Reads rows by their flat index across all groups, so the result also shows the order of the
// groups. Compare it with ranges(), which must cut the same sequence into pieces.
std::vector<std::uint32_t> flatIDs(const WindowListModel& model) {
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i < model.count(); ++i)
        ids.push_back(model.row(i).entry.windowID);
    return ids;
}

// A range is a first row and a row count: {2, 1} is a group whose single window sits in row 2.
std::vector<WindowListRange> ranges(const WindowListModel& model) {
    std::vector<WindowListRange> out;
    for (const WindowListModelGroup& g : model.groups())
        out.push_back(g.range);
    return out;
}

// The expected pair is an index and whether a new group is needed. "Gamma" is found at index 1, so
// nothing is inserted; "beta" goes to index 1 as a new group. Byte order would put "beta" and
// "aaa" after "Gamma", so these cases hold the comparison to ignoring case.
TEST(WindowListModel, InsertionIndex) {
    struct Case {
        const char* name;
        std::vector<std::string> names;
        WindowListInsertion expected;
    };
    const Case cases[] = {
        {"x", {}, {0, true}},
        {"Gamma", {"Alpha", "Gamma"}, {1, false}},
        {"aaa", {"Alpha", "Gamma"}, {0, true}},
        {"beta", {"Alpha", "Gamma"}, {1, true}},
        {"Zeta", {"Alpha", "Gamma"}, {2, true}},
        {"Zeta", {"Alpha"}, {1, true}},
        {"Alpha", {"beta"}, {0, true}},
        // Equal but for case: neither sorts before the other, so it goes after the last of them.
        {"preview", {"Alpha", "Preview", "Zeta"}, {3, true}},
        {"preview", {"Preview"}, {1, true}},
        {"preview", {"Preview", "preview"}, {1, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowListInsertionIndex(c.name, c.names), c.expected)
            << c.name << " among " << c.names.size();
}

TEST(WindowListModel, FullBuildGroupsAndRanges) {
    WindowListModel model(77);
    WindowDescription small = modelWindow(9, "Editor");
    // Keeps the usual width but is only 43 points high, which is too low for the list, although
    // other windows of the same application are in it.
    small.frame = Rect(0, 0, 300, 43);
    model.rebuild({modelWindow(1, "terminal", "", 5), modelWindow(2, "Editor"), small,
                   modelWindow(3, "Editor"), modelWindow(4, "mine", "t", 77)});
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{"Editor", "terminal"}));
    // Windows 9 and 4 are filtered out. "Editor" sorts before "terminal" although the terminal
    // window came first in the input, while windows 2 and 3 keep their input order inside the
    // group.
    EXPECT_EQ(flatIDs(model), (std::vector<std::uint32_t>{2, 3, 1}));
    EXPECT_EQ(ranges(model), (std::vector<WindowListRange>{{0, 2}, {2, 1}}));
    const WindowListRow& untitled = model.row(2);
    // An empty title does not disqualify a window; it is listed with an empty name.
    EXPECT_EQ(untitled.entry.windowName, "");
    EXPECT_EQ(untitled.entry.windowRect, Rect(10, 10, 300, 200));
    EXPECT_EQ(untitled.entry.ownerPID, 5);
    EXPECT_NE(model.row(0).imageUID, model.row(1).imageUID);
    // Previews of a fresh list come front window first.
    EXPECT_EQ(std::vector<std::uint32_t>(model.previewQueue().begin(), model.previewQueue().end()),
              (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(WindowListModel, IncrementalUpdates) {
    WindowListModel model(77);
    const std::vector<WindowDescription> start = {modelWindow(1, "Alpha"), modelWindow(2, "Gamma"),
                                                  modelWindow(3, "Gamma"), modelWindow(4, "Zulu")};
    model.rebuild(start);

    // A new application between two others gets its own group there; a new window of a known
    // application comes first in its group.
    std::vector<WindowDescription> now = start;
    now.push_back(modelWindow(5, "beta"));
    now.push_back(modelWindow(6, "Gamma"));
    // Both new windows stand at the end of the snapshot, so their places in the list come from
    // their application names and not from the input order.
    WindowListChanges changes = model.update(now);
    EXPECT_EQ(changes.added, (std::vector<std::uint32_t>{5, 6}));
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{"Alpha", "beta", "Gamma", "Zulu"}));
    EXPECT_EQ(flatIDs(model), (std::vector<std::uint32_t>{1, 5, 6, 2, 3, 4}));
    // "beta" takes row 1 and pushes "Gamma" from 1 to 2; window 6 then makes that group 3 rows
    // long, so "Zulu" starts at 2 + 3 = 5.
    EXPECT_EQ(ranges(model), (std::vector<WindowListRange>{{0, 1}, {1, 1}, {2, 3}, {5, 1}}));

    // Nothing changed: nothing reported.
    EXPECT_FALSE(model.update(now).any());

    // The last window of an application closes: its group goes and the later ranges shift down.
    now.erase(now.begin() + 4); // beta
    // Closing and renaming arrive in one update to check that the two are reported separately.
    now[0].title = "renamed";
    changes = model.update(now);
    EXPECT_EQ(changes.removed, (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(changes.renamed, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(model.row(0).entry.windowName, "renamed");
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{"Alpha", "Gamma", "Zulu"}));
    EXPECT_EQ(ranges(model), (std::vector<WindowListRange>{{0, 1}, {1, 3}, {4, 1}}));

    // A window that stays on screen but stops qualifying is kept; one that leaves the screen goes.
    now[1].opacity = 0.5;
    EXPECT_FALSE(model.update(now).any());
    now.erase(now.begin() + 1);
    EXPECT_EQ(model.update(now).removed, (std::vector<std::uint32_t>{2}));

    // Windows 1, 3, 4 and 6 are left at this point, and an empty snapshot removes them together
    // with their groups.
    EXPECT_EQ(model.update({}).removed.size(), 4u);
    EXPECT_EQ(model.count(), 0u);
    EXPECT_TRUE(model.groups().empty());
}

TEST(WindowListModel, NamesEqualButForCaseSortTogetherInSeparateGroups) {
    WindowListModel model(77);
    model.rebuild({modelWindow(1, "Alpha"), modelWindow(2, "Preview"), modelWindow(3, "Zeta")});
    model.update({modelWindow(1, "Alpha"), modelWindow(2, "Preview"), modelWindow(3, "Zeta"),
                  modelWindow(4, "preview"), modelWindow(5, "Preview", "t", 200)});
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{"Alpha", "Preview", "Zeta", "preview"}));
    EXPECT_EQ(flatIDs(model), (std::vector<std::uint32_t>{1, 5, 2, 3, 4}));
    // Window 5 of process 200 joins at the front of the group, so window 2 of process 100 stays
    // last and still decides the group's process.
    EXPECT_EQ(model.groups()[1].ownerPID, 100) << "the group's last row gives its process";

    WindowListModel fresh(77);
    // In a fresh build, names that differ only in case keep the order in which their windows came
    // in.
    fresh.rebuild({modelWindow(1, "preview"), modelWindow(2, "Preview")});
    EXPECT_EQ(groupNames(fresh), (std::vector<std::string>{"preview", "Preview"}));
}

TEST(WindowListModel, PreviewQueue) {
    WindowListModel model(77);
    std::vector<WindowDescription> now = {modelWindow(1, "a"), modelWindow(2, "b")};
    model.rebuild(now);
    // Taking a window removes it from the queue here, so window 2 is next in line until window 3
    // appears.
    ASSERT_EQ(model.nextPreviewWindow(), 1u);
    // A 2 x 2 picture at 4 bytes a pixel needs the 16 bytes given. Accepting it raises the row's
    // image version from 0 to 1.
    EXPECT_TRUE(model.previewFinished(1, WindowPixels{2, 2, std::vector<std::uint8_t>(16)}));
    EXPECT_EQ(model.row(0).imageVersion, 1);
    ASSERT_TRUE(model.row(0).preview);

    // A window that appears is previewed before the rest.
    now.push_back(modelWindow(3, "c"));
    model.update(now);
    EXPECT_EQ(model.nextPreviewWindow(), 3u);

    // A window that vanished while queued is skipped; a capture of it that comes back is dropped.
    now.erase(now.begin() + 2);
    model.update(now);
    EXPECT_EQ(model.nextPreviewWindow(), 2u);
    EXPECT_FALSE(model.previewFinished(3, WindowPixels{2, 2, std::vector<std::uint8_t>(16)}));
    // The false result goes with an image version still at 0, so a failed capture does not count
    // as a new picture.
    EXPECT_FALSE(model.previewFinished(2, std::nullopt)) << "a failed grab keeps the old preview";
    EXPECT_EQ(model.row(1).imageVersion, 0);

    // Ran dry: all windows again, in list order.
    EXPECT_TRUE(model.previewQueue().empty());
    // The call that finds the queue empty refills it and returns window 1, with both windows still
    // queued afterwards.
    EXPECT_EQ(model.nextPreviewWindow(), 1u);
    EXPECT_EQ(model.previewQueue().size(), 2u);

    model.update({});
    // With no windows left there is nothing to refill from, so the caller must be ready for an
    // empty result.
    EXPECT_EQ(model.nextPreviewWindow(), std::nullopt);
}

TEST(WindowListModel, RecordPlacement) {
    const std::vector<Rect> screens = {Rect(0, 0, 1440, 900), Rect(1440, 0, 1920, 1080)};
    struct Case {
        const char* what;
        Rect window;
        std::optional<WindowRecordPlacement> expected;
    };
    // The resulting rectangle is relative to the chosen screen, followed by that screen's index. A
    // window at x 1340 has 300 of its 400 points on the second screen, so its x becomes 1340 -
    // 1440 = -100. The one from 1000 to 2000 has 440 x 100 points on the first screen and 560 x
    // 280 on the second; the second wins and x becomes -440.
    const Case cases[] = {
        {"inside the first", Rect(100, 100, 400, 300), WindowRecordPlacement{Rect(100, 100, 400, 300), 0}},
        {"mostly on the second", Rect(1340, 50, 400, 300),
         WindowRecordPlacement{Rect(-100, 50, 400, 300), 1}},
        // Less than half its width on either screen: the larger part wins instead of failing.
        {"wider than both halves", Rect(1000, 800, 1000, 600),
         WindowRecordPlacement{Rect(-440, 800, 1000, 600), 1}},
        {"on no screen", Rect(5000, 5000, 100, 100), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowRecordPlacement(c.window, screens), c.expected) << c.what;
    EXPECT_EQ(windowRecordPlacement(Rect(0, 0, 10, 10), {}), std::nullopt);
}

} // namespace
} // namespace vtl
