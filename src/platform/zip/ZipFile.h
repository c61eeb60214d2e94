#pragma once
// A zip archive opened for reading its entries, creating a new one or adding to one, over minizip.
// Every failure is thrown as a ZipException; after one the handle stays open and the owner closes
// or abandons it (the destructor abandons an archive that was not closed). Owned by its caller;
// one thread at a time.

#include "platform/zip/FileInZipInfo.h"
#include "platform/zip/ZipReadStream.h"
#include "platform/zip/ZipWriteStream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

enum class ZipFileMode : int { Unzip = 0, Create = 1, Append = 2 };

class ZipFile {
public:
    using Date = FileInZipInfo::Date;

    // Unzip mode reads the whole central directory into the name index at once.
    ZipFile(std::string fileName, ZipFileMode mode);
    ~ZipFile();
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    const std::string& fileName() const { return fileName_; }
    ZipFileMode mode() const { return mode_; }

    // --- Writing (create and append modes). Level 0 stores the entry, 1-9 deflate it.
    std::unique_ptr<ZipWriteStream> writeFileInZipWithName(const std::string& name, int level);
    std::unique_ptr<ZipWriteStream> writeFileInZipWithName(const std::string& name, Date date, int level);
    std::unique_ptr<ZipWriteStream> writeFileInZipWithName(const std::string& name, Date date, int level,
                                                           const std::optional<std::string>& password,
                                                           std::uint64_t crc32);

    // --- Reading (unzip mode).
    std::uint64_t numFilesInZip();
    std::vector<FileInZipInfo> listFileInZipInfos();
    // Failure is only logged: the archive stays where it was.
    bool goToFirstFileInZip();
    // False at the end of the list.
    bool goToNextFileInZip();
    // Finds the entry whatever the Unicode normalization of `name`; false when there is none.
    bool locateFileInZip(const std::string& name);
    FileInZipInfo currentFileInZipInfo();
    // Entries whose names are not plain file names ("/" or "..") or whose length is above
    // ZipReadStream::maximumEntryBytes are refused.
    std::unique_ptr<ZipReadStream> readCurrentFileInZip();
    std::unique_ptr<ZipReadStream>
    readCurrentFileInZipWithPassword(const std::optional<std::string>& password);

    void close();

private:
    struct Position {
        std::uint64_t positionInCentralDirectory = 0;
        std::uint64_t fileNumber = 0;
    };
    void requireUnzip() const;
    void buildContents();

    std::string fileName_;
    ZipFileMode mode_;
    std::map<std::string, Position> contents_; // decomposed entry name → position
    void* zipFile_ = nullptr;
    void* unzFile_ = nullptr;
};

// The canonical decomposition of UTF-8 text (text that is not UTF-8 comes back as it is).
std::string canonicallyDecomposed(const std::string& text);

} // namespace vtl
