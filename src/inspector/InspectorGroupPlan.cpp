/*
 * Turns property names, effect descriptions and audio units into group specs, plain records that
 * name a view, a controller class, a title, a key and the title-bar options. A property name is
 * looked up in a table of exact names first and then tried as a "Speech_" entry. The two effect
 * planners walk their list in order and fill groups and effectIndexes together, so the same
 * position in both belongs to the same group. Nothing is remembered between calls; only speech
 * entries depend on something besides the arguments, the language lookup.
 */
#include "inspector/InspectorGroupPlan.h"

#include "model/VistrelLanguage.h"
#include "platform/foundation/Log.h"

#include <string_view>

namespace vtl {

namespace {

// The views point at string literals, which last as long as the program; the lookup copies them
// into strings of the spec.
struct PropertyGroupRow {
    std::string_view nibName;
    std::string_view controllerClass;
    std::string_view titleKey;
};

// Tried in this order, by exact name.
constexpr PropertyGroupRow propertyGroupRows[] = {
    {"CompositionInspectorReset.nib", "InspectorGroupResetPropertiesViewController", "_Reset"},
    {"TranslationPropertiesView.nib", "TranslationPropertiesViewController", "_Position"},
    {"ObjectFramePropertiesView.nib", "ObjectFramePropertiesViewController", "_Frame"},
    {"ObjectFrameDrawingPropertiesView.nib", "ObjectFrameDrawingPropertiesViewController", "_Frame Drawing"},
    {"ObjectFrameShadowPropertiesView.nib", "ObjectFrameShadowPropertiesViewController", "_Shadow"},
    {"TextPropertiesView.nib", "TextPropertiesViewController", "_Text"},
    {"TransitionProperties.nib", "TransitionPropertiesViewController", "_Transition"},
    {"CopyMachineTransition.nib", "CopyMachineTransitionPropertiesViewController", "_Copy Machine"},
    {"CurlTransition.nib", "CurlTransitionPropertiesViewController", "_Page Curl"},
    {"CurlWithShadowTransition.nib", "CurlWithShadowTransitionPropertiesViewController",
     "_Page Curl With Shadow"},
    {"BarSwipeTransition.nib", "BarSwipeTransitionPropertiesViewController", "_Bar Swipe"},
    {"ColorTransitionSettings.nib", "ColorTransitionSettingsViewController", "_Color Transition"},
    {"BlurDissolveTransition.nib", "BlurDissolveTransitionPropertiesViewController", "_Blur Dissolve"},
    {"RippleTransition.nib", "RippleTransitionPropertiesViewController", "_Ripple"},
    {"MouseVisualization.nib", "MouseCursorVisualizationPropertiesViewController", "_Visualization"},
    {"ShapePropertiesView.nib", "ShapePropertiesViewController", "_Shape"},
    {"PolygonShapePropertiesView.nib", "PolygonShapePropertiesViewController", "_Polygon"},
    {"ObjectScaling.nib", "ObjectScalingPropertiesViewController", "_Scaling"},
    {"ObjectFrameRectProperties.nib", "ObjectFrameRectPropertiesViewController", "_Size"},
    {"ObjectCornerRadiusPropertyView.nib", "ObjectCornerRadiusPropertyViewController", "_Corner Radius"},
    {"QuartzCompositionPropertiesView.nib", "QuartzCompositionPropertiesViewController",
     "_QuartzComposition View"},
    {"QuartzCompositionSettings.nib", "QuartzCompositionSettingsViewController", "_Quartz Settings"},
    {"MaskProperties.nib", "MaskPropertyViewController", "_Mask"},
    {"DependentObjectPropertiesView.nib", "DependentObjectsPropertyViewController", "_Dependencies"},
    {"ShapeLineJoinStyle.nib", "ShapeLineJoinStylePropertyViewController", "_Line Join"},
    {"AudioTrackMuteProperty.nib", "AudioPropertiesController", "_Mute"},
    {"AudioTrackVolumeDeltaProperty.nib", "AudioTrackVolumeDeltaController", "_VolumeDelta"},
    {"LanguageProperty.nib", "LanguagePropertyController", "_Language"},
    {"NewSpeechText.nib", "NewSpeechTextController", "_New_Language"},
    {"SpeechObjectRole.nib", "SpeechRoleController", "_Speech Role"},
};

constexpr std::string_view speechPrefix = "Speech_";

} // namespace

std::optional<InspectorGroupSpec> inspectorGroupSpecForPropertyName(const std::string& entry) {
    for (const PropertyGroupRow& row : propertyGroupRows) {
        if (row.nibName != entry) continue;
        InspectorGroupSpec spec;
        spec.nibName = std::string(row.nibName);
        spec.controllerClass = std::string(row.controllerClass);
        spec.titleKey = std::string(row.titleKey);
        // The title key is also the key for saved state, so changing a title key in the table
        // loses the collapsed state stored under the old one.
        spec.serializationKey = spec.titleKey;
        return spec;
    }
    // The size test asks for at least one character after the prefix: "Speech_German" goes on to
    // look up "German", while a bare "Speech_" falls through to the end and gives no group and no
    // log line.
    if (entry.size() > speechPrefix.size() && std::string_view(entry).starts_with(speechPrefix)) {
        const std::string languageName = entry.substr(speechPrefix.size());
        std::shared_ptr<VistrelLanguage> language =
            VistrelLanguage::languageFromUnlocalizedLanguageName(languageName);
        if (!language) {
            logMessage("inspector: no language named \"" + languageName + "\"; its speech group is left out");
            return std::nullopt;
        }
        InspectorGroupSpec spec;
        spec.nibName = "SpeechText.nib";
        spec.controllerClass = "SpeechTextPropertyController";
        // The title is the name the language object gives, not a key built from the entry, so the
        // saved state below does not depend on it.
        spec.titleKey = language->name();
        // Only speech groups set options here; groups from the table keep the spec's defaults.
        spec.options = inspector_option::Remove | inspector_option::ProgressSpinner;
        // The key keeps the prefix and objectTextKey drops it: "Speech_German" is stored as the
        // key, "German" as the text key.
        spec.serializationKey = entry;
        spec.objectTextKey = languageName;
        return spec;
    }
    return std::nullopt;
}

std::vector<InspectorGroupSpec> inspectorGroupSpecsForPropertyNames(const std::vector<std::string>& names) {
    std::vector<InspectorGroupSpec> specs;
    specs.reserve(names.size());
    // Names are not merged: one that is listed twice gives two groups with the same serialization
    // key.
    for (const std::string& name : names)
        if (std::optional<InspectorGroupSpec> spec = inspectorGroupSpecForPropertyName(name))
            specs.push_back(std::move(*spec));
    return specs;
}

std::vector<InspectorGroupSpec> documentInspectorGroupSpecs() {
    // These nib names carry no ".nib" ending, unlike those in the table above. They must equal the
    // registry's keys letter for letter, or no controller is found.
    const auto make = [](const char* titleKey, const char* nib, const char* controllerClass) {
        InspectorGroupSpec spec;
        spec.nibName = nib;
        spec.controllerClass = controllerClass;
        spec.titleKey = titleKey;
        spec.serializationKey = titleKey;
        return spec;
    };
    return {
        make("Canvas_Background", "CompositionBackgroundPropertiesView",
             "CompositionBackgroundPropertiesViewController"),
        make("Document_MetaData", "CompositionMetaDataProperties",
             "CompositionMetaDataPropertiesViewController"),
        make("Document_CanvasSize", "CompositionCanvasSizePropertyView",
             "CanvasSizePropertiesViewController"),
        make("Document_GlobalShadow", "GlobalShadowPropertiesView", "GlobalShadowPropertiesViewController"),
    };
}

InspectorGroupSpec multipleSelectionInspectorGroupSpec() {
    InspectorGroupSpec spec;
    // titleKey and serializationKey stay at their defaults, unlike in the other specs built here.
    spec.nibName = "CompositionInspectorMultipleSelection";
    spec.controllerClass = "MultipleSelectionGroupViewController";
    spec.options = inspector_option::NoTitleBar;
    return spec;
}

InspectorGroupSpec newLanguageHelpInspectorGroupSpec() {
    InspectorGroupSpec spec;
    spec.nibName = "NewLanguageHelp.nib";
    // The base class is named on purpose of the registry, which builds this nib with
    // InspectorGroupViewController itself.
    spec.controllerClass = "InspectorGroupViewController";
    spec.titleKey = "_New_Language_Help";
    spec.serializationKey = spec.titleKey;
    spec.options = inspector_option::NoTitleBar;
    return spec;
}

InspectorEffectPlan planVisualEffectGroups(const std::vector<InspectorEffectDescription>& effects) {
    constexpr std::string_view effectPrefix = "effect_";
    InspectorEffectPlan plan;
    // front() and back() below are undefined on an empty vector, so this test must come first.
    if (effects.empty()) return plan;
    // First and last are taken from the whole list, skipped effects included. If the first of
    // three effects has no configuration, the second still gets MoveUp, because an effect stands
    // before it in the object's order.
    const std::string& firstGroup = effects.front().groupName;
    const std::string& lastGroup = effects.back().groupName;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        const InspectorEffectDescription& effect = effects[i];
        if (!std::string_view(effect.groupName).starts_with(effectPrefix)) {
            logMessage("inspector: \"" + effect.groupName + "\" names no effect; its group is left out");
            // The whole group name is recorded here, as there is no prefix to cut off; an effect
            // without a configuration is recorded further down by its bare name.
            plan.skippedEffects.push_back(effect.groupName);
            continue;
        }
        const std::string effectName = effect.groupName.substr(effectPrefix.size());
        if (!effect.hasConfiguration || effect.nibName.empty()) {
            // One broken effect must not take the others' groups (or the layout) with it.
            logMessage("inspector: effect \"" + effectName +
                       "\" has no configuration; its group is left out");
            plan.skippedEffects.push_back(effectName);
            continue;
        }
        InspectorGroupSpec spec;
        spec.nibName = effect.nibName;
        spec.controllerClass = effect.controllerClass;
        spec.titleKey = effect.localizedName;
        // The key is the nib name and not the effect's name, so two effects that use the same nib
        // have the same key.
        spec.serializationKey = effect.nibName;
        spec.isEffect = true;
        spec.effectName = effectName;
        // The index counts the object's full list, not the planned groups: if effect 0 is skipped,
        // the first group has effectIndex 1. Counting groups instead would point later actions at
        // the wrong effect.
        spec.effectIndex = i;
        // Exactly one of the two marker options is set, depending on endMarkerSet; the options
        // after it apply to every planned effect.
        spec.options =
            (effect.endMarkerSet ? inspector_option::EndMarkerActive : inspector_option::EndMarker) |
            inspector_option::RemoveEffect | inspector_option::EditMask;
        if (effect.hasCenter) spec.options |= inspector_option::EditCenter;
        // A lone effect is both first and last and gets neither move option; the middle one of
        // three differently named effects gets both.
        if (effect.groupName != firstGroup) spec.options |= inspector_option::MoveUp;
        if (effect.groupName != lastGroup) spec.options |= inspector_option::MoveDown;
        plan.groups.push_back(std::move(spec));
        plan.effectIndexes.push_back(i);
    }
    return plan;
}

