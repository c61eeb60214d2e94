/*
 * Shows and sets the language of one object. The list of choices is built once in the constructor,
 * and each full read looks up the object's script code in it to find the selected index. A choice
 * goes back through the base class's edit, which rereads the values afterwards.
 */
#include "inspector/LanguagePropertyController.h"

#include "inspector/SpeechGroupSupport.h"
#include "model/CompositionDocumentServices.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "model/VistrelLanguage.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/GeneratedSpeech.h"

#include <algorithm>

namespace vtl {

using detail::languageChoices;

LanguagePropertyController::LanguagePropertyController(InspectorGroupSpec spec)
    : InspectorGroupViewController(std::move(spec)) {
    values_.languages = languageChoices(VistrelLanguage::Order::ByName, true);
}

void LanguagePropertyController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionBaseObject> object = currentObject();
    values_.enabled = object != nullptr;
    // While playing, the last selection is kept and just the enabled state is updated.
    if (!object || playing) return;
    // Cleared first, so a script code missing from the list leaves nothing selected.
    values_.selected.reset();
    const std::int32_t script = object->languageScriptCode();
    for (std::size_t i = 0; i < values_.languages.size(); ++i)
        if (values_.languages[i].languageScript == script) values_.selected = i;
}

Status LanguagePropertyController::setLanguage(std::int32_t languageScript) {
    // An unknown script is refused before edit is called, so no transaction opens for it.
    if (languageScript != VistrelLanguage::allLanguages &&
        !VistrelLanguage::unlocalizedNameFromScript(languageScript))
        return fail("There is no such language.");
    return edit("Language", [languageScript](CompositionBaseObject& object) -> Status {
        if (!object.allowsSettingVistrelLanguage()) return fail("The object has no language of its own.");
        object.setVistrelLanguage(VistrelLanguage::languageWithLanguageScript(languageScript));
        return {};
    });
}

} // namespace vtl
