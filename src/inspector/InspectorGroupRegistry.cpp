/*
 * Maps nib names to factories that build the inspector's group controllers. The built-in
 * registration fills a registry it is given; after that, makeController looks up the spec's nib
 * name, calls the factory found with the whole spec and hands the result to the caller. Only the
 * nib name decides which controller is built, as the spec's controllerClass is not read here.
 * Names are compared exactly, so a key must have the same form as in the spec, with or without
 * ".nib". Registration has to come before the first lookup, since an unknown name simply gives
 * null.
 */
#include "inspector/InspectorGroupRegistry.h"

#include "inspector/InspectorGroupViewController.h"
#include "inspector/MouseCursorVisualizationGroupController.h"

namespace vtl {

InspectorGroupRegistry& InspectorGroupRegistry::shared() {
    // Built on the first call. C++ guards that initialization against concurrent callers, but the
    // methods below take no lock.
    static InspectorGroupRegistry registry;
    return registry;
}

void InspectorGroupRegistry::registerController(const std::string& nibName, ControllerFactory factory) {
    // Registering a nib name again replaces its earlier factory, so the last registration wins.
    factories_[nibName] = std::move(factory);
}

bool InspectorGroupRegistry::hasController(const std::string& nibName) const {
    // Tells only whether the name has an entry; an empty factory counts here, although
    // makeController answers null for it.
    return factories_.contains(nibName);
}

std::unique_ptr<InspectorGroupViewController>
InspectorGroupRegistry::makeController(const InspectorGroupSpec& spec) const {
    auto it = factories_.find(spec.nibName);
    // An empty factory cannot be called, so it is treated like an unknown name. Callers must be
    // ready for null.
    if (it == factories_.end() || !it->second) return nullptr;
    // The spec is passed on whole, because one nib name can serve many groups that differ only in
    // their title, key, options or effect index.
    return it->second(spec);
}

} // namespace vtl

#include "inspector/AudioPropertiesController.h"
#include "inspector/AudioTrackVolumeDeltaController.h"
#include "inspector/AudioUnitPropertiesViewController.h"
#include "inspector/BarSwipeTransitionPropertiesViewController.h"
#include "inspector/BlurDissolveTransitionPropertiesViewController.h"
#include "inspector/CanvasSizePropertiesViewController.h"
#include "inspector/ChromaKeySettingsViewController.h"
#include "inspector/ColorTransitionSettingsViewController.h"
#include "inspector/CompositionBackgroundPropertiesViewController.h"
#include "inspector/CompositionMetaDataPropertiesViewController.h"
#include "inspector/CopyMachineTransitionPropertiesViewController.h"
#include "inspector/CurlTransitionPropertiesViewController.h"
#include "inspector/CurlWithShadowTransitionPropertiesViewController.h"
#include "inspector/DependentObjectsPropertyViewController.h"
#include "inspector/EffectGroupViewController.h"
#include "inspector/GlobalShadowPropertiesViewController.h"
#include "inspector/InspectorGroupResetPropertiesViewController.h"
#include "inspector/LanguagePropertyController.h"
#include "inspector/MaskPropertyViewController.h"
#include "inspector/NewSpeechTextController.h"
#include "inspector/ObjectCornerRadiusPropertyViewController.h"
#include "inspector/ObjectFrameDrawingPropertiesViewController.h"
#include "inspector/ObjectFramePropertiesViewController.h"
#include "inspector/ObjectFrameRectPropertiesViewController.h"
#include "inspector/ObjectFrameShadowPropertiesViewController.h"
#include "inspector/ObjectScalingPropertiesViewController.h"
#include "inspector/PolygonShapePropertiesViewController.h"
#include "inspector/RippleTransitionPropertiesViewController.h"
#include "inspector/ShapeLineJoinStylePropertyViewController.h"
#include "inspector/ShapePropertiesViewController.h"
#include "inspector/SimpleEffectOneValueViewController.h"
#include "inspector/SimpleEffectThreeValuesViewController.h"
#include "inspector/SimpleEffectTwoValuesViewController.h"
#include "inspector/SpeechRoleController.h"
#include "inspector/SpeechTextPropertyController.h"
#include "inspector/TextGroupController.h"
#include "inspector/TransitionPropertiesViewController.h"
#include "inspector/TranslationPropertiesViewController.h"

