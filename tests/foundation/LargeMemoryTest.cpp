#include "platform/foundation/LargeMemory.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// A record whose defaults are zero bytes, as the tables of a file's objects hold.
struct ZeroRecord {
    std::uint64_t first = 0;
    std::uint32_t second = 0;
    std::uint8_t third = 0;
};

// Tables from the heap and from large pages alike start at their defaults and are usable to
// their last entry; a shrunk one keeps its first entries.
TEST(LargeArray, StartsAtDefaultsAndIsUsableToItsLastEntry) {
    EXPECT_TRUE(LargeArray<ZeroRecord>::zeroed(0).empty());
    for (const std::size_t count :
         {std::size_t(1), std::size_t(1000), std::size_t(32767), std::size_t(32768), std::size_t(300000)}) {
        SCOPED_TRACE(count);
        LargeArray<ZeroRecord> table = LargeArray<ZeroRecord>::zeroed(count);
        ASSERT_EQ(table.size(), count);
        EXPECT_TRUE(std::all_of(table.data(), table.data() + count, [](const ZeroRecord& r) {
            return r.first == 0 && r.second == 0 && r.third == 0;
        }));
        for (std::size_t i = 0; i < count; ++i)
            table[i] = ZeroRecord{i, std::uint32_t(i), 7};
        EXPECT_EQ(table[count - 1].first, count - 1);
        table.shrink(count / 2);
        EXPECT_EQ(table.size(), count / 2);
        table.shrink(count);
        EXPECT_EQ(table.size(), count / 2);
        if (count > 1) {
            EXPECT_EQ(table[count / 2 - 1].first, count / 2 - 1);
        }
    }
}

} // namespace
} // namespace vtl
