/*
 * Turns a list of absolute paths into a binary property list and back. Both directions apply the
 * same count limit and the same check of each path. One bad entry fails the whole request, so a
 * caller gets either the full list or an error.
 */
#include "app/OpenFilesRequest.h"

#include "platform/foundation/PropertyList.h"

namespace vtl {

namespace {

Status checkRequestPath(const std::string& path) {
    // The empty test comes first because front() on an empty string is undefined.
    if (path.empty() || path.front() != '/') return fail("The path \"" + path + "\" is not absolute.");
    if (path.size() > maximumOpenFilesPathBytes) return fail("A path is longer than a path can be.");
    // A std::string can carry a null character, but system calls stop reading there and would act
    // on a shorter path than the one checked.
    if (path.find('\0') != std::string::npos) return fail("A path holds a null character.");
    return {};
}

} // namespace

Result<std::vector<std::uint8_t>> openFilesRequest(const std::vector<std::string>& absolutePaths) {
    if (absolutePaths.size() > maximumOpenFilesCount)
        return fail("At most " + std::to_string(maximumOpenFilesCount) + " files can be opened at once.");
    PlistArray array;
    for (const std::string& path : absolutePaths) {
        if (Status checked = checkRequestPath(path); !checked) return checked.asFailure();
        array.emplace_back(path);
    }
    Result<PlistBytes> bytes = PropertyList(std::move(array)).toBytes(PropertyListFormat::Binary);
    if (!bytes) return bytes.asFailure();
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

Result<std::vector<std::string>> pathsFromOpenFilesRequest(std::span<const std::uint8_t> bytes) {
    // Tested before parsing, so an oversized argument costs no parsing work. The longest allowed
    // list, 256 paths of 4096 bytes, is 1,048,576 bytes of path text, half this limit.
    if (bytes.size() > maximumOpenFilesRequestBytes) return fail("The list of files is too large.");
    Result<PropertyList> parsed = PropertyList::fromBytes(bytes);
    if (!parsed) return fail("The list of files cannot be read: " + parsed.error());
    const PlistArray* array = parsed->arrayValue();
    if (!array) return fail("The list of files is not a list.");
    if (array->size() > maximumOpenFilesCount)
        return fail("At most " + std::to_string(maximumOpenFilesCount) + " files can be opened at once.");
    std::vector<std::string> paths;
    for (const PropertyList& item : *array) {
        const std::string* path = item.stringValue();
        if (!path) return fail("The list of files holds something other than a path.");
        if (Status checked = checkRequestPath(*path); !checked) return checked.asFailure();
        paths.push_back(*path);
    }
    return paths;
}

} // namespace vtl
