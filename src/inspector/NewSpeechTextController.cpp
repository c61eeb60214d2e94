/*
 * Offers the languages the current speech object has no text in, and adds a text in the chosen
 * one. The full list is made once in the constructor and filtered at each reading with playback
 * stopped. addLanguage checks its argument against the object itself and not against the offered
 * items, then lets changeGroupsOfObject make the edit.
 */
#include "inspector/NewSpeechTextController.h"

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

using detail::asSpeechObject;
using detail::languageChoices;

NewSpeechTextController::NewSpeechTextController(InspectorGroupSpec spec)
    : InspectorGroupViewController(std::move(spec)) {
    allLanguages_ = languageChoices(VistrelLanguage::Order::CurrentLocaleFirst, false);
}

void NewSpeechTextController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionGeneratedSpeechTrackObject> object = asSpeechObject(currentObject());
    values_.enabled = object != nullptr;
    // During playback the items stay as last read, while enabled still follows the object.
    if (!object || playing) return;
    values_.items = {{promptTag, localizedString("_NewLanguage")}};
    for (const LanguageMenuItem& choice : allLanguages_) {
        // Texts are keyed by the unlocalized name, so the script is translated before the lookup;
        // a script without a name isn't offered.
        const std::optional<std::string> name =
            VistrelLanguage::unlocalizedNameFromScript(choice.languageScript);
        if (name && !object->hasTextForLanguage(*name)) values_.items.push_back(choice);
    }
}

Status NewSpeechTextController::addLanguage(std::int32_t languageScript) {
    // Choosing the prompt counts as success and changes nothing.
    if (languageScript == promptTag) return {};
    const std::optional<std::string> name = VistrelLanguage::unlocalizedNameFromScript(languageScript);
    // The entry for all languages is refused, since a text belongs to one language.
    if (!name || languageScript == VistrelLanguage::allLanguages) return fail("There is no such language.");
    std::shared_ptr<CompositionGeneratedSpeechTrackObject> object = asSpeechObject(currentObject());
    if (!object) return fail("No speech is shown.");
    if (object->hasTextForLanguage(*name)) return fail("The speech has a text in that language already.");
    // Captured by value below, so the edit reads nothing from this controller, which may not
    // survive the rebuilding of the pane.
    const std::string languageName = *name;
    // The new group's text view has the tag 1.
    return changeGroupsOfObject(
        container(), object, "Add Language",
        [languageName](CompositionBaseObject& changed) -> Status {
            auto* speech = dynamic_cast<CompositionGeneratedSpeechTrackObject*>(&changed);
            if (!speech) return fail("The object is no speech.");
            speech->addTextForLanguage(languageName);
            return {};
        },
        {{"nibName", std::string("Speech_") + languageName}, {"tag", std::int64_t(1)}});
}

} // namespace vtl
