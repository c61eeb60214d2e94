// The recording importer over a synthetic recording package with side files made by the ffmpeg
// tool: the objects each side file yields, their names and places, the cuts at the pauses with the
// override size, pauses next to the start, the end or each other, the recorded pointer style,
// skipped pause times and unreadable side files, and a recording opened as a new composition.

#include "DocumentImportSupport.h"
#include "DocumentTestSupport.h"
#include "MediaFixtures.h"
#include "document/DocumentOpening.h"
#include "model/CompositionRectangularState.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/MouseVisualization.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/PropertyList.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"
#include "tracks/CompositionVistrelTrack.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using test::ImportTestDocument;

// The side movies below are also made 24 seconds long, with the number written into their ffmpeg
// arguments. Change them together, or the pieces of sound and picture no longer end where the
// tests expect.
constexpr double recordingSeconds = 24;

fs::path recordingFolder() {
    return fs::path(test::scratchFolder()) / "import-recording";
}

// The screen recording alone, made once for the process.
const fs::path& screenOnlyPackage() {
    // A static local is initialised on the first call, so the package is written once and later
    // calls return the same path. Tests must work on a copy, as makePackage does, because changes
    // here would reach the tests that follow.
    static const fs::path package = [] {
        const fs::path made = recordingFolder() / "base" / "screen.vistrelRecord";
        fs::create_directories(made.parent_path());
        SyntheticRecordingSettings settings;
        settings.screen.width = 1024;
        settings.screen.height = 768;
        // Two frames a second give 48 frames for the 24 seconds, which keeps the package small and
        // quick to copy.
        settings.framesPerSecond = 2;
        settings.seconds = recordingSeconds;
        auto written = writeSyntheticRecording(made.string(), settings);
        EXPECT_TRUE(written) << written.error();
        return made;
    }();
    return package;
}

// The side movies, made once.
std::string sideMovie(const std::string& name, const std::string& arguments) {
    // The file is looked up by its name alone. Two calls with the same name and different
    // arguments would both get the file made first, so new arguments need a new name. The base
    // folder must exist by now; makePackage sees to that by copying the screen recording before it
    // asks for a side movie.
    const fs::path path = recordingFolder() / "base" / name;
    if (!fs::exists(path)) {
        // ffmpeg writes under a temporary name, and the rename afterwards makes the finished file
        // appear in one go, so an interrupted run leaves nothing that looks complete. The
        // extension is repeated at the end, as in camera.mov.part.mov, because ffmpeg chooses the
        // container by it.
        const fs::path temporary = path.string() + ".part" + path.extension().string();
        EXPECT_TRUE(
            test::runCommand("ffmpeg -nostdin -v error -y " + arguments + " '" + temporary.string() + "'"));
        fs::rename(temporary, path);
    }
    return path.string();
}

std::string systemSound() {
    return sideMovie("system.m4a", "-f lavfi -i sine=f=440:d=24 -c:a aac -ac 2");
}
std::string cameraMovie() {
    // The picture is 16 to 9, which the expected camera rectangle of 512 by 288 depends on.
    return sideMovie("camera.mov", "-f lavfi -i testsrc2=s=1280x720:r=2:d=24 -f lavfi -i sine=f=220:d=24 "
                                   "-c:v libx264 -preset ultrafast -threads 1 -pix_fmt yuv420p -c:a aac");
}
std::string deviceMovie() {
    // An upright picture, narrower than the screen recording and unlike the pause sizes used
    // below, so its own size cannot be mistaken for one of them.
    return sideMovie("device.mov", "-f lavfi -i testsrc2=s=360x640:r=2:d=24 -f lavfi -i sine=f=660:d=24 "
                                   "-c:v libx264 -preset ultrafast -threads 1 -pix_fmt yuv420p -c:a aac");
}

void writeText(const fs::path& path, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed at the end of the statement and
    // can be read at once.
    std::ofstream(path, std::ios::binary) << text;
}

void writePauses(const fs::path& package, PropertyList pauses) {
    // A failed assertion leaves this helper but not the test that called it; the test is marked as
    // failed and runs on.
    ASSERT_TRUE(pauses.writeToFile(package / "pauseTimes", PropertyListFormat::Xml));
}

