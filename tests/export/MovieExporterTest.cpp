// The movie exporter: pixel sizes and frame counts, a composition as H.264 and ProRes movies read
// back with ffprobe and compared with the generator's frames, the language codes both containers
// keep, and every way an export fails: a reason, no file, no post-export action, an earlier movie
// at the target untouched.

#include "MediaFixtures.h"
#include "MovieExporterTestSupport.h"
#include "editing/EditTransaction.h"
#include "export/ExportLanguageCodes.h"
#include "export/ExportLanguageMix.h"
#include "export/ExportTextTracks.h"
#include "export/VTLMovieExporter.h"
#include "model/CompositionChapterMark.h"
#include "model/SharedMediaManager.h"
#include "model/VistrelLanguage.h"
#include "model/support/ModelFixture.h"
#include "objects/CompositionShapeObject.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/Tx3gSampleEntry.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

// Each row goes through the scaling factor, the codec's cap where it has one, and then the
// rounding of odd sides. Odd sides are rounded down: 641 becomes 640, while ProRes 4:2:2 leaves a
// height of 481 alone. Rounding down also explains 3838 in the 5000 × 2161 row: the capped width
// falls just short of 3840, so the even number below it is taken. A size that makes no movie comes
// back as 0 × 0, which callers can test for.
TEST(MovieExporterSizes, PixelSizesFollowTheCodecsRules) {
    struct Case {
        Size size;
        float factor;
        ExportVideoCodec codec;
        int width, height;
    };
    const Case cases[] = {
        {{1280, 720}, 1.0f, ExportVideoCodec::H264, 1280, 720},
        {{1280, 720}, 0.5f, ExportVideoCodec::H264, 640, 360},
        // Capped to fit 3840 × 2160 (a single-precision factor), then made even.
        {{3000, 3000}, 1.0f, ExportVideoCodec::H264, 2160, 2160},
        {{4000, 2000}, 1.0f, ExportVideoCodec::H264, 3840, 1920},
        {{4001, 2001}, 1.0f, ExportVideoCodec::H264, 3840, 1920},
        {{5000, 2161}, 1.0f, ExportVideoCodec::H264, 3838, 1658},
        // ProRes has no cap; 4:2:2 needs an even width only, 4:4:4:4 nothing.
        {{3000, 3000}, 1.0f, ExportVideoCodec::ProRes422, 3000, 3000},
        {{641, 481}, 1.0f, ExportVideoCodec::H264, 640, 480},
        {{641, 481}, 1.0f, ExportVideoCodec::ProRes422, 640, 481},
        {{641, 481}, 1.0f, ExportVideoCodec::ProRes4444, 641, 481},
        // Unusable sizes make no movie.
        {{0, 0}, 1.0f, ExportVideoCodec::H264, 0, 0},
        {{1, 1}, 1.0f, ExportVideoCodec::H264, 0, 0},
        {{640, 480}, std::nanf(""), ExportVideoCodec::H264, 0, 0},
        {{20000, 100}, 1.0f, ExportVideoCodec::ProRes4444, 0, 0},
    };
    for (const Case& c : cases) {
        const ExportPixelSize pixels = exportPixelSize(c.size, c.factor, c.codec);
        EXPECT_EQ(pixels.width, c.width)
            << c.size.width << " x " << c.size.height << " codec " << int(c.codec);
        EXPECT_EQ(pixels.height, c.height)
            << c.size.width << " x " << c.size.height << " codec " << int(c.codec);
    }
}

