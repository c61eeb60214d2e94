// An export makes the frames it renders into, and the pictures each frame is drawn from, with its
// first frames, and reuses them to the end: none is made afterwards, however long the movie and
// however the rendering and the encoder take turns. Counted over all the memory the process makes
// for frames, pictures of 2 MiB and more among them (the growing shape's are, each a little larger
// than the one before).

#include "MediaFixtures.h"
#include "MovieExporterTestSupport.h"
#include "document/CompositionDocument.h"
#include "document/DocumentOpening.h"
#include "export/VTLMovieExporter.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionShapeObject.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/tiff/TiffCodec.h"
#include "platform/imaging/pixels/FrameMemory.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionVistrelTrack.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

// What is made before this much of the movie is written counts as made for the first frames.
constexpr double firstFramesSeconds = 0.5;

// The frames' memory the process has made once the first frames are written, and at the end.
class FrameMemoryWatch : public VTLMovieExportProgressDelegate {
public:
    void exportProgressedTo(double seconds) override {
        if (seconds >= firstFramesSeconds && afterFirstFrames_ < 0)
            afterFirstFrames_ = std::int64_t(frameMemoryAllocationCount());
    }
    std::int64_t afterFirstFrames() const { return afterFirstFrames_; }

private:
    std::atomic<std::int64_t> afterFirstFrames_{-1};
};

TEST(ExportFrameBuffers, NoneIsMadeAfterTheFirstFrames) {
    const fs::path folder = fs::path(scratchFolder()) / "export-frame-buffers";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path recording = folder / "busy.vistrelRecord";
    SyntheticRecordingSettings settings;
    settings.screen.width = 320;
    settings.screen.height = 200;
    settings.screen.movingRects = 3;
    settings.screen.movingRectSize = 32;
    settings.screen.changingRects = 2;
    settings.screen.movedBlocks = true;
    settings.screen.scrollStepRows = 3;
    settings.framesPerSecond = 20;
    settings.seconds = 4;
    ASSERT_TRUE(writeSyntheticRecording(recording.string(), settings).ok());
    ASSERT_TRUE(
        recordedPointerMoving(settings.seconds).writeToFile(recording / "mouse", PropertyListFormat::Xml));

    enum class Content { Recording, ClickZooms, GrowingShape };
    struct Case {
        const char* name;
        Content content;
        const char* extension;
        ExportVideoCodec codec;
        std::int64_t frameRate;
    };
    const Case cases[] = {
        {"the recording whole under its pointer", Content::Recording, ".m4v", ExportVideoCodec::H264, 20},
        {"at twice the recording's rate", Content::Recording, ".m4v", ExportVideoCodec::H264, 40},
        {"zoomed in on its clicks", Content::ClickZooms, ".m4v", ExportVideoCodec::H264, 20},
        {"as ProRes", Content::Recording, ".mov", ExportVideoCodec::ProRes422, 20},
        {"a shape growing over a 1280 x 720 canvas", Content::GrowingShape, ".m4v", ExportVideoCodec::H264,
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedMediaManager media(folder / "TemporaryResources");
        std::unique_ptr<CompositionDocument> document;
        if (c.content == Content::GrowingShape) {
            document = std::make_unique<CompositionDocument>();
            document->setSharedMediaManager(&media);
            CompositionObjectsContainer& canvas = *document->objectsContainer();
            canvas.setCanvasSize(Size{1280, 720});
            auto shape = makeModelObject<CompositionShapeObject>(&canvas, int32_t(ShapeKind::Square));
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, settings.seconds);
            shape->setAnimationEnabled(true);
            shape->setColor(RGBAColor::device(0.2, 0.4, 0.9, 0.8), 0);
            shape->setRect(Rect(100, 60, 1000, 560), 0);
            shape->setRect(Rect(20, 10, 1200, 700), settings.seconds);
            canvas.addObject(shape);
        } else {
            auto opened = openDocument(recording.string(), media);
            ASSERT_TRUE(opened) << opened.error();
            document = std::move(opened).value();
        }
        const std::shared_ptr<CompositionObjectsContainer> container = document->objectsContainer();
        if (c.content == Content::ClickZooms)
            for (const auto& object : container->allObjects())
                if (auto track = std::dynamic_pointer_cast<CompositionVistrelTrack>(object))
                    for (double time = 0.3; time + 1.5 < settings.seconds; time += 2.0)
                        track->addNewTriggeredStateAtGlobalTimes(time, time + 1.5);

        FrameMemoryWatch watch;
        VTLMovieExporter exporter(container);
        exporter.setExportPath((folder / (std::string("movie") + c.extension)).string());
        exporter.setVideoCodec(c.codec);
        exporter.setFrameRate(c.frameRate);
        exporter.setProgressDelegate(&watch);
        ASSERT_TRUE(exporter.startExport());
        const Status done = exporter.waitUntilFinished();
        ASSERT_TRUE(done) << done.error();
        ASSERT_GE(watch.afterFirstFrames(), 0) << "the export never told its progress";
        EXPECT_EQ(std::int64_t(frameMemoryAllocationCount()), watch.afterFirstFrames())
            << "frames were made after the first ones";
        if (c.content == Content::ClickZooms) {
            EXPECT_LT(exporter.framesRedrawnInPart(), std::int64_t(settings.seconds) * c.frameRate / 2)
                << "the zooms hardly showed: this shows nothing of the frames drawn whole";
        }
        document->tearDown();
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace vtl::test