PropertyList pause(double time, std::optional<std::string> size = std::nullopt) {
    PropertyList entry = PropertyList::dictionary({{"time", time}});
    // The key is left out entirely when no size is given, so a pause without a size differs from
    // one whose size cannot be read.
    if (size) entry.set("size", *size);
    return entry;
}

// A copy of the screen recording under `name`, with the chosen side files.
struct SideFiles {
    // The tests fill this by position, as in {true, true, false, std::nullopt, false}, so the
    // order of the fields is part of its use. A field inserted in the middle would silently shift
    // the flags after it.
    bool systemSound = false;
    bool camera = false;
    bool device = false;
    std::optional<std::string> deviceName;
    bool mouseStyle = false;
};

fs::path makePackage(const std::string& name, const SideFiles& sides) {
    // The name chooses the folder, while the package itself is called Take in every test; the
    // screen track's expected name comes from there.
    const fs::path package = recordingFolder() / name / "Take.vistrelRecord";
    // Removes the whole folder around the package, with whatever an earlier row or run left in it.
    // Call this before creating a document or media manager that works in the same folder, or
    // their files are deleted too.
    fs::remove_all(package.parent_path());
    fs::create_directories(package.parent_path());
    fs::copy(screenOnlyPackage(), package, fs::copy_options::recursive);
    // The importer finds side files by these fixed names inside the package, so the names here
    // must match the ones it looks for.
    if (sides.systemSound) fs::copy_file(systemSound(), package / "system.m4a");
    if (sides.camera) fs::copy_file(cameraMovie(), package / "additionalAudioAndVideo.mov");
    if (sides.device) fs::copy_file(deviceMovie(), package / "iOSDevice.mov");
    if (sides.deviceName) {
        EXPECT_TRUE(PropertyList::dictionary({{"DeviceName", *sides.deviceName}})
                        .writeToFile(package / "iOSDeviceMeta.plist", PropertyListFormat::Xml));
    }
    if (sides.mouseStyle) {
        MouseVisualization style;
        // Clicks off and pointer on is a recognisable combination: the full-package test expects
        // the screen track to show no mouse events.
        style.visualizesClicks = false;
        style.visualizeMouseCursor = true;
        auto bytes = style.archivedData();
        EXPECT_TRUE(bytes) << bytes.error();
        if (bytes) test::writeFileBytes((package / "mouseVisualization").string(), bytes.value());
    }
    return package;
}

// Collects the objects of one class in the order of the list. The pointers are borrowed, so they
// hold only while the list or someone else keeps the objects alive.
template <typename Kind> std::vector<Kind*> objectsOfKind(const ObjectList& objects) {
    std::vector<Kind*> found;
    for (const auto& object : objects)
        if (auto* kind = dynamic_cast<Kind*>(object.get())) found.push_back(kind);
    return found;
}

Rect noneRect(const CompositionBaseObject& object) {
    auto* state = dynamic_cast<CompositionRectangularState*>(object.noneAnimationState().get());
    // An object without a rectangular state yields an empty rectangle, so the size checks fail
    // with readable numbers instead of a null pointer being followed.
    return state ? state->rect() : Rect();
}

class DocumentImportRecording : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(recordingFolder()); }
};

