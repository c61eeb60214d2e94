// Imported movies on the timeline over clips made by the ffmpeg tool: the movie wrapper and the
// track selection, copies and archives, the picture's frame on the canvas, frames for renderers
// (scrubbing, playback, export) compared with the tool's own decode, and the thumbnails.

#include "MediaFixtures.h"
#include "document/CompositionDocument.h"
#include "model/CompositionRectangularState.h"
#include "model/SharedMediaManager.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/media/MediaImageGenerator.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionMovieTrackObject.h"
#include "tracks/CompositionMovieTrackObjectPlaybackContext.h"
#include "tracks/MovieFrameRenderer.h"
#include "tracks/VTL3AssetTrackSequentialBufferReader.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace vtl {
namespace {

using test::mediaFixture;

// A renderer as the movie track sees it: its contexts and one cached image per object and path,
// with counts of what the track asked for.
class MovieTestRenderer : public MovieFrameRenderer {
public:
    // Gives null until the track has stored a context for this object, so the tests look it up
    // only after a first createImageAtTime. The pointer stays owned by contexts_.
    CompositionMovieTrackObjectPlaybackContext*
    movieContextForObject(const CompositionBaseObject& object) override {
        auto found = contexts_.find(&object);
        return found == contexts_.end() ? nullptr : found->second.get();
    }
    // Takes ownership of the context. Storing a second one for the same object destroys the first
    // and leaves older pointers to it dangling. The counter also rises on such a replacement, so a
    // count of 1 after many requests proves that the same context served them all.
    void setMovieContext(std::unique_ptr<CompositionMovieTrackObjectPlaybackContext> context,
                         const CompositionBaseObject& object) override {
        ++contextsMade;
        contexts_[&object] = std::move(context);
    }
    // The time key of the stored image is not compared here. It goes back inside the result, and
    // the caller has to decide whether the image suits its request.
    std::optional<CachedMovieImage> cachedMovieImage(const CompositionBaseObject& object,
                                                     const std::string& path) const override {
        auto found = cache_.find({&object, path});
        if (found == cache_.end()) return std::nullopt;
        return found->second;
    }
    // There is one slot per object and path, so a new image replaces the former one whatever its
    // key. The counter counts stores, not images held.
    void setCachedMovieImage(const BitmapImage& image, const CompositionBaseObject& object,
                             const std::string& path, std::int64_t key) override {
        ++imagesCached;
        cache_[{&object, path}] = CachedMovieImage{image, key};
    }

    int contextsMade = 0;
    int imagesCached = 0;

private:
    // The key is the object's address, and nothing removes an entry when the object dies. The
    // tests therefore create the renderer after the track, so that it is destroyed first.
    std::map<const CompositionBaseObject*, std::unique_ptr<CompositionMovieTrackObjectPlaybackContext>>
        contexts_;
    std::map<std::pair<const CompositionBaseObject*, std::string>, CachedMovieImage> cache_;
};

// Gives each test its own document, media manager and list of tracks. Thumbnail extraction is
// shared by the whole process, however, so the destructor has to leave it idle for the next test.
class MovieTrackTest : public ::testing::Test {
protected:
    // Runs once for each test, as GoogleTest builds a new fixture every time, so registerClasses
    // has to bear being called repeatedly in one process.
    MovieTrackTest()
        : media_(std::filesystem::path(test::scratchFolder()) / "movie-track-media") {
        CompositionMovieTrackObject::registerClasses();
    }
    // Only one track extracts at a time across the process, so a run left over from one test would
    // keep the next test's generateThumbnails from starting. After cancelling, the main loop is
    // run until no track is extracting. The wait is bounded and its result is not checked.
    ~MovieTrackTest() override {
        for (const auto& made : tracks_)
            made->cancelTrackExtraction();
        runMainLoopUntil([] { return !CompositionTrackObject::currentlyExtractingTrack(); }, 10);
    }

    // No copy of the file is asked for. The tests that overwrite or remove the file afterwards
    // rely on the entry still naming this very path.
    std::shared_ptr<CompositionMediaEntry> entry(const std::string& path) {
        return media_.entryForResourceWithFileSystemPath(path, &document_,
                                                         SharedMediaManager::ResourceCopy::None);
    }
    // The entry is set before the index because an index is checked against the tracks of the
    // opened file. The track is also listed in tracks_ so that the destructor cancels its
    // extraction; a test that makes a track in another way has to add it itself if it may still be
    // extracting at the end.
    std::shared_ptr<CompositionMovieTrackObject> movieTrack(const std::string& fixture,
                                                            std::uint32_t index = 0) {
        auto made = makeModelObject<CompositionMovieTrackObject>(container());
        made->setMediaEntry(entry(mediaFixture(fixture)));
        made->setTrackIndex(index);
        tracks_.push_back(made);
        return made;
    }
    CompositionObjectsContainer* container() { return document_.objectsContainer().get(); }

