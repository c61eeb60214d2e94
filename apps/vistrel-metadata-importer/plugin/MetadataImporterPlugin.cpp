/*
 * Implements the importer's reference-counted instances and carries a file's metadata into the
 * host's dictionary. The factory accepts one type UUID and allocates an instance with its own
 * interface table; a query for the importer interface adds a reference and fills in the table's
 * import entry. An import then runs from that entry through GetMetadataForURL to
 * vtl::importMetadata, and setAttribute stores each value found. Release frees the instance and
 * its table when the count reaches zero.
 */
#include "MetadataImporterPlugin.h"

#include "importer/MetadataImport.h"
#include "platform/plugin/PluginAttributes.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

namespace {

bool sameUUID(const MetadataImporterUUIDBytes& a, const char* text) {
    MetadataImporterUUIDBytes b{};
    // Comparing bytes makes letter case and hyphens irrelevant. The parser may stop with b half
    // filled, so its answer is tested before the bytes are compared.
    return MetadataImporterUUIDFromString(text, &b) && std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

void setAttribute(MetadataImporterAttributes attributes, const std::string& key,
                  const vtl::MetadataValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The stored alternative picks the setter at compile time. The last branch takes
            // whatever is neither a string nor an integer, so a new alternative in MetadataValue
            // would end up at setStrings.
            if constexpr (std::is_same_v<T, std::string>)
                vtl::plugin_attributes::setString(attributes, key, v);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                vtl::plugin_attributes::setInteger(attributes, key, v);
            else
                vtl::plugin_attributes::setStrings(attributes, key, v);
        },
        value);
}

MetadataImporterPluginType* asInstance(void* instance) {
    return static_cast<MetadataImporterPluginType*>(instance);
}

// The entries are matched by position and must follow the field order of the struct: reserved,
// query, AddRef, Release, import. The import entry starts as null.
const MetadataImporterInterfaceTable importerInterfaceTemplate = {
    nullptr, MetadataImporterQueryInterface, MetadataImporterPluginAddRef, MetadataImporterPluginRelease,
    nullptr,
};

} // namespace

extern "C" {

void* MetadataImporterPluginFactory(void*, const char* typeID) {
    MetadataImporterUUIDBytes type{};
    // A null typeID is refused here as well, since the parser answers false for it.
    if (!MetadataImporterUUIDFromString(typeID, &type) || !sameUUID(type, VISTREL_IMPORTER_TYPE_ID))
        return nullptr;
    MetadataImporterUUIDBytes factory{};
    MetadataImporterUUIDFromString(VISTREL_IMPORTER_FACTORY_ID, &factory);
    return AllocMetadataImporterPluginType(&factory);
}

MetadataImporterPluginType* AllocMetadataImporterPluginType(const MetadataImporterUUIDBytes* factoryID) {
    // Both blocks come from malloc and must go back through free. No constructor runs, so every
    // field has to be set by hand below.
    auto* instance =
        static_cast<MetadataImporterPluginType*>(std::malloc(sizeof(MetadataImporterPluginType)));
    if (!instance) return nullptr;
    auto* table =
        static_cast<MetadataImporterInterfaceTable*>(std::malloc(sizeof(MetadataImporterInterfaceTable)));
    if (!table) {
        std::free(instance);
        return nullptr;
    }
    *table = importerInterfaceTemplate;
    // Each instance gets a copy because the query writes into the table; the shared template stays
    // constant.
    instance->conduitInterface = table;
    instance->hasFactoryID = factoryID != nullptr;
    instance->factoryID = factoryID ? *factoryID : MetadataImporterUUIDBytes{};
    instance->refCount = 1;
    return instance;
}

// Frees without looking at the count, so holders of references must go through Release instead.
void DeallocMetadataImporterPluginType(MetadataImporterPluginType* instance) {
    if (!instance) return;
    std::free(instance->conduitInterface);
    std::free(instance);
}

int32_t MetadataImporterQueryInterface(void* instance, MetadataImporterUUIDBytes interfaceID, void** out) {
    if (!out) return VISTREL_IMPORTER_E_NOINTERFACE;
    MetadataImporterPluginType* plugin = asInstance(instance);
    if (plugin && sameUUID(interfaceID, VISTREL_IMPORTER_INTERFACE_ID)) {
        MetadataImporterPluginAddRef(plugin);
        // The interface pointer is the instance itself, so anyone already holding this instance
        // sees the import entry filled in too.
        plugin->conduitInterface->ImporterImportData = MetadataImporterImportData;
        *out = plugin;
        return VISTREL_IMPORTER_S_OK;
    }
    // The same pointer answers for IUnknown, but the import entry is left as it is: still null if
    // the importer interface was not asked for before.
    if (plugin && sameUUID(interfaceID, VISTREL_IUNKNOWN_INTERFACE_ID)) {
        MetadataImporterPluginAddRef(plugin);
        *out = plugin;
        return VISTREL_IMPORTER_S_OK;
    }
    *out = nullptr;
    return VISTREL_IMPORTER_E_NOINTERFACE;
}

uint32_t MetadataImporterPluginAddRef(void* instance) {
    MetadataImporterPluginType* plugin = asInstance(instance);
    if (!plugin) return 0;
    return ++plugin->refCount;
}

uint32_t MetadataImporterPluginRelease(void* instance) {
    MetadataImporterPluginType* plugin = asInstance(instance);
    if (!plugin || plugin->refCount == 0) return 0;
    // From a count of 2 this returns 1 and the instance lives on; from 1 it frees the instance,
    // which must not be read afterwards, hence the literal 0.
    if (--plugin->refCount == 0) {
        DeallocMetadataImporterPluginType(plugin);
        return 0;
    }
    return plugin->refCount;
}

bool MetadataImporterImportData(void* instance, MetadataImporterAttributes attributes,
                                const char* contentType, const char* path) {
    if (!path) return false;
    return GetMetadataForURL(instance, attributes, contentType, path);
}

bool GetMetadataForURL(void*, MetadataImporterAttributes attributes, const char* contentType,
                       const char* path) {
    if (!contentType || !path || !vtl::plugin_attributes::isDictionary(attributes)) return false;
    // Nothing may escape into the host: running out of memory on a hostile file is a failed import.
    try {
        // The attributes are gathered here first, so an import that answers false adds nothing to
        // the host's dictionary.
        vtl::MetadataAttributes found;
        if (!vtl::importMetadata(contentType, path, found)) return false;
        for (const auto& [key, value] : found)
            setAttribute(attributes, key, value);
        return true;
    } catch (...) {
        return false;
    }
}

} // extern "C"