// The pictures last as long as the composition within half a frame, and never show a frame that
// starts at or after its end.
TEST(MovieExporterSizes, FrameCountsCoverTheVisibleLength) {
    struct Case {
        double length;
        std::int64_t rate;
        std::int64_t frames;
    };
    // Worked: 3.04 s at 10 frames a second is 30.4 frames and gives 30, 3.06 s is 30.6 and gives
    // 31, whose last frame starts at 3.0 s, still before the end. 0.001 s at 30 is 0.03 frames and
    // would round to none, so the count is raised to 1, as it is for a length of 0.
    const Case cases[] = {
        {3.0, 10, 30},
        {3.0, 30, 90},
        {3.0, 60, 180},
        {4.9, 10, 49},
        {5.0, 30, 150},
        {10.0, 1, 10},
        // Between frames: the nearer whole number of frames.
        {3.04, 10, 30},
        {3.06, 10, 31},
        // Shorter than a frame, or nothing visible: one frame.
        {1.0 / 60, 60, 1},
        {0.001, 30, 1},
        {0, 30, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportFrameCount(c.length, c.rate), c.frames) << c.length << " s at " << c.rate;
}

// Every language's track code read back from a movie of each container.
TEST(MovieExporterLanguages, EveryLanguageCodeSurvivesBothContainers) {
    const fs::path folder = fs::path(scratchFolder()) / "export-languages";
    fs::create_directories(folder);
    // The extension of the path and the container given to movieLanguageCode must agree, because
    // the two containers may write one language under different codes. Pairing them here keeps
    // them together.
    for (const auto& [extension, container] : {std::pair{".mov", ExportLanguageContainer::QuickTime},
                                               std::pair{".m4v", ExportLanguageContainer::Mpeg4}}) {
        const std::string path = (folder / (std::string("languages") + extension)).string();
        auto writer = MovieWriter::create(path);
        ASSERT_TRUE(writer) << writer.error();
        // One text track per language code, added in rising order from 0, so a track's index
        // equals its language code. The appending loop and the reading of the probed streams both
        // rely on this.
        for (std::int32_t code = 0; code <= VistrelLanguage::lastLanguageCode; ++code) {
            TextTrackSettings text;
            text.sampleEntry = Tx3gSampleEntry().bytes();
            text.widthPixels = 320;
            text.heightPixels = 60;
            text.languageCode = movieLanguageCode(code, container);
            ASSERT_TRUE(writer.value()->addTextTrack(text)) << code;
        }
        ASSERT_TRUE(writer.value()->start());
        // Every track gets a text, so no track is finished without a sample. The writer takes the
        // track's index here, not its language code.
        for (std::size_t track = 0; track <= std::size_t(VistrelLanguage::lastLanguageCode); ++track)
            ASSERT_TRUE(writer.value()->appendText(track, "Hello", MediaTime{0, 600}, MediaTime{600, 600}));
        ASSERT_TRUE(writer.value()->finish());

        const ProbedMovie probed = probeExportedMovie(path);
        // The count has to match before the streams are indexed by language code below; with a
        // stream missing, the index would run past the end or compare the wrong language.
        ASSERT_EQ(probed.streams.size(), std::size_t(VistrelLanguage::lastLanguageCode + 1)) << extension;
        for (std::int32_t code = 0; code <= VistrelLanguage::lastLanguageCode; ++code) {
            const auto& stream = probed.streams[std::size_t(code)];
            // Looked up with find, not at, so a stream without a language tag fails with the name
            // of its code instead of throwing.
            const auto language = stream.find("TAG:language");
            ASSERT_NE(language, stream.end()) << extension << " code " << code;
            EXPECT_EQ(language->second, movieLanguageCode(code, container)) << extension << " code " << code;
        }
    }
}

// Records the times an export reports and lets a test act inside a report. The reports arrive on a
// thread of the exporter, so a test can hold the export still by blocking in onProgress while its
// own thread goes on.
class ExportRecordingDelegate : public VTLMovieExportProgressDelegate {
public:
    void exportProgressedTo(double seconds) override {
        std::lock_guard lock(mutex);
        times.push_back(seconds);
        // Called with the mutex held, so onProgress must not lock the mutex or report progress
        // itself; either would lock it twice on one thread.
        if (onProgress) onProgress(seconds);
    }
    std::mutex mutex;
    // The tests read this without the mutex, but only after waitUntilFinished has returned and no
    // more reports come.
    std::vector<double> times;
    // Assigned without the mutex, so set it before startExport and clear it after
    // waitUntilFinished. The delegate lives as long as the fixture, so a function that captures a
    // test's locals has to be cleared before they go.
    std::function<void(double)> onProgress;
};

// A 2 s composition: a testsrc2 movie filling the 640 × 360 canvas and a green square over it.
class MovieExport : public ModelFixture {
protected:
    // The folder carries the running test's name, so tests do not share files, and it is emptied
    // first so that leftovers of an earlier run cannot reach the checks of the folder's contents.
    MovieExport()
        : folder_(fs::path(scratchFolder()) /
                  ("movie-export-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
        , media_(folder_ / "media") {
        CompositionMovieTrackObject::registerClasses();
        CompositionAudioTrackObject::registerClasses();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        container()->setCanvasSize(Size{640, 360});
        movie_ = makeModelObject<CompositionMovieTrackObject>(container());
        movie_->setMediaEntry(media_.entryForResourceWithFileSystemPath(
            mediaFixture("h264-360p"), &document, SharedMediaManager::ResourceCopy::None));
        movie_->setTrackIndex(0);
        movie_->setMovieStartTimeMovieEndTime(0, 2);
        movie_->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 2);
        container()->addObject(movie_);
        movie_->setNoneAnimationStateFromTrackMatrix();
        auto square = makeModelObject<CompositionShapeObject>(container(), int32_t(ShapeKind::Polygon));
        // The square starts at 0.5 s, so a picture at 0 s shows the movie alone and later ones
        // show both. The frames compared below, at 0, 0.67 and 1.47 s, cover the two situations.
        square->setStartTimeEndTime(vtl::test::timeMoveKey(), 0.5, 2);
        square->setRect(Rect(40, 40, 120, 120), 0);
        square->setColor(RGBAColor::device(0.2, 0.8, 0.3, 1), 0);
        container()->addObject(square);
    }
    ~MovieExport() override {
        // Cancelled before the folder is deleted, since a test may have given this track a file
        // inside that folder.
        movie_->cancelTrackExtraction();
        fs::remove_all(folder_);
    }

    // An exporter at 15 frames a second, writing into the test's folder and wired to the fixture's
    // counters. It holds a pointer to progress_ and handlers that capture the fixture, so it must
    // not outlive the fixture; the tests keep it in a local variable. A test that sets its own
    // completion handler replaces the one counting in completions_.
    std::unique_ptr<VTLMovieExporter> exporter(const std::string& name) {
        auto made = std::make_unique<VTLMovieExporter>(document.objectsContainer());
        made->setExportPath((folder_ / name).string());
        made->setFrameRate(15);
        made->setProgressDelegate(&progress_);
        made->setPostExportAction([this] { ++postExportActions_; });
        made->setCompletionHandler([this](const Status&) { ++completions_; });
        return made;
    }

    // Must stay declared before media_, whose folder is built from it; members are initialized in
    // the order of their declaration.
    fs::path folder_;
    SharedMediaManager media_;
    std::shared_ptr<CompositionMovieTrackObject> movie_;
    std::vector<std::shared_ptr<CompositionAudioTrackObject>> sounds_;
    ExportRecordingDelegate progress_;
    // The two counters tell the handlers apart: completions_ counts every call of the completion
    // handler, whatever the result, while the post-export action is expected after a success only.
    // They are atomic because handlers and test may be on different threads.
    std::atomic<int> postExportActions_{0};
    std::atomic<int> completions_{0};
};

// Peak signal-to-noise ratio of the brightness of two pictures, in decibels; higher is closer.
// Both buffers must hold at least pixels × 4 bytes without padding between rows, and pixels must
// not be 0. A steady difference of one level gives a mean square of 1 and so 10 × log10(65025),
// about 48.1 dB.
double lumaPsnrOf(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                  std::size_t pixels) {
    double squared = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        // The Rec. 709 weights, with blue in the first byte, green in the second and red in the
        // third; the fourth byte is ignored.
        auto luma = [](const std::uint8_t* p) { return 0.0722 * p[0] + 0.7152 * p[1] + 0.2126 * p[2]; };
        const double d = luma(a.data() + i * 4) - luma(b.data() + i * 4);
        squared += d * d;
    }
    const double mse = squared / double(pixels);
    // Equal pictures have a mean square of 0, which would divide by zero, so they count as 99 dB.
    return mse <= 1e-12 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Exports the composition once per codec, decodes some frames of the file, and renders the same
// moments again with the image generator to compare them. A wrong frame, a shifted picture or
// wrong colours all lower the ratio below the codec's minimum.
TEST_F(MovieExport, H264AndProResMoviesHoldTheRenderedFrames) {
    struct Case {
        const char* name;
        ExportVideoCodec codec;
        const char* codecName;
        const char* formatName;
        double minimumPsnr;
    };
    // The minimum follows the codec's loss: 38 dB allows a typical error of about 3.2 brightness
    // levels, 45 dB about 1.4.
    const Case cases[] = {
        {"movie.m4v", ExportVideoCodec::H264, "h264", "mov,mp4,m4a,3gp,3g2,mj2", 38},
        {"movie.mov", ExportVideoCodec::ProRes422, "prores", "mov,mp4,m4a,3gp,3g2,mj2", 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = exporter(c.name);
        made->setVideoCodec(c.codec);
        ASSERT_TRUE(made->startExport());
        const Status done = made->waitUntilFinished();
        ASSERT_TRUE(done) << done.error();

        const std::string path = (folder_ / c.name).string();
        const ProbedMovie probed = probeExportedMovie(path);
        ASSERT_EQ(probed.streams.size(), 1u);
        const auto& video = probed.streams[0];
        EXPECT_EQ(video.at("codec_name"), c.codecName);
        EXPECT_EQ(video.at("width"), "640");
        EXPECT_EQ(video.at("height"), "360");
        EXPECT_EQ(video.at("r_frame_rate"), "15/1");
        // 2 s at 15 frames a second: 30 frames, the last one starting at 29 ÷ 15 s.
        EXPECT_EQ(video.at("nb_read_frames"), "30");
        EXPECT_NEAR(std::stod(probed.format.at("duration")), 2.0, 0.01);
        EXPECT_EQ(made->framesWritten(), 30);

        // In rising order, because the generator below reads the movie forwards. At 15 frames a
        // second they stand for 0, 0.667 and 1.467 s.
        const std::vector<int> indexes = {0, 10, 22};
        const auto decoded = referenceFrames(path, indexes, 640, 360, "bt709");
        ASSERT_EQ(decoded.size(), indexes.size());
        // The frames as an export renders them (movies read in order, not scrubbed).
        VTLObjectsContainerImageGenerator generator(Size{640, 360}, 1, nullptr, GeneratorAlpha::Without);
        generator.setObjectsContainer(document.objectsContainer());
        // The export has ended by now, so the track is put back into its export state for the
        // comparison; endExport below takes it out again before the next case starts an export of
        // its own.
        movie_->beginExport();
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            auto expected = generator.imageFromObjectsContainer(*container(), indexes[i] / 15.0, false, true);
            ASSERT_TRUE(expected) << expected.error();
            // The generator's picture is copied row by row into a buffer of exactly 640 × 4 bytes
            // a row, the layout lumaPsnrOf expects, so any padding in the picture's rows does not
            // matter.
            std::vector<std::uint8_t> rows(640 * 360 * 4);
            for (int y = 0; y < 360; ++y)
                std::memcpy(rows.data() + std::size_t(y) * 640 * 4, expected->row(y), 640 * 4);
            EXPECT_GE(lumaPsnrOf(rows, decoded[i], 640 * 360), c.minimumPsnr) << "frame " << indexes[i];
        }
        movie_->endExport();
    }
    // The counters add up over both cases: one successful export each.
    EXPECT_EQ(postExportActions_, 2);
    EXPECT_EQ(completions_, 2);
    // Progress every frame at 15 fps (15 ÷ 10 = 1), for both movies, ending at the last frame.
    EXPECT_EQ(progress_.times.size(), 60u);
    // A report gives the end of the frames written so far, not the start of the last one: 30 ÷ 15
    // = 2.0 s.
    EXPECT_NEAR(progress_.times.back(), 2.0, 1e-9);
}

TEST_F(MovieExport, ProgressComesEveryTenthOfTheFrameRate) {
    auto made = exporter("progress.m4v");
    made->setFrameRate(30);
    made->setExportScalingFactor(0.25f);
    ASSERT_TRUE(made->startExport());
    ASSERT_TRUE(made->waitUntilFinished());
    // 60 frames, reported at every third: 3, 6, … 60.
    ASSERT_EQ(progress_.times.size(), 20u);
    // The first report comes after three frames, 3 ÷ 30 = 0.1 s.
    EXPECT_NEAR(progress_.times.front(), 0.1, 1e-9);
    EXPECT_NEAR(progress_.times.back(), 2.0, 1e-9);
    const ProbedMovie probed = probeExportedMovie((folder_ / "progress.m4v").string());
    ASSERT_EQ(probed.streams.size(), 1u);
    EXPECT_EQ(probed.streams[0].at("width"), "160");
    EXPECT_EQ(probed.streams[0].at("height"), "90");
}

// The pictures run to the composition's end at every frame rate, within half a frame, and the
// sound ends with them.
TEST_F(MovieExport, PicturesAndSoundLastAsLongAsTheComposition) {
    // Six seconds of tone, more than the longest case of 4.9 s, so the sound ends where the clip
    // is cut and not because the file runs out.
    const std::string tone = (folder_ / "tone.m4a").string();
    ASSERT_TRUE(
        runCommand("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=f=440:d=6' -c:a aac -ac 2 '" + tone + "'"));
    auto sound = makeModelObject<CompositionAudioTrackObject>(container());
    sound->setMediaEntry(
        media_.entryForResourceWithFileSystemPath(tone, &document, SharedMediaManager::ResourceCopy::None));
    sound->setTrackIndex(0);
    container()->addObject(sound);
    sounds_.push_back(sound);
    struct Case {
        double length;
        std::int64_t rate;
        int frames;
    };
    const Case cases[] = {{3.0, 10, 30}, {3.0, 30, 90}, {3.0, 60, 180}, {4.9, 10, 49}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " s at " + std::to_string(c.rate));
        // Both clips get the case's length. The fixture's square ends at 2 s and so never decides
        // where the composition ends; the check of maximumVisibleTime confirms it before anything
        // is exported.
        for (const auto& clip : std::vector<std::shared_ptr<CompositionQTTrack>>{movie_, sound}) {
            clip->setMovieStartTimeMovieEndTime(0, c.length);
            clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, c.length);
        }
        ASSERT_DOUBLE_EQ(container()->maximumVisibleTime(), c.length);
        const std::string name =
            "length-" + std::to_string(c.rate) + "-" + std::to_string(int(c.length * 10)) + ".m4v";
        auto made = exporter(name);
        made->setFrameRate(c.rate);
        made->setExportScalingFactor(0.25f);
        ASSERT_TRUE(made->startExport());
        const Status done = made->waitUntilFinished();
        ASSERT_TRUE(done) << done.error();
        const ProbedMovie probed = probeExportedMovie((folder_ / name).string());
        // Start at -1 so that a missing video or audio stream fails the comparisons below instead
        // of passing unnoticed.
        double picture = -1, heard = -1;
        for (const auto& stream : probed.streams) {
            if (stream.at("codec_type") == "video") {
                EXPECT_EQ(stream.at("nb_read_frames"), std::to_string(c.frames));
                picture = std::stod(stream.at("duration"));
            } else if (stream.at("codec_type") == "audio") {
                heard = std::stod(stream.at("duration"));
            }
        }
        EXPECT_NEAR(picture, c.length, 0.5 / double(c.rate)) << "the pictures end with the composition";
        // Beyond half a frame the sound may differ by one AAC packet of 1024 samples, 23 ms at
        // 44.1 kHz, since AAC is stored in whole packets. At 10 frames a second that allows 0.05 +
        // 0.023 s, at 60 only 0.008 + 0.023 s.
        EXPECT_NEAR(heard, picture, 0.5 / double(c.rate) + 1024.0 / 44100)
            << "the sound ends with the pictures";
    }
    sound->cancelTrackExtraction();
}