TEST_F(DocumentImportRecording, AFullPackageAddedAtFiveSeconds) {
    const fs::path package = makePackage("full", {true, true, true, std::string("Test Phone"), true});
    // Pause times count from the start of the recording. Inserted at 5 seconds, the pauses at 10
    // and 20 become cuts at 15 and 25 on the timeline.
    writePauses(package, PropertyList::array({pause(10), pause(20, "{1024, 576}")}));
    ImportTestDocument fixture(recordingFolder() / "full");
    CompositionObjectsContainer& container = *fixture.document.objectsContainer();
    // Closes a step left open by the setup, so that the count taken next differs from the later
    // one by the import's step alone.
    runMainLoopOnce(0);
    const std::size_t stepsBefore = fixture.document.undoManager()->undoStepCount();
    fixture.window.answers.push_back({0, false}); // enlarge for the screen

    auto added = fixture.document.addVistrelRecordFromPath(package.string(), 5);
    ASSERT_TRUE(added);
    runMainLoopOnce(0);
    EXPECT_EQ(fixture.window.alertsShown.size(), 1u) << "only the screen enlarges the canvas";
    EXPECT_EQ(container.canvasSize(), (Size{1024, 768}));
    EXPECT_EQ(fixture.window.groupingLevelsAtAlerts, std::vector<int>{0})
        << "asked before the import's undo step opens";

    // Screen, system sound, device picture and sound, camera picture and sound, then two later
    // pieces of each.
    ASSERT_EQ(added->size(), 6u * 3u);
    auto* screen = dynamic_cast<CompositionVistrelTrack*>((*added)[0].get());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->name(), "Take");
    auto* systemAudio = dynamic_cast<CompositionAudioTrackObject*>((*added)[1].get());
    ASSERT_TRUE(systemAudio);
    auto* deviceVideo = dynamic_cast<CompositionMovieTrackObject*>((*added)[2].get());
    auto* deviceAudio = dynamic_cast<CompositionAudioTrackObject*>((*added)[3].get());
    auto* cameraVideo = dynamic_cast<CompositionMovieTrackObject*>((*added)[4].get());
    auto* cameraAudio = dynamic_cast<CompositionAudioTrackObject*>((*added)[5].get());
    ASSERT_TRUE(deviceVideo && deviceAudio && cameraVideo && cameraAudio);
    EXPECT_EQ(deviceVideo->name(), "Test Phone");
    EXPECT_EQ(deviceAudio->name(), "Test Phone");

    // The sound and the camera follow the screen; the device does not.
    const auto& dependents = screen->dependentTracks();
    // The dependents are held by smart pointers, so this compares addresses to ask for the same
    // object and not an equal one.
    auto depends = [&](const CompositionBaseObject* object) {
        return std::any_of(dependents.begin(), dependents.end(),
                           [&](const auto& d) { return d.get() == object; });
    };
    EXPECT_TRUE(depends(systemAudio));
    EXPECT_TRUE(depends(cameraVideo));
    EXPECT_TRUE(depends(cameraAudio));
    EXPECT_FALSE(depends(deviceVideo));

    // The camera: at (10, 10), half the screen's width.
    const Rect camera = noneRect(*cameraVideo);
    EXPECT_NEAR(camera.origin.x, 10, 1e-6);
    EXPECT_NEAR(camera.origin.y, 10, 1e-6);
    // Half of the screen's 1024 is 512, and the camera's 16 to 9 shape makes the height 288.
    EXPECT_NEAR(camera.size.width, 512, 1e-3);
    EXPECT_NEAR(camera.size.height, 288, 1e-3);
    // The device picture, at the pause size fitted into the canvas.
    const Rect device = noneRect(*deviceVideo);
    // The size of the second pause already shapes the first piece's rectangle, although that piece
    // has no override size of its own. At 1024 by 576 it fits the enlarged 1024 by 768 canvas
    // without scaling.
    EXPECT_NEAR(device.size.width, 1024, 1e-3);
    EXPECT_NEAR(device.size.height, 576, 1e-3);

    // Cut at 25 s, then at 15 s: the first pieces end at 15, the later ones run 25 to the end and
    // 15 to 25.
    for (std::size_t i = 0; i < 6; ++i) {
        // The recording lies from 5 to 29. The cut at 25 splits off the last part, which becomes
        // the second batch; the cut at 15 then divides 5 to 25, and its right half becomes the
        // third batch. The batches are therefore not in timeline order.
        SCOPED_TRACE(i);
        EXPECT_NEAR((*added)[i]->snapStartTime(), 5, 1e-6);
        EXPECT_NEAR((*added)[i]->snapEndTime(), 15, 1e-6);
        EXPECT_NEAR((*added)[6 + i]->snapStartTime(), 25, 1e-6);
        EXPECT_NEAR((*added)[12 + i]->snapStartTime(), 15, 1e-6);
        EXPECT_NEAR((*added)[12 + i]->snapEndTime(), 25, 1e-6);
    }
    // The pause with a size: the device's picture after it takes that size.
    auto* deviceAfterPause = dynamic_cast<CompositionMovieTrackObject*>((*added)[6 + 2].get());
    ASSERT_TRUE(deviceAfterPause);
    EXPECT_TRUE(deviceAfterPause->hasOverrideSize());
    EXPECT_EQ(deviceAfterPause->overrideSize(), (Size{1024, 576}));
    EXPECT_FALSE(deviceVideo->hasOverrideSize());

    // The recorded pointer style.
    ASSERT_TRUE(screen->recordMouseVisualization());
    EXPECT_TRUE(screen->recordMouseVisualization()->vistrelOwn);
    // The track starts out with the recorded style in use, not with a default one.
    EXPECT_EQ(screen->mouseVisualization(), screen->recordMouseVisualization());
    EXPECT_FALSE(screen->visualizesMouseEventsAtTime(0));

    EXPECT_EQ(fixture.window.editing.selectedObjects(), *added);
    // The container holds no object beyond those returned, so no uncut original stays behind.
    EXPECT_EQ(container.objects().size(), added->size());

    // One named step, and undo takes all of it.
    EXPECT_EQ(fixture.document.undoManager()->undoStepCount(), stepsBefore + 1);
    EXPECT_EQ(fixture.document.undoManager()->undoActionName(), "Add Recording");
    fixture.document.undoManager()->undo();
    EXPECT_TRUE(container.objects().empty());
    // The canvas goes back as well: the question was asked before the step opened, but the
    // enlargement it led to belongs to the step.
    EXPECT_EQ(container.canvasSize(), (Size{1280, 720}));
}

