#pragma once
// The audio effects popover's list: one effect dictionary for each of the built-in effect units, in
// their order, named from the string table "AudioFilterNames". Free function; main thread.

#include "platform/foundation/PropertyList.h"

#include <vector>

namespace vtl {

inline constexpr const char* audioFilterNamesTable = "AudioFilterNames";

// {"filter", "AudioUnitType" 'aufx', "displayName", "name", "audio" YES} for each unit.
std::vector<PlistDictionary> audioEffectEntries();

} // namespace vtl
