/*
 * Wraps minizip's reading and writing handles behind one object whose mode, fixed at construction,
 * decides which of the two is opened. In unzip mode the constructor walks the archive once and
 * indexes decomposed names to directory positions, so a later lookup jumps straight to its entry.
 * Reading depends on a cursor inside the handle: the going and locating calls move it, and the
 * info and read calls act on the entry it stands at. The streams handed out work on this object's
 * raw handle, so they must be finished before it is closed.
 */
#include "platform/zip/ZipFile.h"

#include "platform/foundation/Log.h"
#include "platform/zip/ZipException.h"

#include <ctime>
#include <string_view>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

namespace vtl {

namespace {

zipFile asZip(void* handle) {
    return static_cast<zipFile>(handle);
}

unzFile asUnz(void* handle) {
    return static_cast<unzFile>(handle);
}

// Fills in the first "%@" only: "Can't open '%@'" with a.zip gives "Can't open 'a.zip'". A "%@"
// inside the name itself is left alone.
std::string quoted(std::string_view format, const std::string& name) {
    std::string text(format);
    const auto at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

// Refuses the empty name, either kind of slash, and ".." anywhere: "notes.txt" passes, while
// "a/b.txt" and even "a..b" do not.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

// Reads the record as local time. minizip gives the full year, while std::tm counts from 1900, so
// 2024 becomes 124; months count from 0 in both. A time mktime can't represent comes back as the
// clock's epoch.
ZipFile::Date dateFromRecord(const tm_unz& record) {
    std::tm parts{};
    parts.tm_sec = static_cast<int>(record.tm_sec);
    parts.tm_min = static_cast<int>(record.tm_min);
    parts.tm_hour = static_cast<int>(record.tm_hour);
    parts.tm_mday = static_cast<int>(record.tm_mday);
    parts.tm_mon = static_cast<int>(record.tm_mon);
    parts.tm_year = static_cast<int>(record.tm_year) - 1900;
    // Negative lets mktime work out whether daylight saving time applied on that date.
    parts.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&parts);
    if (seconds == static_cast<std::time_t>(-1)) return {};
    return std::chrono::system_clock::from_time_t(seconds);
}

} // namespace

// Gives names that look alike one byte form: a precomposed "é" (C3 A9) becomes "e" plus a
// combining accent (65 CC 81). The index keys and the names looked up both pass through here, so
// they can match. The normalizer is ICU's shared instance and must not be deleted.
std::string canonicallyDecomposed(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !nfd) return text;
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    if (source.isBogus()) return text;
    const icu::UnicodeString decomposed = nfd->normalize(source, status);
    if (U_FAILURE(status)) return text;
    std::string result;
    decomposed.toUTF8String(result);
    return result;
}

ZipFile::ZipFile(std::string fileName, ZipFileMode mode)
    : fileName_(std::move(fileName))
    , mode_(mode) {
    switch (mode_) {
    case ZipFileMode::Unzip: {
        unzFile_ = unzOpen(fileName_.c_str());
        if (!unzFile_) throw ZipException(quoted("Can't open '%@'", fileName_));
        // A constructor that throws has no owner to close the handle.
        try {
            buildContents();
        } catch (...) {
            unzClose(asUnz(unzFile_));
            unzFile_ = nullptr;
            throw;
        }
        break;
    }
    case ZipFileMode::Create:
    case ZipFileMode::Append:
        zipFile_ = zipOpen(fileName_.c_str(),
                           mode_ == ZipFileMode::Create ? APPEND_STATUS_CREATE : APPEND_STATUS_ADDINZIP);
        if (!zipFile_) throw ZipException(quoted("Can't open '%@'", fileName_));
        break;
    default:
        throw ZipException("Unknown mode " + std::to_string(static_cast<int>(mode_)));
    }
}

// Runs inside the constructor after mode_ is set, which currentFileInZipInfo needs to pass its
// mode check. When two entries have the same decomposed name, the later one replaces the earlier
// in the index. The walk moves the cursor, so callers must go to an entry before they read.
void ZipFile::buildContents() {
    if (unzGoToFirstFile(asUnz(unzFile_)) != UNZ_OK) return; // an archive without entries
    for (;;) {
        const FileInZipInfo info = currentFileInZipInfo();
        unz_file_pos position{};
        if (unzGetFilePos(asUnz(unzFile_), &position) == UNZ_OK)
            contents_[info.name()] = Position{position.pos_in_zip_directory, position.num_of_file};
        const int next = unzGoToNextFile(asUnz(unzFile_));
        if (next == UNZ_END_OF_LIST_OF_FILE) return;
        if (next != UNZ_OK)
            throw ZipException(next, quoted("Error in going to next file in zip in '%@'", fileName_));
    }
}