TEST_F(DocumentImportRecording, TheDevicesCanvasQuestionComesBeforeTheImportToo) {
    const fs::path package = makePackage("device-question", {false, false, true, std::nullopt, false});
    ImportTestDocument fixture(recordingFolder() / "device-question");
    // Smaller than the screen at 1024 by 768 and than the device picture at 360 by 640, so both of
    // them raise the question.
    fixture.document.objectsContainer()->setCanvasSize({320, 240});
    runMainLoopOnce(0);
    // Answers are used up in the order they are queued, and the screen asks first. Keeping the
    // canvas there leaves it at 320 by 240, so the final 360 by 640 can come from the device
    // picture alone.
    fixture.window.answers.push_back({1, false}); // the screen: keep the canvas
    fixture.window.answers.push_back({0, false}); // the device's picture: enlarge
    auto added = fixture.document.addVistrelRecordFromPath(package.string(), 0);
    ASSERT_TRUE(added);
    // A level of 0 at both alerts means no undo group was open while the user was being asked.
    EXPECT_EQ(fixture.window.groupingLevelsAtAlerts, (std::vector<int>{0, 0}));
    EXPECT_EQ(fixture.document.objectsContainer()->canvasSize(), (Size{360, 640}));
}

TEST_F(DocumentImportRecording, ShortDiskSpaceIsAskedAboutOncePerPackage) {
    const fs::path package = makePackage("low-disk", {true, true, false, std::nullopt, false});
    for (std::size_t button : {0u, 1u}) {
        SCOPED_TRACE(button);
        ImportTestDocument fixture(recordingFolder() / "low-disk");
        // The free space is at the 0.9 GB for which the movie importer's test expects a question,
        // before a single file of the package is subtracted.
        fixture.files->freeBytes = 900'000'000;
        fixture.window.answers.push_back({button, false});
        auto added = fixture.document.addVistrelRecordFromPath(package.string(), 0, EnlargeQuestion::DontAsk,
                                                               AutoEnlarge::Yes);
        // The package brings three media files, the screen, the system sound and the camera movie,
        // yet the question comes once.
        EXPECT_EQ(fixture.window.alertsWithMessage("AddResource_LowDiskSpace_Title"), 1u);
        EXPECT_EQ(added.has_value(), button == 1);
        // Proceeding with button 1 adds four objects: screen, system sound, camera picture and
        // camera sound. Cancelling with button 0 adds none, not even those that need little space.
        EXPECT_EQ(fixture.document.objectsContainer()->objects().size(), button == 1 ? 4u : 0u);
    }
}

