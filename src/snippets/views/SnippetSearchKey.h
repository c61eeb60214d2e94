#pragma once
// The browser's search key: the composition window's case- and accent-blind form of a text
// (decomposed, combining marks dropped, case-folded), as UTF-8 for the browser's logic.

#include <string>
#include <string_view>

namespace vtl {

std::string snippetSearchKey(std::string_view text);

} // namespace vtl
