/*
 * Checks the life of a document's media files: registration, usage counting, copying into the
 * package, moving through the temporary folder, clean-up and archiving. The tests share a fixture
 * with a fresh temporary root, one manager and two documents, and swap in other file operations
 * where a full disk or given sizes are needed. A document without a package path counts as
 * unsaved; once it has one, a newly registered file is copied at once. Uses raise an entry's
 * counter and removals lower it. An entry that reaches zero waits in the clean-up basket, and its
 * file is deleted when the document's resources are cleaned up.
 */
#include "model/CompositionDocumentServices.h"
#include "model/DocumentMediaManager.h"
#include "model/SharedMediaManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/ModelFixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// The test sets the package path directly, and an empty one means the document has not been saved.
// There is no undo manager, so the tests imitate undo by changing the usage counters themselves.
class TestDocument : public CompositionDocumentServices {
public:
    explicit TestDocument(std::string id)
        : id_(std::move(id)) {}
    CompositionUndoManager* undoManager() override { return nullptr; }
    std::optional<std::string> packagePath() const override { return package; }
    std::string identifier() const override { return id_; }
    std::optional<std::string> package;

private:
    std::string id_;
};

// File operations whose copies fail as on a full disk.
class FullDiskFiles : public MediaFileOperations {
public:
    // Fails before anything is written. The text matters because the save test looks for "No
    // space" in the error that the manager passes on.
    Status copy(const fs::path&, const fs::path& to) override {
        return fail("No space left on device writing " + to.string() + ".");
    }
};

// Sizes and free space given by the test, for the free-space rule.
class SizedFiles : public MediaFileOperations {
public:
    // A path without an entry in the table has size 0. The disk is not consulted, so the paths
    // used with this class need not exist.
    uint64_t sizeOfResourceAtPath(const fs::path& path) const override {
        auto found = sizes.find(path.string());
        return found == sizes.end() ? 0 : found->second;
    }
    // Gives the same number for every volume. The test can change freeBytes after the manager is
    // built, because both hold the same object through a shared pointer.
    std::optional<uint64_t> freeBytesOfVolume(const fs::path&) const override { return freeBytes; }
    std::map<std::string, uint64_t> sizes;
    uint64_t freeBytes = 0;
};

class MediaManagers : public ::testing::Test {
protected:
    void SetUp() override {
        // A unique root keeps tests that run at the same time apart, and it limits the recursive
        // removal in TearDown to files of this test.
        root = fs::temp_directory_path() / ("media-test-" + makeGloballyUniqueString());
        fs::create_directories(root / "sources");
        // The temporary folder is only named here, not created. A test that writes into it
        // directly has to create it first.
        manager = std::make_unique<SharedMediaManager>(root / "TemporaryResources");
    }
    void TearDown() override { fs::remove_all(root); }

    // The name may contain folders, even "..", so the parent is created first; opening an output
    // stream does not create folders. The default content is 6 bytes long, and the size check in
    // the save test depends on that.
    std::string makeFile(const std::string& name, const std::string& content = "frames") {
        const fs::path path = root / "sources" / name;
        fs::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the content is on
        // disk before the path is returned.
        std::ofstream(path) << content;
        return path.string();
    }
    // A saved document: its package with the media folder.
    void save(TestDocument& document, const std::string& name) {
        // Sets the path and creates the media folder, but copies nothing. Call it before
        // registering files if they are to be copied into the package at once.
        document.package = (root / name).string();
        fs::create_directories(root / name / "media");
    }

    fs::path root;
    std::unique_ptr<SharedMediaManager> manager;
    TestDocument document{"doc-1"};
    TestDocument other{"doc-2"};
};

TEST_F(MediaManagers, EntriesAreSharedWithinADocumentOnly) {
    const std::string movie = makeFile("movie.mov");
    auto first = manager->entryForResourceWithFileSystemPath(movie, &document);
    EXPECT_EQ(manager->entryForResourceWithFileSystemPath(movie, &document), first);
    auto second = manager->entryForResourceWithFileSystemPath(movie, &other);
    EXPECT_NE(second, first);
    // Both entries come from movie.mov, yet their stored names differ, so the stored name cannot
    // simply be the source's name. The extension is kept.
    EXPECT_NE(second->relativePathFromDocumentRoot(), first->relativePathFromDocumentRoot());
    EXPECT_EQ(fs::path(first->relativePathFromDocumentRoot()).extension(), ".mov");
    EXPECT_EQ(manager->entriesForDocument(&document).size(), 1u);
}

