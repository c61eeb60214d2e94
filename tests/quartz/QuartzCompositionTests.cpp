/*
 * Checks how composition files are read, how the values of their inputs are stored and restored,
 * and how a store of current values tells its observers about changes. The reader tests build
 * property lists as text, vary one detail at a time and expect either a loaded composition or an
 * error that names the reason. The settings and store tests start from the built-in comet, whose
 * two inputs supply the defaults and the range that stored or newly set values are held to. They
 * need that file to load, so when many tests fail at once, look at the reader tests first.
 */
#include "QuartzTestSupport.h"
#include "platform/quartz/QuartzComposition.h"
#include "platform/quartz/QuartzInputStore.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vtl;
using namespace vtl::quartz;
using namespace vtl::quartztest;

namespace {

// The span only points into the text and does not own it, so the string has to outlive every use
// of the result. Don't pass a temporary whose span is kept.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The fields are raw XML and are inserted as they are, which lets a case leave out a range or give
// a default of the wrong type. Nothing is escaped, so keys must not contain markup characters.
std::string numberInput(const std::string& key, const std::string& fields) {
    return "<dict><key>key</key><string>" + key + "</string><key>name</key><string>" + key + "</string>" +
           fields + "</dict>";
}

struct ReaderCase {
    const char* name;
    std::string text;
    // Empty when the file loads.
    const char* errorPart;
    // Compared only when the file loads; cases that expect an error leave it at 0.
    std::size_t inputs = 0;
};

// Has the version number and generator of a good file but is encoded in binary form. The reader
// has to refuse it for its encoding alone, as the work of another program.
std::string binaryComposition() {
    PropertyList root = PropertyList::dictionary(
        {{"VistrelComposition", PropertyList(1)}, {"generator", PropertyList("comet")}});
    const PlistBytes bytes = root.toBytes(PropertyListFormat::Binary).value();
    return std::string(bytes.begin(), bytes.end());
}

std::string oversizedComposition() {
    std::string text = cometText();
    // The padding alone is as long as the largest permitted file, so the total is over the limit
    // whatever the length of the rest. It is inserted before the end of the text, which must have
    // at least nine characters or the position would wrap around.
    text.insert(text.size() - 9, std::string(Composition::maximumFileBytes, ' '));
    return text;
}

} // namespace

TEST(QuartzCompositionReader, AcceptsOnlyOurFormat) {
    const std::string numberType = "<key>type</key><string>number</string>";
    // Each bad file has its own expected piece of the error, so a file refused for the wrong
    // reason fails too. The version shows this: the text "1" makes the file unrecognised, while
    // the integer 2 is recognised and reported as newer.
    const ReaderCase cases[] = {
        {"good file", cometText("<integer>1</integer>", "comet", cometInputs()), "", 2},
        {"zero inputs", cometText(), "", 0},
        {"binary plist", binaryComposition(), "another program"},
        {"other root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", "not a Vistrel"},
        {"not a plist", "hello", "not a Vistrel"},
        {"no version", cometText("<string>1</string>"), "not a Vistrel"},
        {"unknown generator", cometText("<integer>1</integer>", "smoke"), "\"smoke\" is unknown"},
        {"version 2", cometText("<integer>2</integer>"), "newer version"},
        {"oversize", oversizedComposition(), "larger than 1 MiB"},
        {"unknown type",
         cometText(
             "<integer>1</integer>", "comet",
             numberInput("A", "<key>type</key><string>text</string><key>default</key><string>x</string>")),
         "type other than"},
        {"number default as text",
         cometText("<integer>1</integer>", "comet",
                   numberInput("A", numberType +
                                        "<key>default</key><string>3</string><key>min</key><real>0</real>"
                                        "<key>max</key><real>5</real>")),
         "finite numbers"},
        {"default out of range",
         cometText("<integer>1</integer>", "comet",
                   numberInput("A", numberType +
                                        "<key>default</key><real>9</real><key>min</key><real>0</real>"
                                        "<key>max</key><real>5</real>")),
         "outside its range"},
        {"missing range",
         cometText("<integer>1</integer>", "comet",
                   numberInput("A", numberType + "<key>default</key><real>1</real>")),
         "finite numbers"},
        {"colour of two components",
         cometText("<integer>1</integer>", "comet",
                   numberInput("C",
                               "<key>type</key><string>color</string><key>default</key><array><real>1</real>"
                               "<real>0</real></array>")),
         "default colour"},
        {"boolean default as number",
         cometText("<integer>1</integer>", "comet",
                   numberInput(
                       "B", "<key>type</key><string>boolean</string><key>default</key><integer>1</integer>")),
         "true or false"},
        {"input without key",
         cometText("<integer>1</integer>", "comet", "<dict><key>type</key><string>boolean</string></dict>"),
         "has no key"},
        {"two inputs with one key", cometText("<integer>1</integer>", "comet", cometInputs() + cometInputs()),
         "two inputs"},
        {"parent resource", cometText("<integer>1</integer>", "comet", "", "<string>../x.png</string>"),
         "plain file name"},
        {"resource in a folder", cometText("<integer>1</integer>", "comet", "", "<string>a/x.png</string>"),
         "plain file name"},
        {"resource not a string", cometText("<integer>1</integer>", "comet", "", "<integer>3</integer>"),
         "plain file name"},
    };
    for (const ReaderCase& c : cases) {
        // Names the case in every failure message. This matters because a failed ASSERT in the
        // loop leaves the whole test, and the cases after it are not run.
        SCOPED_TRACE(c.name);
        Result<CompositionRef> loaded = Composition::loadFromBytes(bytesOf(c.text), {});
        if (*c.errorPart == 0) {
            ASSERT_TRUE(loaded.ok()) << loaded.error();
            EXPECT_EQ((*loaded)->inputs().size(), c.inputs);
            // Both answers have to agree: a composition without inputs has nothing to set, and one
            // with two inputs does.
            EXPECT_EQ((*loaded)->hasSettableInputs(), c.inputs > 0);
        } else {
            ASSERT_FALSE(loaded.ok());
            // Only a part of the message is compared, so the wording around it can change without
            // touching the table.
            EXPECT_NE(loaded.error().find(c.errorPart), std::string::npos) << loaded.error();
        }
    }
}

