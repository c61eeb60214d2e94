// A save beside the main thread (what the program's windows ask for): it writes the same package as
// a save on the main thread, lets the main loop run meanwhile, its window holding the input, once
// it outlasts a turn, refuses what would not open before anything is written, and stops, leaving
// the package as it was, when its document is torn down.

#include "DocumentImportSupport.h"
#include "DocumentTestSupport.h"
#include "document/DocumentPackage.h"
#include "document/DocumentPackageFiles.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/TurnTakingThread.h"
#include "support/KeyframedObjects.h"
#include "support/TimeMoveKeyForTests.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <thread>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// Writes "composition" files only once the test opens the gate (or the save's thread is asked to
// stop, or a minute has passed, so that a save held on the main thread cannot hang the test).
class GatedPackageFiles final : public DocumentPackageFiles {
public:
    Status writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes) override {
        if (path.filename() == package::compositionFileName) {
            held_ = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!open_ && std::chrono::steady_clock::now() < deadline) {
                if (TurnTakingThread::atCheck()) return fail("the write was stopped");
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return DocumentPackageFiles::writeFileAtomically(path, bytes);
    }
    void open() { open_ = true; }
    bool held() const { return held_; }

private:
    std::atomic<bool> open_{false};
    std::atomic<bool> held_{false};
};

// A window that counts the times it was asked to hold its input.
class SaveBesideWindow : public test::ImportTestWindow {
public:
    void beginHoldingInput() override {
        ++holds;
        ++holding;
    }
    void endHoldingInput() override { --holding; }
    int holds = 0;
    int holding = 0;
};

class PackageSaveBeside : public ::testing::Test {
protected:
    PackageSaveBeside()
        : folder_(test::documentScratchFolder("save-beside"))
        , media_(folder_ / "TemporaryResources") {
        registerVisualObjectClasses();
        document_.setSharedMediaManager(&media_);
        document_.setWindow(&window_);
    }
    ~PackageSaveBeside() override {
        document_.tearDown();
        document_.setWindow(nullptr);
        fs::remove_all(folder_);
    }
    // Saves beside the main thread, running the loop until the save has ended.
    std::optional<Status> saveBeside(const fs::path& package) {
        std::optional<Status> outcome;
        document_.saveToURL(package.string(), PackageIcon::Skip,
                            [&](Status done) { outcome = std::move(done); });
        runMainLoopUntil([&] { return outcome.has_value(); }, 120);
        return outcome;
    }

    fs::path folder_;
    SharedMediaManager media_;
    SaveBesideWindow window_;
    CompositionDocument document_;
};

TEST_F(PackageSaveBeside, ASaveThatOutlastsATurnLetsTheLoopRunAndWritesWhatASaveOnTheMainThreadWrites) {
    ASSERT_TRUE(test::addKeyframedObject(*document_.objectsContainer(), 2'000, test::KeyframeKind::Shape));
    const fs::path onMain = folder_ / "on main.vistrelcomposition";
    ASSERT_TRUE(document_.writeSafelyToURL(onMain.string(), PackageIcon::Skip));
    auto files = std::make_shared<GatedPackageFiles>();
    document_.setPackageFiles(files);
    const fs::path beside = folder_ / "beside.vistrelcomposition";
    std::optional<Status> outcome;
    document_.saveToURL(beside.string(), PackageIcon::Skip, [&](Status done) { outcome = std::move(done); });
    // Held at its write: the save has returned to the loop, its window holding the input.
    ASSERT_TRUE(runMainLoopUntil([&] { return files->held(); }, 60));
    EXPECT_FALSE(outcome.has_value());
    EXPECT_TRUE(document_.isSaving());
    EXPECT_EQ(window_.holding, 1);
    // The loop goes on meanwhile; the save waits for its write.
    runMainLoopOnce(0.01);
    EXPECT_FALSE(outcome.has_value());
    files->open();
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }, 120));
    ASSERT_TRUE(*outcome) << outcome->error();
    EXPECT_FALSE(document_.isSaving());
    EXPECT_EQ(window_.holding, 0);
    EXPECT_EQ(window_.holds, 1);
    EXPECT_EQ(document_.fileURL(), beside.string());
    EXPECT_FALSE(document_.isDocumentEdited());
    EXPECT_EQ(test::documentFileBytes(beside / package::compositionFileName),
              test::documentFileBytes(onMain / package::compositionFileName));
}

TEST_F(PackageSaveBeside, ASaveBeyondTheLimitsIsRefusedBeforeAnythingIsWritten) {
    const fs::path saved = folder_ / "saved.vistrelcomposition";
    ASSERT_TRUE(document_.writeSafelyToURL(saved.string(), PackageIcon::Skip));
    const auto before = test::documentTreeContents(saved);
    ASSERT_TRUE(test::addKeyframedObject(*document_.objectsContainer(),
                                         std::int64_t(package::maximumKeyframes) + 1,
                                         test::KeyframeKind::Rectangle));
    const std::optional<Status> refused = saveBeside(saved);
    ASSERT_TRUE(refused.has_value());
    ASSERT_FALSE(*refused);
    EXPECT_NE(refused->error().find("cannot be saved"), std::string::npos) << refused->error();
    EXPECT_EQ(test::documentTreeContents(saved), before);
    EXPECT_EQ(window_.holding, 0);
}

TEST_F(PackageSaveBeside, ATornDownDocumentStopsItsSaveAndLeavesThePackageAsItWas) {
    const fs::path package = folder_ / "kept.vistrelcomposition";
    ASSERT_TRUE(document_.writeSafelyToURL(package.string(), PackageIcon::Skip));
    const auto before = test::documentTreeContents(package);
    struct Case {
        const char* what;
        fs::path target;
    };
    const Case cases[] = {{"in place", package}, {"elsewhere", folder_ / "elsewhere.vistrelcomposition"}};
    bool told = false;
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        CompositionDocument document;
        document.setSharedMediaManager(&media_);
        document.setWindow(&window_);
        ASSERT_TRUE(document.readFromURL(package.string()));
        auto gated = std::make_shared<GatedPackageFiles>();
        document.setPackageFiles(gated);
        auto clip = makeModelObject<CompositionRectangularObject>(document.objectsContainer().get());
        clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 2);
        document.objectsContainer()->addObject(clip);
        document.saveToURL(one.target.string(), PackageIcon::Skip, [&](Status) { told = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return gated->held(); }, 60));
        document.tearDown();
        runMainLoopOnce(0);
        EXPECT_FALSE(told);
        EXPECT_FALSE(document.isSaving());
        EXPECT_EQ(window_.holding, 0);
        document.setWindow(nullptr);
        EXPECT_EQ(test::documentTreeContents(package), before);
        EXPECT_FALSE(fs::exists(folder_ / "elsewhere.vistrelcomposition"));
        for (const auto& entry : fs::directory_iterator(folder_))
            EXPECT_EQ(entry.path().filename().string().rfind(".vistrel-saving-", 0), std::string::npos)
                << "a stopped save left " << entry.path();
    }
}

} // namespace
} // namespace vtl
