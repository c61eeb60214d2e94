// Chapter and subtitle text of an export: chapter times on the 1/600 s grid, subtitles cut into
// sentences timed by words, SubRip times from the exact rational time, texts cut between
// characters, which speech objects give subtitles, and the tx3g description.

#include "export/ExportTextTracks.h"

#include "ExportLanguageMixSupport.h"
#include "model/CompositionChapterMark.h"

namespace vtl {
namespace {

using test::ExportMixFixture;

// Checks the text side of an export in two layers. The plain tests feed tables of literal inputs
// to the free functions that format times, split speech into timed sentences, shorten text and
// build the subtitle description. The composition tests put chapter marks and speech objects into
// the fixture's container and read back what the export collects from it. Expected times are
// written as whole counts of 1/600 s, which this helper wraps, so they are exact integers rather
// than rounded seconds.
MediaTime at600(std::int64_t value) {
    return MediaTime{value, 600};
}

TEST(ExportTextTracksTest, SubRipTimesComeFromTheExactTime) {
    struct Case {
        MediaTime time;
        const char* text;
    };
    // Milliseconds are rounded down: 1/600 s is 1.67 ms and reads 001. Negative and invalid times
    // read as zero, and the hours field grows past two digits instead of wrapping at 100.
    const Case cases[] = {
        {at600(900), "00:00:01,500"},
        {MediaTime::fromSeconds(3725.25, 600), "01:02:05,250"},
        {at600(0), "00:00:00,000"},
        // 603/600 s in floating point is 1.00499…, which would read 1004 ms.
        {at600(603), "00:00:01,005"},
        {at600(1), "00:00:00,001"},
        {MediaTime{1999, 1000}, "00:00:01,999"},
        {MediaTime{-600, 600}, "00:00:00,000"},
        {MediaTime::invalid(), "00:00:00,000"},
        {at600(600LL * 3600 * 100), "100:00:00,000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(subRipTime(c.time), c.text);
    }
}

// Each sentence gets a share of the duration in proportion to its words, and the next one starts
// where it ends.
TEST(ExportTextTracksTest, SpeechTextsBecomeSentencesTimedByTheirWords) {
    struct Expected {
        const char* text;
        std::int64_t start, duration; // 1/600 s
    };
    struct Case {
        const char* name;
        const char* text;
        double durationSeconds;
        double startSeconds;
        std::vector<Expected> subtitles;
    };
    // In the first case 3 words share 3 s, so a word is worth 600 units: "Hello there." takes 1200
    // from 6000, and "Go!" takes 600 from 7200. The lone digit still counts in the divisor: 5 s
    // over 5 words is 600 each, whereas 4 words would give 750. It yields no subtitle and does not
    // move the next start. In the quotes case 2400 units over 5 words give 480 each, hence 960 and
    // 1440.
    const Case cases[] = {
        {"two words then one, in 3 s",
         "Hello there. Go!",
         3.0,
         10.0,
         {{"Hello there.", 6000, 1200}, {"Go!", 7200, 600}}},
        {"a lone digit takes no time",
         "Hello there.\n5\nGo on.",
         5.0,
         0.0,
         {{"Hello there.", 0, 1200}, {"Go on.", 1200, 1200}}},
        {"thirds stay on the grid without gaps",
         "One. Two. Three.",
         1.0,
         0.0,
         {{"One.", 0, 200}, {"Two.", 200, 200}, {"Three.", 400, 200}}},
        {"points inside numbers and abbreviations",
         "Pi is 3.14 today, e.g. here. Yes?",
         7.0,
         0.0,
         {{"Pi is 3.14 today, e.g. here.", 0, 3600}, {"Yes?", 3600, 600}}},
        {"quotes after the stop, spaces trimmed",
         "  \"Stop here.\"  Then go on.  ",
         4.0,
         1.0,
         {{"\"Stop here.\"", 600, 960}, {"Then go on.", 1560, 1440}}},
        {"ideographs count one each",
         "你好。世界和平。",
         3.0,
         0.0,
         {{"你好。", 0, 600}, {"世界和平。", 600, 1200}}},
        {"apostrophes join", "Don't stop. Go.", 3.0, 0.0, {{"Don't stop.", 0, 1200}, {"Go.", 1200, 600}}},
        {"no words: no subtitles", "!!! ... ?", 3.0, 0.0, {}},
        {"no duration: no subtitles", "Hello there.", 0.0, 0.0, {}},
        {"empty text", "", 3.0, 0.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto subtitles = subtitlesFromSpeechText(c.text, c.durationSeconds, c.startSeconds);
        // Stops the case on a wrong count, because the loop below uses one index for both lists.
        ASSERT_EQ(subtitles.size(), c.subtitles.size());
        for (std::size_t i = 0; i < subtitles.size(); ++i) {
            EXPECT_EQ(subtitles[i].text, c.subtitles[i].text);
            EXPECT_EQ(subtitles[i].start, at600(c.subtitles[i].start)) << subtitles[i].start.value;
            EXPECT_EQ(subtitles[i].duration, at600(c.subtitles[i].duration)) << subtitles[i].duration.value;
        }
    }
}

TEST(ExportTextTracksTest, LongTextsAreCutBetweenCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t kept;
    };
    const Case cases[] = {
        {"short text whole", "Chapter", 7},
        {"ASCII at the limit", std::string(65535, 'a'), 65535},
        {"ASCII over the limit", std::string(70000, 'a'), 65535},
        // 2-byte characters: 65535 would split the last one.
        {"two-byte characters",
         [] {
             // 40000 characters make 80000 bytes, well over the limit, so the cut has to back up
             // one byte to 65534.
             std::string s;
             for (int i = 0; i < 40000; ++i)
                 s += "\xC3\xA9";
             return s;
         }(),
         65534},
        // "a" then 3-byte characters: 1 + 3 × 21844 = 65533.
        {"three-byte characters",
         [] {
             // The leading single byte shifts the character boundaries. Without it 65535 would be
             // exactly 21845 three-byte characters, and a cut that ignored boundaries would pass
             // too.
             std::string s = "a";
             for (int i = 0; i < 30000; ++i)
                 s += "\xE2\x82\xAC";
             return s;
         }(),
         65533},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cut = utf8Prefix(c.text, 65535);
        EXPECT_EQ(cut.size(), c.kept);
        // The size alone would not show that the kept bytes are the unchanged beginning of the
        // text.
        EXPECT_EQ(cut, c.text.substr(0, c.kept));
    }
}

TEST(ExportTextTracksTest, SubtitleDescriptionCarriesFlagsColoursStyleAndFont) {
    // The whole entry is compared, so the order and number of the bytes matter as much as their
    // values.
    const std::vector<std::uint8_t> expected = {
        0x40, 0x00, 0x00, 0x00,                         // forced subtitles present
        0x00, 0x00,                                     // justification
        0x00, 0x00, 0x00, 0xFF,                         // background
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // text box
        0x00, 0x00, 0x00, 0x00, 0x00, 0x01,             // style: characters 0–0, font 1
        0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,             // face, size 255, white
        0x00, 0x00, 0x00, 0x17, 'f',  't',  'a',  'b',  // font table
        0x00, 0x01, 0x00, 0x01, 0x0A, 'S',  'a',  'n',  's', '-', 'S', 'e', 'r', 'i', 'f'};
    EXPECT_EQ(subtitleSampleEntry(), expected);
}

// A suite name of its own is needed because GoogleTest does not let TEST and TEST_F share one
// suite.
class ExportTextTracksCompositionTest : public ExportMixFixture {};

TEST_F(ExportTextTracksCompositionTest, ChaptersAreOnTheSixHundredthGridInTimeOrder) {
    EXPECT_TRUE(exportChapters(*container()).empty()) << "no marks, no chapters";
    // The later mark is created first, so the expected order can only come from the times, not
    // from the order of creation.
    auto late = container()->createChapterMarkAtTime(20.0);
    late->setName("Late");
    auto early = container()->createChapterMarkAtTime(12.3456);
    early->setName("Early \xE2\x82\xAC");
    auto huge = container()->createChapterMarkAtTime(30.0);
    std::string longName = "a";
    for (int i = 0; i < 30000; ++i)
        longName += "\xE2\x82\xAC";
    huge->setName(longName);

    const auto chapters = exportChapters(*container());
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0].text, "Early \xE2\x82\xAC");
    // 12.3456 s × 600 is 7407.36, which lands on 7407.
    EXPECT_EQ(chapters[0].start, at600(7407));
    // A chapter lasts a single grid unit here; it is not stretched to the start of the next one.
    EXPECT_EQ(chapters[0].duration, at600(1));
    EXPECT_EQ(chapters[1].text, "Late");
    EXPECT_EQ(chapters[1].start, at600(12000));
    // The name is 1 + 3 × 30000 = 90001 bytes and is kept up to 1 + 3 × 21844 = 65533.
    EXPECT_EQ(chapters[2].text.size(), 65533u) << "cut between characters";
}

TEST_F(ExportTextTracksCompositionTest, SubtitlesComeFromSpeechShownAsSubtitlesInTheLanguage) {
    speechObject({{"English", "Spoken only. Never shown."}}, SpeechRole::Spoken, 0.0);
    // Created before the object at 5 s, so the order of the result shows sorting by time.
    auto later = speechObject({{"English", "Shown later."}}, SpeechRole::SubtitleOnly, 20.0);
    auto both = speechObject({{"English", "Hello there. Go!"}, {"German", "Hallo."}},
                             SpeechRole::SpokenAndSubtitle, 5.0);
    // Beside the one at 5 s, so on a track of its own.
    auto disabled = speechObject({{"English", "On a disabled track."}}, SpeechRole::SubtitleOnly, 5.0);
    // If both shared a track, disabling it would also remove the subtitles that the test expects
    // from the object at 5 s.
    ASSERT_NE(disabled->containerTrack(), both->containerTrack());
    container()->setTrackDisabled(disabled->containerTrack()->trackNumber(), true);

    const double spoken = both->durationForLanguage("English");
    const double shown = later->durationForLanguage("English");
    // The texts need a real duration, since speech without one gives no subtitles. The exact
    // length is not assumed anywhere below.
    ASSERT_GT(spoken, 0.5);
    ASSERT_GT(shown, 0.5);
    const auto english = exportSubtitles(*container(), *language(0));
    // Two sentences come from the object at 5 s and one from the object at 20 s; the spoken-only
    // text and the one on the disabled track add none.
    ASSERT_EQ(english.size(), 3u);
    EXPECT_EQ(english[0].text, "Hello there.");
    EXPECT_EQ(english[0].start, at600(3000));
    EXPECT_EQ(english[1].text, "Go!");
    // The second sentence begins exactly where the first ends, whatever the speech lasts.
    EXPECT_EQ(english[1].start.value, english[0].start.value + english[0].duration.value);
    EXPECT_EQ(english[2].text, "Shown later.") << "in time order";
    EXPECT_EQ(english[2].start, at600(12000));

    std::string expected;
    const char* texts[] = {"Hello there.", "Go!", "Shown later."};
    for (std::size_t i = 0; i < english.size(); ++i) {
        // Adding the raw values is valid only because start and duration are both counted in 1/600
        // s.
        const MediaTime end{english[i].start.value + english[i].duration.value, 600};
        expected += std::to_string(i + 1) + "\n" + subRipTime(english[i].start) + " --> " + subRipTime(end) +
                    "\n" + texts[i] + "\n\n";
    }
    // The expected text takes its times from the subtitles above, so this checks numbering from 1,
    // layout and the blank line after each entry.
    EXPECT_EQ(captionsString(*container(), *language(0)), expected);
    // Searching backwards from position 0 can match only at the very beginning, which pins the
    // first start to a literal 5 s.
    EXPECT_EQ(expected.rfind("1\n00:00:05,000 --> ", 0), 0u) << expected;
    EXPECT_TRUE(hasCaptionString(*container(), *language(0)));

    // Only the object at 5 s has a German text, and that is a single sentence.
    const auto german = exportSubtitles(*container(), *language(2));
    ASSERT_EQ(german.size(), 1u);
    EXPECT_EQ(german[0].text, "Hallo.");
    EXPECT_FALSE(hasCaptionString(*container(), *language(1))) << "no text in French";
    EXPECT_EQ(captionsString(*container(), *language(1)), "");
    // The all-languages entry has no captions of its own, even though English and German texts
    // exist.
    EXPECT_FALSE(hasCaptionString(*container(), *language(VistrelLanguage::allLanguages)));
}

} // namespace
} // namespace vtl
