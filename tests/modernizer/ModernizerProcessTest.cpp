// The document's converter with the real tool: which movies it converts, and documents that open
// or import legacy movies through it.
#include "modernizer/ModernizerProcess.h"

#include "DocumentImportSupport.h"
#include "ModernizerFixtures.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/DispatchQueue.h"
#include "tracks/CompositionMovieTrackObject.h"

namespace vtl::test {
namespace {

// The expected answer turns on the tracks and not on the file's extension: the modern h264-aac
// fixture, a text file named like a movie and a path with nothing behind it all expect false. The
// ima4-only row shows that a legacy sound track without any picture is enough for true.
TEST(ModernizerProcessCheck, OnlyDecodableMoviesWithALegacyTrackNeedConverting) {
    const modfs::path folder = modernizerScratchFolder("check");
    const modfs::path text = folder / "notes.mov";
    std::ofstream(text) << "not a movie";
    struct Case {
        modfs::path path;
        bool legacy;
    };
    const Case cases[] = {
        {modernizerFixture("h264-aac"), false},   {modernizerFixture("cinepak"), true},
        {modernizerFixture("qtrle-alpha"), true}, {modernizerFixture("ima4-only"), true},
        {modernizerFixture("smc"), true},         {text, false},
        {folder / "missing.mov", false},
    };
    ModernizerProcess converter(VISTREL_MODERNIZER_TOOL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        EXPECT_EQ(converter.requiresConversion(c.path.string()), c.legacy);
    }
    modfs::remove_all(folder);
}

TEST(ModernizerProcessRun, TheMainQueueRunsWhileTheToolWorks) {
    const modfs::path folder = modernizerScratchFolder("run");
    const modfs::path target = folder / "out.mov";
    bool ranTask = false;
    // Queued before the conversion starts, and the test does not run the main queue itself, so
    // finding ranTask true once convert() has returned shows that the blocking call let the queue
    // run while it waited.
    DispatchQueue::mainQueue()->async([&ranTask] { ranTask = true; });
    ModernizerProcess converter(VISTREL_MODERNIZER_TOOL);
    EXPECT_EQ(converter.convert(modernizerFixture("cinepak").string(), target.string()), 0);
    EXPECT_TRUE(ranTask);
    EXPECT_EQ(streamCodecs(target), (std::vector<std::string>{"video:h264", "audio:aac"}));

    int pumps = 0;
    // The number passed to the callback is not looked at. What counts is that it is called at all,
    // even in a run that ends in failure.
    ModernizerProcess counted(VISTREL_MODERNIZER_TOOL, [&pumps](double) { ++pumps; });
    EXPECT_EQ(counted.convert((folder / "missing.mov").string(), target.string()), 1) << "the tool's status";
    EXPECT_GT(pumps, 0);

    // A tool that cannot be started comes back as status 1, the same as a source the tool could
    // not convert, so a caller cannot tell the two apart by the status.
    ModernizerProcess noTool((folder / "no-such-tool").string());
    EXPECT_EQ(noTool.convert(modernizerFixture("cinepak").string(), target.string()), 1);
    modfs::remove_all(folder);
}

// Tests hand documents the address of converter_. The documents are locals of the test body and
// the converter belongs to the fixture, so it outlives them, and the folder is removed after they
// are gone.
class ModernizerDocument : public ::testing::Test {
protected:
    ModernizerDocument()
        : folder_(modernizerScratchFolder("document"))
        , converter_(VISTREL_MODERNIZER_TOOL) {}
    ~ModernizerDocument() override { modfs::remove_all(folder_); }

