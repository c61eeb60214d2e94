#pragma once
// The one way the zip wrapper reports a failure: the reason and, where minizip gave one, its
// result code (0 when none). Thrown by value, caught by the wrapper's caller.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vtl {

class ZipException : public std::runtime_error {
public:
    static constexpr const char* name = "ZipException";

    explicit ZipException(const std::string& reason)
        : ZipException(0, reason) {}
    ZipException(std::int64_t error, const std::string& reason)
        : std::runtime_error(reason)
        , error_(error) {}

    const char* reason() const noexcept { return what(); }
    std::int64_t error() const noexcept { return error_; }

private:
    std::int64_t error_ = 0;
};

} // namespace vtl
