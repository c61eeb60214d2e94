#pragma once
// What the groups of generated speech share: the items of a language chooser, and the shown
// object as generated speech.

#include "inspector/LanguageMenuItem.h"
#include "model/CompositionBaseObject.h"
#include "model/VistrelLanguage.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include <memory>
#include <vector>

namespace vtl::detail {

inline std::vector<LanguageMenuItem> languageChoices(VistrelLanguage::Order order, bool includeAllLanguages) {
    std::vector<LanguageMenuItem> choices;
    for (const std::shared_ptr<VistrelLanguage>& language : VistrelLanguage::availableLanguages(order)) {
        if (!includeAllLanguages && language->languageScript() == VistrelLanguage::allLanguages) continue;
        choices.push_back({language->languageScript(), language->name()});
    }
    return choices;
}

inline std::shared_ptr<CompositionGeneratedSpeechTrackObject>
asSpeechObject(const std::shared_ptr<CompositionBaseObject>& object) {
    return std::dynamic_pointer_cast<CompositionGeneratedSpeechTrackObject>(object);
}

} // namespace vtl::detail
