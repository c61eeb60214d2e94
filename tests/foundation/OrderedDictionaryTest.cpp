// The dictionary looks along its entries while they are few and through an index once there are
// many: every edit, on either side of that line and across it, must find what a plain map finds
// and keep the order of insertion.
#include "platform/foundation/OrderedDictionary.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using vtl::OrderedDictionary;

namespace {

struct Edit {
    enum Kind { Set, Remove } kind;
    std::string key;
    int value = 0;
};

// The dictionary after `edits` holds what a map does, in the order the keys were first set.
void expectSameAsAMap(const std::vector<Edit>& edits) {
    OrderedDictionary<int> dictionary;
    std::map<std::string, int> model;
    std::vector<std::string> order;
    for (const Edit& edit : edits) {
        if (edit.kind == Edit::Set) {
            if (!model.count(edit.key)) order.push_back(edit.key);
            model[edit.key] = edit.value;
            dictionary.set(edit.key, edit.value);
        } else {
            EXPECT_EQ(dictionary.remove(edit.key), model.erase(edit.key) == 1) << edit.key;
            std::erase(order, edit.key);
        }
        ASSERT_EQ(dictionary.size(), model.size());
        for (const auto& [key, value] : model) {
            const int* found = dictionary.find(key);
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(*found, value) << key;
        }
        EXPECT_FALSE(dictionary.contains("never set"));
    }
    std::vector<std::string> keys;
    for (const auto& [key, value] : dictionary)
        keys.push_back(key);
    EXPECT_EQ(keys, order);
}

std::vector<Edit> setting(int count, int from = 0) {
    std::vector<Edit> edits;
    for (int i = from; i < from + count; ++i)
        edits.push_back({Edit::Set, "key" + std::to_string(i), i});
    return edits;
}

std::vector<Edit> operator+(std::vector<Edit> a, const std::vector<Edit>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(OrderedDictionary, EditsOnBothSidesOfTheIndexFindWhatAMapFinds) {
    const int line = static_cast<int>(OrderedDictionary<int>::indexedFrom);
    const auto removing = [](int count, int from = 0) {
        std::vector<Edit> edits;
        for (int i = from; i < from + count; ++i)
            edits.push_back({Edit::Remove, "key" + std::to_string(i)});
        return edits;
    };
    const std::vector<std::vector<Edit>> cases = {
        setting(3),
        setting(line - 1),
        setting(line),
        setting(line * 2 + 5),
        // Values replaced in place keep their place, below and above the index's start.
        setting(5) + std::vector<Edit>{{Edit::Set, "key2", 999}},
        setting(line + 4) +
            std::vector<Edit>{{Edit::Set, "key2", 999}, {Edit::Set, "key" + std::to_string(line + 2), 7}},
        // Removals shift the later entries' places.
        setting(5) + std::vector<Edit>{{Edit::Remove, "key1"}, {Edit::Remove, "missing"}},
        setting(line + 4) + std::vector<Edit>{{Edit::Remove, "key3"},
                                              {Edit::Remove, "key" + std::to_string(line + 3)},
                                              {Edit::Remove, "key0"}},
        // Falling back under the line and growing again; emptied and filled again.
        setting(line + 1) + removing(3, line - 2) + setting(6, line * 3) +
            std::vector<Edit>{{Edit::Set, "key2", 5}},
        setting(line) + removing(line) + setting(line + 2, line * 4),
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        expectSameAsAMap(cases[i]);
    }
}

TEST(OrderedDictionary, CopiesAndEqualityDoNotDependOnTheIndex) {
    OrderedDictionary<int> few, many;
    for (int i = 0; i < static_cast<int>(OrderedDictionary<int>::indexedFrom) + 4; ++i) {
        many.set("k" + std::to_string(i), i);
        if (i < 4) few.set("k" + std::to_string(3 - i), 3 - i);
    }
    OrderedDictionary<int> copy = many;
    copy.remove("k5");
    copy.set("k5", 5);
    EXPECT_EQ(copy, many) << "the same keys in another order are equal";
    EXPECT_EQ(*copy.find("k19"), 19);
    OrderedDictionary<int> moved = std::move(copy);
    EXPECT_EQ(*moved.find("k5"), 5);
    OrderedDictionary<int> fewAgain{{"k0", 0}, {"k1", 1}, {"k2", 2}, {"k3", 3}};
    EXPECT_EQ(few, fewAgain);
    fewAgain.set("k3", 4);
    EXPECT_NE(few, fewAgain);
}

} // namespace
