#pragma once
// The maths of the snippet browser's sectioned grid: how many columns a width holds and the gap
// between them, how tall a section is, where each cell of a section lies, and inside an item
// where its picture, title and action image go. Sections and items are y up from their bottom
// edge (neither is flipped); the grid stacks its sections from its top. Plain value; the widgets
// only lay out and paint from it.

#include "platform/foundation/Geometry.h"

#include <cstddef>
#include <vector>

namespace vtl {

struct SnippetGridMetrics {
    double itemWidth = 240;
    double itemHeight = 160;
    // The least horizontal gap between cells.
    double requiredInterItemSpacing = 10;
    double sideInset = 10;
    double verticalSpacing = 10;
};

// Where a section lies in the grid (y down from the grid's top) and its cells in the section.
struct SnippetGridSectionLayout {
    double top = 0;
    double height = 0;
    std::vector<Rect> cells;
};

struct SnippetGridLayout {
    double width = 0;
    std::size_t columns = 0;
    double interItemSpacing = 0;
    double totalHeight = 0;
    std::vector<SnippetGridSectionLayout> sections;
};

class SnippetGridGeometry {
public:
    static constexpr double headerHeight = 36;
    // The item's picture is inset this much on its left and bottom.
    static constexpr double contentInset = 5;
    // Space the title takes above the picture.
    static constexpr double titleBand = 20;
    // Between the action image and the title.
    static constexpr double actionImageGap = 3;

    explicit SnippetGridGeometry(SnippetGridMetrics metrics = {})
        : metrics_(metrics) {}
    const SnippetGridMetrics& metrics() const { return metrics_; }

    // Room for two cells with their insets and gaps.
    double minimumWidth() const;
    // The grid's width for a frame asked to be this wide.
    double widthForFrame(double requestedWidth) const;
    // At least 2; 0 while the item width is 0.
    std::size_t columnsForWidth(double width) const;
    // What is left of the width after the cells and insets, spread over the gaps.
    double interItemSpacing(double width, std::size_t columns) const;

    std::size_t numberOfRows(std::size_t items, std::size_t columns) const;
    double sectionRequiredHeight(std::size_t items, std::size_t columns) const;
    std::size_t rowFromIndex(std::size_t index, std::size_t columns) const;
    std::size_t columnFromIndex(std::size_t index, std::size_t columns) const;
    std::size_t indexFromRowColumn(std::size_t row, std::size_t column, std::size_t columns) const;
    // A cell of a section of the given height; row 0 is the top row under the header.
    Rect rectForRowColumn(std::size_t row, std::size_t column, double sectionHeight, double spacing) const;

    // The whole grid at a width, for sections of these item counts.
    SnippetGridLayout layout(double requestedWidth, const std::vector<std::size_t>& itemCounts) const;

    // --- Inside one item of the given size.
    static Rect itemContentRect(Size itemSize, bool hasTitle);
    // The title's size is what its text needs; it is kept within the content's width and centred
    // over it, moved right past the action image while the pointer is inside an item with a menu.
    static Rect itemTitleRect(const Rect& contentRect, Size titleSize, bool showsActionImage,
                              Size actionImageSize);
    // Where the action image is drawn and pressed: left of the title.
    static Rect itemActionImageRect(const Rect& titleRect, Size actionImageSize);

private:
    SnippetGridMetrics metrics_;
};

} // namespace vtl
