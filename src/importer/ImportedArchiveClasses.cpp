// The decoding of the reduced reader's classes of the composition archive, and the registry that
// maps the archive's class names to them.
#include "importer/ImportedChapterMark.h"
#include "importer/ImportedClassRegistry.h"
#include "importer/ImportedGeneratedSpeech.h"
#include "importer/ImportedInertObject.h"
#include "importer/ImportedObjectsContainer.h"
#include "importer/ImportedSpeechObject.h"
#include "importer/ImportedTextObject.h"
#include "platform/foundation/KeyedArchiveFormat.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vtl {

namespace {

using ImportedFactory = std::function<std::shared_ptr<Archivable>(const std::string& className)>;

// The name is an argument of the call and not tied to T, so one factory serves a stored class and
// its later subclasses: an ImportedTextObject made for a subclass still reports the subclass's
// name from archivedClassName().
template <typename T> ImportedFactory importedFactoryOf() {
    return [](const std::string& className) { return std::make_shared<T>(className); };
}

// The classes that decode something, by stored name.
const std::map<std::string, ImportedFactory, std::less<>>& readingClasses() {
    // Built on the first call and shared by all registries after that. It is const, so the
    // iterators that addArchivedClass takes into it stay valid.
    static const std::map<std::string, ImportedFactory, std::less<>> classes = {
        {"CompositionObjectsContainer", importedFactoryOf<ImportedObjectsContainer>()},
        {"CompositionTextObject", importedFactoryOf<ImportedTextObject>()},
        {"CompositionGeneratedSpeechTrackObject", importedFactoryOf<ImportedSpeechObject>()},
        {"GeneratedSpeech", importedFactoryOf<ImportedGeneratedSpeech>()},
        {"CompositionChapterMark", importedFactoryOf<ImportedChapterMark>()},
    };
    return classes;
}

// The reduced reader's classes that decode nothing, with their bases.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> inertClasses = {{
    {"CompositionBaseObject", "NSObject"},
    {"CompositionImageObject", "CompositionBaseObject"},
    {"CompositionShapeObject", "CompositionBaseObject"},
    {"CompositionRectangularObject", "CompositionBaseObject"},
    {"CompositionAudioTrackObject", "CompositionBaseObject"},
    {"CompositionTransition", "CompositionBaseObject"},
    {"CompositionMovieTrackObject", "CompositionBaseObject"},
    {"CompositionSerializableObject", "NSObject"},
    {"DocumentMediaManager", "CompositionSerializableObject"},
    {"CompositionMediaEntry", "CompositionSerializableObject"},
    {"TextVisualization", "CompositionSerializableObject"},
    {"MouseVisualization", "CompositionSerializableObject"},
    {"CompositionObjectsContainerTrack", "CompositionSerializableObject"},
    {"CompositionTrackObject", "CompositionSerializableObject"},
    {"VistrelLanguage", "CompositionSerializableObject"},
    {"CompositionQTMovie", "CompositionSerializableObject"},
    {"CompositionEventTriggeredState", "CompositionSerializableObject"},
    {"CompositionAudioTrackMutePhase", "CompositionSerializableObject"},
    {"CompositionTrackTriggeredState", "CompositionSerializableObject"},
    {"CompositionMovieTrackState", "CompositionSerializableObject"},
    {"CompositionRectangularState", "CompositionSerializableObject"},
    {"CompositionShapeState", "CompositionSerializableObject"},
    {"CompositionDocument", "NSObject"},
}};

} // namespace

void ImportedTextObject::initWithCoder(KeyedUnarchiver& coder) {
    // A missing text becomes an empty one, and the container still lists it.
    text = coder.decodeStringForKey("text").value_or("");
}

void ImportedGeneratedSpeech::initWithCoder(KeyedUnarchiver& coder) {
    text = coder.decodeStringForKey("text").value_or("");
}

void ImportedSpeechObject::initWithCoder(KeyedUnarchiver& coder) {
    // Cleared before the early return below, so an object without the dictionary ends with no
    // texts, and decoding again does not append to the old ones.
    texts.clear();
    std::optional<ArchivedDictionary> speech = coder.decodeDictionaryForKey("key_speechGenerationInfo");
    if (!speech) return;
    // A dictionary has no order: its languages are taken in the order of their keys.
    std::vector<std::pair<std::string, std::string>> byLanguage;
    for (const auto& [language, value] : *speech) {
        // A value of another class gives null here and is skipped, as is a speech with an empty
        // text, so texts can be shorter than the dictionary.
        std::shared_ptr<ImportedGeneratedSpeech> generated = value.objectAs<ImportedGeneratedSpeech>();
        if (generated && !generated->text.empty()) byLanguage.emplace_back(language, generated->text);
    }
    // Pairs compare by key first and then by text, so the result does not depend on the stored
    // order: {"fr": "Salut", "de": "Hallo"} gives texts "Hallo", "Salut".
    std::sort(byLanguage.begin(), byLanguage.end());
    for (auto& [language, text] : byLanguage)
        texts.push_back(std::move(text));
}