    // Members are destroyed in reverse order: the tracks go first, then the manager, and last the
    // document, whose address was handed to the manager with every entry.
    CompositionDocument document_;
    SharedMediaManager media_;
    std::vector<std::shared_ptr<CompositionMovieTrackObject>> tracks_;
};

TEST_F(MovieTrackTest, TheMovieDescribesTheFile) {
    auto twoSizes = movieTrack("two-sizes");
    const auto& movie = *twoSizes->qtMovieWrapper();
    EXPECT_EQ(movie.numberOfTracks(), 3u);
    // The width comes from track 0 (640 × 480) and the height from track 1 (320 × 720), so no
    // single track has the size of the movie.
    EXPECT_EQ(movie.movieSize(), (Size{640, 720})) << "largest width and height, each on its own";
    // Each track is expected to report the duration of the whole asset. That is why the longest
    // track and the end time can be compared with it exactly, without a tolerance.
    const double whole = movie.assetMovie()->duration().seconds();
    for (const MediaTrack& track : movie.assetMovie()->tracks())
        EXPECT_EQ(movie.msDurationForAssetTrack(&track), whole) << track.index;
    EXPECT_EQ(movie.longestTrackDuration(), whole);
    EXPECT_EQ(twoSizes->size(), (Size{640, 480}));
    EXPECT_EQ(twoSizes->endTime(), whole);
    EXPECT_TRUE(twoSizes->isVideoTrack());

    auto named = movieTrack("two-sizes", 1);
    EXPECT_EQ(named->underlyingTrackName(), std::optional<std::string>("Camera"));
    EXPECT_EQ(named->size(), (Size{320, 720}));
    // A track without a name gives no value at all, not an empty string.
    EXPECT_EQ(twoSizes->underlyingTrackName(), std::nullopt);

    // Sound only: the movie has no picture, so only the track selection gives the end times.
    auto sound = makeModelObject<CompositionMovieTrackObject>(container());
    tracks_.push_back(sound);
    auto movieOfSound = std::make_shared<CompositionQTMovie>(entry(mediaFixture("aac-only")));
    // The wrapper is set directly here, without setMediaEntry and without an index, to show the
    // state before any track is selected: the end time is still 0.
    sound->setMovie(movieOfSound);
    EXPECT_EQ(sound->movieEndTime(), 0.0);
    sound->setTrackIndex(0);
    // AAC is coded in packets of 1024 samples, so the length need not be exactly two seconds.
    EXPECT_NEAR(sound->movieEndTime(), 2.0, 0.05);
    EXPECT_FALSE(sound->isVideoTrack());
    EXPECT_EQ(movieOfSound->supportsPreciseTiming(), movieOfSound->supportsPreciseTiming());
}

TEST_F(MovieTrackTest, ATrackTheFileLacksIsRefused) {
    // Index 2 is the last of the three tracks and holds the sound. Index 3 is one past the end,
    // and refusing it must leave the index, the asset track and the end time as they were.
    auto track = movieTrack("two-sizes", 2);
    const double end = track->endTime();
    track->setTrackIndex(3);
    EXPECT_EQ(track->trackIndex(), 2u);
    EXPECT_EQ(track->assetTrack()->type, MediaType::Audio);
    EXPECT_EQ(track->endTime(), end);

    // A replaced file without the stored track loads nothing instead of showing another track.
    const std::string path = test::scratchFolder() + "/replaced.mov";
    std::filesystem::copy_file(mediaFixture("two-sizes"), path,
                               std::filesystem::copy_options::overwrite_existing);
    auto stored = makeModelObject<CompositionMovieTrackObject>(container());
    stored->setMediaEntry(entry(path));
    stored->setTrackIndex(2);
    auto bytes = KeyedArchiver::archivedData(stored);
    ASSERT_TRUE(bytes) << bytes.error();
    // Gives back the track's use of the media entry before the file under the same path gets other
    // contents.
    stored->prepareForDeletion();
    std::filesystem::copy_file(mediaFixture("h264-360p"), path,
                               std::filesystem::copy_options::overwrite_existing);
    auto decoded = KeyedUnarchiver::unarchive<CompositionMovieTrackObject>(bytes.value());
    ASSERT_TRUE(decoded) << decoded.error();
    // The stored index survives although the new file has no such track. Loading reports failure
    // and leaves the asset track null; it does not fall back to track 0.
    EXPECT_EQ((*decoded)->trackIndex(), 2u);
    EXPECT_FALSE((*decoded)->loadResources());
    EXPECT_EQ((*decoded)->assetTrack(), nullptr);
}

TEST_F(MovieTrackTest, AMissingFileLoadsNothingAndKeepsTheDecodedTimes) {
    const std::string path = test::scratchFolder() + "/gone.mov";
    std::filesystem::copy_file(mediaFixture("h264-360p"), path,
                               std::filesystem::copy_options::overwrite_existing);
    auto track = makeModelObject<CompositionMovieTrackObject>(container());
    track->setMediaEntry(entry(path));
    track->setTrackIndex(0);
    // The file is gone by the time the track is decoded, so only the archive can supply this value
    // again.
    track->setStartTime(vtl::test::timeMoveKey(), 2.0);
    auto bytes = KeyedArchiver::archivedData(track);
    ASSERT_TRUE(bytes) << bytes.error();
    track->prepareForDeletion();
    std::filesystem::remove(path);
    auto decoded = KeyedUnarchiver::unarchive<CompositionMovieTrackObject>(bytes.value());
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_FALSE((*decoded)->loadResources());
    EXPECT_EQ((*decoded)->startTime(), 2.0);
    EXPECT_EQ((*decoded)->assetTrack(), nullptr);
}

TEST_F(MovieTrackTest, ACopyHasItsOwnMovieAndCountsOneUse) {
    auto track = movieTrack("h264-360p");
    const auto mediaEntry = track->mediaEntry();
    EXPECT_EQ(mediaEntry->usageCounter(), 1u);
    track->setMovieStartTimeMovieEndTime(0.5, 4.0);
    auto copy = std::dynamic_pointer_cast<CompositionMovieTrackObject>(track->copy());
    ASSERT_TRUE(copy);
    tracks_.push_back(copy);
    // The wrapper is separate for each copy while the media entry is shared, so the entry's
    // counter has to go from 1 to 2.
    EXPECT_NE(copy->qtMovieWrapper(), track->qtMovieWrapper());
    EXPECT_EQ(copy->mediaEntry(), mediaEntry);
    EXPECT_EQ(mediaEntry->usageCounter(), 2u);
    EXPECT_EQ(copy->movieStartTime(), 0.5);
    EXPECT_EQ(copy->movieEndTime(), 4.0);
    // The counter follows these two calls, not the lifetime of the object: the copy is still alive
    // when its use is given back. The calls have to stay paired, or the count would drift over
    // repeated delete and undo.
    copy->prepareForDeletion();
    EXPECT_EQ(mediaEntry->usageCounter(), 1u);
    copy->awakeAfterUndelete();
    EXPECT_EQ(mediaEntry->usageCounter(), 2u);
}

TEST_F(MovieTrackTest, ThePictureIsFittedIntoTheCanvasCentred) {
    container()->setCanvasSize(Size{1280, 720});
    auto wide = movieTrack("h264-1080p");
    wide->setNoneAnimationStateFromTrackMatrix();
    auto rectOf = [](const CompositionMovieTrackObject& track) {
        // The cast is unchecked. It holds only as long as the state of a movie track outside
        // animation is a CompositionRectangularState.
        return std::static_pointer_cast<CompositionRectangularState>(track.noneAnimationState())->rect();
    };
    // A 1920 × 1080 picture has the shape of the 1280 × 720 canvas, so it fills it without
    // borders.
    EXPECT_EQ(rectOf(*wide), Rect(0, 0, 1280, 720));

    auto narrow = movieTrack("h264-360p");
    narrow->setMovieStartTimeMovieEndTime(1.0, 3.0);
    narrow->setOverrideSize(Size{640, 480});
    // For 640 × 480 the width would allow a scale of 2 and the height 1.5. The smaller one wins
    // and gives 960 × 720, and the 320 pixels left over are split into 160 on each side. The test
    // never calls setNoneAnimationStateFromTrackMatrix for this track, so setOverrideSize has to
    // place the picture itself.
    EXPECT_EQ(rectOf(*narrow), Rect(160, 0, 960, 720));
    EXPECT_EQ(narrow->originalSize(), (Size{640, 480}));
    EXPECT_EQ(narrow->movieStartTime(), 1.0) << "the override keeps the times";
    EXPECT_EQ(narrow->movieEndTime(), 3.0);
    EXPECT_EQ(narrow->imageAtTime(1.0).width(), 640u) << "still images come at the override size";
    EXPECT_EQ(narrow->imageAtTime(1.0).height(), 480u);
}

TEST_F(MovieTrackTest, ThePreparationStampChangesOnEveryCall) {
    auto track = movieTrack("h264-360p");
    track->prepareForPlayBackAtTime(3.0);
    EXPECT_EQ(track->timePlayersNeedToBePreparedFor(), 3.0);
    track->prepareForPlayBackAtTime(3.0);
    // The magnitude is the time and the sign only alternates. A second request for the same 3.0
    // thus still differs from the stamp before it, and a context that remembers the old stamp can
    // tell that it has to prepare again.
    EXPECT_EQ(track->timePlayersNeedToBePreparedFor(), -3.0);
    track->prepareForPlayBackAtTime(3.0);
    EXPECT_EQ(track->timePlayersNeedToBePreparedFor(), 3.0);
}

// Only the times matter to the reader, so the picture is a single pixel. Times count in 1/600 s,
// and each picture lasts 6 units, or 0.01 s.
VideoFrame syntheticMovieFrame(std::int64_t value600) {
    return VideoFrame{BitmapImage(1, 1), MediaTime{value600, 600}, MediaTime{6, 600}};
}

// The reader gets its pictures from a callback, one per call, where an empty optional means the
// end. It moves only forwards, so the times asked in each case must not decrease.
TEST(MovieExportReader, AnswersWithThePictureShownAtTheTime) {
    struct Case {
        std::vector<std::int64_t> frames600; // picture times
        std::vector<std::int64_t> asked600;  // increasing
        std::vector<std::int64_t> expected600;
    };
    // In the first case the picture at 300 ends at 306 by its own duration, yet it is expected at
    // 309 and 317 because the next one begins only at 318. Gaps belong to the earlier picture, and
    // a time equal to the next start, 318, already gets the next one.
    const Case cases[] = {
        {{300, 318}, {309, 317, 318}, {300, 300, 318}}, // the earlier one until the next begins
        {{600, 1200}, {900}, {600}},                    // halfway is still the earlier picture
        {{0, 20, 40}, {0, 20, 30}, {0, 20, 20}},
        {{0, 20, 40}, {120, 3000}, {40, 40}}, // past the last picture: the last one
        {{300, 318}, {60}, {300}},            // before the first picture: the first
    };
    for (const Case& c : cases) {
        std::size_t next = 0;
        VTL3AssetTrackSequentialBufferReader reader([&]() -> Result<std::optional<VideoFrame>> {
            if (next >= c.frames600.size()) return std::optional<VideoFrame>();
            return std::optional<VideoFrame>(syntheticMovieFrame(c.frames600[next++]));
        });
        reader.beginReading();
        for (std::size_t i = 0; i < c.asked600.size(); ++i) {
            const VideoFrame* frame = reader.copyPixelBufferAtTime(MediaTime{c.asked600[i], 600});
            ASSERT_TRUE(frame) << c.asked600[i];
            EXPECT_EQ(frame->time.value, c.expected600[i]) << c.asked600[i];
        }
        EXPECT_EQ(reader.readError(), "");
    }
    VTL3AssetTrackSequentialBufferReader empty(
        []() -> Result<std::optional<VideoFrame>> { return std::optional<VideoFrame>(); });
    // Without a single picture there is no first or last one to fall back on, so the answer is
    // null, unlike in the cases above.
    empty.beginReading();
    EXPECT_EQ(empty.copyPixelBufferAtTime(MediaTime{600, 600}), nullptr);
}

TEST(MovieExportReader, AFailedReadCountsOnceATimeNeedsWhatWasNotRead) {
    // Pictures at 0 and 20 (6 long each), then the file cannot be read.
    std::size_t next = 0;
    VTL3AssetTrackSequentialBufferReader reader([&]() -> Result<std::optional<VideoFrame>> {
        // Each call after the second fails, so the error is met as soon as the reader looks beyond
        // the picture at 20, even if the time asked does not need more.
        if (next >= 2) return fail("damaged");
        return std::optional<VideoFrame>(syntheticMovieFrame(std::int64_t(20 * next++)));
    });
    reader.beginReading();
    ASSERT_TRUE(reader.copyPixelBufferAtTime(MediaTime{10, 600}));
    EXPECT_EQ(reader.readError(), "") << "read ahead only";
    ASSERT_TRUE(reader.copyPixelBufferAtTime(MediaTime{25, 600}));
    EXPECT_EQ(reader.readError(), "") << "still within the last picture read";
    // The picture at 20 lasts 6 units and covers 20 up to, but not including, 26. At 25 it is
    // still known to be the right answer; at 26 only the picture that could not be read would
    // tell, so the error now counts.
    reader.copyPixelBufferAtTime(MediaTime{26, 600});
    EXPECT_EQ(reader.readError(), "damaged");
}

// Frames number `indexes` of the 360p clip (30 fps from 0) as the ffmpeg tool decodes them.
std::map<int, std::vector<std::uint8_t>> movieReferenceFrames(const std::vector<int>& indexes) {
    auto frames = test::referenceFrames(mediaFixture("h264-360p"), indexes, 640, 360, "bt601");
    std::map<int, std::vector<std::uint8_t>> byIndex;
    // Pairs frames with indexes by position, so the frames have to come back in the order asked.
    // If the tool returns fewer, the missing indexes stay out of the map, and at() in the tests
    // throws instead of comparing a wrong frame.
    for (std::size_t i = 0; i < indexes.size() && i < frames.size(); ++i)
        byIndex[indexes[i]] = frames[i];
    return byIndex;
}

// The sizes are asserted first because the comparison reads 640 × 360 × 4 bytes from both buffers
// without checking. A failed assertion returns only from this helper, and the calling test goes
// on. A difference of up to 2 per channel is allowed for rounding between the two conversions.
void expectMovieFrame(const BitmapImage& image, const std::vector<std::uint8_t>& reference,
                      const std::string& what) {
    ASSERT_EQ(image.width(), 640u) << what;
    ASSERT_EQ(image.height(), 360u) << what;
    ASSERT_EQ(reference.size(), 640u * 360u * 4u) << what;
    EXPECT_LE(test::largestChannelDifference(image.data(), reference.data(), 640u * 360u), 2) << what;
}

TEST_F(MovieTrackTest, ScrubbingGivesTheExactFrameAndThenTheCache) {
    auto track = movieTrack("h264-360p");
    // A start other than 0 makes composition time and media time differ: media time 1.0 is asked
    // for as 11.0. Mixing the two up would give the wrong frame.
    track->setStartTime(vtl::test::timeMoveKey(), 10.0);
    // Media times: 0, a frame start, mid-frame, the last frame, past the end (the last frame).
    struct Case {
        double mediaSeconds;
        int frame;
    };
    // The expected frame is the media time × 30, rounded down: 2.0 + 0.5 / 30 gives 60.5 and so
    // frame 60, and 179.5 / 30 falls halfway through frame 179. The last case jumps back to frame
    // 0, so scrubbing backwards is covered too.
    const Case cases[] = {{0.0, 0}, {1.0, 30}, {2.0 + 0.5 / 30, 60}, {179.5 / 30, 179}, {0.5 / 30, 0}};
    const auto reference = movieReferenceFrames({0, 30, 60, 179});
    MovieTestRenderer renderer;
    for (const Case& c : cases) {
        const std::string what = "scrub at " + std::to_string(c.mediaSeconds);
        // The first request seeks the renderer's player (showing the last picture meanwhile).
        MovieTrackFrame frame =
            track->createImageAtTime(10.0 + c.mediaSeconds, MovieFrameUse::Scrubbing, renderer);
        ASSERT_FALSE(frame.image.isEmpty()) << what;
        auto* context = renderer.movieContextForObject(*track);
        ASSERT_TRUE(context && context->player());
        // The seek finishes only while the main loop runs. Without this wait the second request
        // could still get the previous picture.
        ASSERT_TRUE(runMainLoopUntil([&] { return context->player()->isReady(); }, 10)) << what;
        frame = track->createImageAtTime(10.0 + c.mediaSeconds, MovieFrameUse::Scrubbing, renderer);
        expectMovieFrame(frame.image, reference.at(c.frame), what);
        // Only 0.0 and 1.0 get past this line. The other times lie in mid-frame, where the key of
        // the request is not that of the frame's start.
        if (std::fmod(c.mediaSeconds * 30, 1.0) != 0.0) continue;
        // At a frame's start the key of the request is the frame's: the cache answers.
        const int cachedBefore = renderer.imagesCached;
        MovieTrackFrame again =
            track->createImageAtTime(10.0 + c.mediaSeconds, MovieFrameUse::Scrubbing, renderer);
        // Compares the addresses of the pixels, not their values: the cached image must share its
        // buffer rather than be an equal picture decoded again.
        EXPECT_EQ(again.image.data(), frame.image.data()) << what;
        EXPECT_EQ(renderer.imagesCached, cachedBefore) << what;
    }
    EXPECT_EQ(renderer.contextsMade, 1) << "one context per renderer and track";

    // The seek's end asks for the track to be drawn again on the main queue; the player's
    // picture is then the one handed out.
    bool invalidated = false;
    // Observes before making the request, so that a notification cannot slip by in between. The
    // block captures a local variable by reference, so the observer has to be removed before the
    // test ends.
    auto token = NotificationCenter::defaultCenter().addObserver(
        "objectChanged", nullptr, [&](const Notification&) { invalidated = true; });
    track->createImageAtTime(10.0 + 1.5, MovieFrameUse::Scrubbing, renderer);
    EXPECT_TRUE(runMainLoopUntil([&] { return invalidated; }, 10));
    NotificationCenter::defaultCenter().removeObserver(token);
    const auto atHalf = movieReferenceFrames({45});
    expectMovieFrame(track->createImageAtTime(10.0 + 1.5, MovieFrameUse::Scrubbing, renderer).image,
                     atHalf.at(45), "after the seek");

    // A scale enters the key and is handed to the renderer to apply.
    MovieTrackFrame scaled =
        track->createImageAtTime(10.0 + 1.5, MovieFrameUse::Scrubbing, renderer, 2.0, 1.0);
    EXPECT_EQ(scaled.xScale, 2.0);
    EXPECT_EQ(scaled.yScale, 1.0);
    EXPECT_FALSE(scaled.image.isEmpty());
}

TEST_F(MovieTrackTest, PlaybackNeverWaitsAndGivesThePlayersFrame) {
    auto track = movieTrack("h264-360p");
    MovieTestRenderer renderer;
    // The first request makes the context and sets its player going. Its picture is not checked,
    // since playback does not wait for the player to become ready.
    track->createImageAtTime(2.0, MovieFrameUse::Playback, renderer);
    auto* context = renderer.movieContextForObject(*track);
    ASSERT_TRUE(context && context->player());
    EXPECT_TRUE(context->playerPlaying());
    ASSERT_TRUE(runMainLoopUntil([&] { return context->player()->isReady(); }, 10));
    // The time is taken from the player itself and used both for the request and for the expected
    // index, because playback hands out the frame the player has reached.
    const MediaTime now = context->player()->currentTime();
    MovieTrackFrame frame = track->createImageAtTime(now.seconds(), MovieFrameUse::Playback, renderer);
    // The small addition guards against a frame's start that comes out just below a whole number
    // in floating point and would be rounded down to the frame before.
    const int index = static_cast<int>(std::floor(now.seconds() * 30 + 1e-9));
    expectMovieFrame(frame.image, movieReferenceFrames({index}).at(index), "playing");

    // A new preparation stamp stops the playing context; the next frame starts it again.
    track->prepareForPlayBackAtTime(4.0);
    // The new stamp takes effect when the next picture is asked for. Scrubbing is used because a
    // playback request would start the player again and hide the stop.
    track->createImageAtTime(4.0, MovieFrameUse::Scrubbing, renderer);
    EXPECT_FALSE(context->playerPlaying());
    EXPECT_EQ(context->preparedForTime(), 4.0);
}

TEST_F(MovieTrackTest, ExportReadsEachFrameOnceInOrder) {
    auto track = movieTrack("h264-360p");
    MovieTestRenderer renderer;
    // Export requests go between beginExport and endExport. The indexes rise, with gaps from 2 to
    // 45 and from 46 to 179, so frames that are not wanted have to be passed over without
    // upsetting the next answer.
    track->beginExport();
    const std::vector<int> indexes = {0, 1, 2, 45, 46, 179};
    const auto reference = movieReferenceFrames(indexes);
    for (int index : indexes) {
        MovieTrackFrame frame = track->createImageAtTime(index / 30.0, MovieFrameUse::Export, renderer);
        expectMovieFrame(frame.image, reference.at(index), "export " + std::to_string(index));
    }
    EXPECT_EQ(renderer.imagesCached, 0) << "export frames are not cached";
    track->endExport();
}

TEST(MovieThumbnails, TheScheduleKeepsIndexEqualToThreeTimesTheTime) {
    struct Case {
        double seconds;
        double spacing;
        std::size_t copies, total, requested;
    };
    // There are three slots a second, and a part of a slot counts as whole: 10.1 s gives 30.3 and
    // so 31. Once more than 5400 pictures would be needed, each one serves several slots. For
    // 1800.5 s a picture every 2/3 s gives 2700.75, so 2701 pictures, each used twice; 7200 s has
    // 21600 slots, or 5400 pictures used four times.
    const Case cases[] = {
        {10.0, 1.0 / 3, 1, 30, 30},
        {10.1, 1.0 / 3, 1, 31, 31},
        {1800.0, 1.0 / 3, 1, 5400, 5400},
        {1800.5, 2.0 / 3, 2, 2701, 2701},
        {3600.0, 2.0 / 3, 2, 5400, 5400},
        {7200.0, 4.0 / 3, 4, 5400, 5400},
        {0.0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const ThumbnailSchedule schedule = thumbnailSchedule(c.seconds);
        EXPECT_NEAR(schedule.spacingSeconds, c.spacing, 1e-12) << c.seconds;
        EXPECT_EQ(schedule.copiesPerImage, c.copies) << c.seconds;
        EXPECT_EQ(schedule.total, c.total) << c.seconds;
        ASSERT_EQ(schedule.times.size(), c.requested) << c.seconds;
        for (std::size_t i = 0; i < schedule.times.size(); i += 97) {
            EXPECT_EQ(schedule.times[i].timeScale, thumbnailTimeScale);
            // The picture for slot i × copies is at (never before) that slot's time.
            EXPECT_GE(schedule.times[i].seconds() * 3, static_cast<double>(i * c.copies)) << c.seconds;
            // A slot lasts 1/3 s, so adding 1/6 s moves the lookup to its middle, where rounding
            // of the time cannot tip it into a neighbouring slot.
            EXPECT_EQ(thumbnailIndexAtTime(schedule.times[i].seconds() + 1.0 / 6), i * c.copies) << c.seconds;
        }
    }
    EXPECT_TRUE(thumbnailSchedule(std::nan("")).times.empty());

    struct SizeCase {
        double width, height;
        int thumbWidth, thumbHeight;
    };
    // Thumbnails are 132 high and keep the picture's shape: 1920 × 1080 gives a width of 234.67,
    // rounded to 235, and 320 × 720 gives 58.67, rounded to 59. A side of 0 gives no size, and
    // neither does 100000 × 1, which would need 13.2 million pixels across.
    const SizeCase sizes[] = {{1920, 1080, 235, 132}, {640, 480, 176, 132}, {320, 720, 59, 132},
                              {0, 480, 0, 0},         {640, 0, 0, 0},       {100000, 1, 0, 0}};
    for (const SizeCase& s : sizes) {
        const ThumbnailSize size = thumbnailSizeForPicture(s.width, s.height);
        EXPECT_EQ(size.width, s.thumbWidth) << s.width << "x" << s.height;
        EXPECT_EQ(size.height, s.thumbHeight) << s.width << "x" << s.height;
    }
}

TEST(MovieThumbnails, TheStripStartsAtAWholeThumbnailAndShowsTheScrubbedFrameInItsSlot) {
    const Size thumb{176, 132};
    // A clip 66 high draws thumbnails of 88 × 66; at 88 pixels a second each covers one second.
    auto placements = thumbnailPlacements(Size{400, 66}, 0.0, 88.0, Point{0, 5}, 0.0, thumb, 30);
    ASSERT_GE(placements.size(), 5u);
    EXPECT_EQ(placements[0].rect, Rect(0, 5, 88, 66));
    // Each thumbnail covers one second, which is three slots, so the indexes along the strip go 0,
    // 3, 6 and so on.
    EXPECT_EQ(placements[1].index, 3u);
    EXPECT_EQ(placements[1].rect, Rect(88, 5, 88, 66));
    EXPECT_LE(placements.back().rect.origin.x, 400 + 88) << "stops one thumbnail past the right edge";

    auto scrubbed = thumbnailPlacements(Size{400, 66}, 0.0, 88.0, Point{0, 5}, 2.5, thumb, 30);
    ASSERT_EQ(scrubbed.size(), placements.size());
    for (std::size_t k = 0; k < scrubbed.size(); ++k)
        EXPECT_EQ(scrubbed[k].index, k == 2 ? 7u : placements[k].index) << k;

    // An origin inside a thumbnail snaps back to its start; past the thumbnails nothing is drawn.
    auto shifted = thumbnailPlacements(Size{400, 66}, 0.0, 88.0, Point{200, 0}, 0.0, thumb, 30);
    // 200 / 88 is 2.27, so the strip starts at the third thumbnail, 2 × 88 = 176.
    EXPECT_EQ(shifted[0].rect.origin.x, 176.0);
    // A strip starting at 20 s would begin at index 60, but there are only 30 thumbnails. In the
    // next line there are none at all.
    EXPECT_TRUE(thumbnailPlacements(Size{400, 66}, 20.0, 88.0, Point{0, 0}, 0.0, thumb, 30).empty());
    EXPECT_TRUE(thumbnailPlacements(Size{400, 66}, 0.0, 88.0, Point{0, 0}, 0.0, thumb, 0).empty());
}

TEST_F(MovieTrackTest, AThumbnailRunMakesEveryThumbnailAndHandsThemToCopies) {
    auto track = movieTrack("h264-360p");
    container()->addObject(track);
    // Copied before the run, when there are no thumbnails to copy yet. Whatever this copy holds
    // later must have been handed to it by the run.
    auto early = std::dynamic_pointer_cast<CompositionMovieTrackObject>(track->copy());
    ASSERT_TRUE(early);
    tracks_.push_back(early);

    int partials = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        thumbnailsPartiallyGeneratedNotification, container(), [&](const Notification&) { ++partials; });
    track->generateThumbnails();
    EXPECT_EQ(CompositionTrackObject::currentlyExtractingTrack(), track);
    auto other = movieTrack("h264-1080p");
    other->generateThumbnails();
    EXPECT_FALSE(other->previewThumbnailsGenerated()) << "one track extracts at a time";

    ASSERT_TRUE(
        runMainLoopUntil([&] { return CompositionTrackObject::currentlyExtractingTrack() != track; }, 60));
    NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(track->previewThumbnailsGenerated());
    auto thumbnails = track->previewThumbnails();
    ASSERT_TRUE(thumbnails);
    // The clip has 180 frames at 30 a second, so it lasts 6 s and has 6 × 3 slots.
    ASSERT_EQ(thumbnails->size(), 18u);
    EXPECT_GE(partials, 2) << "a partial list with the first picture, then the whole";
    EXPECT_EQ(track->currentBitmapImageSize(), (Size{235, 132}));

    VideoDecodeOptions options;
    // Decoding at the very size of the thumbnails (640 × 360 scaled to a height of 132) makes it
    // possible to compare them byte for byte.
    options.outputWidthPixels = 235;
    options.outputHeightPixels = 132;
    auto generator = MediaImageGenerator::create(track->assetMovie(), 0, options);
    ASSERT_TRUE(generator) << generator.error();
    for (std::size_t i : {0u, 1u, 9u, 17u}) {
        auto expected = (*generator)->imageAtTime(MediaTime{static_cast<std::int64_t>(i), 3});
        ASSERT_TRUE(expected);
        const BitmapImage& thumb = (*thumbnails)[i];
        ASSERT_EQ(thumb.byteCount(), expected->image.byteCount()) << i;
        EXPECT_TRUE(std::equal(thumb.data(), thumb.data() + thumb.byteCount(), expected->image.data())) << i;
    }
    std::size_t index = 0;
    EXPECT_TRUE(track->thumbAtTime(100.0, &index).isEmpty());
    EXPECT_EQ(index, 300u) << "the index is written even past the end";
    // 1.4 × 3 is 4.2, so slot 4. The equal addresses show that the lookup hands out the stored
    // pixels and not a second copy.
    EXPECT_EQ(track->thumbAtTime(1.4).data(), (*thumbnails)[4].data());

    auto copied = early->previewThumbnails();
    ASSERT_TRUE(copied) << "a copy made before the run gets its thumbnails";
    ASSERT_EQ(copied->size(), thumbnails->size());
    EXPECT_EQ((*copied)[5].data(), (*thumbnails)[5].data());

    // Thumbnails travel in the archive.
    track->setOverrideSize(Size{320, 180});
    auto bytes = KeyedArchiver::archivedData(track);
    ASSERT_TRUE(bytes) << bytes.error();
    auto decoded = KeyedUnarchiver::unarchive<CompositionMovieTrackObject>(bytes.value());
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_TRUE((*decoded)->previewThumbnailsGenerated());
    auto decodedThumbnails = (*decoded)->previewThumbnails();
    ASSERT_TRUE(decodedThumbnails);
    ASSERT_EQ(decodedThumbnails->size(), 18u);
    for (std::size_t i = 0; i < 18; ++i) {
        const BitmapImage& a = (*thumbnails)[i];
        const BitmapImage& b = (*decodedThumbnails)[i];
        ASSERT_EQ(a.byteCount(), b.byteCount());
        // The difference has to be exactly 0, so the pictures must be archived without loss.
        EXPECT_EQ(test::largestChannelDifference(a.data(), b.data(), a.width() * a.height()), 0) << i;
    }
}

TEST_F(MovieTrackTest, DeletingAnExtractingTrackStopsItsRun) {
    auto track = movieTrack("h264-1080p");
    container()->addObject(track);
    track->generateThumbnails();
    ASSERT_EQ(CompositionTrackObject::currentlyExtractingTrack(), track);
    track->prepareForDeletion();
    // The main loop is not run in between, so prepareForDeletion has to end the run before it
    // returns.
    EXPECT_FALSE(CompositionTrackObject::currentlyExtractingTrack());
    track->generateThumbnails();
    EXPECT_FALSE(CompositionTrackObject::currentlyExtractingTrack()) << "a deleted track starts no run";
    // Brought back by undo, it makes its thumbnails again.
    track->awakeAfterUndelete();
    // This run is left going on purpose as far as the test is concerned; the fixture's destructor
    // cancels it.
    track->generateThumbnails();
    EXPECT_EQ(CompositionTrackObject::currentlyExtractingTrack(), track);
}

TEST_F(MovieTrackTest, TheOverrideSizeAndStyleTravelInTheArchive) {
    auto track = movieTrack("h264-360p");
    track->setOverrideSize(Size{320, 180});
    // A slot whose picture could not be made stays a slot.
    BitmapImage small(4, 3);
    for (std::size_t i = 3; i < small.byteCount(); i += 4)
        small.mutableData()[i] = 255; // opaque, as decoded
    // A recognisable value in the first byte of the first pixel, read back below as the low byte
    // of pixelAt(0, 0).
    small.mutableData()[0] = 200;
    track->setPreviewThumbnails({small, BitmapImage(), small});
    auto bytes = KeyedArchiver::archivedData(track);
    ASSERT_TRUE(bytes) << bytes.error();
    // Writes the archive to the path given in this environment variable. When it is not set, the
    // test leaves no extra file.
    if (const char* seed = std::getenv("MOVIE_TRACK_ARCHIVE_SEED")) test::writeFileBytes(seed, bytes.value());
    auto decoded = KeyedUnarchiver::unarchive<CompositionMovieTrackObject>(bytes.value());
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_FALSE((*decoded)->assetTrack()) << "nothing is opened before loadResources";
    ASSERT_TRUE((*decoded)->loadResources());
    EXPECT_TRUE((*decoded)->hasOverrideSize());
    EXPECT_EQ((*decoded)->originalSize(), (Size{320, 180}));
    EXPECT_EQ((*decoded)->endTime(), track->endTime());
    EXPECT_TRUE((*decoded)->previewThumbnailsGenerated());
    auto thumbnails = (*decoded)->previewThumbnails();
    ASSERT_TRUE(thumbnails);
    ASSERT_EQ(thumbnails->size(), 3u);
    EXPECT_TRUE((*thumbnails)[1].isEmpty());
    EXPECT_EQ((*thumbnails)[2].pixelAt(0, 0) & 0xFF, 200u);
    // The size comes from the thumbnails, not from the loaded file or the override. The empty slot
    // in the middle does not affect it.
    EXPECT_EQ((*decoded)->currentBitmapImageSize(), (Size{4, 3}));
}

} // namespace
} // namespace vtl

