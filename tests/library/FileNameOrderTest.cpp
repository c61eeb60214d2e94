/*
 * Checks that fileNameLess can serve as a sort comparator for file names: letters compare without
 * regard to case, digit runs compare by their number, and names that fold to the same text still
 * get a definite order.
 */
#include "library/FileNameOrder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vtl;

TEST(FileNameOrderTest, SortsCaseFoldedWithDigitRunsByValue) {
    const std::vector<std::string> expected = {"a.png",       "B.png",         "Shot 2.jpg",   "shot 9.jpg",
                                               "Shot 10.jpg", "shot 010b.jpg", "Shot 100.jpg", "Zebra.png",
                                               "Äpfel.png",   "über.png"};
    std::vector<std::string> names = expected;
    std::reverse(names.begin(), names.end());
    std::sort(names.begin(), names.end(),
              [](const std::string& x, const std::string& y) { return fileNameLess(x, y); });
    // The accented names come after plain Latin letters: folding keeps their code points.
    EXPECT_EQ(names, expected);
}

TEST(FileNameOrderTest, IsTotalOnNamesEqualWhenFolded) {
    struct Case {
        const char* a;
        const char* b;
    };
    const Case cases[] = {
        {"A.png", "a.png"}, {"x01", "x1"}, {"img007", "img7"}, {"\xFF", "\xFE"}, {"é", "É"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // Exactly one direction may be true. If both were false, the two names would count as
        // equal and std::sort could leave them in either order.
        EXPECT_NE(fileNameLess(c.a, c.b), fileNameLess(c.b, c.a));
        EXPECT_FALSE(fileNameLess(c.a, c.a));
    }
}
