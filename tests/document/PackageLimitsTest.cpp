// What a composition archive may hold is one rule for reading and for writing: an archive of more
// keyframes, triggered states or stored values than the program opens is refused on opening
// before anything is made, and a save that would write one is refused before it writes, in the
// same words: counted before any of the save's work (folders, media copies, the archive), as is a
// cancellation that comes meanwhile.

#include "DocumentTestSupport.h"
#include "document/DocumentPackage.h"
#include "document/DocumentPackageFiles.h"
#include "model/CompositionObjectsContainer.h"
#include "model/MediaFileOperations.h"
#include "model/SharedMediaManager.h"
#include "support/KeyframedObjects.h"

#include <variant>

namespace vtl::test {
namespace {

// A keyed archive of bare records: `count` objects of the class, each only its class reference,
// and a root that is none of them. Small to make however many records it holds.
PlistBytes recordsArchive(const std::string& className, std::uint64_t count) {
    PlistArray objects;
    objects.reserve(std::size_t(count) + 3);
    objects.emplace_back(std::string("$null"));
    objects.push_back(PropertyList::dictionary(
        {{"$classname", className}, {"$classes", PropertyList::array({className, "NSObject"})}}));
    for (std::uint64_t i = 0; i < count; ++i)
        objects.push_back(PropertyList::dictionary({{"$class", PlistUid{1}}}));
    PlistDictionary top;
    top.set("root", PropertyList(PlistUid{0}));
    PlistDictionary root;
    root.set("$archiver", PropertyList(std::string("NSKeyedArchiver")));
    root.set("$version", PropertyList(std::int64_t(100000)));
    root.set("$objects", PropertyList(std::move(objects)));
    root.set("$top", PropertyList(std::move(top)));
    Result<PlistBytes> bytes = PropertyList(std::move(root)).toBytes(PropertyListFormat::Binary);
    EXPECT_TRUE(bytes.ok()) << bytes.error();
    return std::move(bytes).valueOr({});
}

TEST(PackageLimits, ReadingAndWritingRefuseTheSameArchivesInTheSameWords) {
    struct Case {
        const char* className;
        std::uint64_t count;
        // The reason, after "it holds" or "it would hold"; none when the archive is within the limits.
        const char* reason;
    };
    const Case cases[] = {
        {"CompositionShapeState", package::maximumKeyframes, nullptr},
        {"CompositionShapeState", package::maximumKeyframes + 1,
         "150,001 keyframes, more than the 150,000 this program opens"},
        {"CompositionBaseState", package::maximumKeyframes + 1, "150,001 keyframes"},
        {"CompositionEventTriggeredState", package::maximumTriggeredStates + 1,
         "150,001 triggered states, more than the 150,000 this program opens"},
        // Timeline objects have no limit of their own: the stored values bound them.
        {"CompositionShapeObject", package::maximumKeyframes + 1, nullptr},
        // Each record is one stored value: two million and more are refused whatever they are.
        {"CompositionShapeObject", package::maximumArchiveValues, "stored values, more than the 2,000,000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.count));
        const PlistBytes archive = recordsArchive(c.className, c.count);
        const std::optional<package::ReadFailure> writing = package::refusalForWriting(archive);
        const auto read = package::readRoot(archive);
        const auto* reading = std::get_if<package::ReadFailure>(&read);
        ASSERT_NE(reading, nullptr) << "the archive holds no container";
        if (!c.reason) {
            EXPECT_FALSE(writing) << writing->message;
            EXPECT_EQ(reading->fault, package::ReadFault::Broken) << reading->message;
            continue;
        }
        ASSERT_TRUE(writing);
        EXPECT_EQ(writing->fault, package::ReadFault::TooLarge);
        EXPECT_EQ(reading->fault, package::ReadFault::TooLarge) << reading->message;
        EXPECT_EQ(writing->message.rfind("it would hold ", 0), 0u) << writing->message;
        EXPECT_EQ(reading->message.rfind("it holds ", 0), 0u) << reading->message;
        EXPECT_NE(writing->message.find(c.reason), std::string::npos) << writing->message;
        EXPECT_EQ(writing->message.substr(std::string("it would hold").size()),
                  reading->message.substr(std::string("it holds").size()));
    }
}

// A canvas larger than the renderer draws is refused on saving, before anything is written.
TEST(PackageLimits, ASaveOfACanvasLargerThanDrawnWritesNothing) {
    const docfs::path folder = documentScratchFolder("canvas-save");
    SharedMediaManager media(folder / "TemporaryResources");
    CompositionDocument document;
    document.setSharedMediaManager(&media);
    document.objectsContainer()->setCanvasSize(Size{16384, 8192});
    const docfs::path package = folder / "large.vistrelcomposition";
    const Status saved = document.writeSafelyToURL(package.string(), PackageIcon::Skip);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "The composition cannot be saved: its canvas of 16384 × 8192 pixels is larger "
                             "than this program draws (at most 8192 pixels on a side and 33,554,432 pixels "
                             "in all).");
    EXPECT_FALSE(docfs::exists(package));
    std::vector<docfs::path> left;
    for (const auto& entry : docfs::directory_iterator(folder))
        if (entry.path().filename() != "TemporaryResources") left.push_back(entry.path());
    EXPECT_TRUE(left.empty()) << left.front();
    document.tearDown();
    docfs::remove_all(folder);
}

// File operations that count what a save changes on the disk.
class TallyingMediaFiles : public MediaFileOperations {
public:
    int copies = 0;
    Status copy(const std::filesystem::path& from, const std::filesystem::path& to) override {
        ++copies;
        return MediaFileOperations::copy(from, to);
    }
};

class TallyingPackageFiles : public DocumentPackageFiles {
public:
    int changes = 0;
    Status writeFileAtomically(const std::filesystem::path& path,
                               std::span<const std::uint8_t> bytes) override {
        ++changes;
        return DocumentPackageFiles::writeFileAtomically(path, bytes);
    }
    Status createFolder(const std::filesystem::path& path) override {
        ++changes;
        return DocumentPackageFiles::createFolder(path);
    }
    Status rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        ++changes;
        return DocumentPackageFiles::rename(from, to);
    }
    Status exchange(const std::filesystem::path& from, const std::filesystem::path& to) override {
        ++changes;
        return DocumentPackageFiles::exchange(from, to);
    }
};

TEST(PackageLimits, ASaveBeyondTheLimitsIsRefusedBeforeAnyOfItsWork) {
    const docfs::path folder = documentScratchFolder("refused-save");
    auto mediaFiles = std::make_shared<TallyingMediaFiles>();
    auto packageFiles = std::make_shared<TallyingPackageFiles>();
    SharedMediaManager media(folder / "TemporaryResources", mediaFiles);
    const docfs::path clip = folder / "clip.bin";
    std::ofstream(clip, std::ios::binary) << std::string(1000, 'm');
    struct Case {
        const char* what;
        KeyframeKind kind;
        std::int64_t keyframes;
        bool cancelledWhileCounted;
        const char* reason;
    };
    const Case cases[] = {
        {"more stored values than are opened", KeyframeKind::Shape, 120'000, false,
         " stored values, more than the 2,000,000 this program opens."},
        {"a cancellation while it is counted", KeyframeKind::Shape, 20'000, true, "The save was cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompositionDocument document;
        document.setSharedMediaManager(&media);
        document.setPackageFiles(packageFiles);
        auto entry = media.entryForResourceWithFileSystemPath(clip.string(), &document,
                                                              SharedMediaManager::ResourceCopy::None);
        entry->addToUsageCounter(1);
        const docfs::path older = folder / "older.vistrelcomposition";
        docfs::remove_all(older);
        ASSERT_TRUE(document.writeSafelyToURL(older.string(), PackageIcon::Skip).ok());
        const auto before = documentTreeContents(older);
        ASSERT_TRUE(addKeyframedObject(*document.objectsContainer(), c.keyframes, c.kind));
        const docfs::path elsewhere = folder / "new.vistrelcomposition";
        for (const docfs::path& target : {older, elsewhere}) {
            SCOPED_TRACE(target.filename().string());
            int asked = 0;
            if (c.cancelledWhileCounted) document.setSaveCancellation([&] { return ++asked > 1; });
            mediaFiles->copies = 0;
            packageFiles->changes = 0;
            const Status saved = document.writeSafelyToURL(target.string(), PackageIcon::Skip);
            ASSERT_FALSE(saved.ok());
            EXPECT_NE(saved.error().find(c.reason), std::string::npos) << saved.error();
            EXPECT_EQ(saved.error().rfind(c.cancelledWhileCounted
                                              ? "The save"
                                              : "The composition cannot be saved: it would hold ",
                                          0),
                      0u)
                << saved.error();
            EXPECT_EQ(mediaFiles->copies, 0) << "no medium is copied";
            EXPECT_EQ(packageFiles->changes, 0) << "no folder or file is made";
        }
        EXPECT_FALSE(docfs::exists(elsewhere));
        EXPECT_EQ(documentTreeContents(older), before);
        CompositionDocument reopened;
        reopened.setSharedMediaManager(&media);
        EXPECT_TRUE(reopened.readFromURL(older.string()).ok());
        EXPECT_EQ(reopened.objectsContainer()->allObjects().size(), 0u);
        reopened.tearDown();
        document.tearDown();
    }
    docfs::remove_all(folder);
}

} // namespace
} // namespace vtl::test
