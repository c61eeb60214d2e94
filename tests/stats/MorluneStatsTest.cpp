// The statistics collector: nothing before the answer, the question's timing, the run's file and
// its crash mark, the rules for sending, opting out and in, and damaged configurations.
#include "StatsTestSupport.h"
#include "app/stats/MorluneStatsSendingManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/zip/ZipFile.h"

using namespace vtl;
using namespace vtl::test;
namespace fs = std::filesystem;

namespace {

// Ages and clock steps in these tests are in seconds, so 10 * day is 864000.
constexpr double hour = 3600, day = 86400;

using MorluneStatsTest = StatsHome;

TEST_F(MorluneStatsTest, BeforeTheAnswerNothingIsCountedAndNoFileExists) {
    MorluneStats& s = start();
    EXPECT_FALSE(s.collectingStatsAllowed());
    s.incrementCounterForStatsKey("Show_Help");
    s.addAverageStatisticValue(3, "Average");
    s.setString(std::string("text"), "Text");
    EXPECT_EQ(s.valueForStatsKey("Show_Help"), nullptr);
    EXPECT_TRUE(s.sessionStatsFile().empty());
    EXPECT_TRUE(filesEndingIn("stat.csv").empty());
    // The configuration exists with an id, its creation date and collecting off.
    Result<PropertyList> saved = PropertyList::fromFile(config);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_NE(saved->stringForKey("id"), nullptr);
    EXPECT_FALSE(saved->stringForKey("id")->empty());
    // The time comes from the test's own clock, which moves only when told to, so dates can be
    // compared exactly.
    EXPECT_EQ(saved->dateForKey("created"), PlistDate{clock.now});
    EXPECT_EQ(saved->boolForKey("collect_stats"), false);
    EXPECT_TRUE(fileText(config).find("<?xml") == 0) << "an XML property list";
    EXPECT_EQ(MorluneStats::sharedStats(), &s);
    EXPECT_EQ(MorluneStats::create(&delegate, true, services()), nullptr) << "one instance only";
    // The first instance has to go before the last check: while it lives, create gives null for
    // that reason alone, and the missing delegate would prove nothing.
    stats.reset();
    EXPECT_EQ(MorluneStats::sharedStats(), nullptr);
    EXPECT_EQ(MorluneStats::create(nullptr, true, services()), nullptr) << "no delegate, no instance";
}

TEST_F(MorluneStatsTest, QuestionComesSixtyHoursAfterCreationAndHalfAYearAfterADeny) {
    struct Case {
        const char* what;
        std::optional<double> createdAgo, askedAgo;
        double expectedWait;
    };
    // The wait is what is left of 60 hours since creation, or of 178 days since the last answer,
    // but at least 15 s. A configuration one day old leaves 216000 - 86400 = 129600 s, and a deny
    // 100 days ago leaves 78 days. After 200 days nothing is left, so the 15 s apply.
    const Case cases[] = {
        {"fresh configuration", std::nullopt, std::nullopt, 60 * hour},
        {"created a day ago", 1 * day, std::nullopt, 60 * hour - day},
        {"created long ago: not before 15 s", 10 * day, std::nullopt, 15},
        {"denied 100 days ago", 200 * day, 100 * day, 178 * day - 100 * day},
        {"denied 200 days ago", 300 * day, 200 * day, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only one instance may exist, so the previous case's must be gone before start. Its
        // configuration goes too, or the fresh case would find an old creation date.
        stats.reset();
        fs::remove(config);
        if (c.createdAgo) writeConfig(false, c.createdAgo, c.askedAgo);
        start();
        EXPECT_DOUBLE_EQ(clock.nextTimerIn(), c.expectedWait);
        EXPECT_TRUE(questions.asked.empty());
    }
}

TEST_F(MorluneStatsTest, QuestionWaitsForAnIdleApplicationAndAnAllowStartsTheRecord) {
    // Three days are 72 hours, past the 60, so the question is due at the shortest wait of 15 s.
    writeConfig(false, 3 * day);
    MorluneStats& s = start();
    delegate.allowedNow = false;
    clock.advance(15);
    EXPECT_TRUE(questions.asked.empty()) << "not while the application is busy";
    // A busy application only puts the question off: the timer is set again, and the next 15 s
    // bring the question once the application is idle.
    EXPECT_TRUE(s.questTimerPending());
    delegate.allowedNow = true;
    clock.advance(15);
    ASSERT_EQ(questions.asked.size(), 1u);
    // The placeholder in the message text must have been replaced by the application's name.
    EXPECT_EQ(questions.asked[0].messageText.find("%@"), std::string::npos);
    EXPECT_NE(questions.asked[0].messageText.find("Vistrel"), std::string::npos);
    EXPECT_FALSE(questions.asked[0].defaultButton.empty());
    int changes = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        morluneStatsCollectingStatsAllowedChanged, &s, [&](const Notification&) { ++changes; });
    questions.answer(StatsQuestionPresenter::defaultButtonCode);
    // The observer refers to the local counter, so it is removed before the test function ends.
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(s.collectingStatsAllowed());
    EXPECT_FALSE(s.questTimerPending());
    ASSERT_FALSE(s.sessionStatsFile().empty());
    // The record is compared as text on disk, so what is still held in memory has to be written
    // first.
    s.flushStatsFile();
    const std::string text = fileText(s.sessionStatsFile());
    // A running record already says it crashed. Only an orderly end changes the mark to N, so a
    // process that dies leaves the right answer behind without doing anything.
    EXPECT_NE(text.find("crashed,Y\nfirst_session,Y\n"), std::string::npos) << text;
    EXPECT_EQ(PropertyList::fromFile(config)->boolForKey("collect_stats"), true);
    EXPECT_EQ(PropertyList::fromFile(config)->dateForKey("asked"), PlistDate{clock.now});
}

TEST_F(MorluneStatsTest, DenyRecordsTheAnswerAndAsksAgainHalfAYearLater) {
    writeConfig(false, 3 * day);
    MorluneStats& s = start();
    clock.advance(15);
    ASSERT_EQ(questions.asked.size(), 1u);
    // Any code other than the default button's would do here; 2 is taken as a deny, and the time
    // of the answer is saved as the start of the new wait.
    questions.answer(2);
    EXPECT_FALSE(s.collectingStatsAllowed());
    EXPECT_EQ(PropertyList::fromFile(config)->dateForKey("asked"), PlistDate{clock.now});
    EXPECT_TRUE(s.questTimerPending());
    // 177 days stay short of the 178 that a deny buys; one more day and a second go past them.
    clock.advance(177 * day);
    EXPECT_EQ(questions.asked.size(), 1u);
    clock.advance(1 * day + 1);
    EXPECT_EQ(questions.asked.size(), 2u);
}

TEST_F(MorluneStatsTest, CrashedRunKeepsItsMarkAndGoesWithTheNextUpload) {
    // The last upload was a day ago and there are no older files, so this first run sends nothing
    // and its record stays for the second.
    writeConfig(true, 10 * day, 5 * day, 1 * day);
    {
        MorluneStats& s = start();
        s.incrementCounterForStatsKey("Show_Help");
        s.saveStatsState();
        stats.reset(); // the process dies: nothing ends the record
    }
    std::vector<fs::path> left = filesEndingIn("stat.csv");
    ASSERT_EQ(left.size(), 1u);
    const std::string crashed = fileText(left[0]);
    EXPECT_NE(crashed.find("crashed,Y\n"), std::string::npos);
    // The end and the duration are written when a run finishes, so their absence, together with
    // the mark, tells a crashed run from a finished one.
    EXPECT_EQ(crashed.find("\nend,"), std::string::npos);
    EXPECT_EQ(crashed.find("\nduration,"), std::string::npos);

    writeConfig(true, 10 * day, 5 * day, std::nullopt); // never sent: goes at once
    start();
    ASSERT_TRUE(settle());
    ASSERT_EQ(transport.sent.size(), 1u);
    const fs::path received = home / "received.zip";
    const auto& body = transport.sent[0].request.body;
    // The stream is a temporary that closes at the end of the statement, so the archive is
    // complete on disk when ZipFile opens it.
    std::ofstream(received, std::ios::binary)
        .write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    ZipFile zip(received.string(), ZipFileMode::Unzip);
    // The archive names the record by its bare file name, without the folder, and its content must
    // be byte for byte what the crashed run left.
    ASSERT_TRUE(zip.locateFileInZip(left[0].filename().string()));
    auto stream = zip.readCurrentFileInZip();
    std::vector<std::uint8_t> data = stream->readDataOfLength(1 << 20);
    EXPECT_EQ(std::string(data.begin(), data.end()), crashed);
    stream->finishedReading();
    zip.close();
    EXPECT_FALSE(fs::exists(left[0])) << "the packed file is gone";
    EXPECT_TRUE(filesEndingIn(".zip").empty()) << "the acknowledged archive is gone";
    EXPECT_TRUE(PropertyList::fromFile(config)->dateForKey("sent").has_value());
}

TEST_F(MorluneStatsTest, OlderFilesWaitForElevenOrThreeDays) {
    struct Case {
        int olderFiles;
        std::optional<double> sentAgo;
        bool sends;
    };
    // Ten files two days after an upload wait, while the eleventh sends them. A single file goes
    // after four days, or at once when nothing was ever sent. Without older files nothing goes,
    // even if there was no upload before.
    const Case cases[] = {
        {10, 2 * day, false}, {11, 2 * day, true},      {1, std::nullopt, true},
        {1, 4 * day, true},   {0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.olderFiles << " files, sent " << c.sentAgo.value_or(-1) << " s ago");
        stats.reset();
        // Files left by the previous case would add to the count that decides about sending, so
        // each case starts without the folder.
        fs::remove_all(folder);
        transport.sent.clear();
        makeOlderStatFiles(c.olderFiles);
        writeConfig(true, 10 * day, 5 * day, c.sentAgo);
        start();
        ASSERT_TRUE(settle());
        EXPECT_EQ(transport.sent.size(), c.sends ? 1u : 0u);
        // Every start adds the current run's own file: ten waiting files make eleven, while after
        // an upload only the new one is left.
        EXPECT_EQ(filesEndingIn("stat.csv").size(), c.sends ? 1u : static_cast<std::size_t>(c.olderFiles) + 1)
            << "sent files go; the current run's stays";
    }
}

TEST_F(MorluneStatsTest, UnacknowledgedArchiveStaysAndGoesWithTheNextPass) {
    makeOlderStatFiles(2);
    writeConfig(true, 10 * day, 5 * day, std::nullopt);
    // The reply has to match exactly. A trailing line break makes it count as no acknowledgement,
    // so the archive is kept.
    transport.autoReply = "OK\n";
    start();
    ASSERT_TRUE(settle());
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(filesEndingIn(".zip").size(), 1u) << "\"OK\\n\" is not \"OK\"";
    EXPECT_TRUE(PropertyList::fromFile(config)->dateForKey("sent").has_value()) << "the pass still counts";

    // Three days on, the next run's pass carries the new archive and the old one.
    stats->appWillTerminate();
    // The first run has ended its record by now, so its file is what the next run packs into a new
    // archive. The upload date is three days and a second old by then, just past the limit.
    stats.reset();
    clock.advance(3 * day + 1);
    transport.autoReply = "OK";
    // Cleared so that the count below covers the second run alone: one request for the new archive
    // and one for the kept one.
    transport.sent.clear();
    start();
    ASSERT_TRUE(settle());
    EXPECT_EQ(transport.sent.size(), 2u);
    EXPECT_TRUE(filesEndingIn(".zip").empty());
}

TEST_F(MorluneStatsTest, TheIdentifierTheFolderAndItsFilesAreTheOwnersAlone) {
    // An earlier run left them open to everyone: the next one closes them.
    makeOlderStatFiles(2);
    writeConfig(true, 10 * day, 5 * day, std::nullopt);
    // The older files made above ensure that the folder exists; changing the rights of a missing
    // path would throw.
    fs::permissions(folder, fs::perms::all);
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    transport.autoReply = "OK\n"; // the archive stays to be looked at
    MorluneStats& s = start();
    ASSERT_TRUE(settle());
    s.flushStatsFile();
    const auto rights = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; };
    // The folder keeps the execute right, without which its owner could not reach the files in it;
    // the files themselves need only read and write.
    EXPECT_EQ(rights(folder), fs::perms::owner_all);
    EXPECT_EQ(rights(config), fs::perms::owner_read | fs::perms::owner_write);
    const auto owned = fs::perms::owner_read | fs::perms::owner_write;
    ASSERT_FALSE(s.sessionStatsFile().empty());
    EXPECT_EQ(rights(s.sessionStatsFile()), owned);
    ASSERT_EQ(filesEndingIn(".zip").size(), 1u);
    EXPECT_EQ(rights(filesEndingIn(".zip").front()), owned);
}