// One row of the test for damaged pause lists, with the cuts that should remain.
struct PauseCase {
    const char* name;
    PropertyList pauses;
    std::vector<double> expectedCuts; // recording seconds
};

TEST_F(DocumentImportRecording, UnusablePauseEntriesAreSkipped) {
    // Times outside the recording, here -3 and 74, and a time that is text are dropped while the
    // usable entry beside them still cuts. A size that cannot be read costs the size alone: the
    // cut at 8 stays. A dictionary in place of the list means no cuts, and the recording is still
    // imported.
    const PauseCase cases[] = {
        {"before the start", PropertyList::array({pause(-3), pause(10)}), {10}},
        {"after the end", PropertyList::array({pause(10), pause(recordingSeconds + 50)}), {10}},
        {"a time that is no number",
         PropertyList::array({PropertyList::dictionary({{"time", "soon"}}), pause(12)}),
         {12}},
        {"a damaged size", PropertyList::array({pause(8, "{wide, tall}")}), {8}},
        {"a list that is no list", PropertyList::dictionary({{"time", 10.0}}), {}},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The package is rebuilt for every row, so the pause list of the row before cannot linger.
        const fs::path package = makePackage("pauses", {});
        writePauses(package, c.pauses);
        ImportTestDocument fixture(recordingFolder() / "pauses");
        auto added = fixture.document.addVistrelRecordFromPath(package.string(), 0, EnlargeQuestion::DontAsk,
                                                               AutoEnlarge::Yes);
        ASSERT_TRUE(added);
        // The package has no side files, so there is one screen track plus one more piece for each
        // cut.
        ASSERT_EQ(added->size(), 1 + c.expectedCuts.size());
        // A row has at most one cut, so result and timeline order agree. With several cuts the
        // later pieces come first, as in the full package.
        for (std::size_t i = 0; i < c.expectedCuts.size(); ++i)
            EXPECT_NEAR((*added)[1 + i]->snapStartTime(), c.expectedCuts[i], 1e-6);
        for (const auto& object : *added) {
            if (auto* video = dynamic_cast<CompositionMovieTrackObject*>(object.get())) {
                EXPECT_FALSE(video->hasOverrideSize());
            }
        }
    }
}

// One row of the edge test: where the pauses lie and what should be left on the timeline.
struct EdgePauseCase {
    const char* name;
    std::vector<double> pauseSeconds;
    // Each piece's start and end on the timeline and the recording second it begins with.
    std::vector<std::array<double, 3>> pieces;
};

