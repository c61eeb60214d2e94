#pragma once
// A recording package read from its folder on disk; a member that is a link leading outside the
// package counts as missing. Owned by the recording that reads it.

#include "tracks/reader/PackageStorage.h"

#include <memory>
#include <string>
#include <utility>

namespace vtl {

// A package folder on disk.
class DirectoryPackageStorage final : public PackageStorage {
public:
    explicit DirectoryPackageStorage(std::string path)
        : path_(std::move(path)) {}
    const std::string& path() const override { return path_; }
    std::unique_ptr<PackageFile> openFile(const std::string& name) const override;

private:
    std::string path_;
};

} // namespace vtl
