#pragma once
// The root dictionary of a package's "composition" file: its keys, and the reading of it into
// plain values without touching a document, so that a damaged or hostile archive changes nothing.
// Free functions and a plain struct the caller owns.

#include "model/CompositionMediaEntry.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class DocumentMediaManager;

namespace package {

inline constexpr const char* compositionFileName = "composition";
inline constexpr const char* mediaCleanFileName = "mediaClean";
inline constexpr const char* mediaFolderName = "media";
inline constexpr const char* speechFolderName = "GeneratedSpeech";
inline constexpr const char* iconFileName = "Icon.png";
inline constexpr const char* compositionExtension = ".vistrelcomposition";
inline constexpr const char* recordingTypeName = "vistrelRecord";

inline constexpr std::int32_t currentFormatVersion = 5;
// Versions from this one on are refused; below the legacy one the fix-ups run.
inline constexpr std::int32_t firstTooNewFormatVersion = 6;
inline constexpr std::int32_t firstCurrentFormatVersion = 4;
// "composition" files larger than this are refused rather than read.
inline constexpr std::uint64_t maximumArchiveBytes = std::uint64_t(512) << 20;
// Archives of more stored values than this are refused before they are read: reading one costs
// time and memory by the value (a keyframe is about fifteen), and a composition beyond it would
// hold the window for many seconds and take gigabytes.
inline constexpr std::uint64_t maximumArchiveValues = 2'000'000;
// Archives of more keyframes than this (or more triggered states) are refused before any is made:
// each costs the time and memory to build it and the timeline's marker for it, whether its stored
// values are its own or shared with other keyframes. This program writes each keyframe whole (at
// least about thirteen values), so its own files stay below it within the stored-value limit.
inline constexpr std::uint64_t maximumKeyframes = 150'000;
inline constexpr std::uint64_t maximumTriggeredStates = 150'000;

// Everything the root dictionary holds, read and checked.
struct RootValues {
    std::int32_t formatVersion = 0;
    std::shared_ptr<CompositionObjectsContainer> container;
    double timeScale = 0;
    MediaEntryList mediaEntries;
    std::shared_ptr<DocumentMediaManager> legacyMediaManager;
    std::optional<PlistDictionary> expandedCollapsedPropertyViewStates;
    std::optional<PlistDictionary> windowFrameDictionary;
    std::optional<std::string> identifier;
    std::shared_ptr<CompositionBaseObject> lastAddedShape;
    std::shared_ptr<CompositionBaseObject> lastAddedText;
    std::optional<std::map<std::string, std::string>> recentlyUsedVoices;
    std::optional<std::string> mostRecentLanguageName;
    std::optional<std::vector<double>> horizontalGuides;
    std::optional<std::vector<double>> verticalGuides;
    bool dontAskAboutEnlargingAgain = false;
    std::optional<double> pixelsPerSecond;
};

// TooLarge: the archive is sound but beyond what this program opens (too many values, a canvas
// larger than it draws). Interrupted: the process was asked to end while it read.
enum class ReadFault { Broken, FormatTooNew, OutOfMemory, TooLarge, Interrupted };
struct ReadFailure {
    ReadFault fault = ReadFault::Broken;
    std::string message;
};

// Reads the root dictionary. Fails (Broken) on a damaged archive, a root that is not a dictionary,
// a container of another class or none, a version that is not a number, or media entries of
// another class; (FormatTooNew) on a version from 6 on; (TooLarge) on more values than
// maximumArchiveValues, more keyframes than maximumKeyframes (or triggered states than
// maximumTriggeredStates), or a canvas that canvasSizeDrawable refuses. Values of other keys with
// the wrong type are left out.
std::variant<RootValues, ReadFailure> readRoot(std::span<const std::uint8_t> bytes);

// What readRoot refuses an archive for before decoding it (its size, stored values, keyframes and
// triggered states), for a writer to look at what it is about to write: the reason, in the words
// "it would hold ..." (TooLarge), or none when this program would open it. A damaged archive
// (which a writer never makes) is refused as Broken.
std::optional<ReadFailure> refusalForWriting(std::span<const std::uint8_t> bytes);

// What readRoot would refuse the archive of these values for (its stored values, keyframes and
// triggered states), counted before anything of it is made: the same encoding as archiveRoot's,
// numbered and not kept, at a fraction of its time and memory. The reason in the words "it would
// hold ..." (TooLarge), a failure to encode (Broken), Interrupted once `cancelled` answers true, or
// none when this program would open it. Its size in bytes is only known once it is written.
std::optional<ReadFailure> refusalBeforeWriting(const RootValues& values,
                                                const std::function<bool()>& cancelled = {});

// The refusal of a canvas that canvasSizeDrawable refuses; none for one it draws.
std::optional<ReadFailure> refusalForCanvas(Size canvas);

// The refusal of an archive that declares more than maximumArchiveValues values, from its first 8
// and last 32 bytes (so that a reader can look before reading the rest); none when it declares
// fewer or is not a binary archive.
inline constexpr std::size_t archiveHeadBytes = 8;
inline constexpr std::size_t archiveTrailerBytes = 32;
std::optional<ReadFailure> refusalForDeclaredValues(std::span<const std::uint8_t> head,
                                                    std::span<const std::uint8_t> trailer);

// The keyed archive of the root dictionary, keys in their stored order ("mediaManager" and
// "pixelsPerSecond" are only read). Fails when an object cannot be archived, as soon as the
// archive would hold more records than maximumArchiveValues (each a stored value of its own),
// before the rest is written, and soon after `cancelled` answers true.
Result<PlistBytes> archiveRoot(const RootValues& values, const std::function<bool()>& cancelled = {});

// Registers every class a composition archive may hold (once per process).
void registerDocumentClasses();

} // namespace package
} // namespace vtl
