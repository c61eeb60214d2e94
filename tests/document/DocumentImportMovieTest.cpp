// The movie importer: which tracks become objects and in which order, their offsets and names,
// dependent sound, the canvas question and its suppression, the disk-space question, and the flow
// around converting a legacy movie (on a fake converter).

#include "DocumentImportSupport.h"
#include "MediaFixtures.h"
#include "document/LegacyMovieConverter.h"
#include "model/CompositionRectangularState.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using test::ImportTestDocument;
using test::mediaFixture;

// A movie with a picture, stereo sound, six-channel sound and two tracks the importer must pass
// over by their titles, all of them enabled.
std::string movieWithSkippedTracks() {
    // The file stays in the scratch folder under a fixed name, so a later call that finds it there
    // skips the ffmpeg run.
    const std::string path = test::scratchFolder() + "/skipped-tracks.mov";
    if (fs::exists(path)) return path;
    // Input 0 is the picture and inputs 1 to 4 are the sounds, while the per-stream audio options
    // count sounds from 0. So a:0 is the stereo sound, a:1 has six channels, and a:2 and a:3 are
    // the mono sounds that carry the titles. The default disposition enables the four sounds, so a
    // sound left out of the import cannot be explained by the file having it switched off.
    const bool made = test::runCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=320x240:r=10:d=2 -f lavfi -i sine=f=300:d=2 "
        "-f lavfi -i sine=f=500:d=2 -f lavfi -i sine=f=700:d=2 -f lavfi -i sine=f=900:d=2 "
        "-map 0:v -map 1:a -map 2:a -map 3:a -map 4:a -c:v libx264 -preset ultrafast -threads 1 -pix_fmt "
        "yuv420p "
        "-c:a aac -ac:a:0 2 -ac:a:1 6 -ac:a:2 1 -ac:a:3 1 -metadata:s:a:2 title=VistrelChapterTrack "
        "-metadata:s:a:3 title=VistrelMouseTrack -disposition:a default '" +
        path + "'");
    EXPECT_TRUE(made);
    return path;
}

class DocumentImportMovie : public ::testing::Test {
protected:
    fs::path folder_ = fs::path(test::scratchFolder()) / "import-movie";
    // Tests share this folder. create_directories accepts one that exists already, so the order in
    // which they run does not matter.
    void SetUp() override { fs::create_directories(folder_); }
};

TEST_F(DocumentImportMovie, TwoPicturesAndSoundComeOutInCreationOrderWithTheSoundDependent) {
    ImportTestDocument fixture(folder_);
    const std::string path = mediaFixture("two-sizes");
    // DontAsk together with AutoEnlarge::No keeps the canvas out of this test, so no answer has to
    // be queued in the window.
    auto added = fixture.document.addMovieFromPath(path, 3.0, EnlargeQuestion::DontAsk, AutoEnlarge::No);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->size(), 3u);
    // A cast to the wrong class gives null, and the combined assertion below stops the test before
    // one of the pointers is used.
    auto* first = dynamic_cast<CompositionMovieTrackObject*>((*added)[0].get());
    auto* second = dynamic_cast<CompositionMovieTrackObject*>((*added)[1].get());
    auto* sound = dynamic_cast<CompositionAudioTrackObject*>((*added)[2].get());
    ASSERT_TRUE(first && second && sound);
    EXPECT_EQ(first->trackIndex(), 0u);
    EXPECT_EQ(second->trackIndex(), 1u);
    // The stem is the file name without folder and extension. The first picture is named by it
    // alone; the second adds its own part after a slash, so two pictures of one file can be told
    // apart.
    const std::string base = fs::path(path).stem().string();
    EXPECT_EQ(first->name(), base);
    EXPECT_EQ(second->name(), base + "/Camera");
    ASSERT_EQ(first->dependentTracks().size(), 1u);
    // The comparison is by pointer: the dependent track must be the very object returned in the
    // result, not a second one for the same sound.
    EXPECT_EQ(first->dependentTracks()[0], (*added)[2]);
    EXPECT_FALSE(second->hasDependentTracks());
    EXPECT_DOUBLE_EQ(first->startTime(), 3.0);

    // Later pictures go in front of earlier ones, sound behind them.
    const ObjectList& objects = fixture.document.objectsContainer()->objects();
    // Index in the container's list, where a smaller index means further in front. The expected
    // order from the front is second picture, first picture, sound, which differs from the
    // creation order in the result.
    auto position = [&](const std::shared_ptr<CompositionBaseObject>& object) {
        return std::find(objects.begin(), objects.end(), object) - objects.begin();
    };
    EXPECT_LT(position((*added)[1]), position((*added)[0]));
    EXPECT_LT(position((*added)[0]), position((*added)[2]));
    EXPECT_EQ(fixture.window.editing.selectedObjects(), *added);
    // Statistics count objects and not imports: this one file gives two for the pictures and one
    // for the sound.
    EXPECT_EQ(fixture.statistics.counts["Recording_Clip_AddCompositionMovieTrackObject_Composition"], 2);
    EXPECT_EQ(fixture.statistics.counts["Recording_Clip_AddCompositionAudioTrackObject_Composition"], 1);
}

