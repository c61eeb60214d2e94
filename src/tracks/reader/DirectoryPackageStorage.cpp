#include "tracks/reader/DirectoryPackageStorage.h"

#include "platform/foundation/FileHandle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PackagePaths.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace vtl {

namespace {

class DiskFile final : public PackageFile {
public:
    explicit DiskFile(FileHandle file)
        : file_(std::move(file)) {}

    std::uint64_t sizeBytes() const override { return file_.size().valueOr(0); }
    std::size_t readAt(std::uint64_t offsetBytes, void* destination, std::size_t length) const override {
        return file_.readAt(offsetBytes, destination, length).valueOr(0);
    }

private:
    FileHandle file_;
};

} // namespace

std::unique_ptr<PackageFile> DirectoryPackageStorage::openFile(const std::string& name) const {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return nullptr;
    // A package may come from someone else: a member that is a link leaving it counts as missing,
    // so nothing outside is ever read through it.
    const std::optional<std::filesystem::path> real =
        resolvedInsideFolder(std::filesystem::path(path_) / name, path_);
    if (!real) {
        std::error_code error;
        if (std::filesystem::is_symlink(
                std::filesystem::symlink_status(std::filesystem::path(path_) / name, error)))
            logOnce("link:" + path_ + "/" + name,
                    "The recording " + path_ + ": \"" + name +
                        "\" is a link that leads outside the package or nowhere; it counts as missing.");
        return nullptr;
    }
    // Only regular files: a fifo or device planted in a package is refused without waiting on it.
    auto file = FileHandle::open(real->string(), FileOpenMode::Read);
    if (!file) return nullptr;
    return std::make_unique<DiskFile>(std::move(file).value());
}

} // namespace vtl
