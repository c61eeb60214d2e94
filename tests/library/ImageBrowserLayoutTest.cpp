/*
 * Pins down the geometry of an image grid that is worked out from the view width, the item width
 * and the item count. Most tests build a layout through layoutOf and compare it with numbers
 * worked out by hand: columns, rows and gaps first, then cell rectangles, hit tests and the drop
 * indicator. The last test hands a layout to planImageBrowserPaint, which turns a dirty rectangle
 * into the cells to draw.
 */
#include "library/ImageBrowserLayout.h"

#include "library/ImageBrowserPaintPlan.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace vtl;

namespace {

ImageBrowserLayout layoutOf(double viewWidth, double itemWidth, std::size_t count) {
    ImageBrowserLayout layout;
    layout.setItemWidth(itemWidth);
    layout.setViewWidth(viewWidth);
    layout.setNumberOfItems(count);
    return layout;
}

} // namespace

TEST(ImageBrowserLayoutTest, GridFillsTheWidthEdgeToEdge) {
    struct Case {
        const char* what;
        double viewWidth, itemWidth;
        std::size_t count;
        std::size_t columns, rows;
        double spacing;
        double contentHeightIn500;
    };
    // A row is 20 higher than the item is wide. At 600 wide and 80 per item, 7 columns use 560 and
    // the 40 left is shared by 6 gaps; 100 items need 15 rows of 100, so 1500. At 212 only 2
    // columns fit, the one gap is 176, and 9 items take 5 rows of 232, so 1160. A single unfilled
    // row gets no gap.
    const Case cases[] = {
        {"no items: the visible height", 600, 80, 0, 7, 0, 0, 500},
        {"narrower than one item", 50, 80, 3, 1, 3, 0, 500},
        {"one row packs left", 600, 80, 5, 7, 1, 0, 500},
        {"two rows spread", 600, 80, 8, 7, 2, (600 - 7 * 80) / 6.0, 500},
        {"many rows outgrow the view", 600, 80, 100, 7, 15, (600 - 7 * 80) / 6.0, 1500},
        {"the widest cell", 600, 212, 9, 2, 5, 600 - 2 * 212, 1160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageBrowserLayout layout = layoutOf(c.viewWidth, c.itemWidth, c.count);
        EXPECT_EQ(layout.numberOfColumns(), c.columns);
        EXPECT_EQ(layout.numberOfRows(), c.rows);
        EXPECT_DOUBLE_EQ(layout.interItemSpacing(), c.spacing);
        EXPECT_DOUBLE_EQ(layout.contentHeight(500), c.contentHeightIn500);
        EXPECT_DOUBLE_EQ(layout.imageWidth(), c.itemWidth - 12);
    }
}

TEST(ImageBrowserLayoutTest, CellsHitTestsAndInsertionIndexAgree) {
    // 7 columns of 80 with 40/6 between them, cells 100 high.
    const ImageBrowserLayout layout = layoutOf(600, 80, 20);
    const double step = 80 + 40.0 / 6;
    EXPECT_EQ(layout.rectForIndex(0), Rect(0, 0, 80, 100));
    // Index 8 is row 1, column 1. Its exact span is 86.67 to 166.67, and rounding outwards to
    // whole units gives 86 to 167, so the width is 81 rather than 80.
    EXPECT_EQ(layout.rectForIndex(8), Rect(std::floor(step), 100, 81, 100).integral());
    struct Hit {
        Point point;
        std::optional<std::size_t> index;
        std::size_t insertion;
    };
    // {300, 950} falls in row 9, column 3, so the hit index is 9 * 7 + 3 = 66 although there are
    // only 20 items: a caller must check the index against the count, while the insertion index is
    // already capped.
    const Hit hits[] = {
        {{10, 10}, 0, 0},
        {{75, 10}, 0, 1},            // right half: inserts after
        {{599, 150}, 13, 14},        // last column of row 1
        {{10, 250}, 14, 14},         // row 2
        {{300, 950}, 66, 20},        // far below: capped at the count
        {{-1, 10}, std::nullopt, 0}, // left of everything
    };
    for (const Hit& hit : hits) {
        SCOPED_TRACE(std::to_string(hit.point.x) + ", " + std::to_string(hit.point.y));
        EXPECT_EQ(layout.indexFromPoint(hit.point), hit.index);
        EXPECT_EQ(layout.insertionIndex(hit.point), hit.insertion);
    }
    // The title sits in the band under the image, the image area is the image side square.
    EXPECT_EQ(layout.titleRectForIndex(0), Rect(6, 80, 68, 14));
    EXPECT_EQ(layout.imageAreaForIndex(0), Rect(6, 6, 68, 68));
    EXPECT_EQ(layout.selectionRectForIndex(0, false, 2.5), Rect(2.5, 2.5, 75, 75));
    EXPECT_EQ(layout.selectionRectForIndex(0, true, 2.5), Rect(2.5, 2.5, 75, 95));
    EXPECT_EQ(layout.placeholderRectForIndex(0), Rect(9, 9, 62, 62));
}

TEST(ImageBrowserLayoutTest, FittedImagesKeepTheirAspectCentred) {
    const Rect area(6, 6, 68, 68);
    struct Case {
        Size image;
        Rect fitted;
    };
    // The smaller scale wins: 200 x 100 shrinks by 0.34 to 68 x 34 and moves down by half the
    // spare 34, to y 23. A small image is enlarged to fit, and a zero width, which has no usable
    // aspect, gives the whole area.
    const Case cases[] = {{{200, 100}, Rect(6, 23, 68, 34)},
                          {{50, 200}, Rect(31.5, 6, 17, 68)},
                          {{10, 10}, area},
                          {{0, 10}, area}};
    for (const Case& c : cases) {
        const Rect fitted = ImageBrowserLayout::fittedImageRect(area, c.image);
        EXPECT_NEAR(fitted.minX(), c.fitted.minX(), 1e-9);
        EXPECT_NEAR(fitted.minY(), c.fitted.minY(), 1e-9);
        EXPECT_NEAR(fitted.width(), c.fitted.width(), 1e-9);
        EXPECT_NEAR(fitted.height(), c.fitted.height(), 1e-9);
    }
}

TEST(ImageBrowserLayoutTest, DropIndicatorStaysInsideAtTheRightEdge) {
    const ImageBrowserLayout layout = layoutOf(600, 80, 7);
    // Index 7 is the first cell of the next row; the last column's right edge is 600.
    const ImageBrowserDropIndicator first = layout.dropIndicator(0);
    EXPECT_EQ(first.lineStart, (Point{3, 6}));
    EXPECT_EQ(first.lineEnd, (Point{3, 94}));
    EXPECT_EQ(first.topCircle, Rect(1, 1, 4, 4));
    EXPECT_EQ(first.bottomCircle, Rect(1, 93, 4, 4));
    ImageBrowserLayout narrow = layoutOf(80, 80, 1);
    narrow.setViewWidth(4);
    EXPECT_LE(narrow.dropIndicator(0).lineStart.x + 3, 4);
}

TEST(ImageBrowserLayoutTest, PaintPlanVisitsOnlyCellsMeetingTheDirtyRect) {
    const ImageBrowserLayout layout = layoutOf(600, 80, 20);
    const IndexSet selection = {1, 15};
    ImageBrowserPaintInput input;
    input.layout = &layout;
    input.selection = &selection;
    // Odd indexes report no size, so index 1 must get a placeholder and index 0 a picture.
    input.imageSize = [](std::size_t index) -> std::optional<Size> {
        if (index % 2) return std::nullopt;
        return Size{160, 90};
    };
    input.dropIndex = 20;
    // Row 0 and the top of row 1, only the first two columns.
    const ImageBrowserPaintPlan plan = planImageBrowserPaint(input, Rect(0, 50, 100, 60));
    // The dirty rectangle spans x 0 to 100 and y 50 to 110. Column 1 starts at 86.67 and row 1 at
    // 100, so both are touched, giving 0 and 1 plus 7 and 8.
    std::vector<std::size_t> indexes;
    for (const ImageBrowserCellPaint& cell : plan.cells)
        indexes.push_back(cell.index);
    EXPECT_EQ(indexes, (std::vector<std::size_t>{0, 1, 7, 8}));
    EXPECT_FALSE(plan.cells[0].selection);
    ASSERT_TRUE(plan.cells[1].selection);
    EXPECT_FALSE(plan.cells[1].image); // placeholder
    ASSERT_TRUE(plan.cells[0].image);
    EXPECT_EQ(*plan.cells[0].image,
              ImageBrowserLayout::fittedImageRect(layout.imageAreaForIndex(0), {160, 90}));
    ASSERT_TRUE(plan.dropIndicator);
    EXPECT_DOUBLE_EQ(plan.cornerRadius, 8);
    EXPECT_DOUBLE_EQ(plan.placeholderLineWidth, 4);
    // Nothing below the last row, nothing for an empty rectangle.
    EXPECT_TRUE(planImageBrowserPaint(input, Rect(0, 300, 600, 100)).cells.empty());
    EXPECT_TRUE(planImageBrowserPaint(input, Rect(0, 0, 0, 0)).cells.empty());
}
