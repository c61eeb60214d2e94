// Making custom snippets: the name rule, the preview's bounds and drawing order, one copy per
// media file under its own numbered name, and nothing left behind by a generation that fails or is
// stopped halfway through its copies.

#include "snippets/CustomSnippetGeneration.h"

#include "CustomSnippetTestSupport.h"
#include "model/CompositionMediaEntry.h"
#include "objects/CompositionTransition.h"
#include "platform/foundation/WorkStop.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetMediaCopies.h"
#include "support/PollUntil.h"

#include <QImage>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace vtl::test {
namespace {

// The members depend on their order of declaration: the catalog and the composition take paths
// under the scratch folder, and the catalog is handed the file layer that the test keeps a pointer
// to, so that a test can make chosen writes fail later.
class CustomSnippetGeneration : public ::testing::Test {
protected:
    CustomSnippetGeneration() { registerVisualObjectClasses(); }
    // The body runs before the members are destroyed, so the folder goes while the catalog and the
    // composition still exist.
    ~CustomSnippetGeneration() override { snippetfs::remove_all(folder_); }

    snippetfs::path mediaFolder() const { return catalog_.snippetsMediaPath(); }
    std::vector<std::string> dataFiles() const { return snippetFolderNames(catalog_.snippetsDataPath()); }

    snippetfs::path folder_ = snippetScratchFolder("custom");
    std::shared_ptr<FailingSnippetFiles> files_ = std::make_shared<FailingSnippetFiles>();
    SnippetManager catalog_{folder_ / "support", files_};
    SnippetTestComposition composition_{folder_ / "tmp"};
};

TEST_F(CustomSnippetGeneration, ANameNeedsThreeCharactersBesideTheSpacesAtItsEnds) {
    // Characters are counted, not bytes: the two letters in the sixth case take four bytes in
    // UTF-8 and are still refused, while three such letters pass. Only the spaces at the ends are
    // left out of the count, so the one inside "a b" makes its third character.
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"ab", false},
        {"  ab  ", false},
        {"abc", true},
        {" abc ", true},
        {"\xC3\xA4\xC3\xB6", false},
        {"\xC3\xA4\xC3\xB6\xC3\xBC", true},
        {"a b", true},
    };
    for (const auto& [name, acceptable] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(isAcceptableSnippetName(name), acceptable);
    }
    auto shape = composition_.addShape(0, 2);
    // Generation applies the same rule itself, so a caller that skips the check gets a failure and
    // the catalog stays empty.
    EXPECT_FALSE(generatedSnippet(composition_, {shape}, " ab ", catalog_));
    EXPECT_TRUE(catalog_.customSnippets().empty());
}

TEST_F(CustomSnippetGeneration, ASelectionWithoutMediaCopiesNothing) {
    auto first = composition_.addShape(1, 3);
    auto second = composition_.addShape(2, 5, {{400, 300}, {50, 50}});
    auto made = generatedSnippet(composition_, {first, second}, "  Two Boxes ", catalog_);
    ASSERT_TRUE(made) << made.error();
    const SnippetItem& item = *made.value();
    EXPECT_EQ(item.name(), "Two Boxes");
    EXPECT_FALSE(item.isProtected());
    EXPECT_TRUE(item.resourcePath().empty());
    EXPECT_FALSE(item.hasObjectResourceMapping());
    EXPECT_TRUE(snippetFolderNames(mediaFolder()).empty());
    EXPECT_EQ(dataFiles(), std::vector<std::string>{item.identifier()});
    EXPECT_TRUE(composition_.window.progressSheets.empty()) << "no copy sheet without media";
    const QImage preview = QImage::fromData(item.previewData().data(), int(item.previewData().size()), "PNG");
    ASSERT_FALSE(preview.isNull());
    // The spans 1 to 3 and 2 to 5 run together from 1 to 5, so the middle is 3, the very end of
    // the first box. It must still count as drawing there: the second box alone would give 50 ×
    // 50.
    EXPECT_EQ(preview.size(), QSize(350, 250)) << "the union of both boxes at 3 s";
}

