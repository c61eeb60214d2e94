/*
 * Runs an album store against real files in a scratch folder and compares its albums in memory
 * with the index and the files on disk. An album is a folder named by its uid, and the index lists
 * it with its pictures. Several tests open a second store over the same folder, which can know
 * only what the first one wrote. Deleting an album moves its folder to the trash at once, while
 * removed pictures wait for trashRemovedPictures().
 */
#include "library/PhotoAlbumStore.h"

#include "LibraryTestSupport.h"
#include "platform/foundation/PropertyList.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

class PhotoAlbumStoreTest : public ::testing::Test {
protected:
    // Declared first because the two members below build their paths from it; it is also destroyed
    // last, after everything that points into the folder.
    test::LibraryScratch scratch{"photo-albums"};
    fs::path folder = scratch.root() / "PhotoAlbums";
    TrashPlaces trash{scratch.root() / "Trash"};

    // Counts the top-level entries of the trash, so an album with its pictures inside counts once.
    // With the error code given, a trash folder that does not exist yet yields an empty iteration
    // and 0 instead of an exception.
    std::size_t trashedCount() const {
        std::error_code error;
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry :
             fs::directory_iterator(scratch.root() / "Trash/files", error))
            ++count;
        return count;
    }
};

} // namespace

TEST_F(PhotoAlbumStoreTest, CreatesRenamesAndDeletesAlbumsInTheIndex) {
    fs::create_directories(folder);
    PhotoAlbumStore store(folder, trash);
    EXPECT_TRUE(store.albums().empty()) << "no index is no albums";
    Result<std::string> uid = store.createAlbum("New Album");
    ASSERT_TRUE(uid.ok()) << uid.error();
    EXPECT_TRUE(fs::is_directory(folder / uid.value()));
    ASSERT_TRUE(fs::exists(store.indexPath()));

    test::writePngSignature(scratch.root() / "in/one.png");
    ASSERT_EQ(store.addFiles(uid.value(), {(scratch.root() / "in/one.png").string()}, 0).added, 1u);
    ASSERT_TRUE(store.renameAlbum(uid.value(), "Holiday").ok());
    // A second store over the same folder sees the same: name changed, uid and pictures kept.
    PhotoAlbumStore other(folder, trash);
    ASSERT_EQ(other.albums().size(), 1u);
    EXPECT_EQ(other.albums()[0].name, "Holiday");
    EXPECT_EQ(other.albums()[0].uid, uid.value());
    ASSERT_EQ(other.albums()[0].images.size(), 1u);
    EXPECT_EQ(other.albums()[0].images[0].name, "one.png");
    EXPECT_TRUE(fs::exists(other.imagePath(uid.value(), other.albums()[0].images[0])));

    ASSERT_TRUE(store.deleteAlbum(uid.value()).ok());
    EXPECT_FALSE(fs::exists(folder / uid.value()));
    EXPECT_EQ(trashedCount(), 1u) << "the album went to the trash, not away for good";
    EXPECT_TRUE(store.albums().empty());
}

TEST_F(PhotoAlbumStoreTest, DropsAddInReverseOrderAndFailedCopiesAddNothing) {
    PhotoAlbumStore store(folder, trash);
    const std::string uid = store.createAlbum("A").value();
    for (const char* name : {"1.png", "2.png", "3.png"})
        test::writePngSignature(scratch.root() / "in" / name);
    ASSERT_EQ(store.addFiles(uid, {(scratch.root() / "in/1.png").string()}, 0).added, 1u);
    // Each file goes in at position 0, ahead of the one before: 2.png gives 2, 1, the missing file
    // changes nothing, and 3.png gives 3, 2, 1.
    const PhotoAlbumAddition addition =
        store.addFiles(uid,
                       {(scratch.root() / "in/2.png").string(), (scratch.root() / "in/missing.png").string(),
                        (scratch.root() / "in/3.png").string()},
                       0);
    EXPECT_EQ(addition.added, 2u);
    ASSERT_EQ(addition.failures.size(), 1u);
    EXPECT_EQ(addition.failures[0].first, (scratch.root() / "in/missing.png").string());
    std::vector<std::string> names;
    for (const PhotoAlbumImage& image : store.album(uid)->images) {
        names.push_back(image.name);
        // The name is the one the picture had at its source, while the path is what the store
        // called its copy. Only the extension of the copy is checked, so the store is free to
        // choose the rest.
        EXPECT_EQ(fs::path(image.path).extension(), ".png");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"3.png", "2.png", "1.png"}));
    // Files in the album folder: exactly the entries (the failed copy left nothing).
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder / uid))
        ++files;
    EXPECT_EQ(files, 3u);
}

