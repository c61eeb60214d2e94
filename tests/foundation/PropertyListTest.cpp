/*
 * Checks property lists as values, as bytes in the binary and XML formats, and as files. Round
 * trips start from `sampleDocument` and compare both the value and, through `keysOf`, the key
 * order, which equality ignores. For input the writer would not produce, the small encoders make
 * single binary objects and `assembleBinary` joins them with a header, offset table and trailer
 * before `fromBytes` reads them. A reference in such an object is the index of another object in
 * the vector given to `assembleBinary`, so the order of that vector matters.
 */
#include "platform/foundation/PropertyList.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vtl {
namespace {

// Assembles a binary property list from raw object encodings (references 2 bytes wide unless
// told, as the objects are encoded; offsets as wide as told).
PlistBytes assembleBinary(const std::vector<PlistBytes>& objects, std::uint64_t top = 0,
                          std::uint8_t offsetWidth = 8, std::uint8_t referenceWidth = 2) {
    // The eight header bytes count towards the offsets, so the first object lies at offset 8.
    PlistBytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    for (const PlistBytes& o : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), o.begin(), o.end());
    }
    // Taken after the last object and before the table is appended, so it is the position where
    // the table starts.
    const std::uint64_t tableOffset = out.size();
    // Most significant byte first: offset 8 in a width of 2 is written 00 08. A width too small
    // for an offset would drop its high bytes, so the caller has to pick one that fits.
    for (std::uint64_t off : offsets)
        for (int shift = 8 * (offsetWidth - 1); shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(off >> shift));
    // The trailer is 32 bytes, and readers find it by counting back from the end of the data.
    // Bytes 0 to 5 stay zero.
    PlistBytes trailer(32, 0);
    trailer[6] = offsetWidth;
    trailer[7] = referenceWidth;
    // Writes eight bytes, most significant first: the shift runs from 56 at `at` down to 0 at `at
    // + 7`.
    auto put = [&](int at, std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            trailer[at + i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
    };
    // The three numbers fill bytes 8 to 31: object count, index of the top object, position of the
    // offset table. `top` is not checked against the count, which lets a test point it outside the
    // table.
    put(8, objects.size());
    put(16, top);
    put(24, tableOffset);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

PlistBytes xmlBytes(std::string_view text) {
    return PlistBytes(text.begin(), text.end());
}

PlistBytes arrayOf(std::vector<std::uint16_t> refs) {
    // The high half of the marker says array and the low half holds the count, so `refs` may have
    // 14 entries at most; 15 would mean that a separate count follows. A single reference to
    // object 5 becomes a1 00 05.
    PlistBytes o = {static_cast<std::uint8_t>(0xa0 | refs.size())};
    for (std::uint16_t r : refs) {
        o.push_back(static_cast<std::uint8_t>(r >> 8));
        o.push_back(static_cast<std::uint8_t>(r));
    }
    return o;
}

// An array of any length whose items all refer to one object.
PlistBytes longArrayOf(std::uint32_t count, std::uint16_t ref) {
    // 0xaf announces a count stored apart, and 0x12 an integer of four bytes. A count of 80 gives
    // af 12 00 00 00 50, then the same two-byte reference 80 times.
    PlistBytes o = {0xaf, 0x12};
    for (int shift = 24; shift >= 0; shift -= 8)
        o.push_back(static_cast<std::uint8_t>(count >> shift));
    for (std::uint32_t i = 0; i < count; ++i) {
        o.push_back(static_cast<std::uint8_t>(ref >> 8));
        o.push_back(static_cast<std::uint8_t>(ref));
    }
    return o;
}

PlistBytes dataOf(std::uint32_t length) {
    // The same long form for data: a length of 1 << 20 gives 4f 12 00 10 00 00, followed by that
    // many bytes of 'x'.
    PlistBytes o = {0x4f, 0x12};
    for (int shift = 24; shift >= 0; shift -= 8)
        o.push_back(static_cast<std::uint8_t>(length >> shift));
    o.resize(o.size() + length, 'x');
    return o;
}

// The keys are deliberately not in alphabetical order, so code that sorted them would show in
// `keysOf`. The date is a whole number of seconds because XML does not keep fractions, and the
// document must come back equal from both formats.
PropertyList sampleDocument() {
    // The integers reach both ends of the 64-bit range, and the last two reals come back equal
    // from XML only if enough digits are written.
    PlistArray numbers{PropertyList(0),
                       PropertyList(-1),
                       PropertyList(std::numeric_limits<std::int64_t>::min()),
                       PropertyList(std::numeric_limits<std::int64_t>::max()),
                       PropertyList(1.0 / 3.0),
                       PropertyList(-2.5e-300)};
    PropertyList nested = PropertyList::dictionary({{"inner", PropertyList::array({true, false, "x"})},
                                                    {"empty dict", PropertyList::dictionary()},
                                                    {"empty array", PropertyList::array()}});
    return PropertyList::dictionary({
        {"zeta", "last letter first"},
        {"alpha", PropertyList(numbers)},
        {"unicode", "Grüße, 東京, \xF0\x9F\x8E\xAC"},
        {"data", PropertyList(PlistBytes{0, 1, 2, 255, 0})},
        {"empty string", ""},
        {"date", PlistDate{-86400.0 * 365}},
        {"nested", nested},
        {"middle", 42},
    });
}

// The value must be a dictionary, as the pointer is used unchecked.
std::vector<std::string> keysOf(const PropertyList& dict) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : *dict.dictionaryValue())
        keys.push_back(key);
    return keys;
}

