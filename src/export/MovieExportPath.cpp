/*
 * Checks the chosen name, completes its extension for the codec and measures the result, returning
 * either the path to write or a sentence saying why not.
 */
#include "export/MovieExportPath.h"

#include <filesystem>

namespace vtl {

namespace fs = std::filesystem;

namespace {

// What one file name can hold on the file systems the program writes to.
constexpr std::size_t maximumFileNameBytes = 255;

// Lowers ASCII letters only, so the result does not depend on the locale.
std::string lowercaseSuffixOf(const fs::path& name) {
    std::string extension = name.extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return extension;
}

bool isMovieSuffix(const std::string& extension) {
    return extension == ".m4v" || extension == ".mp4" || extension == ".mov";
}

} // namespace

std::string movieFileSuffix(ExportVideoCodec codec) {
    return codec == ExportVideoCodec::H264 ? "m4v" : "mov";
}

Result<std::string> movieExportPath(const std::string& chosenPath, ExportVideoCodec codec) {
    const fs::path chosen(chosenPath);
    const std::string name = chosen.filename().string();
    // A path ending in a separator has an empty file name and is refused here too.
    if (name.empty() || name == "." || name == "..") return fail("Type a name for the movie.");
    const std::string extension = lowercaseSuffixOf(chosen.filename());
    std::string path = chosenPath;
    // A name that is only ".mp4" has no extension to std::filesystem, so for H.264 it becomes
    // ".mp4.m4v".
    if (!isMovieSuffix(extension))
        path += "." + movieFileSuffix(codec);
    else if (codec != ExportVideoCodec::H264 && extension != ".mov")
        return fail("A ProRes movie can only be exported as .mov, not as \"" + name + "\".");
    // Measured after the suffix is added, in bytes rather than characters: 251 bytes plus ".m4v"
    // just fit.
    const std::size_t bytes = fs::path(path).filename().string().size();
    if (bytes > maximumFileNameBytes)
        return fail("The name is too long: a file name holds at most " +
                    std::to_string(maximumFileNameBytes) + " bytes, and this one would have " +
                    std::to_string(bytes) + ".");
    return path;
}

} // namespace vtl
