/*
 * Serves packages from memory and reads whole files from a package of either kind. Each reader
 * shares ownership of the stored bytes, so replacing or removing a file leaves readers that are
 * already open on the old contents. Whole-file reads go through the virtual openFile, so they work
 * the same for a folder on disk.
 */
#include "tracks/reader/PackageStorage.h"

#include <algorithm>
#include <cstring>

namespace vtl {

namespace {

class MemoryFile final : public PackageFile {
public:
    explicit MemoryFile(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
        : bytes_(std::move(bytes)) {}
    std::uint64_t sizeBytes() const override { return bytes_->size(); }
    std::size_t readAt(std::uint64_t offsetBytes, void* destination, std::size_t length) const override {
        // Tested first because the unsigned subtraction below would wrap for an offset past the
        // end. With 10 bytes, offset 8 and length 5 copies 2.
        if (length == 0 || offsetBytes >= bytes_->size()) return 0;
        const std::size_t count = std::min<std::uint64_t>(length, bytes_->size() - offsetBytes);
        std::memcpy(destination, bytes_->data() + offsetBytes, count);
        return count;
    }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

} // namespace

bool PackageStorage::readWholeFile(const std::string& name, std::vector<std::uint8_t>& contents,
                                   std::uint64_t limitBytes) const {
    auto file = openFile(name);
    if (!file) return false;
    const std::uint64_t size = file->sizeBytes();
    if (size > limitBytes) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A read can deliver less than the size announced, so the buffer shrinks to what arrived. The
    // caller's contents change only on success.
    bytes.resize(file->readAt(0, bytes.data(), bytes.size()));
    contents = std::move(bytes);
    return true;
}

void MemoryPackageStorage::setFile(const std::string& name, std::vector<std::uint8_t> contents) {
    files_[name] = std::make_shared<const std::vector<std::uint8_t>>(std::move(contents));
}

void MemoryPackageStorage::removeFile(const std::string& name) {
    files_.erase(name);
}

std::unique_ptr<PackageFile> MemoryPackageStorage::openFile(const std::string& name) const {
    auto it = files_.find(name);
    if (it == files_.end()) return nullptr;
    return std::make_unique<MemoryFile>(it->second);
}

} // namespace vtl