TEST(PropertyListValue, TypedGettersRefuseOtherTypes) {
    const PropertyList text("5");
    EXPECT_EQ(*text.stringValue(), "5");
    EXPECT_FALSE(text.integerValue());
    EXPECT_FALSE(text.numberValue());
    EXPECT_EQ(text.arrayValue(), nullptr);
    EXPECT_EQ(text.get("key"), nullptr);
    EXPECT_EQ(text.at(0), nullptr);
    // Booleans, integers and uids stay separate types, so `true` does not read as 1, nor 1 as
    // `true`.
    EXPECT_FALSE(PropertyList(true).integerValue());
    EXPECT_FALSE(PropertyList(1).boolValue());
    // `numberValue` takes an integer or a real, while `realValue` refuses the integer 7 instead of
    // converting it.
    EXPECT_EQ(PropertyList(7).numberValue(), 7.0);
    EXPECT_FALSE(PropertyList(7).realValue());
    EXPECT_FALSE(PropertyList(PlistUid{3}).integerValue());
    EXPECT_TRUE(PropertyList().isNone());

    PropertyList doc = sampleDocument();
    EXPECT_EQ(doc.integerForKey("middle"), 42);
    EXPECT_FALSE(doc.integerForKey("zeta"));
    EXPECT_EQ(doc.stringForKey("middle"), nullptr);
    EXPECT_EQ(doc.getPath({"nested", "inner"})->count(), 3u);
    // The walk ends with null at the first key that is not there, so "deeper" is never looked up
    // in anything.
    EXPECT_EQ(doc.getPath({"nested", "missing", "deeper"}), nullptr);
    // Editing a value of the wrong type reports false and does not turn it into a dictionary or an
    // array.
    EXPECT_FALSE(PropertyList(3).set("k", 1));
    EXPECT_FALSE(doc.append(1));
}

TEST(PropertyListValue, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
    PropertyList d = PropertyList::dictionary({{"b", 1}, {"a", 2}, {"c", 3}});
    d.set("a", "replaced");
    d.set("d", 4);
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_EQ(*d.stringForKey("a"), "replaced");
    EXPECT_TRUE(d.dictionaryValue()->remove("b"));
    // The result tells whether the key was there, so removing it a second time gives false.
    EXPECT_FALSE(d.dictionaryValue()->remove("b"));
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"a", "c", "d"}));
    // With "b" gone the entry for "d" has moved from the fourth place to the third, and a lookup
    // must follow it.
    EXPECT_EQ(d.integerForKey("d"), 4);
    // Equality does not depend on order.
    EXPECT_EQ(PropertyList::dictionary({{"x", 1}, {"y", 2}}), PropertyList::dictionary({{"y", 2}, {"x", 1}}));
    // The integer 1 and the real 1.0 are different values, although they are equal as numbers.
    EXPECT_NE(PropertyList::dictionary({{"x", 1}}), PropertyList::dictionary({{"x", 1.0}}));
}