TEST_F(DocumentImportMovie, SurroundSoundAndMarkedTracksArePassedOver) {
    ImportTestDocument fixture(folder_);
    // This has to be set before the import, because counting happens while the objects are added.
    fixture.document.setCanChangeStats(false);
    auto added = fixture.document.addMovieFromPath(movieWithSkippedTracks(), 0, EnlargeQuestion::DontAsk,
                                                   AutoEnlarge::No);
    ASSERT_TRUE(added);
    // The file has five tracks: the picture and the stereo sound remain, while the six-channel
    // sound and the two titled ones drop out.
    ASSERT_EQ(added->size(), 2u);
    EXPECT_TRUE(dynamic_cast<CompositionMovieTrackObject*>((*added)[0].get()));
    auto* sound = dynamic_cast<CompositionAudioTrackObject*>((*added)[1].get());
    ASSERT_TRUE(sound);
    // The index counts through the file's tracks of both kinds. The picture is 0, so the stereo
    // sound is 1 even though it is the first sound.
    EXPECT_EQ(sound->trackIndex(), 1u);
    EXPECT_TRUE(fixture.statistics.counts.empty()) << "no counting while statistics may not change";
}

TEST_F(DocumentImportMovie, TracksTheFileLeavesOffAreNotImported) {
    // A second sound in another language, which the file marks as not played.
    const std::string path = test::scratchFolder() + "/alternate-language.mov";
    // Both sounds are written to the file; the last two options set the default flag on the first
    // and clear it on the second. The importer therefore meets a complete, readable track that is
    // merely marked as off.
    ASSERT_TRUE(test::runCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=320x240:r=10:d=1 -f lavfi -i sine=f=300:d=1 "
        "-f lavfi -i sine=f=500:d=1 -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -threads 1 "
        "-pix_fmt yuv420p -c:a aac -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger "
        "-disposition:a:0 default -disposition:a:1 0 '" +
        path + "'"));
    ImportTestDocument fixture(folder_);
    auto added = fixture.document.addMovieFromPath(path, 0, EnlargeQuestion::DontAsk, AutoEnlarge::No);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->size(), 2u);
    EXPECT_TRUE(dynamic_cast<CompositionMovieTrackObject*>((*added)[0].get()));
    auto* sound = dynamic_cast<CompositionAudioTrackObject*>((*added)[1].get());
    ASSERT_TRUE(sound);
    // Index 1 shows that the English sound was kept; the German one would be 2.
    EXPECT_EQ(sound->trackIndex(), 1u);
}

TEST_F(DocumentImportMovie, ATrackStartingLateStartsAsLateAfterTheInsertionTime) {
    ImportTestDocument fixture(folder_);
    auto added = fixture.document.addMovieFromPath(mediaFixture("late-video"), 2.0, EnlargeQuestion::DontAsk,
                                                   AutoEnlarge::No);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->size(), 2u);
    auto* video = dynamic_cast<CompositionMovieTrackObject*>((*added)[0].get());
    ASSERT_TRUE(video);
    // The offset is the track's own delay within the file, and the start adds it to the insertion
    // time: 2.0 + 1.5 = 3.5. The sound has no delay and starts at 2.0, so the two keep their
    // distance on the timeline.
    EXPECT_NEAR(video->trackOffset(), 1.5, 0.05);
    EXPECT_NEAR(video->startTime(), 3.5, 0.05);
    EXPECT_NEAR((*added)[1]->startTime(), 2.0, 0.05);
}

