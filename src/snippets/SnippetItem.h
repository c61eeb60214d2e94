#pragma once
// One entry of the snippet catalog: a built-in snippet (protected, no data of its own) or one the
// user made (its objects, preview and media copies live in files named by its identifier). Kept
// in the "Snippets" keyed archive under the class name "SnippetItem". Owned by the catalog;
// main thread only.

#include "platform/foundation/KeyedArchivable.h"
#include "platform/foundation/PropertyList.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vtl {

class ArchiveClassRegistry;

class SnippetItem : public Archivable {
public:
    // The name as it shows: a built-in's localized name, or the name the user gave.
    SnippetItem(std::string name, std::string identifier, PlistBytes imageData);
    // For decoding.
    SnippetItem() = default;

    const std::string& identifier() const { return identifier_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // The stored preview picture (PNG when written here; PNG or TIFF when read); empty for built-ins.
    const PlistBytes& previewData() const { return previewData_; }
    const std::string& resourcePath() const { return resourcePath_; }
    void setResourcePath(std::string path) { resourcePath_ = std::move(path); }
    bool isProtected() const { return isProtected_; }
    void setIsProtected(bool isProtected) { isProtected_ = isProtected; }
    // Source object uniqueID → path of its media copy; made empty on first request, so callers may
    // always add to it, and archived once it exists.
    std::map<std::string, std::string>& objectResourceMappingDictionary();
    bool hasObjectResourceMapping() const { return objectResourceMapping_.has_value(); }
    // The mapping as it is, empty when it was never made.
    std::map<std::string, std::string> objectResourceMapping() const {
        return objectResourceMapping_.value_or(std::map<std::string, std::string>{});
    }

    std::string archivedClassName() const override { return "SnippetItem"; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    std::string identifier_;
    std::string name_;
    PlistBytes previewData_;
    std::string resourcePath_;
    bool isProtected_ = false;
    std::optional<std::map<std::string, std::string>> objectResourceMapping_;
};

// Registers "SnippetItem" with the registry.
void registerSnippetClasses(ArchiveClassRegistry& registry);

} // namespace vtl
