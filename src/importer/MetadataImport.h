#pragma once
// What the desktop-search importer reports of a file: for a composition package the texts of its
// text objects, its speech texts, its chapter names and its authorship; for a recording package
// its picture size and whole seconds of duration. Packages are untrusted: sizes are bounded,
// links leading out of the package are refused, and every text is valid UTF-8. Free functions;
// any thread, one file per call.

#include "platform/foundation/Result.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vtl {

namespace metadata_keys {
inline constexpr const char* texts = "com_morlune_vistrelcomposition_text";
inline constexpr const char* speech = "com_morlune_vistrelcomposition_speech";
inline constexpr const char* chapterMarks = "com_morlune_vistrelcomposition_chaptermark";
inline constexpr const char* authors = "kMDItemAuthors";
inline constexpr const char* copyright = "kMDItemCopyright";
inline constexpr const char* editors = "kMDItemEditors";
inline constexpr const char* pixelWidth = "kMDItemPixelWidth";
inline constexpr const char* pixelHeight = "kMDItemPixelHeight";
inline constexpr const char* durationSeconds = "kMDItemDurationSeconds";
} // namespace metadata_keys

inline constexpr std::string_view compositionContentType = "com.morlunesoftware.vistrelcomposition";
inline constexpr std::string_view recordingContentType = "com.morlunesoftware.vistrelrecord";

// "composition" files larger than this are not read.
inline constexpr std::uint64_t maximumImportedArchiveBytes = std::uint64_t(64) << 20;

using MetadataValue = std::variant<std::string, std::vector<std::string>, std::int64_t>;
using MetadataAttributes = std::map<std::string, MetadataValue>;

struct CompositionMetadata {
    std::vector<std::string> texts;
    std::vector<std::string> speechTexts;
    std::vector<std::string> chapterNames;
    std::string author, copyright, producer;
};
// Reads the package's "composition" file with the reduced reader.
Result<CompositionMetadata> readCompositionMetadata(const std::string& packagePath);
// The same from the file's bytes.
Result<CompositionMetadata> readCompositionArchiveMetadata(std::span<const std::uint8_t> bytes);

struct RecordingMetadata {
    std::int64_t widthPixels = 0;
    std::int64_t heightPixels = 0;
    std::int64_t durationSeconds = 0; // truncated
};
// The recording of the package, or else its "iOSDevice.mov".
Result<RecordingMetadata> readRecordingMetadata(const std::string& packagePath);

// Adds the file's attributes by its content type (matched in any case); false (nothing added) for
// another type or a package that cannot be read, which is logged.
bool importMetadata(std::string_view contentType, const std::string& path, MetadataAttributes& attributes);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text);

} // namespace vtl
