#include "inspector/InspectorGroupPlan.h"

#include "inspector/InspectorTitleBarLayout.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

namespace opt = inspector_option;

TEST(InspectorGroupPlan, PropertyNamesGiveTheirGroups) {
    struct Case {
        const char* entry;
        const char* controllerClass; // empty: no group
        const char* titleKey;
        const char* nibName;
        const char* key;
        std::uint32_t options;
    };
    const Case cases[] = {
        {"CompositionInspectorReset.nib", "InspectorGroupResetPropertiesViewController", "_Reset",
         "CompositionInspectorReset.nib", "_Reset", 0},
        {"TranslationPropertiesView.nib", "TranslationPropertiesViewController", "_Position",
         "TranslationPropertiesView.nib", "_Position", 0},
        {"ObjectFrameShadowPropertiesView.nib", "ObjectFrameShadowPropertiesViewController", "_Shadow",
         "ObjectFrameShadowPropertiesView.nib", "_Shadow", 0},
        {"ShapeLineJoinStyle.nib", "ShapeLineJoinStylePropertyViewController", "_Line Join",
         "ShapeLineJoinStyle.nib", "_Line Join", 0},
        {"SpeechObjectRole.nib", "SpeechRoleController", "_Speech Role", "SpeechObjectRole.nib",
         "_Speech Role", 0},
        {"MaskProperties.nib", "MaskPropertyViewController", "_Mask", "MaskProperties.nib", "_Mask", 0},
        // Exact names only: case, suffix and near misses make no group.
        {"translationpropertiesview.nib", "", "", "", "", 0},
        {"TranslationPropertiesView", "", "", "", "", 0},
        {"TranslationPropertiesView.nib ", "", "", "", "", 0},
        {"", "", "", "", "", 0},
        {"NoSuchPane.nib", "", "", "", "", 0},
        // The prefix alone names no language.
        {"Speech_", "", "", "", "", 0},
        {"Speech_NoSuchLanguage", "", "", "", "", 0},
        {"speech_English", "", "", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        std::optional<InspectorGroupSpec> spec = inspectorGroupSpecForPropertyName(c.entry);
        if (std::string(c.controllerClass).empty()) {
            EXPECT_FALSE(spec.has_value());
            continue;
        }
        ASSERT_TRUE(spec.has_value());
        EXPECT_EQ(spec->controllerClass, c.controllerClass);
        EXPECT_EQ(spec->titleKey, c.titleKey);
        EXPECT_EQ(spec->nibName, c.nibName);
        EXPECT_EQ(spec->serializationKey, c.key);
        EXPECT_EQ(spec->options, c.options);
        EXPECT_FALSE(spec->isEffect);
    }
}

TEST(InspectorGroupPlan, SpeechEntriesAreKeyedByTheWholeNameAndTitledByTheLanguage) {
    std::optional<InspectorGroupSpec> spec = inspectorGroupSpecForPropertyName("Speech_English");
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(spec->nibName, "SpeechText.nib");
    EXPECT_EQ(spec->controllerClass, "SpeechTextPropertyController");
    EXPECT_EQ(spec->serializationKey, "Speech_English");
    EXPECT_EQ(spec->objectTextKey, "English");
    EXPECT_FALSE(spec->titleKey.empty());
    EXPECT_NE(spec->titleKey, "Speech_English");
    EXPECT_EQ(spec->options, opt::Remove | opt::ProgressSpinner);
}

TEST(InspectorGroupPlan, PropertyNamesKeepTheirOrderAndDropUnknownOnes) {
    const std::vector<InspectorGroupSpec> specs = inspectorGroupSpecsForPropertyNames(
        {"ObjectFramePropertiesView.nib", "Unknown.nib", "TranslationPropertiesView.nib",
         "CompositionInspectorReset.nib"});
    ASSERT_EQ(specs.size(), 3u);
    EXPECT_EQ(specs[0].titleKey, "_Frame");
    EXPECT_EQ(specs[1].titleKey, "_Position");
    EXPECT_EQ(specs[2].titleKey, "_Reset");
}

TEST(InspectorGroupPlan, DocumentAndMessageGroups) {
    const std::vector<InspectorGroupSpec> document = documentInspectorGroupSpecs();
    ASSERT_EQ(document.size(), 4u);
    const char* keys[] = {"Canvas_Background", "Document_MetaData", "Document_CanvasSize",
                          "Document_GlobalShadow"};
    const char* nibs[] = {"CompositionBackgroundPropertiesView", "CompositionMetaDataProperties",
                          "CompositionCanvasSizePropertyView", "GlobalShadowPropertiesView"};
    for (std::size_t i = 0; i < document.size(); ++i) {
        EXPECT_EQ(document[i].titleKey, keys[i]);
        EXPECT_EQ(document[i].serializationKey, keys[i]);
        EXPECT_EQ(document[i].nibName, nibs[i]);
        EXPECT_EQ(document[i].options, 0u);
    }
    const InspectorGroupSpec message = multipleSelectionInspectorGroupSpec();
    EXPECT_EQ(message.nibName, "CompositionInspectorMultipleSelection");
    EXPECT_EQ(message.options, opt::NoTitleBar);
    EXPECT_TRUE(message.titleKey.empty());
}

InspectorEffectDescription effect(const std::string& name, bool configured = true, bool center = false,
                                  bool endMarker = false) {
    InspectorEffectDescription e;
    e.groupName = "effect_" + name;
    e.hasConfiguration = configured;
    e.nibName = name + "Effect.nib";
    e.controllerClass = name + "EffectController";
    e.localizedName = name;
    e.hasCenter = center;
    e.endMarkerSet = endMarker;
    return e;
}

TEST(InspectorGroupPlan, ThreeEffectsMoveEachOtherOnlyWhereThereIsRoom) {
    const InspectorEffectPlan plan = planVisualEffectGroups(
        {effect("Blur"), effect("Twirl", true, true), effect("Sepia", true, false, true)});
    ASSERT_EQ(plan.groups.size(), 3u);
    const std::uint32_t common = opt::RemoveEffect | opt::EditMask;
    EXPECT_EQ(plan.groups[0].options, common | opt::EndMarker | opt::MoveDown);
    EXPECT_EQ(plan.groups[1].options,
              common | opt::EndMarker | opt::EditCenter | opt::MoveUp | opt::MoveDown);
    EXPECT_EQ(plan.groups[2].options, common | opt::EndMarkerActive | opt::MoveUp);
    for (const InspectorGroupSpec& spec : plan.groups) {
        EXPECT_TRUE(spec.isEffect);
        EXPECT_EQ(spec.serializationKey, spec.nibName);
    }
    EXPECT_EQ(plan.groups[1].effectName, "Twirl");
    EXPECT_EQ(plan.groups[1].titleKey, "Twirl");

    const InspectorEffectPlan single = planVisualEffectGroups({effect("Blur")});
    ASSERT_EQ(single.groups.size(), 1u);
    EXPECT_EQ(single.groups[0].options & (opt::MoveUp | opt::MoveDown), 0u);
}

TEST(InspectorGroupPlan, AnEffectWithoutConfigurationIsSkippedAndTheRestStay) {
    const InspectorEffectPlan plan =
        planVisualEffectGroups({effect("Blur"), effect("Broken", false), effect("Sepia"), effect("", true)});
    ASSERT_EQ(plan.groups.size(), 3u);
    EXPECT_EQ(plan.groups[0].effectName, "Blur");
    EXPECT_EQ(plan.groups[1].effectName, "Sepia");
    // The skipped one still counts for the move buttons: they follow the object's own order.
    EXPECT_NE(plan.groups[1].options & opt::MoveDown, 0u);
    EXPECT_EQ(plan.effectIndexes, (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(plan.skippedEffects, std::vector<std::string>{"Broken"});
}

TEST(InspectorGroupPlan, AudioUnitsWithoutViewsKeepTheirTitleBarButtons) {
    // Without a group a unit of a track whose media is missing could never be removed.
    const InspectorEffectPlan plan = planAudioUnitGroups(
        {{"Delay", true, true}, {"Silent", false, false}, {"Missing", true, false}, {"Reverb", false, true}});
    ASSERT_EQ(plan.groups.size(), 4u);
    EXPECT_EQ(plan.groups[0].options, opt::RemoveEffect | opt::Presets | opt::MoveDown);
    EXPECT_EQ(plan.groups[1].options, opt::RemoveEffect | opt::MoveUp | opt::MoveDown);
    EXPECT_EQ(plan.groups[2].options, opt::RemoveEffect | opt::MoveUp | opt::MoveDown)
        << "no presets offered for a unit that cannot show them";
    EXPECT_EQ(plan.groups[3].options, opt::RemoveEffect | opt::MoveUp);
    EXPECT_EQ(plan.groups[2].effectIndex, 2u);
    EXPECT_EQ(plan.effectIndexes, (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST(InspectorTitleBarLayout, ButtonsGoRightToLeftAndCutTheTitle) {
    constexpr double width = 300;
    using C = InspectorTitleBarControl;
    struct Case {
        const char* what;
        std::uint32_t options;
        std::vector<InspectorTitleBarItem> items;
        double titleWidth;
    };
    const Case cases[] = {
        {"plain group", 0, {}, width - 36},
        {"effect with centre and end marker",
         opt::RemoveEffect | opt::EditMask | opt::EndMarker | opt::EditCenter,
         {{C::EditMask, width - 30, 20},
          {C::EditCenter, width - 58, 20},
          {C::EndMarker, width - 86, 20},
          {C::RemoveEffect, width - 114, 20}},
         width - 36 - 4 * 28},
        {"both remove bits make one effect remove button",
         opt::Remove | opt::RemoveEffect,
         {{C::RemoveEffect, width - 30, 20}},
         width - 36 - 28},
        {"speech group",
         opt::Remove | opt::ProgressSpinner,
         {{C::Remove, width - 30, 20}, {C::ProgressSpinner, width - 58, 20}},
         width - 36 - 56},
        {"audio unit with presets in the middle",
         opt::RemoveEffect | opt::Presets | opt::MoveUp | opt::MoveDown,
         {{C::MoveDown, width - 30, 20},
          {C::MoveUp, width - 58, 20},
          {C::Presets, width - 86, 30},
          {C::RemoveEffect, width - 124, 20}},
         width - 36 - 4 * 28},
        {"active end marker",
         opt::EndMarker | opt::EndMarkerActive,
         {{C::EndMarkerActive, width - 30, 20}},
         width - 36 - 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InspectorTitleBarLayout layout(c.options, width);
        EXPECT_TRUE(layout.hasTitleBar());
        EXPECT_EQ(layout.height(), 28);
        EXPECT_EQ(layout.items(), c.items);
        EXPECT_EQ(layout.maximumTitleWidth(), c.titleWidth);
    }
}

TEST(InspectorTitleBarLayout, NoTitleBarHasNoControlsAndNoHeight) {
    InspectorTitleBarLayout layout(opt::NoTitleBar | opt::RemoveEffect, 300);
    EXPECT_FALSE(layout.hasTitleBar());
    EXPECT_EQ(layout.height(), 0);
    EXPECT_TRUE(layout.items().empty());
    // A narrow pane never asks for a negative title width.
    EXPECT_EQ(InspectorTitleBarLayout(opt::RemoveEffect | opt::EditMask, 40).maximumTitleWidth(), 0);
}

} // namespace
} // namespace vtl
