/*
 * Builds the list by making a dictionary for each built-in effect, in table order, from its plain
 * and its localized name.
 */
#include "library/AudioEffectCatalog.h"

#include "audio/AudioEffectDictionary.h"
#include "platform/foundation/Localization.h"

namespace vtl {

std::vector<PlistDictionary> audioEffectEntries() {
    std::vector<PlistDictionary> entries;
    for (const audioeffect::BuiltInEffect& effect : audioeffect::builtInEffects()) {
        const PropertyList made =
            audioeffect::makeEffectDictionary(audioeffect::effectType, effect.subtype, effect.name,
                                              localizedString(effect.name, audioFilterNamesTable));
        // An effect whose result holds no dictionary is left out of the list.
        if (const PlistDictionary* dictionary = made.dictionaryValue()) entries.push_back(*dictionary);
    }
    return entries;
}

} // namespace vtl
