#pragma once
// A file created (or truncated) for writing, as a buffered writer's byte sink. Owned by the writer
// that uses it; one thread at a time.

#include "platform/foundation/FileHandle.h"
#include "platform/foundation/Result.h"
#include "recorder/ByteSink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vtl {

class FileByteSink final : public ByteSink {
public:
    static Result<std::unique_ptr<ByteSink>> create(const std::string& path);

    Status append(const std::uint8_t* data, std::size_t sizeBytes) override;
    Status writeAt(std::uint64_t offsetBytes, const std::uint8_t* data, std::size_t sizeBytes) override;
    Status truncate(std::uint64_t sizeBytes) override;
    Status close() override;

private:
    explicit FileByteSink(FileHandle file)
        : file_(std::move(file)) {}
    FileHandle file_;
};

// Opens a file sink for each file of a package.
ByteSinkFactory fileByteSinkFactory();

} // namespace vtl
