#pragma once
// The file operations of the snippet catalog, behind an interface so that tests can make any of
// them fail. The standard one works on the local file system and writes every file through a
// temporary file that is renamed over the target. Shared by the catalog; main thread only.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

#include <filesystem>
#include <memory>
#include <span>

namespace vtl {

class SnippetFiles {
public:
    virtual ~SnippetFiles() = default;

    virtual bool exists(const std::filesystem::path& path) const = 0;
    virtual Result<PlistBytes> read(const std::filesystem::path& path) const = 0;
    // The target holds the old or the new contents, never a part.
    virtual Status writeAtomically(const std::filesystem::path& path,
                                   std::span<const std::uint8_t> bytes) = 0;
    // A missing file is no failure.
    virtual Status remove(const std::filesystem::path& path) = 0;
    virtual Status rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Creates the folder, and its parents (a fresh account may have no data folder yet), unless it exists.
    virtual Status createFolder(const std::filesystem::path& path) = 0;

    static std::shared_ptr<SnippetFiles> standard();
};

} // namespace vtl