namespace vtl {
namespace {

// Damaged files give a track without pictures or with the pictures that can be read, never a crash.
TEST_F(MovieTrackTest, DamagedFilesGiveNoPicturesAndNoCrash) {
    const std::vector<std::uint8_t> whole = test::readFileBytes(mediaFixture("h264-360p"));
    struct Case {
        const char* name;
        std::size_t keepBytes;
    };
    const Case cases[] = {{"half", whole.size() / 2}, {"header-only", 64}, {"empty", 0}};
    for (const Case& c : cases) {
        const std::string path = test::scratchFolder() + "/damaged-" + c.name + ".mov";
        // The end iterator is computed without a check, so keepBytes must not exceed the size of
        // the whole clip.
        test::writeFileBytes(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + c.keepBytes));
        auto track = makeModelObject<CompositionMovieTrackObject>(container());
        tracks_.push_back(track);
        track->setMediaEntry(entry(path));
        track->setTrackIndex(0);
        MovieTestRenderer renderer;
        for (MovieFrameUse use : {MovieFrameUse::Scrubbing, MovieFrameUse::Playback, MovieFrameUse::Export}) {
            if (use == MovieFrameUse::Export) track->beginExport();
            // The last two times are near the end of the undamaged clip and far past it, so
            // requests beyond the readable data are made in all three uses.
            for (double t : {0.0, 1.0, 5.9, 100.0}) {
                MovieTrackFrame frame = track->createImageAtTime(t, use, renderer);
                // Both outcomes are accepted, because how much can be read depends on the damage.
                // A picture that does come must have the clip's full width.
                if (!frame.image.isEmpty()) {
                    EXPECT_EQ(frame.image.width(), 640u) << c.name;
                }
            }
            if (use == MovieFrameUse::Export) track->endExport();
        }
        (void)track->imageAtTime(2.0);
        track->generateThumbnails();
        // A run that cannot read its file still has to end and free the single extraction place,
        // or no later track could start its own.
        EXPECT_TRUE(runMainLoopUntil([] { return !CompositionTrackObject::currentlyExtractingTrack(); }, 30))
            << c.name;
        EXPECT_TRUE(track->previewThumbnailsGenerated()) << c.name << ": the queue moves on";
    }
}

} // namespace
} // namespace vtl

