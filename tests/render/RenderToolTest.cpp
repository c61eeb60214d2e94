// The render tool: its PNG matches the generator's frame for a composition package and for a
// recording package, and bad input fails with one line and a non-zero exit.

#include "document/DocumentOpening.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/CompositionTransition.h"
#include "objects/MouseVisualization.h"
#include "objects/RectangularObjectArchiving.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/graphics/Bitmap.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "render/FilterCatalog.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "support/TimeMoveKeyForTests.h"
#include "support/ToolRun.h"
#include "tracks/CompositionVistrelTrack.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

#ifdef VISTREL_RENDER_TOOL

// Documents are built in the test process, stored as packages in a scratch folder, and handed to
// the render tool by command line. The picture the tool writes is read back and compared with a
// frame the image generator draws in the test process, or, for failures, the exit status and error
// text are examined. Since tool and test share nothing but the package and the arguments, a match
// also shows that the archive carried what the drawing needs. The tests exist only when the build
// defines the tool's path. Settings installed for the whole process are reset at the end of the
// tests that install them.
ToolRun runRenderTool(const std::string& arguments) {
    return runTool(VISTREL_RENDER_TOOL, arguments);
}

class RenderTool : public ::testing::Test {
protected:
    // The process id keeps test programs running at once apart. Tests within one process use the
    // same path in turn, which works because the destructor removes the folder each time.
    RenderTool()
        : folder_(fs::path(::testing::TempDir()) / ("render-tool-" + std::to_string(::getpid()))) {
        fs::create_directories(folder_);
    }
    ~RenderTool() override { fs::remove_all(folder_); }

    // A composition package whose canvas shows a red-to-blue background.
    std::string compositionPackage() {
        // The document lives only until the package is written. Callers get the path and open the
        // package again, so the comparison starts from stored data on both sides.
        CompositionDocument document;
        auto& container = *document.objectsContainer();
        container.setCanvasSize({48, 30});
        container.setBackgroundColor1(RGBAColor::device(1, 0, 0, 1));
        container.setBackgroundColor2(RGBAColor::device(0, 0, 1, 1));
        return writePackage(document, "gradient.vistrel");
    }

    // Writes a package as a folder with one file, composition, which holds a keyed archive. The
    // document is only read, so a caller can go on to draw from the same one.
    std::string writePackage(CompositionDocument& document, const std::string& name) {
        const fs::path package = folder_ / name;
        fs::create_directories(package);
        KeyedArchiver coder;
        ArchivedDictionary root;
        // The container itself is archived, not a list of its layers, so the canvas size and
        // background travel with the objects.
        root.set("objects", ArchivedValue(document.objectsContainer()));
        root.set("VistrelDocumentFormatVersion", ArchivedValue(5));
        coder.encodeObject(KeyedArchiver::rootKey, ArchivedValue(std::move(root)));
        auto bytes = coder.finishEncoding();
        EXPECT_TRUE(bytes) << bytes.error();
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before the path is returned, so the tool never finds it half written.
        std::ofstream(package / "composition", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        return package.string();
    }

    std::string recordingPackage() {
        const fs::path package = folder_ / "take.vistrelRecord";
        SyntheticRecordingSettings settings;
        settings.screen.width = 96;
        // One second of recording contains the 0.5 that the comparison uses when no time is given.
        settings.screen.height = 64;
        settings.framesPerSecond = 5;
        settings.seconds = 1;
        auto written = writeSyntheticRecording(package.string(), settings);
        // A function that returns a value can't use ASSERT_TRUE, which leaves with a plain return;
        // EXPECT_TRUE records the failure and goes on.
        EXPECT_TRUE(written) << written.error();
        return package.string();
    }

    // The tool's PNG against the generator's frame of the same document.
    void expectToolMatchesGenerator(const std::string& input, CompositionDocument& document, Size size,
                                    const std::string& sizeArgument, double time = 0.5) {
        const fs::path png = folder_ / "out.png";
        // The size argument is appended as it stands, so it must bring its own leading space, as
        // in " --size 24x60". An empty one leaves the choice of size to the tool. The time is
        // written with six decimals, 0.5 as 0.500000.
        const ToolRun run = runRenderTool(input + " --time " + std::to_string(time) + " --out " +
                                          png.string() + sizeArgument);
        // A failed assertion leaves only this helper; the calling test carries on with its next
        // statement.
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        std::ifstream in(png, std::ios::binary);
        const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>()};
        const std::shared_ptr<Bitmap> decoded = Bitmap::fromData(data);
        ASSERT_TRUE(decoded);

        // The generator is always told the size outright. When the tool was given none, the width
        // and height checks below therefore also show that it chose the expected one.
        VTLObjectsContainerImageGenerator generator(size, 1, nullptr, GeneratorAlpha::With);
        auto frame = generator.bitmapFromObjectsContainer(*document.objectsContainer(), time, false);
        ASSERT_TRUE(frame) << frame.error();
        ASSERT_EQ(decoded->width(), int(frame->width()));
        ASSERT_EQ(decoded->height(), int(frame->height()));
        // Keeps the largest difference found in any channel byte, alpha included. Rows are
        // addressed through each picture's own layout, because the decoded bitmap may have more
        // bytes in a row than width * 4. A byte of 200 against 199 gives 1 and passes; 201 against
        // 199 gives 2 and fails.
        int worst = 0;
        for (std::size_t y = 0; y < frame->height(); ++y)
            for (std::size_t x = 0; x < frame->width() * 4; ++x)
                worst = std::max(worst, std::abs(int(decoded->data()[y * decoded->bytesPerRow() + x]) -
                                                 int(frame->rowAt(y)[x])));
        EXPECT_LE(worst, 1);
    }

