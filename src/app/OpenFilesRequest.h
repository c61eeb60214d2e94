#pragma once
// The `openFiles` call a second launch of the program makes on the first: the paths travel as a
// binary property list holding an array of absolute path strings. Reading checks what the bus
// brings (an array of strings, a bounded count, absolute paths of bounded length); whether each
// path is a package is checked when it is opened. Free functions.

#include "platform/foundation/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vtl {

inline constexpr std::size_t maximumOpenFilesCount = 256;
inline constexpr std::size_t maximumOpenFilesPathBytes = 4096;
// Bounds the call's argument before it is read.
inline constexpr std::size_t maximumOpenFilesRequestBytes = 2 * 1024 * 1024;

Result<std::vector<std::uint8_t>> openFilesRequest(const std::vector<std::string>& absolutePaths);
Result<std::vector<std::string>> pathsFromOpenFilesRequest(std::span<const std::uint8_t> bytes);

} // namespace vtl
