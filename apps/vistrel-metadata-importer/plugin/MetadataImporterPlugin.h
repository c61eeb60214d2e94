#pragma once
// The importer plug-in's C-linkage interface, as a desktop-search host calls it: a factory that makes an
// instance for the importer type, a COM-style interface table (QueryInterface on 16-byte UUIDs,
// AddRef, Release, and the import function once the importer interface was asked for), and the
// import itself, which adds a file's attributes to a property-list dictionary. Instances are
// owned through their reference count.

#include <cstdint>

extern "C" {

// The host's attribute dictionary: a libplist dictionary node (plist_t).
typedef void* MetadataImporterAttributes;

#define VISTREL_IMPORTER_EXPORT __attribute__((visibility("default")))

// The host's type of importer plug-ins, the importer interface, IUnknown, and this factory.
#define VISTREL_IMPORTER_TYPE_ID "8B08C4BF-415B-11D8-B3F9-0003936726FC"
#define VISTREL_IMPORTER_INTERFACE_ID "6EBC27C4-899C-11D8-84AE-0003936726FC"
#define VISTREL_IUNKNOWN_INTERFACE_ID "00000000-0000-0000-C000-000000000046"
#define VISTREL_IMPORTER_FACTORY_ID "6CD0B9A3-F147-4DFB-9B2E-4E301FA78B65"

#define VISTREL_IMPORTER_S_OK (std::int32_t(0))
#define VISTREL_IMPORTER_E_NOINTERFACE (std::int32_t(0x80000004))

typedef struct MetadataImporterUUIDBytes {
    std::uint8_t bytes[16];
} MetadataImporterUUIDBytes;

typedef struct MetadataImporterInterfaceTable {
    void* reserved;
    std::int32_t (*QueryInterface)(void* instance, MetadataImporterUUIDBytes interfaceID, void** out);
    std::uint32_t (*AddRef)(void* instance);
    std::uint32_t (*Release)(void* instance);
    // Null until the importer interface was asked for.
    bool (*ImporterImportData)(void* instance, MetadataImporterAttributes attributes, const char* contentType,
                               const char* path);
} MetadataImporterInterfaceTable;

typedef struct MetadataImporterPluginType {
    MetadataImporterInterfaceTable* conduitInterface; // the instance's own copy of the table
    MetadataImporterUUIDBytes factoryID;
    bool hasFactoryID;
    std::uint32_t refCount;
} MetadataImporterPluginType;

// For the importer type (a UUID string, any case) a new instance with a count of 1; else null.
VISTREL_IMPORTER_EXPORT void* MetadataImporterPluginFactory(void* allocator, const char* typeID);
VISTREL_IMPORTER_EXPORT MetadataImporterPluginType*
AllocMetadataImporterPluginType(const MetadataImporterUUIDBytes* factoryID);
VISTREL_IMPORTER_EXPORT void DeallocMetadataImporterPluginType(MetadataImporterPluginType* instance);
VISTREL_IMPORTER_EXPORT std::int32_t
MetadataImporterQueryInterface(void* instance, MetadataImporterUUIDBytes interfaceID, void** out);
VISTREL_IMPORTER_EXPORT std::uint32_t MetadataImporterPluginAddRef(void* instance);
VISTREL_IMPORTER_EXPORT std::uint32_t MetadataImporterPluginRelease(void* instance);
// Adds the attributes of the package at `path` (of `contentType`) to the dictionary; false when
// there is no path or nothing could be read.
VISTREL_IMPORTER_EXPORT bool MetadataImporterImportData(void* instance, MetadataImporterAttributes attributes,
                                                        const char* contentType, const char* path);
VISTREL_IMPORTER_EXPORT bool GetMetadataForURL(void* instance, MetadataImporterAttributes attributes,
                                               const char* contentType, const char* path);

// A UUID string ("XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", any case) as bytes; false when malformed.
static inline bool MetadataImporterUUIDFromString(const char* text, MetadataImporterUUIDBytes* out) {
    int n = 0;
    if (!text) return false;
    for (const char* c = text; *c; ++c) {
        if (*c == '-') continue;
        int v;
        if (*c >= '0' && *c <= '9')
            v = *c - '0';
        else if (*c >= 'a' && *c <= 'f')
            v = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'F')
            v = *c - 'A' + 10;
        else
            return false;
        if (n >= 32) return false;
        if (n % 2 == 0)
            out->bytes[n / 2] = (std::uint8_t)(v << 4);
        else
            out->bytes[n / 2] |= (std::uint8_t)v;
        ++n;
    }
    return n == 32;
}

} // extern "C"
