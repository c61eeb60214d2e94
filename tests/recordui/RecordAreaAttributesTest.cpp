/*
 * Checks the model behind the record area controls: one rectangle kept inside a screen, changed by
 * typed fields, aspect ratios and presets. Each route ends in the same fitting step, which applies
 * a minimum side and the screen's edges; a locked ratio also derives one side from the other. User
 * ratios and presets live in lists that feed menus and tables, and are converted to and from
 * property lists by functions that drop malformed entries. Tests mostly set a start rectangle,
 * make one change and compare the whole result.
 */
#include "recordui/RecordAreaAttributes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vtl;
namespace ra = vtl::record_area;

namespace {

// Uses the default minimum side of 40, so start rectangles smaller than that would already be
// changed here.
RecordAreaAttributes areaOn(Size screen, Rect area) {
    RecordAreaAttributes attributes(screen);
    attributes.setRecordRect(area);
    return attributes;
}

TEST(RecordAreaFields, TypingShowsTheMagnitudeUpTo4000) {
    struct Case {
        std::int64_t typed, shown;
    };
    // The smallest 64-bit integer has no positive counterpart in its type, so plainly negating it
    // would overflow; it must still give 4000.
    for (const Case c : {Case{-25, 25}, Case{5000, 4000}, Case{12, 12}, Case{-9000, 4000},
                         Case{std::numeric_limits<std::int64_t>::min(), 4000}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ra::typedFieldValue(c.typed), c.shown);
    }
}

TEST(RecordAreaFields, EndingAnEditKeepsTheAreaOnTheScreenAndAtLeast40) {
    struct Case {
        const char* what;
        Rect start;
        RecordAreaField field;
        std::int64_t value;
        Rect expected;
    };
    // A size edit keeps the origin and trims the size: at x 1000 on a 1440 wide screen, 800
    // becomes 440. A position edit keeps the size and limits the origin: 1500 becomes 1440 - 640 =
    // 800. Unlike the display while typing, a negative x is not turned into its magnitude but ends
    // at 0.
    const Case cases[] = {
        {"width below 40", Rect(0, 0, 640, 480), RecordAreaField::Width, 12, Rect(0, 0, 40, 480)},
        {"width past the right edge", Rect(1000, 0, 400, 300), RecordAreaField::Width, 800,
         Rect(1000, 0, 440, 300)},
        {"height past the top", Rect(0, 500, 400, 300), RecordAreaField::Height, 5000,
         Rect(0, 500, 400, 400)},
        {"negative x", Rect(100, 0, 400, 300), RecordAreaField::X, -25, Rect(0, 0, 400, 300)},
        {"x past the edge", Rect(0, 0, 640, 480), RecordAreaField::X, 1500, Rect(800, 0, 640, 480)},
        {"y past the top", Rect(0, 0, 640, 480), RecordAreaField::Y, 900, Rect(0, 420, 640, 480)},
        {"minimum width at the edge", Rect(1400, 0, 40, 300), RecordAreaField::Width, 12,
         Rect(1400, 0, 40, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordAreaAttributes area = areaOn(Size{1440, 900}, c.start);
        area.endEditing(c.field, c.value);
        EXPECT_EQ(area.recordRect(), c.expected);
        // The inverse positions are the distances from the area's far edges to the right and top
        // of the screen, so they must follow every change of origin or size.
        EXPECT_EQ(area.recordInverseXPosition(), 1440 - (c.expected.maxX()));
        EXPECT_EQ(area.recordInverseYPosition(), 900 - (c.expected.maxY()));
    }
}

TEST(RecordAreaFields, RectanglesFromElsewhereAreFittedWithTheirMinimum) {
    RecordAreaAttributes area(Size{1440, 900});
    // The width of 10.9 is first raised to 40; that no longer fits at 1430.7, so x moves back to
    // 1440 - 40 = 1400. The height is cut to the screen's 900 and the negative y becomes 0.
    area.setRecordRect(Rect(1430.7, -5, 10.9, 2000));
    EXPECT_EQ(area.recordRect(), Rect(1400, 0, 40, 900));
    // The second argument replaces the default minimum of 40, so a side of 20 grows only to 32.
    area.setRecordRect(Rect(100, 100, 20, 20), ra::minimumDragSide);
    EXPECT_EQ(area.recordRect(), Rect(100, 100, 32, 32));
    // NaN and infinity both count as 0, after which the zero width is raised to the minimum of 40.
    area.setRecordRect(Rect(std::nan(""), 0, std::numeric_limits<double>::infinity(), 100));
    EXPECT_EQ(area.recordRect(), Rect(0, 0, 40, 100)) << "what is not a number counts as nothing";
}

TEST(RecordAreaRatio, LockingDerivesTheHeightAndWidthEditsKeepIt) {
    RecordAreaAttributes area = areaOn(Size{1440, 900}, Rect(0, 0, 640, 480));
    int changes = 0;
    // Installed after the start rectangle is set, so only the four calls that follow are counted.
    area.setChangeHandler([&] { ++changes; });
    area.setAspectRatio(ra::ratio16to9);
    EXPECT_EQ(area.recordHeight(), 480) << "unlocked, the ratio changes nothing";
    area.setLockAspectRatio(true);
    EXPECT_EQ(area.recordRect(), Rect(0, 0, 640, 360));
    // The edited side leads: width 800 gives 800 × 9 / 16 = 450, and height 180 below gives 180 ×
    // 16 / 9 = 320.
    area.endEditing(RecordAreaField::Width, 800);
    EXPECT_EQ(area.recordRect(), Rect(0, 0, 800, 450));
    area.endEditing(RecordAreaField::Height, 180);
    EXPECT_EQ(area.recordRect(), Rect(0, 0, 320, 180));
    EXPECT_EQ(changes, 4) << "one notice per change";
}

TEST(RecordAreaRatio, ALockThatWouldLeaveTheScreenHalvesOrShrinksFurther) {
    struct Case {
        const char* what;
        Size screen;
        Rect start;
        Rect expected;
    };
    // No ratio is chosen, so 4:3 applies. In the first row 1280 would need a height of 960 on a
    // 900 high screen, so both sides are halved to 640 x 480. In the third, 1440 x 1080 halves to
    // 720 x 540, still too tall for 300, so the height becomes 300 and the width 400. In the last,
    // 600 fits the screen but not above y 500, which also forces the halving.
    const Case cases[] = {
        {"growing height halves both", Size{1440, 900}, Rect(0, 0, 1280, 200), Rect(0, 0, 640, 480)},
        {"fits at once", Size{1440, 900}, Rect(100, 100, 400, 400), Rect(100, 100, 400, 300)},
        {"halved still too tall", Size{1440, 300}, Rect(0, 0, 1440, 100), Rect(0, 0, 400, 300)},
        {"growing out of the top", Size{1440, 900}, Rect(0, 500, 800, 300), Rect(0, 500, 400, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordAreaAttributes area = areaOn(c.screen, c.start);
        area.setLockAspectRatio(true);
        EXPECT_EQ(area.recordRect(), c.expected);
        EXPECT_TRUE(Rect(0, 0, c.screen.width, c.screen.height).containsRect(area.recordRect()));
    }
}

TEST(RecordAreaRatio, SelectedRatiosAndTheManagerEntry) {
    RecordAreaAttributes area(Size{1440, 900});
    // User ratios are numbered after the two built-in ones, so the first in this list is type 2
    // and the second type 3.
    area.setCustomAspectRatios({CustomAspectRatio{2.35, 1}, CustomAspectRatio{16, 10}});
    struct Case {
        std::int64_t type;
        float ratio;
        const char* name;
    };
    for (const Case c : {Case{0, 1.3333334f, "4:3"}, Case{1, 1.7777778f, "16:9"}, Case{2, 2.35f, "2.35:1"},
                         Case{3, 1.6f, "16:10"}}) {
        SCOPED_TRACE(c.type);
        EXPECT_FALSE(area.setAspectRatio(c.type));
        EXPECT_EQ(area.ratioOfSelectedAspectRatio(), c.ratio);
        EXPECT_EQ(area.currentAspectRatioName(), c.name);
    }
    // The manager entry is a command inside the ratio menu: the return value tells the caller to
    // open the manager, and the selection must not move to it.
    EXPECT_TRUE(area.setAspectRatio(ra::manageRatiosTag)) << "opens the manager";
    EXPECT_EQ(area.aspectRatio(), 3) << "and keeps the ratio in force";
    // Types 0 to 3 exist here, so 7 is ignored without asking for the manager.
    EXPECT_FALSE(area.setAspectRatio(7));
    EXPECT_EQ(area.aspectRatio(), 3);
}

TEST(RecordAreaRatio, DisplayNames) {
    struct Case {
        CustomAspectRatio ratio;
        const char* name;
    };
    // Numbers are shown with at most two decimals and no trailing zeros: 4/3 becomes 1.33 while 16
    // stays 16.
    for (const Case& c : {Case{{2.35, 1}, "2.35:1"}, Case{{16, 10}, "16:10"}, Case{{1.5, 0.25}, "1.5:0.25"},
                          Case{{4.0 / 3.0, 1}, "1.33:1"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ra::displayNameOfCustomAspectRatio(c.ratio), c.name);
    }
}

TEST(RecordAreaRatio, TheTableRefusesRatiosThatMakeInfiniteSizes) {
    RecordAreaAttributes area(Size{1440, 900});
    area.addNewAspectRatio();
    // Zero and 1e-300 are refused for the same reason: an ordinary width divided by either exceeds
    // what a float can hold, and the selected ratio is a float.
    for (const double bad : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e-300}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(area.setAspectRatioCell(0, "height", bad));
    }
    EXPECT_FALSE(area.setAspectRatioCell(0, "depth", 2));
    EXPECT_TRUE(area.setAspectRatioCell(0, "width", 2.35));
    EXPECT_EQ(area.aspectRatioCell(0, "width"), 2.35);
    // The height is still 1, so none of the refused values above reached the row.
    EXPECT_EQ(area.aspectRatioCell(0, "height"), 1.0);
}

TEST(RecordAreaRatio, ClosingTheManagerSelectsTheFirstUserRatioOr4to3) {
    RecordAreaAttributes area = areaOn(Size{1440, 900}, Rect(0, 0, 800, 300));
    area.setLockAspectRatio(true);
    // With no user ratios to choose from, closing the manager falls back to 4:3.
    area.aspectRatiosManaged();
    EXPECT_EQ(area.aspectRatio(), ra::ratio4to3);
    area.setCustomAspectRatios({CustomAspectRatio{2, 1}});
    area.aspectRatiosManaged();
    EXPECT_EQ(area.aspectRatio(), 2);
    // The lock is on, so the newly selected 2:1 ratio takes effect at once: 800 / 2 = 400.
    EXPECT_EQ(area.recordRect(), Rect(0, 0, 800, 400)) << "the new ratio is applied";
    // Row 0 of the table is the ratio chosen as type 2. Keeping that type after the removal would
    // leave the selection pointing past the end of the list.
    EXPECT_TRUE(area.removeAspectRatio(0));
    EXPECT_EQ(area.aspectRatio(), ra::ratio4to3) << "a removed ratio is no longer chosen";
    EXPECT_FALSE(area.removeAspectRatio(0));
}

TEST(RecordAreaRatio, MenuHasTheFixedEntriesThenUserRatios) {
    RecordAreaAttributes area(Size{1440, 900});
    area.setCustomAspectRatios({CustomAspectRatio{2.35, 1}});
    const std::vector<AreaMenuItem> menu = area.aspectRatioMenu();
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[0].tag, 0);
    EXPECT_EQ(menu[1].tag, 1);
    EXPECT_TRUE(menu[2].isSeparator);
    EXPECT_EQ(menu[3].tag, ra::manageRatiosTag);
    // A user ratio's tag differs from its place in the menu: the first sits at index 4, behind the
    // separator and the manager entry, but has tag 2.
    EXPECT_EQ(menu[4].tag, 2);
    EXPECT_EQ(menu[4].title, "2.35:1");
}

TEST(RecordAreaPresets, BuiltInSizesAreEnabledOnlyWhenSmallerThanTheScreen) {
    struct Case {
        Size screen;
        std::vector<std::int64_t> enabled;
    };
    const Case cases[] = {
        {Size{1440, 900}, {1, 2, 3, 6, 7, 8, 9, 10}},
        {Size{1280, 800}, {1, 2, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width);
        RecordAreaAttributes area(c.screen);
        std::vector<std::int64_t> enabled;
        // Only tags 1 to 11 are the built-in sizes; the filter leaves out the entry with tag 0 and
        // the separators.
        for (const AreaMenuItem& item : area.presetMenu())
            if (item.tag >= 1 && item.tag <= 11 && item.enabled) enabled.push_back(item.tag);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST(RecordAreaPresets, UserPresetsFollowASeparatorAndFitStrictly) {
    RecordAreaAttributes area(Size{1440, 900});
    // An origin of -1, -1 marks a preset without a position, for which only the size is tested.
    // "edge" is as wide as the screen and so not strictly smaller. With a position the far edge
    // counts: 1000 + 400 = 1400 fits in 1440, 1100 + 400 = 1500 does not.
    area.setCustomSettings({RecordingPreset{"small", Rect(-1, -1, 400, 300)},
                            RecordingPreset{"edge", Rect(-1, -1, 1440, 300)},
                            RecordingPreset{"placed", Rect(1000, 0, 400, 300)},
                            RecordingPreset{"placed too far", Rect(1100, 0, 400, 300)}});
    const std::vector<AreaMenuItem> menu = area.presetMenu();
    // One entry with tag 0, eleven built-in sizes, a separator and the four user presets; the user
    // presets therefore start at index 13.
    ASSERT_EQ(menu.size(), 1u + 11u + 1u + 4u);
    EXPECT_EQ(menu[0].tag, 0);
    EXPECT_TRUE(menu[12].isSeparator);
    const bool expected[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu[13 + i].tag, ra::customPresetTag);
        // User presets all share one tag, so this index is the only way to tell which one was
        // picked.
        EXPECT_EQ(menu[13 + i].customIndex, i);
        EXPECT_EQ(menu[13 + i].enabled, expected[i]);
    }
}

TEST(RecordAreaPresets, ApplyingSizesMovesTheAreaOnlyAsFarAsNeeded) {
    struct Case {
        const char* what;
        Rect start;
        std::optional<std::int64_t> tag;
        RecordingPreset custom;
        Rect expected;
        bool userSize;
    };
    // A preset without a position keeps the current origin unless the new size would cross an
    // edge: 1200 + 400 passes 1440, so x becomes 1040 while y stays 100. A stored position is
    // limited in the same way, 1300, 800 becoming 1040, 600. Built-in sizes switch off the
    // user-defined size, user presets leave it allowed.
    const Case cases[] = {
        {"640 x 480 at x 1000", Rect(1000, 0, 200, 200), 2, {}, Rect(800, 0, 640, 480), false},
        {"too big for the screen", Rect(0, 0, 200, 200), 11, {}, Rect(0, 0, 1440, 900), false},
        {"size only",
         Rect(1200, 100, 200, 200),
         std::nullopt,
         {"p", Rect(-1, -1, 400, 300)},
         Rect(1040, 100, 400, 300),
         true},
        {"with position",
         Rect(1200, 100, 200, 200),
         std::nullopt,
         {"p", Rect(10, 20, 400, 300)},
         Rect(10, 20, 400, 300),
         true},
        {"stored position past the screen",
         Rect(0, 0, 200, 200),
         std::nullopt,
         {"p", Rect(1300, 800, 400, 300)},
         Rect(1040, 600, 400, 300),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordAreaAttributes area = areaOn(Size{1440, 900}, c.start);
        // A row with a tag uses a built-in size; without one its custom preset is applied.
        if (c.tag)
            area.setPreset(*c.tag);
        else
            area.setCustomPreset(c.custom);
        EXPECT_EQ(area.recordRect(), c.expected);
        EXPECT_EQ(area.allowsUserDefinedSize(), c.userSize);
    }
}

TEST(RecordAreaPresets, ALockedRatioReDerivesAfterEachSide) {
    RecordAreaAttributes area = areaOn(Size{1440, 900}, Rect(0, 0, 640, 480));
    area.setAspectRatio(ra::ratio16to9);
    area.setLockAspectRatio(true);
    // Preset 2 is 640 x 480. Width 640 first gives a height of 360, then height 480 gives a width
    // of 480 × 16 / 9 = 853.3, stored as 853. The side set last wins, so the width of the preset
    // is lost.
    area.setPreset(2);
    EXPECT_EQ(area.recordRect(), Rect(0, 0, 853, 480));
    area.setPreset(0);
    EXPECT_TRUE(area.allowsUserDefinedSize());
}

TEST(RecordAreaPresets, SavingAndTheTable) {
    RecordAreaAttributes area = areaOn(Size{1440, 900}, Rect(100, 50, 400, 300));
    // The flag decides whether the current origin is stored as well; without it the position cell
    // stays empty. An empty name is replaced by a default one.
    area.addCustomSetting(area.presetForSaving("", false));
    area.addCustomSetting(area.presetForSaving("Placed", true));
    struct Case {
        int row;
        const char* column;
        const char* text;
    };
    // An unknown column and a row past the end both give empty text rather than failing.
    for (const Case c : {Case{0, "name", "Unnamed Preset"}, Case{0, "size", "400 x 300"},
                         Case{0, "position", ""}, Case{1, "name", "Placed"}, Case{1, "position", "100, 50"},
                         Case{1, "colour", ""}, Case{5, "name", ""}}) {
        SCOPED_TRACE(std::to_string(c.row) + c.column);
        EXPECT_EQ(area.presetCell(c.row, c.column), c.text);
    }
    EXPECT_FALSE(area.setPresetName(1, "")) << "an empty name is refused";
    EXPECT_EQ(area.presetCell(1, "name"), "Placed");
    EXPECT_TRUE(area.setPresetName(1, "Renamed"));
    // Removing row 0 moves the later preset up, which is why the renamed one is then found at
    // index 0.
    EXPECT_TRUE(area.removeCustomSetting(0));
    EXPECT_FALSE(area.removeCustomSetting(3));
    ASSERT_EQ(area.customSettings().size(), 1u);
    EXPECT_EQ(area.customSettings()[0].name, "Renamed");
}

TEST(RecordAreaDefaults, MalformedStoredEntriesAreSkipped) {
    // Only the first entry is usable. The others are, in turn, not a dictionary, without a name,
    // with an incomplete rectangle, with a zero width, with a width far beyond any screen, and
    // with a number for a name.
    PlistArray presets = {
        PropertyList::dictionary(
            {{"name", PropertyList("good")}, {"rect", PropertyList("{{-1, -1}, {400, 300}}")}}),
        PropertyList("not a dictionary"),
        PropertyList::dictionary({{"rect", PropertyList("{{0, 0}, {400, 300}}")}}),
        PropertyList::dictionary({{"name", PropertyList("bad rect")}, {"rect", PropertyList("{{0, 0}")}}),
        PropertyList::dictionary(
            {{"name", PropertyList("empty")}, {"rect", PropertyList("{{0, 0}, {0, 300}}")}}),
        PropertyList::dictionary(
            {{"name", PropertyList("huge")}, {"rect", PropertyList("{{0, 0}, {1e300, 300}}")}}),
        PropertyList::dictionary(
            {{"name", PropertyList(std::int64_t{3})}, {"rect", PropertyList("{{0, 0}, {4, 3}}")}}),
    };
    // A null pointer is accepted and gives an empty list.
    const std::vector<RecordingPreset> read = ra::presetsFromPlist(nullptr);
    EXPECT_TRUE(read.empty());
    const PropertyList storedPresets(presets);
    const std::vector<RecordingPreset> good = ra::presetsFromPlist(&storedPresets);
    ASSERT_EQ(good.size(), 1u);
    EXPECT_EQ(good[0].name, "good");
    EXPECT_FALSE(good[0].hasPosition());

    // A whole number is as good as a real one for a side, so the first entry passes with its
    // integer height. Text is not converted, so "16" is refused along with the zero, negative and
    // huge widths.
    PlistArray ratios = {
        PropertyList::dictionary({{"width", PropertyList(2.35)}, {"height", PropertyList(std::int64_t{1})}}),
        PropertyList::dictionary({{"width", PropertyList(0.0)}, {"height", PropertyList(1.0)}}),
        PropertyList::dictionary({{"width", PropertyList(-4.0)}, {"height", PropertyList(3.0)}}),
        PropertyList::dictionary({{"width", PropertyList(1e300)}, {"height", PropertyList(1.0)}}),
        PropertyList::dictionary({{"width", PropertyList("16")}, {"height", PropertyList(9.0)}}),
        PropertyList(std::int64_t{4}),
    };
    const PropertyList storedRatios(ratios);
    const std::vector<CustomAspectRatio> goodRatios = ra::aspectRatiosFromPlist(&storedRatios);
    ASSERT_EQ(goodRatios.size(), 1u);
    EXPECT_EQ(goodRatios[0].width, 2.35);

    // What was read must survive being written and read again, so the written form has to pass the
    // same checks.
    const PropertyList written = ra::plistFromPresets(good);
    EXPECT_EQ(ra::presetsFromPlist(&written).size(), 1u);
    const PropertyList writtenRatios = ra::plistFromAspectRatios(goodRatios);
    EXPECT_EQ(ra::aspectRatiosFromPlist(&writtenRatios).size(), 1u);
}

TEST(RecordAreaSafeAreas, ModesAndTheirPercentages) {
    EXPECT_FALSE(ra::safeAreaPercentages(0));
    EXPECT_FALSE(ra::safeAreaPercentages(3));
    EXPECT_EQ(ra::safeAreaPercentages(1)->titleSafe, (Size{6.7, 5.0}));
    EXPECT_EQ(ra::safeAreaPercentages(2)->actionSafe, (Size{3.5, 3.5}));
    RecordAreaAttributes area(Size{1440, 900});
    area.setActionTitleSafeDisplayMode(2);
    // An unknown mode is ignored and the previous one stays in force.
    area.setActionTitleSafeDisplayMode(7);
    EXPECT_EQ(area.actionTitleSafeDisplayMode(), 2);
}

TEST(RecordAreaDisplays, ChooserTitlesAndStartKeys) {
    // Five values for the five placeholders: width, height, colour depth and the origin.
    const std::int64_t values[5] = {1920, 1080, 24, 0, 0};
    const std::string description = ra::monitorDescription("%d x %d, %d bits, at %d, %d", values);
    EXPECT_EQ(description, "1920 x 1080, 24 bits, at 0, 0");
    EXPECT_EQ(ra::displayChooserTitle("DELL U2412M", description),
              "DELL U2412M (1920 x 1080, 24 bits, at 0, 0)");
    EXPECT_EQ(ra::displayChooserTitle("", description), description) << "no name, no brackets";
    // Placeholders are filled from the array in order. Once the five values are used up, a further
    // %d stays as text, as does the %s, so no format string can cause a read past the array.
    EXPECT_EQ(ra::monitorDescription("%d %d %d %d %d %d %s", values), "1920 1080 24 0 0 %d %s");
    EXPECT_EQ(ra::startStatisticsKey(3), "Record_FixedArea_HotKey");
    EXPECT_EQ(ra::startStatisticsKey(1), "Record_FixedArea_RecordWindow");
    EXPECT_FALSE(ra::startStatisticsKey(0));
}

} // namespace