TEST_F(CustomSnippetGeneration, EachMediaFileIsCopiedOnceUnderANumberedNameOfItsOwn) {
    const auto red = writeSnippetPicture(folder_ / "red.png", Qt::red);
    const auto blue = writeSnippetPicture(folder_ / "blue.png", Qt::blue);
    auto redOnce = composition_.addImage(red, 0);
    auto redTwice = composition_.addImage(red, 1);
    auto blueOnce = composition_.addImage(blue, 2);
    ASSERT_TRUE(redOnce && redTwice && blueOnce);
    auto made = generatedSnippet(composition_, {redOnce, redTwice, blueOnce}, "Pictures", catalog_);
    ASSERT_TRUE(made) << made.error();
    SnippetItem& item = *made.value();
    const std::string id = item.identifier();
    // Numbers are given per file, not per object: the second use of red takes none, so blue gets 2
    // although it is the third object.
    EXPECT_EQ(snippetFolderNames(mediaFolder()), (std::vector<std::string>{id + "-1.png", id + "-2.png"}));
    const auto mapping = item.objectResourceMapping();
    ASSERT_EQ(mapping.size(), 3u);
    EXPECT_EQ(mapping.at(redOnce->uniqueID()), (mediaFolder() / (id + "-1.png")).string());
    EXPECT_EQ(mapping.at(redTwice->uniqueID()), mapping.at(redOnce->uniqueID())) << "one file, one copy";
    EXPECT_EQ(mapping.at(blueOnce->uniqueID()), (mediaFolder() / (id + "-2.png")).string())
        << "a second file of the same extension keeps a copy of its own";
    EXPECT_EQ(snippetFileBytes(mapping.at(blueOnce->uniqueID())), snippetFileBytes(blue));
    // This keeps the path of the original picture, here the first object's, while the mapping
    // leads to the copies.
    EXPECT_EQ(item.resourcePath(), red.string());
    EXPECT_EQ(composition_.window.progressSheets, std::vector<std::string>{"_Snippet_CopyingMedia"});
    // What a later start reads back.
    const SnippetManager reread(folder_ / "support");
    // This second manager shares only the folder with the first, so the mapping has to come from
    // what was written to disk.
    ASSERT_EQ(reread.customSnippets().size(), 1u);
    EXPECT_EQ(reread.customSnippets().front()->objectResourceMapping(), mapping);
}

TEST_F(CustomSnippetGeneration, ARecordingPackageIsCopiedWhole) {
    const snippetfs::path recording = folder_ / "screen.vistrelRecord";
    SyntheticRecordingSettings settings;
    settings.screen.width = 64;
    settings.screen.height = 48;
    settings.framesPerSecond = 5;
    settings.seconds = 1;
    ASSERT_TRUE(writeSyntheticRecording(recording.string(), settings));
    const auto added = composition_.document.addVistrelRecordFromPath(recording.string(), 0);
    ASSERT_TRUE(added && !added->empty());
    auto made = generatedSnippet(composition_, *added, "Screen", catalog_);
    ASSERT_TRUE(made) << made.error();
    const snippetfs::path copy = mediaFolder() / (made.value()->identifier() + "-1.vistrelRecord");
    EXPECT_TRUE(snippetfs::is_directory(copy));
    // A package is a folder, so the copy is compared by the names of its entries; their bytes are
    // not compared here.
    EXPECT_EQ(snippetFolderNames(copy), snippetFolderNames(recording));
}

