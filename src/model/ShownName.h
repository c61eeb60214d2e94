#pragma once
// A name as labels, lists and menus lay it out: whole up to shownNameBytes, else its start (cut
// between characters) and an ellipsis. Laying out a stored name of megabytes would hold the window
// for seconds; the stored name itself stays whole. Free functions.

#include <cstddef>
#include <string>

namespace vtl {

inline constexpr std::size_t shownNameBytes = 1024;

std::string shownName(const std::string& name);

} // namespace vtl
