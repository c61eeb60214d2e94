// Where the file panels start and what they take for a document: a composition or recording
// package is a document at any depth, a save panel starts beside the document saved or in the
// user's folder for its kind (the home when that is missing), never inside a package, and a name
// is refused before anything is written when its folder is missing, a file, a package or unwritable.
#include "platform/filetypes/PanelFolders.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

TEST(PanelFolders, APackageIsKnownByItsNameAtAnyDepth) {
    struct Case {
        const char* path;
        const char* kind;      // none: not a package's name
        const char* enclosing; // the outermost package above it; none when it lies in none
        const char* outside;   // the folder outside packages that shows it
    };
    const Case cases[] = {
        {"/w/trial.vistrelcomposition", "Vistrel Composition", nullptr, "/w"},
        {"/w/trial.vistrelcomposition/", "Vistrel Composition", nullptr, "/w"},
        {"/w/rec.vistrelRecord", "Vistrel Recording", nullptr, "/w"},
        {"/w/trial.vistrelcomposition/media", nullptr, "/w/trial.vistrelcomposition", "/w"},
        {"/w/trial.vistrelcomposition/media/rec.vistrelRecord/system.m4a", nullptr,
         "/w/trial.vistrelcomposition", "/w"},
        {"/w/a/../trial.vistrelcomposition/./media/", nullptr, "/w/trial.vistrelcomposition", "/w"},
        // Extensions are told apart exactly, as the document types are.
        {"/w/trial.VISTRELCOMPOSITION", nullptr, nullptr, "/w/trial.VISTRELCOMPOSITION"},
        {"/w/trial.vistrelcompositionx/media", nullptr, nullptr, "/w/trial.vistrelcompositionx/media"},
        {"/w/plain/media", nullptr, nullptr, "/w/plain/media"},
        {"/", nullptr, nullptr, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<DocumentPackageKind> kind = documentPackageKind(c.path);
        EXPECT_EQ(kind ? std::string(kind->name) : std::string("none"), c.kind ? c.kind : "none");
        const std::optional<fs::path> enclosing = packageEnclosing(c.path);
        EXPECT_EQ(enclosing ? enclosing->string() : std::string("none"), c.enclosing ? c.enclosing : "none");
        EXPECT_EQ(folderOutsidePackages(c.path).string(), c.outside);
    }
}

class PanelFoldersOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("vistrel-panel-folders-" + std::to_string(::getpid()));
        fs::remove_all(root);
        for (const char* folder : {"home/Documents", "home/Videos", "work/alpha.vistrelcomposition/media",
                                   "work/rec.vistrelRecord", "locked"})
            fs::create_directories(root / folder);
        std::ofstream(root / "work" / "notes.txt") << "notes";
    }
    void TearDown() override {
        fs::permissions(root / "locked", fs::perms::owner_all);
        fs::remove_all(root);
    }

    fs::path root;
};

TEST_F(PanelFoldersOnDisk, ASavePanelStartsBesideTheDocumentElseInTheUsersFolderForItsKind) {
    const fs::path home = root / "home";
    const UserFolders folders{home, home / "Documents", home / "Videos"};
    const UserFolders missingOwn{home, home / "Papers", home / "Films"};
    const UserFolders missingAll{root / "gone", root / "gone" / "Documents", root / "gone" / "Videos"};
    // A user folder that names a package is no place to start either.
    const UserFolders inPackage{home, root / "work" / "alpha.vistrelcomposition" / "media",
                                root / "work" / "rec.vistrelRecord"};
    struct Case {
        const char* what;
        std::optional<fs::path> document;
        SavedKind kind;
        UserFolders folders;
        fs::path expected;
    };
    const Case cases[] = {
        {"never saved composition", std::nullopt, SavedKind::Document, folders, home / "Documents"},
        {"never saved movie", std::nullopt, SavedKind::Movie, folders, home / "Videos"},
        {"saved composition", root / "work" / "alpha.vistrelcomposition", SavedKind::Document, folders,
         root / "work"},
        {"movie of a saved composition", root / "work" / "alpha.vistrelcomposition", SavedKind::Movie,
         folders, root / "work"},
        {"saved in a folder gone since", root / "moved" / "alpha.vistrelcomposition", SavedKind::Movie,
         folders, home / "Videos"},
        {"no documents folder", std::nullopt, SavedKind::Document, missingOwn, home},
        {"no movies folder", std::nullopt, SavedKind::Movie, missingOwn, home},
        {"no home", std::nullopt, SavedKind::Movie, missingAll, "/"},
        {"documents folder in a package", std::nullopt, SavedKind::Document, inPackage, root / "work"},
        {"movies folder a package", std::nullopt, SavedKind::Movie, inPackage, root / "work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(savePanelFolder(c.document, c.kind, c.folders), c.expected);
    }
}

TEST_F(PanelFoldersOnDisk, AnOpenPanelStartsWhereTheLastDocumentCameFromWhileItIsThere) {
    const fs::path home = root / "home";
    const UserFolders folders{home, home / "Documents", home / "Videos"};
    EXPECT_EQ(openPanelFolder(std::nullopt, folders), home / "Documents");
    EXPECT_EQ(openPanelFolder(root / "work", folders), root / "work");
    EXPECT_EQ(openPanelFolder(root / "gone", folders), home / "Documents");
    EXPECT_EQ(openPanelFolder(root / "work" / "alpha.vistrelcomposition" / "media", folders), root / "work");
    EXPECT_EQ(openPanelFolder(std::nullopt, UserFolders{home, home / "Papers", home / "Videos"}), home);
}

TEST_F(PanelFoldersOnDisk, ANameIsRefusedWhenItsFolderCannotTakeANewFile) {
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Root writes into any folder its permissions close: that case needs another user.
    const bool lockedHolds = ::access((root / "locked").c_str(), W_OK) != 0;
    struct Case {
        fs::path path;
        const char* refusal; // what the refusal says; none when the name is taken
    };
    const Case cases[] = {
        {root / "work" / "movie.m4v", nullptr},
        {root / "work" / "rec.vistrelRecord", nullptr},
        {root / "missing" / "movie.m4v", "There is no folder"},
        {root / "work" / "notes.txt" / "movie.m4v", "is a file, not a folder"},
        {root / "work" / "alpha.vistrelcomposition" / "movie.m4v",
         "\"alpha.vistrelcomposition\" is a document"},
        {root / "work" / "alpha.vistrelcomposition" / "media" / "movie.m4v",
         "\"alpha.vistrelcomposition\" is a document"},
        {root / "work" / "rec.vistrelRecord" / "movie.m4v", "\"rec.vistrelRecord\" is a document"},
        {root / "locked" / "movie.m4v", lockedHolds ? "cannot be written to" : nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const Status checked = checkSaveFolder(c.path);
        if (!c.refusal) {
            EXPECT_TRUE(checked) << checked.error();
            continue;
        }
        ASSERT_FALSE(checked);
        EXPECT_NE(checked.error().find(c.refusal), std::string::npos) << checked.error();
    }
}

} // namespace
} // namespace vtl