// Results are dropped because a destructor must not throw; call close() to learn whether finishing
// the archive failed.
ZipFile::~ZipFile() {
    if (unzFile_) unzClose(asUnz(unzFile_));
    if (zipFile_) zipClose(asZip(zipFile_), nullptr);
}

std::unique_ptr<ZipWriteStream> ZipFile::writeFileInZipWithName(const std::string& name, int level) {
    return writeFileInZipWithName(name, std::chrono::system_clock::now(), level);
}

std::unique_ptr<ZipWriteStream> ZipFile::writeFileInZipWithName(const std::string& name, Date date,
                                                                int level) {
    return writeFileInZipWithName(name, date, level, std::nullopt, 0);
}

// The shorter overloads end here, with no password and a crc32 of 0.
std::unique_ptr<ZipWriteStream> ZipFile::writeFileInZipWithName(const std::string& name, Date date, int level,
                                                                const std::optional<std::string>& password,
                                                                std::uint64_t crc32) {
    if (mode_ == ZipFileMode::Unzip) throw ZipException("Operation not permitted with Unzip mode");
    // minizip leaks the entry's header when zlib refuses the level; refused here first.
    if (level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION)
        throw ZipException(ZIP_PARAMERROR, quoted("Error in opening '%@' in zipfile", name));
    // Entry times are stored as local time without a zone, which dateFromRecord reverses on
    // reading.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    zip_fileinfo info{};
    info.tmz_date.tm_sec = static_cast<uInt>(parts.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(parts.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(parts.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(parts.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(parts.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(parts.tm_year + 1900);
    // Level 0 selects method 0 (stored); any other allowed level, -1 included, selects deflate.
    // The negative window bits ask zlib for a raw deflate stream without its own header, as zip
    // entries need. A null password leaves the entry unencrypted.
    const int result =
        zipOpenNewFileInZip3(asZip(zipFile_), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                             level != 0 ? Z_DEFLATED : 0, level, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                             password ? password->c_str() : nullptr, static_cast<uLong>(crc32));
    if (result != ZIP_OK) throw ZipException(result, quoted("Error in opening '%@' in zipfile", name));
    return std::make_unique<ZipWriteStream>(zipFile_, name);
}

void ZipFile::requireUnzip() const {
    if (mode_ != ZipFileMode::Unzip) throw ZipException("Operation not permitted without Unzip mode");
}

std::uint64_t ZipFile::numFilesInZip() {
    requireUnzip();
    unz_global_info info{};
    const int result = unzGetGlobalInfo(asUnz(unzFile_), &info);
    if (result != UNZ_OK)
        throw ZipException(result, quoted("Error in getting global info in '%@'", fileName_));
    return info.number_entry;
}

// Moves the cursor, so an entry located earlier is no longer the current one afterwards. An
// archive without entries gives an empty list, since the count of 0 skips the loop.
std::vector<FileInZipInfo> ZipFile::listFileInZipInfos() {
    const std::uint64_t count = numFilesInZip();
    std::vector<FileInZipInfo> infos;
    goToFirstFileInZip();
    for (std::uint64_t i = 0; i < count; ++i) {
        infos.push_back(currentFileInZipInfo());
        if (!goToNextFileInZip()) break;
    }
    return infos;
}

bool ZipFile::goToFirstFileInZip() {
    requireUnzip();
    if (unzGoToFirstFile(asUnz(unzFile_)) != UNZ_OK)
        logMessage(quoted("Error in going to first file in zip in '%@'", fileName_));
    return true;
}

bool ZipFile::goToNextFileInZip() {
    requireUnzip();
    const int result = unzGoToNextFile(asUnz(unzFile_));
    if (result == UNZ_END_OF_LIST_OF_FILE) return false;
    if (result != UNZ_OK)
        throw ZipException(result, quoted("Error in going to next file in zip in '%@'", fileName_));
    return true;
}

bool ZipFile::locateFileInZip(const std::string& name) {
    requireUnzip();
    const auto found = contents_.find(canonicallyDecomposed(name));
    if (found == contents_.end()) return false;
    // Rebuilds minizip's position from the index, so the cursor jumps there without scanning the
    // directory.
    unz_file_pos position{};
    position.pos_in_zip_directory = static_cast<uLong>(found->second.positionInCentralDirectory);
    position.num_of_file = static_cast<uLong>(found->second.fileNumber);
    const int result = unzGoToFilePos(asUnz(unzFile_), &position);
    if (result == UNZ_END_OF_LIST_OF_FILE) return false;
    if (result != UNZ_OK)
        throw ZipException(result, quoted("Error in going to next file in zip in '%@'", fileName_));
    return true;
}

FileInZipInfo ZipFile::currentFileInZipInfo() {
    requireUnzip();
    // minizip adds no terminator when a name fills the space it is given. It is told of 511 bytes,
    // so the last zero stays in place and longer names are cut to 511.
    char nameBuffer[512] = {};
    unz_file_info info{};
    const int result = unzGetCurrentFileInfo(asUnz(unzFile_), &info, nameBuffer, sizeof nameBuffer - 1,
                                             nullptr, 0, nullptr, 0);
    if (result != UNZ_OK)
        throw ZipException(result, quoted("Error in getting current file info in '%@'", fileName_));
    std::int32_t level = 0;
    if (info.compression_method != 0) {
        // Bits 1 and 2 of the flags hold the deflate option: flags of 2 give 1, so level 9; flags
        // of 4 give 2, so level 1. Stored entries skip this and keep 0. Bit 0, read below, marks
        // encryption.
        switch ((info.flag >> 1) & 3) {
        case 0:
            level = -1;
            break;
        case 1:
            level = 9;
            break;
        default:
            level = 1;
            break;
        }
    }
    return FileInZipInfo(canonicallyDecomposed(nameBuffer), info.uncompressed_size, level,
                         (info.flag & 1) != 0, info.compressed_size, dateFromRecord(info.tmu_date), info.crc);
}

std::unique_ptr<ZipReadStream> ZipFile::readCurrentFileInZip() {
    return readCurrentFileInZipWithPassword(std::nullopt);
}

std::unique_ptr<ZipReadStream>
ZipFile::readCurrentFileInZipWithPassword(const std::optional<std::string>& password) {
    requireUnzip();
    char nameBuffer[512] = {};
    unz_file_info info{};
    const int result = unzGetCurrentFileInfo(asUnz(unzFile_), &info, nameBuffer, sizeof nameBuffer - 1,
                                             nullptr, 0, nullptr, 0);
    if (result != UNZ_OK)
        throw ZipException(result, quoted("Error in getting current file info in '%@'", fileName_));
    // This is the name as the archive spells it, not the decomposed form that currentFileInZipInfo
    // returns.
    const std::string name = nameBuffer;
    if (!isPlainFileName(name)) throw ZipException(quoted("The entry '%@' is not a plain file name", name));
    // Tested on the length the directory declares, before the entry is opened, so a refusal leaves
    // no entry open in the handle.
    if (info.uncompressed_size > ZipReadStream::maximumEntryBytes)
        throw ZipException(quoted("The entry '%@' is too large to read", name));
    const int opened = unzOpenCurrentFilePassword(asUnz(unzFile_), password ? password->c_str() : nullptr);
    if (opened != UNZ_OK)
        throw ZipException(opened, quoted("Error in opening current file in '%@'", fileName_));
    return std::make_unique<ZipReadStream>(unzFile_, name, info.uncompressed_size);
}

// The handle is cleared before the result is judged, so even after a failed close neither a second
// call nor the destructor closes it again. In the writing modes this step writes the central
// directory, so its failure means the archive is incomplete.
void ZipFile::close() {
    switch (mode_) {
    case ZipFileMode::Unzip: {
        const int result = unzFile_ ? unzClose(asUnz(unzFile_)) : UNZ_OK;
        unzFile_ = nullptr;
        if (result != UNZ_OK) throw ZipException(result, quoted("Error in closing '%@'", fileName_));
        break;
    }
    case ZipFileMode::Create:
    case ZipFileMode::Append: {
        const int result = zipFile_ ? zipClose(asZip(zipFile_), nullptr) : ZIP_OK;
        zipFile_ = nullptr;
        if (result != ZIP_OK) throw ZipException(result, quoted("Error in closing '%@'", fileName_));
        break;
    }
    default:
        throw ZipException("Unknown mode " + std::to_string(static_cast<int>(mode_)));
    }
}

} // namespace vtl