TEST(QuartzCompositionReader, LoadsTheBuiltinCometWithItsSprite) {
    Result<CompositionRef> loaded = Composition::load(builtinFolder() / "Comet1.qtz");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const Composition& comet = **loaded;
    // Fatal, because the lines below index the list. They also fix its order: Color comes first,
    // Particles second.
    ASSERT_EQ(comet.inputs().size(), 2u);
    EXPECT_EQ(comet.inputs()[0].key, "Color");
    EXPECT_EQ(comet.inputs()[0].type, InputType::Color);
    EXPECT_EQ(comet.inputs()[1].key, "Particles");
    EXPECT_EQ(comet.inputs()[1].maximum, 1000);
    // std::get throws if the variant holds another type, so this also checks that a number input
    // keeps its default as a double.
    EXPECT_EQ(std::get<double>(comet.inputs()[1].defaultValue), 300);
    ASSERT_TRUE(comet.sprite());
    EXPECT_EQ(comet.sprite()->width(), 64);
}

TEST(QuartzCompositionReader, RefusesAnOversizedFileBeforeReadingIt) {
    ScratchFolder folder;
    const auto path = folder.write("Big.qtz", oversizedComposition());
    Result<CompositionRef> loaded = Composition::load(path);
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error().find("1 MiB"), std::string::npos);
    // A file that does not exist is reported through the result as well, so callers have one way
    // to handle both failures.
    EXPECT_FALSE(Composition::load(folder.path() / "Missing.qtz").ok());
}

