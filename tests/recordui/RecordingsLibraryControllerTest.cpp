/*
 * Runs the recordings library on real folders, with synthetic packages and movies made by ffmpeg.
 * Starting with a delegate lists the folder and begins watching it; a background thread then
 * queries each listed item, and its results reach the delegates through the main loop. The tests
 * therefore change files, run the main loop until the expected state shows, and stop with the same
 * delegate. Renaming, deleting and switching the folder are checked both on disk and in the list.
 */
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "recordui/VTLRecordingsLibraryController.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

using Library = VTLRecordingsLibraryController;
using LibraryRecording = VTLRecordingsLibraryControllerRecording;

// Fast timings so watch tests do not wait a second for every step.
constexpr Library::Timing fastTiming{0.05, 0.2, 0.1};

// Counts list changes and keeps the updated recordings in order of arrival. The shared pointers
// keep those recordings alive even when the library has dropped them.
struct CountingDelegate : VTLRecordingsLibraryControllerDelegate {
    int changes = 0;
    std::vector<std::shared_ptr<LibraryRecording>> updated;
    void recordingsLibraryControllerDidChangeAvailableRecordings(Library&) override { ++changes; }
    void recordingsLibraryControllerDidUpdateRecording(
        Library&, const std::shared_ptr<LibraryRecording>& recording) override {
        updated.push_back(recording);
    }
};

// Writes a short recording at 5 frames per second, with moving shapes small enough for a screen of
// 64 x 64. The assertion ends just this helper, so the calling test goes on after a failure.
void writeSmallPackage(const fs::path& path, std::uint32_t width, std::uint32_t height,
                       double seconds = 1.0) {
    SyntheticRecordingSettings settings;
    settings.screen.width = width;
    settings.screen.height = height;
    settings.screen.movingRectSize = 16;
    settings.screen.changingRectWidth = 32;
    settings.screen.changingRectHeight = 8;
    settings.framesPerSecond = 5;
    settings.seconds = seconds;
    settings.encodeThreads = 1;
    fs::create_directories(path);
    ASSERT_TRUE(writeSyntheticRecording(path.string(), settings).ok()) << path;
}

