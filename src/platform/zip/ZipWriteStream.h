#pragma once
// The entry of a zip archive being written. Made by ZipFile, which must outlive it; the entry
// ends with finishedWriting().

#include <cstdint>
#include <span>
#include <string>

namespace vtl {

class ZipWriteStream {
public:
    // `zipFile` is minizip's writer handle of the archive.
    ZipWriteStream(void* zipFile, std::string fileNameInZip);
    ZipWriteStream(const ZipWriteStream&) = delete;
    ZipWriteStream& operator=(const ZipWriteStream&) = delete;

    void writeBytes(const void* bytes, std::uint32_t length);
    // Larger data is written in pieces of at most 4 GiB - 1.
    void writeData(std::span<const std::uint8_t> data);
    void finishedWriting();

private:
    void* zipFile_;
    std::string fileNameInZip_;
};

} // namespace vtl
