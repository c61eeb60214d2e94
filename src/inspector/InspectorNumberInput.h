#pragma once
// Reading a number the user typed into an inspector field: plain decimal text, surrounding
// spaces allowed; anything else (empty, words, trailing junk, NaN, infinities) is refused so the
// field shows the model's value again and nothing changes.

#include <optional>
#include <string_view>

namespace vtl {

std::optional<double> parseInspectorNumber(std::string_view text);

} // namespace vtl