    fs::path folder_;
};

TEST_F(RenderTool, MatchesTheGeneratorForACompositionPackage) {
    const std::string package = compositionPackage();
    auto document = openCompositionPackage(package);
    ASSERT_TRUE(document) << document.error();
    expectToolMatchesGenerator(package, *document.value(), {48, 30}, "");
    // The canvas is wider than tall, 48 by 30, while 24 by 60 is taller than wide, so this run
    // also covers a size with other proportions than the canvas. It writes over the first run's
    // picture.
    expectToolMatchesGenerator(package, *document.value(), {24, 60}, " --size 24x60");
}

TEST_F(RenderTool, ShapesAndTextsDrawTheSameAfterTheirArchiveRoundTrip) {
    registerVisualObjectClasses();
    auto style = makeModelObject<TextVisualization>();
    style->setName("Round trip");
    style->setFont(ArchivedFont{"DejaVu Sans", 24});
    // The provider is set for the whole process and must be in place before the text object is
    // made. The lambda holds the style, so it lives as long as the provider does. The tool runs
    // without this provider and can learn the style only from the package.
    CompositionTextObject::setDefaultStyleProvider([style] { return style; });
    {
        CompositionDocument document;
        auto& container = *document.objectsContainer();
        container.setCanvasSize({160, 90});
        auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Polygon));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
        shape->setRect(Rect(10, 10, 80, 60), 0);
        shape->setColor(RGBAColor::device(0.2, 0.8, 0.3, 1), 0);
        shape->setRotation(20, 1);
        container.addObject(shape);
        auto text = makeModelObject<CompositionTextObject>(&container);
        text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
        container.addObject(text);
        text->setText("Round");
        text->setRect(Rect(60, 20, 90, 40), 0);
        const std::string package = writePackage(document, "objects.vistrel");
        // Drawn from the model as built against the tool's drawing of the stored package.
        expectToolMatchesGenerator(package, document, {160, 90}, "", 1.0);
    }
    // Cleared after the block above has destroyed the document and its text, so tests that follow
    // in this process don't inherit the style.
    CompositionTextObject::setDefaultStyleProvider(nullptr);
}

// The tool knows the effects a program knows: a shape's colour inversion is drawn, not skipped.
TEST_F(RenderTool, EffectsDrawAsInTheProgram) {
    registerVisualObjectClasses();
    // This catalog serves the generator in the test process; the tool has to install its own. It
    // is taken out again at the end, since it too applies to the whole process.
    installFilterDescriptionCatalog(FilterCatalog::standard());
    CompositionDocument document;
    auto& container = *document.objectsContainer();
    container.setCanvasSize({64, 40});
    // With no background and a shape as large as the canvas, the shape alone decides the picture.
    container.setBackgroundKind(BackgroundKind::None);
    auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Polygon));
    shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
    shape->setRect(Rect(0, 0, 64, 40), 0);
    shape->setColor(RGBAColor::device(0.9, 0.2, 0.1, 1), 0);
    container.addObject(shape);
    shape->addEffectAtTime(EffectEntry{{"name", PropertyList(std::string("CIColorInvert"))}}, 0);
    // Guards the comparison: if the effect were not active at the time drawn, both pictures could
    // agree without an inversion in either.
    ASSERT_FALSE(shape->namesOfActiveEffectsAtTime(1).empty());
    const std::string package = writePackage(document, "effect.vistrel");
    expectToolMatchesGenerator(package, document, {64, 40}, "", 1.0);
    installFilterDescriptionCatalog(nullptr);
}

