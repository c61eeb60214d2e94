/*
 * Turns chapter marks and generated speech into timed text samples, and subtitles also into SubRip
 * text. Speech text is cut into sentences by `textSentences`, and each sentence gets a share of
 * the speech's duration by its `textWordCount`. `exportSubtitles` joins the results of all speech
 * objects in time order, and both caption functions build on it, so they agree with the subtitle
 * samples. Text is walked as UTF-8 through `decodeAt`, whose character classes decide where
 * sentences and words end.
 */
#include "export/ExportTextTracks.h"

#include "model/CompositionChapterMark.h"
#include "model/CompositionObjectsContainer.h"
#include "model/VistrelLanguage.h"
#include "platform/media/Tx3gSampleEntry.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vtl {

namespace {

// A timed text sample gives its text's length in 16 bits, so longer text is cut to this many
// bytes.
constexpr std::size_t maximumSampleTextBytes = 0xFFFF;
constexpr std::int32_t textTimeScale = MediaTime::defaultTimeScale;

struct CodePoint {
    char32_t value;
    std::size_t length;
};

// The character at `at`; a byte that starts no valid character stands for itself.
CodePoint decodeAt(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // `at` must lie inside the text. The returned length is at least 1, so loops that step by it
    // come to an end.
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // A stray continuation byte or a sequence cut off by the end of the text becomes U+FFFD and
    // takes one byte, so decoding resumes at the next byte.
    if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
    // Keeps the lead byte's payload bits. For C3 A9 the length is 2 and the mask 0x1F, which
    // leaves 3; the loop then makes (3 << 6) | 0x29 = 0xE9, "é".
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    return {value, length};
}

bool isLineEnd(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}
bool isTerminator(char32_t c) {
    return c == '.' || c == '!' || c == '?' || c == 0x2026 || c == 0x203C || c == 0x2047 || c == 0x2048 ||
           c == 0x2049 || c == 0x3002 || c == 0xFF01 || c == 0xFF0E || c == 0xFF1F || c == 0xFF61;
}
// Full stops of scripts written without spaces: they end a sentence on their own.
bool isClosingStop(char32_t c) {
    return c == 0x3002 || c == 0xFF01 || c == 0xFF1F || c == 0xFF61;
}
bool isClosing(char32_t c) {
    return c == ')' || c == ']' || c == '}' || c == '"' || c == '\'' || c == 0x2019 || c == 0x201D ||
           c == 0xBB || c == 0x203A || c == 0x300D || c == 0x300F || c == 0xFF09;
}
bool isIdeograph(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FFFF);
}
// Works by exclusion above ASCII: what is not listed as punctuation or a symbol counts as part of
// a word. U+FFFD is left out, so a broken byte separates words. Ideographs above 0x1F000 fail here
// too, which is why `textWordCount` asks `isIdeograph` first.
bool isWordCharacter(char32_t c) {
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (c <= 0xBF) return c == 0xAA || c == 0xB5 || c == 0xBA;
    if (c == 0xD7 || c == 0xF7 || c == 0xFFFD) return false;
    if ((c >= 0x2000 && c <= 0x206F) || (c >= 0x2190 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F))
        return false;
    if ((c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
        (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65))
        return false;
    return c < 0x1F000;
}
bool isDigit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19);
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const CodePoint c = decodeAt(text, begin);
        if (!isSpace(c.value) && !isLineEnd(c.value)) break;
        begin += c.length;
    }
    // The end is found going forward, as the position after the last character that is not blank,
    // because characters can be decoded only from their first byte. Text that is all blank leaves
    // `end` at `begin` and gives an empty string.
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();) {
        const CodePoint c = decodeAt(text, at);
        at += c.length;
        if (!isSpace(c.value) && !isLineEnd(c.value)) end = at;
    }
    return text.substr(begin, end - begin);
}

std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += decodeAt(text, at).length)
        ++count;
    return count;
}

// Time t in seconds at the text time scale, never before 0.
MediaTime textTime(double seconds) {
    const MediaTime time = MediaTime::fromSeconds(std::max(0.0, seconds), textTimeScale);
    return time.isValid() ? time : MediaTime::zero(textTimeScale);
}

// The end is given in the start's time scale, since values can be added only in the same scale. An
// invalid start or duration gives the start itself, so the sample has no length.
MediaTime endOf(const ExportTextSample& sample) {
    MediaTime duration = sample.duration;
    if (duration.isValid() && duration.timeScale != sample.start.timeScale)
        duration = duration.convertedToScale(sample.start.timeScale);
    if (!sample.start.isValid() || !duration.isValid()) return sample.start;
    return {sample.start.value + duration.value, sample.start.timeScale};
}