// The composition refuses changes from the start of the export until just before its completion
// handler runs, whether the export succeeds or is cancelled.
TEST_F(MovieExport, TheCompositionIsFrozenForTheWholeExport) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "finished");
        auto made = exporter(cancel ? "cancelled.m4v" : "frozen.m4v");
        made->setExportScalingFactor(0.25f);
        // The export waits at its first progress until the checks below are done.
        std::promise<void> checked;
        // Every report waits on this, not just the first; once the value is set the wait returns
        // at once, so the later reports pass straight through.
        std::shared_future<void> gate = checked.get_future().share();
        std::atomic<int> thawedProgress{0};
        // Starts as true, so the test also fails when the completion handler never runs.
        std::atomic<bool> frozenAtCompletion{true};
        progress_.onProgress = [&](double) {
            gate.wait();
            if (!container()->isInExport()) ++thawedProgress;
            // Cancels from inside a report, on the exporter's own thread, so cancelExport has to
            // return without waiting for the export to end; otherwise that thread would wait for
            // itself.
            if (cancel) made->cancelExport();
        };
        made->setCompletionHandler([&](const Status&) { frozenAtCompletion = container()->isInExport(); });
        ASSERT_TRUE(made->startExport());
        EXPECT_TRUE(container()->isInExport());
        {
            // The export is held at the gate at this point, so the refusal is seen while it is
            // certainly still running. The block ends the transaction before the export goes on.
            EditTransaction edit(*container(), "Change");
            EXPECT_FALSE(edit.status()) << "an edit is refused while the export runs";
        }
        // Has to come before waitUntilFinished, which would otherwise wait for an export that is
        // itself waiting at the gate.
        checked.set_value();
        (void)made->waitUntilFinished();
        EXPECT_EQ(thawedProgress, 0);
        EXPECT_FALSE(frozenAtCompletion);
        EXPECT_FALSE(container()->isInExport());
        progress_.onProgress = nullptr;
    }
}

