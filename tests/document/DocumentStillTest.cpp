// Inserting a still into an imported movie: the clip's rest starts one still later, the still
// carries the clip's name and look at the playhead, and the movie's own sound is split along only
// when the user says so, its later piece then belonging to the rest; all of it one undo step.

#include "DocumentImportSupport.h"
#include "MediaFixtures.h"
#include "objects/CompositionImageObject.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// Four seconds of picture and sound, made once.
std::string stillSourceMovie() {
    // The finished file is reused by later calls and runs. ffmpeg therefore writes to a
    // ".part.mov" name, and the move to the final name happens only if it succeeded, so an
    // interrupted run leaves nothing that the existence check would accept. The ".mov" ending
    // stays on the partial name because ffmpeg picks the container by it.
    const std::string path = test::scratchFolder() + "/still-source.mov";
    if (fs::exists(path)) return path;
    EXPECT_TRUE(test::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=320x240:r=10:d=4 "
                                 "-f lavfi -i sine=f=300:d=4 -c:v libx264 -preset ultrafast -threads 1 "
                                 "-pix_fmt yuv420p -c:a aac '" +
                                 path + ".part.mov' && mv '" + path + ".part.mov' '" + path + "'"));
    return path;
}

template <typename Kind>
std::vector<std::shared_ptr<Kind>> allOfKind(const CompositionObjectsContainer& container) {
    // Keeps the container's order and shares ownership with it, so the results stay valid when an
    // undo takes objects out of the container.
    std::vector<std::shared_ptr<Kind>> found;
    for (const auto& object : container.allObjects())
        if (auto kind = std::dynamic_pointer_cast<Kind>(object)) found.push_back(kind);
    return found;
}

