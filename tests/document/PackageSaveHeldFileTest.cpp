// A save beside the main thread that meets a file another program holds: a picture of its package
// (made durable by a save in place, copied by a save elsewhere), the Quartz composition file of its
// package (read for the resources it names, while the save holds the main thread's turn), or the
// sprite beside a composition just imported (copied into the package in such a turn). Once the
// wait has lasted a moment the save tells its window which file it waits for; a cancel ends it at
// once with every package as it was and the composition still unsaved, and a later save goes
// through; once the holder lets go the save goes on and ends as any other.

#include "DocumentImportSupport.h"
#include "DocumentTestSupport.h"
#include "document/DocumentOpening.h"
#include "document/DocumentPackage.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "support/LeasedFile.h"
#include "support/TestSourceDir.h"
#include "support/TimeMoveKeyForTests.h"

#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// A window that records what a save told it of its waits.
class HeldFileWindow : public test::ImportTestWindow {
public:
    void beginHoldingInput() override { ++holding; }
    void endHoldingInput() override { --holding; }
    void beginSaveWait(const SaveWait& wait) override {
        waits.push_back(wait);
        waiting = true;
    }
    void endSaveWait() override { waiting = false; }

    std::vector<SaveWait> waits;
    bool waiting = false;
    int holding = 0;
};

// The file another program holds while the composition is saved.
enum class Held {
    // A picture in the package's media.
    PackagePicture,
    // The Quartz composition file in the package's media.
    PackageComposition,
    // The sprite beside a composition imported since the package was saved (outside the package).
    ImportedSprite,
};

// A package open in a window with one edit since it was saved.
class PackageSaveHeldFile : public ::testing::Test {
protected:
    PackageSaveHeldFile()
        : folder_(test::documentScratchFolder("save-held-file"))
        , media_(folder_ / "TemporaryResources") {
        registerVisualObjectClasses();
    }
    ~PackageSaveHeldFile() override {
        close();
        fs::remove_all(folder_);
    }

    // A package of the case's own: a picture, or a comet for a held composition file. The edit adds
    // a rectangle, or imports a comet for a held sprite. Answers the file to hold.
    fs::path openEdited(const std::string& name, Held held) {
        close();
        package_ = folder_ / (name + ".vistrelcomposition");
        {
            CompositionDocument made;
            made.setSharedMediaManager(&media_);
            if (held == Held::PackageComposition) {
                EXPECT_EQ(made.addQuartzCompositionsFromPaths({comet(name + "-saved").string()}, 0).size(),
                          1u);
            } else {
                const fs::path picture = folder_ / (name + ".png");
                QImage image(32, 24, QImage::Format_ARGB32);
                image.fill(Qt::blue);
                EXPECT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
                EXPECT_EQ(made.addImagesFromPaths({picture.string()}, 0).size(), 1u);
            }
            EXPECT_TRUE(made.writeSafelyToURL(package_.string(), PackageIcon::Skip));
            made.tearDown();
        }
        Result<std::unique_ptr<CompositionDocument>> opened = openDocument(package_.string(), media_);
        EXPECT_TRUE(opened) << opened.error();
        if (!opened) return {};
        document_ = std::move(opened).value();
        document_->setWindow(&window_);
        fs::path heldFile;
        for (const auto& entry : fs::directory_iterator(package_ / package::mediaFolderName)) {
            const std::string extension = entry.path().extension().string();
            if (extension == (held == Held::PackageComposition ? ".qtz" : ".png")) heldFile = entry.path();
        }
        if (held == Held::ImportedSprite) {
            const fs::path imported = comet(name + "-imported");
            EXPECT_EQ(document_->addQuartzCompositionsFromPaths({imported.string()}, 0).size(), 1u);
            heldFile = imported.parent_path() / "Particle1.png";
        } else {
            auto clip = makeModelObject<CompositionRectangularObject>(document_->objectsContainer().get());
            clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 2);
            document_->objectsContainer()->addObject(clip);
        }
        MainLoop::endPass();
        EXPECT_TRUE(document_->isDocumentEdited());
        return heldFile;
    }
    // The built-in comet and its sprite in a folder of their own.
    fs::path comet(const std::string& folderName) const {
        const fs::path builtin =
            fs::path(VISTREL_TEST_SOURCE_DIR) / ".." / ".." / "resources" / "QuartzObjects";
        const fs::path folder = folder_ / folderName;
        fs::create_directories(folder);
        for (const char* name : {"Comet1.qtz", "Particle1.png"})
            fs::copy_file(builtin / name, folder / name, fs::copy_options::overwrite_existing);
        return folder / "Comet1.qtz";
    }
    void close() {
        if (!document_) return;
        document_->tearDown();
        document_->setWindow(nullptr);
        document_.reset();
        window_.waits.clear();
        window_.waiting = false;
    }
    std::optional<Status> save(const fs::path& target) {
        std::optional<Status> outcome;
        document_->saveToURL(target.string(), PackageIcon::Skip,
                             [&](Status done) { outcome = std::move(done); });
        runMainLoopUntil([&] { return outcome.has_value(); }, 120);
        return outcome;
    }
    // How many objects the package at the path holds, read as another run would.
    std::size_t objectsIn(const fs::path& package) {
        SharedMediaManager reader(folder_ / "ReaderTemporaryResources");
        Result<std::unique_ptr<CompositionDocument>> read =
            openDocument(package.string(), reader, PackageAccess::ReadOnly);
        EXPECT_TRUE(read) << read.error();
        if (!read) return 0;
        const std::size_t count = read.value()->objectsContainer()->allObjects().size();
        reader.removeEntriesForDocument(read.value().get());
        read.value()->tearDown();
        return count;
    }
    std::vector<fs::path> leftovers() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().filename().string().rfind(".vistrel-saving-", 0) == 0)
                found.push_back(entry.path());
        return found;
    }

    fs::path folder_;
    SharedMediaManager media_;
    HeldFileWindow window_;
    std::unique_ptr<CompositionDocument> document_;
    fs::path package_;
};