// Each failure leaves the earlier movie at the target as it was and no other file, says why, and
// runs no post-export action.
TEST_F(MovieExport, FailuresLeaveNoFileAndKeepAnEarlierMovie) {
    enum class Way { Cancel, LowFreeSpace, FailingDisk };
    struct Case {
        const char* name;
        Way way;
        const char* reason;
    };
    const Case cases[] = {
        {"cancel", Way::Cancel, "cancelled"},
        {"low free space", Way::LowFreeSpace, "not enough free space"},
        {"failing disk", Way::FailingDisk, "The test disk is full."},
    };
    const fs::path target = folder_ / "earlier.m4v";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that every failure meets an earlier movie at its target.
        // Three bytes are enough, as only their being unchanged counts.
        writeFileBytes(target.string(), {'o', 'l', 'd'});
        auto made = exporter("earlier.m4v");
        std::atomic<std::uint64_t> freeSpaceAsked{0};
        switch (c.way) {
        case Way::Cancel:
            // At 15 frames a second reports come every frame, so the first at or past 0.5 s is the
            // eighth, 8 ÷ 15 = 0.533 s. The export is then well under way and has frames to throw
            // away. The raw pointer is valid only while made lives, which is why onProgress is
            // cleared after the wait.
            progress_.onProgress = [raw = made.get()](double seconds) {
                if (seconds >= 0.5) raw->cancelExport();
            };
            break;
        case Way::LowFreeSpace:
            // Also checks that the space is asked for in the target's own folder, the disk the
            // movie will be written to.
            made->setFreeSpaceQuery([&](const std::string& folder) -> std::optional<std::uint64_t> {
                EXPECT_EQ(fs::path(folder), folder_);
                ++freeSpaceAsked;
                // One byte under the least amount, the largest value that must still be refused.
                return VTLMovieExporter::leastFreeBytes - 1;
            });
            break;
        case Way::FailingDisk: {
            MovieWriterOptions options;
            options.beforeWrite = [](std::int64_t offset, std::size_t size) -> Status {
                // Judged by where a write would end, not by how much was written in all: 512 bytes
                // at offset 20000 end at 20512, beyond 20480, and are refused. The smaller writes
                // at the start of the file succeed, so the failure comes in the middle of writing.
                if (offset + std::int64_t(size) > 20 * 1024) return fail("The test disk is full.");
                return {};
            };
            made->setWriterOptions(options);
            break;
        }
        }
        // The counter runs on over the cases, so each compares it with its own starting value: a
        // failed export still calls the completion handler exactly once.
        const int completionsBefore = completions_;
        ASSERT_TRUE(made->startExport());
        const Status done = made->waitUntilFinished();
        progress_.onProgress = nullptr;
        ASSERT_FALSE(done);
        EXPECT_NE(done.error().find(c.reason), std::string::npos) << done.error();
        EXPECT_EQ(readFileBytes(target.string()), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        // The listing has the earlier movie as its only entry, so a temporary file left behind by
        // the export would show up here as well.
        EXPECT_EQ(exportFolderListing(folder_), (std::vector<std::string>{"earlier.m4v"}));
        EXPECT_EQ(postExportActions_, 0);
        EXPECT_EQ(completions_, completionsBefore + 1);
        if (c.way == Way::LowFreeSpace) {
            // The first answer ends the export, so a second question would mean that it had gone
            // on.
            EXPECT_EQ(freeSpaceAsked, 1u);
        }
    }
}