// Speech objects shown as subtitles in the language, on enabled tracks, with text in it.
std::vector<std::shared_ptr<CompositionGeneratedSpeechTrackObject>>
subtitleSpeechObjects(const CompositionObjectsContainer& container, const VistrelLanguage& language) {
    std::vector<std::shared_ptr<CompositionGeneratedSpeechTrackObject>> found;
    const std::optional<std::string> name = language.unlocalizedName();
    // A language without a name finds nothing, so a caller that gets objects back may dereference
    // the name.
    if (!name || language.languageScript() == VistrelLanguage::allLanguages) return found;
    for (const auto& object : container.objects()) {
        auto speech = std::dynamic_pointer_cast<CompositionGeneratedSpeechTrackObject>(object);
        if (!speech || speech->role() == SpeechRole::Spoken) continue;
        if (speech->containerTrack() && speech->containerTrack()->isDisabled()) continue;
        if (speech->hasValidTextForLanguage(*name)) found.push_back(std::move(speech));
    }
    return found;
}

} // namespace

std::string utf8Prefix(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t length = maxBytes;
    // Steps back while the first byte left out is a continuation byte, so no character is split.
    // "aé" cut to 2 bytes would end inside "é"; the length drops to 1 and "a" remains.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

// Scans once, with `begin` at the start of the open sentence and `at` at the next character to
// judge. Line ends always close a sentence, stops only when what follows allows it. "3.14 is pi.
// Next" gives "3.14 is pi." and "Next": the first point is followed by a digit, the second by a
// space and a capital.
std::vector<std::string> textSentences(const std::string& text) {
    std::vector<std::string> sentences;
    std::size_t begin = 0;
    auto endSentence = [&](std::size_t end) {
        std::string sentence = trimmed(text.substr(begin, end - begin));
        // Blank pieces are dropped, so empty lines, or a line end right after a full stop, add no
        // sentence.
        if (!sentence.empty()) sentences.push_back(std::move(sentence));
        begin = end;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const CodePoint c = decodeAt(text, at);
        if (isLineEnd(c.value)) {
            at += c.length;
            endSentence(at);
            continue;
        }
        if (!isTerminator(c.value)) {
            at += c.length;
            continue;
        }
        // A run of stops, then closing quotes and brackets.
        bool onlyPoints = true;
        bool closingStop = false;
        std::size_t after = at;
        while (after < text.size()) {
            const CodePoint t = decodeAt(text, after);
            if (!isTerminator(t.value)) break;
            onlyPoints = onlyPoints && t.value == '.';
            closingStop = closingStop || isClosingStop(t.value);
            after += t.length;
        }
        while (after < text.size() && isClosing(decodeAt(text, after).value))
            after += decodeAt(text, after).length;
        // The text ends with its stops; the call after the loop takes this last sentence, as it
        // does text without a final stop.
        if (after >= text.size()) {
            at = after;
            break;
        }
        const CodePoint next = decodeAt(text, after);
        // A closing stop needs no space after it, so text in such scripts is still split.
        if (!isSpace(next.value) && !isLineEnd(next.value) && !closingStop) {
            // "3.14", "e.g.x": no end of sentence.
            at = after;
            continue;
        }
        std::size_t following = after;
        while (following < text.size() && isSpace(decodeAt(text, following).value))
            following += decodeAt(text, following).length;
        // A point before a lower-case word is an abbreviation ("e.g. this").
        if (onlyPoints && following < text.size()) {
            // Holds for runs of points too: "Wait... then" stays whole, while "What? yes" is split
            // because its stop is not a point. Only the letters a to z are taken as lower case.
            const char32_t lead = decodeAt(text, following).value;
            if (lead >= 'a' && lead <= 'z') {
                at = following;
                continue;
            }
        }
        at = following;
        endSentence(at);
    }
    endSentence(text.size());
    return sentences;
}

// Counts a word at its first character and each ideograph as a word of its own, so text written
// without spaces still gets a sensible share of time. "don't pay 1,000" counts 3: the apostrophe
// and the comma keep `inWord` set. A mark at the very end of the text joins nothing.
std::size_t textWordCount(const std::string& text) {
    std::size_t count = 0;
    bool inWord = false;
    char32_t previous = 0;
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint c = decodeAt(text, at);
        at += c.length;
        if (isIdeograph(c.value)) {
            ++count;
            inWord = false;
        } else if (isWordCharacter(c.value)) {
            if (!inWord) ++count;
            inWord = true;
        } else if (inWord && at < text.size()) {
            // Inner apostrophes and points join ("don't", "3.14", "e.g"); commas join digits.
            const char32_t next = decodeAt(text, at).value;
            // A comma needs digits on both sides, so "a,b" is two words and "1,000" is one.
            const bool joins = (c.value == '\'' || c.value == 0x2019 || c.value == '.')
                                   ? isWordCharacter(next) && !isIdeograph(next)
                                   : c.value == ',' && isDigit(previous) && isDigit(next);
            inWord = joins;
        } else {
            inWord = false;
        }
        previous = c.value;
    }
    return count;
}

