// A packed value unpacks to what was packed and is written as the same binary property list as the
// tree it stands for, refusals included; records named by offset stand in for their values.

#include "platform/foundation/PackedPropertyList.h"

#include "platform/foundation/PropertyListBinaryWriter.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace vtl {
namespace {

TEST(PackedPropertyList, UnpacksAndWritesAsTheTreeItStandsFor) {
    PlistArray many;
    // Comes to 905 stored objects once equal scalars are shared: the array, 300 dictionaries, 3
    // keys, one "keyframe", 300 times and 300 uids. That is past the 256 objects a one-byte
    // reference can number.
    for (int i = 0; i < 300; ++i)
        many.push_back(PropertyList::dictionary(
            {{"time", i * 0.5}, {"name", "keyframe"}, {"uid", PlistUid{std::uint64_t(i)}}}));
    struct Case {
        const char* name;
        PropertyList value;
    };
    const Case cases[] = {
        {"scalars",
         PropertyList::array({1, -3, 1.5, -0.0, true, false, "text", "Grüße 🎬", PlistBytes(300, 0xab),
                              PlistDate{12.25}, PlistUid{70000}, std::numeric_limits<std::int64_t>::min()})},
        {"nested", PropertyList::dictionary(
                       {{"$top", PropertyList::dictionary({{"root", PlistUid{1}}})},
                        {"list", PropertyList::array({PropertyList::array({}), PropertyList::dictionary()})},
                        {"again", "text"}})},
        // Enough values that references and offsets take two bytes, with keys and values shared.
        {"many", PropertyList(std::move(many))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackedPropertyList packed;
        // Puts other bytes ahead of the record, so an unpack or a write that began at the start of
        // the buffer instead of at `record` would give the wrong value.
        packed.append(PropertyList("something packed before"));
        const PackedPropertyList::Offset record = packed.append(c.value);
        EXPECT_EQ(packed.unpack(record), c.value);
        const Result<PlistBytes> tree = plist_detail::writeBinaryPropertyList(c.value);
        const Result<PlistBytes> written = plist_detail::writeBinaryPropertyList(packed, record);
        ASSERT_TRUE(tree) << tree.error();
        ASSERT_TRUE(written) << written.error();
        // Stricter than comparing values: dictionaries are equal in any key order, while their
        // bytes differ when the order does.
        EXPECT_EQ(written.value(), tree.value());
    }
}

TEST(PackedPropertyList, ContainersOfRecordsStandForTheirValues) {
    PackedPropertyList packed;
    // Packed out of order, as an archive fills the places it reserved.
    const PackedPropertyList::Offset second = packed.append(PropertyList::dictionary({{"b", 2}}));
    const PackedPropertyList::Offset first = packed.append(PropertyList("first"));
    // The array takes its order from this list and not from where the records lie, so `first`
    // leads although it was packed after `second`.
    const PackedPropertyList::Offset items[] = {first, second};
    const PackedPropertyList::Offset list = packed.appendArrayOf(items);
    const std::string_view keys[] = {"list", "alone"};
    // Values pair with keys by position. `second` is named here and also inside `list`, so one
    // record has to serve two places.
    const PackedPropertyList::Offset values[] = {list, second};
    const PackedPropertyList::Offset root = packed.appendDictionaryOf(keys, values);

    const PropertyList expected = PropertyList::dictionary(
        {{"list", PropertyList::array({"first", PropertyList::dictionary({{"b", 2}})})},
         {"alone", PropertyList::dictionary({{"b", 2}})}});
    EXPECT_EQ(packed.unpack(root), expected);
    EXPECT_EQ(plist_detail::writeBinaryPropertyList(packed, root).value(),
              plist_detail::writeBinaryPropertyList(expected).value());
}

TEST(PackedPropertyList, RefusesWhatTheTreeFormRefuses) {
    // In turn: a text that is not UTF-8, an overlong encoding of NUL as a key, an item without a
    // value, and a date that is not finite.
    const PropertyList cases[] = {
        PropertyList::dictionary({{"bad", std::string("\xff\xfe", 2)}}),
        PropertyList::dictionary({{std::string("\xc0\x80", 2), 1}}),
        PropertyList::array({PropertyList()}),
        PropertyList::array({PlistDate{std::numeric_limits<double>::infinity()}}),
    };
    for (const PropertyList& value : cases) {
        PackedPropertyList packed;
        // `append` hands back an offset for these values too, so the refusal is expected from the
        // writer and not from packing.
        const Result<PlistBytes> written =
            plist_detail::writeBinaryPropertyList(packed, packed.append(value));
        const Result<PlistBytes> tree = plist_detail::writeBinaryPropertyList(value);
        ASSERT_FALSE(written);
        ASSERT_FALSE(tree);
        // The messages must match as well, so a caller learns the same reason whichever form was
        // written.
        EXPECT_EQ(written.error(), tree.error());
    }
}

} // namespace
} // namespace vtl
