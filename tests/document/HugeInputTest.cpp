// Compositions beyond what the program opens or draws are refused by the tools in one line that
// names why (a canvas larger than the renderer draws, an archive of more values or keyframes than
// are read), before the memory they would take is spent. Those just within the limits open, draw
// and are saved to open again, or their save is refused and nothing is written; a very long name
// or text opens and is saved whole.

#include "DocumentTestSupport.h"
#include "document/DocumentOpening.h"
#include "document/DocumentPackage.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionTextObject.h"
#include "platform/foundation/PropertyList.h"
#include "support/HugeCompositions.h"

#include <QColor>
#include <QImage>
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

    docfs::path sharedKeyframes(const std::string& name, std::int64_t keyframes) {
        const docfs::path path = folder_ / (name + ".vistrelcomposition");
        SharedMediaManager media(folder_ / "TemporaryResources");
        const Status made = makeSharedStateKeyframes(path, keyframes, media);
        EXPECT_TRUE(made.ok()) << made.error();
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

    DocumentCommandRun summary(const docfs::path& package) {
        return runDocumentCommand(std::string(VISTREL_DOCUMENT_TOOL) + " " + package.string() +
                                  " --summary 2>&1");
    }

    DocumentCommandRun save(const docfs::path& from, const docfs::path& to) {
        return runDocumentCommand(std::string(VISTREL_DOCUMENT_TOOL) + " " + from.string() + " --save " +
                                  to.string() + " 2>&1 >/dev/null");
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
    // The largest canvas of earlier versions, which they saved: refused now, with the reason.
    const docfs::path earlierCanvas = composition("earlier", HugeInputSize{Size{16384, 8192}, 0, 0});
    // More values than are read: the archive's own count decides, whatever the values are.
    const docfs::path values = manyValues(std::int64_t(package::maximumArchiveValues) + 1);
    // Within the values, but more keyframes than are made: refused before any is. Just past the
    // limit: the refusal does not depend on how far, and a larger one takes minutes to make and
    // read in the sanitizer build.
    const docfs::path keyframes = sharedKeyframes("keyframes", 160'000);
    const std::string picture = (folder_ / "x.png").string();
    const std::string canvasReason =
        "its canvas of 16384 × 16384 pixels is larger than this program draws (at most 8192 pixels "
        "on a side and 33,554,432 pixels in all).";
    const std::string earlierReason = "its canvas of 16384 × 8192 pixels is larger than this program draws";
    // The archive's own keys add a few values to the numbers.
    const std::string valuesReason = "stored values, more than the 2,000,000 this program opens.";
    // The shape's own keyframe when animation is off counts with the others.
    const std::string keyframesReason =
        "it holds 160,001 keyframes, more than the 150,000 this program opens.";
    auto summaryOf = [](const docfs::path& input) {
        return std::string(VISTREL_DOCUMENT_TOOL) + " " + input.string() + " --summary";
    };
    auto renderOf = [&picture](const docfs::path& input) {
        return std::string(VISTREL_RENDER_TOOL) + " " + input.string() + " --time 1 --out " + picture;
    };
    const std::vector<Refusal> cases = {
        {"canvas, summary", summaryOf(canvas), canvasReason.c_str()},
        {"canvas, render", renderOf(canvas), canvasReason.c_str()},
        {"earlier canvas, summary", summaryOf(earlierCanvas), earlierReason.c_str()},
        {"earlier canvas, render", renderOf(earlierCanvas), earlierReason.c_str()},
        {"values, summary", summaryOf(values), valuesReason.c_str()},
        {"values, render", renderOf(values), valuesReason.c_str()},
        {"keyframes, summary", summaryOf(keyframes), keyframesReason.c_str()},
        {"keyframes, render", renderOf(keyframes), keyframesReason.c_str()},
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

// The largest canvas the renderer draws opens, draws whole and is saved to open again.
TEST_F(HugeInputs, TheLargestCanvasOpensDrawsAndOpensAgainOnceSaved) {
    const docfs::path canvas = composition("largest", HugeInputSize{Size{8192, 4096}, 0, 0});
    const DocumentCommandRun opened = summary(canvas);
    EXPECT_EQ(opened.exitStatus, 0) << opened.output;
    EXPECT_NE(opened.output.find("canvas 8192 x 4096"), std::string::npos) << opened.output;
    const docfs::path picture = folder_ / "largest.png";
    const DocumentCommandRun rendered =
        runDocumentCommand(std::string(VISTREL_RENDER_TOOL) + " " + canvas.string() + " --time 1 --out " +
                           picture.string() + " 2>&1");
    ASSERT_EQ(rendered.exitStatus, 0) << rendered.output;
    const QImage image(QString::fromStdString(picture.string()));
    EXPECT_EQ(image.size(), QSize(8192, 4096));
    const docfs::path saved = folder_ / "saved.vistrelcomposition";
    const DocumentCommandRun written = save(canvas, saved);
    ASSERT_EQ(written.exitStatus, 0) << written.output;
    const DocumentCommandRun reopened = summary(saved);
    EXPECT_EQ(reopened.exitStatus, 0) << reopened.output;
    EXPECT_NE(reopened.output.find("canvas 8192 x 4096"), std::string::npos) << reopened.output;
}

// Keyframes that share their stored values open; saved whole they would be more values than the
// program opens, so the save is refused in one line and nothing is written: neither a new package
// nor over the one that was opened.
TEST_F(HugeInputs, SharedKeyframesOpenButAreNotSavedBeyondWhatOpens) {
    const docfs::path shared = sharedKeyframes("shared", 120'000);
    const DocumentCommandRun opened = summary(shared);
    EXPECT_EQ(opened.exitStatus, 0) << opened.output;
    EXPECT_NE(opened.output.find("objects 1\n"), std::string::npos) << opened.output;
    const std::vector<std::uint8_t> before = documentFileBytes(shared / package::compositionFileName);
    const docfs::path elsewhere = folder_ / "saved.vistrelcomposition";
    for (const docfs::path& target : {elsewhere, shared}) {
        SCOPED_TRACE(target.filename().string());
        const DocumentCommandRun run = save(shared, target);
        EXPECT_EQ(run.exitStatus, 1) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_NE(run.output.find("The composition cannot be saved: it would hold 2,04"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(" stored values, more than the 2,000,000 this program opens."),
                  std::string::npos)
            << run.output;
    }
    EXPECT_FALSE(docfs::exists(elsewhere));
    EXPECT_TRUE(documentFileBytes(shared / package::compositionFileName) == before);
    EXPECT_EQ(summary(shared).exitStatus, 0);
}

// A name of 8 MB opens and is saved whole: only what views lay out of it is shortened.
TEST_F(HugeInputs, ALongNameIsKeptWhole) {
    HugeInputSize size;
    size.nameBytes = std::size_t(8) << 20;
    const docfs::path named = composition("named", size);
    const docfs::path saved = folder_ / "saved.vistrelcomposition";
    const DocumentCommandRun run = save(named, saved);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    SharedMediaManager media(folder_ / "Reopened");
    Result<std::unique_ptr<CompositionDocument>> reopened = openCompositionPackage(saved.string(), media);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    const ObjectList& objects = reopened.value()->objectsContainer()->allObjects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects.front()->name().size(), size.nameBytes);
    reopened.value()->tearDown();
}

// A text of 100 MB draws its first lines in its frame (laying all of it out drew nothing at all)
// and is saved whole.
TEST_F(HugeInputs, AHugeTextDrawsItsStartAndIsKeptWhole) {
    const HugeInputSize size = hugeInputSize(HugeInput::Text);
    const docfs::path text = composition("text", size);
    const docfs::path picture = folder_ / "text.png";
    const DocumentCommandRun rendered =
        runDocumentCommand(std::string(VISTREL_RENDER_TOOL) + " " + text.string() + " --time 1 --out " +
                           picture.string() + " 2>&1");
    ASSERT_EQ(rendered.exitStatus, 0) << rendered.output;
    const QImage image(QString::fromStdString(picture.string()));
    ASSERT_EQ(image.size(), QSize(1280, 720));
    // The frame (10, 20, 400, 300) in canvas units, the canvas's y axis pointing up; the text is
    // white on the grey background.
    int light = 0;
    for (int y = 720 - 320; y < 720 - 20; ++y)
        for (int x = 10; x < 410; ++x)
            light += QColor(image.pixel(x, y)).lightness() > 200;
    EXPECT_GT(light, 1000) << "no text drawn";
    const docfs::path saved = folder_ / "saved.vistrelcomposition";
    const DocumentCommandRun written = save(text, saved);
    ASSERT_EQ(written.exitStatus, 0) << written.output;
    SharedMediaManager media(folder_ / "Reopened");
    Result<std::unique_ptr<CompositionDocument>> reopened = openCompositionPackage(saved.string(), media);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    const ObjectList& objects = reopened.value()->objectsContainer()->allObjects();
    ASSERT_EQ(objects.size(), 1u);
    auto* reopenedText = dynamic_cast<CompositionTextObject*>(objects.front().get());
    ASSERT_NE(reopenedText, nullptr);
    EXPECT_EQ(reopenedText->text().size(), size.textBytes);
    reopened.value()->tearDown();
}

#endif

} // namespace
} // namespace vtl::test
