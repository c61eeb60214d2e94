/*
 * Checks how the pictures folder is found and what a scan of it returns. The folder comes from the
 * desktop's user-dirs.dirs file, with "Pictures" under the home as the fallback. The scan builds a
 * tree of groups whose first child holds the folder's own pictures and whose other children are
 * its subfolders, sorted by name. The tests lay out real files, links and a pipe in a scratch
 * folder and compare the tree with them.
 */
#include "library/PicturesFolder.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

// Lists only the group's own objects and keeps their order, so the comparisons check the sorting
// as well.
std::vector<std::string> namesOf(const LibraryMediaGroup& group) {
    std::vector<std::string> names;
    for (const LibraryMediaObject& object : group.mediaObjects)
        names.push_back(object.name);
    return names;
}

std::vector<std::string> groupNamesOf(const LibraryMediaGroup& group) {
    std::vector<std::string> names;
    for (const LibraryMediaGroup& child : group.childGroups)
        names.push_back(child.name);
    return names;
}

} // namespace

TEST(PicturesFolderTest, UserDirsNameThePicturesFolder) {
    test::LibraryScratch scratch("user-dirs");
    const fs::path home = scratch.root() / "home";
    struct Case {
        const char* what;
        const char* contents; // null: no file
        fs::path expected;
    };
    const Case cases[] = {
        {"under the home", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home / "Bilder"},
        {"absolute", "# comment\nXDG_MUSIC_DIR=\"$HOME/M\"\nXDG_PICTURES_DIR=\"/srv/pics\"\n", "/srv/pics"},
        {"missing file", nullptr, home / "Pictures"},
        {"the home itself", "XDG_PICTURES_DIR=\"$HOME/\"\n", home / "Pictures"},
        {"unset", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home / "Pictures"},
        {"relative is not a form the desktop writes", "XDG_PICTURES_DIR=\"Bilder\"\n", home / "Pictures"},
        {"escaped and spaced", "  XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"  \n", home / "My \"Pics\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's description doubles as the folder name, which gives each case its own
        // configuration. For the missing file not even the folder is created.
        const fs::path config = scratch.root() / c.what;
        if (c.contents) test::writeFile(config / "user-dirs.dirs", c.contents);
        // The expected folders are never created here: the answer is a path worked out from the
        // text, not a check of the disk.
        EXPECT_EQ(picturesFolder({home, config}), c.expected);
    }
    // No config home given: "~/.config".
    test::writeFile(home / ".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
    EXPECT_EQ(picturesFolder({home, {}}), home / "Fotos");
}

TEST(PicturesFolderTest, ScanKeepsPlainPicturesAndMoviesSortedAndSkipsWhatCouldHangOrLeave) {
    test::LibraryScratch scratch("pictures-scan");
    const fs::path folder = scratch.root() / "Pictures";
    for (const char* name : {"Shot 10.png", "shot 9.png", "a.png", "B.png", ".hidden.png", "sub/c.png"})
        test::writePngSignature(folder / name);
    test::writeFile(folder / "notes.txt", "not a picture");
    // Zero bytes carry no signature, so only the extension can make this a movie.
    test::writeFile(folder / "clip.mov", std::string(64, '\0'));
    test::writeFile(folder / ".secret/x.png", "");
    // Opening a pipe for reading blocks until someone writes to it. A scan that opened this one to
    // learn its type would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    fs::create_symlink(folder / "a.png", folder / "link.png");
    // Followed, this link would lead back into the folder being scanned, level after level; "sub
    // link" would list c.png twice.
    fs::create_directory_symlink(folder, folder / "loop");
    fs::create_directory_symlink(folder / "sub", folder / "sub link");
    // Ten levels of folders, each with a picture.
    fs::path deep = folder / "deep";
    for (int level = 1; level <= 10; ++level) {
        test::writePngSignature(deep / ("level" + std::to_string(level) + ".png"));
        deep /= "deep";
    }

    std::atomic<bool> cancelled{false};
    const LibraryMediaGroup root = scanPicturesFolder(folder, cancelled);
    // Hidden folders, both folder links and the loose files give no group of their own.
    ASSERT_EQ(groupNamesOf(root), (std::vector<std::string>{"Pictures", "deep", "sub"}));
    const LibraryMediaGroup& own = root.childGroups[0];
    // Letter case is ignored and digits compare as numbers: "a" comes before "B", and 9 before 10.
    // The movie is sorted in among the pictures.
    EXPECT_EQ(namesOf(own),
              (std::vector<std::string>{"a.png", "B.png", "clip.mov", "shot 9.png", "Shot 10.png"}));
    EXPECT_EQ(own.mediaObjects[2].mediaType, LibraryMediaType::Movie);
    EXPECT_EQ(own.mediaObjects[0].mediaType, LibraryMediaType::Image);
    EXPECT_EQ(own.mediaObjects[0].path, (folder / "a.png").string());
    EXPECT_EQ(namesOf(root.childGroups[2]), std::vector<std::string>{"c.png"});
    // The folder's own level and eight below it.
    int depth = 0;
    // Follows the first child from "deep" downwards, one count per group, and ends at 8, so the
    // pictures of levels 9 and 10 are left out of the total below.
    for (const LibraryMediaGroup* group = &root.childGroups[1]; group; ++depth)
        group = group->childGroups.empty() ? nullptr : &group->childGroups[0];
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(libraryMediaObjectCount(root), 5u + 1u + 8u);

    // A cancelled scan ends at once with what it has.
    cancelled = true;
    // The flag is set before the call, so nothing at all has been collected.
    EXPECT_EQ(libraryMediaObjectCount(scanPicturesFolder(folder, cancelled)), 0u);
    // A missing folder is one empty group.
    cancelled = false;
    const LibraryMediaGroup missing = scanPicturesFolder(scratch.root() / "none", cancelled);
    // The group for the folder's own pictures is present even here, so a reader of the first child
    // needs no special case.
    ASSERT_EQ(missing.childGroups.size(), 1u);
    EXPECT_TRUE(missing.childGroups[0].mediaObjects.empty());
}