TEST_F(MorluneStatsTest, OptingOutDeletesFilesAndSendsTheRecordFiveSecondsLater) {
    makeOlderStatFiles(3);
    std::ofstream(folder / "LEFT.zip") << "zip";
    writeConfig(true, 10 * day, 5 * day, 1 * hour);
    MorluneStats& s = start();
    ASSERT_TRUE(settle());
    // An upload an hour ago and only three older files give no reason to send, so whatever is sent
    // later comes from opting out.
    ASSERT_TRUE(transport.sent.empty());
    s.setCollectingStatsAllowed(false);
    EXPECT_TRUE(filesEndingIn("stat.csv").empty());
    EXPECT_TRUE(filesEndingIn(".zip").empty());
    EXPECT_TRUE(s.sessionStatsFile().empty());
    s.incrementCounterForStatsKey("Show_Help");
    EXPECT_EQ(s.valueForStatsKey("Show_Help"), nullptr);
    // The two steps stop at 4.9 s and 5.1 s, on either side of the 5 s delay.
    clock.advance(4.9);
    EXPECT_TRUE(transport.sent.empty());
    clock.advance(0.2);
    ASSERT_EQ(transport.sent.size(), 1u);
    const auto& body = transport.sent[0].request.body;
    // The record is plain text rather than an archive, and holds the identifier and the answer but
    // no counted values.
    EXPECT_EQ(std::string(body.begin(), body.end()), "id,CONFIG-ID\ncollecting_stats_allowed,N\n");
    EXPECT_TRUE(transport.sent[0].request.fileName.ends_with(".csv"));
    EXPECT_TRUE(transport.sent[0].request.allowsCellular);
    ASSERT_TRUE(settle());
}