// Makes a test movie by running ffmpeg through the shell; without video the size is ignored and a
// sine tone is encoded. It returns false when ffmpeg is absent or fails, so callers assert on it.
// The path is put in single quotes and must not contain one itself.
bool makeMovie(const fs::path& path, const std::string& size, double seconds, bool withVideo = true) {
    const std::string input = withVideo
                                  ? "-f lavfi -i testsrc2=s=" + size + ":r=10:d=" + std::to_string(seconds) +
                                        " -c:v libx264 -preset ultrafast -threads 1 -pix_fmt yuv420p"
                                  : "-f lavfi -i sine=f=300:d=" + std::to_string(seconds) + " -c:a aac";
    const std::string command =
        "ffmpeg -nostdin -v error -y " + input + " '" + path.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Keeps the library folder, the trash and a place outside the library under one root. Items can
// thus be moved between them with a plain rename, which would fail across file systems.
class RecordingsLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name together keep tests apart, also when they run in
        // separate processes.
        root_ = fs::temp_directory_path() / ("vistrel-library-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        folder_ = root_ / "Library";
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::unique_ptr<Library> makeLibrary() {
        // The folder is handed over as a function, not a path, so a test can change folder_ and
        // have the library pick up the new one. The function refers to the fixture, so the library
        // must not outlive it.
        auto library = std::make_unique<Library>([this] { return folder_; }, fastTiming);
        // Sends deleted items to a folder of the test, not to the trash of the user who runs it.
        library->setTrashPlaces(TrashPlaces{root_ / "Trash"});
        return library;
    }

    static std::set<std::string> names(const Library& library) {
        std::set<std::string> out;
        for (const auto& recording : library.recordings())
            out.insert(recording->path().filename().string());
        return out;
    }

    // True when no listed item waits for its query and the thread has ended. An empty list with no
    // thread counts as done, so a caller that expects a new item must also check that it is
    // listed.
    static bool allQueried(const Library& library) {
        for (const auto& recording : library.recordings())
            if (recording->needsToQueryData()) return false;
        return !library.queryThreadIsRunning();
    }

    // Compares the whole file name, extension and case included, and returns null when nothing
    // matches.
    std::shared_ptr<LibraryRecording> find(const Library& library, const std::string& name) {
        for (const auto& recording : library.recordings())
            if (recording->path().filename() == name) return recording;
        return nullptr;
    }

    fs::path root_;
    fs::path folder_;
};

TEST_F(RecordingsLibraryTest, EmptyFolderListsNothing) {
    auto library = makeLibrary();
    CountingDelegate delegate;
    // Works before any delegate has started the library.
    EXPECT_FALSE(library->anyRecordingPresent());
    library->startWithDelegate(&delegate);
    EXPECT_TRUE(library->recordings().empty());
    // A first listing that finds nothing is not reported as a change.
    EXPECT_EQ(delegate.changes, 0);
    // Removed while the library is still running, so the listing meets a path that is gone.
    fs::remove_all(folder_);
    EXPECT_TRUE(library->completeRecordingPathsInLibraryFolder().empty())
        << "a missing folder reads as empty";
    library->stopWithDelegate(&delegate);
}

TEST_F(RecordingsLibraryTest, AdmitsPackagesAndMoviesQueriesThemAndMarksTheBroken) {
    writeSmallPackage(folder_ / "Wide.vistrelRecord", 320, 180);
    writeSmallPackage(folder_ / "Tall.vistrelRecord", 108, 192);
    writeSmallPackage(folder_ / "Upper.VISTRELRECORD", 160, 120);
    // A valid package, but inside a hidden subfolder, so it must stay out of the list.
    writeSmallPackage(folder_ / ".currentRecordings" / "Live.vistrelRecord", 64, 64);
    // Admitted by its name although it holds nothing; the query is what marks it as broken.
    fs::create_directories(folder_ / "Empty.vistrelRecord");
    fs::create_directories(folder_ / "Device.vistrelRecord");
    ASSERT_TRUE(makeMovie(folder_ / "Device.vistrelRecord" / "iOSDevice.mov", "96x160", 2.5));
    ASSERT_TRUE(makeMovie(folder_ / "Clip.mov", "160x90", 3.4));
    ASSERT_TRUE(makeMovie(folder_ / "Sound.m4a", "", 1, false));
    std::ofstream(folder_ / "notes.txt") << "not a movie";
    fs::create_directories(folder_ / "Loop.vistrelRecord");
    // One link leads back into the package and the next to the root of the disk. A size count that
    // followed them would go round in circles or take in the whole machine.
    fs::create_directory_symlink(".", folder_ / "Loop.vistrelRecord" / "again");
    fs::create_directory_symlink("/", folder_ / "Loop.vistrelRecord" / "root");
    // A link to itself cannot be resolved, and the listing has to get past it without failing.
    fs::create_symlink(folder_ / "self", folder_ / "self");

    auto library = makeLibrary();
    CountingDelegate delegate;
    EXPECT_TRUE(library->anyRecordingPresent());
    library->startWithDelegate(&delegate);
    // The main loop has not run yet, so the first listing is made and reported within
    // startWithDelegate.
    EXPECT_EQ(delegate.changes, 1);
    EXPECT_EQ(names(*library),
              (std::set<std::string>{"Wide.vistrelRecord", "Tall.vistrelRecord", "Upper.VISTRELRECORD",
                                     "Empty.vistrelRecord", "Device.vistrelRecord", "Clip.mov",
                                     "Loop.vistrelRecord"}));
    // Two conditions, since the data may be ready before the updates have come through the main
    // loop. Seven is the number of listed items, the broken ones included.
    ASSERT_TRUE(runMainLoopUntil([&] { return allQueried(*library) && delegate.updated.size() >= 7; }, 60));

    // Durations are whole seconds with the rest cut: the 3.4 second clip gives 3, and the
    // tolerance of 0.25 would not let 3.4 pass. Upright pictures get more previews than wide ones,
    // 8 and 7 against 3.
    const struct {
        const char* name;
        bool broken;
        int previews;
        double duration;
        Size size;
        RecordingKind kind;
    } cases[] = {
        {"Wide.vistrelRecord", false, 3, 1, Size{320, 180}, RecordingKind::Package},
        {"Tall.vistrelRecord", false, 8, 1, Size{108, 192}, RecordingKind::Package},
        {"Upper.VISTRELRECORD", false, 3, 1, Size{160, 120}, RecordingKind::Package},
        {"Empty.vistrelRecord", true, 0, 0, Size{0, 0}, RecordingKind::Package},
        {"Loop.vistrelRecord", true, 0, 0, Size{0, 0}, RecordingKind::Package},
        {"Device.vistrelRecord", false, 7, 2, Size{96, 160}, RecordingKind::Package},
        {"Clip.mov", false, 3, 3, Size{160, 90}, RecordingKind::Movie},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto recording = find(*library, c.name);
        ASSERT_TRUE(recording);
        const RecordingQueriedData data = recording->data();
        EXPECT_EQ(data.isBroken, c.broken);
        EXPECT_EQ(static_cast<int>(data.previewImages.size()), c.previews);
        EXPECT_NEAR(data.duration, c.duration, 0.25);
        EXPECT_EQ(data.size, c.size);
        EXPECT_EQ(recording->recordingKind(), c.kind);
        for (const BitmapImage& image : data.previewImages) {
            EXPECT_LE(image.width(), 320u);
            EXPECT_FALSE(image.isEmpty());
        }
    }
    const auto device = find(*library, "Device.vistrelRecord");
    EXPECT_TRUE(device->isIOSOnlyMovie());
    // The package's size is that of the one movie in it; the folder itself adds nothing.
    EXPECT_EQ(device->fileSize(),
              static_cast<std::int64_t>(fs::file_size(folder_ / "Device.vistrelRecord/iOSDevice.mov")));
    for (const BitmapImage& image : device->data().previewImages)
        EXPECT_LE(image.height(), 200u);
    EXPECT_EQ(find(*library, "Clip.mov")->displayDuration(), "00:00:03");
    EXPECT_EQ(find(*library, "Clip.mov")->fileSize(),
              static_cast<std::int64_t>(fs::file_size(folder_ / "Clip.mov")));
    EXPECT_LT(find(*library, "Loop.vistrelRecord")->fileSize(), 1000) << "links are not followed";
    // The shown name leaves out the extension.
    EXPECT_EQ(find(*library, "Wide.vistrelRecord")->displayName(), "Wide");
    library->stopWithDelegate(&delegate);
}

TEST_F(RecordingsLibraryTest, RenameRefusesBadNamesAndExistingTargets) {
    writeSmallPackage(folder_ / "Clip.vistrelRecord", 64, 64);
    writeSmallPackage(folder_ / "Other.vistrelRecord", 64, 64);
    auto library = makeLibrary();
    CountingDelegate delegate;
    library->startWithDelegate(&delegate);
    const auto clip = find(*library, "Clip.vistrelRecord");
    ASSERT_TRUE(clip);
    // Path-like names, an empty one, one with a dot and one already taken are all refused, and a
    // refusal must leave both packages where they were.
    for (const char* bad : {".", "~", "/", "", "a.b", "Other"}) {
        EXPECT_FALSE(library->renameRecording(*clip, bad).ok()) << '"' << bad << '"';
        EXPECT_TRUE(fs::exists(folder_ / "Clip.vistrelRecord"));
        EXPECT_TRUE(fs::exists(folder_ / "Other.vistrelRecord/vtldata") ||
                    fs::exists(folder_ / "Other.vistrelRecord"));
    }
    EXPECT_TRUE(library->renameRecording(*clip, "Clip").ok()) << "the current name changes nothing";
    EXPECT_TRUE(fs::exists(folder_ / "Clip.vistrelRecord"));
    // The new name is given without an extension, and the package keeps its own.
    EXPECT_TRUE(library->renameRecording(*clip, "Demo").ok());
    EXPECT_FALSE(fs::exists(folder_ / "Clip.vistrelRecord"));
    EXPECT_TRUE(fs::is_directory(folder_ / "Demo.vistrelRecord"));
    ASSERT_TRUE(runMainLoopUntil([&] { return names(*library).count("Demo.vistrelRecord") == 1; }, 10))
        << "the watch reports the new name";
    EXPECT_EQ(names(*library).count("Clip.vistrelRecord"), 0u);
    library->stopWithDelegate(&delegate);
}

TEST_F(RecordingsLibraryTest, DeleteMovesToTheTrash) {
    writeSmallPackage(folder_ / "Clip.vistrelRecord", 64, 64);
    auto library = makeLibrary();
    CountingDelegate delegate;
    library->startWithDelegate(&delegate);
    ASSERT_TRUE(library->deleteRecording(*find(*library, "Clip.vistrelRecord")).ok());
    EXPECT_FALSE(fs::exists(folder_ / "Clip.vistrelRecord"));
    EXPECT_TRUE(fs::exists(root_ / "Trash/files/Clip.vistrelRecord/vtldata") ||
                fs::is_directory(root_ / "Trash/files/Clip.vistrelRecord"));
    // The freedesktop.org trash keeps the item under files and a matching .trashinfo record under
    // info, which file managers need to put it back.
    EXPECT_TRUE(fs::exists(root_ / "Trash/info/Clip.vistrelRecord.trashinfo"));
    ASSERT_TRUE(runMainLoopUntil([&] { return library->recordings().empty(); }, 10));
    library->stopWithDelegate(&delegate);
}

TEST_F(RecordingsLibraryTest, WatchFollowsDelegatesAndCoalescesBursts) {
    auto library = makeLibrary();
    CountingDelegate first;
    CountingDelegate second;
    EXPECT_FALSE(library->folderWatchIsRunning());
    library->startWithDelegate(&first);
    library->startWithDelegate(&second);
    // Starting the same delegate twice counts once: a single stop removes it below, and the watch
    // then ends with the second delegate.
    library->startWithDelegate(&first);
    EXPECT_TRUE(library->folderWatchIsRunning());
    library->stopWithDelegate(&first);
    EXPECT_TRUE(library->folderWatchIsRunning()) << "one delegate is left";

    // Settle, then a burst of 1,000 changes to one file.
    runMainLoopUntil([] { return false; }, 0.3);
    // Read after the pause, so that refreshes left over from starting are not counted as part of
    // the burst.
    const std::uint64_t before = library->refreshCount();
    for (int i = 0; i < 1000; ++i)
        std::ofstream(folder_ / "Burst.mov") << i;
    // The file is young: nothing happens until it has been quiet a while.
    runMainLoopUntil([] { return false; }, 1.2);
    // A thousand writes lead to a single refresh. The wait before this is far longer than the fast
    // timings, so a second refresh would have had time to show.
    EXPECT_EQ(library->refreshCount(), before + 1);

    library->stopWithDelegate(&second);
    EXPECT_FALSE(library->folderWatchIsRunning());
    // Taken after the last delegate has left; the new file below must not raise it.
    const std::uint64_t stopped = library->refreshCount();
    std::ofstream(folder_ / "Later.mov") << "x";
    runMainLoopUntil([] { return false; }, 0.6);
    EXPECT_EQ(library->refreshCount(), stopped) << "nobody listens";
}

TEST_F(RecordingsLibraryTest, PackagesMovedInAndOutAndTheFolderMadeAgain) {
    writeSmallPackage(root_ / "Outside.vistrelRecord", 64, 64);
    auto library = makeLibrary();
    CountingDelegate delegate;
    library->startWithDelegate(&delegate);
    // The rename brings the finished package in as one step, so the library does not meet it half
    // written.
    fs::rename(root_ / "Outside.vistrelRecord", folder_ / "Inside.vistrelRecord");
    ASSERT_TRUE(runMainLoopUntil([&] { return names(*library).count("Inside.vistrelRecord") == 1; }, 10));

    fs::rename(folder_ / "Inside.vistrelRecord", root_ / "Outside.vistrelRecord");
    ASSERT_TRUE(runMainLoopUntil([&] { return library->recordings().empty(); }, 10));

    // The folder goes and comes back: the new one is watched.
    fs::remove_all(folder_);
    // Gives the watch time to notice that the folder is gone before a new one appears under the
    // same path; the second pause lets it take up the new folder.
    runMainLoopUntil([] { return false; }, 0.4);
    fs::create_directories(folder_);
    runMainLoopUntil([] { return false; }, 0.4);
    fs::rename(root_ / "Outside.vistrelRecord", folder_ / "Back.vistrelRecord");
    ASSERT_TRUE(runMainLoopUntil([&] { return names(*library).count("Back.vistrelRecord") == 1; }, 10));
    library->stopWithDelegate(&delegate);
}

TEST_F(RecordingsLibraryTest, ItemWrittenAfterItsQueryIsQueriedAgain) {
    // An empty package stands for a copy that has just begun, so its first query finds it broken.
    fs::create_directories(folder_ / "Slow.vistrelRecord");
    auto library = makeLibrary();
    CountingDelegate delegate;
    library->startWithDelegate(&delegate);
    ASSERT_TRUE(runMainLoopUntil([&] { return allQueried(*library); }, 10));
    EXPECT_TRUE(find(*library, "Slow.vistrelRecord")->isBroken()) << "half copied";

    // The rest of the copy arrives, then something at the top level changes.
    writeSmallPackage(root_ / "Full.vistrelRecord", 64, 64);
    // Moves the contents in piece by piece, which changes the package but not the list of names in
    // the library folder.
    for (const auto& entry : fs::directory_iterator(root_ / "Full.vistrelRecord"))
        fs::rename(entry.path(), folder_ / "Slow.vistrelRecord" / entry.path().filename());
    // Not a recording itself, it just sets off a refresh. That refresh must see that the package
    // has changed since its query, although its name is already known, and query it again.
    std::ofstream(folder_ / "poke.txt") << "x";
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return allQueried(*library) && !find(*library, "Slow.vistrelRecord")->isBroken(); }, 10));
    library->stopWithDelegate(&delegate);
}

