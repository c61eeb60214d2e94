/*
 * Turns a list of voices into menu rows and decides whether a voice matches a text's language.
 * Both compare locales by subtags cut at "-" or "_" with their case folded. The menu needs its
 * steps in order: a sort brings equal locales together, a scan of neighbours finds languages with
 * several locales, and a last walk writes the rows.
 */
#include "inspector/SpeechVoiceMenu.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace vtl {

namespace {

std::string cased(std::string text, int (*change)(int)) {
    // The cast keeps bytes above 127 from reaching the character function as negative numbers, for
    // which tolower and toupper are undefined.
    for (char& c : text)
        c = static_cast<char>(change(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string languageSubtagOfLocale(const std::string& locale) {
    return cased(locale.substr(0, locale.find_first_of("-_")), [](int c) { return std::tolower(c); });
}

std::string regionSubtagOfLocale(const std::string& locale) {
    const std::size_t at = locale.find_first_of("-_");
    if (at == std::string::npos) return {};
    const std::string rest = locale.substr(at + 1);
    return cased(rest.substr(0, rest.find_first_of("-_")), [](int c) { return std::toupper(c); });
}

std::vector<VoiceMenuItem> voiceMenuItems(std::vector<SpeechVoice> voices, const LocaleNamer& namer) {
    const auto lower = [](const std::string& text) {
        return cased(text, [](int c) { return std::tolower(c); });
    };
    std::stable_sort(voices.begin(), voices.end(), [&](const SpeechVoice& a, const SpeechVoice& b) {
        const std::string la = lower(a.language), lb = lower(b.language);
        return la != lb ? la < lb : a.name < b.name;
    });
    // Languages spoken with the accents of several countries.
    std::set<std::string> severalLocales;
    // Neighbours are enough once sorted: en-gb beside en-us differ as locales but share "en", so
    // both headers get their region.
    for (std::size_t i = 1; i < voices.size(); ++i) {
        const std::string& previous = voices[i - 1].language;
        const std::string& current = voices[i].language;
        if (lower(previous) != lower(current) &&
            languageSubtagOfLocale(previous) == languageSubtagOfLocale(current))
            severalLocales.insert(languageSubtagOfLocale(current));
    }
    std::vector<VoiceMenuItem> items;
    std::string locale;
    for (std::size_t i = 0; i < voices.size(); ++i) {
        const SpeechVoice& voice = voices[i];
        // The first voice is tested by index, since one with an empty language would equal the
        // initial empty locale and get no header.
        if (i == 0 || lower(voice.language) != locale) {
            locale = lower(voice.language);
            if (i > 0) items.push_back({VoiceMenuItem::Kind::Separator, {}, {}, 0});
            const std::string language = languageSubtagOfLocale(locale);
            std::string title = namer.languageName ? namer.languageName(language) : language;
            const std::string region = regionSubtagOfLocale(locale);
            if (severalLocales.contains(language) && !region.empty())
                title += " (" + (namer.regionName ? namer.regionName(region) : region) + ")";
            items.push_back({VoiceMenuItem::Kind::Header, title, {}, 0});
        }
        items.push_back({VoiceMenuItem::Kind::Voice, voice.name, voice.identifier, 1});
    }
    return items;
}

bool voiceWarningShown(const std::string& voiceLocale, const std::string& textLanguageLocale) {
    // Tested first, because two empty locales would otherwise compare as the same language and
    // hide the warning.
    if (voiceLocale.empty() || textLanguageLocale.empty()) return true;
    return languageSubtagOfLocale(voiceLocale) != languageSubtagOfLocale(textLanguageLocale);
}

} // namespace vtl
