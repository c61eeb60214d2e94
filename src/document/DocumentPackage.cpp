/*
 * Turns a composition's root values into keyed-archive bytes and back, and refuses archives beyond
 * the program's limits. Writing builds one root dictionary, which is either counted, to foresee a
 * refusal, or encoded; finished bytes can be checked again. Reading runs from cheap to costly:
 * byte size, the count in the trailer, opening, counting records by class, and then decoding and
 * picking out the root's keys. The archive classes must be registered in the shared registry
 * before a coder runs, so the entry points that use one see to that first. Long steps can be
 * interrupted or cancelled, and stretches that touch nothing but their own data run beside the
 * main thread.
 */
#include "document/DocumentPackage.h"

#include "model/CanvasLimits.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionModelArchiving.h"
#include "model/DocumentMediaManager.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/InterruptSignals.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TurnTakingThread.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"
#include "tracks/CompositionVistrelTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string_view>

namespace vtl::package {

namespace {

// A canvas guide as stored: its position, and the object it came from, which a stored guide never
// has.
class SnappingGuideRecord : public Archivable {
public:
    // A plain double that may hold anything the archive had; guidesFrom drops values that are not
    // finite after decoding.
    double position = 0;
    // Must stay equal to the name registerDocumentClasses registers, or stored guides would not
    // decode to this class.
    std::string archivedClassName() const override { return "SnappingGuide"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        // The cast gives the null a type, so that the overload for archivable objects is chosen
        // and the key is written with a nil object.
        coder.encodeObject("object", static_cast<const Archivable*>(nullptr));
        coder.encodeDouble("key_position", position);
    }
    // The "object" key is passed over: a guide is known here by its position alone.
    void initWithCoder(KeyedUnarchiver& coder) override {
        position = coder.decodeDoubleForKey("key_position");
    }
};

// Wraps each position in a record of its own, in the order given; no positions make an empty
// array, not a missing value. guidesFrom reads it back.
ArchivedValue guidesValue(const std::vector<double>& positions) {
    ArchivedArray items;
    items.reserve(positions.size());
    for (double position : positions) {
        auto guide = std::make_shared<SnappingGuideRecord>();
        guide->position = position;
        items.emplace_back(std::move(guide));
    }
    return ArchivedValue(std::move(items));
}

// None means there was no array at all, which callers can tell from an array without guides. Items
// may be guide records or bare numbers, and others are skipped: a record at 120, a number 40 and a
// string give 120 and 40.
std::optional<std::vector<double>> guidesFrom(const ArchivedValue* value) {
    if (!value || !value->arrayValue()) return std::nullopt;
    std::vector<double> positions;
    for (const ArchivedValue& item : *value->arrayValue()) {
        std::optional<double> position;
        if (auto guide = item.objectAs<SnappingGuideRecord>())
            position = guide->position;
        else
            position = item.numberValue();
        // A NaN or infinite position is left out without failing the read, since a guide is no
        // reason to refuse a composition.
        if (position && std::isfinite(*position)) positions.push_back(*position);
    }
    return positions;
}

// None when the value is missing or is not a dictionary. The result is a copy, because the
// converted list it is taken from ends with this function.
std::optional<PlistDictionary> plistDictionaryFrom(const ArchivedValue* value) {
    if (!value || !value->dictionaryValue()) return std::nullopt;
    PropertyList list = value->toPropertyList();
    if (const PlistDictionary* dictionary = list.dictionaryValue()) return *dictionary;
    return std::nullopt;
}

// The failure for an archive that is itself at fault; interruption, lack of memory, excess size
// and a newer format have faults of their own, so callers must rule those out first.
ReadFailure broken(std::string message) {
    return {ReadFault::Broken, std::move(message)};
}

// 1234567 → "1,234,567".
std::string groupedDigits(std::uint64_t value) {
    // Commas go in from the right, so the places still to come are not shifted: "1234567" becomes
    // "1234,567" at i = 7 and "1,234,567" at i = 4. The loop ends at i = 3 or below, so "123456"
    // gets no leading comma.
    std::string digits = std::to_string(value);
    for (std::size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

// Up to ten significant digits without trailing zeros: 1920 prints as "1920" and 1920.5 as
// "1920.5".
std::string sideText(double side) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", side);
    return text;
}

// Declared ahead because readRoot calls it, while its definition comes in the second unnamed
// namespace below; both blocks are the same namespace.
std::variant<RootValues, ReadFailure> readRootValues(std::span<const std::uint8_t> bytes);

// "it holds 2,040,301 stored values, more than the 2,000,000 this program opens", with the verb
// of a file read ("holds") or about to be written ("would hold").
ReadFailure tooMany(std::string_view verb, std::uint64_t count, std::string_view what, std::uint64_t limit) {
    return ReadFailure{ReadFault::TooLarge, "it " + std::string(verb) + " " + groupedDigits(count) + " " +
                                                std::string(what) + ", more than the " +
                                                groupedDigits(limit) + " this program opens"};
}

constexpr std::string_view holds = "holds";
constexpr std::string_view wouldHold = "would hold";

// Reads the declared count without parsing the archive. None does not mean the archive is sound:
// pieces of the wrong size or another signature also give none, and are left for the coder to
// judge.
std::optional<ReadFailure> declaredValuesRefusal(std::span<const std::uint8_t> head,
                                                 std::span<const std::uint8_t> trailer,
                                                 std::string_view verb) {
    // The sizes are tested before the memcmp and before the trailer is indexed, which both rely on
    // them.
    if (head.size() != archiveHeadBytes || trailer.size() != archiveTrailerBytes ||
        std::memcmp(head.data(), "bplist00", archiveHeadBytes) != 0)
        return std::nullopt;
    // The trailer's second eight bytes: the count of objects, big-endian.
    std::uint64_t count = 0;
    // Each byte shifts the earlier ones up by eight bits: 00 00 00 00 00 1E 84 81 gives 2,000,001.
    // Eight bytes fill the 64-bit count exactly, so nothing is shifted out.
    for (std::size_t i = 8; i < 16; ++i)
        count = (count << 8) | trailer[i];
    if (count <= maximumArchiveValues) return std::nullopt;
    return tooMany(verb, count, "stored values", maximumArchiveValues);
}

// The keyframes and triggered states among records counted by class.
std::optional<ReadFailure> recordCountRefusal(const std::map<std::string, std::uint64_t, std::less<>>& counts,
                                              std::string_view verb) {
    // The classes must be registered by now, as ancestry is looked up by name in the shared
    // registry.
    const ArchiveClassRegistry& registry = ArchiveClassRegistry::shared();
    std::uint64_t keyframes = 0, triggeredStates = 0;
    for (const auto& [name, count] : counts) {
        // Limits apply to whole families: records of each class derived from a base are added
        // together, so many kinds of keyframe, each below the limit, can still exceed it jointly.
        const std::vector<std::string> chain = registry.classChain(name);
        auto derivesFrom = [&chain](std::string_view base) {
            return std::find(chain.begin(), chain.end(), base) != chain.end();
        };
        // A class found to derive from the first base is not tested against the second, so a
        // record adds to one total at most.
        if (derivesFrom("CompositionBaseState"))
            keyframes += count;
        else if (derivesFrom("CompositionBaseTriggeredState"))
            triggeredStates += count;
    }
    // Keyframes are judged first: when both totals are too high, the message speaks of keyframes.
    if (keyframes > maximumKeyframes) return tooMany(verb, keyframes, "keyframes", maximumKeyframes);
    if (triggeredStates > maximumTriggeredStates)
        return tooMany(verb, triggeredStates, "triggered states", maximumTriggeredStates);
    return std::nullopt;
}

// The keyframes and triggered states decoding would make, counted from the archive's records
// before any is made. None also when the count stops (the coder then holds why).
std::optional<ReadFailure> objectCountRefusal(KeyedUnarchiver& coder, std::string_view verb) {
    // A failed count is not a refusal here; readRootValuesWith asks the coder about it right
    // afterwards through failed().
    Result<std::map<std::string, std::uint64_t, std::less<>>> counts = coder.countObjectsByClass();
    if (!counts) return std::nullopt;
    return recordCountRefusal(counts.value(), verb);
}

// The root dictionary as archiveRoot writes it.
ArchivedDictionary rootDictionary(const RootValues& values) {
    // The keys must match those readRootValuesWith looks up. Counting and encoding both start from
    // this dictionary, so a key added here is seen by both.
    ArchivedDictionary root;
    root.set("objects", ArchivedValue(values.container));
    root.set("timeScale", ArchivedValue(values.timeScale));
    root.set("mediaEntries", ArchivedValue::array(values.mediaEntries));
    // An absent value is stored as an empty dictionary, so the key is present in what is written;
    // the window frame and the guides below are treated the same way.
    root.set("expandedCollapsedPropertyViewStates",
             ArchivedValue::fromPropertyList(
                 PropertyList(values.expandedCollapsedPropertyViewStates.value_or(PlistDictionary()))));
    // The current version is written whatever formatVersion the values were read with, so saving
    // an older composition brings its number up to date.
    root.set("VistrelDocumentFormatVersion", ArchivedValue(currentFormatVersion));
    root.set("windowFrameDictionary", ArchivedValue::fromPropertyList(PropertyList(
                                          values.windowFrameDictionary.value_or(PlistDictionary()))));
    // From here to the language name, an absent value leaves its key out altogether, and reading
    // then finds none again.
    if (values.identifier) root.set("key_documentIdentifier", ArchivedValue(*values.identifier));
    if (values.lastAddedShape) root.set("lastAddedShape", ArchivedValue(values.lastAddedShape));
    if (values.lastAddedText) root.set("lastAddedText", ArchivedValue(values.lastAddedText));
    if (values.recentlyUsedVoices) {
        ArchivedDictionary voices;
        for (const auto& [language, voice] : *values.recentlyUsedVoices)
            voices.set(language, ArchivedValue(voice));
        root.set("recentlyUsedVoices", ArchivedValue(std::move(voices)));
    }
    if (values.mostRecentLanguageName)
        root.set("mostRecentLanguageName", ArchivedValue(*values.mostRecentLanguageName));
    root.set("horizontalGuides", guidesValue(values.horizontalGuides.value_or(std::vector<double>())));
    root.set("verticalGuides", guidesValue(values.verticalGuides.value_or(std::vector<double>())));
    root.set("document_dontAskAboutEnlargingAgain", ArchivedValue(values.dontAskAboutEnlargingAgain));
    return root;
}

// Shared by the coders and refusalBeforeWriting's own answer, so a cancelled count and a cancelled
// encoding give the same words.
constexpr const char* cancelledMessage = "the save was cancelled";

} // namespace

// Safe to call repeatedly and from several threads: the registration is the initializer of a
// function-local static, which runs once while other callers wait for it.
void registerDocumentClasses() {
    static const bool registered = [] {
        ArchiveClassRegistry& registry = ArchiveClassRegistry::shared();
        registerCompositionModelClasses(registry);
        registerVisualObjectClasses(registry);
        CompositionVistrelTrack::registerClasses(registry);
        CompositionMovieTrackObject::registerClasses(registry);
        CompositionAudioTrackObject::registerClasses(registry);
        CompositionGeneratedSpeechTrackObject::registerClasses(registry);
        registry.registerClass<SnappingGuideRecord>("SnappingGuide");
        return true;
    }();
    (void)registered;
}

// Encodes in two stages: first the root and the objects it leads to are packed, then
// finishEncoding makes the bytes. A failure, whether from the record limit, cancellation or
// encoding, comes back in the result. An empty `cancelled` means the work cannot be cancelled.
Result<PlistBytes> archiveRoot(const RootValues& values, const std::function<bool()>& cancelled) {
    registerDocumentClasses();
    KeyedArchiver coder;
    // Records are values of their own in the file: beyond the limit it could not be opened, and
    // the rest need not be written to know it.
    coder.setRecordLimit(maximumArchiveValues, "it would hold more than the " +
                                                   groupedDigits(maximumArchiveValues) +
                                                   " stored values this program opens");
    if (cancelled) coder.setCancellation(cancelled, cancelledMessage);
    // This walks the live model objects, so it has to come before the stretch beside the main
    // thread begins.
    coder.encodeObject(KeyedArchiver::rootKey, ArchivedValue(rootDictionary(values)));
    // From here on the coder reads only what it has packed: beside the main thread where the save
    // takes turns with it.
    TurnTakingThread::OwnDataStretch ownData;
    // The result is made before the locals go. The stretch, declared last, ends first, so the
    // coder and what it refers to are let go of in the save's own turn again.
    return coder.finishEncoding();
}

// Runs the encoding with a coder that counts, so a composition that could not be opened again is
// refused before its archive is made. The byte size is not judged here; refusalForWriting tests
// that on finished bytes.
std::optional<ReadFailure> refusalBeforeWriting(const RootValues& values,
                                                const std::function<bool()>& cancelled) {
    registerDocumentClasses();
    KeyedArchiver coder(ArchivePurpose::Count);
    if (cancelled) coder.setCancellation(cancelled, cancelledMessage);
    coder.encodeObject(KeyedArchiver::rootKey, ArchivedValue(rootDictionary(values)));
    Result<ArchiveCount> counted = coder.finishCounting();
    if (!counted) {
        // A failed count does not say whether it was cancelled, so the callback is asked again;
        // otherwise a cancelled save would be reported as broken. It is tested for emptiness
        // first, because calling an empty std::function throws.
        if (cancelled && cancelled()) return ReadFailure{ReadFault::Interrupted, cancelledMessage};
        return broken(counted.error());
    }
    // The total of stored values is judged before the counts by class, as it is when reading.
    if (counted->storedValues > maximumArchiveValues)
        return tooMany(wouldHold, counted->storedValues, "stored values", maximumArchiveValues);
    return recordCountRefusal(counted->recordsByClass, wouldHold);
}

// Needs just the two ends of a file, so a caller can ask before reading the rest. Both spans must
// have their exact sizes, or no refusal is given.
std::optional<ReadFailure> refusalForDeclaredValues(std::span<const std::uint8_t> head,
                                                    std::span<const std::uint8_t> trailer) {
    return declaredValuesRefusal(head, trailer, holds);
}

// Puts finished bytes through the size and count limits, cheapest first, with messages in the
// "would hold" form. The archive is opened and its records counted, but no objects are decoded
// from it.
std::optional<ReadFailure> refusalForWriting(std::span<const std::uint8_t> bytes) {
    registerDocumentClasses();
    if (bytes.size() > maximumArchiveBytes)
        return tooMany(wouldHold, bytes.size(), "bytes", maximumArchiveBytes);
    // Taking the first or last bytes of a shorter span would be undefined; a short archive goes on
    // to open() instead.
    if (bytes.size() >= archiveHeadBytes + archiveTrailerBytes) {
        if (std::optional<ReadFailure> refused = declaredValuesRefusal(
                bytes.first(archiveHeadBytes), bytes.last(archiveTrailerBytes), wouldHold))
            return refused;
    }
    KeyedUnarchiver coder;
    if (Status opened = coder.open(bytes); !opened) return broken(opened.error());
    return objectCountRefusal(coder, wouldHold);
}

// The message gives both limits, because a canvas can be within the side limit and still have too
// many pixels in all.
std::optional<ReadFailure> refusalForCanvas(Size canvas) {
    if (canvasSizeDrawable(canvas)) return std::nullopt;
    return ReadFailure{ReadFault::TooLarge,
                       "its canvas of " + sideText(canvas.width) + " × " + sideText(canvas.height) +
                           " pixels is larger than this program draws (at most " +
                           sideText(maximumCanvasSidePixels) + " pixels on a side and " +
                           groupedDigits(std::uint64_t(maximumCanvasPixels)) + " pixels in all)"};
}

std::variant<RootValues, ReadFailure> readRoot(std::span<const std::uint8_t> bytes) {
    // An archive within the size limit can still hold more than the memory there is: that is a
    // failure to read it like any other.
    try {
        // Memory can run out at any depth below; the coder and the scopes are released by their
        // destructors as the exception passes, so the catch has nothing to clean up.
        return readRootValues(bytes);
    } catch (const std::bad_alloc&) {
        return ReadFailure{ReadFault::OutOfMemory, "there is not enough memory to open it"};
    }
}

namespace {

// A composition can take seconds to check and decode: a signal to end stops it.
struct InterruptibleScope {
    // Tied to a scope so that each early return, and an exception too, ends the interruptible
    // stretch.
    InterruptibleScope() { interrupts::beginInterruptibleReading(); }
    ~InterruptibleScope() { interrupts::endInterruptibleReading(); }
    // A copy would call the end a second time for a single begin.
    InterruptibleScope(const InterruptibleScope&) = delete;
    InterruptibleScope& operator=(const InterruptibleScope&) = delete;
};

// The coder belongs to the caller, which decides when the decoded objects are released. Limits
// come first, then opening and counting, then decoding; the root's own keys are read last. A
// missing container, an unusable version or a wrong media entry fails the read, while most other
// odd values fall back to none or a default.
std::variant<RootValues, ReadFailure> readRootValuesWith(KeyedUnarchiver& coder,
                                                         std::span<const std::uint8_t> bytes) {
    registerDocumentClasses();
    if (bytes.size() > maximumArchiveBytes) return broken("the composition file is too large");
    if (bytes.size() >= archiveHeadBytes + archiveTrailerBytes) {
        if (std::optional<ReadFailure> refused =
                refusalForDeclaredValues(bytes.first(archiveHeadBytes), bytes.last(archiveTrailerBytes)))
            return *refused;
    }
    InterruptibleScope interruptible;
    {
        // Checking the bytes and counting what they would make touches nothing but them: a read
        // taking turns with the main thread does it beside the main thread.
        TurnTakingThread::OwnDataStretch ownData;
        // An interrupted open also reports failure, so the signal is asked about first; otherwise
        // a sound file would be called broken.
        if (Status opened = coder.open(bytes); !opened) {
            if (interrupts::readingInterrupted())
                return ReadFailure{ReadFault::Interrupted, "the reading was interrupted"};
            return broken(opened.error());
        }
        // What the archive would make is counted before any of it is made.
        if (std::optional<ReadFailure> refused = objectCountRefusal(coder, holds)) return *refused;
    }
    // Catches a count that stopped early, which objectCountRefusal passes over as no refusal.
    if (coder.failed()) {
        if (interrupts::readingInterrupted())
            return ReadFailure{ReadFault::Interrupted, "the reading was interrupted"};
        return broken(coder.error());
    }
    std::optional<ArchivedDictionary> root = coder.decodeDictionaryForKey(KeyedArchiver::rootKey);
    // Checked before the missing root, so that a decoding error is reported with its own reason
    // and not as an absent dictionary.
    if (Status decoded = coder.finishDecoding(); !decoded) {
        // The decoder stops when the process is asked to end: the archive is not at fault.
        if (interrupts::readingInterrupted())
            return ReadFailure{ReadFault::Interrupted, "the reading was interrupted"};
        return broken(decoded.error());
    }
    if (!root) return broken("the composition file holds no root dictionary");

    RootValues values;
    // Without the key, formatVersion keeps its default and reading goes on.
    if (const ArchivedValue* version = root->find("VistrelDocumentFormatVersion")) {
        const std::optional<double> number = version->numberValue();
        if (!number || !std::isfinite(*number)) return broken("the format version is not a number");
        // Compared as a double before the conversion, so a huge number is refused here and never
        // reaches the cast.
        if (*number >= firstTooNewFormatVersion)
            return ReadFailure{ReadFault::FormatTooNew, "the composition was saved in a newer format"};
        // Negative versions become 0 and fractions are cut off: -3 gives 0 and 2.7 gives 2.
        values.formatVersion = *number < 0 ? 0 : static_cast<std::int32_t>(*number);
    }
    const ArchivedValue* objects = root->find("objects");
    // A missing key and an object of another class both end as null, and so as the same failure.
    values.container = objects ? objects->objectAs<CompositionObjectsContainer>() : nullptr;
    if (!values.container) return broken("the composition file holds no objects container");
    if (std::optional<ReadFailure> refused = refusalForCanvas(values.container->canvasSize()))
        return *refused;

    // Missing, not a number, NaN and infinite all give none, so each caller names its own
    // fallback.
    auto number = [&](const char* key) -> std::optional<double> {
        const ArchivedValue* value = root->find(key);
        std::optional<double> n = value ? value->numberValue() : std::nullopt;
        if (n && !std::isfinite(*n)) n.reset();
        return n;
    };
    auto string = [&](const char* key) -> std::optional<std::string> {
        const ArchivedValue* value = root->find(key);
        if (value && value->stringValue()) return *value->stringValue();
        return std::nullopt;
    };
    values.timeScale = number("timeScale").value_or(0.0);
    if (const ArchivedValue* entries = root->find("mediaEntries"); entries && entries->arrayValue()) {
        // Nil items are skipped, but an item of another class fails the whole read, so a media
        // entry is not dropped unnoticed.
        for (const ArchivedValue& item : *entries->arrayValue()) {
            if (item.isNil()) continue;
            auto entry = item.objectAs<CompositionMediaEntry>();
            if (!entry) return broken("a media entry is of another class");
            values.mediaEntries.push_back(std::move(entry));
        }
    }
    // Kept apart from mediaEntries for the caller to deal with; rootDictionary does not write this
    // key.
    if (const ArchivedValue* manager = root->find("mediaManager"))
        values.legacyMediaManager = manager->objectAs<DocumentMediaManager>();
    values.expandedCollapsedPropertyViewStates =
        plistDictionaryFrom(root->find("expandedCollapsedPropertyViewStates"));
    values.windowFrameDictionary = plistDictionaryFrom(root->find("windowFrameDictionary"));
    values.identifier = string("key_documentIdentifier");
    if (const ArchivedValue* shape = root->find("lastAddedShape"))
        values.lastAddedShape = shape->objectAs<CompositionBaseObject>();
    if (const ArchivedValue* text = root->find("lastAddedText"))
        values.lastAddedText = text->objectAs<CompositionBaseObject>();
    // Entries whose voice is not a string are left out one by one. Without a dictionary the value
    // stays none, distinct from an empty map.
    if (const ArchivedValue* voices = root->find("recentlyUsedVoices"); voices && voices->dictionaryValue()) {
        std::map<std::string, std::string> read;
        for (const auto& [language, voice] : *voices->dictionaryValue())
            if (voice.stringValue()) read[language] = *voice.stringValue();
        values.recentlyUsedVoices = std::move(read);
    }
    values.mostRecentLanguageName = string("mostRecentLanguageName");
    values.horizontalGuides = guidesFrom(root->find("horizontalGuides"));
    values.verticalGuides = guidesFrom(root->find("verticalGuides"));
    values.dontAskAboutEnlargingAgain = number("document_dontAskAboutEnlargingAgain").value_or(0) != 0;
    // Zero or a negative scale counts as not stored. rootDictionary does not write this key, so it
    // comes only from archives that already carry it.
    if (std::optional<double> pps = number("pixelsPerSecond"); pps && *pps > 0) values.pixelsPerSecond = pps;
    return values;
}

std::variant<RootValues, ReadFailure> readRootValues(std::span<const std::uint8_t> bytes) {
    // Held by pointer so that it can be destroyed at a chosen point below and not at the closing
    // brace.
    auto coder = std::make_unique<KeyedUnarchiver>();
    std::variant<RootValues, ReadFailure> read = readRootValuesWith(*coder, bytes);
    // Tens of thousands of objects made take a while to let go of: the objects, which the main
    // thread may come to reach, in turns; then the rest, the archive's own values, beside it.
    {
        // The scope inside readRootValuesWith ended with its return, so releasing the objects
        // needs one of its own.
        InterruptibleScope interruptible;
        coder->releaseMadeObjects();
    }
    TurnTakingThread::OwnDataStretch ownData;
    // The result must own what it keeps, since the coder is gone before it is returned. The
    // objects have to be released before this, or they would be let go of beside the main thread.
    coder.reset();
    return read;
}

} // namespace

} // namespace vtl::package