TEST_F(MorluneStatsTest, OptingInAgainCancelsTheRecordAndQuitSendsAPendingOne) {
    writeConfig(true, 10 * day, 5 * day, 1 * hour);
    MorluneStats& s = start();
    s.setCollectingStatsAllowed(false);
    clock.advance(2);
    s.setCollectingStatsAllowed(true);
    EXPECT_FALSE(s.denyInfoPending());
    // Well past the 5 s, so a timer that had survived opting in again would have fired by now.
    clock.advance(10);
    EXPECT_TRUE(transport.sent.empty()) << "opting in again cancels the record";
    EXPECT_FALSE(s.sessionStatsFile().empty());

    s.setCollectingStatsAllowed(false);
    s.appWillTerminate();
    ASSERT_EQ(transport.sent.size(), 1u) << "a quit before the 5 s sends the record at once";
    EXPECT_EQ(transport.finishCalls, 1);
    stats.reset();
    // The clock passes the original 5 s after the quit, to show that the record is not sent a
    // second time.
    clock.advance(10);
    EXPECT_EQ(transport.sent.size(), 1u);
}

TEST_F(MorluneStatsTest, DamagedOrMistypedConfigurationStartsAfreshWithCollectingOff) {
    // One value of the wrong type is enough to discard the whole configuration: the last two cases
    // have a valid true for collect_stats, and collecting is still off afterwards.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not a property list", "garbage <plist"},
        {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
        {"collect_stats as text",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>id</key><string>X</string>"
         "<key>collect_stats</key><string>YES</string></dict></plist>"},
        {"collect_stats as a number",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>collect_stats</key><integer>1</integer>"
         "</dict></plist>"},
        {"id as a number",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>id</key><integer>5</integer>"
         "<key>collect_stats</key><true/></dict></plist>"},
        {"created as text",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>created</key><string>today</string>"
         "<key>collect_stats</key><true/></dict></plist>"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        stats.reset();
        fs::create_directories(config.parent_path());
        std::ofstream(config, std::ios::trunc) << text;
        MorluneStats& s = start();
        EXPECT_FALSE(s.collectingStatsAllowed());
        Result<PropertyList> saved = PropertyList::fromFile(config);
        ASSERT_TRUE(saved) << saved.error();
        // The damaged file is replaced by a complete one during start, so the next run finds an
        // identifier, a creation date and collecting off.
        EXPECT_EQ(saved->boolForKey("collect_stats"), false);
        ASSERT_NE(saved->stringForKey("id"), nullptr);
        EXPECT_TRUE(saved->dateForKey("created").has_value());
        EXPECT_TRUE(filesEndingIn("stat.csv").empty());
    }
}

TEST_F(MorluneStatsTest, WithoutAWritableFolderNothingIsCountedAndNothingBreaks) {
    writeConfig(true, 10 * day, 5 * day, 1 * hour);
    // A plain file of the same name keeps the folder from being created. The saved permission
    // stays as it is; only the record is missing, and with it all counting.
    std::ofstream(folder) << "a file where the folder should be";
    MorluneStats& s = start();
    EXPECT_TRUE(s.collectingStatsAllowed());
    EXPECT_TRUE(s.sessionStatsFile().empty());
    s.incrementCounterForStatsKey("Show_Help");
    s.incrementCounterForStatsKey("");
    s.setDate(std::nullopt, "Date");
    EXPECT_EQ(s.valueForStatsKey("Show_Help"), nullptr);
    // Nothing is checked after these calls: ending, opting out and opting in just have to get
    // through without a record or a folder.
    s.appWillTerminate();
    s.setCollectingStatsAllowed(false);
    s.setCollectingStatsAllowed(true);
}

TEST_F(MorluneStatsTest, CountingReplacesValuesAndAnIncrementOnASignedValueCountsFromZero) {
    writeConfig(true, 10 * day, 5 * day, 1 * hour);
    MorluneStats& s = start();
    s.incrementCounterForStatsKey("Count");
    s.incrementCounterForStatsKey("Count");
    // An increment does not add to a signed value: -7 is dropped and replaced by an unsigned 1,
    // not by -6.
    s.setIntegerValue(-7, "Signed");
    s.incrementCounterForStatsKey("Signed");
    s.setString(std::string("x"), "Replaced");
    s.setDoubleValue(2.5, "Replaced");
    // Setting no value leaves the old one in place, so "Replaced" goes from "x" to 2.5 and stays
    // there.
    s.setString(std::nullopt, "Replaced");
    s.incrementCounterForStatsKey("");
    // Usable only for keys that hold a number: a missing key would dereference null, and a text
    // would make std::get throw.
    auto number = [&](const char* key) { return std::get<MorluneStatsNumber>(*s.valueForStatsKey(key)); };
    EXPECT_EQ(number("Count").unsignedLongLongValue(), 2u);
    EXPECT_EQ(number("Signed").statsType(), MorluneStatsNumber::typeUnsigned);
    EXPECT_EQ(number("Signed").unsignedLongLongValue(), 1u);
    EXPECT_EQ(number("Replaced").doubleValue(), 2.5);
    EXPECT_EQ(s.valueForStatsKey(""), nullptr);
}

TEST_F(MorluneStatsTest, EndOfTheRunWritesEndDurationAndTheDelegatesValues) {
    writeConfig(true, 10 * day, 5 * day, 1 * hour);
    MorluneStats& s = start();
    // The path is taken now because the collector gives an empty one once the record has ended.
    const fs::path file = s.sessionStatsFile();
    clock.advance(90.25);
    s.appWillTerminate();
    EXPECT_EQ(delegate.finishing, 1);
    const std::string text = fileText(file);
    EXPECT_NE(text.find("\nduration,90.25\ncrashed,N\nfirst_session,N\n"), std::string::npos) << text;
    // The delegate adds this value while the run is ending, so it has to be asked before the file
    // is written for the last time.
    EXPECT_NE(text.find("\n#Delegate_Finished,Y\n"), std::string::npos) << text;
    EXPECT_TRUE(s.sessionStatsFile().empty());
    s.incrementCounterForStatsKey("After");
    EXPECT_EQ(s.valueForStatsKey("After"), nullptr) << "counting stops with the record";
}

} // namespace