// A piece shorter than a track can hold is left out where a pause lies next to the start, the end
// or another pause; what follows closes up, and the sound keeps to the picture.
TEST_F(DocumentImportRecording, PausesNextToAnEdgeTrimTheRecording) {
    const double end = recordingSeconds;
    // Pieces of 0.2 seconds and less drop out in these rows. In the last one, 8 to 8.1 goes, so
    // the part from 8.1 to 12 moves up to 8 and ends at 11.9. Then 12 to 12.2 goes, and the part
    // from 12.2 to 24 lasts 11.8 seconds from 11.9 to 23.7, which is the end less 0.3. With pauses
    // at 0.1 and 0.3 both short pieces at the front go, and the recording begins at 0 with its
    // second 0.3.
    const EdgePauseCase cases[] = {
        {"at the start", {0.02}, {{0, end - 0.02, 0.02}}},
        {"within a quarter second of the start", {0.2}, {{0, end - 0.2, 0.2}}},
        {"in the middle", {10}, {{0, 10, 0}, {10, end, 10}}},
        {"within a quarter second of the end", {end - 0.2}, {{0, end - 0.2, 0}}},
        {"at the end", {end - 0.01}, {{0, end - 0.01, 0}}},
        {"two close together", {10, 10.1}, {{0, 10, 0}, {10, end - 0.1, 10.1}}},
        {"two close together at the start", {0.1, 0.3}, {{0, end - 0.3, 0.3}}},
        {"close together around a piece that stays",
         {8, 8.1, 12, 12.2},
         {{0, 8, 0}, {8, 11.9, 8.1}, {11.9, end - 0.3, 12.2}}},
    };
    // Each case on its own, so a failed one does not hide the rest.
    const auto check = [](const EdgePauseCase& c) {
        // System sound is included so that every row can compare the cuts of a sound with those of
        // the picture.
        const fs::path package = makePackage("edge-pauses", {true, false, false, std::nullopt, false});
        PropertyList pauses = PropertyList::array();
        for (double seconds : c.pauseSeconds)
            ASSERT_TRUE(pauses.append(pause(seconds)));
        writePauses(package, pauses);
        ImportTestDocument fixture(recordingFolder() / "edge-pauses");
        CompositionObjectsContainer& container = *fixture.document.objectsContainer();
        // The round trip is set up before the import, so the import is the action it runs and
        // checks against this document's undo manager.
        test::UndoRoundTrip roundTrip(*fixture.document.undoManager(), fixture.document.objectsContainer());
        std::optional<ObjectList> added;
        // As the application opens a finished recording.
        roundTrip.check(c.name, [&] {
            // The package goes in through the movie importer's entry, which has to recognise it as
            // a recording. The result is kept in a variable outside, because the round trip runs
            // this as a callback.
            added = fixture.document.addMovieFromPath(package.string(), 0, EnlargeQuestion::DontAsk,
                                                      AutoEnlarge::Yes);
        });
        ASSERT_TRUE(added);
        EXPECT_TRUE(fixture.window.alertsShown.empty());
        auto screens = objectsOfKind<CompositionVistrelTrack>(container.objects());
        auto sounds = objectsOfKind<CompositionAudioTrackObject>(container.objects());
        ASSERT_EQ(screens.size(), c.pieces.size());
        // As many sounds as screen pieces: where a short piece of picture is left out, its sound
        // must go too.
        ASSERT_EQ(sounds.size(), c.pieces.size());
        // The container's order is front to back and not by time, so both lists are sorted before
        // they are compared with the rows. The generic parameters let one comparison serve both
        // classes.
        const auto byStart = [](const auto* a, const auto* b) {
            return a->snapStartTime() < b->snapStartTime();
        };
        std::sort(screens.begin(), screens.end(), byStart);
        std::sort(sounds.begin(), sounds.end(), byStart);
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            SCOPED_TRACE(i);
            // The casts to the common base give the list a single element type, so picture and
            // sound go through the same three checks.
            for (const CompositionTrackObject* piece :
                 {static_cast<const CompositionTrackObject*>(screens[i]),
                  static_cast<const CompositionTrackObject*>(sounds[i])}) {
                EXPECT_NEAR(piece->snapStartTime(), c.pieces[i][0], 1e-6) << piece->className();
                EXPECT_NEAR(piece->snapEndTime(), c.pieces[i][1], 1e-6) << piece->className();
                // The third number is the second of the recording at which the piece begins. It
                // shows that the skipped part is really gone and not merely shifted along the
                // timeline.
                EXPECT_NEAR(piece->movieStartTime(), c.pieces[i][2], 1e-6) << piece->className();
            }
        }
        // A piece that was left out must not remain in the selection or in the result.
        EXPECT_EQ(fixture.window.editing.selectedObjects(), *added);
    };
    for (const EdgePauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// The device's picture size after a pause holds for the piece kept after it, also where the
// recording is trimmed there or the piece right after the pause is left out.
TEST_F(DocumentImportRecording, APauseSizeReachesThePieceKeptAfterIt) {
    // One row of the size test; the flags also give the number of device pieces expected.
    struct SizeCase {
        const char* name;
        PropertyList pauses;
        std::vector<bool> overridden; // per device picture piece, in timeline order
    };
    // In the first row the 0.1 seconds before the pause drop out, so the single remaining piece
    // carries the size. In the second, the piece from 10 to 10.1 would have taken the size but is
    // too short to stay; the size passes to the piece that begins at 10.1, although the pause
    // there names none.
    const SizeCase cases[] = {
        {"next to the start", PropertyList::array({pause(0.1, "{1024, 576}")}), {true}},
        {"before a close pause", PropertyList::array({pause(10, "{1024, 576}"), pause(10.1)}), {false, true}},
        {"in the middle", PropertyList::array({pause(10, "{1024, 576}")}), {false, true}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path package = makePackage("pause-sizes", {false, false, true, std::nullopt, false});
        writePauses(package, c.pauses);
        ImportTestDocument fixture(recordingFolder() / "pause-sizes");
        auto added = fixture.document.addMovieFromPath(package.string(), 0, EnlargeQuestion::DontAsk,
                                                       AutoEnlarge::Yes);
        ASSERT_TRUE(added);
        // Picks out the device's pictures. The screen recording is a track of another class and is
        // not counted among them.
        auto pictures =
            objectsOfKind<CompositionMovieTrackObject>(fixture.document.objectsContainer()->objects());
        // Sorted by time, because the flags in the rows are in timeline order.
        std::sort(pictures.begin(), pictures.end(),
                  [](const auto* a, const auto* b) { return a->snapStartTime() < b->snapStartTime(); });
        ASSERT_EQ(pictures.size(), c.overridden.size());
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(pictures[i]->hasOverrideSize(), c.overridden[i]) << i;
            if (c.overridden[i]) {
                EXPECT_EQ(pictures[i]->overrideSize(), (Size{1024, 576})) << i;
            }
        }
    }
}

TEST_F(DocumentImportRecording, UnreadableSideFilesAreSkipped) {
    // The package starts with a good screen recording and no side files, so each damaged file is
    // placed by hand below.
    const fs::path package = makePackage("damaged", {});
    writeText(package / "system.m4a", "not a sound file");
    writeText(package / "mouseVisualization", "not an archive");
    test::writeFileBytes((package / "iOSDeviceMeta.plist").string(), {0xff, 0x00, 0x12});
    // One intact side file among the damaged ones shows that a bad file does not stop the import
    // of the others. Its name file is unreadable, so the device picture needs a name from
    // elsewhere.
    fs::copy_file(deviceMovie(), package / "iOSDevice.mov");
    writeText(package / "additionalAudioAndVideo.mov", "");
    ImportTestDocument fixture(recordingFolder() / "damaged");
    auto added = fixture.document.addVistrelRecordFromPath(package.string(), 0, EnlargeQuestion::DontAsk,
                                                           AutoEnlarge::Yes);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->size(), 3u) << "the screen and the device's picture and sound";
    auto* screen = dynamic_cast<CompositionVistrelTrack*>((*added)[0].get());
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->recordMouseVisualization());
    // The sound and the camera would be the dependents, and both were skipped; the device does not
    // follow the screen in any case.
    EXPECT_FALSE(screen->hasDependentTracks());
    EXPECT_NE((*added)[1]->name(), "") << "the device picture takes the default name";
}

