// The run's file as written, byte for byte; the typed numbers and the average counter.
#include "StatsTestSupport.h"
#include "app/stats/StatsText.h"

#include <cstdio>

using namespace vtl;
using namespace vtl::test;

namespace {

using StatsFileTest = StatsHome;

TEST_F(StatsFileTest, GoldenFileQuotesSortsAveragesAndHashes) {
    // Ages are in seconds before the test clock: created a day ago, last asked and sent an hour
    // ago.
    writeConfig(true, 86400, 3600, 3600);
    MorluneStats& s = start();
    // 2 + 5 - 1 = 6 over three values gives the average 2.00000, with -1 as the minimum.
    s.addAverageStatisticValue(2, "Recording_Export_VideoTimeLength_Composition");
    s.addAverageStatisticValue(5, "Recording_Export_VideoTimeLength_Composition");
    s.addAverageStatisticValue(-1, "Recording_Export_VideoTimeLength_Composition");
    s.incrementCounterForStatsKey("show_help");
    s.incrementCounterForStatsKey("Show_Help_Big");
    s.incrementCounterForStatsKey("\xC3\x89t\xC3\xA9"); // "Été" sorts with "ete", before "show"
    s.setString(std::string("He said \"hi\", then left"), "Quote");
    s.setBoolValue(false, "Flag");
    s.setIntegerValue(-3, "Signed");
    s.setDoubleValue(0.5, "Double");
    s.setDate(PlistDate{clock.now + 61}, "Date");
    s.incrementCounterForStatsKey("a,b");
    // Fixed header fields come first, then the test's own keys with # in front, sorted without
    // regard to case: show_help, Show_Help_Big, Signed. Quotes go round the key with its #
    // included. The clock's 800,000,000 s are 9259 days and 22,400 s, so 06:13:20 on 9 May 2026,
    // or 07:13:20 with the fixture's hour added; Date lies 61 s later.
    const std::string body = "app_name,Vistrel\n"
                             "app_version,3.0.0 (300)\n"
                             "sys_name,Linux\n"
                             "sys_version,Debian GNU/Linux 12 (bookworm)\n"
                             "sys_language,de_DE\n"
                             "date_secs_from_gmt,3600\n"
                             "start,09.05.2026 07:13:20\n"
                             "crashed,Y\n"
                             "first_session,N\n"
                             "id,CONFIG-ID\n"
                             "hw_model,\"Test, Machine\"\n"
                             "mem,8589934592\n"
                             "cpus,8\n"
                             "\"#a,b\",1\n"
                             "#Date,09.05.2026 07:14:21\n"
                             "#Double,0.500000\n"
                             "#\xC3\x89t\xC3\xA9,1\n"
                             "#Flag,N\n"
                             "#Quote,\"He said \"\"hi\"\", then left\"\n"
                             "#Recording_Export_VideoTimeLength_Composition#_AVG,2.00000\n"
                             "#Recording_Export_VideoTimeLength_Composition#_MIN,-1.00000\n"
                             "#Recording_Export_VideoTimeLength_Composition#_MAX,5.00000\n"
                             "#Recording_Export_VideoTimeLength_Composition#_COUNT,3\n"
                             "#show_help,1\n"
                             "#Show_Help_Big,1\n"
                             "#Signed,-3\n";
    char hash[32];
    std::snprintf(hash, sizeof hash, "%lu", static_cast<unsigned long>(stats::textHash(body)));
    // The hash covers the lines above it, their last line break included, but not its own line.
    EXPECT_EQ(s.statsFileText(), body + "hash," + hash + "\n");
    // Nothing is added and the clock stands still after this, so the text built again must equal
    // the flushed file.
    s.saveStatsState();
    s.flushStatsFile();
    EXPECT_EQ(fileText(s.sessionStatsFile()), s.statsFileText());
    // FNV-1a 64 of a known text, so a receiver can check it.
    EXPECT_EQ(stats::textHash("a"), 0xaf63dc4c8601ec8cull);
}

TEST(StatsText, QuotingAndDates) {
    // A comma, quote, line feed or carriage return forces quotes around the text, and inner quotes
    // are doubled; an empty text stays empty.
    const std::pair<std::string, std::string> quoting[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"x\"", "\"say \"\"x\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"", ""},
    };
    for (const auto& [text, quoted] : quoting)
        EXPECT_EQ(stats::csvQuoted(text), quoted) << text;
    // Zero is the start of 2001. The offset in seconds is added before formatting, so -3600
    // crosses into the previous year; 59.9 s shows that fractions are cut off, not rounded.
    EXPECT_EQ(stats::formatDate(PlistDate{0}, 0), "01.01.2001 00:00:00");
    EXPECT_EQ(stats::formatDate(PlistDate{0}, -3600), "31.12.2000 23:00:00");
    EXPECT_EQ(stats::formatDate(PlistDate{59.9}, 0), "01.01.2001 00:00:59");
    EXPECT_EQ(stats::fillFormat("%@ and %@", {"one", "two"}), "one and two");
}

TEST(MorluneStatsNumber, TypesReadersAndDescriptions) {
    struct Case {
        MorluneStatsNumber number;
        // 3 stands for a bool, 4 for a floating value, 5 for a signed and 6 for an unsigned
        // integer, whatever its width; a default-made number has 0.
        std::int32_t type;
        std::string description;
        // Not a plain test for non-zero: 42 gives true, while -5, 1.5 and the unsigned 200 give
        // false.
        bool boolValue;
    };
    const Case cases[] = {
        {MorluneStatsNumber::numberWithBool(true), 3, "YES", true},
        {MorluneStatsNumber::numberWithBool(false), 3, "NO", false},
        {MorluneStatsNumber::numberWithChar(-5), 5, "-5", false},
        {MorluneStatsNumber::numberWithInt(42), 5, "42", true},
        {MorluneStatsNumber::numberWithLongLong(-9000000000ll), 5, "-9000000000", false},
        {MorluneStatsNumber::numberWithFloat(1.5f), 4, "1.500000", false},
        {MorluneStatsNumber::numberWithDouble(-0.25), 4, "-0.250000", false},
        {MorluneStatsNumber::numberWithUnsignedChar(200), 6, "200", false},
        {MorluneStatsNumber::numberWithUnsignedLongLong(18446744073709551615ull), 6, "18446744073709551615",
         false},
        {MorluneStatsNumber(), 0, "?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(c.number.statsType(), c.type);
        EXPECT_EQ(c.number.description(), c.description);
        EXPECT_EQ(c.number.boolValue(), c.boolValue);
    }
    // Each reader gives its own field only.
    EXPECT_EQ(MorluneStatsNumber::numberWithInt(42).unsignedLongLongValue(), 0u);
    EXPECT_EQ(MorluneStatsNumber::numberWithDouble(2.0).longLongValue(), 0);
    EXPECT_EQ(MorluneStatsNumber::numberWithUnsignedInt(3).doubleValue(), 0.0);
}

TEST(MorluneStatsAvgCounter, SummaryFollowsEveryAddedValue) {
    MorluneStatsAvgCounter counter;
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.avg(), 0.0);
    counter.addDoubleValue(4);
    // The first value must set both ends; a minimum that started at 0 would stay there.
    EXPECT_EQ(counter.min(), 4.0);
    EXPECT_EQ(counter.max(), 4.0);
    counter.addDoubleValue(-2);
    counter.addDoubleValue(7);
    EXPECT_EQ(counter.count(), 3u);
    // (4 - 2 + 7) / 3 = 3. Reading it here fills the cache, which the next value has to clear: 19
    // / 4 = 4.75, where a stale summary would still say 3.
    EXPECT_DOUBLE_EQ(counter.avg(), 3.0);
    EXPECT_EQ(counter.min(), -2.0);
    EXPECT_EQ(counter.max(), 7.0);
    counter.addDoubleValue(10);
    EXPECT_DOUBLE_EQ(counter.avg(), 4.75) << "adding a value clears the cached summary";
}

} // namespace
