#include <cstddef>
#include <cstdint>

namespace {

// Each fuzz target is a program of one source.
bool readAll(const std::uint8_t* data, std::size_t size) {
    return data != nullptr && size > 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return readAll(data, size) ? 0 : 0;
}
