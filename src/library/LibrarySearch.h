#pragma once
// The library popovers' search: the field's text split at single spaces into words, and a name
// that contains every word. Both sides come in the matcher's form (case- and accent-blind, made
// by the views), so this stays plain string work. Free functions.

#include <string>
#include <string_view>
#include <vector>

namespace vtl {

// The non-empty words between single spaces; none for a text of only spaces.
std::vector<std::string> librarySearchWords(std::string_view text);
bool libraryNameMatches(std::string_view nameKey, const std::vector<std::string>& wordKeys);

} // namespace vtl
