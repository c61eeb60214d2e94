// A recording with system sound keeps its sound in time through the edits that move or cut the
// picture: closing the gap in front of it, a split, a split whose later part is moved, that move
// undone and redone. What is saved and opened again has each sound piece owned by the picture
// piece it starts with, and the exported movie of the split-and-moved recording sounds where its
// pictures are.

#include "MediaFixtures.h"
#include "document/DocumentOpening.h"
#include "document/DocumentTestSupport.h"
#include "model/MediaTrackCapability.h"
#include "model/SharedMediaManager.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "support/ToolRun.h"
#include "timeline/ClipDetails.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionVistrelTrack.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

constexpr int soundRate = 44100;
constexpr double oneSoundFrame = 1024.0 / soundRate;
constexpr int pictureRate = 10;

struct SoundSteps {
    CompositionDocument& document;
    FakeDocumentWindow& window;

    CompositionObjectsContainer& container() { return *document.objectsContainer(); }
    std::shared_ptr<CompositionBaseObject> pictureStartingAt(double seconds) {
        for (const auto& object : container().allObjects())
            if (dynamic_cast<CompositionVistrelTrack*>(object.get()) &&
                std::abs(object->snapStartTime() - seconds) < 1e-6)
                return object;
        return nullptr;
    }
    void finishStep() { runMainLoopOnce(0); }
    void closeGap() {
        window.editing.setSelectedObjects({pictureStartingAt(5)});
        window.editing.setCurrentTime(2);
        document.moveSelectedForward();
        finishStep();
    }
    void split() {
        window.editing.setSelectedObjects({pictureStartingAt(0)});
        window.editing.setCurrentTime(4);
        ASSERT_TRUE(document.canSplit());
        document.split();
        finishStep();
    }
    void moveLaterPart() {
        const auto later = pictureStartingAt(4);
        ASSERT_TRUE(later);
        ASSERT_EQ(ClipDetailsEditor(container(), later).enterStart({0, 0, 5, 0}), ClipDetailsEntry::Accepted);
        finishStep();
    }
};

