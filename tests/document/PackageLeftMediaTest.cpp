// What a composition package's media folder holds once its document has closed: exactly the media
// its saved composition refers to. A paste's copy of another composition's picture goes again when
// the paste is never saved or is undone; a file nothing refers to (left by an earlier run) goes at
// the next save; a picture the saved composition shows stays through a close without saving, also
// when its object was deleted meanwhile; and an undone paste's copy stays while a redo may need it.

#include "DocumentImportSupport.h"
#include "DocumentTestSupport.h"
#include "document/DocumentOpening.h"
#include "document/DocumentPackage.h"
#include "document/ObjectMediaEntries.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionMediaEntry.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/ui/pasteboard/Pasteboard.h"

#include <QImage>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// A window that counts the progress sheets over it: the paste's copy runs beside the main thread.
class LeftMediaWindow : public test::ImportTestWindow {
public:
    void beginProgressSheet(const std::string&) override { ++sheetsUp; }
    void endProgressSheet() override { --sheetsUp; }
    int sheetsUp = 0;
};

fs::path leftMediaPicture(const fs::path& folder, const std::string& name, Qt::GlobalColor color) {
    const fs::path path = folder / (name + ".png");
    QImage picture(32, 24, QImage::Format_ARGB32);
    picture.fill(color);
    EXPECT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
    return path;
}

// A saved package that shows one picture, a composition of the same run with another picture to
// paste from, and the package's document opened in a window as the user would.
class PackageLeftMedia : public ::testing::Test {
protected:
    PackageLeftMedia()
        : folder_(test::documentScratchFolder("left-media"))
        , media_(folder_ / "TemporaryResources") {
        registerVisualObjectClasses();
        source_.setSharedMediaManager(&media_);
        const ObjectList pasted =
            source_.addImagesFromPaths({leftMediaPicture(folder_, "pasted", Qt::red).string()}, 0);
        EXPECT_EQ(pasted.size(), 1u);
        if (auto payload = source_.serializedTrackByTrackDataFromObjects(pasted))
            pasteboard_.setData(CompositionDocument::copyPasteType, *payload);
    }
    ~PackageLeftMedia() override {
        media_.removeEntriesForDocument(&source_);
        source_.tearDown();
        fs::remove_all(folder_);
    }

    // A new package showing the picture "kept", at a path of the case's own.
    void makePackage(const std::string& name) {
        package_ = folder_ / (name + ".vistrelcomposition");
        CompositionDocument made;
        made.setSharedMediaManager(&media_);
        EXPECT_EQ(made.addImagesFromPaths({leftMediaPicture(folder_, "kept", Qt::blue).string()}, 0).size(),
                  1u);
        EXPECT_TRUE(made.writeSafelyToURL(package_.string(), PackageIcon::Skip));
        made.tearDown();
    }
    std::unique_ptr<CompositionDocument> open() {
        Result<std::unique_ptr<CompositionDocument>> opened = openDocument(package_.string(), media_);
        EXPECT_TRUE(opened) << opened.error();
        if (!opened) return nullptr;
        std::unique_ptr<CompositionDocument> document = std::move(opened).value();
        document->setWindow(&window_);
        document->setPasteboard(&pasteboard_);
        return document;
    }
    void paste(CompositionDocument& document) {
        document.paste();
        EXPECT_TRUE(runMainLoopUntil([&] { return window_.sheetsUp == 0; }, 30));
        runMainLoopOnce(0);
    }
    static void close(std::unique_ptr<CompositionDocument>& document) {
        document->tearDown();
        document->setWindow(nullptr);
        document.reset();
    }
    std::set<std::string> mediaNames() const {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(package_ / package::mediaFolderName, error))
            names.insert(entry.path().filename().string());
        return names;
    }
    // The names the package's composition refers to, read as another run would.
    std::set<std::string> referencedNames() {
        SharedMediaManager reader(folder_ / "ReaderTemporaryResources");
        Result<std::unique_ptr<CompositionDocument>> read =
            openDocument(package_.string(), reader, PackageAccess::ReadOnly);
        EXPECT_TRUE(read) << read.error();
        std::set<std::string> names;
        if (!read) return names;
        for (const auto& object : read.value()->objectsContainer()->allObjects())
            if (const auto entry = mediaEntryOfObject(*object)) {
                EXPECT_FALSE(entry->isMissing()) << entry->relativePathFromDocumentRoot();
                names.insert(entry->relativePathFromDocumentRoot());
            }
        reader.removeEntriesForDocument(read.value().get());
        read.value()->tearDown();
        return names;
    }
    static std::shared_ptr<CompositionBaseObject> pastedObject(CompositionDocument& document) {
        for (const auto& object : document.objectsContainer()->allObjects())
            if (!object->originalObjectUniqueID().empty()) return object;
        return nullptr;
    }

    fs::path folder_;
    SharedMediaManager media_;
    MemoryPasteboard pasteboard_;
    LeftMediaWindow window_;
    CompositionDocument source_;
    fs::path package_;
};

TEST_F(PackageLeftMedia, TheMediaFolderKeepsWhatTheSavedCompositionRefersTo) {
    struct Case {
        const char* what;
        std::function<void(std::unique_ptr<CompositionDocument>&)> steps;
        // Pictures the saved composition shows at the end.
        std::size_t pictures;
    };
    const Case cases[] = {
        {"pasted, never saved",
         [this](std::unique_ptr<CompositionDocument>& document) {
             paste(*document);
             ASSERT_TRUE(pastedObject(*document));
         },
         1},
        {"pasted and saved",
         [this](std::unique_ptr<CompositionDocument>& document) {
             paste(*document);
             ASSERT_TRUE(document->writeSafelyToURL(*document->fileURL(), PackageIcon::Skip));
         },
         2},
        {"pasted, undone and saved",
         [this](std::unique_ptr<CompositionDocument>& document) {
             paste(*document);
             const std::shared_ptr<CompositionBaseObject> pasted = pastedObject(*document);
             ASSERT_TRUE(pasted);
             const std::string copy = mediaEntryOfObject(*pasted)->dataPath();
             document->undoManager()->undo();
             ASSERT_TRUE(document->writeSafelyToURL(*document->fileURL(), PackageIcon::Skip));
             // While the document is open a redo may still bring the picture back.
             EXPECT_TRUE(fs::exists(copy));
             document->undoManager()->redo();
             EXPECT_TRUE(fs::exists(mediaEntryOfObject(*pasted)->dataPath()));
             document->undoManager()->undo();
         },
         1},
        {"the shown picture deleted, not saved",
         [](std::unique_ptr<CompositionDocument>& document) {
             CompositionObjectsContainer& container = *document->objectsContainer();
             ASSERT_EQ(container.allObjects().size(), 1u);
             container.removeObject(container.allObjects().front().get());
             runMainLoopOnce(0);
         },
         1},
        {"a file an earlier run left, saved",
         [this](std::unique_ptr<CompositionDocument>& document) {
             leftMediaPicture(package_ / package::mediaFolderName, "left by an earlier run", Qt::green);
             ASSERT_TRUE(document->writeSafelyToURL(*document->fileURL(), PackageIcon::Skip));
         },
         1},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makePackage("case " + std::to_string(++made));
        std::unique_ptr<CompositionDocument> document = open();
        ASSERT_TRUE(document);
        c.steps(document);
        close(document);
        const std::set<std::string> referenced = referencedNames();
        EXPECT_EQ(referenced.size(), c.pictures);
        EXPECT_EQ(mediaNames(), referenced) << "the media folder holds just what the composition shows";
    }
}

} // namespace
} // namespace vtl
