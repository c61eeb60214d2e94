/*
 * Exercises a record that stores, under an object's id, which inspector groups are collapsed and
 * where the pane was scrolled. Tests write through the setters or start from a hand-made
 * dictionary, then read back through the queries. Both kinds of entry share one dictionary per
 * object, so losing or rejecting one must leave the other usable.
 */
#include "inspector/InspectorCollapseRecord.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vtl {
namespace {

TEST(InspectorCollapseRecord, CollapsedGroupsArePerObjectAndMissingMeansExpanded) {
    InspectorCollapseRecord record;
    EXPECT_FALSE(record.isCollapsed("A", "_Position"));
    record.setCollapsed("A", "_Position", true);
    EXPECT_TRUE(record.isCollapsed("A", "_Position"));
    EXPECT_FALSE(record.isCollapsed("A", "_Frame"));
    EXPECT_FALSE(record.isCollapsed("B", "_Position"));
    record.setCollapsed("A", "_Position", false);
    EXPECT_FALSE(record.isCollapsed("A", "_Position"));
}

TEST(InspectorCollapseRecord, EntriesOfTheWrongTypeReadAsAbsent) {
    PlistDictionary stored;
    stored.set("text-instead-of-entry", PropertyList("collapsed"));
    // Each value has a type its reader does not accept, while validForHeight is sound, so it is
    // the text in "y" that keeps the scroll position from being returned.
    stored.set("A", PropertyList(PlistDictionary{{"_Position", PropertyList("yes")},
                                                 {"_Frame", PropertyList(PlistArray{})},
                                                 {"y", PropertyList("top")},
                                                 {"validForHeight", PropertyList(400.0)}}));
    // The stored height equals the one asked for below, so only the NaN position can be the reason
    // for the refusal.
    stored.set("B", PropertyList(PlistDictionary{{"y", PropertyList(std::nan(""))},
                                                 {"validForHeight", PropertyList(400.0)}}));
    InspectorCollapseRecord record(stored);
    EXPECT_FALSE(record.isCollapsed("text-instead-of-entry", "_Position"));
    EXPECT_FALSE(record.isCollapsed("A", "_Position"));
    EXPECT_FALSE(record.isCollapsed("A", "_Frame"));
    EXPECT_FALSE(record.takeScrollPosition("A", 400).has_value());
    EXPECT_FALSE(record.takeScrollPosition("B", 400).has_value());
    // Writing over a damaged entry replaces it with a sound one.
    record.setCollapsed("text-instead-of-entry", "_Position", true);
    EXPECT_TRUE(record.isCollapsed("text-instead-of-entry", "_Position"));
}

TEST(InspectorCollapseRecord, AScrollPositionHoldsOnlyForTheHeightItWasTakenAt) {
    struct Case {
        const char* what;
        double heightAtReturn;
        bool restored;
    };
    // The tolerance is half a point: 399.6 is 0.4 away from the stored 400 and fits, 399.4 is 0.6
    // away and does not.
    const Case cases[] = {
        {"same height", 400, true},           {"float rounding of the stored height", 400.0001, true},
        {"within half a point", 399.6, true}, {"more than half a point", 399.4, false},
        {"much taller", 800, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InspectorCollapseRecord record;
        record.setCollapsed("A", "_Position", true);
        record.saveScrollPosition("A", 120.25, 400);
        // Taking with a height that does not fit also erases the position. The second take below
        // asks with the original 400, which would succeed if the position were still there.
        std::optional<double> y = record.takeScrollPosition("A", c.heightAtReturn);
        EXPECT_EQ(y.has_value(), c.restored);
        if (y) {
            EXPECT_DOUBLE_EQ(*y, 120.25);
        }
        // A position that did not fit is dropped; one that fit stays for the next return.
        EXPECT_EQ(record.takeScrollPosition("A", 400).has_value(), c.restored);
        EXPECT_TRUE(record.isCollapsed("A", "_Position")) << "the collapse entries stay";
    }
}

// One bad number of the pair is enough to refuse it, whether position or height. The dictionary
// must stay empty, so not even a bare entry for the id may be left.
TEST(InspectorCollapseRecord, PositionsThatAreNotFiniteAreNotStored) {
    InspectorCollapseRecord record;
    record.saveScrollPosition("A", std::numeric_limits<double>::infinity(), 400);
    record.saveScrollPosition("B", 10, std::nan(""));
    EXPECT_TRUE(record.dictionary().empty());
}

TEST(InspectorCollapseRecord, PruningKeepsOnlyExistingObjects) {
    InspectorCollapseRecord record;
    record.setCollapsed("A", "_Position", true);
    record.setCollapsed("gone", "_Position", true);
    // The predicate is given an object's id and says whether to keep its entry. The result is a
    // separate dictionary, which is why the last check still finds "gone" in the record.
    const PlistDictionary kept = record.prunedCopy([](const std::string& id) { return id == "A"; });
    EXPECT_TRUE(kept.contains("A"));
    EXPECT_FALSE(kept.contains("gone"));
    EXPECT_TRUE(record.dictionary().contains("gone")) << "the pane's own record is left alone";
}

} // namespace
} // namespace vtl