TEST_F(MediaManagers, UsageCountsOverCopyDeleteAndUndo) {
    save(document, "Doc.vtl");
    const std::string movie = makeFile("movie.mov");
    auto entry = manager->entryForResourceWithFileSystemPath(movie, &document);
    ASSERT_TRUE(entry->hasBeenSerialized()) << "a saved document copies at once";
    const fs::path inPackage = entry->dataPath();
    EXPECT_TRUE(fs::exists(inPackage));
    EXPECT_TRUE(pathIsInsideFolder(inPackage, root / "Doc.vtl" / "media"));

    // The counter starts at 0, so two additions and one removal leave 1.
    entry->addToUsageCounter(1);       // the object
    entry->addToUsageCounter(1);       // its copy
    manager->removedMediaEntry(entry); // the copy is deleted
    EXPECT_EQ(entry->usageCounter(), 1u);
    EXPECT_TRUE(manager->cleanUpBasket(&document).empty());
    // The step from 1 to 0 puts the packaged file in the basket and unregisters the entry. The
    // entry itself lives on through the pointer held here, which the undo below relies on.
    manager->removedMediaEntry(entry); // the object is deleted
    EXPECT_EQ(entry->usageCounter(), 0u);
    EXPECT_EQ(manager->cleanUpBasket(&document), std::vector<std::string>{inPackage.string()});
    EXPECT_FALSE(manager->isRegistered(entry.get()));

    // Raising the counter from 0 is enough to undo a deletion: it takes the file out of the basket
    // and registers the entry again. A clean-up in this state must leave the file alone.
    entry->addToUsageCounter(1); // the deletion is undone
    EXPECT_TRUE(manager->cleanUpBasket(&document).empty());
    EXPECT_TRUE(manager->isRegistered(entry.get()));
    ASSERT_TRUE(manager->cleanUpResourcesForDocument(&document).ok());
    EXPECT_TRUE(fs::exists(inPackage)) << "a file in use is never deleted";

    manager->removedMediaEntry(entry);
    manager->removedMediaEntry(entry); // not registered any more: ignored
    // Lowering a counter of 0 by 1 gives 0 again, so a surplus removal cannot wrap round to a huge
    // count.
    EXPECT_EQ(entry->addToUsageCounter(-1), 0u) << "a counter at 0 stays 0";
    ASSERT_TRUE(manager->cleanUpResourcesForDocument(&document).ok());
    EXPECT_FALSE(fs::exists(inPackage)) << "reaching zero frees the file at close";
    EXPECT_TRUE(fs::exists(movie)) << "the imported original is not the document's to delete";
}

TEST_F(MediaManagers, FilesInsideARecordingPackageFreeThePackageWhenItIsUnused) {
    save(document, "Doc.vtl");
    // Creating vtldata also creates its parent folder, and that folder is registered as the
    // package entry. The file "mouse" is not created by the test, since counting uses does not
    // need it on disk.
    const std::string recording = makeFile("capture.vistrelRecord/vtldata");
    auto package =
        manager->entryForResourceWithFileSystemPath(fs::path(recording).parent_path().string(), &document);
    auto inside = manager->entryForResourceWithRelativePath("vtldata", package, &document);
    auto sibling = manager->entryForResourceWithRelativePath("mouse", package, &document);
    inside->addToUsageCounter(1);
    sibling->addToUsageCounter(1);
    EXPECT_EQ(package->usageCounter(), 2u) << "the package counts the uses of its files";
    manager->removedMediaEntry(inside);
    EXPECT_TRUE(manager->cleanUpBasket(&document).empty()) << "the package is still used";
    manager->removedMediaEntry(sibling);
    // The package's counter has gone from 2 through 1 to 0. The basket then holds a single path,
    // that of the package, and not one for each file in it.
    EXPECT_EQ(manager->cleanUpBasket(&document), std::vector<std::string>{package->dataPath()});
}

