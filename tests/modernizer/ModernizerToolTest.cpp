// The modernizer tool run as the document runs it: legacy movies made by the legacy encoders are
// converted to a target and in place, and every way a run can go wrong keeps the source and leaves
// nothing behind.
#include "ModernizerFixtures.h"

namespace vtl::test {
namespace {

// Several tests compare the folder's complete listing, so each test needs a folder of its own in
// which nothing but its own files can appear.
class ModernizerTool : public ::testing::Test {
protected:
    ModernizerTool()
        : folder_(modernizerScratchFolder("tool")) {}
    ~ModernizerTool() override { modfs::remove_all(folder_); }

    // A copy of the fixture in the test's folder.
    modfs::path copyOf(const std::string& fixture, const std::string& name = "") {
        const modfs::path target = folder_ / (name.empty() ? fixture + ".mov" : name);
        // An earlier copy under the same name is replaced, so a call gives the unconverted fixture
        // again even after a run has changed that file.
        modfs::copy_file(modernizerFixture(fixture), target, modfs::copy_options::overwrite_existing);
        return target;
    }

    modfs::path folder_;
};

struct ConversionCase {
    const char* fixture;
    // In stream order with the picture first, so front() also tells whether the movie has a
    // picture at all.
    std::vector<std::string> codecsAfter;
};

// Each fixture is converted twice from the same copy, to a target first and in place second. The
// order matters: the in-place run replaces the source, which the duration, picture and byte
// comparisons before it still need.
TEST_F(ModernizerTool, LegacyMoviesBecomeModernToATargetAndInPlace) {
    const ConversionCase cases[] = {
        {"cinepak", {"video:h264", "audio:aac"}},
        {"msvideo1", {"video:h264"}},
        {"qtrle", {"video:h264"}},
        {"qtrle-alpha", {"video:prores"}},
        {"svq1", {"video:h264"}},
        {"rpza", {"video:h264"}},
        {"smc", {"video:h264"}},
        {"ima4-only", {"audio:aac"}},
    };
    // One frame at 25 frames per second, 0.04 s: a 2.00 s source may become 2.03 s but not 2.05 s.
    const double frameSeconds = 1.0 / 25;
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const modfs::path source = copyOf(c.fixture);
        const std::vector<std::uint8_t> sourceBytes = modernizerFileBytes(source);
        const modfs::path target = folder_ / "converted.mov";
        const ModernizerCommandRun run = runModernizerTool(quotedPath(source) + " " + quotedPath(target));
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_NE(run.output.find("Converting " + source.string()), std::string::npos) << run.output;
        EXPECT_EQ(streamCodecs(target), c.codecsAfter);
        EXPECT_NEAR(movieDurationSeconds(target), movieDurationSeconds(source), frameSeconds);
        // A movie with sound alone has no picture to compare. For the others 30 dB leaves room for
        // lossy encoding: with 8-bit samples it is a mean squared error of about 65, or roughly 8
        // levels out of 255.
        if (c.codecsAfter.front() != "audio:aac") {
            EXPECT_GE(picturePsnr(target, source), 30);
        }
        EXPECT_EQ(modernizerFileBytes(source), sourceBytes) << "the source stays as it was";

        // In place: only the converted movie is left, under the source's name.
        const ModernizerCommandRun inPlace = runModernizerTool(quotedPath(source));
        ASSERT_EQ(inPlace.exitStatus, 0) << inPlace.output;
        EXPECT_EQ(streamCodecs(source), c.codecsAfter);
        // Equality down to the byte also requires that the output holds nothing that differs from
        // run to run, such as the time of conversion or the target's name.
        EXPECT_EQ(modernizerFileBytes(source), modernizerFileBytes(target)) << "the same conversion";
        std::vector<std::string> expected = {"converted.mov", source.filename().string()};
        // The source's name can fall on either side of the target's: cinepak.mov sorts before
        // converted.mov, smc.mov after it.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folderEntries(folder_), expected);
        // Both files go before the next round, whose listing must hold just its own two.
        modfs::remove(source);
        modfs::remove(target);
    }
}

TEST_F(ModernizerTool, TheAlphaOfAnAnimationMovieIsKept) {
    const modfs::path target = folder_ / "alpha.mov";
    ASSERT_EQ(
        runModernizerTool(quotedPath(modernizerFixture("qtrle-alpha")) + " " + quotedPath(target)).exitStatus,
        0);
    // rfind with position 0 matches at the start only, so this is a prefix test: yuva444p10le and
    // yuva444p12le both pass, while yuv444p, which has no alpha plane, does not.
    EXPECT_EQ(probeValue(target, "stream=pix_fmt", "v:0").rfind("yuva444p", 0), 0u);
    EXPECT_EQ(probeValue(target, "stream=profile", "v:0"), "4444");
}

// Rates of 44100 and 22050 come through unchanged and the 96 kHz fixture is brought down to 48000.
// One stereo row among the mono ones shows that channels are neither mixed down nor added.
TEST_F(ModernizerTool, SoundKeepsItsRateUpTo48kHzAndItsChannels) {
    struct Case {
        const char* fixture;
        const char* rate;
        const char* channels;
    };
    for (const Case& c :
         {Case{"cinepak", "44100", "1"}, Case{"ima4-only", "22050", "2"}, Case{"ima4-96k", "48000", "1"}}) {
        SCOPED_TRACE(c.fixture);
        const modfs::path target = folder_ / "sound.mov";
        ASSERT_EQ(
            runModernizerTool(quotedPath(modernizerFixture(c.fixture)) + " " + quotedPath(target)).exitStatus,
            0);
        EXPECT_EQ(probeValue(target, "stream=sample_rate", "a:0"), c.rate);
        EXPECT_EQ(probeValue(target, "stream=channels", "a:0"), c.channels);
        modfs::remove(target);
    }
}

TEST_F(ModernizerTool, WithoutArgumentsItSaysSoAndExits2) {
    const ModernizerCommandRun run = runModernizerTool("");
    // A wrong command line gives 2, while a conversion that fails gives 1, so a caller can tell
    // the two apart.
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.output.find("wrong number of arguments!"), std::string::npos) << run.output;
}

