// A medium is of one form on the disk: a recording package is a folder, a picture (and every other
// medium) one file. Something of the other form in its place, in a package read or where a picture
// was imported from, is a missing medium: never counted present, never copied by a save.

#include "DocumentTestSupport.h"
#include "document/DocumentPackage.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionImageObject.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "support/TimeMoveKeyForTests.h"

#include <QColor>
#include <QImage>
#include <functional>

namespace vtl::test {
namespace {

const std::string strayMarker = "what lay in the medium's place";

class PackageMediaForm : public ::testing::Test {
protected:
    PackageMediaForm()
        : folder_(documentScratchFolder("media-form"))
        , media_(folder_ / "TemporaryResources") {}
    ~PackageMediaForm() override {
        for (auto& document : documents_)
            document->tearDown();
        docfs::remove_all(folder_);
    }

    CompositionDocument& newDocument() {
        documents_.push_back(std::make_unique<CompositionDocument>());
        documents_.back()->setSharedMediaManager(&media_);
        return *documents_.back();
    }

    docfs::path picture() {
        const docfs::path path = folder_ / "picture.png";
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 255));
        EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
        return path;
    }

    docfs::path recording() {
        const docfs::path path = folder_ / "screen.vistrelRecord";
        SyntheticRecordingSettings settings;
        settings.screen.width = 96;
        settings.screen.height = 64;
        settings.framesPerSecond = 5;
        settings.seconds = 1;
        EXPECT_TRUE(writeSyntheticRecording(path.string(), settings).ok());
        return path;
    }

    void addPicture(CompositionDocument& document, const docfs::path& path) {
        CompositionObjectsContainer& container = *document.objectsContainer();
        auto image = makeModelObject<CompositionImageObject>(&container);
        image->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 3);
        image->setMediaEntry(media_.entryForResourceWithFileSystemPath(
            path.string(), &document, SharedMediaManager::ResourceCopy::None));
        container.addObject(image);
    }

    // The entry whose stored name ends so (a picture's ".png", a recording's ".vistrelRecord").
    std::shared_ptr<CompositionMediaEntry> entryEndingIn(CompositionDocument& document,
                                                         const std::string& end) {
        for (const auto& entry : media_.entriesForDocument(&document)) {
            const std::string name = entry->relativePathFromDocumentRoot();
            if (!entry->hasSuperEntry() && name.size() >= end.size() &&
                name.compare(name.size() - end.size(), end.size(), end) == 0)
                return entry;
        }
        return nullptr;
    }

    static void strayFolderAt(const docfs::path& path) {
        docfs::create_directories(path);
        std::ofstream(path / "inside.txt") << strayMarker;
    }
    static void strayFileAt(const docfs::path& path) { std::ofstream(path) << strayMarker; }

    static bool holdsStrayBytes(const docfs::path& folder) {
        for (const auto& [name, bytes] : documentTreeContents(folder))
            if (std::string(bytes.begin(), bytes.end()).find(strayMarker) != std::string::npos) return true;
        return false;
    }

    docfs::path folder_;
    SharedMediaManager media_;
    std::vector<std::unique_ptr<CompositionDocument>> documents_;
};

TEST_F(PackageMediaForm, AMediumOfTheOtherFormInAPackageIsMissingAndNotCopied) {
    // A package with a picture and a recording, saved; then one medium's copy is of the other form.
    struct Case {
        const char* what;
        const char* missingEnd; // the entry that is then missing
        const char* presentEnd;
        std::function<void(const docfs::path&)> replace;
    };
    const Case cases[] = {
        {"a picture replaced by a folder", ".png", ".vistrelRecord", strayFolderAt},
        {"a recording replaced by a file", ".vistrelRecord", ".png", strayFileAt},
    };
    const docfs::path recordingPath = recording();
    const docfs::path picturePath = picture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const docfs::path package = folder_ / "both.vistrelcomposition";
        docfs::remove_all(package);
        {
            CompositionDocument& made = newDocument();
            addPicture(made, picturePath);
            ASSERT_TRUE(made.addVistrelRecordFromPath(recordingPath.string(), 0));
            ASSERT_TRUE(made.writeSafelyToURL(package.string(), PackageIcon::Skip).ok());
            const auto replaced = entryEndingIn(made, c.missingEnd);
            ASSERT_TRUE(replaced);
            const docfs::path copy =
                package / package::mediaFolderName / replaced->relativePathFromDocumentRoot();
            docfs::remove_all(copy);
            c.replace(copy);
        }

        CompositionDocument& document = newDocument();
        ASSERT_TRUE(document.readFromURL(package.string()).ok());
        const auto missing = entryEndingIn(document, c.missingEnd);
        const auto present = entryEndingIn(document, c.presentEnd);
        ASSERT_TRUE(missing && present);
        EXPECT_TRUE(missing->isMissing());
        EXPECT_EQ(missing->dataPath(), "") << "never read";
        EXPECT_FALSE(present->isMissing());

        // Saved elsewhere, the other medium comes along and the stray one does not; the copy opens
        // with the same medium missing.
        const docfs::path elsewhere = folder_ / "elsewhere.vistrelcomposition";
        docfs::remove_all(elsewhere);
        ASSERT_TRUE(document.writeSafelyToURL(elsewhere.string(), PackageIcon::Skip).ok());
        EXPECT_FALSE(holdsStrayBytes(elsewhere));
        EXPECT_TRUE(
            docfs::exists(elsewhere / package::mediaFolderName / present->relativePathFromDocumentRoot()));
        EXPECT_FALSE(docfs::exists(docfs::symlink_status(elsewhere / package::mediaFolderName /
                                                         missing->relativePathFromDocumentRoot())));
        CompositionDocument& reopened = newDocument();
        ASSERT_TRUE(reopened.readFromURL(elsewhere.string()).ok());
        ASSERT_TRUE(entryEndingIn(reopened, c.missingEnd));
        EXPECT_TRUE(entryEndingIn(reopened, c.missingEnd)->isMissing());
        EXPECT_FALSE(entryEndingIn(reopened, c.presentEnd)->isMissing());
    }
}

// Imported and not yet saved: the picture's file replaced by a folder is missing as a deleted one
// is, so the first save says so and copies nothing of the folder.
TEST_F(PackageMediaForm, AnImportedPictureReplacedByAFolderIsMissingWhenSaved) {
    const docfs::path picturePath = picture();
    CompositionDocument& document = newDocument();
    addPicture(document, picturePath);
    docfs::remove(picturePath);
    strayFolderAt(picturePath);
    const docfs::path package = folder_ / "first.vistrelcomposition";
    const Status saved = document.writeSafelyToURL(package.string(), PackageIcon::Skip);
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find("is missing"), std::string::npos) << saved.error();
    EXPECT_FALSE(docfs::exists(package));
    for (const auto& entry : docfs::directory_iterator(folder_)) {
        if (entry.path() != picturePath) {
            EXPECT_FALSE(holdsStrayBytes(entry.path())) << entry.path();
        }
    }
}

} // namespace
} // namespace vtl::test
