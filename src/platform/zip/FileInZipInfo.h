#pragma once
// What the central directory says of one entry of a zip archive. Plain value.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace vtl {

class FileInZipInfo {
public:
    using Date = std::chrono::system_clock::time_point;

    FileInZipInfo(std::string name, std::uint64_t length, std::int32_t level, bool crypted,
                  std::uint64_t size, Date date, std::uint64_t crc32)
        : name_(std::move(name))
        , length_(length)
        , level_(level)
        , crypted_(crypted)
        , size_(size)
        , date_(date)
        , crc32_(crc32) {}

    const std::string& name() const { return name_; }
    // Uncompressed bytes.
    std::uint64_t length() const { return length_; }
    // 0 stored, -1 the default level, else 1 (fast) or 9 (best) as the entry's flags tell.
    std::int32_t level() const { return level_; }
    bool crypted() const { return crypted_; }
    // Compressed bytes.
    std::uint64_t size() const { return size_; }
    Date date() const { return date_; }
    std::uint64_t crc32() const { return crc32_; }

private:
    std::string name_;
    std::uint64_t length_ = 0;
    std::int32_t level_ = 0;
    bool crypted_ = false;
    std::uint64_t size_ = 0;
    Date date_;
    std::uint64_t crc32_ = 0;
};

} // namespace vtl