TEST_F(RenderTool, MatchesTheGeneratorForARecordingPackage) {
    const std::string package = recordingPackage();
    // Declared before the document, so the media manager is destroyed after it.
    SharedMediaManager media(folder_ / "media");
    auto document = openRecordingAsComposition(package, media);
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document.value()->objectsContainer()->canvasSize().width, 96)
        << "the canvas takes the recording's size";
    // The one object is the track that shows the recording.
    EXPECT_EQ(document.value()->objectsContainer()->objects().size(), 1u);
    expectToolMatchesGenerator(package, *document.value(), {96, 64}, "");
}

TEST_F(RenderTool, ARecordingOpensWithItsRecordedMouseStyle) {
    const std::string package = recordingPackage();
    MouseVisualization::registerClasses();
    auto recorded = std::make_shared<MouseVisualization>();
    recorded->setName("Recorded style");
    // Values chosen for this test are stored in the package, so the size of 33 read back further
    // down shows that the style came from the file.
    recorded->visualizesClicks = false;
    recorded->size = 33;
    auto bytes = KeyedArchiver::archivedData(recorded);
    ASSERT_TRUE(bytes) << bytes.error();
    // The style must be inside the package before the recording is opened, because it is picked up
    // during opening.
    std::ofstream(fs::path(package) / "mouseVisualization", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));

    SharedMediaManager media(folder_ / "media");
    auto document = openRecordingAsComposition(package, media);
    ASSERT_TRUE(document) << document.error();
    auto track = std::dynamic_pointer_cast<CompositionVistrelTrack>(
        document.value()->objectsContainer()->objects().front());
    ASSERT_TRUE(track);
    ASSERT_TRUE(track->recordMouseVisualization());
    EXPECT_EQ(track->recordMouseVisualization()->size, 33);
    // The test never sets this flag on the style it stores, yet expects it on the style the track
    // holds.
    EXPECT_TRUE(track->recordMouseVisualization()->vistrelOwn);
    // Compares pointers, not contents: the track must draw with the very object it holds as the
    // recorded style, not with an equal copy.
    EXPECT_EQ(track->mouseVisualization(), track->recordMouseVisualization())
        << "drawn with the recorded style";
    EXPECT_EQ(track->startTime(), 0);

    // A damaged style file leaves the recording openable, with the default style.
    std::ofstream(fs::path(package) / "mouseVisualization", std::ios::binary) << "damaged";
    // The stream above replaced the whole style file, as opening for output without appending
    // empties it first. The media manager is the same as for the first opening, so the package is
    // opened a second time while the first document still exists.
    auto withDamagedStyle = openRecordingAsComposition(package, media);
    ASSERT_TRUE(withDamagedStyle) << withDamagedStyle.error();
}

TEST_F(RenderTool, TransitionsDrawWithoutWarnings) {
    registerVisualObjectClasses();
    for (int32_t type : {0, 2, 4, 6}) {
        SCOPED_TRACE(type);
        CompositionDocument document;
        auto& container = *document.objectsContainer();
        container.setCanvasSize({64, 40});
        auto from = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Polygon));
        // This shape ends at 3 and the next begins at 2, so the tool's frame at 2.5 falls in the
        // middle of their overlap, where the transition is at work.
        from->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 3);
        from->setRect(Rect(0, 0, 64, 40), 0);
        from->setColor(RGBAColor::device(1, 0, 0, 1), 0);
        container.addObject(from);
        auto to = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Polygon));
        to->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 5);
        to->setRect(Rect(0, 0, 64, 40), 0);
        to->setColor(RGBAColor::device(0, 0, 1, 1), 0);
        container.addObject(to);
        auto transition = CompositionTransition::transitionWithObjects(from, to, &container);
        transition->setTransitionType(type);
        container.addObject(transition);
        // The type is part of the name, so each round gets a package of its own; the output
        // picture is simply replaced.
        const std::string package = writePackage(document, "transition-" + std::to_string(type) + ".vistrel");
        const ToolRun run =
            runRenderTool(package + " --time 2.5 --out " + (folder_ / "transition.png").string());
        EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
        // Success alone isn't enough, since the tool could exit with 0 and still complain about a
        // filter. The error text must not contain this phrase anywhere.
        EXPECT_EQ(run.errorOutput.find("image filter"), std::string::npos) << run.errorOutput;
    }
}

