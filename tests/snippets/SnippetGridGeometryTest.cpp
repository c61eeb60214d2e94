// The browser grid's maths: columns and gaps by width, the least width, section heights, where the
// cells of a section lie, and the parts of one item.

#include "snippets/SnippetGridGeometry.h"

#include <gtest/gtest.h>

namespace vtl::test {
namespace {

// The cells are 240 wide with side margins of 10, so two columns with a gap of 20 need 10 + 480 +
// 20 + 10 = 520, and a request of 300 is raised to that. Width 1000 is 40 short of a fourth
// column, so three stay and the remaining 260 is shared by two gaps of 130.
TEST(SnippetGridGeometry, ColumnsAndGapsFollowTheWidth) {
    const SnippetGridGeometry grid;
    EXPECT_EQ(grid.minimumWidth(), 520);
    struct Case {
        double requested;
        double width;
        std::size_t columns;
        double spacing;
    };
    for (const Case c : {Case{520, 520, 2, 20}, Case{780, 780, 3, 20}, Case{300, 520, 2, 20},
                         Case{1000, 1000, 3, 130}, Case{1040, 1040, 4, 20}}) {
        SCOPED_TRACE(c.requested);
        const SnippetGridLayout layout = grid.layout(c.requested, {1});
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_DOUBLE_EQ(layout.interItemSpacing, c.spacing);
    }
    const SnippetGridGeometry noItems(SnippetGridMetrics{0, 160, 10, 10, 10});
    EXPECT_EQ(noItems.columnsForWidth(800), 0u) << "no layout while the item width is 0";
}

// A section is its header, its rows, 10 between rows and 20 at the bottom: 36 + 3 * 160 + 2 * 10 +
// 20 = 556 for five items, and 36 + 160 + 20 = 216 for one.
TEST(SnippetGridGeometry, SectionsStackWithTheirRowsUnderTheirHeaders) {
    const SnippetGridGeometry grid;
    EXPECT_EQ(grid.numberOfRows(5, 2), 3u);
    EXPECT_DOUBLE_EQ(grid.sectionRequiredHeight(5, 2), 556);
    const SnippetGridLayout layout = grid.layout(520, {5, 1});
    ASSERT_EQ(layout.sections.size(), 2u);
    EXPECT_DOUBLE_EQ(layout.sections[1].top, 556);
    EXPECT_DOUBLE_EQ(layout.totalHeight, 556 + 216);
    const auto& cells = layout.sections[0].cells;
    ASSERT_EQ(cells.size(), 5u);
    // y up inside the section: row 0 just under the 36-point header band.
    EXPECT_EQ(cells[0], Rect(10, 360, 240, 160));
    EXPECT_EQ(cells[1], Rect(270, 360, 240, 160));
    EXPECT_EQ(cells[4], Rect(10, 20, 240, 160));
    // Index 3 in two columns is row 1, column 1, and 1 * 2 + 1 leads back to 3.
    EXPECT_EQ(grid.indexFromRowColumn(grid.rowFromIndex(3, 2), grid.columnFromIndex(3, 2), 2), 3u);
}

TEST(SnippetGridGeometry, TheItemsPictureTitleAndActionImage) {
    EXPECT_EQ(SnippetGridGeometry::itemContentRect({240, 160}, true), Rect(5, 5, 230, 130));
    EXPECT_EQ(SnippetGridGeometry::itemContentRect({240, 160}, false), Rect(5, 5, 230, 150));
    const Rect content(5, 5, 230, 130);
    const Size image{14, 14};
    // The title is centred on the picture, 5 + 230 / 2 - 60 / 2 = 90, and starts at the picture's
    // edge, 5 + 130 = 135.
    const Rect title = SnippetGridGeometry::itemTitleRect(content, {60, 13}, false, image);
    EXPECT_EQ(title, Rect(90, 135, 60, 13));
    EXPECT_EQ(SnippetGridGeometry::itemTitleRect(content, {60, 13}, true, image), Rect(100, 135, 60, 13))
        << "moved right past the action image";
    EXPECT_EQ(SnippetGridGeometry::itemTitleRect(content, {400, 13}, false, image).size.width, 230)
        << "never wider than the picture";
    // The image ends 3 before the title: 100 - 3 - 14 = 83.
    EXPECT_EQ(SnippetGridGeometry::itemActionImageRect(Rect(100, 135, 60, 13), image),
              Rect(83, 135.5, 14, 14));
}

} // namespace
} // namespace vtl::test
