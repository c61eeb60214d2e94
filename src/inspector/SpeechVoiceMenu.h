#pragma once
// The voice menu of a speech text as data: voices sorted by locale and name, each locale under a
// disabled header with the language's name, and the country's in parentheses when the language
// has voices of several countries; separators between locales. The display names come from a
// namer the view gives. Also the rule for the warning that a voice does not speak the text's
// language. Plain functions; Qt-free.

#include "platform/speech/SpeechVoice.h"

#include <functional>
#include <string>
#include <vector>

namespace vtl {

struct VoiceMenuItem {
    enum class Kind { Separator, Header, Voice };
    Kind kind = Kind::Separator;
    std::string title;
    // Voices only.
    std::string voiceIdentifier;
    int indentation = 0;

    bool operator==(const VoiceMenuItem&) const = default;
};

// Display names of a language subtag ("en") and of a region subtag ("GB").
struct LocaleNamer {
    std::function<std::string(const std::string& language)> languageName;
    std::function<std::string(const std::string& region)> regionName;
};

// The language subtag of a locale identifier, lower-cased: "en" for "en-gb" and "en_US".
std::string languageSubtagOfLocale(const std::string& locale);
// The region subtag, upper-cased: "GB" for "en-gb"; empty when there is none.
std::string regionSubtagOfLocale(const std::string& locale);

std::vector<VoiceMenuItem> voiceMenuItems(std::vector<SpeechVoice> voices, const LocaleNamer& namer);

// Whether the warning shows: the voice's language differs from the text's (compared by language
// subtag). A voice unknown here (empty locale) warns too.
bool voiceWarningShown(const std::string& voiceLocale, const std::string& textLanguageLocale);

} // namespace vtl
