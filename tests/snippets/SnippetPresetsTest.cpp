// Presets with fake inspectors: saving, applying by key, the menu, renaming and removing, and
// hostile values in the defaults.

#include "snippets/SnippetPresets.h"

#include "SnippetTestSupport.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace vtl::test {
namespace {

// Stands in for an inspector that holds one string. An empty optional means there is nothing to
// store, and data of another form is refused with the present value left as it was.
class FakeInspector final : public SnippetPresetInspector {
public:
    FakeInspector(std::string key, std::optional<PropertyList> value)
        : key_(std::move(key))
        , value_(std::move(value)) {}
    std::string serializationKey() const override { return key_; }
    bool hasConfiguredDataToStore() const override { return value_.has_value(); }
    PropertyList configuredData() const override { return value_.value_or(PropertyList()); }
    Status configureWithData(const PropertyList& data) override {
        if (!data.stringValue()) return fail("The value is not a colour name.");
        value_ = data;
        return {};
    }
    // Gives an empty string both for a missing value and for one that is not a string, so a test
    // can compare without checking first.
    std::string value() const { return value_ && value_->stringValue() ? *value_->stringValue() : ""; }

private:
    std::string key_;
    std::optional<PropertyList> value_;
};

class SnippetPresets : public ::testing::Test {
protected:
    SnippetPresets()
        : folder_(snippetScratchFolder("presets"))
        , defaults_(folder_ / "defaults.plist")
        , store_(defaults_) {}
    ~SnippetPresets() override { snippetfs::remove_all(folder_); }

    // Reads the name without a check. That works because presetsForIdentifier leaves out entries
    // whose name is missing or is not a string.
    std::vector<std::string> names(const std::string& identifier) const {
        std::vector<std::string> result;
        for (const auto& preset : store_.presetsForIdentifier(identifier))
            result.push_back(*preset.find("name")->stringValue());
        return result;
    }