TEST_F(PackageSaveHeldFile, ASaveWaitingForAHeldFileSaysWhichAndEndsByACancelOrWhenTheHolderLetsGo) {
    enum class End { Cancel, HolderLetsGo };
    struct Case {
        const char* name;
        Held held;
        // Saved as another package; else in place.
        bool elsewhere;
        End end;
    };
    const Case cases[] = {
        {"picture-in-place-cancelled", Held::PackagePicture, false, End::Cancel},
        {"picture-in-place-let-go", Held::PackagePicture, false, End::HolderLetsGo},
        {"picture-elsewhere-cancelled", Held::PackagePicture, true, End::Cancel},
        {"picture-elsewhere-let-go", Held::PackagePicture, true, End::HolderLetsGo},
        {"composition-in-place-cancelled", Held::PackageComposition, false, End::Cancel},
        {"composition-in-place-let-go", Held::PackageComposition, false, End::HolderLetsGo},
        // In place the cancelled save would leave the imported composition's copy in the media
        // folder, which nothing refers to, until the document closes.
        {"sprite-elsewhere-cancelled", Held::ImportedSprite, true, End::Cancel},
        {"sprite-in-place-let-go", Held::ImportedSprite, false, End::HolderLetsGo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path held = openEdited(c.name, c.held);
        ASSERT_FALSE(HasFailure());
        ASSERT_FALSE(held.empty());
        const auto before = test::documentTreeContents(package_);
        const fs::path target =
            c.elsewhere ? folder_ / (std::string(c.name) + " copy.vistrelcomposition") : package_;
        test::HeldLease lease(held.string());
        if (!lease.held()) GTEST_SKIP() << "the file system gives no leases";

        std::optional<Status> outcome;
        document_->saveToURL(target.string(), PackageIcon::Skip,
                             [&](Status done) { outcome = std::move(done); });
        const bool told = runMainLoopUntil([&] { return !window_.waits.empty() || outcome.has_value(); }, 30);
        EXPECT_TRUE(told && !window_.waits.empty()) << "the save waited without a word";
        // A save that does not tell would otherwise wait for the system to give up on the holder.
        if (window_.waits.empty()) lease.letGo();
        if (!window_.waits.empty()) {
            EXPECT_EQ(window_.waits.front().path, held.string());
            EXPECT_NE(window_.waits.front().message.find(held.filename().string()), std::string::npos)
                << window_.waits.front().message;
            EXPECT_TRUE(window_.waiting);
        }
        EXPECT_FALSE(outcome.has_value()) << "the save ended while the file was held";
        if (c.end == End::Cancel)
            document_->cancelSave();
        else
            lease.letGo();
        ASSERT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }, 60)) << "the save did not end";
        lease.letGo();
        EXPECT_FALSE(window_.waiting) << "the window was not told that the wait is over";
        EXPECT_EQ(window_.holding, 0);
        EXPECT_FALSE(document_->isSaving());
        EXPECT_TRUE(leftovers().empty()) << leftovers().front();

        if (c.end == End::HolderLetsGo) {
            ASSERT_TRUE(*outcome) << outcome->error();
            EXPECT_FALSE(document_->isDocumentEdited());
            EXPECT_EQ(objectsIn(target), 2u) << "the edit was not saved";
            if (c.elsewhere) {
                EXPECT_EQ(test::documentTreeContents(package_), before);
            }
            continue;
        }
        ASSERT_FALSE(*outcome);
        EXPECT_NE(outcome->error().find("cancelled"), std::string::npos) << outcome->error();
        EXPECT_TRUE(document_->isDocumentEdited());
        EXPECT_EQ(test::documentTreeContents(package_), before);
        if (c.elsewhere) {
            EXPECT_FALSE(fs::exists(target));
        }
        // Nothing held now: the next save goes through.
        window_.waits.clear();
        const std::optional<Status> again = save(target);
        ASSERT_TRUE(again.has_value());
        ASSERT_TRUE(*again) << again->error();
        EXPECT_TRUE(window_.waits.empty());
        EXPECT_FALSE(document_->isDocumentEdited());
        EXPECT_EQ(objectsIn(target), 2u) << "the edit was not saved";
    }
}

} // namespace
} // namespace vtl
