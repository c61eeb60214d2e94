/*
 * Gives menu titles their "&" marks so that no two titles of a list share a letter. Each title is
 * split into shown characters and a marked index, the marks are settled on those indexes against
 * one set of taken keys, and the titles are then written back with shown ampersands doubled again.
 * Asking for a single title's mnemonic goes through the same split, so both read a title alike.
 */
#include "mainwindow/MenuMnemonics.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

namespace vtl {

namespace {

// A title as shown: its characters (UTF-8 sequences; "&" is an ampersand shown as such) and the
// one it marks.
struct ShownTitle {
    std::vector<std::string> characters;
    std::optional<std::size_t> marked;
};

// The high bits of a UTF-8 lead byte give the length: 0xC3 masked with 0xE0 is 0xC0, so two bytes.
// A stray continuation byte counts as one, so a scan over malformed text still moves on.
std::size_t sequenceLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

ShownTitle shownTitle(const std::string& title) {
    ShownTitle shown;
    for (std::size_t i = 0; i < title.size();) {
        if (title[i] == '&') {
            if (i + 1 < title.size() && title[i + 1] == '&') {
                shown.characters.emplace_back("&");
                i += 2;
                continue;
            }
            // The index counts characters, not bytes, and the first single ampersand wins: "Save
            // && &Exit" has its mark at 7, on the E.
            if (!shown.marked) shown.marked = shown.characters.size();
            ++i;
            continue;
        }
        const std::size_t length =
            std::min(sequenceLength(static_cast<unsigned char>(title[i])), title.size() - i);
        shown.characters.push_back(title.substr(i, length));
        i += length;
    }
    // A mark at the end, or on a space, marks nothing a key could press.
    if (shown.marked && (*shown.marked >= shown.characters.size() ||
                         std::isspace(static_cast<unsigned char>(shown.characters[*shown.marked][0]))))
        shown.marked.reset();
    return shown;
}

std::string keyOf(const std::string& character) {
    if (character.size() != 1) return character;
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(character[0]))));
}

// Letters and digits a key on any keyboard types.
bool isPlainLetterOrDigit(const std::string& character) {
    return character.size() == 1 && std::isalnum(static_cast<unsigned char>(character[0]));
}

std::string withMark(const ShownTitle& shown, std::optional<std::size_t> mark) {
    std::string out;
    for (std::size_t i = 0; i < shown.characters.size(); ++i) {
        if (mark == i) out += '&';
        out += shown.characters[i] == "&" ? "&&" : shown.characters[i];
    }
    return out;
}

} // namespace

std::vector<std::string> titlesWithMnemonics(const std::vector<std::string>& titles) {
    std::vector<ShownTitle> shown;
    for (const std::string& title : titles)
        shown.push_back(shownTitle(title));
    std::vector<std::optional<std::size_t>> marks(shown.size());
    std::set<std::string> taken;
    // Marks already given are claimed for the whole bar before new letters are handed out. With
    // "Edit" and "&Effects", E stays with the second title and the first becomes "E&dit".
    for (std::size_t t = 0; t < shown.size(); ++t) {
        const std::optional<std::size_t> marked = shown[t].marked;
        if (marked && taken.insert(keyOf(shown[t].characters[*marked])).second) marks[t] = marked;
    }
    for (std::size_t t = 0; t < shown.size(); ++t) {
        if (marks[t]) continue;
        const std::vector<std::string>& characters = shown[t].characters;
        for (const bool wordStartsOnly : {true, false}) {
            for (std::size_t i = 0; i < characters.size() && !marks[t]; ++i) {
                if (!isPlainLetterOrDigit(characters[i])) continue;
                const bool startsWord = i == 0 || !isPlainLetterOrDigit(characters[i - 1]);
                if (wordStartsOnly && !startsWord) continue;
                // The insert both tests and claims the key; a title whose letters and digits are
                // all taken stays unmarked.
                if (taken.insert(keyOf(characters[i])).second) marks[t] = i;
            }
            if (marks[t]) break;
        }
    }
    std::vector<std::string> out;
    for (std::size_t t = 0; t < shown.size(); ++t)
        out.push_back(withMark(shown[t], marks[t]));
    return out;
}

std::string mnemonicOf(const std::string& title) {
    const ShownTitle shown = shownTitle(title);
    return shown.marked ? keyOf(shown.characters[*shown.marked]) : std::string();
}

} // namespace vtl
