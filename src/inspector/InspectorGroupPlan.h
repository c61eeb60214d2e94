#pragma once
// The groups the inspector pane shows, as data: the group of one entry of an object's property
// names, the four document groups, the title-less multiple-selection group, and the effect groups
// of one keyframe state. Qt-free; the pane turns each description into a controller and a view.

#include "inspector/InspectorGroupSpec.h"

#include <optional>
#include <string>
#include <vector>

namespace vtl {

// The group of one property-name entry, or none for a name no group answers (and for a "Speech_"
// entry whose language is unknown, which is logged).
std::optional<InspectorGroupSpec> inspectorGroupSpecForPropertyName(const std::string& entry);

// The groups of an object's property names, in order, unknown names left out.
std::vector<InspectorGroupSpec> inspectorGroupSpecsForPropertyNames(const std::vector<std::string>& names);

// With nothing selected: background, metadata, canvas size, global shadow. Their titles and keys
// are the main strings table's texts, which the caller resolves.
std::vector<InspectorGroupSpec> documentInspectorGroupSpecs();

// With several objects selected: one group without a title bar.
InspectorGroupSpec multipleSelectionInspectorGroupSpec();

// A generated-speech track without languages ends with this help group.
InspectorGroupSpec newLanguageHelpInspectorGroupSpec();

// One visual effect as the object describes it for the effect pass.
struct InspectorEffectDescription {
    // The effect's group name, "effect_" + effect name, in the object's order.
    std::string groupName;
    // Whether the state being shown carries a configuration of this effect.
    bool hasConfiguration = false;
    std::string nibName;
    std::string controllerClass;
    std::string localizedName;
    bool hasCenter = false;
    bool endMarkerSet = false;
};

// One audio unit of an audio track's chain.
struct InspectorAudioUnitDescription {
    std::string name;
    bool hasPresets = false;
    // A unit without a properties view (its track's media is missing, or its kind is not
    // available here) gets a group with a note and the title-bar buttons only.
    bool hasPropertiesView = false;
};

struct InspectorEffectPlan {
    std::vector<InspectorGroupSpec> groups;
    // The index among the effects of each group, for focusing by "effectIndex".
    std::vector<std::size_t> effectIndexes;
    // Effects left out for want of a configuration (logged by the planner).
    std::vector<std::string> skippedEffects;
};

// The effect groups of a visual object. An effect without a configuration is skipped; the rest
// are still planned, so the pane always gets a layout.
InspectorEffectPlan planVisualEffectGroups(const std::vector<InspectorEffectDescription>& effects);

// The effect groups of an audio track's unit chain.
InspectorEffectPlan planAudioUnitGroups(const std::vector<InspectorAudioUnitDescription>& units);

} // namespace vtl