    // A saved empty composition holding the fixture in its media folder, not yet checked.
    modfs::path packageHolding(const std::string& fixture) {
        const modfs::path package = folder_ / "legacy.vistrelcomposition";
        {
            // Scoped so that the document which wrote the package is destroyed before the
            // package's files are changed behind its back.
            ImportTestDocument maker(folder_);
            EXPECT_TRUE(maker.document.writeSafelyToURL(package.string(), PackageIcon::Skip).ok());
        }
        modfs::create_directories(package / "media");
        modfs::copy_file(modernizerFixture(fixture), package / "media" / "clip.mov");
        // Without the mark the next open has to look at the movies. The tests then read the mark's
        // presence or absence as the outcome of that open.
        modfs::remove(package / "mediaClean");
        return package;
    }

    modfs::path folder_;
    ModernizerProcess converter_;
};

TEST_F(ModernizerDocument, APackageWithALegacyMovieOpensConvertedAndMarked) {
    const modfs::path package = packageHolding("cinepak");
    ImportTestDocument fixture(folder_);
    fixture.document.setLegacyMovieConverter(&converter_);
    // The answer must be waiting before the read, because the alert is raised and answered inside
    // readFromURL().
    fixture.window.answers.push_back(DocumentAlertAnswer{1});
    const Status read = fixture.document.readFromURL(package.string());
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(fixture.window.alertsWithMessage("MovieModernization_Title"), 1u);
    EXPECT_EQ(streamCodecs(package / "media" / "clip.mov"),
              (std::vector<std::string>{"video:h264", "audio:aac"}));
    EXPECT_TRUE(modfs::exists(package / "mediaClean"));
    EXPECT_EQ(folderEntries(package / "media"), std::vector<std::string>{"clip.mov"});
}

TEST_F(ModernizerDocument, AFailedConversionLeavesTheMoviesAsTheyWere) {
    const modfs::path package = packageHolding("cinepak-faststart");
    const modfs::path clip = package / "media" / "clip.mov";
    // A faststart movie has its index ahead of its samples, so the first half still describes the
    // tracks while the samples they point to are cut off. The clip therefore passes the check, and
    // it is the conversion that fails.
    modfs::resize_file(clip, modfs::file_size(clip) / 2);
    const std::vector<std::uint8_t> before = modernizerFileBytes(clip);
    ASSERT_TRUE(converter_.requiresConversion(clip.string())) << "its tracks still read as legacy";
    ImportTestDocument fixture(folder_);
    fixture.document.setLegacyMovieConverter(&converter_);
    fixture.window.answers.push_back(DocumentAlertAnswer{1});
    (void)fixture.document.readFromURL(package.string());
    EXPECT_EQ(modernizerFileBytes(clip), before);
    EXPECT_EQ(folderEntries(package / "media"), std::vector<std::string>{"clip.mov"});
    EXPECT_FALSE(modfs::exists(package / "mediaClean")) << "the next open tries again";
}

TEST_F(ModernizerDocument, AnAddedLegacyMovieIsImportedConverted) {
    const modfs::path movie = folder_ / "added.mov";
    modfs::copy_file(modernizerFixture("cinepak"), movie);
    ImportTestDocument fixture(folder_);
    fixture.document.setLegacyMovieConverter(&converter_);
    auto added = fixture.document.addMovieFromPath(movie.string(), 0, EnlargeQuestion::DontAsk);
    ASSERT_TRUE(added);
    ASSERT_FALSE(added->empty());
    EXPECT_EQ(fixture.window.sheetsShown, 1);
    auto* video = dynamic_cast<CompositionMovieTrackObject*>((*added)[0].get());
    ASSERT_TRUE(video && video->mediaEntry());
    // Looks at the file the track's media entry points to, not at the path that was handed in,
    // which must still be Cinepak.
    EXPECT_EQ(streamCodecs(video->mediaEntry()->fileSystemPath()).front(), "video:h264");
    EXPECT_EQ(streamCodecs(movie).front(), "video:cinepak") << "the user's file stays as it was";
    runMainLoopOnce(0);
    // This file lies directly in the system's temporary folder, outside folder_, so the fixture's
    // destructor would not remove it.
    modfs::remove(modfs::temp_directory_path() / "added.mov");
}

} // namespace
} // namespace vtl::test
