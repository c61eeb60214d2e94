// An H.264 export that draws and converts its frames only where they changed writes the same
// pictures as one that draws and converts every frame whole: recordings with moving and scrolled
// content, at even and odd sizes, and a pointer moving by fractions of a pixel, with clicks.

#include "MediaFixtures.h"
#include "MovieExporterTestSupport.h"
#include "document/DocumentOpening.h"
#include "export/VTLMovieExporter.h"
#include "model/SharedMediaManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/tiff/TiffCodec.h"
#include "recorder/synthetic/SyntheticRecording.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

std::string decodedFrames(const fs::path& movie) {
    const std::vector<std::uint8_t> out = commandOutput("ffmpeg -v error -nostdin -i '" + movie.string() +
                                                        "' -map 0:v -f framemd5 - 2>/dev/null");
    return std::string(out.begin(), out.end());
}

TEST(ExportFrameReuse, FramesDrawnWhereTheyChangedMakeTheMovieOfWholeFrames) {
    const fs::path folder = fs::path(scratchFolder()) / "export-frame-reuse";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Odd sides: the pictures are rendered a pixel wider and taller than the movie, which takes
    // the even part.
    const struct { int width, height; } sizes[] = {{192, 120}, {191, 119}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        const fs::path recording = folder / ("busy-" + name + ".vistrelRecord");
        SyntheticRecordingSettings settings;
        settings.screen.width = size.width;
        settings.screen.height = size.height;
        settings.screen.movingRects = 3;
        settings.screen.movingRectSize = 24;
        settings.screen.changingRects = 2;
        settings.screen.movedBlocks = true;
        settings.screen.scrollStepRows = 3;
        settings.framesPerSecond = 20;
        settings.seconds = 3;
        ASSERT_TRUE(writeSyntheticRecording(recording.string(), settings).ok());
        ASSERT_TRUE(recordedPointerMoving(settings.seconds)
                        .writeToFile(recording / "mouse", PropertyListFormat::Xml));

        SharedMediaManager media(folder / ("TemporaryResources-" + name));
        auto opened = openDocument(recording.string(), media);
        ASSERT_TRUE(opened) << opened.error();
        CompositionDocument& document = *opened.value();
        const std::shared_ptr<CompositionObjectsContainer> container = document.objectsContainer();
        // At twice the recording's rate every other frame shows the recorded picture of the one
        // before.
        for (const std::int64_t frameRate : {20, 40}) {
            SCOPED_TRACE(frameRate);
            std::string frames[2];
            std::int64_t redrawnInPart[2] = {0, 0};
            const ExportFrameReuse reuses[] = {ExportFrameReuse::WholeFrames, ExportFrameReuse::ChangedParts};
            for (int i = 0; i < 2; ++i) {
                const fs::path movie =
                    folder / (name + "-" + std::to_string(frameRate) + "-" + std::to_string(i) + ".m4v");
                VTLMovieExporter exporter(container);
                exporter.setExportPath(movie.string());
                exporter.setFrameRate(frameRate);
                exporter.setFrameReuse(reuses[i]);
                // Lossless, so the movies hold exactly the pictures each way made.
                MovieWriterOptions writerOptions;
                writerOptions.losslessVideo = true;
                exporter.setWriterOptions(writerOptions);
                ASSERT_TRUE(exporter.startExport());
                const Status done = exporter.waitUntilFinished();
                ASSERT_TRUE(done) << done.error();
                frames[i] = decodedFrames(movie);
                redrawnInPart[i] = exporter.framesRedrawnInPart();
            }
            ASSERT_FALSE(frames[0].empty());
            EXPECT_EQ(frames[0], frames[1]);
            EXPECT_EQ(redrawnInPart[0], 0);
            EXPECT_GT(redrawnInPart[1], 30) << "hardly any frame was drawn in part: this shows nothing";
        }
        document.tearDown();
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace vtl::test
