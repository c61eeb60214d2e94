// The importer as a host runs it: the command (which loads the library as a host does) on
// composition and recording packages, the library's interface table, and the text clean-up.
#include "MetadataImporterPlugin.h"
#include "importer/MetadataImport.h"
#include "platform/plugin/LoadedLibrary.h"
#include "platform/plugin/PluginAttributes.h"
#include "support/TestSourceDir.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vtl::test {
namespace {

namespace impfs = std::filesystem;

// An exit status of -1 means there is none to report: the pipe could not be opened, or the shell
// did not end by exiting. The two output streams are kept apart so that a test can ask for one to
// be empty while it searches the other.
struct ImporterRun {
    int exitStatus = -1;
    std::string output; // standard output
    std::string errors; // standard error
};

// The command goes through a shell, so the caller quotes whatever needs quoting. popen hands back
// standard output alone; standard error therefore goes to a file in the scratch folder, which has
// to exist. That file has the same name on each call, so runs sharing a scratch folder must not
// overlap.
ImporterRun runImporterCommand(const std::string& command, const impfs::path& scratch) {
    ImporterRun run;
    const impfs::path errors = scratch / "stderr.txt";
    std::FILE* pipe = ::popen((command + " 2>'" + errors.string() + "'").c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    // A line longer than 511 characters arrives in several pieces, and appending joins them again.
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    // pclose waits for the shell to end, so the error file is read after the command has finished
    // with it.
    const int status = ::pclose(pipe);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errors);
    run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

// The packages are made once and shared by the tests of this suite, so a test must leave them as
// it found them. The process id in the folder's name keeps test processes running at the same time
// out of each other's files.
class MetadataImporter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = impfs::path(::testing::TempDir()) / ("importer-" + std::to_string(::getpid()));
        impfs::remove_all(folder_);
        impfs::create_directories(folder_);
        // A failed ASSERT_EQ returns from this lambda, not from SetUpTestSuite, so the failure is
        // recorded with the command and its output while the setup carries on.
        auto must = [](const std::string& command) {
            const ImporterRun run = runImporterCommand(command, folder_);
            ASSERT_EQ(run.exitStatus, 0) << command << "\n" << run.output << run.errors;
        };
        // This has to come first: the copies below start from the full package that the script
        // writes.
        must(std::string("python3 ") + VISTREL_SCRIPTS_DIR + "/make-composition-fixture.py " +
             VISTREL_TEST_SOURCE_DIR + "/fixtures/importer-packages.json " + folder_.string());
        // The target of the link that leaves its package is a good archive.
        impfs::copy_file(folder_ / "full.vistrelcomposition" / "composition",
                         folder_ / "outside.composition");
        // Larger than any composition read, without taking the space.
        impfs::create_directories(folder_ / "huge.vistrelcomposition");
        impfs::copy_file(folder_ / "full.vistrelcomposition" / "composition",
                         folder_ / "huge.vistrelcomposition" / "composition");
        // One byte over the limit is the smallest size that must be refused. The file starts as a
        // good archive, and growing it leaves its beginning intact.
        impfs::resize_file(folder_ / "huge.vistrelcomposition" / "composition",
                           maximumImportedArchiveBytes + 1);
        // The same composition under another spelling of its extension.
        impfs::copy(folder_ / "full.vistrelcomposition", folder_ / "upper.VistrelComposition");
        // 12.9 seconds tells cutting from rounding: the report is expected to say 12, where
        // rounding would give 13.
        must(std::string(VISTREL_SYNTHETIC_RECORDING) + " " + (folder_ / "screen.vistrelRecord").string() +
             " --seconds 12.9 --fps 10 --size 64x48");
        impfs::create_directories(folder_ / "device.VISTRELRECORD");
        // Without the two -map options ffmpeg would pick a single video stream, and the movie
        // would lose one of its orientations. At 5 frames a second, 1.6 seconds make 8 frames, and
        // the expected duration is 1, not 2. With -nostdin ffmpeg leaves the test's own input
        // alone.
        must("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=5:d=1.6 -f lavfi -i "
             "testsrc2=s=1080x1920:r=5:d=1.6 -map 0 -map 1 -c:v libx264 -preset ultrafast -threads 1 " +
             (folder_ / "device.VISTRELRECORD" / "iOSDevice.mov").string());
        impfs::create_directories(folder_ / "nothing.vistrelRecord");
        impfs::create_directories(folder_ / "deviceOutside.vistrelRecord");
        // The link's target is the movie that the recordings test reads successfully in its own
        // package, so a refusal here comes from where the link leads, not from the movie.
        impfs::create_symlink(folder_ / "device.VISTRELRECORD" / "iOSDevice.mov",
                              folder_ / "deviceOutside.vistrelRecord" / "iOSDevice.mov");
    }
    static void TearDownTestSuite() { impfs::remove_all(folder_); }

