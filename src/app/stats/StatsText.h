#pragma once
// The small text helpers of the statistics files: CSV quoting, the date format, the file hash,
// new unique names and the "%@" formats of the string tables.

#include "platform/foundation/PropertyList.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vtl::stats {

// Wrapped in double quotes, inner ones doubled, when the text holds a comma, a double quote, a
// line feed or a carriage return; otherwise as it is.
std::string csvQuoted(std::string_view text);
// "dd.MM.yyyy HH:mm:ss" at the given offset from GMT.
std::string formatDate(PlistDate date, long secondsFromGmt);
// FNV-1a, 64 bits.
std::uint64_t textHash(std::string_view text);
// A new random (version 4) UUID in upper case.
std::string makeUniqueString();
// Fills each "%@" in turn with the next argument.
std::string fillFormat(std::string_view format, std::initializer_list<std::string_view> arguments);
// The key without case and accents, for ordering keys (equal folds are ordered by their bytes).
std::string sortKeyIgnoringCaseAndDiacritics(const std::string& key);

} // namespace vtl::stats
