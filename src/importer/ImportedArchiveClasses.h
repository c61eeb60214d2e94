#pragma once
// The reduced reader's classes of the composition archive: only what the importer reports is
// decoded (texts, speech texts, chapter names, metadata); every other class, known or not, is an
// object that decodes nothing. The objects keep plain values, never references to other
// objects, so a hostile archive's cycles cannot keep anything alive. Made by the unarchiver.

#include "platform/foundation/KeyedArchivable.h"
#include "platform/foundation/KeyedArchiveRegistry.h"

#include <map>
#include <string>
#include <vector>

namespace vtl {

// Any class the importer does not read: decodes nothing.
class ImportedInertObject : public Archivable {
public:
    explicit ImportedInertObject(std::string className = "NSObject")
        : className_(std::move(className)) {}
    std::string archivedClassName() const override { return className_; }
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver&) override {}

private:
    std::string className_;
};

class ImportedTextObject : public ImportedInertObject {
public:
    using ImportedInertObject::ImportedInertObject;
    void initWithCoder(KeyedUnarchiver& coder) override;
    std::string text;
};

class ImportedGeneratedSpeech : public ImportedInertObject {
public:
    using ImportedInertObject::ImportedInertObject;
    void initWithCoder(KeyedUnarchiver& coder) override;
    std::string text;
};

class ImportedSpeechObject : public ImportedInertObject {
public:
    using ImportedInertObject::ImportedInertObject;
    void initWithCoder(KeyedUnarchiver& coder) override;
    // The non-empty texts, ordered by their language key.
    std::vector<std::string> texts;
};

class ImportedChapterMark : public ImportedInertObject {
public:
    using ImportedInertObject::ImportedInertObject;
    void initWithCoder(KeyedUnarchiver& coder) override;
    std::string name;
};

class ImportedObjectsContainer : public ImportedInertObject {
public:
    using ImportedInertObject::ImportedInertObject;
    void initWithCoder(KeyedUnarchiver& coder) override;
    std::vector<std::string> texts;
    std::vector<std::string> speechTexts;
    std::vector<std::string> chapterNames;
    std::map<std::string, std::string> metaData; // string values only
};

// A registry for one archive: the reduced classes, and every other class the archive names
// mapped to the nearest reduced class in its stored chain (or to an inert object).
class ImportedClassRegistry {
public:
    ImportedClassRegistry();
    // Adds a class met in an archive; `chain` is the class and its stored superclasses.
    void addArchivedClass(const std::vector<std::string>& chain);
    const ArchiveClassRegistry& registry() const { return registry_; }

private:
    ArchiveClassRegistry registry_;
};

} // namespace vtl