TEST(PropertyListIo, RoundTripsInBothFormats) {
    const PropertyList doc = sampleDocument();
    for (PropertyListFormat format : {PropertyListFormat::Binary, PropertyListFormat::Xml}) {
        SCOPED_TRACE(format == PropertyListFormat::Binary ? "binary" : "xml");
        auto bytes = doc.toBytes(format);
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        // The reader is not told the format and has to recognise it from the bytes.
        auto back = PropertyList::fromBytes(bytes.value());
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(back.value(), doc);
        EXPECT_EQ(keysOf(back.value()), keysOf(doc));
        EXPECT_EQ(keysOf(*back.value().get("nested")), keysOf(*doc.get("nested")));
    }
}

TEST(PropertyListIo, DatesKeepFractionsOnlyInBinary) {
    const double seconds = 789012345.25;
    // Quarters are exact in binary floating point, so a lost fraction cannot be put down to
    // rounding. The second date lies before 2001 and is negative.
    const PropertyList doc =
        PropertyList::dictionary({{"when", PlistDate{seconds}}, {"before", PlistDate{-100.75}}});
    auto binary = PropertyList::fromBytes(doc.toBytes(PropertyListFormat::Binary).value());
    ASSERT_TRUE(binary.ok()) << binary.error();
    EXPECT_NEAR(binary.value().dateForKey("when")->secondsSince2001, seconds, 1e-6);
    EXPECT_NEAR(binary.value().dateForKey("before")->secondsSince2001, -100.75, 1e-6);

    auto xml = PropertyList::fromBytes(doc.toBytes(PropertyListFormat::Xml).value());
    ASSERT_TRUE(xml.ok()) << xml.error();
    // The expected value is 789012345. A tolerance of one second accepts a writer that rounds as
    // well as one that cuts the fraction off.
    EXPECT_NEAR(xml.value().dateForKey("when")->secondsSince2001, std::floor(seconds), 1.0);
}

TEST(PropertyListIo, UidsRoundTripInBothFormats) {
    // 70000 does not fit in two bytes and 0 is the smallest uid, so both ends of the encoding are
    // tried. Each must come back as a uid, not as an integer.
    const PropertyList doc =
        PropertyList::dictionary({{"$top", PropertyList::dictionary({{"root", PlistUid{1}}})},
                                  {"big", PlistUid{70000}},
                                  {"zero", PlistUid{0}}});
    for (PropertyListFormat format : {PropertyListFormat::Binary, PropertyListFormat::Xml}) {
        auto back = PropertyList::fromBytes(doc.toBytes(format).value());
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(back.value(), doc);
        EXPECT_EQ(back.value().getPath({"$top", "root"})->uidValue(), PlistUid{1});
    }
}

// The number of objects a binary property list stores (from its trailer).
std::uint64_t storedObjectCount(const PlistBytes& bytes) {
    std::uint64_t count = 0;
    // The count fills bytes 8 to 15 of the 32-byte trailer, which is 24 to 17 bytes before the
    // end. The list must be at least as long as its trailer, or the subtraction wraps round.
    for (std::size_t i = bytes.size() - 24; i < bytes.size() - 16; ++i)
        count = (count << 8) | bytes[i];
    return count;
}

