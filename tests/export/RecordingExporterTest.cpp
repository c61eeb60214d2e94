// The recording exporter: a recording package with its system sound and an additional movie
// becomes a composition of the recording and the sound tracks of at most two channels, exported
// at the recording's size; the save panel decides where the movie goes, or that none is made.
// A recording opened with its pauses exports the frames the renderer shows.

#include "MediaFixtures.h"
#include "MovieExporterTestSupport.h"
#include "document/CompositionDocument.h"
#include "document/DocumentOpening.h"
#include "document/UsageStatistics.h"
#include "export/ExportLanguageMix.h"
#include "export/VTLRecordingExporter.h"
#include "model/SharedMediaManager.h"
#include "objects/MouseVisualization.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionVistrelTrack.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own, named after the running test, so tests that write
// equally named packages and movies do not meet. The folder is emptied before the test and removed
// after it.
class RecordingExport : public ::testing::Test {
protected:
    // The media manager's path is built from folder_, which works because folder_ is declared
    // first and members are initialised in declaration order. Swapping the two declarations would
    // read an unconstructed path.
    RecordingExport()
        : folder_(fs::path(scratchFolder()) /
                  ("recording-export-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
        , media_(folder_ / "media") {
        // Clears what an interrupted run may have left, since the destructor did not run then. A
        // folder that does not exist is no error here.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    // Runs after the test body has returned, so exporters and documents local to the test are
    // already destroyed when their files go.
    ~RecordingExport() override { fs::remove_all(folder_); }

    // A 2 s recording of 320 × 200 at 10 frames a second, with the side files asked for.
    std::string recordingPackage(bool withSideFiles) {
        // The stem "Meeting" matters: the save panel test expects it as the offered name. The path
        // is the same on each call, so a test gets one such package.
        const fs::path package = folder_ / "Meeting.vistrelRecord";
        SyntheticRecordingSettings settings;
        settings.screen.width = 320;
        settings.screen.height = 200;
        settings.framesPerSecond = 10;
        settings.seconds = 2;
        auto written = writeSyntheticRecording(package.string(), settings);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a string. After a failure the test goes on with whatever was written and is
        // still reported as failed.
        EXPECT_TRUE(written) << written.error();
        if (withSideFiles) {
            EXPECT_TRUE(runCommand("ffmpeg -v error -y -f lavfi -i 'sine=f=440:d=2' -c:a aac -ac 2 '" +
                                   (package / "system.m4a").string() + "'"));
            // Pictures, then a 5.1 and a stereo sound track, both played (as the recorder writes them).
            EXPECT_TRUE(runCommand(
                "ffmpeg -v error -y -f lavfi -i testsrc2=s=160x120:r=10:d=2 -f lavfi -i 'sine=f=300:d=2' "
                "-f lavfi -i 'sine=f=880:d=1.5' -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast "
                "-pix_fmt yuv420p -c:a aac -filter:a:0 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' -ac:a:1 "
                "2 -disposition:a default '" +
                (package / "additionalAudioAndVideo.mov").string() + "'"));
        }
        return package.string();
    }

    fs::path folder_;
    SharedMediaManager media_;
};

TEST_F(RecordingExport, RecordingWithSideFilesBecomesOneMovie) {
    const std::string package = recordingPackage(true);
    VTLRecordingExporter exporter(package, media_);
    exporter.setExportPath((folder_ / "meeting.m4v").string());
    ASSERT_TRUE(exporter.beginExport());
    // A successful start does not prove there is a movie exporter: it stays null when the save
    // panel is cancelled. The check protects the dereference that follows.
    ASSERT_NE(exporter.movieExporter(), nullptr);
    const Status done = exporter.movieExporter()->waitUntilFinished();
    ASSERT_TRUE(done) << done.error();

    // The recording, the system sound and the stereo track of the additional movie; 5.1 skipped.
    const auto container = exporter.objectsContainer();
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->isOffscreen());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(container->canvasSize(), (Size{320, 200}));
    int recordings = 0;
    std::vector<std::uint32_t> soundTracks;
    for (const auto& object : container->allObjects()) {
        if (std::dynamic_pointer_cast<CompositionVistrelTrack>(object)) ++recordings;
        if (auto sound = std::dynamic_pointer_cast<CompositionAudioTrackObject>(object)) {
            soundTracks.push_back(sound->trackIndex());
            EXPECT_EQ(sound->startTime(), 0);
        }
    }
    EXPECT_EQ(recordings, 1);
    // Track 0 is the one track of system.m4a. The additional movie is mapped as pictures 0, 5.1
    // sound 1 and stereo sound 2, so 2 is its stereo track. The comparison depends on order: the
    // system sound has to come first in the container.
    EXPECT_EQ(soundTracks, (std::vector<std::uint32_t>{0, 2}));

    // Defaults: H.264 at 60 frames a second, the recording's size.
    const ProbedMovie probed = probeExportedMovie((folder_ / "meeting.m4v").string());
    // ASSERT, because the lines below index the first stream.
    ASSERT_GE(probed.streams.size(), 1u);
    EXPECT_EQ(probed.streams[0].at("codec_name"), "h264");
    EXPECT_EQ(probed.streams[0].at("width"), "320");
    EXPECT_EQ(probed.streams[0].at("height"), "200");
    // The recording has 10 frames a second, so 60 here shows that the export rate does not follow
    // it.
    EXPECT_EQ(probed.streams[0].at("r_frame_rate"), "60/1");
    // Skipping leaves the test at this point. The picture checks above have already run, and a
    // failure among them still fails the test.
    if (languagesWithExportAudio(*container, container->languagesToExport()).empty())
        GTEST_SKIP() << "No sound is mixed for export in this build.";
    // Both sounds mixed into one AAC track.
    ASSERT_EQ(probed.streams.size(), 2u);
    EXPECT_EQ(probed.streams[1].at("codec_name"), "aac");
    EXPECT_EQ(probed.streams[1].at("channels"), "2");
    EXPECT_EQ(probed.streams[1].at("sample_rate"), "44100");
}

TEST_F(RecordingExport, TheCompositionsFrameRateIsItsRecordingsRate) {
    VTLRecordingExporter exporter(recordingPackage(false), media_);
    exporter.setExportPath((folder_ / "rate.m4v").string());
    ASSERT_TRUE(exporter.beginExport());
    ASSERT_TRUE(exporter.movieExporter()->waitUntilFinished());
    EXPECT_EQ(compositionFrameRate(*exporter.objectsContainer()), 10);
    // The recording exporter itself keeps the exporter's default.
    EXPECT_EQ(exporter.movieExporter()->frameRate(), 60);
    // Nothing to follow without a recording.
    CompositionDocument empty;
    // An empty optional stands for "no recording", so a caller can tell it from a real rate.
    EXPECT_EQ(compositionFrameRate(*empty.objectsContainer()), std::nullopt);
}

// Remembers what it was told to count.
struct CountedStatistics : UsageStatistics {
    // Keeps repeats and call order, so a key counted twice would fail the comparison with a
    // one-entry list.
    void count(const std::string& key) override { counts.push_back(key); }
    void average(const std::string& key, double value) override { averages.emplace_back(key, value); }
    std::vector<std::string> counts;
    std::vector<std::pair<std::string, double>> averages;
};

TEST_F(RecordingExport, RecordingAloneExportsPicturesOnly) {
    VTLRecordingExporter exporter(recordingPackage(false), media_);
    CountedStatistics statistics;
    // Set before beginExport, so that whatever the start or the export itself reports is caught.
    exporter.setStatistics(&statistics);
    exporter.setExportPath((folder_ / "alone.m4v").string());
    ASSERT_TRUE(exporter.beginExport());
    ASSERT_TRUE(exporter.movieExporter()->waitUntilFinished());
    EXPECT_EQ(exporter.objectsContainer()->allObjects().size(), 1u);
    EXPECT_EQ(statistics.counts, (std::vector<std::string>{"Recording_Export_File_RecordWindow"}));
    ASSERT_EQ(statistics.averages.size(), 2u);
    EXPECT_EQ(statistics.averages[0],
              (std::pair<std::string, double>{"Recording_Export_ClipsCount_Composition", 1}));
    EXPECT_EQ(statistics.averages[1].first, "Recording_Export_VideoTimeLength_Composition");
    // The tolerance of 0.2 s is two recorded frames at 10 frames a second.
    EXPECT_NEAR(statistics.averages[1].second, 2.0, 0.2);
    const ProbedMovie probed = probeExportedMovie((folder_ / "alone.m4v").string());
    // Without sound there must be no sound stream at all, not even a silent one.
    ASSERT_EQ(probed.streams.size(), 1u);
    EXPECT_EQ(probed.streams[0].at("codec_type"), "video");
}

TEST_F(RecordingExport, TheRecordingsOwnMouseStyleIsAppliedAsOpeningApplies) {
    const std::string package = recordingPackage(false);
    // The two flags are set to opposite values, so mixing them up would show in the last two
    // checks.
    auto style = makeModelObject<MouseVisualization>();
    style->visualizeMouseCursor = false;
    style->visualizesClicks = true;
    style->size = 37;
    style->duration = 0.75;
    const Result<PlistBytes> archived = style->archivedData();
    ASSERT_TRUE(archived) << archived.error();
    {
        // The inner block closes the stream, and so flushes the file, before the exporter is
        // created and can read the package.
        std::ofstream out(fs::path(package) / "mouseVisualization", std::ios::binary);
        out.write(reinterpret_cast<const char*>(archived->data()), std::streamsize(archived->size()));
    }
    VTLRecordingExporter exporter(package, media_);
    exporter.setExportPath((folder_ / "styled.m4v").string());
    ASSERT_TRUE(exporter.beginExport());
    ASSERT_TRUE(exporter.movieExporter()->waitUntilFinished());
    std::shared_ptr<CompositionVistrelTrack> track;
    for (const auto& object : exporter.objectsContainer()->allObjects())
        if (auto found = std::dynamic_pointer_cast<CompositionVistrelTrack>(object)) track = found;
    // Stays null if the container holds no recording track.
    ASSERT_TRUE(track);
    ASSERT_TRUE(track->mouseVisualizationStyle());
    EXPECT_FLOAT_EQ(track->mouseVisualizationStyle()->size, 37);
    EXPECT_DOUBLE_EQ(track->mouseVisualizationStyle()->duration, 0.75);
    EXPECT_EQ(track->recordMouseVisualization(), track->mouseVisualizationStyle());
    EXPECT_FALSE(track->visualizesMouseCursorAtTime(0.5));
    EXPECT_TRUE(track->visualizesMouseEventsAtTime(0.5));
}

TEST_F(RecordingExport, SavePanelChoosesThePathOrStopsTheExport) {
    const std::string package = recordingPackage(false);
    VTLRecordingExporter exporter(package, media_);
    exporter.setAskForPath(true);
    // Without a panel there is no way to ask.
    EXPECT_FALSE(exporter.beginExport());

    // Both panels below append to this list, so it shows how often a name was offered across the
    // attempts.
    std::vector<std::string> offered;
    exporter.setSavePanel([&](const std::string& name) -> std::optional<std::string> {
        offered.push_back(name);
        return std::nullopt;
    });
    // Cancelling is not a failure: beginExport succeeds, and the null movie exporter is the sign
    // that no movie is being made.
    ASSERT_TRUE(exporter.beginExport());
    EXPECT_EQ(exporter.movieExporter(), nullptr);

    const std::string chosen = (folder_ / "chosen.m4v").string();
    exporter.setSavePanel([&](const std::string& name) -> std::optional<std::string> {
        offered.push_back(name);
        return chosen;
    });
    // The same exporter is started again, so a cancelled attempt must not block a later one. No
    // export path was set; it comes from the panel.
    ASSERT_TRUE(exporter.beginExport());
    ASSERT_TRUE(exporter.movieExporter()->waitUntilFinished());
    EXPECT_EQ(exporter.exportPath(), chosen);
    EXPECT_TRUE(fs::exists(chosen));
    // One entry for each start that had a panel. The name is offered without folder or extension.
    EXPECT_EQ(offered, (std::vector<std::string>{"Meeting", "Meeting"}));
}

TEST_F(RecordingExport, MissingRecordingFailsWithItsReason) {
    VTLRecordingExporter exporter((folder_ / "Gone.vistrelRecord").string(), media_);
    exporter.setExportPath((folder_ / "gone.m4v").string());
    const Status started = exporter.beginExport();
    ASSERT_FALSE(started);
    // The reason has to name the missing package, not just report a failure.
    EXPECT_NE(started.error().find("Gone.vistrelRecord"), std::string::npos) << started.error();
    EXPECT_FALSE(fs::exists(folder_ / "gone.m4v"));
}

// The number the synthetic screen codes into its top-left cells (white: 1), read from B, G, R rows.
std::uint32_t codedFrameNumber(const std::uint8_t* row, std::size_t bytesPerPixel) {
    // Bit 0 is the leftmost cell. Frame 30 is binary 11110, so cells 1 to 4 are bright and give 2
    // + 4 + 8 + 16 = 30.
    std::uint32_t number = 0;
    // Cells are 16 pixels wide and sampled in their middle, at x = 8, 24 and so on up to 248, away
    // from edges that compression blurs. The row must therefore be at least 249 pixels wide.
    for (std::uint32_t bit = 0; bit < 16; ++bit)
        if (row[(bit * 16 + 8) * bytesPerPixel + 1] > 128) number |= 1u << bit;
    return number;
}

TEST_F(RecordingExport, AroundItsPausesTheExportShowsWhatTheRendererShows) {
    const fs::path package = folder_ / "Paused.vistrelRecord";
    SyntheticRecordingSettings settings;
    // Exactly 16 cells of 16 pixels, the whole width codedFrameNumber reads.
    settings.screen.width = 256;
    settings.screen.height = 64;
    settings.screen.frameNumberBlock = true;
    settings.framesPerSecond = 30;
    settings.seconds = 2;
    ASSERT_TRUE(writeSyntheticRecording(package.string(), settings).ok());
    // One pause between two recorded frames, one on a frame's time.
    std::ofstream(package / "pauseTimes")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
           "<dict><key>time</key><real>0.99</real></dict><dict><key>time</key><real>1.5</real></dict>"
           "</array></plist>\n";
    // The stream writing pauseTimes is a temporary, closed at the end of its statement, so the
    // file is complete before the package is opened.
    auto opened = openDocument(package.string(), media_);
    ASSERT_TRUE(opened) << opened.error();
    const auto container = opened.value()->objectsContainer();
    // Two pauses cut the recording into three pieces.
    ASSERT_GE(container->allObjects().size(), 3u) << "the recording was not cut at its pauses";

    const std::string path = (folder_ / "paused.mov").string();
    {
        VTLMovieExporter exporter(container);
        exporter.setExportPath(path);
        exporter.setVideoCodec(ExportVideoCodec::ProRes422);
        // Twice the recorded rate, so each recorded frame fills two exported ones.
        exporter.setFrameRate(60);
        ASSERT_TRUE(exporter.startExport());
        const Status done = exporter.waitUntilFinished();
        ASSERT_TRUE(done) << done.error();
    }
    // Frames on both sides of each cut. The pause at 0.99 s falls at 59.4, between 59 and 60; the
    // one at 1.5 s falls exactly on 90.
    const std::vector<int> frames = {57, 58, 59, 60, 61, 88, 89, 90, 91};
    const auto exported = referenceFrames(path, frames, 256, 64);
    ASSERT_EQ(exported.size(), frames.size());
    VTLObjectsContainerImageGenerator generator(Size{256, 64}, 1, nullptr, GeneratorAlpha::With);
    generator.setObjectsContainer(container);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Dividing by 60.0 gives the frame's time in seconds; an integer 60 would round it down to
        // whole seconds.
        auto rendered = generator.bitmapFromObjectsContainer(*container, frames[i] / 60.0, false);
        ASSERT_TRUE(rendered) << rendered.error();
        const std::uint32_t shown = codedFrameNumber(rendered->rowAt(8), 4);
        // Reads row 8 of a tightly packed picture, 256 pixels of 4 bytes a row, the same row as
        // taken from the rendered bitmap.
        EXPECT_EQ(codedFrameNumber(exported[i].data() + 8 * 256 * 4, 4), shown) << "frame " << frames[i];
        // The pieces continue one another: frame n at 60 a second is recorded frame n ÷ 2.
        EXPECT_EQ(shown, std::uint32_t(frames[i] / 2)) << "frame " << frames[i];
    }
}

} // namespace
} // namespace vtl::test