TEST(QuartzCompositionReader, AMissingSpriteStillLoads) {
    ScratchFolder folder;
    // Only the composition is written to the new folder, with no image beside it. Loading succeeds
    // and the sprite is null, so code that draws has to check for it.
    const auto path = folder.write("Comet.qtz", cometText("<integer>1</integer>", "comet", cometInputs()));
    Result<CompositionRef> loaded = Composition::load(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_FALSE((*loaded)->sprite());
}

namespace {

// Takes the value without looking at the error. The reader test for the same file is the one that
// prints why a load failed.
CompositionRef builtinComet() {
    return Composition::load(builtinFolder() / "Comet1.qtz").value();
}

// Nothing is checked or clamped here, so the cases below can build colours with components out of
// range or not finite.
PropertyList colorList(double r, double g, double b, double a) {
    return PropertyList::array({PropertyList(r), PropertyList(g), PropertyList(b), PropertyList(a)});
}

} // namespace

TEST(QuartzCompositionSettings, RoundTripThroughAPropertyList) {
    const CompositionRef comet = builtinComet();
    // Starting from the defaults gives every input a value, and Particles is then moved from 300
    // to 712, so a setting lost on the way would come back as 300 and be noticed.
    InputValues values = comet->defaultValues();
    values["Particles"] = 712.0;
    values["Color"] = InputColor{0.25, 0.5, 0.75, 1};
    const PropertyList list = comet->propertyListFromValues(values);
    EXPECT_EQ(list.count(), 2u);
    // The comparison has no tolerance: the list must hold the numbers at full precision. The
    // defaults passed along may not win over values that are present.
    EXPECT_EQ(comet->valuesFromPropertyList(list, comet->defaultValues()), values);
    // The stored bytes are the same for the same values.
    EXPECT_EQ(list.toBytes(PropertyListFormat::Binary).value(),
              comet->propertyListFromValues(values).toBytes(PropertyListFormat::Binary).value());
}

TEST(QuartzCompositionSettings, StoredValuesAreCheckedAndClamped) {
    const CompositionRef comet = builtinComet();
    const InputValues defaults = comet->defaultValues();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        PropertyList stored;
        InputValue particles;
        InputValue color;
    };
    const InputValue defaultColor = defaults.at("Color");
    // A number out of range is clamped, so 5000 becomes 1000 and -3 becomes 0, but one that is not
    // finite or not a number gives the default 300. Colours are clamped by component: (2, -1, 0.5,
    // 1) becomes (1, 0, 0.5, 1). Three components get an alpha of 1, while a single NaN discards
    // the whole colour.
    const Case cases[] = {
        {"above the range", PropertyList::dictionary({{"Particles", PropertyList(5000.0)}}), 1000.0,
         defaultColor},
        {"below the range", PropertyList::dictionary({{"Particles", PropertyList(-3)}}), 0.0, defaultColor},
        {"not finite", PropertyList::dictionary({{"Particles", PropertyList(nan)}}), 300.0, defaultColor},
        {"wrong type", PropertyList::dictionary({{"Particles", PropertyList("many")}}), 300.0, defaultColor},
        {"colour clamped", PropertyList::dictionary({{"Color", colorList(2, -1, 0.5, 1)}}), 300.0,
         InputColor{1, 0, 0.5, 1}},
        {"colour of three",
         PropertyList::dictionary(
             {{"Color", PropertyList::array({PropertyList(0.1), PropertyList(0.2), PropertyList(0.3)})}}),
         300.0, InputColor{0.1, 0.2, 0.3, 1}},
        {"colour not finite", PropertyList::dictionary({{"Color", colorList(nan, 0, 0, 1)}}), 300.0,
         defaultColor},
        {"unknown key", PropertyList::dictionary({{"Speed", PropertyList(3.0)}}), 300.0, defaultColor},
        {"not a dictionary", PropertyList::array({PropertyList(1)}), 300.0, defaultColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument supplies the value of each input that the stored list lacks or holds
        // in an unusable form.
        const InputValues values = comet->valuesFromPropertyList(c.stored, defaults);
        EXPECT_EQ(values.at("Particles"), c.particles);
        EXPECT_EQ(values.at("Color"), c.color);
        // An unknown key such as "Speed" must not be added, and a list that is no dictionary must
        // not remove an input.
        EXPECT_EQ(values.size(), 2u);
    }
}

TEST(QuartzInputStore, ChecksValuesAndTellsObserversOfRealChanges) {
    InputStore store(builtinComet());
    std::vector<std::string> heard;
    // Each change is written down with a mark for its kind: "~" for a step of a running edit, "!"
    // for a restored value and no mark for an ordinary change. One list can then check order and
    // kind together.
    const int token = store.addObserver([&](const std::string& key, InputStore::Change change) {
        heard.push_back(key + (change == InputStore::Change::Continuing ? "~"
                               : change == InputStore::Change::Restored ? "!"
                                                                        : ""));
    });
    // The comet starts at 300, so the clamped 1000 is a real change and gives the first entry.
    store.setValue("Particles", 2000.0);
    EXPECT_EQ(store.value("Particles"), InputValue(1000.0));
    store.setValue("Particles", 1000.0); // no change
    store.setValue("Particles", true);   // wrong type: the default
    // A key the composition does not have is ignored: it adds no entry and raises no error.
    store.setValue("Unknown", 1.0);
    // Notify::No does not silence the observers. They still hear of the new value, but as a
    // restored one, which is the third entry.
    store.setValue("Particles", 10.0, InputStore::Notify::No);
    EXPECT_EQ(heard, (std::vector<std::string>{"Particles", "Particles", "Particles!"}));
    // Drops the restored entry, so the next expected list begins with the first two entries again.
    heard.resize(2);
    // A drag: its steps, then one final change; a drag that changed nothing ends silently.
    store.beginContinuousEdit();
    // The value was 10, so 11 and 12 are both real changes and each is heard as a continuing one.
    // Ending the edit then adds a single last entry.
    store.setValue("Particles", 11.0);
    store.setValue("Particles", 12.0);
    store.endContinuousEdit();
    store.beginContinuousEdit();
    store.endContinuousEdit();
    EXPECT_EQ(heard, (std::vector<std::string>{"Particles", "Particles", "Particles~", "Particles~", ""}));
    heard.resize(2);
    store.removeObserver(token);
    // After the removal the value is still stored, but the list keeps its two entries.
    store.setValue("Particles", 20.0);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(store.value("Particles"), InputValue(20.0));
}