TEST_F(RecordingsLibraryTest, LibraryPathSwitchAndNotification) {
    const fs::path other = root_ / "Other";
    fs::create_directories(other);
    writeSmallPackage(other / "There.vistrelRecord", 64, 64);
    writeSmallPackage(folder_ / "Here.vistrelRecord", 64, 64);
    auto library = makeLibrary();
    CountingDelegate delegate;
    library->startWithDelegate(&delegate);
    EXPECT_EQ(names(*library), (std::set<std::string>{"Here.vistrelRecord"}));
    // Set before the post, because the library asks its folder function for the path when the
    // notification comes.
    folder_ = other;
    NotificationCenter::defaultCenter().post(libraryPathChangedNotification);
    // Checked without running the main loop, so the new folder must be listed by the time post
    // returns.
    EXPECT_EQ(names(*library), (std::set<std::string>{"There.vistrelRecord"}));
    EXPECT_TRUE(library->folderWatchIsRunning());
    // Written outside the watched folder and then renamed into it, so that the watch meets a
    // complete package.
    writeSmallPackage(root_ / "New.vistrelRecord", 64, 64);
    fs::rename(root_ / "New.vistrelRecord", other / "New.vistrelRecord");
    ASSERT_TRUE(runMainLoopUntil([&] { return names(*library).count("New.vistrelRecord") == 1; }, 10))
        << "the new folder is watched";
    library->stopWithDelegate(&delegate);
}

