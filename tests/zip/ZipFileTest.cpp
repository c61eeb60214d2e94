// The zip wrapper: stored and deflated entries, a round trip with reading, names in another
// Unicode normalization, the end of an entry, and each failure's message.
#include "platform/zip/ZipFile.h"

#include "platform/zip/ZipException.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own under the system's temporary one. The process id and the
// test's name are both in the folder's name, so tests running at the same time in separate
// processes don't share archives.
class ZipFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() / ("vistrel-zip-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder of the same name. Removing one that does
        // not exist is no error.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // Writes the entries in the order given, all at one level. The archive is closed before
    // returning, so the caller can open the path for reading at once.
    void writeArchive(const std::string& archive,
                      const std::vector<std::pair<std::string, std::string>>& entries, int level) {
        ZipFile zip(archive, ZipFileMode::Create);
        for (const auto& [name, text] : entries) {
            auto stream = zip.writeFileInZipWithName(name, level);
            stream->writeData(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            // One entry is open at a time: this one has to end before the next begins or the
            // archive closes.
            stream->finishedWriting();
        }
        zip.close();
    }

    // Reads on until an empty piece, which marks the end of the entry. The small length makes even
    // short texts span reads: the 8 bytes of "first,1\n" need at least two, and 100000 bytes at
    // least 14286.
    static std::string readAll(ZipReadStream& stream) {
        std::string text;
        for (;;) {
            std::vector<std::uint8_t> piece = stream.readDataOfLength(7);
            if (piece.empty()) break;
            text.append(piece.begin(), piece.end());
        }
        return text;
    }

    fs::path folder;
};

// Turns a ZipException into its reason so that a test can compare it. An operation that succeeds
// gives a text that matches no expected message, and an exception of another type passes through
// and fails the test.
template <typename F> std::string zipErrorOf(F&& operation) {
    try {
        operation();
    } catch (const ZipException& exception) {
        return exception.reason();
    }
    return "(no exception)";
}

TEST_F(ZipFileTest, LevelZeroStoresAndOtherLevelsDeflate) {
    const std::string text(4000, 'a');
    struct Case {
        int level;
        std::int32_t readLevel; // as the entry's flags tell it back
        bool smaller;
    };
    // Only a coarse hint of the level is read back: 6 comes back as -1, zlib's value for its
    // default, while 0, 1 and 9 come back as themselves. The 4000 equal letters shrink at every
    // level but 0, where the stored size is not below 4000.
    for (const Case& c : {Case{0, 0, false}, Case{1, 1, true}, Case{6, -1, true}, Case{9, 9, true}}) {
        SCOPED_TRACE(c.level);
        const std::string archive = path("level" + std::to_string(c.level) + ".zip");
        writeArchive(archive, {{"a.txt", text}}, c.level);
        ZipFile zip(archive, ZipFileMode::Unzip);
        ASSERT_EQ(zip.numFilesInZip(), 1u);
        const FileInZipInfo info = zip.currentFileInZipInfo();
        EXPECT_EQ(info.name(), "a.txt");
        EXPECT_EQ(info.length(), text.size());
        EXPECT_EQ(info.level(), c.readLevel);
        EXPECT_EQ(info.size() < text.size(), c.smaller);
        EXPECT_FALSE(info.crypted());
        zip.close();
    }
}

TEST_F(ZipFileTest, RoundTripListsDatesAndReadsEveryEntry) {
    const std::string archive = path("round.zip");
    const auto date = std::chrono::system_clock::from_time_t(1700000000); // whole seconds, even
    {
        ZipFile zip(archive, ZipFileMode::Create);
        auto first = zip.writeFileInZipWithName("one.stat.csv", date, 9);
        // The 8 counts the newline but not the literal's closing null.
        first->writeBytes("first,1\n", 8);
        first->finishedWriting();
        auto second = zip.writeFileInZipWithName("two.stat.csv", date, 9);
        second->writeData(std::vector<std::uint8_t>(100000, 'x'));
        second->finishedWriting();
        zip.close();
    }
    {
        // Append has to keep the two entries already there: the list below expects three, with the
        // new one last.
        ZipFile zip(archive, ZipFileMode::Append);
        auto third = zip.writeFileInZipWithName("three.txt", date, 0);
        third->writeBytes("3", 1);
        third->finishedWriting();
        zip.close();
    }
    ZipFile zip(archive, ZipFileMode::Unzip);
    const std::vector<FileInZipInfo> infos = zip.listFileInZipInfos();
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].name(), "one.stat.csv");
    EXPECT_EQ(infos[1].length(), 100000u);
    EXPECT_EQ(infos[2].name(), "three.txt");
    // DOS dates keep even seconds in local time.
    EXPECT_EQ(infos[0].date(), date);

    // Locating an entry makes it the current one, which the next read call opens.
    ASSERT_TRUE(zip.locateFileInZip("two.stat.csv"));
    auto stream = zip.readCurrentFileInZip();
    EXPECT_EQ(readAll(*stream), std::string(100000, 'x'));
    // At the end of the entry a read gives empty data, again and again.
    EXPECT_TRUE(stream->readDataOfLength(10).empty());
    stream->finishedReading();

    // Returns to the start after the second entry was read, so the walk below does not depend on
    // where the lookup left off.
    ASSERT_TRUE(zip.goToFirstFileInZip());
    auto firstStream = zip.readCurrentFileInZip();
    EXPECT_EQ(readAll(*firstStream), "first,1\n");
    firstStream->finishedReading();
    // From the first of three entries two steps succeed; the third has nowhere to go and returns
    // false.
    EXPECT_TRUE(zip.goToNextFileInZip());
    EXPECT_TRUE(zip.goToNextFileInZip());
    EXPECT_FALSE(zip.goToNextFileInZip());
    // A name that is not there gives false, not an exception.
    EXPECT_FALSE(zip.locateFileInZip("missing.txt"));
    zip.close();
}

