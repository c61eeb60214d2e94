#pragma once
// Copies one regular file into a new one, a step at a time, looking between the steps at the work
// stop of its thread (WorkStop::requestedHere): a copy of gigabytes stops within a moment of the
// request. A copy that is stopped or fails removes what it wrote, so the target is either whole
// or not there. Any thread; free function.

#include "platform/foundation/Result.h"

#include <filesystem>

namespace vtl {

// Copies the bytes and the permissions of the regular file `from` (links followed) into `to`,
// which must not exist. A fifo or device in its place is refused without blocking on it.
Status copyRegularFile(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace vtl