void ImportedChapterMark::initWithCoder(KeyedUnarchiver& coder) {
    name = coder.decodeStringForKey("name").value_or("");
}

// Expects a newly made object: the lists are appended to and not cleared first. Each part is
// optional, and an absent key leaves its member empty.
void ImportedObjectsContainer::initWithCoder(KeyedUnarchiver& coder) {
    if (std::optional<ArchivedArray> objects = coder.decodeArrayForKey("objects")) {
        for (const ArchivedValue& item : *objects) {
            // Each list keeps the order of the objects, but how texts and speeches were
            // interleaved is lost. Text "A", a speech with "x" and "y", an image and text "B" give
            // texts "A", "B" and speechTexts "x", "y"; the image matches neither cast and adds
            // nothing.
            if (auto text = item.objectAs<ImportedTextObject>())
                texts.push_back(text->text);
            else if (auto speech = item.objectAs<ImportedSpeechObject>())
                speechTexts.insert(speechTexts.end(), speech->texts.begin(), speech->texts.end());
        }
    }
    // Stored as a set: the names keep the stored order.
    if (std::optional<ArchivedArray> marks = coder.decodeArrayForKey("key_chapterMarks")) {
        for (const ArchivedValue& item : *marks) {
            // A mark without a name adds an empty string, so the later names keep their position
            // among the marks.
            if (auto mark = item.objectAs<ImportedChapterMark>()) chapterNames.push_back(mark->name);
        }
    }
    if (std::optional<ArchivedDictionary> values = coder.decodeDictionaryForKey("key_metaData")) {
        for (const auto& [key, value] : *values) {
            if (const std::string* text = value.stringValue()) metaData[key] = *text;
        }
    }
}

ImportedClassRegistry::ImportedClassRegistry() {
    for (const auto& [name, factory] : readingClasses()) {
        // The map holds no bases, so they are chosen here; a new entry in readingClasses() gets
        // NSObject unless it is named in this test. CompositionBaseObject itself is registered
        // only by the second loop, after the classes that name it as their base.
        const std::string base =
            name == "CompositionTextObject" || name == "CompositionGeneratedSpeechTrackObject"
                ? "CompositionBaseObject"
                : "NSObject";
        registry_.registerClass(name, base, [factory = factory, name = name] { return factory(name); });
    }
    for (const auto& [name, base] : inertClasses) {
        // The closure outlives this loop, so it captures an owned string.
        std::string className(name);
        registry_.registerClass(className, std::string(base),
                                [className] { return std::make_shared<ImportedInertObject>(className); });
    }
}

void ImportedClassRegistry::addArchivedClass(const std::vector<std::string>& chain) {
    // The first registration of a name stands: meeting a class again, or one the constructor
    // registered, changes nothing.
    if (chain.empty() || registry_.contains(chain.front())) return;
    if (archive_format::builtinKind(chain.front()) != archive_format::BuiltinKind::None) return;
    const std::string& className = chain.front();
    // A later subclass of a class that is read is read as that class.
    for (const std::string& ancestor : chain) {
        // The chain runs from the class up to its root, so the first hit is the nearest class that
        // decodes something. Names in inertClasses do not end the search.
        auto reading = readingClasses().find(ancestor);
        if (reading != readingClasses().end()) {
            // The stored direct superclass stays the base even when the decoder comes from further
            // up: for the chain "B", "A", "CompositionTextObject", B is registered with base "A"
            // and made as an ImportedTextObject named "B".
            registry_.registerClass(className, chain.size() > 1 ? chain[1] : "NSObject",
                                    [factory = reading->second, className] { return factory(className); });
            return;
        }
    }
    // Reached when nothing in the chain is read, as for a subclass of CompositionImageObject: the
    // class is still registered, under its own name, but decodes nothing.
    registry_.registerClass(className, chain.size() > 1 ? chain[1] : "NSObject",
                            [className] { return std::make_shared<ImportedInertObject>(className); });
}

} // namespace vtl