TEST_F(ModernizerTool, OptionsAreNeverTakenForMoviesAndLinesNameTheTool) {
    struct Case {
        std::string arguments;
        int exitStatus;
        const char* says;
    };
    const modfs::path movie = copyOf("cinepak");
    // --help counts as a request for help when it stands alone and exits 0. After a movie it is
    // refused with 2, where it could otherwise be taken for the destination's name.
    const Case cases[] = {
        {"--help", 0, "usage: vistrel-movie-modernizer"},
        {"-h", 0, "usage: vistrel-movie-modernizer"},
        {"--frobnicate", 2, "vistrel-movie-modernizer: unknown option --frobnicate"},
        {quotedPath(movie) + " --help", 2, "vistrel-movie-modernizer: unknown option --help"},
        {"", 2, "vistrel-movie-modernizer: wrong number of arguments!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::vector<std::uint8_t> before = modernizerFileBytes(movie);
        const ModernizerCommandRun run = runModernizerTool(c.arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        // The colon matters: "vistrel-movie-modernizer:" does not contain "vistrel:", so this
        // catches just the lines that carry the shorter name as their prefix.
        EXPECT_EQ(run.output.find("vistrel:"), std::string::npos) << run.output;
        EXPECT_EQ(modernizerFileBytes(movie), before) << "nothing was converted";
    }
}

TEST_F(ModernizerTool, AnExistingDestinationIsReplacedOnlyBySuccess) {
    const modfs::path source = copyOf("cinepak");
    const modfs::path target = folder_ / "target.mov";
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the tool starts.
    std::ofstream(target) << "an older file";
    // The failing run comes first, so that the same old file can be seen to survive it and then to
    // give way to the successful run.
    const ModernizerCommandRun failed =
        runModernizerTool(quotedPath(folder_ / "missing.mov") + " " + quotedPath(target));
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_NE(failed.output.find("Modernization failed: "), std::string::npos) << failed.output;
    EXPECT_EQ(modernizerFileBytes(target),
              std::vector<std::uint8_t>({'a', 'n', ' ', 'o', 'l', 'd', 'e', 'r', ' ', 'f', 'i', 'l', 'e'}))
        << "a failed run keeps the old destination";
    ASSERT_EQ(runModernizerTool(quotedPath(source) + " " + quotedPath(target)).exitStatus, 0);
    EXPECT_EQ(streamCodecs(target), (std::vector<std::string>{"video:h264", "audio:aac"}));
    EXPECT_EQ(modernizerFileBytes(source), modernizerFileBytes(modernizerFixture("cinepak")));
}

TEST_F(ModernizerTool, ArgumentCountsBeyondTwoConvertTheFirstInPlace) {
    struct Case {
        const char* name;
        bool sameFileTwice; // the second argument names the source another way
        // Counted on top of the source, so 3 makes the four arguments of the last case.
        int extraArguments;
        bool logsIgnored;
    };
    for (const Case& c : {Case{"one argument", false, 0, false}, Case{"the same file twice", true, 0, false},
                          Case{"four arguments", false, 3, true}}) {
        SCOPED_TRACE(c.name);
        const modfs::path source = copyOf("cinepak", "movie.mov");
        std::string arguments = quotedPath(source);
        // The extra "." makes the two arguments differ as text though they lead to one file, so
        // comparing the strings would not be enough to see that the run is in place.
        if (c.sameFileTwice) arguments += " " + quotedPath(folder_ / "." / "movie.mov");
        for (int i = 0; i < c.extraArguments; ++i)
            arguments += " " + quotedPath(folder_ / ("other" + std::to_string(i) + ".mov"));
        const ModernizerCommandRun run = runModernizerTool(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        // Comparing two truth values checks both directions: the notice must appear with four
        // arguments and must be absent in the other cases.
        EXPECT_EQ(run.output.find("ignored") != std::string::npos, c.logsIgnored) << run.output;
        EXPECT_EQ(streamCodecs(source), (std::vector<std::string>{"video:h264", "audio:aac"}));
        EXPECT_EQ(folderEntries(folder_), std::vector<std::string>{"movie.mov"}) << "nothing else is written";
        modfs::remove(source);
    }
}

TEST_F(ModernizerTool, FailedRunsExit1KeepTheSourceAndLeaveNothing) {
    const modfs::path truncated = copyOf("cinepak-faststart", "truncated.mov");
    modfs::resize_file(truncated, modfs::file_size(truncated) / 2);
    const modfs::path endless = copyOf("cinepak", "noIndex.mov");
    // This fixture is not a faststart one: its index comes after the samples and is lost with the
    // second half, so not even the tracks can be read, unlike in truncated.mov.
    modfs::resize_file(endless, modfs::file_size(endless) / 2);
    const modfs::path text = folder_ / "notes.mov";
    std::ofstream(text) << "not a movie";
    const modfs::path legacy = copyOf("cinepak", "legacy.mov");
    modfs::create_directories(folder_ / "aFolder");
    struct Case {
        const char* name;
        modfs::path source;
        // Already quoted, because it is pasted into the command line as it stands; an empty one
        // adds no argument.
        std::string destination; // empty: in place
    };
    const Case cases[] = {
        {"missing source", folder_ / "missing.mov", ""},
        {"not a movie", text, ""},
        {"truncated samples", truncated, ""},
        {"truncated without its index", endless, ""},
        {"truncated, to a target", truncated, quotedPath(folder_ / "out.mov")},
        {"target in a missing folder", legacy, quotedPath(folder_ / "missing" / "out.mov")},
        {"target is a folder", legacy, quotedPath(folder_ / "aFolder")},
    };
    // Taken once, after all sources and aFolder exist. The cases share these files, so a run that
    // changed or left something would disturb the later ones too.
    const std::vector<std::string> before = folderEntries(folder_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool existed = modfs::exists(c.source);
        // A missing source has no bytes to read, so its contents are neither taken here nor
        // compared after the run.
        const std::vector<std::uint8_t> bytes =
            existed ? modernizerFileBytes(c.source) : std::vector<std::uint8_t>{};
        const ModernizerCommandRun run = runModernizerTool(quotedPath(c.source) + " " + c.destination);
        EXPECT_EQ(run.exitStatus, 1) << run.output;
        EXPECT_NE(run.output.find("Modernization failed: "), std::string::npos) << run.output;
        if (existed) {
            EXPECT_EQ(modernizerFileBytes(c.source), bytes);
        }
        EXPECT_EQ(folderEntries(folder_), before) << "no partial or temporary file stays";
        EXPECT_TRUE(folderEntries(folder_ / "aFolder").empty());
    }
}

// Equal bytes rule out re-encoding and also rewriting the container around untouched streams, both
// with a target and in place.
TEST_F(ModernizerTool, AModernMovieIsCopiedBitForBitOrLeftAlone) {
    const modfs::path source = copyOf("h264-aac");
    const std::vector<std::uint8_t> bytes = modernizerFileBytes(source);
    const modfs::path target = folder_ / "copy.mov";
    ASSERT_EQ(runModernizerTool(quotedPath(source) + " " + quotedPath(target)).exitStatus, 0);
    EXPECT_EQ(modernizerFileBytes(target), bytes);
    ASSERT_EQ(runModernizerTool(quotedPath(source)).exitStatus, 0);
    EXPECT_EQ(modernizerFileBytes(source), bytes);
}

} // namespace
} // namespace vtl::test

namespace vtl::test {
namespace {

TEST_F(ModernizerTool, ChaptersNamesAndLanguagesAreKept) {
    const modfs::path chapters = folder_ / "chapters.txt";
    // With a time base of 1/1000 the values are milliseconds: the chapters run from 0 to 1 s and
    // from 1 to 2 s, which fills the two-second movie made below.
    std::ofstream(chapters) << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Opening\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Closing\n";
    const modfs::path source = folder_ / "chapters.mov";
    // Inputs are numbered in the order given: 0 is the test picture, 1 the tone and 2 the chapter
    // file, which is what -map 0:v, -map 1:a and -map_chapters 2 refer to.
    const ModernizerCommandRun made = runModernizerCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=320x240:r=25:d=2 -f lavfi -i sine=r=44100:d=2 "
        "-i " +
        quotedPath(chapters) +
        " -map 0:v -map 1:a -map_chapters 2 -c:v cinepak -c:a aac -metadata:s:a:0 language=fra "
        "-metadata:s:v:0 handler_name=Screen -threads 1 " +
        quotedPath(source));
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    const modfs::path target = folder_ / "converted.mov";
    ASSERT_EQ(runModernizerTool(quotedPath(source) + " " + quotedPath(target)).exitStatus, 0);
    auto described = [](const modfs::path& movie) {
        return runModernizerCommand("ffprobe -v error -show_chapters -show_entries "
                                    "stream=index:stream_tags=language,handler_name -of compact " +
                                    quotedPath(movie))
            .output;
    };
    EXPECT_EQ(described(target), described(source));
    // Two empty descriptions would be equal as well, so a chapter title is looked for by name.
    EXPECT_NE(described(target).find("title=Closing"), std::string::npos);
    // Shows that the tool really converted the movie, since a plain copy would keep the chapters
    // too.
    EXPECT_EQ(streamCodecs(target).front(), "video:h264");
}

} // namespace
} // namespace vtl::test
