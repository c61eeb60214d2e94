#pragma once
// What the library's tests share: a scratch folder per test and small files whose content tells
// their kind.

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vtl::test {

// An empty folder of its own under the temporary folder, removed with the object.
class LibraryScratch {
public:
    explicit LibraryScratch(const std::string& name)
        : root_(std::filesystem::temp_directory_path() /
                ("vistrel-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~LibraryScratch() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Just the signature: enough for the type database, not a picture that decodes.
inline void writePngSignature(const std::filesystem::path& path) {
    writeFile(path, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0'));
}

} // namespace vtl::test