std::vector<ExportTextSample> subtitlesFromSpeechText(const std::string& text, double durationSeconds,
                                                      double startSeconds) {
    std::vector<ExportTextSample> subtitles;
    const std::size_t words = textWordCount(text);
    if (words == 0 || !std::isfinite(durationSeconds) || durationSeconds <= 0 || !std::isfinite(startSeconds))
        return subtitles;
    // Six words over 3 s get 0.5 s each. With a start at 10 s, "One two. Three four five six."
    // gives subtitles from 10 to 11 s and from 11 to 13 s.
    const double secondsPerWord = durationSeconds / static_cast<double>(words);
    double time = startSeconds;
    for (const std::string& sentence : textSentences(text)) {
        if (characterCount(sentence) < 2) continue;
        const std::size_t sentenceWords = textWordCount(sentence);
        // A sentence of marks alone, such as "...", would get no time, so it gets no subtitle.
        if (sentenceWords == 0) continue;
        const double end = time + static_cast<double>(sentenceWords) * secondsPerWord;
        // Both ends on the 1/600 s grid, so one subtitle ends where the next begins.
        const MediaTime from = textTime(time);
        const MediaTime to = textTime(end);
        // The length is the difference of the two rounded ends, not a rounded duration, which
        // could leave gaps or overlaps. Times before 0 were raised to 0: a sentence from -0.5 to 1
        // s lasts from 0 to 1 s.
        subtitles.push_back({utf8Prefix(sentence, maximumSampleTextBytes), from,
                             MediaTime{std::max<std::int64_t>(0, to.value - from.value), textTimeScale}});
        time = end;
    }
    return subtitles;
}

std::vector<ExportTextSample> exportChapters(const CompositionObjectsContainer& container) {
    std::vector<ExportTextSample> chapters;
    for (const auto& mark : container.chronologicallySortedChapterMarks()) {
        if (!mark || !std::isfinite(mark->time())) continue;
        // Whole units are cut, not rounded: 1.9999 s is 1199.94 units and becomes 1199. The upper
        // bound is below 2^53, so the double holds whole units exactly and fits the 64-bit
        // integer.
        const double units = std::trunc(std::clamp(mark->time() * textTimeScale, 0.0, 9.0e15));
        // Each chapter lasts one unit, whatever the distance to the next mark.
        chapters.push_back({utf8Prefix(mark->name(), maximumSampleTextBytes),
                            MediaTime{static_cast<std::int64_t>(units), textTimeScale},
                            MediaTime{1, textTimeScale}});
    }
    return chapters;
}

std::vector<ExportTextSample> exportSubtitles(const CompositionObjectsContainer& container,
                                              const VistrelLanguage& language) {
    std::vector<ExportTextSample> subtitles;
    const std::optional<std::string> name = language.unlocalizedName();
    // The name is dereferenced only inside the loop, which has no turns for a language without
    // one.
    for (const auto& object : subtitleSpeechObjects(container, language)) {
        std::vector<ExportTextSample> own = subtitlesFromSpeechText(
            object->stringForLanguage(*name), object->durationForLanguage(*name), object->startTime());
        subtitles.insert(subtitles.end(), std::make_move_iterator(own.begin()),
                         std::make_move_iterator(own.end()));
    }
    // A text track's samples go in time order; objects are listed by track, not by time.
    std::stable_sort(subtitles.begin(), subtitles.end(),
                     [](const ExportTextSample& a, const ExportTextSample& b) { return a.start < b.start; });
    return subtitles;
}

// True exactly when `captionsString` would not be empty, at the cost of building the subtitles.
bool hasCaptionString(const CompositionObjectsContainer& container, const VistrelLanguage& language) {
    return !exportSubtitles(container, language).empty();
}

std::string captionsString(const CompositionObjectsContainer& container, const VistrelLanguage& language) {
    std::string captions;
    std::size_t index = 0;
    // Each subtitle becomes a number from 1, a time line such as "00:00:10,000 --> 00:00:11,000",
    // its text and a blank line. Sentences contain no line ends, so the text cannot break its
    // block apart.
    for (const ExportTextSample& subtitle : exportSubtitles(container, language)) {
        captions += std::to_string(++index) + "\n" + subRipTime(subtitle.start) + " --> " +
                    subRipTime(endOf(subtitle)) + "\n" + subtitle.text + "\n\n";
    }
    return captions;
}

std::string subRipTime(MediaTime time) {
    std::int64_t milliseconds = 0;
    // An invalid or negative time is written as zero.
    if (time.isValid() && time.value > 0) {
        // Exact from the rational time: 1.5 s stays 1500 ms, never 1499.
        const auto scaled = static_cast<__int128>(time.value) * 1000 / time.timeScale;
        milliseconds = static_cast<std::int64_t>(std::min<__int128>(scaled, INT64_MAX));
    }
    const std::int64_t seconds = milliseconds / 1000;
    char text[64];
    // 2234100 units of 1/600 s are 3723500 ms and read "01:02:03,500". Hours are not wrapped and
    // may take more than two digits.
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(milliseconds % 1000));
    return text;
}

// Apart from the display flags, the entry keeps the defaults of `Tx3gSampleEntry`.
std::vector<std::uint8_t> subtitleSampleEntry() {
    Tx3gSampleEntry entry;
    entry.displayFlags = 0x40000000; // forced subtitles present
    return entry.bytes();
}

} // namespace vtl