namespace {

// Files may grow to `limitBytes` while it lives: a copy of a small picture succeeds, a write of
// the index fails as on a full disk (the tests run as root, which folder permissions do not stop).
class FileSizeLimit {
public:
    // The limit holds for the whole process, so other file writes made during the object's life
    // can fail too. Exceeding it raises SIGXFSZ, which by default ends the process; with the
    // signal ignored, the write fails with an error the store can handle. The signal is therefore
    // ignored before the limit is set.
    explicit FileSizeLimit(rlim_t limitBytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before_;
        // Only the soft limit is lowered. The hard limit stays as it was, which lets the
        // destructor raise the soft one again without special rights.
        limited.rlim_cur = limitBytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The reverse of the constructor's order: the limit is lifted while the signal is still
        // ignored, so no write can meet the low limit with the default handler in place.
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit and the handler a second time, possibly in the middle of
    // another object's life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

} // namespace

TEST_F(PhotoAlbumStoreTest, ADropWhoseIndexCannotBeWrittenAddsNothing) {
    PhotoAlbumStore store(folder, trash);
    const std::string uid = store.createAlbum("A").value();
    for (const char* name : {"1.png", "2.png"})
        test::writePngSignature(scratch.root() / "in" / name);
    const std::vector<std::string> dropped{(scratch.root() / "in/1.png").string(),
                                           (scratch.root() / "in/2.png").string()};
    PhotoAlbumAddition addition;
    {
        // A test picture has 8 + 32 = 40 bytes and fits under 100, so the copies succeed and the
        // failure comes only with the index. The block ends the limit before the checks and before
        // the second attempt, which has to write the index.
        const FileSizeLimit full(100);
        addition = store.addFiles(uid, dropped, 0);
    }
    // The user is told of each picture, and nothing is left that the index does not list.
    EXPECT_EQ(addition.added, 0u);
    ASSERT_EQ(addition.failures.size(), 2u);
    EXPECT_EQ(addition.failures[0].first, dropped[0]);
    EXPECT_EQ(addition.failures[1].first, dropped[1]);
    EXPECT_TRUE(store.album(uid)->images.empty());
    // The pictures had already been copied when the index failed, so an empty folder shows that
    // the copies were taken back.
    EXPECT_TRUE(fs::is_empty(folder / uid));
    PhotoAlbumStore reopened(folder, trash);
    ASSERT_EQ(reopened.albums().size(), 1u);
    EXPECT_TRUE(reopened.albums()[0].images.empty());

    // With room again the same drop goes in.
    EXPECT_EQ(store.addFiles(uid, dropped, 0).added, 2u);
    // Read by a new store, so the count comes from the written index and not from the memory of
    // the store that added the pictures.
    EXPECT_EQ(PhotoAlbumStore(folder, trash).albums()[0].images.size(), 2u);
}

TEST_F(PhotoAlbumStoreTest, RemovedPicturesGoToTheTrashAtQuit) {
    PhotoAlbumStore store(folder, trash);
    const std::string uid = store.createAlbum("A").value();
    for (const char* name : {"1.png", "2.png", "3.png"})
        test::writePngSignature(scratch.root() / "in" / name);
    // Position 99 lies past the end and appends, which gives the order 1, 2, 3 that the indexes
    // below rely on.
    for (const char* name : {"1.png", "2.png", "3.png"})
        ASSERT_EQ(store.addFiles(uid, {(scratch.root() / "in" / name).string()}, 99).added, 1u);
    // Both paths are taken before the removal, because afterwards the entries are gone from the
    // album and can no longer be asked for.
    const fs::path first = store.imagePath(uid, store.album(uid)->images[0]);
    const fs::path third = store.imagePath(uid, store.album(uid)->images[2]);
    // The indexes mean positions before the removal: taking out 0 first and then counting anew
    // would make 2 miss 3.png. Index 7 has no picture and is passed over without an error.
    ASSERT_TRUE(store.removeImages(uid, {0, 2, 7}).ok());
    ASSERT_EQ(store.album(uid)->images.size(), 1u);
    EXPECT_EQ(store.album(uid)->images[0].name, "2.png");
    // Still there until the quit: the composition may use them.
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(store.removedPictures().size(), 2u);
    store.trashRemovedPictures();
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(third));
    EXPECT_EQ(trashedCount(), 2u);
}

TEST_F(PhotoAlbumStoreTest, HostileIndexEntriesAreDroppedAndNothingOutsideIsTouched) {
    fs::create_directories(folder / "good");
    test::writePngSignature(folder / "good/p.png");
    const fs::path outside = scratch.root() / "outside";
    test::writePngSignature(outside / "keep.png");
    fs::create_directory_symlink(outside, folder / "linked");
    // The index is written by hand, since createAlbum() would not produce such uids. Joined to the
    // album folder, "../outside" and the absolute path both reach the outside folder, ".." is the
    // scratch folder, and an empty uid is the album folder itself. The last two entries tell a
    // link from a duplicate: "linked" is a plain name and stays, while the second "good" is
    // dropped.
    PlistArray albums;
    auto album = [](const char* uid, PlistArray images) {
        return PropertyList::dictionary(
            {{"name", uid}, {"uid", uid}, {"images", PropertyList(std::move(images))}});
    };
    auto image = [](const char* path) { return PropertyList::dictionary({{"path", path}, {"name", path}}); };
    albums.push_back(album("../outside", {}));
    albums.push_back(album((outside).c_str(), {}));
    albums.push_back(album("..", {}));
    albums.push_back(album("", {}));
    albums.push_back(PropertyList("not an album"));
    albums.push_back(
        album("good", {image("p.png"), image("../../outside/keep.png"), image("/etc/passwd"), image("..")}));
    albums.push_back(album("linked", {image("keep.png")}));
    albums.push_back(album("good", {})); // a second album of the same folder
    ASSERT_TRUE(
        PropertyList(std::move(albums)).writeToFile(folder / "Albums.plist", PropertyListFormat::Xml).ok());

    PhotoAlbumStore store(folder, trash);
    ASSERT_EQ(store.albums().size(), 2u);
    EXPECT_EQ(store.albums()[0].uid, "good");
    ASSERT_EQ(store.albums()[0].images.size(), 1u);
    EXPECT_EQ(store.albums()[0].images[0].path, "p.png");
    EXPECT_EQ(store.albums()[1].uid, "linked");

    // The linked album: its pictures live outside, so removing one and deleting the album move
    // only the link, never the files it points at.
    ASSERT_TRUE(store.removeImages("linked", {0}).ok());
    store.trashRemovedPictures();
    EXPECT_TRUE(fs::exists(outside / "keep.png"));
    EXPECT_FALSE(store.addFiles("linked", {(folder / "good/p.png").string()}, 0).failures.empty())
        << "nothing is copied through the link";
    ASSERT_TRUE(store.deleteAlbum("linked").ok());
    // symlink_status() looks at the link itself; a plain exists() would follow it and report on
    // the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "linked")));
    EXPECT_TRUE(fs::exists(outside / "keep.png"));
    EXPECT_EQ(store.albums().size(), 1u);
}

TEST_F(PhotoAlbumStoreTest, StoresOverOneFolderFollowEachOthersChanges) {
    PhotoAlbumStore first(folder, trash);
    PhotoAlbumStore second(folder, trash);
    int told = 0;
    const std::uint64_t token = second.addObserver([&] { ++told; });
    const std::string uid = first.createAlbum("Mine").value();
    // A store does not notice foreign changes by itself; it keeps its old list until
    // refreshIfChanged() or a change of its own reads the index again.
    EXPECT_TRUE(second.albums().empty());
    second.refreshIfChanged();
    ASSERT_EQ(second.albums().size(), 1u);
    EXPECT_EQ(told, 1);
    // The second's change starts from what the first wrote, so nothing is lost.
    ASSERT_TRUE(second.createAlbum("Yours").ok());
    EXPECT_EQ(told, 2);
    first.refreshIfChanged();
    EXPECT_EQ(first.albums().size(), 2u);
    EXPECT_EQ(first.albums()[0].uid, uid);
    second.removeObserver(token);
    EXPECT_TRUE(second.renameAlbum(uid, "Renamed").ok());
    EXPECT_EQ(told, 2);
}