TEST_F(ZipFileTest, NameInAnotherNormalizationIsFound) {
    const std::string composed = "Caf\xC3\xA9.txt";    // U+00E9
    const std::string decomposed = "Cafe\xCC\x81.txt"; // e + U+0301
    const std::string archive = path("names.zip");
    writeArchive(archive, {{composed, "coffee"}}, 9);
    ZipFile zip(archive, ZipFileMode::Unzip);
    // Both spellings have to find the one entry, though their bytes differ.
    for (const std::string& name : {composed, decomposed}) {
        ASSERT_TRUE(zip.locateFileInZip(name));
        auto stream = zip.readCurrentFileInZip();
        EXPECT_EQ(readAll(*stream), "coffee");
        stream->finishedReading();
    }
    // The entry was written with the composed name but reports the decomposed one, so callers
    // can't compare it byte for byte with the name they passed in.
    EXPECT_EQ(zip.currentFileInZipInfo().name(), decomposed);
    zip.close();
}

TEST_F(ZipFileTest, EntriesThatAreNotPlainFileNamesAreNotRead) {
    const std::string archive = path("paths.zip");
    writeArchive(archive, {{"../escape.txt", "x"}, {"sub/inner.txt", "y"}, {"plain.txt", "z"}}, 9);
    ZipFile zip(archive, ZipFileMode::Unzip);
    for (const char* name : {"../escape.txt", "sub/inner.txt"}) {
        // Locating such an entry still succeeds; the refusal comes when it is opened for reading.
        ASSERT_TRUE(zip.locateFileInZip(name));
        EXPECT_NE(zipErrorOf([&] { zip.readCurrentFileInZip(); }).find("not a plain file name"),
                  std::string::npos);
    }
    // A refused entry does not spoil the archive: the plain one beside it still reads.
    ASSERT_TRUE(zip.locateFileInZip("plain.txt"));
    auto stream = zip.readCurrentFileInZip();
    EXPECT_EQ(readAll(*stream), "z");
    stream->finishedReading();
    zip.close();
}

TEST_F(ZipFileTest, EveryFailureSaysWhatFailed) {
    const std::string archive = path("errors.zip");
    writeArchive(archive, {{"a.txt", "a"}}, 9);
    const std::string missing = path("missing.zip");
    const std::string notAZip = path("text.zip");
    std::ofstream(notAZip) << "this is not an archive";

    // Both stay open through all the cases, whose lambdas hold them by reference. Each is in the
    // wrong mode for the calls made on it, apart from the bad level.
    ZipFile reader(archive, ZipFileMode::Unzip);
    ZipFile writer(path("new.zip"), ZipFileMode::Create);
    struct Case {
        const char* what;
        std::function<void()> operation;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing archive", [&] { ZipFile zip(missing, ZipFileMode::Unzip); },
         "Can't open '" + missing + "'"},
        {"not an archive", [&] { ZipFile zip(notAZip, ZipFileMode::Unzip); }, "Can't open '" + notAZip + "'"},
        {"no folder", [&] { ZipFile zip(path("no/such/folder.zip"), ZipFileMode::Create); },
         "Can't open '" + path("no/such/folder.zip") + "'"},
        {"unknown mode", [&] { ZipFile zip(archive, static_cast<ZipFileMode>(7)); }, "Unknown mode 7"},
        {"write in unzip mode", [&] { reader.writeFileInZipWithName("b.txt", 9); },
         "Operation not permitted with Unzip mode"},
        {"count in create mode", [&] { writer.numFilesInZip(); },
         "Operation not permitted without Unzip mode"},
        {"list in create mode", [&] { writer.listFileInZipInfos(); },
         "Operation not permitted without Unzip mode"},
        {"locate in create mode", [&] { writer.locateFileInZip("a.txt"); },
         "Operation not permitted without Unzip mode"},
        {"read in create mode", [&] { writer.readCurrentFileInZip(); },
         "Operation not permitted without Unzip mode"},
        {"bad level", [&] { writer.writeFileInZipWithName("b.txt", 42); },
         "Error in opening 'b.txt' in zipfile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zipErrorOf(c.operation), c.message);
    }
    // zipErrorOf keeps only the reason, so the error code needs a catch of its own.
    try {
        writer.writeFileInZipWithName("c.txt", 42);
        ADD_FAILURE() << "a level minizip refuses opens no entry";
    } catch (const ZipException& exception) {
        EXPECT_NE(exception.error(), 0) << "the minizip code comes with the message";
    }
    reader.close();
    writer.close();
}

} // namespace