TEST_F(MediaManagers, DeletionIsConfinedToThePackageAndTheTemporaryFolder) {
    save(document, "Doc.vtl");
    // The ".." leaves the sources folder, so this file lands in Doc.vtl2 beside Doc.vtl. Its path
    // begins with the same characters as the package's path, which a plain text comparison would
    // take for a file inside the package.
    const std::string sibling = makeFile("../Doc.vtl2/media/keep.mov");
    const std::string outside = makeFile("keep.mov");
    fs::create_directories(root / "TemporaryResources");
    const std::string temporary = (root / "TemporaryResources" / "pasted.mov").string();
    std::ofstream(temporary) << "x";
    const std::string inside = (root / "Doc.vtl" / "media" / "old.mov").string();
    std::ofstream(inside) << "x";

    // The first path would be acceptable alone, so the empty basket afterwards proves that nothing
    // was added before the protected path was met.
    EXPECT_FALSE(manager->addToCleanUpBasket({inside, "/home/ann/Movies/holiday.mov"}, &document))
        << "a batch with a protected path is refused whole";
    EXPECT_TRUE(manager->cleanUpBasket(&document).empty());
    // This batch is accepted although two of its files lie outside the package and the temporary
    // folder. The limit applies to them at clean-up, which deletes just the other two.
    ASSERT_TRUE(manager->addToCleanUpBasket({sibling, outside, temporary, inside}, &document));
    ASSERT_TRUE(manager->cleanUpResourcesForDocument(&document).ok());
    EXPECT_TRUE(fs::exists(sibling)) << "a sibling folder whose name starts with the package's is untouched";
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(inside));

    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    // A folder is not inside itself, with or without a slash at the end. Steps with ".." are
    // resolved before comparing: /a/pack/../other/x is really /a/other/x and so lies outside
    // /a/pack. A slash at the end of the folder argument makes no difference.
    const Case cases[] = {
        {"/a/pack/x", "/a/pack", true}, {"/a/pack2/x", "/a/pack", false},
        {"/a/pack", "/a/pack", false},  {"/a/pack/../other/x", "/a/pack", false},
        {"/a/pack/", "/a/pack", false}, {"/a/pack/b/c", "/a/pack/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathIsInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST_F(MediaManagers, SavingReportsMissingOrUncopyableMedia) {
    const std::string movie = makeFile("movie.mov");
    const std::string sound = makeFile("sound.m4a");
    auto movieEntry = manager->entryForResourceWithFileSystemPath(movie, &document);
    auto soundEntry = manager->entryForResourceWithFileSystemPath(sound, &document);
    fs::create_directories(root / "Doc.vtl" / "media");
    const fs::path media = root / "Doc.vtl" / "media";
    // The document has no package path yet, so registering copied nothing and both files are
    // outstanding: 6 + 6 = 12 bytes.
    EXPECT_TRUE(manager->needsToCopyMediaForDocument(&document, media));
    EXPECT_EQ(manager->sizeOfResourcesNeedingToBeSavedForDocument(&document, media), 12u);

    fs::remove(sound);
    // One missing source fails the whole save, even though movie.mov is still there to be copied.
    Status missing = manager->writeMediaForDocument(&document, media);
    EXPECT_FALSE(missing.ok()) << "a save never succeeds with missing media";
    EXPECT_FALSE(soundEntry->hasBeenSerialized());
    EXPECT_TRUE(fs::exists(movie)) << "nothing is deleted";

    // Restores the missing source, now with 4 bytes, so that the last save in this test can
    // succeed.
    std::ofstream(sound) << "tone";
    // A regular file stands where a parent folder is needed, so the media folder cannot be created
    // below it, whatever rights the user has.
    const std::string plainFile = makeFile("not-a-folder");
    EXPECT_FALSE(manager->writeMediaForDocument(&document, fs::path(plainFile) / "media").ok())
        << "an unwritable target";

    // A separate manager with the failing copy, used with the other document, so its entry is
    // independent of the two registered above. After the failure the entry must still count as not
    // saved and the source must remain.
    SharedMediaManager fullDisk(root / "TemporaryResources", std::make_shared<FullDiskFiles>());
    auto entry = fullDisk.entryForResourceWithFileSystemPath(movie, &other);
    Status full = fullDisk.writeMediaForDocument(&other, media);
    EXPECT_FALSE(full.ok());
    EXPECT_NE(full.error().find("No space"), std::string::npos);
    EXPECT_FALSE(entry->hasBeenSerialized());
    EXPECT_TRUE(fs::exists(movie));

    // The message after the assertion is evaluated only when it fails, so the second write does
    // not run after a successful one.
    ASSERT_TRUE(manager->writeMediaForDocument(&document, media).ok())
        << manager->writeMediaForDocument(&document, media).error();
    EXPECT_TRUE(fs::exists(media / movieEntry->relativePathFromDocumentRoot()));
    EXPECT_TRUE(movieEntry->hasBeenSerialized());
    EXPECT_FALSE(manager->needsToCopyMediaForDocument(&document, media));
    // Two entries give exactly two files, so anything left by the failed attempts would raise the
    // count.
    EXPECT_EQ(std::distance(fs::directory_iterator(media), fs::directory_iterator()), 2)
        << "no partial files are left behind";
}

TEST_F(MediaManagers, PastingMovesMediaThroughTheTemporaryFolder) {
    save(document, "Doc.vtl");
    auto entry = manager->entryForResourceWithFileSystemPath(makeFile("clip.mov"), &document);
    // The file is already in Doc.vtl, because registering it with a saved document copied it
    // there. Moving it to the temporary folder also takes back its serialized state, as it no
    // longer belongs to a package.
    ASSERT_TRUE(entry->moveToTmp().ok());
    EXPECT_TRUE(entry->isInTmp());
    EXPECT_FALSE(entry->hasBeenSerialized());
    EXPECT_TRUE(pathIsInsideFolder(entry->fileSystemPath(), manager->temporaryResourcesFolder()));
    save(other, "Other.vtl");
    // The new document must be set before the copy, since the entry finds its target package
    // through its document.
    entry->setDocument(&other);
    ASSERT_TRUE(entry->copyToDocument().ok());
    EXPECT_FALSE(entry->isInTmp());
    EXPECT_TRUE(pathIsInsideFolder(entry->dataPath(), root / "Other.vtl"));
    EXPECT_FALSE(fs::exists(entry->fileSystemPath())) << "moved, not copied, out of the temporary folder";

    // Migrating to another document makes a new entry whose source is the file in the first
    // package. Migrating that entry to the document it already belongs to returns it unchanged,
    // and the two calls together count as one use.
    auto migrated = manager->migratedMediaEntry(entry, &document);
    ASSERT_NE(migrated, nullptr);
    EXPECT_NE(migrated, entry);
    EXPECT_EQ(migrated->fileSystemPath(), entry->dataPath());
    EXPECT_EQ(manager->migratedMediaEntry(migrated, &document), migrated);
    EXPECT_EQ(migrated->usageCounter(), 1u);
}

TEST_F(MediaManagers, FreeSpaceKeepsOneGigabyte) {
    auto files = std::make_shared<SizedFiles>();
    files->sizes = {{"/media/big.mov", 2'000'000'000}, {"/media/other.mov", 500'000'000}};
    files->freeBytes = 3'000'000'000;
    SharedMediaManager sized(root / "TemporaryResources", files);
    sized.entryForResourceWithFileSystemPath("/media/other.mov", &document);
    // The document is unsaved, so other.mov still has to be copied along with the new file: 3.0 -
    // 2.0 - 0.5 = 0.5 GB.
    EXPECT_FALSE(sized.enoughFreeSpaceForDocument(&document, "/media/big.mov")) << "0.5 GB would remain";
    // With a package path the registered file no longer adds to the need: 3.0 - 2.0 leaves exactly
    // 1.0 GB, and the rule demands more than that. With 3.1 GB free, 1.1 GB would remain, which is
    // enough.
    document.package = (root / "Doc.vtl").string();
    EXPECT_FALSE(sized.enoughFreeSpaceForDocument(&document, "/media/big.mov")) << "exactly 1 GB is not more";
    files->freeBytes = 3'100'000'000;
    EXPECT_TRUE(sized.enoughFreeSpaceForDocument(&document, "/media/big.mov"));
}

TEST_F(MediaManagers, ArchivesOfEntriesAndOlderManagers) {
    registerVisualObjectClasses();
    auto package = manager->entryForResourceWithFileSystemPath("/rec/capture.vtlrec", &document,
                                                               SharedMediaManager::ResourceCopy::None);
    auto inside = manager->entryForResourceWithRelativePath("vtldata", package, &document);
    inside->addToUsageCounter(2);
    auto older = std::make_shared<DocumentMediaManager>(&document);
    // The order matters: the checks below expect the package at index 0 and the file inside it at
    // index 1 after decoding.
    older->mutableMediaEntries() = {package, inside};
    auto bytes = KeyedArchiver::archivedData(older);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    auto decoded = KeyedUnarchiver::unarchive<DocumentMediaManager>(bytes.value());
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(decoded.value()->mediaEntries().size(), 2u);
    const auto& copy = decoded.value()->mediaEntries()[1];
    EXPECT_EQ(copy->superEntry(), decoded.value()->mediaEntries()[0])
        << "the super entry is shared, not duplicated";
    EXPECT_EQ(copy->usageCounter(), 2u);
    EXPECT_EQ(copy->relativePathFromSuperEntry(), "vtldata");
    // A file inside a package reports the package's path as its file system path; its own part is
    // held in the path relative to the super entry.
    EXPECT_EQ(copy->fileSystemPath(), "/rec/capture.vtlrec");
    EXPECT_FALSE(copy->hasBeenSerialized());

    manager->migrateMediaFromDocumentMediaManager(*decoded.value(), &other);
    EXPECT_EQ(manager->entriesForDocument(&other).size(), 2u);

    // Writes two keys under the class name of a media entry and says nothing about its
    // serialization state, which decoding must then fill in. Its own decoding method stays empty
    // because the archive is read back as a CompositionMediaEntry.
    class OlderEntry : public Archivable {
    public:
        std::string archivedClassName() const override { return "CompositionMediaEntry"; }
        void encodeWithCoder(KeyedArchiver& coder) const override {
            coder.encodeString("key_fileSystemPath", "/old/movie.mov");
            coder.encodeString("key_relativeDocumentPath", "ABC.mov");
        }
        void initWithCoder(KeyedUnarchiver&) override {}
    };
    auto olderBytes = KeyedArchiver::archivedData(std::make_shared<OlderEntry>());
    auto olderEntry = KeyedUnarchiver::unarchive<CompositionMediaEntry>(olderBytes.value());
    ASSERT_TRUE(olderEntry.ok()) << olderEntry.error();
    EXPECT_TRUE(olderEntry.value()->hasBeenSerialized()) << "entries of older archives are in the package";
}

// Paths read from a damaged document stay inside the package: saving writes, and clean-up deletes,
// only there.
TEST_F(MediaManagers, DecodedEntryPathsStayInsideThePackage) {
    registerVisualObjectClasses();
    struct Case {
        std::string relativeDocumentPath;
        std::string relativePathFromSuperEntry;
        bool kept;
    };
    // Relative paths that stay below their folder are kept as written. Empty, absolute and
    // climbing ones are replaced: a/../../b.mov resolves to ../b.mov, and x/../../y to ../y. For
    // the empty path the expected .mov can come only from the file system path, the one other path
    // in the archive.
    const Case cases[] = {
        {"ABC.mov", "", true},
        {"sub/ABC.mov", "inner/data", true},
        {"", "", false},
        {"/abs/escape.mov", "/etc", false},
        {"../../escape.mov", "../up", false},
        {"a/../../b.mov", "x/../../y", false},
    };
    save(document, "Doc.vtl");
    const fs::path media = root / "Doc.vtl" / "media";
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.relativeDocumentPath + "\"");
        class DamagedEntry : public Archivable {
        public:
            explicit DamagedEntry(const Case& c)
                : case_(c) {}
            std::string archivedClassName() const override { return "CompositionMediaEntry"; }
            void encodeWithCoder(KeyedArchiver& coder) const override {
                coder.encodeString("key_fileSystemPath", "/old/movie.mov");
                coder.encodeString("key_relativeDocumentPath", case_.relativeDocumentPath);
                coder.encodeString("key_relativePathFromSuperEntry", case_.relativePathFromSuperEntry);
            }
            void initWithCoder(KeyedUnarchiver&) override {}
            // A reference is enough, since the table of cases outlives the archived object.
            const Case& case_;
        };
        auto bytes = KeyedArchiver::archivedData(std::make_shared<DamagedEntry>(c));
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        auto entry = KeyedUnarchiver::unarchive<CompositionMediaEntry>(bytes.value());
        ASSERT_TRUE(entry.ok()) << entry.error();
        // The entry needs its document to locate the package, so this must come before dataPath is
        // asked for.
        entry.value()->setDocument(&document);
        const std::string relative = entry.value()->relativePathFromDocumentRoot();
        if (c.kept) {
            EXPECT_EQ(relative, c.relativeDocumentPath);
            EXPECT_EQ(entry.value()->relativePathFromSuperEntry(), c.relativePathFromSuperEntry);
        } else {
            EXPECT_EQ(fs::path(relative).extension(), ".mov");
            EXPECT_TRUE(entry.value()->relativePathFromSuperEntry().empty());
        }
        // Kept and replaced paths must both pass. The second check covers the document path alone,
        // without the part inside a super entry.
        EXPECT_TRUE(pathIsInsideFolder(entry.value()->dataPath(), media)) << entry.value()->dataPath();
        EXPECT_TRUE(pathIsInsideFolder(media / relative, media)) << relative;
    }
}

} // namespace
} // namespace vtl