TEST_F(RenderTool, TheOutputsNameChoosesPngOrJpeg) {
    const std::string package = compositionPackage();
    // The upper-case ending checks that letter case doesn't matter when the format is chosen.
    for (const char* name : {"frame.png", "frame.jpg", "frame.JPEG"}) {
        SCOPED_TRACE(name);
        const fs::path out = folder_ / name;
        const ToolRun run = runRenderTool(package + " --time 0 --out " + out.string());
        ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
        std::ifstream in(out, std::ios::binary);
        const std::vector<std::uint8_t> head{std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>()};
        // Ends the round before the first bytes are read, so an empty or cut-off file is reported
        // instead of indexed past its end.
        ASSERT_GE(head.size(), 4u);
        // A PNG file begins with the byte 0x89 followed by the letters PNG, a JPEG file with 0xff
        // 0xd8. The content is judged, not the name, so a PNG stored under a .jpg name would fail.
        const bool png = head[0] == 0x89 && head[1] == 'P';
        const bool jpeg = head[0] == 0xff && head[1] == 0xd8;
        EXPECT_TRUE(std::string(name).ends_with(".png") ? png : jpeg);
    }
}

TEST_F(RenderTool, BadInputFailsWithOneLine) {
    const std::string package = compositionPackage();
    // The package has the right layout and its composition file exists, but the content can't be
    // decoded. That separates this case from the missing ones.
    const fs::path damaged = folder_ / "damaged.vistrel";
    fs::create_directories(damaged);
    std::ofstream(damaged / "composition") << "not an archive";
    // Most cases name this output, and no case may leave it behind; as it is never created, its
    // absence can be checked after each run.
    const std::string out = (folder_ / "x.png").string();
    // A composition that ends at 4 s.
    CompositionDocument document;
    auto shape = makeModelObject<CompositionShapeObject>(document.objectsContainer().get(),
                                                         int32_t(ShapeKind::Polygon));
    shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
    shape->setRect(Rect(0, 0, 10, 10), 0);
    document.objectsContainer()->addObject(shape);
    const std::string timed = writePackage(document, "timed.vistrel");
    struct Case {
        const char* name;
        std::string arguments;
    };
    // Each case departs from a usable command in one respect. A size of 0x10 reads as width 0 and
    // height 10, not as a hexadecimal number. The time inf is one that number parsing commonly
    // accepts, so it needs a check of its own. Time 4 equals the end of the timed composition,
    // which shows that the end itself no longer counts as inside.
    const Case cases[] = {
        {"missing input", (folder_ / "missing.vistrel").string() + " --time 1 --out " + out},
        {"missing recording", (folder_ / "missing.vistrelRecord").string() + " --time 1 --out " + out},
        {"damaged composition", damaged.string() + " --time 1 --out " + out},
        {"time not a number", package + " --time soon --out " + out},
        {"negative time", package + " --time -1 --out " + out},
        {"time not finite", package + " --time inf --out " + out},
        {"no time", package + " --out " + out},
        {"bad size", package + " --time 1 --out " + out + " --size 0x10"},
        {"size without height", package + " --time 1 --out " + out + " --size 10x"},
        {"huge size", package + " --time 1 --out " + out + " --size 100000x10"},
        {"unwritable output", package + " --time 1 --out " + (folder_ / "no" / "such" / "x.png").string()},
        {"unknown option", package + " --time 1 --out " + out + " --fast"},
        {"past the end", timed + " --time 4 --out " + out},
        {"picture format not known", package + " --time 1 --out " + (folder_ / "x.bmp").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runRenderTool(c.arguments);
        EXPECT_NE(run.exitStatus, 0);
        // Exactly one line break means one complete line: silence fails, and so does a message
        // that runs over several lines.
        EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1) << run.errorOutput;
        // Searching backwards from position 0 can match only at the start, so this demands that
        // the line begins with the tool's name.
        EXPECT_EQ(run.errorOutput.rfind("vistrel-render: ", 0), 0u) << run.errorOutput;
        EXPECT_FALSE(fs::exists(out));
    }
}

#endif

} // namespace
} // namespace vtl::test