class RecordingSoundKeepsTime : public ::testing::Test {
protected:
    RecordingSoundKeepsTime()
        : folder_(fs::path(scratchFolder()) / "recording-sound-keeps-time")
        , media_(folder_ / "media") {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~RecordingSoundKeepsTime() override { fs::remove_all(folder_); }

    // Eight seconds of numbered frames, and a sound that is silent but for bursts at 2 s and 6 s.
    fs::path recording() {
        const fs::path package = folder_ / "Talk.vistrelRecord";
        SyntheticRecordingSettings settings;
        settings.screen.width = 256;
        settings.screen.height = 64;
        settings.screen.frameNumberBlock = true;
        settings.framesPerSecond = pictureRate;
        settings.seconds = 8;
        EXPECT_TRUE(writeSyntheticRecording(package.string(), settings).ok());
        EXPECT_TRUE(
            runCommand("ffmpeg -nostdin -v error -y -f lavfi -i "
                       "\"aevalsrc='0.5*sin(2*PI*440*t)*(between(t,2,2.3)+between(t,6,6.3))':d=8:s=44100\" "
                       "-c:a aac '" +
                       (package / "system.m4a").string() + "'"));
        return package;
    }

    fs::path folder_;
    SharedMediaManager media_;
};

TEST_F(RecordingSoundKeepsTime, SavedSoundPiecesStartWithTheirPictures) {
    const fs::path package = recording();
    struct Case {
        const char* name;
        std::function<void(SoundSteps&)> steps;
        std::size_t pieces;
    };
    const Case cases[] = {
        {"closing the gap after a trim",
         [](SoundSteps& s) {
             // Trimmed at its start, as the sound follows a trim.
             for (const auto& object : s.container().allObjects())
                 if (MediaTrackCapability* media = object->asMediaTrack()) media->setMovieStartTime(5);
             s.document.undoManager()->removeAllActions();
             s.closeGap();
         },
         1},
        {"a split", [](SoundSteps& s) { s.split(); }, 2},
        {"a split, then the later part a second later",
         [](SoundSteps& s) {
             s.split();
             s.moveLaterPart();
         },
         2},
        {"the move undone",
         [](SoundSteps& s) {
             s.split();
             s.moveLaterPart();
             s.document.undoManager()->undo();
         },
         2},
        {"the move undone and redone",
         [](SoundSteps& s) {
             s.split();
             s.moveLaterPart();
             s.document.undoManager()->undo();
             s.document.undoManager()->redo();
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path saved = folder_ / (std::string(c.name) + ".vistrelcomposition");
        {
            auto opened = openDocument(package.string(), media_);
            ASSERT_TRUE(opened) << opened.error();
            CompositionDocument& document = *opened.value();
            FakeDocumentWindow window;
            document.setWindow(&window);
            SoundSteps steps{document, window};
            c.steps(steps);
            ASSERT_TRUE(document.writeSafelyToURL(saved.string(), PackageIcon::Skip).ok());
            document.setWindow(nullptr);
            document.tearDown();
        }
        auto reopened = openDocument(saved.string(), media_);
        ASSERT_TRUE(reopened) << reopened.error();
        std::size_t pictures = 0, sounds = 0;
        for (const auto& object : reopened.value()->objectsContainer()->allObjects()) {
            if (dynamic_cast<CompositionVistrelTrack*>(object.get())) ++pictures;
            if (!dynamic_cast<CompositionAudioTrackObject*>(object.get())) continue;
            ++sounds;
            const auto owner = object->owningTrack();
            ASSERT_TRUE(owner) << "a sound piece at " << object->snapStartTime() << " s has no picture";
            EXPECT_NEAR(object->snapStartTime(), owner->snapStartTime(), 1e-6) << "its offset to its picture";
            EXPECT_TRUE(owner->isDependentTrack(object.get()));
        }
        EXPECT_EQ(pictures, c.pieces);
        EXPECT_EQ(sounds, c.pieces);
        reopened.value()->tearDown();
    }
}

#if defined(VISTREL_EXPORT_TOOL)

// The number the synthetic screen codes into its top-left cells (white: 1), from B, G, R, A rows.
std::uint32_t numberOfShownFrame(const std::vector<std::uint8_t>& picture) {
    const std::uint8_t* row = picture.data() + 8 * 256 * 4;
    std::uint32_t number = 0;
    for (std::uint32_t bit = 0; bit < 16; ++bit)
        if (row[(bit * 16 + 8) * 4 + 1] > 128) number |= 1u << bit;
    return number;
}

// The first time at or after `from` where the sound grows louder than a tenth.
double soundOnsetAfter(const std::vector<float>& samples, double from) {
    for (std::size_t i = static_cast<std::size_t>(from * soundRate); i < samples.size(); ++i)
        if (std::abs(samples[i]) > 0.1f) return static_cast<double>(i) / soundRate;
    return -1;
}

TEST_F(RecordingSoundKeepsTime, TheMovieOfTheMovedLaterPartSoundsWhereItsPicturesAre) {
    const fs::path package = recording();
    const fs::path saved = folder_ / "moved.vistrelcomposition";
    {
        auto opened = openDocument(package.string(), media_);
        ASSERT_TRUE(opened) << opened.error();
        CompositionDocument& document = *opened.value();
        FakeDocumentWindow window;
        document.setWindow(&window);
        SoundSteps steps{document, window};
        steps.split();
        steps.moveLaterPart();
        ASSERT_TRUE(document.writeSafelyToURL(saved.string(), PackageIcon::Skip).ok());
        document.setWindow(nullptr);
        document.tearDown();
    }
    const fs::path movie = folder_ / "moved.mov";
    const ToolRun run =
        runTool(VISTREL_EXPORT_TOOL, "'" + saved.string() + "' '" + movie.string() + "' --fps " +
                                         std::to_string(pictureRate) + " --codec prores");
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;

    // The pictures: recorded frame 20 shows at 2 s, frame 60 (6 s into the recording) a second
    // later than recorded, after the moved cut at 4 s.
    const std::vector<int> indexes = {20, 69, 70};
    const auto frames = referenceFrames(movie.string(), indexes, 256, 64);
    ASSERT_EQ(frames.size(), indexes.size());
    EXPECT_EQ(numberOfShownFrame(frames[0]), 20u);
    EXPECT_EQ(numberOfShownFrame(frames[1]), 59u);
    EXPECT_EQ(numberOfShownFrame(frames[2]), 60u);

    // The sound: the burst recorded at 2 s sounds at 2 s, the one at 6 s with its picture at 7 s.
    const std::vector<float> samples = referenceSamples(movie.string(), soundRate, 1);
    ASSERT_FALSE(samples.empty());
    EXPECT_NEAR(soundOnsetAfter(samples, 1), 2.0, oneSoundFrame);
    EXPECT_NEAR(soundOnsetAfter(samples, 4), 7.0, oneSoundFrame) << "the later part's sound is a second late";
}

#endif

} // namespace
} // namespace vtl::test
