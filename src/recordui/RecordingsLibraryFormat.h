#pragma once
// The recordings library's small rules, shared by the controller, the list and its popovers: the
// display texts of durations, picture sizes and byte counts, how many preview images a picture
// gets, which names count as recording packages, and which new names a recording may take. Free
// functions, safe from any thread.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace vtl {

// The movie a package keeps when it holds no screen recording of its own but a device's.
inline constexpr const char* deviceMovieName = "iOSDevice.mov";

// What a library item is to the lists: a recording package, a playable kind of movie, or neither.
enum class RecordingKind : int { Unplayable = -1, Movie = 0, Package = 1 };

// "HH:MM:SS" from whole seconds (truncated); hours are not wrapped. Negative or not finite: 0.
std::string recordingDisplayDuration(double seconds);
// "W x H" with both truncated.
std::string recordingDisplaySize(Size size);
// Decimal units: "0 bytes", "1 byte", "999 bytes", "12 KB", "12.3 MB", "1.2 GB".
std::string recordingDisplayByteCount(std::int64_t bytes);
// ceil(height / width × 4), at most 10, 3 when that is 0 (or the size is empty).
int recordingPreviewImageCount(Size size);

// Whether the path's extension names a recording package, in any case.
bool hasRecordingPackageExtension(const std::filesystem::path& path);

// Why a new name (without extension) cannot be taken; none when it can. `extension` is the item's
// own (with its dot), counted in the length of the final name.
enum class RecordingNameProblem { None, Empty, IllegalCharacters, TooLong };
RecordingNameProblem recordingNameProblem(const std::string& name, const std::string& extension);
// The localized sentence for a problem.
std::string recordingNameProblemText(RecordingNameProblem problem);

// The localized format with each "%@" filled in order.
std::string fillLocalizedFormat(const std::string& format, std::initializer_list<std::string> values);

} // namespace vtl
