/*
 * Turns a composition or recording package into search attributes. importMetadata picks the route
 * by content type and writes to the attribute map only once the package has been read. A
 * composition passes a path check and a bounded read, then a keyed unarchiver whose class registry
 * is first filled with the class chains the archive names; the decoded container hands over its
 * texts. A recording is opened as such, or else through the movie in its package. Failures travel
 * up as Result and are logged at the top.
 */
#include "importer/MetadataImport.h"

#include "importer/ImportedClassRegistry.h"
#include "importer/ImportedObjectsContainer.h"
#include "platform/foundation/FileHandle.h"
#include "platform/foundation/KeyedArchiveFormat.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListBinaryReader.h"
#include "platform/media/MediaAsset.h"
#include "tracks/reader/VistrelRecording.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace vtl {

namespace {

namespace importfs = std::filesystem;

constexpr std::string_view binaryPlistMagic = "bplist00";

// The file inside the package, refused when it is missing, no plain file or (through links)
// somewhere outside the package.
Result<std::string> fileInsidePackage(const std::string& packagePath, const char* name) {
    std::error_code error;
    const importfs::path package = importfs::canonical(packagePath, error);
    if (error) return fail("The package " + packagePath + " cannot be found.");
    const importfs::path file = importfs::canonical(package / name, error);
    if (error) return fail("The package " + packagePath + " has no \"" + name + "\".");
    // Compares whole components of two link-free paths, not characters: for the package /a/p, the
    // file /a/p/composition uses up all of the package's components and passes, while
    // /a/p2/composition stops at p against p2 and is refused.
    const auto [packageEnd, fileAt] = std::mismatch(package.begin(), package.end(), file.begin(), file.end());
    if (packageEnd != package.end())
        return fail("\"" + std::string(name) + "\" of " + packagePath + " leads out of the package.");
    if (!importfs::is_regular_file(file, error))
        return fail("\"" + std::string(name) + "\" of " + packagePath + " is no file.");
    return file.string();
}

// Every class chain an archive names, so that classes the reduced reader lacks are known to it
// before decoding starts.
void addArchivedClasses(std::span<const std::uint8_t> bytes, ImportedClassRegistry& classes) {
    auto addRecord = [&classes](const PropertyList& record, std::uint64_t uid) {
        if (!record.stringForKey("$classname")) return;
        if (Result<archive_format::ClassInfo> info = archive_format::readClassRecordValue(record, uid))
            classes.addArchivedClass(info->chain);
    };
    const bool binary = bytes.size() >= binaryPlistMagic.size() &&
                        std::equal(binaryPlistMagic.begin(), binaryPlistMagic.end(), bytes.begin());
    // The binary route walks references and builds only the class records as property lists, not
    // the whole object table. The early returns are silent because the caller hands the same bytes
    // to the unarchiver next and reports its status.
    if (binary) {
        Result<plist_detail::BinaryPropertyListReader> reader =
            plist_detail::BinaryPropertyListReader::open(bytes);
        if (!reader) return;
        const std::optional<std::uint64_t> objects =
            reader->dictionaryReference(reader->topObject(), "$objects");
        if (!objects) return;
        const std::optional<std::vector<std::uint64_t>> references = reader->arrayReferences(*objects);
        if (!references) return;
        // Two numberings are in use: uid is the position in "$objects", which the class record
        // parser takes, while object is the reader's own reference. If "$objects" lists references
        // 5 and 9, the second entry has uid 1 and object 9.
        for (std::size_t uid = 0; uid < references->size(); ++uid) {
            const std::uint64_t object = (*references)[uid];
            if (!reader->isDictionary(object) || !reader->dictionaryReference(object, "$classname")) continue;
            if (Result<PropertyList> record = reader->read(object)) addRecord(*record, uid);
        }
        return;
    }
    Result<PropertyList> archive = PropertyList::fromBytes(bytes);
    if (!archive) return;
    Result<archive_format::Layout> layout = archive_format::readLayout(*archive);
    if (!layout || !layout->objects) return;
    for (std::size_t uid = 0; uid < layout->objects->size(); ++uid)
        addRecord((*layout->objects)[uid], uid);
}

std::vector<std::string> validUtf8Texts(std::vector<std::string> texts) {
    for (std::string& text : texts)
        text = validUtf8(text);
    return texts;
}

// Cuts off the fraction, so 12.9 gives 12 and 0.8 gives 0; negative, infinite and NaN values give
// 0 too.
std::int64_t wholeNumber(double value) {
    if (!std::isfinite(value) || value <= 0) return 0;
    // The largest int64 has no exact double and rounds up to 2^63, so the test must be >=: every
    // double below that fits the cast, and 2^63 itself would overflow it.
    if (value >= double(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    // tolower takes an unsigned char value; passing a negative char would be undefined behaviour.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

} // namespace

// Copies each well-formed sequence whole and replaces anything else one byte at a time. The text
// can grow to three times its size, as one bad byte becomes the three bytes of U+FFFD.
std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        std::size_t length = 0;
        std::uint32_t minimum = 0;
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            minimum = 0x80;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            minimum = 0x800;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            minimum = 0x10000;
        }
        // Length is still 0 for a stray continuation byte and for 0xc0, 0xc1 and 0xf5 upwards,
        // which start no sequence. The size test keeps the loop below from reading past the end of
        // a text cut off in mid-sequence.
        bool valid = length > 0 && i + length <= size;
        // The mask keeps the payload bits of the lead: 0x1f, 0x0f or 0x07 for two, three or four
        // bytes. For C3 A9 the lead gives 3, and (3 << 6) | 0x29 gives 0xe9.
        std::uint32_t code = valid ? lead & (0xff >> (length + 1)) : 0;
        for (std::size_t k = 1; valid && k < length; ++k) {
            if ((bytes[i + k] & 0xc0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (bytes[i + k] & 0x3f);
        }
        // Rejects what the bit patterns alone let through: E0 80 80 decodes to 0, below its
        // minimum 0x800; ED A0 80 is the surrogate 0xd800; F4 90 80 80 is 0x110000, past the last
        // code point.
        valid = valid && code >= minimum && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Steps over the lead only, so a valid character right after it is kept: C3 41 becomes
            // U+FFFD and A.
            ++i;
        }
    }
    return out;
}

Result<CompositionMetadata> readCompositionMetadata(const std::string& packagePath) {
    Result<std::string> file = fileInsidePackage(packagePath, "composition");
    if (!file) return file.asFailure();
    Result<std::vector<std::uint8_t>> bytes = FileHandle::readWholeFile(*file, maximumImportedArchiveBytes);
    if (!bytes) return bytes.asFailure();
    return readCompositionArchiveMetadata(*bytes);
}

Result<CompositionMetadata> readCompositionArchiveMetadata(std::span<const std::uint8_t> bytes) {
    // Checked here as well, because a caller may pass bytes that did not come through the bounded
    // file read.
    if (bytes.size() > maximumImportedArchiveBytes) return fail("The archive is too large to be read.");
    ImportedClassRegistry classes;
    addArchivedClasses(bytes, classes);
    KeyedUnarchiver coder(classes.registry());
    if (Status opened = coder.open(bytes); !opened) return opened.asFailure();
    const ArchivedValue root = coder.decodeObjectForKey("root");
    // Comes before any use of root, so that a decoding error is reported as itself and not as a
    // root of the wrong type.
    if (Status decoded = coder.finishDecoding(); !decoded) return decoded.asFailure();
    if (!root.dictionaryValue()) return fail("The root of the archive is no dictionary.");
    const ArchivedValue* objects = root.get("objects");
    std::shared_ptr<ImportedObjectsContainer> container =
        objects ? objects->objectAs<ImportedObjectsContainer>() : nullptr;
    if (!container) return fail("The archive holds no objects container.");
    CompositionMetadata metadata;
    metadata.texts = validUtf8Texts(std::move(container->texts));
    metadata.speechTexts = validUtf8Texts(std::move(container->speechTexts));
    metadata.chapterNames = validUtf8Texts(std::move(container->chapterNames));
    // A missing key gives an empty string, which importMetadata then leaves out of the attributes.
    auto value = [&container](const char* key) {
        auto found = container->metaData.find(key);
        return found == container->metaData.end() ? std::string() : validUtf8(found->second);
    };
    metadata.author = value("author");
    metadata.copyright = value("copyright");
    metadata.producer = value("producer");
    return metadata;
}

// If the recording does not open, its reason is dropped and the movie is tried; the inner block
// ends the recording's lifetime before that.
Result<RecordingMetadata> readRecordingMetadata(const std::string& packagePath) {
    RecordingMetadata metadata;
    {
        VistrelRecording recording(packagePath);
        if (recording.open()) {
            // Clamped while still unsigned, since a value above INT64_MAX would not survive the
            // cast.
            metadata.widthPixels =
                static_cast<std::int64_t>(std::min<std::uint64_t>(recording.width(), INT64_MAX));
            metadata.heightPixels =
                static_cast<std::int64_t>(std::min<std::uint64_t>(recording.height(), INT64_MAX));
            metadata.durationSeconds = wholeNumber(recording.duration());
            return metadata;
        }
    }
    Result<std::string> movie = fileInsidePackage(packagePath, "iOSDevice.mov");
    if (!movie) return fail("The package " + packagePath + " holds no readable recording.");
    Result<std::shared_ptr<const MediaAsset>> asset = MediaAsset::open(*movie);
    if (!asset) return asset.asFailure();
    // The largest width and, separately, the largest height of its picture tracks.
    for (const MediaTrack& track : (*asset)->tracks()) {
        if (track.type != MediaType::Video) continue;
        // Both maxima start at 0: tracks of 1920x1080 and 1080x1920 give 1920x1920, and a movie
        // without picture tracks gives 0x0.
        metadata.widthPixels = std::max<std::int64_t>(metadata.widthPixels, track.widthPixels);
        metadata.heightPixels = std::max<std::int64_t>(metadata.heightPixels, track.heightPixels);
    }
    const MediaTime duration = (*asset)->duration();
    metadata.durationSeconds = duration.isValid() ? wholeNumber(duration.seconds()) : 0;
    return metadata;
}

bool importMetadata(std::string_view contentType, const std::string& path, MetadataAttributes& attributes) {
    const std::string type = lowerCase(contentType);
    if (type == compositionContentType) {
        Result<CompositionMetadata> composition = readCompositionMetadata(path);
        if (!composition) {
            logMessage("failed to read document " + path + " (" + composition.error() + ")");
            return false;
        }
        // The three lists are stored even when empty. The single values below are stored only when
        // they have text, so an entry the map already holds under such a key stays.
        attributes[metadata_keys::texts] = std::move(composition->texts);
        attributes[metadata_keys::speech] = std::move(composition->speechTexts);
        attributes[metadata_keys::chapterMarks] = std::move(composition->chapterNames);
        if (!composition->author.empty())
            attributes[metadata_keys::authors] = std::vector<std::string>{composition->author};
        if (!composition->copyright.empty()) attributes[metadata_keys::copyright] = composition->copyright;
        if (!composition->producer.empty())
            attributes[metadata_keys::editors] = std::vector<std::string>{composition->producer};
        return true;
    }
    if (type == recordingContentType) {
        Result<RecordingMetadata> recording = readRecordingMetadata(path);
        if (!recording) {
            logMessage("failed to read recording " + path + " (" + recording.error() + ")");
            return false;
        }
        attributes[metadata_keys::pixelWidth] = recording->widthPixels;
        attributes[metadata_keys::pixelHeight] = recording->heightPixels;
        attributes[metadata_keys::durationSeconds] = recording->durationSeconds;
        return true;
    }
    return false;
}

} // namespace vtl
