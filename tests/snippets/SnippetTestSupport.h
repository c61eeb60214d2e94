#pragma once
// A scratch support folder per test, and a file layer whose writes, renames or removals can be
// made to fail, for the snippet catalog tests.

#include "snippets/SnippetFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace vtl::test {

namespace snippetfs = std::filesystem;

inline snippetfs::path snippetScratchFolder(const std::string& name) {
    const snippetfs::path folder =
        snippetfs::path(::testing::TempDir()) / ("snippets-" + name + "-" + std::to_string(::getpid()));
    snippetfs::remove_all(folder);
    snippetfs::create_directories(folder);
    return folder;
}

class FailingSnippetFiles final : public SnippetFiles {
public:
    bool failWrites = false;
    // Writes fail from this many writes on (0: as failWrites says).
    int failWritesFrom = 0;
    bool failRenames = false;
    bool failRemovals = false;
    int writes = 0;

    bool exists(const std::filesystem::path& path) const override { return real_->exists(path); }
    Result<PlistBytes> read(const std::filesystem::path& path) const override { return real_->read(path); }
    Status writeAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override {
        ++writes;
        if (failWrites || (failWritesFrom > 0 && writes >= failWritesFrom)) return fail("The disk is full.");
        return real_->writeAtomically(path, bytes);
    }
    Status remove(const std::filesystem::path& path) override {
        if (failRemovals) return fail("The file is busy.");
        return real_->remove(path);
    }
    Status rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (failRenames) return fail("The folder is read-only.");
        return real_->rename(from, to);
    }
    Status createFolder(const std::filesystem::path& path) override { return real_->createFolder(path); }

private:
    std::shared_ptr<SnippetFiles> real_ = SnippetFiles::standard();
};

} // namespace vtl::test