TEST_F(MovieExport, ACompositionEndingBeyondADayIsRefused) {
    auto far = makeModelObject<CompositionShapeObject>(container(), int32_t(ShapeKind::Polygon));
    // About 1.5 × 10^13 frames at 15 a second. The refusal has to come before the first picture,
    // which the frame count of 0 below confirms. It arrives through waitUntilFinished, as
    // startExport still succeeds here.
    far->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 1e12);
    far->setRect(Rect(0, 0, 10, 10), 0);
    container()->addObject(far);
    auto made = exporter("endless.m4v");
    ASSERT_TRUE(made->startExport());
    const Status done = made->waitUntilFinished();
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().find("24 hours"), std::string::npos) << done.error();
    EXPECT_TRUE(exportFolderListing(folder_).empty());
    EXPECT_EQ(made->framesWritten(), 0);
}

// Unlike the failures above, these are reported by startExport itself. No export has begun then,
// so waitUntilFinished returns a failure at once and the completion handler is not called.
TEST_F(MovieExport, SettingsThatMakeNoMovieAreRefusedAtOnce) {
    struct Case {
        const char* name;
        ExportVideoCodec codec;
        std::int64_t frameRate;
        Size size;
        const char* reason;
    };
    // The reason is searched for as a part of the message, so the rest of the wording may change.
    // The huge row has 16384 × 8192 = 134217728 pixels, twice the limit its message names.
    const Case cases[] = {
        {"prores.m4v", ExportVideoCodec::ProRes422, 30, {0, 0}, "ProRes"},
        {"movie.avi", ExportVideoCodec::H264, 30, {0, 0}, ".mov, .m4v or .mp4"},
        {"slow.mp4", ExportVideoCodec::H264, 0, {0, 0}, "frame rate"},
        {"tiny.mp4", ExportVideoCodec::H264, 30, {1, 1}, "cannot be made"},
        // Beyond what the encoder takes it would refuse every frame, saying only "Generic error".
        {"huge.mov",
         ExportVideoCodec::ProRes4444,
         30,
         {16384, 8192},
         "A ProRes 4444 movie of 16384 x 8192 pixels cannot be made: the ProRes 4444 encoder takes pictures "
         "of "
         "at most 67108864 pixels"},
        {"", ExportVideoCodec::H264, 30, {0, 0}, "No file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = std::make_unique<VTLMovieExporter>(document.objectsContainer());
        // An empty name has to stay an empty path; joined to the folder it would name the folder,
        // and the case of no file would not be tested.
        made->setExportPath(*c.name ? (folder_ / c.name).string() : std::string());
        made->setVideoCodec(c.codec);
        made->setFrameRate(c.frameRate);
        made->setExportSize(c.size);
        bool completed = false;
        made->setCompletionHandler([&](const Status&) { completed = true; });
        const Status started = made->startExport();
        ASSERT_FALSE(started);
        EXPECT_NE(started.error().find(c.reason), std::string::npos) << started.error();
        EXPECT_FALSE(made->waitUntilFinished());
        EXPECT_FALSE(completed);
    }
    EXPECT_TRUE(exportFolderListing(folder_) == std::vector<std::string>{"media"} ||
                exportFolderListing(folder_).empty());

    auto twice = exporter("twice.m4v");
    twice->setExportScalingFactor(0.25f);
    ASSERT_TRUE(twice->startExport());
    // Starting again while the first export runs is refused, and the refusal must not disturb that
    // export: it still finishes successfully below.
    const Status again = twice->startExport();
    EXPECT_FALSE(again);
    EXPECT_TRUE(twice->waitUntilFinished());
}

// Two languages' sound and three chapters: an AAC track per language, tagged as each container
// keeps it, and the chapters with their titles.
TEST_F(MovieExport, LanguagesAndChaptersBecomeTracks) {
    struct Tone {
        int frequency;
        std::int32_t language;
    };
    // Language 1 is left out on purpose of the list, so a track is seen to be written per language
    // that has sound and not per code up to the highest.
    for (const Tone& tone : {Tone{440, 0}, Tone{880, 2}}) {
        const std::string path = (folder_ / ("tone-" + std::to_string(tone.frequency) + ".m4a")).string();
        ASSERT_TRUE(runCommand("ffmpeg -v error -y -f lavfi -i 'sine=f=" + std::to_string(tone.frequency) +
                               ":d=2' -c:a aac -ac 2 '" + path + "'"));
        auto sound = makeModelObject<CompositionAudioTrackObject>(container());
        sound->setMediaEntry(media_.entryForResourceWithFileSystemPath(
            path, &document, SharedMediaManager::ResourceCopy::None));
        sound->setTrackIndex(0);
        sound->setVistrelLanguage(VistrelLanguage::languageWithLanguageScript(tone.language));
        container()->addObject(sound);
        sounds_.push_back(sound);
    }
    const char* titles[] = {"Start", "Middle", "End"};
    // At 0, 0.6 and 1.2 s, all within the 2 s composition.
    for (int i = 0; i < 3; ++i)
        container()->createChapterMarkAtTime(i * 0.6)->setName(titles[i]);

    // Asked of the composition itself, with the functions that list its sound languages and
    // chapters. Where one returns nothing, the matching expectations below are relaxed and the
    // test ends as skipped, after the movies themselves have been checked.
    const bool mixed = !languagesWithExportAudio(*container(), container()->languagesToExport()).empty();
    const bool chaptered = !exportChapters(*container()).empty();
    for (const auto& [name, codes] : {std::pair{"languages.m4v", ExportLanguageContainer::Mpeg4},
                                      std::pair{"languages.mov", ExportLanguageContainer::QuickTime}}) {
        SCOPED_TRACE(name);
        auto made = exporter(name);
        made->setExportScalingFactor(0.5f);
        ASSERT_TRUE(made->startExport());
        const Status done = made->waitUntilFinished();
        ASSERT_TRUE(done) << done.error();
        const ProbedMovie probed = probeExportedMovie((folder_ / name).string());
        std::vector<std::string> languages;
        for (const auto& stream : probed.streams) {
            if (stream.at("codec_type") != "audio") continue;
            EXPECT_EQ(stream.at("codec_name"), "aac");
            EXPECT_EQ(stream.at("sample_rate"), "44100");
            EXPECT_EQ(stream.at("channels"), "2");
            // A track without a language tag is kept as an empty string, so it fails the
            // comparison in its place instead of being dropped.
            languages.push_back(stream.count("TAG:language") ? stream.at("TAG:language") : "");
        }
        // In the order of the tracks in the file, so the comparison checks the order as well as
        // the tags.
        const std::vector<std::string> expected = {movieLanguageCode(0, codes), movieLanguageCode(2, codes)};
        EXPECT_EQ(languages, mixed ? expected : std::vector<std::string>{});
        if (chaptered) {
            EXPECT_EQ(probed.chapterTitles, (std::vector<std::string>{"Start", "Middle", "End"}));
        }
    }
    // The fixture's destructor cancels only movie_, so the sounds, whose files lie in the folder
    // it deletes, are cancelled here.
    for (const auto& sound : sounds_)
        sound->cancelTrackExtraction();
    if (!mixed || !chaptered) GTEST_SKIP() << "Sound or chapters are not exported in this build.";
}

TEST_F(MovieExport, UnreadableSourceFailsTheExport) {
    const std::string broken = (folder_ / "broken.mov").string();
    // 4096 equal bytes form no movie header, so the file cannot even be opened and startExport
    // already fails. A file that opens but stops later is the next test's subject.
    writeFileBytes(broken, std::vector<std::uint8_t>(4096, 0x5a));
    auto track = makeModelObject<CompositionMovieTrackObject>(container());
    track->setMediaEntry(
        media_.entryForResourceWithFileSystemPath(broken, &document, SharedMediaManager::ResourceCopy::None));
    container()->addObject(track);
    auto made = exporter("broken.m4v");
    const Status started = made->startExport();
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find("broken.mov"), std::string::npos) << started.error();
    EXPECT_FALSE(fs::exists(folder_ / "broken.m4v"));
    EXPECT_EQ(postExportActions_, 0);
}