    // The arguments are passed to the shell as written, so one string can hold several of them,
    // and paths bring their own quotes.
    static ImporterRun importer(const std::string& arguments) {
        return runImporterCommand(std::string(VISTREL_IMPORTER_COMMAND) + " " + arguments, folder_);
    }
    static std::string package(const std::string& name) { return (folder_ / name).string(); }

    // Static because SetUpTestSuite runs before any fixture object exists.
    static inline impfs::path folder_;
};

TEST_F(MetadataImporter, CompositionsReportTextsSpeechChaptersAndAuthorship) {
    struct Case {
        const char* package;
        const char* json;
    };
    const Case cases[] = {
        {"empty.vistrelcomposition",
         R"({"com_morlune_vistrelcomposition_chaptermark":[],"com_morlune_vistrelcomposition_speech":[],)"
         R"("com_morlune_vistrelcomposition_text":[]})"},
        // Speech in three languages, one of them empty: the texts follow the sorted language keys.
        {"full.vistrelcomposition",
         R"({"com_morlune_vistrelcomposition_chaptermark":["Intro","End"],)"
         R"("com_morlune_vistrelcomposition_speech":["Hello","Bonjour"],)"
         R"("com_morlune_vistrelcomposition_text":["First","Second"],"kMDItemAuthors":["Ann"],)"
         R"("kMDItemCopyright":"2026 Ann","kMDItemEditors":["Bob"]})"},
        {"emptyAuthor.vistrelcomposition",
         R"({"com_morlune_vistrelcomposition_chaptermark":[],"com_morlune_vistrelcomposition_speech":[],)"
         R"("com_morlune_vistrelcomposition_text":[],"kMDItemCopyright":"Free"})"},
        // A recording track, a Quartz object and a later text class: read, not refused.
        {"laterClasses.vistrelcomposition",
         R"({"com_morlune_vistrelcomposition_chaptermark":["Only"],"com_morlune_vistrelcomposition_speech":[],)"
         R"("com_morlune_vistrelcomposition_text":["A later text","First"]})"},
        // The container among its own objects.
        {"cycle.vistrelcomposition",
         R"({"com_morlune_vistrelcomposition_chaptermark":[],"com_morlune_vistrelcomposition_speech":[],)"
         R"("com_morlune_vistrelcomposition_text":["First"]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        const ImporterRun run = importer("'" + package(c.package) + "'");
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.output, std::string(c.json) + "\n");
    }
}

