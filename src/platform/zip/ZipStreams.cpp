/*
 * Moves one zip entry's bytes through a minizip handle that the streams borrow, so closing the
 * archive itself is left to whoever opened it. Writing goes through writeBytes(), with writeData()
 * splitting large spans into calls of it; reading pulls blocks until an empty one comes back. Each
 * stream then needs its finishing call, because neither closes its entry on destruction. Negative
 * or non-OK minizip results become a ZipException carrying the code and the entry's name.
 */
#include "platform/zip/ZipException.h"
#include "platform/zip/ZipReadStream.h"
#include "platform/zip/ZipWriteStream.h"

#include <algorithm>
#include <limits>
#include <unzip.h>
#include <zip.h>

namespace vtl {

namespace {
std::string withName(const char* before, const std::string& name, const char* after) {
    return std::string(before) + name + after;
}
} // namespace

ZipWriteStream::ZipWriteStream(void* zipFile, std::string fileNameInZip)
    : zipFile_(zipFile)
    , fileNameInZip_(std::move(fileNameInZip)) {}

void ZipWriteStream::writeBytes(const void* bytes, std::uint32_t length) {
    const int result = zipWriteInFileInZip(static_cast<zipFile>(zipFile_), bytes, length);
    if (result != ZIP_OK)
        throw ZipException(result, withName("Error in writing '", fileNameInZip_, "' in the zipfile"));
}

void ZipWriteStream::writeData(std::span<const std::uint8_t> data) {
    constexpr std::size_t piece = std::numeric_limits<std::uint32_t>::max();
    std::size_t offset = 0;
    // The body runs before the test, so empty data still makes one call of length 0. With 5 GiB,
    // the calls take 4294967295 and then 1073741825 bytes.
    do {
        const std::size_t length = std::min(piece, data.size() - offset);
        writeBytes(data.data() + offset, static_cast<std::uint32_t>(length));
        offset += length;
    } while (offset < data.size());
}

void ZipWriteStream::finishedWriting() {
    const int result = zipCloseFileInZip(static_cast<zipFile>(zipFile_));
    if (result != ZIP_OK)
        throw ZipException(result, withName("Error in closing '", fileNameInZip_, "' in the zipfile"));
}

ZipReadStream::ZipReadStream(void* unzFile, std::string fileNameInZip, std::uint64_t lengthBytes)
    : unzFile_(unzFile)
    , fileNameInZip_(std::move(fileNameInZip))
    , lengthBytes_(std::min(lengthBytes, maximumEntryBytes)) {}

std::vector<std::uint8_t> ZipReadStream::readDataOfLength(std::uint32_t length) {
    std::vector<std::uint8_t> data(std::min(length, maximumReadBytes));
    // A request for 0 bytes returns here and looks just like the end of the entry to a caller that
    // loops until empty.
    if (data.empty()) return data;
    const int result =
        unzReadCurrentFile(static_cast<unzFile>(unzFile_), data.data(), static_cast<unsigned>(data.size()));
    if (result < 0)
        throw ZipException(result, withName("Error in reading '", fileNameInZip_, "' in the zipfile"));
    // minizip may deliver fewer bytes than asked, and 0 at the end, which leaves the vector empty.
    data.resize(static_cast<std::size_t>(result));
    readBytes_ += data.size();
    // Reaching the limit exactly is allowed. With a limit of 100, blocks of 64 and 36 pass; 64 and
    // 37 throw, and the second block is never returned.
    if (readBytes_ > lengthBytes_)
        throw ZipException(withName("Error in reading '", fileNameInZip_, "' in the zipfile"));
    return data;
}

void ZipReadStream::finishedReading() {
    // minizip compares the checksum here once the whole entry was read, so damaged content can
    // surface only after its data was handed out.
    const int result = unzCloseCurrentFile(static_cast<unzFile>(unzFile_));
    if (result != UNZ_OK)
        throw ZipException(result, withName("Error in closing '", fileNameInZip_, "' in the zipfile"));
}

} // namespace vtl