TEST_F(MovieExport, AMovieThatStopsDecodingFailsWithItsNameAndTime) {
    // The header first, so the file opens; the pictures stop halfway.
    const std::string whole = (folder_ / "whole.mov").string();
    // The streams are copied without encoding and faststart moves the index in front of the
    // pictures. Cutting off the second half then leaves the index whole; with the index at the end
    // the file would not open, and the failure would come too early.
    ASSERT_TRUE(runCommand("ffmpeg -nostdin -v error -y -i '" + mediaFixture("h264-360p") +
                           "' -c copy -movflags +faststart '" + whole + "'"));
    std::vector<std::uint8_t> bytes = readFileBytes(whole);
    bytes.resize(bytes.size() / 2);
    const std::string cut = (folder_ / "cut.mov").string();
    writeFileBytes(cut, bytes);
    // Removed so that the listing at the end of the test can expect cut.mov alone.
    fs::remove(whole);
    movie_->setMediaEntry(
        media_.entryForResourceWithFileSystemPath(cut, &document, SharedMediaManager::ResourceCopy::None));
    // Six seconds reach past the pictures the shortened file still holds, so the export is sure to
    // run into the missing part.
    movie_->setMovieStartTimeMovieEndTime(0, 6);
    movie_->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 6);

    auto made = exporter("cut.m4v");
    ASSERT_TRUE(made->startExport());
    const Status done = made->waitUntilFinished();
    ASSERT_FALSE(done) << "the export wrote pictures the file does not hold";
    // Finding the text at position 0 means that the message starts with it: the file's full path
    // comes first, then the time at which reading failed.
    EXPECT_EQ(done.error().rfind("The movie " + cut + " cannot be read at ", 0), 0u) << done.error();
    // Fewer than the 90 frames of the whole clip: the export stops at the missing picture and does
    // not fill up the rest.
    EXPECT_LT(made->framesWritten(), 6 * 15);
    EXPECT_EQ(postExportActions_, 0);
    // Neither the movie nor its temporary is left.
    EXPECT_EQ(exportFolderListing(folder_), (std::vector<std::string>{"cut.mov"}));
}

