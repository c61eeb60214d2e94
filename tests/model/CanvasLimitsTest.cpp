// What the program draws and lays out of huge values: the canvas sizes the renderer takes, and the
// part of a long name that labels show.

#include "model/CanvasLimits.h"

#include "model/ShownName.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace vtl {
namespace {

TEST(CanvasLimits, SizesTheRendererDraws) {
    struct Case {
        Size size;
        bool drawable;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {Size{1280, 720}, true},
        {Size{8192, 4096}, true},
        {Size{4096, 8192}, true},
        {Size{8192, 4097}, false},
        {Size{8192, 8192}, false},
        {Size{8193, 100}, false},
        {Size{100, 8193}, false},
        // The largest of earlier versions, which they still saved.
        {Size{16384, 8192}, false},
        {Size{infinity, 100}, false},
        {Size{std::numeric_limits<double>::quiet_NaN(), 100}, false},
        // An empty canvas is no larger than the renderer draws (opening leaves it to the views).
        {Size{0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + " x " + std::to_string(c.size.height));
        EXPECT_EQ(canvasSizeDrawable(c.size), c.drawable);
    }
}

TEST(ShownName, LongNamesAreCutBetweenCharactersWithAnEllipsis) {
    EXPECT_EQ(shownName("Title"), "Title");
    const std::string exact(shownNameBytes, 'a');
    EXPECT_EQ(shownName(exact), exact);
    EXPECT_EQ(shownName(exact + "b"), exact + "…");
    // "é" is two bytes; one that straddles the limit is left out whole.
    const std::string straddling = std::string(shownNameBytes - 1, 'a') + "é" + "tail";
    EXPECT_EQ(shownName(straddling), std::string(shownNameBytes - 1, 'a') + "…");
    const std::string huge(std::size_t(8) << 20, 'n');
    EXPECT_EQ(shownName(huge).size(), shownNameBytes + std::string("…").size());
}

} // namespace
} // namespace vtl
