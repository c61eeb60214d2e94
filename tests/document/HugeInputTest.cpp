// Compositions beyond what the program opens or draws are refused by the tools in one line that
// names why (a canvas larger than the renderer draws, an archive of more values than are read),
// before the memory they would take is spent; a very long name opens and is saved whole.

#include "DocumentTestSupport.h"
#include "document/DocumentOpening.h"
#include "document/DocumentPackage.h"
#include "model/SharedMediaManager.h"
#include "platform/foundation/PropertyList.h"
#include "support/HugeCompositions.h"

#include <algorithm>

namespace vtl::test {
namespace {

#if defined(VISTREL_DOCUMENT_TOOL) && defined(VISTREL_RENDER_TOOL)

class HugeInputs : public ::testing::Test {
protected:
    HugeInputs()
        : folder_(documentScratchFolder("huge")) {}
    ~HugeInputs() override { docfs::remove_all(folder_); }

    docfs::path composition(const std::string& name, const HugeInputSize& size) {
        const docfs::path path = folder_ / (name + ".vistrelcomposition");
        SharedMediaManager media(folder_ / "TemporaryResources");
        EXPECT_TRUE(makeHugeComposition(path, size, media).ok());
        return path;
    }

    // A package whose archive declares `count` values: distinct numbers, which the writer cannot
    // share. It is refused before its values are looked at.
    docfs::path manyValues(std::int64_t count) {
        const docfs::path path = folder_ / "values.vistrelcomposition";
        docfs::create_directories(path);
        PlistArray values;
        values.reserve(std::size_t(count));
        values.emplace_back(std::string("$null"));
        for (std::int64_t i = 1; i < count; ++i)
            values.emplace_back(PropertyList(i));
        PlistDictionary root;
        root.set("$archiver", PropertyList(std::string("NSKeyedArchiver")));
        root.set("$version", PropertyList(std::int64_t(100000)));
        root.set("$objects", PropertyList(std::move(values)));
        root.set("$top", PropertyList(PlistDictionary()));
        EXPECT_TRUE(PropertyList(std::move(root))
                        .writeToFile(path / package::compositionFileName, PropertyListFormat::Binary)
                        .ok());
        return path;
    }

    docfs::path folder_;
};

struct Refusal {
    const char* what;
    std::string command;
    const char* reason;
};

TEST_F(HugeInputs, ToolsRefuseWhatIsTooLargeInOneLineNamingWhy) {
    const docfs::path canvas = composition("canvas", hugeInputSize(HugeInput::Canvas));
    // More values than are read: the archive's own count decides, whatever the values are.
    const docfs::path values = manyValues(std::int64_t(package::maximumArchiveValues) + 1);
    const std::string picture = (folder_ / "x.png").string();
    const std::string canvasReason =
        "its canvas of 16384 × 16384 pixels is larger than this program draws (at most 16384 pixels "
        "on a side and 134,217,728 pixels in all).";
    // The archive's own keys add a few values to the numbers.
    const std::string valuesReason = "stored values, more than the 2,000,000 this program opens.";
    const std::vector<Refusal> cases = {
        {"canvas, summary", std::string(VISTREL_DOCUMENT_TOOL) + " " + canvas.string() + " --summary",
         canvasReason.c_str()},
        {"canvas, render",
         std::string(VISTREL_RENDER_TOOL) + " " + canvas.string() + " --time 1 --out " + picture,
         canvasReason.c_str()},
        {"values, summary", std::string(VISTREL_DOCUMENT_TOOL) + " " + values.string() + " --summary",
         valuesReason.c_str()},
        {"values, render",
         std::string(VISTREL_RENDER_TOOL) + " " + values.string() + " --time 1 --out " + picture,
         valuesReason.c_str()},
    };
    for (const Refusal& refusal : cases) {
        SCOPED_TRACE(refusal.what);
        const DocumentCommandRun run = runDocumentCommand(refusal.command + " 2>&1 >/dev/null");
        EXPECT_EQ(run.exitStatus, 1) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_NE(run.output.find("cannot be opened: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(refusal.reason), std::string::npos) << run.output;
    }
    EXPECT_FALSE(docfs::exists(picture));
}

// A picture larger than the renderer draws, asked for by size, is refused before it is made.
TEST_F(HugeInputs, RenderRefusesAPictureLargerThanItDraws) {
    const docfs::path small = composition("small", HugeInputSize{});
    const std::string picture = (folder_ / "x.png").string();
    const DocumentCommandRun run =
        runDocumentCommand(std::string(VISTREL_RENDER_TOOL) + " " + small.string() +
                           " --time 1 --size 16384x16384 --out " + picture + " 2>&1 >/dev/null");
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_NE(run.output.find("16384 × 16384 pixels, is larger than the renderer draws"), std::string::npos)
        << run.output;
    EXPECT_FALSE(docfs::exists(picture));
}

// The largest canvas the renderer draws still opens.
TEST_F(HugeInputs, TheLargestCanvasOpens) {
    const docfs::path canvas = composition("largest", HugeInputSize{Size{16384, 8192}, 0, 0});
    const DocumentCommandRun run =
        runDocumentCommand(std::string(VISTREL_DOCUMENT_TOOL) + " " + canvas.string() + " --summary 2>&1");
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("canvas 16384 x 8192"), std::string::npos) << run.output;
}

// A name of 8 MB opens and is saved whole: only what views lay out of it is shortened.
TEST_F(HugeInputs, ALongNameIsKeptWhole) {
    HugeInputSize size;
    size.nameBytes = std::size_t(8) << 20;
    const docfs::path named = composition("named", size);
    const docfs::path saved = folder_ / "saved.vistrelcomposition";
    const DocumentCommandRun run =
        runDocumentCommand(std::string(VISTREL_DOCUMENT_TOOL) + " " + named.string() + " --save " +
                           saved.string() + " 2>&1 >/dev/null");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    SharedMediaManager media(folder_ / "Reopened");
    Result<std::unique_ptr<CompositionDocument>> reopened = openCompositionPackage(saved.string(), media);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    const ObjectList& objects = reopened.value()->objectsContainer()->allObjects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects.front()->name().size(), size.nameBytes);
    reopened.value()->tearDown();
}

#endif

} // namespace
} // namespace vtl::test