TEST_F(DocumentImportRecording, OpenedAsACompositionItIsUntitledSizedToTheRecordingWithNothingToUndo) {
    const fs::path package = makePackage("opened", {true, true, false, std::nullopt, true});
    writePauses(package, PropertyList::array({pause(10)}));
    // Created after makePackage, which empties the folder that this manager's resources live in.
    SharedMediaManager media(recordingFolder() / "opened" / "TemporaryResources");
    auto opened = openRecordingAsComposition(package.string(), media);
    ASSERT_TRUE(opened) << opened.error();
    CompositionDocument& document = *opened.value();
    // Lets the event pass end first, so that a step wrongly left open by the import would show up
    // in the undo check.
    runMainLoopOnce(0);
    EXPECT_FALSE(document.fileURL());
    // The new document takes the screen's size as its canvas instead of staying at a default.
    EXPECT_EQ(document.objectsContainer()->canvasSize(), (Size{1024, 768}));
    EXPECT_FALSE(document.undoManager()->canUndo());
    EXPECT_TRUE(document.isDocumentEdited()) << "the recording is unsaved work with nothing to undo";
    // Screen, sound, camera picture and sound, each cut once.
    EXPECT_EQ(document.objectsContainer()->objects().size(), 8u);
    auto screens = objectsOfKind<CompositionVistrelTrack>(document.objectsContainer()->objects());
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_TRUE(screens[0]->recordMouseVisualization());
    // The objects are torn down before the manager drops the document's entries, and both happen
    // while document and manager still exist. The tests that use a manager of their own keep to
    // this order.
    document.objectsContainer()->tearDownObjects();
    media.removeEntriesForDocument(&document);

    // Without a readable recording there is nothing to open.
    const fs::path empty = recordingFolder() / "opened" / "Empty.vistrelRecord";
    // A package that has a side file but no screen recording. Sound alone is not enough to open
    // it, so no document is returned.
    fs::create_directories(empty);
    fs::copy_file(systemSound(), empty / "system.m4a");
    EXPECT_FALSE(openRecordingAsComposition(empty.string(), media));
}