TEST(PropertyListIo, EqualValuesAreStoredOnceAndDistinctOnesApart) {
    // Separately allocated copies, interleaved with other allocations.
    auto copies = [](const PropertyList& value, int count) {
        PlistArray items;
        std::vector<std::string> ballast;
        for (int i = 0; i < count; ++i) {
            items.push_back(value);
            ballast.emplace_back(static_cast<std::size_t>(i * 7 + 20), 'x');
        }
        return PropertyList(std::move(items));
    };
    struct Case {
        const char* name;
        PropertyList value;
        std::uint64_t objects;
    };
    // The counts include the container itself. Forty equal data blocks make 2 objects, the array
    // and one block. In "key and value" the dictionary, "a" and "b" make 3, as keys and values
    // share texts. Three arrays of 1 make 5: the outer array, three inner ones and a single
    // integer. Seven values of different types and their array make 8.
    const Case cases[] = {
        {"data", copies(PropertyList(PlistBytes(300, 0xab)), 40), 2},
        {"text", copies(PropertyList("Grüße"), 20), 2},
        {"numbers", copies(PropertyList(-3), 20), 2},
        {"uids", copies(PropertyList(PlistUid{9}), 20), 2},
        {"key and value", PropertyList::dictionary({{"a", "a"}, {"b", "a"}}), 3},
        {"containers stay apart", copies(PropertyList::array({1}), 3), 5},
        {"types stay apart",
         PropertyList::array({1, 1.0, true, "1", PlistBytes{1}, PlistUid{1}, PlistDate{1}}), 8},
        {"signed zeros stay apart", PropertyList::array({0.0, -0.0}), 3},
    };
    for (const Case& c : cases) {
        auto bytes = c.value.toBytes(PropertyListFormat::Binary);
        ASSERT_TRUE(bytes.ok()) << c.name << ": " << bytes.error();
        EXPECT_EQ(storedObjectCount(bytes.value()), c.objects) << c.name;
        auto back = PropertyList::fromBytes(bytes.value());
        ASSERT_TRUE(back.ok()) << c.name << ": " << back.error();
        EXPECT_EQ(back.value(), c.value) << c.name;
    }
    const PropertyList zeros = PropertyList::array({0.0, -0.0});
    // 0.0 and -0.0 compare equal as numbers, so the sign is checked on its own.
    EXPECT_TRUE(std::signbit(*PropertyList::fromBytes(zeros.toBytes(PropertyListFormat::Binary).value())
                                  .value()
                                  .at(1)
                                  ->realValue()));
}

TEST(PropertyListIo, RefusesValuesWithoutStoredForm) {
    // In turn: a text that is not UTF-8, a text holding a NUL, a key with an overlong encoding of
    // NUL, an item without a value, and a date that is not finite. Neither format may write any of
    // them.
    const PropertyList cases[] = {
        PropertyList::dictionary({{"bad", std::string("\xff\xfe", 2)}}),
        PropertyList::dictionary({{"nul", std::string("a\0b", 3)}}),
        PropertyList::dictionary({{std::string("\xc0\x80", 2), 1}}),
        PropertyList::array({PropertyList()}),
        PropertyList::array({PlistDate{std::numeric_limits<double>::infinity()}}),
    };
    for (const PropertyList& value : cases)
        for (auto format : {PropertyListFormat::Binary, PropertyListFormat::Xml})
            EXPECT_FALSE(value.toBytes(format).ok());
}