TEST_F(RecordingsLibraryTest, QueryThreadEndsRestartsAndQuitsMidway) {
    writeSmallPackage(folder_ / "One.vistrelRecord", 64, 64);
    auto library = makeLibrary();
    CountingDelegate delegate;
    library->startWithDelegate(&delegate);
    ASSERT_TRUE(runMainLoopUntil([&] { return allQueried(*library); }, 10));
    EXPECT_FALSE(library->queryThreadIsRunning()) << "ends when nothing waits";

    writeSmallPackage(root_ / "Two.vistrelRecord", 64, 64);
    fs::rename(root_ / "Two.vistrelRecord", folder_ / "Two.vistrelRecord");
    // The count is tested first because the old list of one item is already fully queried;
    // allQueried alone could end the wait before the new item is seen.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return library->recordings().size() == 2 && allQueried(*library); }, 10))
        << "a new thread for the new item";
    library->stopWithDelegate(&delegate);

    // Many items; the library goes while the main thread is not serving the queue.
    for (int i = 0; i < 20; ++i)
        fs::copy(folder_ / "One.vistrelRecord", folder_ / ("Copy" + std::to_string(i) + ".vistrelRecord"));
    auto busy = makeLibrary();
    CountingDelegate watcher;
    // From here until busy is gone the main loop is not run, so results found by the thread can
    // pile up but not be delivered.
    busy->startWithDelegate(&watcher);
    // The thread may already have finished these small items; what it found waits on the main queue.
    EXPECT_TRUE(watcher.updated.empty());
    busy->stopWithDelegate(&watcher);
    // Destroying the library in the middle of its queries must end the thread cleanly, and the
    // results still in the queue must not touch the library afterwards.
    busy.reset();
    // Now serves whatever was left in the main queue; the delegate must still have received
    // nothing.
    runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_TRUE(watcher.updated.empty()) << "nothing reaches a gone library's delegates";
}

} // namespace
