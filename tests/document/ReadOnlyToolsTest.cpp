// The tools that only read a composition leave its package exactly as it was: a package not yet
// marked clean is not marked, and speech files no object names are not removed. A save elsewhere
// does not mark its new package clean either, since the movies it carries were not checked.

#include "DocumentTestSupport.h"
#include "document/DocumentPackage.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionShapeObject.h"
#include "support/TimeMoveKeyForTests.h"

namespace vtl::test {
namespace {

#if defined(VISTREL_DOCUMENT_TOOL) && defined(VISTREL_EXPORT_TOOL)

TEST(ReadOnlyTools, ReadingAPackageWritesNothingIntoIt) {
    const docfs::path folder = documentScratchFolder("read-only");
    const docfs::path package = folder / "read.vistrelcomposition";
    {
        SharedMediaManager media(folder / "TemporaryResources");
        CompositionDocument document;
        document.setSharedMediaManager(&media);
        auto shape = makeModelObject<CompositionShapeObject>(document.objectsContainer().get(),
                                                             std::int32_t(ShapeKind::Rectangle));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 1);
        document.objectsContainer()->addObject(shape);
        ASSERT_TRUE(document.writeSafelyToURL(package.string(), PackageIcon::Skip).ok());
        document.tearDown();
    }
    // As a package written elsewhere may come: not marked clean, with a speech file no object names.
    docfs::remove(package / package::mediaCleanFileName);
    docfs::create_directories(package / package::speechFolderName);
    std::ofstream(package / package::speechFolderName / "0D8C6E35-3C4A-4C84-9B40-9D2E5C1D7A11.aiff")
        << "sound";
    const auto before = documentTreeContents(package);
    const docfs::path saved = folder / "saved.vistrelcomposition";
    const std::string input = package.string();
    const std::vector<std::pair<const char*, std::string>> commands = {
        {"summary", std::string(VISTREL_DOCUMENT_TOOL) + " " + input},
        {"export", std::string(VISTREL_EXPORT_TOOL) + " " + input + " " + (folder / "out.mp4").string() +
                       " --size 320x180 --fps 10"},
        {"save elsewhere", std::string(VISTREL_DOCUMENT_TOOL) + " " + input + " --save " + saved.string()},
    };
    for (const auto& [what, command] : commands) {
        SCOPED_TRACE(what);
        const DocumentCommandRun run = runDocumentCommand(command + " 2>&1 >/dev/null");
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_TRUE(documentTreeContents(package) == before);
        EXPECT_FALSE(docfs::exists(package / package::mediaCleanFileName));
    }
    EXPECT_TRUE(docfs::exists(saved / package::compositionFileName));
    EXPECT_FALSE(docfs::exists(saved / package::mediaCleanFileName));
    docfs::remove_all(folder);
}

#endif

} // namespace
} // namespace vtl::test