TEST_F(DocumentImportRecording, ADocumentMadeFromARecordingSavesTheSameBytesEveryTime) {
    // The side files are entries inside the recording's entry: the fault showed there.
    const fs::path package = makePackage("resave", {true, true, false, std::nullopt, true});
    writePauses(package, PropertyList::array({pause(10)}));
    SharedMediaManager media(recordingFolder() / "resave" / "TemporaryResources");
    auto opened = openRecordingAsComposition(package.string(), media);
    ASSERT_TRUE(opened) << opened.error();
    CompositionDocument& document = *opened.value();
    runMainLoopOnce(0);

    const fs::path first = recordingFolder() / "resave" / "First.vistrelcomposition";
    EXPECT_TRUE(document.isDocumentEdited());
    ASSERT_TRUE(document.writeSafelyToURL(first.string()).ok());
    // Saving clears the edited state even though no undo step exists, so the state cannot depend
    // on the undo stack alone.
    EXPECT_FALSE(document.isDocumentEdited()) << "saved once, the recording is safe";
    // The contents are read into memory now, because the next save writes over the same package
    // and would otherwise leave nothing to compare with.
    const auto firstFiles = test::documentTreeContents(first);
    ASSERT_TRUE(firstFiles.contains("composition"));
    // Looks for the file name at any depth, so the check does not depend on where inside the
    // package the recording is placed.
    EXPECT_TRUE(std::any_of(firstFiles.begin(), firstFiles.end(), [](const auto& file) {
        return fs::path(file.first).filename() == "system.m4a";
    })) << "the recording is copied whole, with its side files";

    // Compares the lists of names before the bytes. The assertion leaves the lambda when they
    // differ, which matters because at() throws for a name that is absent. The comparison sits
    // inside EXPECT_TRUE so that a difference reports the file's name and does not print its whole
    // contents.
    auto expectSameFiles = [&](const fs::path& package) {
        const auto files = test::documentTreeContents(package);
        std::vector<std::string> names, expectedNames;
        for (const auto& [name, bytes] : files)
            names.push_back(name);
        for (const auto& [name, bytes] : firstFiles)
            expectedNames.push_back(name);
        ASSERT_EQ(names, expectedNames);
        for (const auto& [name, bytes] : firstFiles)
            EXPECT_TRUE(files.at(name) == bytes) << name << " differs from the first save";
    };
    {
        SCOPED_TRACE("saved again in place");
        // Saves over the package the document was just written to, so its media may already lie at
        // the target.
        ASSERT_TRUE(document.writeSafelyToURL(first.string()).ok());
        expectSameFiles(first);
    }
    // The first document gives up its objects and entries before the second one reads the same
    // package through the shared manager, so what the second saves comes from its own reading.
    document.objectsContainer()->tearDownObjects();
    media.removeEntriesForDocument(&document);

    {
        SCOPED_TRACE("opened and saved as another package");
        CompositionDocument reopened;
        // The manager is set before reading, since the document's media entries are kept there.
        reopened.setSharedMediaManager(&media);
        ASSERT_TRUE(reopened.readFromURL(first.string()).ok());
        const fs::path second = recordingFolder() / "resave" / "Second.vistrelcomposition";
        ASSERT_TRUE(reopened.writeSafelyToURL(second.string()).ok());
        // Another package name must not show in the contents: the second package has to match the
        // first save byte for byte, after a full round of reading and writing.
        expectSameFiles(second);
        reopened.objectsContainer()->tearDownObjects();
        media.removeEntriesForDocument(&reopened);
    }
}

} // namespace
} // namespace vtl
