#include <cstddef>
#include <cstdint>

namespace {

// Also in FirstFuzzer.cpp, another program.
bool readAll(const std::uint8_t* data, std::size_t size) {
    return data != nullptr && size > 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return readAll(data, size) ? 0 : 0;
}
