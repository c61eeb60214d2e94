/*
 * Implements the catalog's file operations on the local disk with std::filesystem and streams.
 * Each operation turns a system error into a failure with the path and the system's message, or
 * into false for exists, by using the overloads that fill an error code instead of throwing. The
 * class stays private to this file, and callers get it through SnippetFiles::standard().
 */
#include "snippets/SnippetFiles.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace vtl {

namespace {

// Snippet data are a document's serialized objects; anything larger is not one.
constexpr std::uintmax_t maximumSnippetFileBytes = std::uintmax_t(512) << 20;

class LocalSnippetFiles final : public SnippetFiles {
public:
    bool exists(const std::filesystem::path& path) const override {
        std::error_code error;
        // A folder, a missing path and a path that cannot be examined all give false.
        return std::filesystem::is_regular_file(path, error);
    }

    Result<PlistBytes> read(const std::filesystem::path& path) const override {
        std::error_code error;
        // The size is asked before opening, so an oversized file is refused without loading it; a
        // missing file already fails here. Exactly 536,870,912 bytes still passes.
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error) return fail("The file " + path.string() + " cannot be read: " + error.message() + ".");
        if (size > maximumSnippetFileBytes) return fail("The file " + path.string() + " is too large.");
        std::ifstream in(path, std::ios::binary);
        if (!in) return fail("The file " + path.string() + " cannot be opened.");
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        PlistBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return fail("The file " + path.string() + " cannot be read.");
        return bytes;
    }

    Status writeAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override {
        return writeFileAtomically(path, bytes);
    }

    Status remove(const std::filesystem::path& path) override {
        std::error_code error;
        // For a missing file this returns false and leaves the error clear, so the result is
        // success.
        std::filesystem::remove(path, error);
        if (error) return fail("The file " + path.string() + " cannot be removed: " + error.message() + ".");
        return {};
    }

    Status rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        std::error_code error;
        // An existing file at the target is replaced.
        std::filesystem::rename(from, to, error);
        if (error) return fail("The file " + from.string() + " cannot be renamed: " + error.message() + ".");
        return {};
    }

    Status createFolder(const std::filesystem::path& path) override {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) return {};
        // Resets the error code that is_directory may have set for a missing folder, so the test
        // below sees only this call's outcome.
        std::filesystem::create_directories(path, error);
        if (error) return fail("The folder " + path.string() + " cannot be made: " + error.message() + ".");
        return {};
    }
};

} // namespace

std::shared_ptr<SnippetFiles> SnippetFiles::standard() {
    return std::make_shared<LocalSnippetFiles>();
}

} // namespace vtl
