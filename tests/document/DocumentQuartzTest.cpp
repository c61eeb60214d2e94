// Compositions in a document: adding them (foreign files refused with their reasons), their input
// values and sprite through a save and a reopen, and the built-in folder.

#include "DocumentImportSupport.h"
#include "MediaFixtures.h"
#include "objects/CompositionQuartzObject.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/Log.h"
#include "support/TestSourceDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using test::ImportTestDocument;

// Only names the path and creates nothing; the helpers that write below it make their own folders
// first.
fs::path quartzScratch() {
    return fs::path(test::scratchFolder()) / "document-quartz";
}

fs::path builtinCompositions() {
    return fs::path(VISTREL_TEST_SOURCE_DIR) / ".." / ".." / "resources" / "QuartzObjects";
}

// The built-in comet and its sprite in a folder of the test's own.
fs::path cometCopy() {
    const fs::path folder = quartzScratch() / "comet";
    fs::create_directories(folder);
    // Several tests call this within one scratch folder, and without overwrite_existing the second
    // copy would throw because the target is already there. The sprite is copied next to the
    // composition, where an import can find it.
    for (const char* name : {"Comet1.qtz", "Particle1.png"})
        fs::copy_file(builtinCompositions() / name, folder / name, fs::copy_options::overwrite_existing);
    return folder / "Comet1.qtz";
}

std::string quartzFileWithText(const std::string& name, const std::string& text) {
    const fs::path path = quartzScratch() / name;
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the caller gets the path.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

TEST(DocumentQuartz, LoadableCompositionsAreAddedAndTheOthersNamedWithTheirReason) {
    ImportTestDocument fixture(quartzScratch());
    const std::string comet = cometCopy().string();
    // Opens like a binary property list but has only plain words after that, so it must be refused
    // with the reason for a foreign composition.
    const std::string foreign = quartzFileWithText("Foreign.qtz", "bplist00 from elsewhere");
    // Well-formed and carrying the program's own key, but with the number 2; the reason expected
    // for it is a newer version, not a foreign file.
    const std::string newer = quartzFileWithText(
        "Newer.qtz", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>VistrelComposition</key>"
                     "<integer>2</integer><key>generator</key><string>comet</string></dict></plist>");
    EXPECT_TRUE(fixture.document.wouldAddFileFromPath(comet));
    EXPECT_TRUE(fixture.document.canAddFileFromURL("file://" + comet));

    // Lets work already queued on the main loop finish before the undo steps are counted, so that
    // the difference measured below comes from the add alone.
    runMainLoopOnce(0);
    const std::size_t steps = fixture.document.undoManager()->undoStepCount();
    // The good file stands between the two bad ones, so a refusal before or after it must not stop
    // the batch. Added at time 2 it is expected to run from 2 to 12, which is ten seconds, and to
    // fill the canvas.
    const ObjectList added = fixture.document.addFilesFromPaths({foreign, comet, newer}, 2);
    runMainLoopOnce(0);
    ASSERT_EQ(added.size(), 1u);
    auto* quartzObject = dynamic_cast<CompositionQuartzObject*>(added[0].get());
    ASSERT_NE(quartzObject, nullptr);
    EXPECT_EQ(quartzObject->startTime(), 2);
    EXPECT_EQ(quartzObject->endTime(), 12);
    EXPECT_EQ(quartzObject->name(), "Comet1");
    EXPECT_EQ(quartzObject->rectForTime(2).size, fixture.document.objectsContainer()->canvasSize());
    // The whole batch is one undo step, whatever number of files it held.
    EXPECT_EQ(fixture.document.undoManager()->undoStepCount(), steps + 1);
    EXPECT_EQ(quartzObject->namesOfFilesThatNeedToBeCopiedToResources(),
              (std::vector<std::string>{"Particle1.png"}));

    // Both refusals share a single alert, and its details name each refused file with its reason.
    // The file that was added must not appear there.
    ASSERT_EQ(fixture.window.alertsShown.size(), 1u);
    const std::string& details = fixture.window.alertsShown[0].details;
    EXPECT_NE(details.find("Foreign.qtz: The file is a composition of another program"), std::string::npos)
        << details;
    EXPECT_NE(details.find("Newer.qtz: The composition was made by a newer version"), std::string::npos)
        << details;
    EXPECT_EQ(details.find("Comet1"), std::string::npos);
}

TEST(DocumentQuartz, ValuesAndTheSpriteTravelWithTheSavedPackage) {
    const fs::path package = quartzScratch() / "Comet.vistrelcomposition";
    // A package left by an earlier run would satisfy the file checks below without this save
    // having copied anything.
    fs::remove_all(package);
    {
        // The block ends the first document before the package is opened again, so the value read
        // later has to come from the saved files.
        ImportTestDocument fixture(quartzScratch() / "first");
        const ObjectList added = fixture.document.addQuartzCompositionsFromPaths({cometCopy().string()}, 0);
        ASSERT_EQ(added.size(), 1u);
        auto* quartzObject = dynamic_cast<CompositionQuartzObject*>(added[0].get());
        quartzObject->renderer()->setValue("Particles", 640.0);
        quartzObject->setNamesOfFilesThatNeedToBeCopiedToResources(
            {"Particle1.png", "../escape.png", "a/b.png"});
        ASSERT_TRUE(fixture.document.writeSafelyToURL(package.string(), PackageIcon::Skip).ok());
    }
    EXPECT_TRUE(fs::exists(package / "media" / "Particle1.png"));
    // These are the places the two names with a folder part would lead to: "media/../escape.png"
    // is the package's own root, and "a/b.png" without its folder would be "media/b.png".
    EXPECT_FALSE(fs::exists(package / "escape.png"));
    EXPECT_FALSE(fs::exists(package / "media" / "b.png"));

    ImportTestDocument reopened(quartzScratch() / "second");
    ASSERT_TRUE(reopened.document.readFromURL(package.string()).ok());
    const auto& objects = reopened.document.objectsContainer()->allObjects();
    ASSERT_EQ(objects.size(), 1u);
    auto* read = dynamic_cast<CompositionQuartzObject*>(objects[0].get());
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->renderer(), nullptr) << read->loadFailure();
    // Compares with a number held in an InputValue, so the setting has to come back as the same
    // value it was given, 640.
    EXPECT_EQ(read->renderer()->value("Particles"), quartz::InputValue(640.0));
}

