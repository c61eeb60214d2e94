#pragma once
// A file's bytes read at once. The tests are compiled unoptimised, where reading a byte at a time
// through stream iterators took minutes over a large archive.

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vtl::test {

// The whole file as a string or a vector of bytes; empty when it cannot be read.
template <typename Container> inline Container wholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Container bytes(std::size_t(std::max<std::streamoff>(in.tellg(), 0)), 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

} // namespace vtl::test
