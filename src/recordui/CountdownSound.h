#pragma once
// Which tick sound the countdown plays: the setting "countdownSoundNumber" picks the resource
// "CountdownSingleShort<n>.m4a"; 0 (or less) is silence. Stateless.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vtl {

inline constexpr const char* countdownSoundNumberKey = "countdownSoundNumber";

// The sound file for the number, or an empty path for silence. A number without its resource is
// silence too, logged once per call: a missing tick never holds up a recording.
std::filesystem::path countdownSoundPath(std::int64_t soundNumber);

// The numbers of the tick sounds that ship, in order, read from the resources in one pass; a
// number without its file is simply not offered, and nothing is logged.
std::vector<std::int64_t> shippedCountdownSounds();

} // namespace vtl