    // The order of these members matters: the defaults need the folder's path and the store needs
    // the defaults, and members are initialised in the order of declaration.
    snippetfs::path folder_;
    UserDefaults defaults_;
    SnippetPresetStore store_;
    FakeInspector color1_{"SnippetAttributeInspectorColor_1", PropertyList("red")};
    FakeInspector color2_{"SnippetAttributeInspectorColor_2", PropertyList("blue")};
    FakeInspector title_{"SnippetAttributeInspectorTitle_1", std::nullopt};
};

// Values are stored under the serialization key, and its number at the end keeps two colour
// inspectors apart. Without it both would get back the same colour.
TEST_F(SnippetPresets, TwoInspectorsOfOneKindGetBackTheirOwnValues) {
    ASSERT_TRUE(store_.savePreset("text_0", "Warm", {&title_, &color1_, &color2_}));
    const auto presets = store_.presetsForIdentifier("text_0");
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_FALSE(presets[0].contains("SnippetAttributeInspectorTitle_1")) << "nothing to store";

    // Both values are changed after saving, so finding red and blue again shows that they came
    // from the preset.
    ASSERT_TRUE(color1_.configureWithData(PropertyList("green")));
    ASSERT_TRUE(color2_.configureWithData(PropertyList("grey")));
    SnippetPresetStore::applyPreset(presets[0], {&title_, &color1_, &color2_});
    EXPECT_EQ(color1_.value(), "red");
    EXPECT_EQ(color2_.value(), "blue");
    EXPECT_TRUE(store_.presetsForIdentifier("text_1").empty()) << "presets stay with their snippet";
}

TEST_F(SnippetPresets, InspectorsWithoutAStoredValueKeepTheirs) {
    PlistDictionary preset;
    preset.set("name", PropertyList("Old"));
    preset.set("SnippetAttributeInspectorColor_1", PropertyList("black"));
    // No inspector in the list has this key. Such an entry is passed over, and the colour beside
    // it is still applied.
    preset.set("SnippetAttributeInspectorFont_1", PropertyList("gone"));
    SnippetPresetStore::applyPreset(preset, {&color1_, &color2_});
    EXPECT_EQ(color1_.value(), "black");
    EXPECT_EQ(color2_.value(), "blue");
}

// Three characters are the least a name needs: "ab" is refused and "abc" is taken.
TEST_F(SnippetPresets, ShortNamesAreRefused) {
    for (const char* name : {"", "a", "ab"})
        EXPECT_FALSE(store_.savePreset("text_0", name, {&color1_})) << name;
    EXPECT_TRUE(store_.savePreset("text_0", "abc", {&color1_}));
}

TEST_F(SnippetPresets, RenamingChangesOnlyTheNameAndRemovingDropsOne) {
    ASSERT_TRUE(store_.savePreset("text_0", "First", {&color1_}));
    ASSERT_TRUE(store_.savePreset("text_0", "Second", {&color2_}));
    ASSERT_TRUE(store_.renamePreset("text_0", 0, "Renamed"));
    const auto presets = store_.presetsForIdentifier("text_0");
    EXPECT_EQ(names("text_0"), (std::vector<std::string>{"Renamed", "Second"}));
    EXPECT_EQ(*presets[0].find("SnippetAttributeInspectorColor_1")->stringValue(), "red");
    ASSERT_TRUE(store_.removePreset("text_0", 0));
    EXPECT_EQ(names("text_0"), (std::vector<std::string>{"Second"}));
    // An index past the end is reported as a failure and changes nothing. One preset is left by
    // now, so index 1 is already out of range for the renaming below.
    EXPECT_FALSE(store_.removePreset("text_0", 5));
    EXPECT_FALSE(store_.renamePreset("text_0", 1, "Nope"));
    // Written through to the defaults file.
    UserDefaults reread(folder_ / "defaults.plist");
    EXPECT_EQ(SnippetPresetStore(reread).presetsForIdentifier("text_0").size(), 1u);
}

TEST_F(SnippetPresets, TheMenuHoldsOneItemPerPresetAfterTheMarker) {
    const std::vector<SnippetPresetMenuItem> nib = {
        {"Presets", 1, 0, std::nullopt}, {"—", 2, 0, std::nullopt}, {"Save…", 3, 0, std::nullopt}};
    auto menu = store_.rebuildPresetsMenu(nib, "text_0");
    EXPECT_EQ(menu.size(), nib.size()) << "no presets: only the sheet's own items";
    ASSERT_TRUE(store_.savePreset("text_0", "One", {&color1_}));
    ASSERT_TRUE(store_.savePreset("text_0", "Two", {&color1_}));
    // Rebuilding a menu that already holds preset items has to replace them. If the second pass
    // merely inserted, One and Two would appear twice.
    menu = store_.rebuildPresetsMenu(store_.rebuildPresetsMenu(nib, "text_0"), "text_0");
    std::vector<std::string> titles;
    for (const auto& item : menu)
        titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Presets", "—", "One", "Two", "Save…"}));
    // Preset items are indented by one step and placed after the marker, so the first of them is
    // at index 2. Each of the two carries its preset, which is how a chosen item leads back to the
    // stored values.
    EXPECT_EQ(menu[2].indentation, 1);
    EXPECT_EQ(menu[2].tag, 0);
    ASSERT_TRUE(menu[3].preset);
    EXPECT_EQ(*menu[3].preset->find("name")->stringValue(), "Two");
}

TEST_F(SnippetPresets, HostileDefaultsAreSkipped) {
    PlistDictionary good;
    good.set("name", PropertyList("Good"));
    good.set("SnippetAttributeInspectorColor_1", PropertyList("pink"));
    PlistDictionary noName;
    noName.set("SnippetAttributeInspectorColor_1", PropertyList("x"));
    PlistDictionary numberName;
    numberName.set("name", PropertyList(int64_t{5}));
    PlistDictionary wrongValue;
    wrongValue.set("name", PropertyList("Wrong"));
    wrongValue.set("SnippetAttributeInspectorColor_1", PropertyList(int64_t{7}));
    PlistDictionary all;
    // Of these five entries, the first three have no usable name and are dropped. The last has a
    // name and is listed, since the form of its value is not looked at until an inspector is
    // offered it.
    all.set("text_0",
            PropertyList(PlistArray{PropertyList("text"), PropertyList(noName), PropertyList(numberName),
                                    PropertyList(good), PropertyList(wrongValue)}));
    all.set("text_1", PropertyList("not a list"));
    ASSERT_TRUE(defaults_.set(SnippetPresetStore::defaultsKey, PropertyList(all)));

    std::vector<std::string> logged;
    // The sink writes into a local vector, so the previous one has to be put back before the test
    // ends. The checks in between are EXPECTs, which do not return early and so cannot skip the
    // restoring.
    auto previous = setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    EXPECT_EQ(names("text_0"), (std::vector<std::string>{"Good", "Wrong"}));
    EXPECT_TRUE(store_.presetsForIdentifier("text_1").empty());
    const auto presets = store_.presetsForIdentifier("text_0");
    // The indices count the presets that were kept: 1 is Wrong, although it stood at index 4 in
    // the stored list.
    SnippetPresetStore::applyPreset(presets[1], {&color1_});
    EXPECT_EQ(color1_.value(), "red") << "a value of the wrong form is not taken";
    SnippetPresetStore::applyPreset(presets[0], {&color1_});
    EXPECT_EQ(color1_.value(), "pink");
    setLogSink(previous);
    EXPECT_FALSE(logged.empty());

    // Here the whole entry has the wrong form, not just one list in it. Reading gives no presets,
    // and the next save replaces the entry with a proper one.
    ASSERT_TRUE(defaults_.set(SnippetPresetStore::defaultsKey, PropertyList("garbage")));
    EXPECT_TRUE(store_.presetsForIdentifier("text_0").empty());
    // Saving over a damaged store starts it afresh.
    ASSERT_TRUE(store_.savePreset("text_0", "Fresh", {&color1_}));
    EXPECT_EQ(names("text_0"), (std::vector<std::string>{"Fresh"}));
}

} // namespace
} // namespace vtl::test