TEST(DocumentStill, TheRestMovesOneStillLaterAndTheSoundFollowsOnlyWhenAsked) {
    // The button is the index of the answer given to the question about the sound: 0 splits it, 1
    // leaves it whole.
    struct Case {
        const char* what;
        std::size_t button;
        bool soundSplit;
    };
    for (const Case c : {Case{"split the sound", 0, true}, Case{"leave the sound", 1, false}}) {
        SCOPED_TRACE(c.what);
        const fs::path folder = fs::path(test::scratchFolder()) / "document-still";
        fs::create_directories(folder);
        test::ImportTestDocument fixture(folder);
        CompositionDocument& document = fixture.document;
        auto added = document.addMovieFromPath(stillSourceMovie(), 0.0, EnlargeQuestion::DontAsk);
        ASSERT_TRUE(added);
        // The picture comes first and its sound second; the casts below rely on that order.
        ASSERT_EQ(added->size(), 2u);
        auto movie = std::dynamic_pointer_cast<CompositionMovieTrackObject>((*added)[0]);
        auto sound = std::dynamic_pointer_cast<CompositionAudioTrackObject>((*added)[1]);
        ASSERT_TRUE(movie && sound);
        ASSERT_TRUE(movie->isDependentTrack(sound.get()));
        // Gives the clip a look of its own at the playhead, which the still has to take over.
        movie->setOpacity(0.5f, 2.0);
        // Queued work from the import and the opacity change has to finish before the history is
        // cleared; otherwise it could add to the one step counted below.
        runMainLoopOnce(0);
        document.undoManager()->removeAllActions();

        fixture.window.editing.setSelectedObjects({movie});
        fixture.window.editing.setCurrentTime(2.0);
        ASSERT_TRUE(document.canInsertStill());
        // Taken before the insertion, since afterwards the clip ends at 2 and the playhead is no
        // longer inside it.
        const Rect look = movie->rectForTime(2.0);
        // The answer has to be waiting before the call, because the question is asked while the
        // still is being inserted.
        fixture.window.answers.push_back(DocumentAlertAnswer{c.button, false});
        const std::size_t objectsBefore = document.objectsContainer()->allObjects().size();
        document.insertStillImage();
        runMainLoopOnce(0);
        // Thumbnails and waveforms fill in from the background, so the step is checked by what it
        // changed rather than by archives.
        ASSERT_EQ(document.undoManager()->undoStepCount(), 1u);
        EXPECT_EQ(fixture.window.alertsWithMessage("_InsertStill_SplitAudioTitle"), 1u);

        const auto stills = allOfKind<CompositionImageObject>(*document.objectsContainer());
        ASSERT_EQ(stills.size(), 1u);
        const auto& still = stills.front();
        EXPECT_DOUBLE_EQ(still->startTime(), 2.0);
        EXPECT_DOUBLE_EQ(still->endTime(), 3.0);
        EXPECT_EQ(still->name(), movie->name());
        EXPECT_EQ(still->rectForTime(2.0), look);
        EXPECT_FLOAT_EQ(still->opacityForTime(2.0), 0.5f);
        // The still keeps the pixel size of the source movie, whatever size the clip has on the
        // canvas.
        EXPECT_EQ(still->originalImageSize(), (Size{320, 240}));
        EXPECT_EQ(still->containerTrack(), movie->containerTrack());

        const auto movies = allOfKind<CompositionMovieTrackObject>(*document.objectsContainer());
        ASSERT_EQ(movies.size(), 2u);
        // The four-second clip is cut at 2. The still takes 2 to 3, and the remaining two seconds
        // move from 2 to 4 over to 3 to 5.
        EXPECT_DOUBLE_EQ(movie->snapEndTime(), 2.0);
        // The original object stays the first piece, so the rest is whichever of the two is not
        // it; the container's order is not relied on.
        const auto& rest = movies[0] == movie ? movies[1] : movies[0];
        EXPECT_DOUBLE_EQ(rest->snapStartTime(), 3.0);
        EXPECT_DOUBLE_EQ(rest->snapEndTime(), 5.0);

        const auto sounds = allOfKind<CompositionAudioTrackObject>(*document.objectsContainer());
        ASSERT_EQ(sounds.size(), c.soundSplit ? 2u : 1u);
        if (c.soundSplit) {
            const auto& soundRest = sounds[0] == sound ? sounds[1] : sounds[0];
            EXPECT_DOUBLE_EQ(sound->snapEndTime(), 2.0);
            EXPECT_DOUBLE_EQ(soundRest->snapStartTime(), 3.0);
            EXPECT_EQ(soundRest->owningTrack(), rest) << "the rest's sound moves with the rest";
        } else {
            // Left alone, the sound still runs its full four seconds, past the cut in the picture.
            EXPECT_DOUBLE_EQ(sound->snapEndTime(), 4.0);
        }
        // In both cases the first piece of sound stays with the first piece of the clip.
        EXPECT_EQ(sound->owningTrack(), movie);
        // A single undo has to remove the still and the later pieces and give both tracks their
        // old end at 4.
        document.undoManager()->undo();
        EXPECT_EQ(document.objectsContainer()->allObjects().size(), objectsBefore);
        EXPECT_DOUBLE_EQ(movie->snapEndTime(), 4.0);
        EXPECT_DOUBLE_EQ(sound->snapEndTime(), 4.0);
        // Redo has to bring back the cut as well as the still, so the clip ends at 2 again.
        document.undoManager()->redo();
        EXPECT_EQ(allOfKind<CompositionImageObject>(*document.objectsContainer()).size(), 1u);
        EXPECT_DOUBLE_EQ(movie->snapEndTime(), 2.0);
    }
}

TEST(DocumentStill, AClipWithoutItsOwnSoundIsNotAsked) {
    const fs::path folder = fs::path(test::scratchFolder()) / "document-still-silent";
    fs::create_directories(folder);
    test::ImportTestDocument fixture(folder);
    CompositionDocument& document = fixture.document;
    auto added = document.addMovieFromPath(test::mediaFixture("raw-small"), 0.0, EnlargeQuestion::DontAsk);
    // One object means the movie brought no sound track, which is the condition this test depends
    // on.
    ASSERT_TRUE(added && added->size() == 1u);
    runMainLoopOnce(0);
    fixture.window.editing.setSelectedObjects(*added);
    // A playhead inside the clip, so that there is a frame to take the still from.
    fixture.window.editing.setCurrentTime(0.25);
    document.insertStillImage();
    runMainLoopOnce(0);
    // No answer was queued, and none may be needed: with no sound to split, the still goes in
    // without a question.
    EXPECT_TRUE(fixture.window.alertsShown.empty());
    EXPECT_EQ(allOfKind<CompositionImageObject>(*document.objectsContainer()).size(), 1u);
}

} // namespace
} // namespace vtl