TEST_F(CustomSnippetGeneration, AFailedCopyOrWriteLeavesNoSnippetBehind) {
    const auto picture = writeSnippetPicture(folder_ / "gone.png", Qt::green);
    auto image = composition_.addImage(picture, 0);
    ASSERT_TRUE(image);
    struct Case {
        const char* what;
        // Run inside the loop rather than when the table is built, so that the count of writes is
        // read just before the generation it is meant for. If 4 writes were made by then, the
        // second case sets 5, the next write, and the third sets 6, which lets the data file
        // through and hits the archive.
        std::function<void()> breakIt;
    };
    const Case cases[] = {
        {"the media file is gone", [&] { snippetfs::remove(picture); }},
        // The copies are made first; then the data file and the archive are written.
        {"the data file cannot be written", [&] { files_->failWritesFrom = files_->writes + 1; }},
        {"the archive cannot be written", [&] { files_->failWritesFrom = files_->writes + 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakIt();
        auto made = generatedSnippet(composition_, {image}, "Lost", catalog_);
        EXPECT_FALSE(made);
        EXPECT_TRUE(catalog_.customSnippets().empty());
        EXPECT_TRUE(snippetFolderNames(mediaFolder()).empty());
        // In the archive case the data file was already written, so an empty folder here means
        // that it was taken back.
        EXPECT_TRUE(dataFiles().empty());
        // Undoes the damage, picture included, so that the next case fails for its own reason
        // alone.
        files_->failWritesFrom = 0;
        writeSnippetPicture(picture, Qt::green);
    }
}

// The second picture is held by a lease the test keeps (its copy waits to open it, as for a file
// another program is about to let go of) while the first is copied already; the making is stopped
// then, and the first copy goes with it.
TEST_F(CustomSnippetGeneration, AMakingStoppedHalfwayTakesBackTheCopiesItMade) {
    // The kernel signals the holder of a lease with SIGIO when someone else opens the file, and by
    // default that signal ends the process. It has to be ignored before the lease is taken.
    std::signal(SIGIO, SIG_IGN);
    const auto red = writeSnippetPicture(folder_ / "red.png", Qt::red);
    const auto blue = writeSnippetPicture(folder_ / "blue.png", Qt::blue);
    const std::vector<SnippetMediaCopy> plan =
        planSnippetMediaCopies(mediaFolder(), "stopped", {{"first", {red, {}}}, {"second", {blue, {}}}});
    ASSERT_EQ(plan.size(), 2u);
    const int held = ::open(blue.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A write lease is granted only while no other descriptor has the file open, so it is taken
    // before the copying thread starts.
    if (::fcntl(held, F_SETLEASE, F_WRLCK) != 0) {
        ::close(held);
        GTEST_SKIP() << "the file system gives no leases";
    }
    WorkStop stop;
    // Written by the copying thread and read only after the join, so it needs no lock.
    std::optional<Status> copied;
    std::thread making([&] {
        WorkStop::Scope stopping(stop);
        copied = copySnippetMedia(mediaFolder(), plan);
    });
    // Once another open is waiting, F_GETLEASE no longer reports the write lease, which shows that
    // the copying has reached the second picture. This is an expectation, not an assertion,
    // because returning before the join would destroy a running thread and end the program.
    EXPECT_TRUE(test::pollUntil([&] { return ::fcntl(held, F_GETLEASE) != F_WRLCK; }));
    EXPECT_TRUE(snippetfs::exists(plan[0].copy)) << "the first picture was not copied before the second";
    // The stop is requested before the lease is let go; the other way round, the second copy could
    // finish before there was anything to stop.
    stop.request();
    ::fcntl(held, F_SETLEASE, F_UNLCK);
    ::close(held);
    making.join();
    ASSERT_TRUE(copied.has_value());
    EXPECT_FALSE(*copied);
    EXPECT_TRUE(snippetFolderNames(mediaFolder()).empty()) << "the stopped making left copies behind";
}

TEST_F(CustomSnippetGeneration, ThePreviewShowsWhatDrawsAtTheMiddleOfTheSpan) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> spans;
        Rect expected;
    };
    // The wide box ends at 300, 100 and the small one at 540, 420, so their union from the origin
    // is 540 × 420.
    const Rect wide{{0, 0}, {300, 100}}, small{{500, 400}, {40, 20}};
    const Case cases[] = {
        {"both draw at the middle", {{0, 10}, {2, 8}}, Rect{{0, 0}, {540, 420}}},
        {"only the long one draws then", {{0, 10}, {0, 2}}, wide},
        {"nothing draws then: all of them", {{0, 2}, {8, 10}}, Rect{{0, 0}, {540, 420}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = composition_.addShape(c.spans[0].first, c.spans[0].second, wide);
        auto second = composition_.addShape(c.spans[1].first, c.spans[1].second, small);
        const ObjectList objects{first, second};
        // In each case the earliest start is 0 and the latest end is 10, so the middle is 5 even
        // where no object covers it, as with 0 to 2 and 8 to 10.
        ASSERT_EQ(customSnippetPreviewTime(objects), 5.0);
        EXPECT_EQ(customSnippetPreviewBounds(objects, 5), c.expected);
        composition_.container().removeObject(first.get());
        composition_.container().removeObject(second.get());
    }
    // Without objects there is no span to take a middle of, so there is neither a time nor a
    // picture.
    EXPECT_FALSE(customSnippetPreviewTime({}));
    EXPECT_FALSE(renderCustomSnippetPreview({}));
}

TEST_F(CustomSnippetGeneration, TransitionsAreDrawnAboveEverythingElse) {
    auto first = composition_.addShape(0, 4);
    auto second = composition_.addShape(3, 6);
    auto transition = makeModelObject<CompositionTransition>(&composition_.container());
    // The transition is given first to show that it is moved to the end. The null entry is
    // dropped, and the two shapes keep their order.
    const ObjectList order = customSnippetPreviewDrawingOrder({transition, first, nullptr, second});
    EXPECT_EQ(order, (ObjectList{first, second, transition}));
}

} // namespace
} // namespace vtl::test
