// vistrel-metadata-importer PATH [--type UTI]: loads the importer library from beside this program
// and calls it as a desktop-search host does (factory, QueryInterface, import, Release), then
// prints the attributes as one JSON object with sorted keys. Exits 0 when the import said yes, 1
// when it said no, 2 on wrong arguments.

#include "MetadataImporterPlugin.h"
#include "platform/plugin/LoadedLibrary.h"
#include "platform/plugin/PluginAttributes.h"
#include "platform/process/ChildProcess.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Parses the command line, settles the content type, then loads the library and works through its
// C interface. The type comes from --type or, failing that, from the package's extension. The
// order of calls matters: the factory's instance gives the importer interface, whose table gives
// the import function, and each reference taken is given back with one Release. The loaded library
// stays in scope until main returns, so every call through a table falls within its lifetime.
// Messages go to stderr, so that stdout carries only the JSON or the requested usage text.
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
    // std::tolower is defined only for values of an unsigned char (and EOF), so the lambda takes
    // each byte as one; a UTF-8 byte above 127 could otherwise arrive as a negative number.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The content type a package's extension stands for; empty when it stands for none.
std::string typeOfPackage(const std::string& path) {
    std::filesystem::path package(path);
    // A trailing slash leaves the last component empty: "/a/Talk.vistrelRecord/" has no filename,
    // and its parent path "/a/Talk.vistrelRecord" has the extension that is wanted.
    if (!package.has_filename()) package = package.parent_path();
    const std::string extension = lowerCase(package.extension().string());
    // The extension is already in lower case here, so these literals must be too; the returned
    // type keeps its own capitals.
    if (extension == ".vistrelcomposition") return "com.morlunesoftware.vistrelcomposition";
    if (extension == ".vistrelrecord") return "com.morlunesoftware.vistrelRecord";
    return {};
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
            // A type that is already set means that the option was given twice, which is refused
            // like a missing value.
            if (i + 1 >= argc || !type.empty()) return wrongArguments("--type needs one UTI");
            type = argv[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" has a size of 1, so it passes this test and is taken as the PATH.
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

    const std::string library = (vtl::runningProgramDirectory() / libraryName).string();
    vtl::Result<vtl::LoadedLibrary> loaded = vtl::LoadedLibrary::open(library);
    if (!loaded) return failure(loaded.error());
    auto factory =
        reinterpret_cast<void* (*)(void*, const char*)>(loaded->symbol("MetadataImporterPluginFactory"));
    if (!factory) return failure("the importer library has no factory");

    void* instance = factory(nullptr, VISTREL_IMPORTER_TYPE_ID);
    if (!instance) return failure("the importer factory made no instance");
    // The first field of an instance is the pointer to its table, so the instance pointer is read
    // as a pointer to a table pointer.
    auto* table = *static_cast<MetadataImporterInterfaceTable**>(instance);
    MetadataImporterUUIDBytes interfaceID{};
    MetadataImporterUUIDFromString(VISTREL_IMPORTER_INTERFACE_ID, &interfaceID);
    void* importer = nullptr;
    if (table->QueryInterface(instance, interfaceID, &importer) != VISTREL_IMPORTER_S_OK || !importer) {
        // A refused query adds no reference, so this gives back the factory's one, the last.
        table->Release(instance);
        return failure("the importer library has no importer interface");
    }
    // The factory's reference is the host's no more once it holds the interface.
    table->Release(instance);
    // Only now is the import entry filled in; the query above sets it. The count is back from 2 to
    // 1, and the Release after the import ends the instance together with this table.
    auto* importerTable = *static_cast<MetadataImporterInterfaceTable**>(importer);
    MetadataImporterAttributes attributes = vtl::plugin_attributes::newDictionary();
    const bool imported = importerTable->ImporterImportData(importer, attributes, type.c_str(), path.c_str());
    importerTable->Release(importer);
    if (!imported) {
        vtl::plugin_attributes::freeNode(attributes);
        return failure("nothing was imported from " + path);
    }
    // The text is held in a string of its own, so the dictionary can be freed before printing.
    const std::string json = vtl::plugin_attributes::json(attributes);
    vtl::plugin_attributes::freeNode(attributes);
    std::printf("%s\n", json.c_str());
    return 0;
}
