/*
 * Shows the role of a generated speech object and writes a chosen one back as an undo step.
 * Whether the group is enabled is worked out at each refresh, but the role is read only while
 * nothing plays.
 */
#include "inspector/SpeechRoleController.h"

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

// Three titles, as many as the roles 0 to 2 that speechRoleChanged() accepts.
std::vector<std::string> SpeechRoleController::roleTitles() {
    return {localizedString("SpeechRole_Spoken"), localizedString("SpeechRole_Subtitle"),
            localizedString("SpeechRole_SpokenAndSubtitle")};
}

void SpeechRoleController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionGeneratedSpeechTrackObject> object = asSpeechObject(currentObject());
    values_.enabled = object != nullptr;
    // During playback the last role read stays in place.
    if (!object || playing) return;
    values_.role = object->speechRole();
}

Status SpeechRoleController::speechRoleChanged(int role) {
    // A role of 3 or -1 changes nothing: the values are read again and the call fails.
    if (role < 0 || role > 2) {
        takeValuesFromObject();
        return fail("There is no such role.");
    }
    return edit("Speech Role", [role](CompositionBaseObject& object) -> Status {
        // The edit hands over the base type, so the kind is checked again here.
        auto* speech = dynamic_cast<CompositionGeneratedSpeechTrackObject*>(&object);
        if (!speech) return fail("The object is no speech.");
        speech->setSpeechRole(role);
        return {};
    });
}

} // namespace vtl