namespace vtl {

namespace {
// Wraps a controller type in a lambda without captures. Controller must be constructible from a
// spec alone, and its unique_ptr must convert to one of InspectorGroupViewController, so a type
// that does not derive from that class fails to compile here.
template <typename Controller> InspectorGroupRegistry::ControllerFactory makeFactory() {
    return [](const InspectorGroupSpec& spec) { return std::make_unique<Controller>(spec); };
}
} // namespace

// A new group needs its nib name both in the spec that plans it and in a call here. The order of
// the calls does not matter, as no name appears twice. Running this again on the same registry
// puts the built-in factories back over any that replaced them.
void registerBuiltInInspectorGroups(InspectorGroupRegistry& registry) {
    // The type given to makeFactory is what gets built. Nothing compares it with the
    // controllerClass text in the plan's table, so the two have to be kept in step by hand.
    registry.registerController("TranslationPropertiesView.nib",
                                makeFactory<TranslationPropertiesViewController>());
    registry.registerController("ObjectFramePropertiesView.nib",
                                makeFactory<ObjectFramePropertiesViewController>());
    registry.registerController("ObjectFrameRectProperties.nib",
                                makeFactory<ObjectFrameRectPropertiesViewController>());
    registry.registerController("ObjectScaling.nib", makeFactory<ObjectScalingPropertiesViewController>());
    registry.registerController("ObjectCornerRadiusPropertyView.nib",
                                makeFactory<ObjectCornerRadiusPropertyViewController>());
    registry.registerController("CompositionInspectorReset.nib",
                                makeFactory<InspectorGroupResetPropertiesViewController>());
    registry.registerController("ObjectFrameDrawingPropertiesView.nib",
                                makeFactory<ObjectFrameDrawingPropertiesViewController>());
    registry.registerController("ObjectFrameShadowPropertiesView.nib",
                                makeFactory<ObjectFrameShadowPropertiesViewController>());
    registry.registerController("ShapePropertiesView.nib", makeFactory<ShapePropertiesViewController>());
    registry.registerController("PolygonShapePropertiesView.nib",
                                makeFactory<PolygonShapePropertiesViewController>());
    registry.registerController("ShapeLineJoinStyle.nib",
                                makeFactory<ShapeLineJoinStylePropertyViewController>());
    registry.registerController("MaskProperties.nib", makeFactory<MaskPropertyViewController>());
    registry.registerController("MouseVisualization.nib",
                                makeFactory<MouseCursorVisualizationPropertiesViewController>());
    registry.registerController("DependentObjectPropertiesView.nib",
                                makeFactory<DependentObjectsPropertyViewController>());
    // This name and the next three belong to the groups shown with nothing selected. Their specs
    // carry no ".nib" ending, and adding one here would make the lookup fail.
    registry.registerController("CompositionBackgroundPropertiesView",
                                makeFactory<CompositionBackgroundPropertiesViewController>());
    registry.registerController("CompositionMetaDataProperties",
                                makeFactory<CompositionMetaDataPropertiesViewController>());
    registry.registerController("CompositionCanvasSizePropertyView",
                                makeFactory<CanvasSizePropertiesViewController>());
    registry.registerController("GlobalShadowPropertiesView",
                                makeFactory<GlobalShadowPropertiesViewController>());
    registry.registerController("TextPropertiesView.nib", makeFactory<TextPropertiesViewController>());
    registry.registerController("LanguageProperty.nib", makeFactory<LanguagePropertyController>());
    registry.registerController("NewSpeechText.nib", makeFactory<NewSpeechTextController>());
    registry.registerController("SpeechObjectRole.nib", makeFactory<SpeechRoleController>());
    // One registration serves all languages: each "Speech_" entry is planned with this nib name,
    // and the language travels in the spec's objectTextKey.
    registry.registerController("SpeechText.nib", makeFactory<SpeechTextPropertyController>());
    // The base class itself is built for this group, so it must stay concrete and constructible
    // from a spec.
    registry.registerController("NewLanguageHelp.nib", makeFactory<InspectorGroupViewController>());
    registry.registerController("AudioTrackMuteProperty.nib", makeFactory<AudioPropertiesController>());
    registry.registerController("AudioTrackVolumeDeltaProperty.nib",
                                makeFactory<AudioTrackVolumeDeltaController>());
    // Every audio unit is planned under this name, even one without a properties view, so the
    // controller has to cope with a unit that has nothing to edit.
    registry.registerController("AudioUnitProperties", makeFactory<AudioUnitPropertiesViewController>());
    // The transition names from here on are rows of the plan's property table and so keep their
    // ".nib" ending.
    registry.registerController("TransitionProperties.nib",
                                makeFactory<TransitionPropertiesViewController>());
    registry.registerController("CopyMachineTransition.nib",
                                makeFactory<CopyMachineTransitionPropertiesViewController>());
    registry.registerController("CurlTransition.nib", makeFactory<CurlTransitionPropertiesViewController>());
    registry.registerController("CurlWithShadowTransition.nib",
                                makeFactory<CurlWithShadowTransitionPropertiesViewController>());
    registry.registerController("RippleTransition.nib",
                                makeFactory<RippleTransitionPropertiesViewController>());
    registry.registerController("BarSwipeTransition.nib",
                                makeFactory<BarSwipeTransitionPropertiesViewController>());
    registry.registerController("BlurDissolveTransition.nib",
                                makeFactory<BlurDissolveTransitionPropertiesViewController>());
    registry.registerController("ColorTransitionSettings.nib",
                                makeFactory<ColorTransitionSettingsViewController>());
    // Effect groups go by the nib name the object gives each filter.
    registry.registerController("SimpleEffectNoValues", makeFactory<EffectGroupViewController>());
    // The effect planner copies the nib name from the effect's description unchanged, so these
    // keys must match what the object supplies. Effects that share a nib name still get a
    // controller each, told apart by the effectName and effectIndex in their specs.
    registry.registerController("SimpleEffectOneValue", makeFactory<SimpleEffectOneValueViewController>());
    registry.registerController("SimpleEffectTwoValues", makeFactory<SimpleEffectTwoValuesViewController>());
    registry.registerController("SimpleEffectThreeValues",
                                makeFactory<SimpleEffectThreeValuesViewController>());
    registry.registerController("ChromaKeySettings", makeFactory<ChromaKeySettingsViewController>());
    // The message group has no logic of its own: its view centres the text.
    registry.registerController("CompositionInspectorMultipleSelection",
                                makeFactory<InspectorGroupViewController>());
}

} // namespace vtl
