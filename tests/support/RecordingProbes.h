#pragma once
// What end-to-end tests of a recording read from its package while it is written. Header-only.

#include <filesystem>
#include <system_error>

namespace vtl::test {

// A recording under way has written frames; a prepared one holds only empty files.
inline bool recordingHasFrames(const std::filesystem::path& currentRecordings) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(currentRecordings, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code sizeError;
        if (it->path().filename() == "vtldata" && it->file_size(sizeError) > 0 && !sizeError) return true;
    }
    return false;
}

} // namespace vtl::test