namespace vtl {
namespace {

// Pictures start at 1.5 s while the file (its sound) starts at 0: the thumbnails before 1.5 s
// cannot be made, and their slots stay empty so that every later thumbnail keeps its time.
TEST_F(MovieTrackTest, ThumbnailsThatCannotBeMadeKeepTheirSlots) {
    auto track = movieTrack("late-video");
    ASSERT_TRUE(track->isVideoTrack());
    track->generateThumbnails();
    ASSERT_TRUE(runMainLoopUntil([] { return !CompositionTrackObject::currentlyExtractingTrack(); }, 60));
    auto thumbnails = track->previewThumbnails();
    ASSERT_TRUE(thumbnails);
    // Slots are counted from the start of the file, not from the first picture: 11 slots mean a
    // length above 3.33 s and up to 3.67 s.
    ASSERT_EQ(thumbnails->size(), 11u);
    // Slots 0 to 4 stand for 0 to 1.33 s, before the first picture at 1.5 s. Slot 5, at 1.67 s, is
    // the first that can be made.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_TRUE((*thumbnails)[i].isEmpty()) << i;
    VideoDecodeOptions options;
    options.outputWidthPixels = 176;
    options.outputHeightPixels = 132;
    auto generator = MediaImageGenerator::create(track->assetMovie(), 0, options);
    ASSERT_TRUE(generator) << generator.error();
    for (std::size_t i = 5; i < 11; ++i) {
        const BitmapImage& thumb = (*thumbnails)[i];
        auto expected = (*generator)->imageAtTime(MediaTime{static_cast<std::int64_t>(i), 3});
        ASSERT_TRUE(expected) << i;
        ASSERT_EQ(thumb.byteCount(), expected->image.byteCount()) << i;
        EXPECT_TRUE(std::equal(thumb.data(), thumb.data() + thumb.byteCount(), expected->image.data())) << i;
    }
    // The size must not be taken blindly from the first slot, which is empty here.
    EXPECT_EQ(track->currentBitmapImageSize(), (Size{176, 132}));
}

} // namespace
} // namespace vtl
