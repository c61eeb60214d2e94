// vistrel-metadata-importer PATH [--type UTI]: loads the importer library from beside this program
// and calls it as a desktop-search host does (factory, QueryInterface, import, Release), then
// prints the attributes as one JSON object with sorted keys. Exits 0 when the import said yes, 1
// when it said no, 2 on wrong arguments.

#include "MetadataImporterPlugin.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* usage = "usage: vistrel-metadata-importer PATH [--type UTI]\n";
constexpr const char* libraryName = "libvistrel-metadata-importer.so";

int wrongArguments(const std::string& message) {
    std::fprintf(stderr, "vistrel-metadata-importer: %s\n%s", message.c_str(), usage);
    return 2;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "vistrel-metadata-importer: %s\n", message.c_str());
    return 1;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The content type a package's extension stands for; empty when it stands for none.
std::string typeOfPackage(const std::string& path) {
    std::filesystem::path package(path);
    if (!package.has_filename()) package = package.parent_path();
    const std::string extension = lowerCase(package.extension().string());
    if (extension == ".vistrelcomposition") return "com.morlunesoftware.vistrelcomposition";
    if (extension == ".vistrelrecord") return "com.morlunesoftware.vistrelRecord";
    return {};
}

void writeJsonString(std::string& out, const char* text) {
    out += '"';
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text ? text : ""); *c; ++c) {
        switch (*c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (*c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", *c);
                out += escaped;
            } else {
                out += static_cast<char>(*c);
            }
        }
    }
    out += '"';
}

void writeJson(std::string& out, plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        writeJsonString(out, text);
        std::free(text);
        break;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        out += std::to_string(static_cast<int64_t>(value));
        break;
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        out += value ? "true" : "false";
        break;
    }
    case PLIST_ARRAY: {
        out += '[';
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            if (i) out += ',';
            writeJson(out, plist_array_get_item(node, i));
        }
        out += ']';
        break;
    }
    case PLIST_DICT: {
        std::vector<std::pair<std::string, plist_t>> items;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            if (!key) break;
            items.emplace_back(key, value);
            std::free(key);
        }
        std::free(iterator);
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        out += '{';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out += ',';
            writeJsonString(out, items[i].first.c_str());
            out += ':';
            writeJson(out, items[i].second);
        }
        out += '}';
        break;
    }
    default:
        out += "null";
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string path, type;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == "--type") {
            if (i + 1 >= argc || !type.empty()) return wrongArguments("--type needs one UTI");
            type = argv[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            return wrongArguments("unknown option " + argument);
        } else if (path.empty()) {
            path = argument;
        } else {
            return wrongArguments("only one PATH is taken");
        }
    }
    if (path.empty()) return wrongArguments("no PATH given");
    if (type.empty()) type = typeOfPackage(path);
    if (type.empty())
        return wrongArguments("the type of " + path + " cannot be told from its extension; give --type");

    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string library = (program.parent_path() / libraryName).string();
    // Kept loaded until the process ends, as a host keeps its plug-ins: the library's process-wide
    // state goes with the process.
    void* loaded = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!loaded) return failure(std::string("the importer library cannot be loaded: ") + dlerror());
    auto factory =
        reinterpret_cast<void* (*)(void*, const char*)>(dlsym(loaded, "MetadataImporterPluginFactory"));
    if (!factory) return failure("the importer library has no factory");

    void* instance = factory(nullptr, VISTREL_IMPORTER_TYPE_ID);
    if (!instance) return failure("the importer factory made no instance");
    auto* table = *static_cast<MetadataImporterInterfaceTable**>(instance);
    MetadataImporterUUIDBytes interfaceID{};
    MetadataImporterUUIDFromString(VISTREL_IMPORTER_INTERFACE_ID, &interfaceID);
    void* importer = nullptr;
    if (table->QueryInterface(instance, interfaceID, &importer) != VISTREL_IMPORTER_S_OK || !importer) {
        table->Release(instance);
        return failure("the importer library has no importer interface");
    }
    // The factory's reference is the host's no more once it holds the interface.
    table->Release(instance);
    auto* importerTable = *static_cast<MetadataImporterInterfaceTable**>(importer);
    plist_t attributes = plist_new_dict();
    const bool imported = importerTable->ImporterImportData(importer, attributes, type.c_str(), path.c_str());
    importerTable->Release(importer);
    if (!imported) {
        plist_free(attributes);
        return failure("nothing was imported from " + path);
    }
    std::string json;
    writeJson(json, attributes);
    plist_free(attributes);
    std::printf("%s\n", json.c_str());
    return 0;
}