// One row of the canvas test. The answer also serves as the expectation: a row that has one must
// show exactly one question, a row without one must show none.
struct CanvasCase {
    const char* name;
    EnlargeQuestion ask;
    AutoEnlarge autoEnlarge;
    std::optional<DocumentAlertAnswer> answer; // none: no question expected
    const char* fixture;
    Size canvasBefore;
    Size canvasAfter;
};

TEST_F(DocumentImportMovie, CanvasFollowsTheQuestionAndAutoEnlarge) {
    // Button 0 enlarges the canvas and button 1 keeps it. With auto enlarge the canvas takes the
    // picture's size without a question, even where asking is allowed, and that can make it
    // smaller: 1280 by 720 becomes 640 by 360. In the last row both axes are too small and grow by
    // different amounts, 600 to 640 and 600 to 720, so the canvas does not keep its proportions.
    const CanvasCase cases[] = {
        {"increase",
         EnlargeQuestion::Ask,
         AutoEnlarge::No,
         DocumentAlertAnswer{0, false},
         "h264-1080p",
         {1280, 720},
         {1920, 1080}},
        {"keep",
         EnlargeQuestion::Ask,
         AutoEnlarge::No,
         DocumentAlertAnswer{1, false},
         "h264-1080p",
         {1280, 720},
         {1280, 720}},
        {"not asked",
         EnlargeQuestion::DontAsk,
         AutoEnlarge::No,
         std::nullopt,
         "h264-1080p",
         {1280, 720},
         {1280, 720}},
        {"fits already",
         EnlargeQuestion::Ask,
         AutoEnlarge::No,
         std::nullopt,
         "h264-360p",
         {1280, 720},
         {1280, 720}},
        {"auto shrinks",
         EnlargeQuestion::Ask,
         AutoEnlarge::Yes,
         std::nullopt,
         "h264-360p",
         {1280, 720},
         {640, 360}},
        {"two sizes grow per axis",
         EnlargeQuestion::Ask,
         AutoEnlarge::No,
         DocumentAlertAnswer{0, false},
         "two-sizes",
         {600, 600},
         {640, 720}},
    };
    for (const CanvasCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for every row, so that canvas size, queued answers and shown alerts do
        // not carry over from the row before.
        ImportTestDocument fixture(folder_);
        fixture.document.objectsContainer()->setCanvasSize(c.canvasBefore);
        if (c.answer) fixture.window.answers.push_back(*c.answer);
        auto added = fixture.document.addMovieFromPath(mediaFixture(c.fixture), 0, c.ask, c.autoEnlarge);
        ASSERT_TRUE(added);
        EXPECT_EQ(fixture.window.alertsWithMessage("_CompositionDocument_AddTrack_IncreaseCanvasSize_Title"),
                  c.answer ? 1u : 0u);
        EXPECT_EQ(fixture.document.objectsContainer()->canvasSize(), c.canvasAfter);
    }
}

TEST_F(DocumentImportMovie, ATickedSuppressionBoxStopsLaterQuestions) {
    ImportTestDocument fixture(folder_);
    // Button 1 keeps the canvas, and true stands for the ticked box. The choice not to be asked
    // again is thus stored along with a refusal.
    fixture.window.answers.push_back({1, true});
    ASSERT_TRUE(fixture.document.addMovieFromPath(mediaFixture("h264-1080p"), 0, EnlargeQuestion::Ask));
    EXPECT_TRUE(fixture.document.dontAskAboutEnlargingAgain());
    EXPECT_EQ(fixture.statistics.counts["Document_AutoEnlargeDisabledPermanentlyForQT"], 1);
    // No second answer is queued. The picture is still larger than the canvas and asking is still
    // allowed by the argument, so the remembered choice is what holds the question back.
    ASSERT_TRUE(fixture.document.addMovieFromPath(mediaFixture("h264-1080p"), 5, EnlargeQuestion::Ask));
    EXPECT_EQ(fixture.window.alertsShown.size(), 1u);
    EXPECT_EQ(fixture.document.objectsContainer()->canvasSize(), (Size{1280, 720}));
}

