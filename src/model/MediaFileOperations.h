#pragma once
// The file operations the media managers perform, behind an interface so that failures (an
// unwritable target, a full disk) can be reproduced. Each operation reports failure with a
// sentence; a copy is written under a temporary name and renamed into place, so a file that is
// present is always whole, and a copy made by a work asked to stop (WorkStop) ends early leaving
// nothing. The default implementation works on the real file system; it is
// stateless and safe from any thread.

#include "platform/foundation/PackagePaths.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vtl {

// What a medium is on the disk: a recording package is a folder, every other medium one file.
enum class MediaForm { File, Folder };

class MediaFileOperations {
public:
    virtual ~MediaFileOperations() = default;
    virtual bool exists(const std::filesystem::path& path) const;
    // Whether the path is there in that form, links followed: a folder where a picture was is no
    // picture, and a fifo or device is no medium at all.
    virtual bool existsAs(const std::filesystem::path& path, MediaForm form) const;
    // Files and folders (recursively); the target's folder must exist; an existing target fails.
    virtual Status copy(const std::filesystem::path& from, const std::filesystem::path& to);
    // A rename, or a copy followed by removal of the source across volumes.
    virtual Status move(const std::filesystem::path& from, const std::filesystem::path& to);
    virtual Status remove(const std::filesystem::path& path);
    virtual Status createDirectories(const std::filesystem::path& path);
    // A file's size, or the allocated sizes of everything inside a folder.
    virtual uint64_t sizeOfResourceAtPath(const std::filesystem::path& path) const;
    // Free bytes of the volume holding the path (or its nearest existing parent).
    virtual std::optional<uint64_t> freeBytesOfVolume(const std::filesystem::path& path) const;

    static std::shared_ptr<MediaFileOperations> standard();
};

} // namespace vtl