InspectorEffectPlan planAudioUnitGroups(const std::vector<InspectorAudioUnitDescription>& units) {
    InspectorEffectPlan plan;
    if (units.empty()) return plan;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const InspectorAudioUnitDescription& unit = units[i];
        // A unit without a view still gets its group: its title bar is the only way to move or
        // remove it (the group says why there is nothing to edit).
        InspectorGroupSpec spec;
        spec.nibName = "AudioUnitProperties";
        spec.controllerClass = "AudioUnitPropertiesViewController";
        spec.titleKey = unit.name;
        spec.serializationKey = unit.name;
        spec.isEffect = true;
        spec.effectName = unit.name;
        spec.effectIndex = i;
        spec.options = inspector_option::RemoveEffect;
        // Presets needs the view as well: a unit that has presets but no view is left with
        // RemoveEffect and the move options.
        if (unit.hasPresets && unit.hasPropertiesView) spec.options |= inspector_option::Presets;
        if (unit.name != units.front().name) spec.options |= inspector_option::MoveUp;
        if (unit.name != units.back().name) spec.options |= inspector_option::MoveDown;
        plan.groups.push_back(std::move(spec));
        // No unit is skipped, so the indexes run 0, 1, 2 alongside the groups and skippedEffects
        // stays empty.
        plan.effectIndexes.push_back(i);
    }
    return plan;
}

} // namespace vtl
