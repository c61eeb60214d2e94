#pragma once
// The current entry of a zip archive being read. Made by ZipFile, which must outlive it; the entry
// ends with finishedReading().

#include <cstdint>
#include <string>
#include <vector>

namespace vtl {

class ZipReadStream {
public:
    // No entry larger than this is read: an archive is outside data.
    static constexpr std::uint64_t maximumEntryBytes = std::uint64_t(1) << 30;
    // One read returns at most this much.
    static constexpr std::uint32_t maximumReadBytes = 64u << 20;

    // `unzFile` is minizip's reader handle with the entry opened; `lengthBytes` its stated length.
    ZipReadStream(void* unzFile, std::string fileNameInZip, std::uint64_t lengthBytes = maximumEntryBytes);
    ZipReadStream(const ZipReadStream&) = delete;
    ZipReadStream& operator=(const ZipReadStream&) = delete;

    // At most `length` bytes (bounded by maximumReadBytes); empty at the end of the entry. An entry
    // that inflates to more than its stated length is refused.
    std::vector<std::uint8_t> readDataOfLength(std::uint32_t length);
    void finishedReading();

private:
    void* unzFile_;
    std::string fileNameInZip_;
    std::uint64_t lengthBytes_;
    std::uint64_t readBytes_ = 0;
};

} // namespace vtl