TEST_F(DocumentImportMovie, WithoutAWindowTheCanvasStaysAndNothingIsAsked) {
    ImportTestDocument fixture(folder_);
    // The argument below still says Ask; it is the absence of a window that leaves the question
    // out. The import itself goes on and adds its object.
    fixture.document.setWindow(nullptr);
    auto added = fixture.document.addMovieFromPath(mediaFixture("h264-1080p"), 0, EnlargeQuestion::Ask);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->size(), 1u);
    EXPECT_EQ(fixture.document.objectsContainer()->canvasSize(), (Size{1280, 720}));
}

TEST_F(DocumentImportMovie, OneImportIsOneUndoStep) {
    ImportTestDocument fixture(folder_);
    // A pass of the main loop closes a step that is still open from the setup. Without it the
    // count taken next might miss that step, and the difference of one would not belong to the
    // import.
    runMainLoopOnce(0);
    CompositionUndoManager& undo = *fixture.document.undoManager();
    const std::size_t before = undo.undoStepCount();
    ASSERT_TRUE(fixture.document.addMovieFromPath(mediaFixture("two-sizes"), 0, EnlargeQuestion::DontAsk));
    // The import's step closes at the end of the event pass, so the count, the name and the
    // grouping level are read after it.
    runMainLoopOnce(0);
    EXPECT_EQ(undo.undoStepCount(), before + 1);
    EXPECT_EQ(undo.undoActionName(), "Add Movie");
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.undo();
    EXPECT_TRUE(fixture.document.objectsContainer()->objects().empty());
}

// One row of the disk-space test. Being asked and being added are separate, since a question may
// be answered with proceed or with cancel.
struct DiskCase {
    const char* name;
    bool saved;
    uint64_t freeBytes;
    uint64_t documentResourceBytes;
    std::optional<DocumentAlertAnswer> answer;
    bool asked;
    bool added;
};

