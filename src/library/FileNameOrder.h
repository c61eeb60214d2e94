#pragma once
// The order media libraries list file names in: letters compared case-folded, runs of digits by
// their value ("Shot 9" before "Shot 10"). Stateless.

#include <string_view>

namespace vtl {

// A strict weak order that is also total: names equal when folded fall back to their bytes.
bool fileNameLess(std::string_view a, std::string_view b);

} // namespace vtl