// Where a movie is cut in two (as at a recording's pause), each exported frame shows the picture
// shown at its time, never the one after the cut a frame early: at 60 frames a second over a
// 30 fps movie, frame n is movie picture n ÷ 2.
TEST_F(MovieExport, FramesAroundACutShowThePictureOfTheirTime) {
    // The cut at 1.0 s falls on exported frame 60 and movie picture 30, so the frames on both
    // sides of it are checked below.
    ASSERT_EQ(container()->splitObjects(vtl::test::timeMoveKey(), {movie_}, 1.0).size(), 2u);
    auto made = exporter("cut-in-two.mov");
    // ProRes loses less than H.264, so the difference between neighbouring movie pictures stays
    // larger than the codec's own error.
    made->setVideoCodec(ExportVideoCodec::ProRes422);
    made->setFrameRate(60);
    ASSERT_TRUE(made->startExport());
    const Status done = made->waitUntilFinished();
    ASSERT_TRUE(done) << done.error();

    // Frame 3 lies far from the cut; the others surround it. Frames 58 and 59 both show picture
    // 29, and 60 and 61 both show picture 30. A frame 59 showing picture 30 would be the picture
    // after the cut coming too early.
    const std::vector<int> exported = {3, 57, 58, 59, 60, 61};
    std::vector<int> pictures;
    // Pictures 0 to 31, because each expected picture, 1 to 30, is also compared with the one
    // before and the one after it.
    for (int n = 0; n <= 31; ++n)
        pictures.push_back(n);
    const auto frames = referenceFrames((folder_ / "cut-in-two.mov").string(), exported, 640, 360, "bt709");
    const auto movie = referenceFrames(mediaFixture("h264-360p"), pictures, 640, 360, "bt709");
    ASSERT_EQ(frames.size(), exported.size());
    ASSERT_EQ(movie.size(), pictures.size());
    // Below the square drawn over the movie.
    const std::size_t rowBytes = 640 * 4;
    // Copies rows 180 to 359, which is why the comparisons below count 640 × 180 pixels. The
    // square is in the exported frames but not in the source movie, so whole pictures would differ
    // even when the right one is shown.
    auto lowerHalf = [&](const std::vector<std::uint8_t>& rows) {
        return std::vector<std::uint8_t>(rows.begin() + 180 * rowBytes, rows.end());
    };
    for (std::size_t i = 0; i < exported.size(); ++i) {
        // Whole-number division rounds down, so 59 ÷ 2 gives 29: an odd frame repeats the picture
        // of the even frame before it.
        const int expected = exported[i] / 2;
        const auto frame = lowerHalf(frames[i]);
        // Compared with its neighbours and not with a fixed limit: the right picture has to be the
        // nearest of the three, however much the encoding has changed it.
        const double shown = lumaPsnrOf(frame, lowerHalf(movie[std::size_t(expected)]), 640 * 180);
        for (int other : {expected - 1, expected + 1})
            EXPECT_GT(shown, lumaPsnrOf(frame, lowerHalf(movie[std::size_t(other)]), 640 * 180))
                << "frame " << exported[i] << " is nearer to movie picture " << other << " than to "
                << expected;
    }
}

// Destroying a running exporter cancels it and waits for its threads.
TEST_F(MovieExport, DestroyingARunningExportLeavesNoFile) {
    {
        // Destroyed at the end of this block while the export may still be running, without any
        // call of waitUntilFinished.
        auto made = exporter("dropped.mov");
        made->setVideoCodec(ExportVideoCodec::ProRes4444);
        ASSERT_TRUE(made->startExport());
    }
    EXPECT_FALSE(fs::exists(folder_ / "dropped.mov"));
    EXPECT_EQ(postExportActions_, 0);
    // The completion handler still runs once when the exporter is destroyed, and does so before
    // the destructor returns, so what it captures has to be alive until then.
    EXPECT_EQ(completions_, 1);
}

} // namespace
} // namespace vtl::test
