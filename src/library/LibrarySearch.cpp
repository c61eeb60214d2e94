/*
 * Turns the search text into words and accepts a name only when it contains all of them, in
 * whatever order they stand.
 */
#include "library/LibrarySearch.h"

namespace vtl {

std::vector<std::string> librarySearchWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// An empty word list, as an empty field gives, matches every name.
bool libraryNameMatches(std::string_view nameKey, const std::vector<std::string>& wordKeys) {
    for (const std::string& word : wordKeys)
        if (nameKey.find(word) == std::string_view::npos) return false;
    return true;
}

} // namespace vtl
