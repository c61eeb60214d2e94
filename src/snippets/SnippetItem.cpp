/*
 * Writes a catalog entry into a keyed archive and reads it back under the same keys. An empty
 * preview, an empty resource path and a mapping that was never made are left out when encoding,
 * and decoding takes their absence as that same empty or unset state.
 */
#include "snippets/SnippetItem.h"

#include "platform/foundation/KeyedArchiveRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace vtl {

SnippetItem::SnippetItem(std::string name, std::string identifier, PlistBytes imageData)
    : identifier_(std::move(identifier))
    , name_(std::move(name))
    , previewData_(std::move(imageData)) {}

// Asking is enough to make hasObjectResourceMapping() true and the key archived;
// objectResourceMapping() reads without that effect.
std::map<std::string, std::string>& SnippetItem::objectResourceMappingDictionary() {
    if (!objectResourceMapping_) objectResourceMapping_.emplace();
    return *objectResourceMapping_;
}

void SnippetItem::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeString("snippetIdentifier", identifier_);
    coder.encodeString("name", name_);
    if (!previewData_.empty()) coder.encodeObject("previewData", ArchivedValue(previewData_));
    if (!resourcePath_.empty()) coder.encodeString("resourcePath", resourcePath_);
    coder.encodeBool("isProtected", isProtected_);
    // A mapping that exists but is empty is still written, so it comes back as made, not as unset.
    if (objectResourceMapping_) {
        ArchivedDictionary mapping;
        for (const auto& [objectID, path] : *objectResourceMapping_)
            mapping.set(objectID, ArchivedValue(path));
        coder.encodeObject("objectResourceMappingDictionary", ArchivedValue(std::move(mapping)));
    }
}

void SnippetItem::initWithCoder(KeyedUnarchiver& coder) {
    identifier_ = coder.decodeStringForKey("snippetIdentifier").value_or("");
    name_ = coder.decodeStringForKey("name").value_or("");
    const ArchivedValue preview = coder.decodeObjectForKey("previewData");
    // Without stored data the member keeps its value, so decoding counts on a freshly made item.
    if (const PlistBytes* bytes = preview.dataValue()) previewData_ = *bytes;
    resourcePath_ = coder.decodeStringForKey("resourcePath").value_or("");
    isProtected_ = coder.decodeBoolForKey("isProtected");
    if (coder.containsValueForKey("objectResourceMappingDictionary")) {
        // The key's presence alone makes the mapping, even when no dictionary can be read from it.
        auto& mapping = objectResourceMappingDictionary();
        if (auto stored = coder.decodeDictionaryForKey("objectResourceMappingDictionary")) {
            // Entries that are not text name no file; they are left out.
            for (const auto& [objectID, value] : *stored)
                if (const std::string* path = value.stringValue()) mapping[objectID] = *path;
        }
    }
}

void registerSnippetClasses(ArchiveClassRegistry& registry) {
    // Must match the name archivedClassName() returns.
    registry.registerClass<SnippetItem>("SnippetItem");
}

} // namespace vtl