// A refusal is exit status 1 with nothing on standard output, so a host reading that stream gets
// no half-made result. The reason is looked for as a fragment of the error text, which leaves the
// words around it free to change.
TEST_F(MetadataImporter, UnreadablePackagesAreRefusedWithTheirReason) {
    struct Case {
        const char* package;
        const char* reason;
    };
    const Case cases[] = {
        {"noComposition.vistrelcomposition", "has no \"composition\""},
        {"notAnArchive.vistrelcomposition", "failed to read document"},
        {"rootNotADictionary.vistrelcomposition", "no dictionary"},
        {"noObjects.vistrelcomposition", "no objects container"},
        {"objectsAString.vistrelcomposition", "no objects container"},
        {"linkOutside.vistrelcomposition", "leads out of the package"},
        {"huge.vistrelcomposition", "too large"},
        {"missing.vistrelcomposition", "cannot be found"},
        {"nothing.vistrelRecord", "failed to read recording"},
        {"deviceOutside.vistrelRecord", "failed to read recording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        const ImporterRun run = importer("'" + package(c.package) + "'");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(run.output.empty()) << run.output;
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    }
}

// The type can be named with --type, in any mix of capitals, and must suit the package: a
// recording called a composition, or given a type of another kind, is refused.
TEST_F(MetadataImporter, RecordingsReportSizeAndWholeSeconds) {
    struct Case {
        std::string arguments;
        int exitStatus;
        // Null leaves the output unchecked, for a case where the exit status alone matters. An
        // empty string goes with a failing case, whose output must be empty.
        const char* json;
    };
    const std::string screen = "'" + package("screen.vistrelRecord") + "'";
    const Case cases[] = {
        // 12.9 s.
        {screen, 0, R"({"kMDItemDurationSeconds":12,"kMDItemPixelHeight":48,"kMDItemPixelWidth":64})"},
        {screen + " --type com.morlunesoftware.vistrelrecord", 0,
         R"({"kMDItemDurationSeconds":12,"kMDItemPixelHeight":48,"kMDItemPixelWidth":64})"},
        {screen + " --type COM.MORLUNESOFTWARE.VISTRELRECORD", 0,
         R"({"kMDItemDurationSeconds":12,"kMDItemPixelHeight":48,"kMDItemPixelWidth":64})"},
        // Only a device movie with a landscape and a portrait track: the largest of each side.
        {"'" + package("device.VISTRELRECORD") + "'", 0,
         R"({"kMDItemDurationSeconds":1,"kMDItemPixelHeight":1920,"kMDItemPixelWidth":1920})"},
        {"'" + package("upper.VistrelComposition") + "' --type com.morlunesoftware.VistrelComposition", 0,
         nullptr},
        {screen + " --type com.morlunesoftware.vistrelcomposition", 1, ""},
        {screen + " --type public.movie", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ImporterRun run = importer(c.arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.errors;
        // Null has to be ruled out first, since a std::string cannot be built from it.
        if (c.json) {
            EXPECT_EQ(run.output, c.exitStatus == 0 ? std::string(c.json) + "\n" : std::string());
        }
    }
}

// Status 2 with a usage line sets a wrong call apart from a package that was refused, which gives
// 1.
TEST_F(MetadataImporter, WrongArgumentsExit2) {
    // In order: no argument, two packages, --type without its value, and a path to the file inside
    // a package instead of the package.
    for (const std::string& arguments : {std::string(""), std::string("a b"),
                                         std::string("'" + package("screen.vistrelRecord") + "' --type"),
                                         "'" + package("full.vistrelcomposition") + "/composition'"}) {
        SCOPED_TRACE(arguments);
        const ImporterRun run = importer(arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.errors.find("usage: "), std::string::npos) << run.errors;
    }
}

// The library as a host loads it.
class ImporterLibrary : public ::testing::Test {
protected:
    ImporterLibrary()
        : library_(LoadedLibrary::open(VISTREL_IMPORTER_LIBRARY)) {}

    // Gives null when the library did not open or, through the cast, whatever the symbol lookup
    // gave. The cast checks nothing, so F must match the entry's real signature.
    template <typename F> F entry(const char* name) {
        return library_ ? reinterpret_cast<F>(library_->symbol(name)) : nullptr;
    }
    // EXPECT_TRUE is used because an ASSERT cannot stand in a function that returns a value; a
    // text that fails to parse is recorded as a failure and the test goes on.
    static MetadataImporterUUIDBytes uuid(const char* text) {
        MetadataImporterUUIDBytes bytes{};
        EXPECT_TRUE(MetadataImporterUUIDFromString(text, &bytes)) << text;
        return bytes;
    }

    Result<LoadedLibrary> library_;
};

// The reference count is followed from start to end: 1 from the factory, still 1 after a refused
// query, 3 after two granted ones, 4 after AddRef, then down to 0 through four releases. A step
// added in between shifts the counts after it.
TEST_F(ImporterLibrary, TheFactoryAndInterfaceTableFollowTheHostsRules) {
    ASSERT_TRUE(library_) << library_.error();
    auto factory = entry<void* (*)(void*, const char*)>("MetadataImporterPluginFactory");
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory(nullptr, VISTREL_IMPORTER_INTERFACE_ID), nullptr) << "only the importer type";
    EXPECT_EQ(factory(nullptr, "not a uuid"), nullptr);
    void* instance = factory(nullptr, "8b08c4bf-415b-11d8-b3f9-0003936726fc");
    ASSERT_TRUE(instance);
    auto* plugin = static_cast<MetadataImporterPluginType*>(instance);
    MetadataImporterInterfaceTable* table = plugin->conduitInterface;
    EXPECT_EQ(plugin->refCount, 1u);
    EXPECT_EQ(std::memcmp(plugin->factoryID.bytes, uuid(VISTREL_IMPORTER_FACTORY_ID).bytes, 16), 0);
    EXPECT_EQ(table->reserved, nullptr);
    EXPECT_EQ(table->ImporterImportData, nullptr) << "until the importer interface is asked for";

    // Starts as its own address, which is not null, so the check below proves that a refused query
    // clears it.
    void* out = &out;
    EXPECT_EQ(table->QueryInterface(instance, uuid(VISTREL_IMPORTER_FACTORY_ID), &out), int32_t(0x80000004));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(plugin->refCount, 1u);
    EXPECT_EQ(table->QueryInterface(instance, uuid(VISTREL_IUNKNOWN_INTERFACE_ID), &out), 0);
    EXPECT_EQ(out, instance);
    // Being granted the base interface does not fill in the import function; the query for the
    // importer interface that follows does.
    EXPECT_EQ(table->ImporterImportData, nullptr);
    EXPECT_EQ(table->QueryInterface(instance, uuid(VISTREL_IMPORTER_INTERFACE_ID), &out), 0);
    EXPECT_EQ(plugin->refCount, 3u);
    ASSERT_TRUE(table->ImporterImportData);

    void* attributes = plugin_attributes::newDictionary();
    // A null path has to come back as a plain failure, with the dictionary still empty.
    EXPECT_FALSE(
        table->ImporterImportData(instance, attributes, "com.morlunesoftware.vistrelcomposition", nullptr));
    EXPECT_EQ(plugin_attributes::size(attributes), 0u);
    // The extension fits the type, so what is wrong with this path is that nothing is there to
    // read.
    const std::string full = (impfs::path(::testing::TempDir()) / "no-such.vistrelcomposition").string();
    EXPECT_FALSE(table->ImporterImportData(instance, attributes, "com.morlunesoftware.vistrelcomposition",
                                           full.c_str()));
    EXPECT_EQ(plugin_attributes::size(attributes), 0u) << "a failed import adds nothing";
    plugin_attributes::freeNode(attributes);

    EXPECT_EQ(table->AddRef(instance), 4u);
    EXPECT_EQ(table->Release(instance), 3u);
    EXPECT_EQ(table->Release(instance), 2u);
    EXPECT_EQ(table->Release(instance), 1u);
    EXPECT_EQ(table->Release(instance), 0u) << "freed at 0";
}

// Well-formed text comes through unchanged, and each byte that cannot be part of a valid character
// becomes one replacement character. A four-byte sequence past the last code point thus gives four
// replacements, not one, and the text around a bad byte is kept.
TEST(ImporterTexts, InvalidUtf8IsReplaced) {
    struct Case {
        std::string in, out;
    };
    // U+FFFD, the replacement character, written as its three UTF-8 bytes.
    const std::string replacement = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},
        {"a\xFFz", "a" + replacement + "z"},
        {"\xC3", replacement},                                                       // cut short
        {"\xC0\xAF", replacement + replacement},                                     // overlong
        {"\xED\xA0\x80", replacement + replacement + replacement},                   // a surrogate
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement}, // past U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
}

} // namespace
} // namespace vtl::test