TEST(PropertyListIo, MalformedInputGivesAnError) {
    const PlistBytes valid = sampleDocument().toBytes(PropertyListFormat::Binary).value();
    const PlistBytes validXml = sampleDocument().toBytes(PropertyListFormat::Xml).value();

    std::vector<PlistBytes> deepChain;
    // Object i refers to object i + 1, and the last of the 2000 arrays refers to the leaf added
    // after the loop.
    for (std::uint16_t i = 0; i < 2000; ++i)
        deepChain.push_back(arrayOf({static_cast<std::uint16_t>(i + 1)}));
    deepChain.push_back({0x08});

    // Each level refers 14 times to the next (the most a marker holds): small on disk,
    // astronomically large when expanded.
    std::vector<PlistBytes> multiplying;
    // The arrays take 40 times 29 bytes, yet reading them without sharing would give 14 to the
    // power of 40 leaves.
    for (std::uint16_t i = 0; i < 40; ++i)
        multiplying.push_back(arrayOf(std::vector<std::uint16_t>(14, i + 1)));
    multiplying.push_back({0x09});

    std::string deepXml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 5000; ++i)
        deepXml += "<array>";
    for (int i = 0; i < 5000; ++i)
        deepXml += "</array>";
    deepXml += "</plist>";

    // Two chains of arrays ending in a leaf: as deep as may be read, and one level deeper.
    const auto chain = [](int arrays) {
        std::vector<PlistBytes> objects;
        for (int i = 0; i < arrays; ++i)
            objects.push_back(arrayOf({static_cast<std::uint16_t>(i + 1)}));
        objects.push_back({0x09});
        return assembleBinary(objects);
    };
    // The leaf counts as a level: `maximumDepth - 1` arrays and the leaf reach exactly the depth
    // allowed, and one more array passes it.
    const auto deepest = PropertyList::fromBytes(chain(PropertyList::maximumDepth - 1));
    EXPECT_TRUE(deepest.ok()) << deepest.error();
    const auto tooDeep = PropertyList::fromBytes(chain(PropertyList::maximumDepth));
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_NE(tooDeep.error().find("nested too deeply"), std::string::npos) << tooDeep.error();

    struct Case {
        const char* name;
        PlistBytes bytes;
        // Part of the error, where the structural check is what refuses it.
        const char* error = "";
    };
    // Each binary case breaks one rule. "string past end" claims 255 bytes and has none, and "huge
    // count" claims 2^63 - 1 items, so a reader must compare the count with the bytes left before
    // reserving room. The shared data is about 1 MiB on disk but 80 MiB when expanded. In "key not
    // text" the key and the value both refer to the boolean. The XML text with a NUL byte is given
    // its length, 49, because a plain literal would end at the NUL.
    const Case cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"truncated binary",
         PlistBytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2))},
        {"header only", {'b', 'p', 'l', 'i', 's', 't', '0', '0'}},
        {"truncated xml",
         PlistBytes(validXml.begin(), validXml.begin() + static_cast<std::ptrdiff_t>(validXml.size() / 2))},
        {"dangling reference", assembleBinary({arrayOf({5})}), "refers to a missing object"},
        {"reference loop", assembleBinary({arrayOf({1}), arrayOf({0})}), "contains a reference loop"},
        {"top outside table", assembleBinary({{0x08}}, 3)},
        {"string past end", assembleBinary({{0x5f, 0x10, 0xff}}), "runs past the end"},
        {"huge count", assembleBinary({{0xaf, 0x13, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}})},
        {"deep binary", assembleBinary(deepChain), "nested too deeply"},
        {"multiplying binary", assembleBinary(multiplying), "too many objects"},
        {"large data shared many times", assembleBinary({longArrayOf(80, 1), dataOf(1u << 20)}),
         "too much text and data"},
        {"deep xml", PlistBytes(deepXml.begin(), deepXml.end())},
        {"key with NUL", assembleBinary({{0xd1, 0, 1, 0, 2}, {0x53, 'a', 0, 'b'}, {0x09}}), "NUL character"},
        {"key not text", assembleBinary({{0xd1, 0, 1, 0, 1}, {0x09}}), "key that is not text"},
        {"xml key with NUL reference", xmlBytes("<plist><dict><key>a&#x0;b</key><true/></dict></plist>")},
        {"xml with NUL byte",
         xmlBytes(std::string("<plist><dict><key>a\0b</key><true/></dict></plist>", 49))},
    };
    for (const Case& c : cases) {
        auto result = PropertyList::fromBytes(c.bytes);
        // A refusal must be an error with a message; an exception or a crash fails the test too.
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_FALSE(result.error().empty()) << c.name;
        EXPECT_NE(result.error().find(c.error), std::string::npos) << c.name << ": " << result.error();
    }
    // Every cut of a valid binary list is refused or read; none crashes.
    for (std::size_t cut = 0; cut < valid.size(); cut += 7)
        (void)PropertyList::fromBytes(std::span(valid.data(), cut));
}

TEST(PropertyListIo, ModestSharingIsAccepted) {
    // One string referenced from many places, as writers that unique values produce.
    auto result =
        PropertyList::fromBytes(assembleBinary({arrayOf(std::vector<std::uint16_t>(14, 1)), {0x51, 'k'}}));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().count(), 14u);
    EXPECT_EQ(*result.value().at(13)->stringValue(), "k");

    // Large data referenced a few times.
    result = PropertyList::fromBytes(assembleBinary({longArrayOf(8, 1), dataOf(1u << 20)}));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().at(7)->dataValue()->size(), 1u << 20);
}