TEST_F(DocumentImportMovie, TheDiskSpaceQuestion) {
    // Button 0 cancels here and button 1 proceeds, unlike the canvas question, where 0 is the
    // button that changes something. The rows leave 0.9 GB where the question is expected, and 1.3
    // GB or 4.4 GB where it is not. The saved document with too little space gets there by 1.1
    // less 0.2.
    const DiskCase cases[] = {
        // 1.5 GB free less 0.4 GB of resources less the 0.2 GB file leaves 0.9 GB: ask.
        {"unsaved, proceed", false, 1'500'000'000, 400'000'000, DocumentAlertAnswer{1, false}, true, true},
        {"unsaved, cancel", false, 1'500'000'000, 400'000'000, DocumentAlertAnswer{0, false}, true, false},
        // Saved: the resources are in the package already; 1.3 GB stay.
        {"saved, enough", true, 1'500'000'000, 400'000'000, std::nullopt, false, true},
        {"saved, too little", true, 1'100'000'000, 0, DocumentAlertAnswer{0, false}, true, false},
        {"unsaved, plenty", false, 5'000'000'000, 400'000'000, std::nullopt, false, true},
    };
    for (const DiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImportTestDocument fixture(folder_);
        const std::string movie = mediaFixture("h264-360p");
        fixture.files->freeBytes = c.freeBytes;
        // The movie counts as 0.2 GB whatever the fixture's real size, which keeps the sums
        // independent of the files on the test machine.
        fixture.files->sizes[movie] = 200'000'000;
        // A document counts as saved here by having a file URL, which points to a package folder
        // with a media folder inside.
        if (c.saved) {
            const fs::path package = folder_ / "saved.vistrelcomposition";
            fs::create_directories(package / "media");
            fixture.document.setFileURL(package.string());
        }
        if (c.documentResourceBytes) {
            const std::string other = mediaFixture("raw-small");
            fixture.files->sizes[other] = c.documentResourceBytes;
            // Registers a second file as a resource of this document without copying it. Its
            // assigned size is the 0.4 GB that an unsaved document must still find room for.
            fixture.media.entryForResourceWithFileSystemPath(other, &fixture.document,
                                                             SharedMediaManager::ResourceCopy::None);
        }
        if (c.answer) fixture.window.answers.push_back(*c.answer);
        auto added = fixture.document.addMovieFromPath(movie, 0, EnlargeQuestion::DontAsk);
        EXPECT_EQ(fixture.window.alertsWithMessage("AddResource_LowDiskSpace_Title"), c.asked ? 1u : 0u);
        EXPECT_EQ(added.has_value(), c.added);
        // Cancelling gives no value at all and must leave no half-finished import in the document.
        if (!c.added) {
            EXPECT_TRUE(fixture.document.objectsContainer()->objects().empty());
        }
        if (c.asked && !fixture.window.alertsShown.empty()) {
            EXPECT_EQ(fixture.window.alertsShown[0].informativeKey,
                      c.saved ? "AddResource_LowDiskSpace_SavedDocument_Message"
                              : "AddResource_LowDiskSpace_UnsavedDocument_Message");
        }
    }
}

// Stands in for the real converter. It claims that every path needs conversion, so an ordinary
// fixture takes the legacy route, and it records each call for the test to inspect.
class ScriptedConverter : public LegacyMovieConverter {
public:
    int status = 0;
    std::vector<std::pair<std::string, std::string>> calls;
    bool requiresConversion(const std::string&) override { return true; }
    int convert(const std::string& source, const std::string& target) override {
        calls.emplace_back(source, target);
        // Status 0 leaves a readable movie at the target, another status leaves nothing.
        // Overwriting is allowed because copy_file would otherwise throw if the target exists
        // already.
        if (status == 0) fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        return status;
    }
};

TEST_F(DocumentImportMovie, ALegacyMovieIsImportedFromItsConversionOrNotAtAll) {
    for (int status : {0, 3}) {
        SCOPED_TRACE(status);
        ImportTestDocument fixture(folder_);
        ScriptedConverter converter;
        converter.status = status;
        fixture.document.setLegacyMovieConverter(&converter);
        const std::string movie = mediaFixture("h264-360p");
        auto added = fixture.document.addMovieFromPath(movie, 0, EnlargeQuestion::DontAsk);
        // A failed conversion still returns a value, an empty list, whereas a cancelled disk-space
        // question returns none.
        ASSERT_TRUE(added);
        ASSERT_EQ(converter.calls.size(), 1u);
        EXPECT_EQ(converter.calls[0].first, movie);
        EXPECT_EQ(fs::path(converter.calls[0].second).filename(), fs::path(movie).filename());
        EXPECT_EQ(fixture.window.sheetsShown, 1);
        // The grouping level is read after an event pass on both routes, since a failed import
        // must not leave its undo group open either.
        runMainLoopOnce(0);
        EXPECT_EQ(fixture.document.undoManager()->groupingLevel(), 0) << "the import's group is closed";
        if (status == 0) {
            ASSERT_EQ(added->size(), 1u);
            auto* video = dynamic_cast<CompositionMovieTrackObject*>((*added)[0].get());
            ASSERT_TRUE(video && video->mediaEntry());
            // The object refers to the converted file and not to the legacy movie it came from.
            EXPECT_EQ(video->mediaEntry()->fileSystemPath(), converter.calls[0].second);
            EXPECT_EQ(fixture.window.beeps, 0);
        } else {
            EXPECT_TRUE(added->empty());
            EXPECT_EQ(fixture.window.beeps, 1);
            EXPECT_EQ(fixture.window.alertsWithMessage("MovieModernization_Failed"), 1u);
            EXPECT_TRUE(fixture.document.objectsContainer()->objects().empty());
        }
        // Clears away the converted file. After a failure the converter wrote none, and remove
        // accepts a missing file.
        fs::remove(converter.calls[0].second);
    }
}

} // namespace
} // namespace vtl