// A composition that already has its package: the file goes into "media" under a name of its own,
// and the sprite has to come from where the composition was imported, on the first save and after.
TEST(DocumentQuartz, ATitledCompositionKeepsTheSpriteThroughImportAndEverySave) {
    const fs::path package = quartzScratch() / "Titled.vistrelcomposition";
    fs::remove_all(package);
    std::vector<std::string> logged;
    // Collects the log over both documents, because a sprite that fails to copy is looked for in
    // the log as well as in the package.
    const LogSink previous = setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    {
        ImportTestDocument fixture(quartzScratch() / "titled");
        // Saving while still empty gives the document its package before the composition is added,
        // which is the case this test is about.
        ASSERT_TRUE(fixture.document.writeSafelyToURL(package.string(), PackageIcon::Skip).ok());
        const ObjectList added = fixture.document.addQuartzCompositionsFromPaths({cometCopy().string()}, 0);
        ASSERT_EQ(added.size(), 1u);
        runMainLoopOnce(0);
        // The second pass saves over the package that the first one wrote, so a sprite that
        // survives only one save is caught here.
        for (int save = 1; save <= 2; ++save) {
            SCOPED_TRACE(save);
            ASSERT_TRUE(fixture.document.writeSafelyToURL(package.string(), PackageIcon::Skip).ok());
            EXPECT_TRUE(fs::exists(package / "media" / "Particle1.png"));
        }
    }
    {
        ImportTestDocument reopened(quartzScratch() / "titled-again");
        ASSERT_TRUE(reopened.document.readFromURL(package.string()).ok());
        const auto& objects = reopened.document.objectsContainer()->allObjects();
        ASSERT_EQ(objects.size(), 1u);
        auto* read = dynamic_cast<CompositionQuartzObject*>(objects[0].get());
        ASSERT_NE(read, nullptr);
        ASSERT_NE(read->renderer(), nullptr) << read->loadFailure();
        ASSERT_NE(read->renderer()->composition(), nullptr);
        // A sprite that loads shows more than the file check above: the reopened composition
        // really finds it from its place in the package.
        EXPECT_NE(read->renderer()->composition()->sprite(), nullptr) << "the sprite is beside the file";
        // Saves the reopened document over the package it was read from; the log check at the end
        // covers this save too.
        ASSERT_TRUE(reopened.document.writeSafelyToURL(package.string(), PackageIcon::Skip).ok());
    }
    // Put back only after both documents are gone, so that whatever they log while closing is
    // checked as well.
    setLogSink(previous);
    for (const std::string& line : logged)
        EXPECT_EQ(line.find("could not be copied"), std::string::npos) << line;
}

TEST(DocumentQuartz, BuiltinCompositionsAreCopiedButNeverOverwritten) {
    const fs::path target = quartzScratch() / "data-home" / "QuartzObjects";
    fs::remove_all(target);
    fs::create_directories(target);
    // Stands for a file the user changed: it has a built-in name but other contents. The sprite is
    // left out of the folder, so one call has to both skip a file and copy one.
    std::ofstream(target / "Comet1.qtz") << "the user's own";
    ASSERT_TRUE(SharedMediaManager::installBuiltinQuartzObjects(builtinCompositions(), target).ok());
    EXPECT_TRUE(fs::exists(target / "Particle1.png"));
    std::ifstream kept(target / "Comet1.qtz");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own");
    // A source folder that does not exist is reported as a failure, not taken as an empty set of
    // compositions.
    EXPECT_FALSE(SharedMediaManager::installBuiltinQuartzObjects(quartzScratch() / "nowhere", target).ok());
}

} // namespace
} // namespace vtl