TEST(PropertyListIo, EveryWidthOfReferencesAndOffsetsReadsAlike) {
    // A dictionary of two keys, a text and an array of the text: references of each width the
    // format allows, and offsets of each width.
    const auto encode = [](std::uint8_t width) {
        // Writes `width` bytes, most significant first: object 3 is 03 in a width of 1 and 00 00
        // 03 in a width of 3.
        const auto ref = [width](PlistBytes& into, std::uint64_t value) {
            for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
                into.push_back(static_cast<std::uint8_t>(value >> shift));
        };
        // 0xd2 is a dictionary of two entries. All key references come before the value
        // references, so 1 and 2 are the keys "a" and "b", and 3 and 4 are the text and the array.
        PlistBytes dictionary = {0xd2};
        for (std::uint64_t r : {1, 2, 3, 4})
            ref(dictionary, r);
        PlistBytes array = {0xa2};
        ref(array, 3);
        ref(array, 3);
        // The position in this vector is the number the references use, so moving an object means
        // changing them.
        return std::vector<PlistBytes>{dictionary, {0x51, 'a'}, {0x51, 'b'}, {0x53, 'x', 'y', 'z'}, array};
    };
    const PropertyList expected =
        PropertyList::dictionary({{"a", "xyz"}, {"b", PropertyList::array({"xyz", "xyz"})}});
    // Tries all 64 pairs, widths such as 3 and 7 that match no integer type included. Even with
    // references of 8 bytes the last object starts at offset 49, so an offset width of 1 is
    // enough.
    for (std::uint8_t referenceWidth = 1; referenceWidth <= 8; ++referenceWidth)
        for (std::uint8_t offsetWidth = 1; offsetWidth <= 8; ++offsetWidth) {
            const auto read = PropertyList::fromBytes(
                assembleBinary(encode(referenceWidth), 0, offsetWidth, referenceWidth));
            // The widths are converted to `int` because a stream prints a `std::uint8_t` as a
            // character.
            ASSERT_TRUE(read.ok()) << int(referenceWidth) << "/" << int(offsetWidth) << ": " << read.error();
            EXPECT_EQ(read.value(), expected) << int(referenceWidth) << "/" << int(offsetWidth);
        }
}

// Gives each test an empty folder of its own and removes it afterwards, so a test may count the
// files it finds there.
class PropertyListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps simultaneous runs apart, and the test name keeps apart the tests of
        // one run.
        folder_ = std::filesystem::temp_directory_path() /
                  ("plist-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder under the same name if the process id has
        // been used again.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(PropertyListFileTest, WritesAtomicallyAndReadsBack) {
    const auto path = folder_ / "doc.plist";
    // The first write creates the file so that the second has something to replace, with narrower
    // permissions set in between.
    ASSERT_TRUE(sampleDocument().writeToFile(path, PropertyListFormat::Xml).ok());
    ::chmod(path.c_str(), 0600);
    const PropertyList second = PropertyList::dictionary({{"replaced", true}});
    auto status = second.writeToFile(path, PropertyListFormat::Binary);
    ASSERT_TRUE(status.ok()) << status.error();

    auto back = PropertyList::fromFile(path);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), second);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. The replaced file must still have 0600, so the
    // permissions come from the old file and not from a newly made temporary.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_F(PropertyListFileTest, ReportsFileErrors) {
    auto missing = PropertyList::fromFile(folder_ / "absent.plist");
    EXPECT_FALSE(missing.ok());
    // The message must name the file, so that a caller can pass it on as it is.
    EXPECT_NE(missing.error().find("absent.plist"), std::string::npos);

    // Two parent folders are missing, and writing must fail instead of creating them.
    auto status =
        sampleDocument().writeToFile(folder_ / "no" / "such" / "folder.plist", PropertyListFormat::Binary);
    EXPECT_FALSE(status.ok());

    const auto junk = folder_ / "junk.plist";
    // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
    // the file is read.
    std::ofstream(junk) << "not a property list";
    auto bad = PropertyList::fromFile(junk);
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("junk.plist"), std::string::npos);
}

} // namespace
} // namespace vtl
