#include "recordui/WindowListEntries.h"

#include <gtest/gtest.h>

using namespace vtl;

namespace {

WindowDescription listedWindow(std::uint32_t id, const char* owner, const char* title,
                               Rect frame = Rect(0, 0, 300, 200),
                               WindowDescription::Type type = WindowDescription::Type::Normal,
                               double opacity = 1.0, std::int64_t pid = 100) {
    WindowDescription w;
    w.windowID = id;
    w.ownerName = owner;
    w.title = title;
    w.frame = frame;
    w.type = type;
    w.opacity = opacity;
    w.ownerPID = pid;
    return w;
}

TEST(WindowListEntries, WhichWindowsQualify) {
    using Type = WindowDescription::Type;
    constexpr std::int64_t own = 77;
    struct Case {
        const char* what;
        WindowDescription window;
        bool listed;
    };
    const Case cases[] = {
        {"ordinary", listedWindow(1, "a", "t"), true},
        {"dialog", listedWindow(1, "a", "t", Rect(0, 0, 300, 200), Type::Dialog), true},
        {"utility", listedWindow(1, "a", "t", Rect(0, 0, 300, 200), Type::Utility), true},
        {"toolbar", listedWindow(1, "a", "t", Rect(0, 0, 300, 200), Type::Toolbar), true},
        {"splash", listedWindow(1, "a", "t", Rect(0, 0, 300, 200), Type::Splash), true},
        {"dock", listedWindow(1, "a", "t", Rect(0, 0, 300, 200), Type::Dock), false},
        {"notification", listedWindow(1, "a", "t", Rect(0, 0, 300, 200), Type::Notification), false},
        {"desktop", listedWindow(1, "a", "t", Rect(0, 0, 300, 200), Type::Desktop), false},
        {"menu", listedWindow(1, "a", "t", Rect(0, 0, 300, 200), Type::Menu), false},
        {"44 by 44", listedWindow(1, "a", "t", Rect(0, 0, 44, 44)), true},
        {"43 wide", listedWindow(1, "a", "t", Rect(0, 0, 43, 400)), false},
        {"43 high", listedWindow(1, "a", "t", Rect(0, 0, 400, 43)), false},
        {"translucent", listedWindow(1, "a", "t", Rect(0, 0, 300, 200), Type::Normal, 0.99), false},
        {"our own", listedWindow(1, "a", "t", Rect(0, 0, 300, 200), Type::Normal, 1.0, own), false},
        {"no process id", listedWindow(1, "a", "t", Rect(0, 0, 300, 200), Type::Normal, 1.0, 0), true},
        {"no number", listedWindow(0, "a", "t"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowQualifiesForList(c.window, own), c.listed) << c.what;
}

TEST(WindowListEntries, SortedCaseInsensitivelyAndGroupedByExactName) {
    const std::vector<WindowDescription> frontFirst = {
        listedWindow(1, "terminal", "one", Rect(10, 20, 300, 200), WindowDescription::Type::Normal, 1.0, 5),
        listedWindow(2, "Editor", "main.cpp"),
        listedWindow(3, "Terminal", "two", Rect(0, 0, 300, 200), WindowDescription::Type::Normal, 1.0, 6),
        listedWindow(4, "terminal", "three", Rect(0, 0, 300, 200), WindowDescription::Type::Normal, 1.0, 7),
        listedWindow(5, "Editor", "tiny", Rect(0, 0, 20, 20)),
    };
    const std::vector<WindowListEntry> entries = windowListEntries(frontFirst, 99);
    std::vector<std::uint32_t> ids;
    for (const WindowListEntry& e : entries)
        ids.push_back(e.windowID);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 1, 3, 4}));
    EXPECT_EQ(entries[1].windowRect, Rect(10, 20, 300, 200));
    EXPECT_EQ(entries[1].windowName, "one");

    const std::vector<WindowListGroup> groups = groupWindowListEntries(entries);
    ASSERT_EQ(groups.size(), 4u)
        << "names that differ in case only are groups of their own when not adjacent";
    EXPECT_EQ(groups[0].applicationName, "Editor");
    EXPECT_EQ(groups[1].applicationName, "terminal");
    EXPECT_EQ(groups[2].applicationName, "Terminal");
    EXPECT_EQ(groups[3].ownerPID, 7);
    EXPECT_TRUE(groupWindowListEntries({}).empty());
}

} // namespace
