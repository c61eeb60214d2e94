/*
 * Builds animation catalogues from property lists made in memory, from a missing file and from the
 * program's own resource, and checks which entries survive, in what order, with what titles and
 * log lines. The helpers nest: steps go into an animation, animations into a group, and an array
 * of groups into AnimationCatalog. A log collector has to exist before the catalogue is built,
 * since it only sees lines written during its own lifetime. The last test goes further and applies
 * the loaded animations to real objects.
 */
#include "objects/AnimationCatalog.h"

#include "ObjectsFixture.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"
#include "support/TestSourceDir.h"

#include <string>
#include <vector>

namespace vtl {
namespace {

using test::ObjectsFixture;

// Collects log lines for the test's lifetime.
class CatalogLogLines {
public:
    // The sink holds a pointer to this object, so a collector must stay where it was constructed
    // until its destructor has put the former sink back.
    CatalogLogLines() {
        previous_ = setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    // Runs before the members are destroyed, so the sink that writes to lines is replaced while
    // lines still exists.
    ~CatalogLogLines() { setLogSink(previous_); }
    // Lines about the catalogue itself, not the names table's missing keys.
    std::size_t leftOut() const {
        std::size_t count = 0;
        // Adds 0 or 1 for a line, because the comparison is a bool: a line that holds the phrase
        // twice still counts once.
        for (const auto& line : lines)
            count += line.find("left out") != std::string::npos;
        return count;
    }
    // Holds the full log, so a test can also ask that nothing at all was written.
    std::vector<std::string> lines;

private:
    // The sink that was in place before this collector; giving it back lets collectors follow one
    // another, one per loop pass.
    LogSink previous_;
};

// The step made here has a numeric time and exactly one value. Cases that need a step without a
// value, or with a time of another type, spell out the dictionary themselves.
PropertyList catalogStep(double time, const char* key, PropertyList value) {
    return PropertyList(PlistDictionary{{"Time", PropertyList(time)}, {key, std::move(value)}});
}

// Insertion 2 places the steps from the time the caller gives, which the test of the shipped
// animations relies on in the same way; the tests of bad input pass 7 to be refused.
PropertyList catalogAnimation(const char* name, std::vector<PropertyList> steps, int64_t insertion = 2) {
    return PropertyList(PlistDictionary{{"Name", PropertyList(name)},
                                        {"InsertionTime", PropertyList(insertion)},
                                        {"Steps", PropertyList(PlistArray(std::move(steps)))}});
}

PropertyList catalogGroup(const char* name, std::vector<PropertyList> animations) {
    return PropertyList(PlistDictionary{{"Name", PropertyList(name)},
                                        {"Animations", PropertyList(PlistArray(std::move(animations)))}});
}

// Flattens the catalogue to "group/animation" in its own order, so comparing one vector checks
// membership and order together. A group without animations would leave no entry here.
std::vector<std::string> animationKeys(const AnimationCatalog& catalog) {
    std::vector<std::string> keys;
    for (const auto& group : catalog.groups())
        for (const auto& animation : group.animations)
            keys.push_back(group.nameKey + "/" + animation.nameKey);
    return keys;
}

TEST(AnimationCatalog, LeavesOutWhatIsNotWellFormedAndKeepsTheRestInOrder) {
    const PropertyList fade = catalogStep(0, "Alpha", PropertyList(0.0));
    struct Case {
        const char* what;
        PropertyList bad; // an animation put between two good ones
    };
    // The rows with a usable name call themselves "Bad", so an animation wrongly kept would show
    // up as "G/Bad" between the two expected keys.
    const Case animations[] = {
        {"not a dictionary", PropertyList("FadeIn")},
        {"no name", PropertyList(PlistDictionary{{"Steps", PropertyList(PlistArray{fade})}})},
        {"an empty name", catalogAnimation("", {fade})},
        {"no steps", catalogAnimation("Bad", {})},
        {"an insertion time the model would not place", catalogAnimation("Bad", {fade}, 7)},
        {"a step that is not a dictionary", catalogAnimation("Bad", {PropertyList(1.0)})},
        {"a step that changes nothing",
         catalogAnimation("Bad", {PropertyList(PlistDictionary{{"Time", PropertyList(1.0)}})})},
        {"a value of the wrong type",
         catalogAnimation("Bad", {catalogStep(0, "Alpha", PropertyList("half"))})},
        {"a rectangle that is not text",
         catalogAnimation("Bad", {catalogStep(0, "Rect", PropertyList(1.0))})},
        {"a time that is not a number",
         catalogAnimation("Bad", {PropertyList(PlistDictionary{{"Time", PropertyList("soon")},
                                                               {"Alpha", PropertyList(1.0)}})})},
    };
    for (const Case& c : animations) {
        SCOPED_TRACE(c.what);
        CatalogLogLines log;
        // The good neighbours prove two things: reading goes on after the bad entry, and the order
        // stays First, then Last.
        const AnimationCatalog catalog =
            AnimationCatalog::fromPropertyList(PropertyList(PlistArray{catalogGroup(
                "G", {catalogAnimation("First", {fade}), c.bad, catalogAnimation("Last", {fade})})}));
        EXPECT_EQ(animationKeys(catalog), (std::vector<std::string>{"G/First", "G/Last"}));
        EXPECT_EQ(log.leftOut(), 1u) << "one line for the animation left out";
    }

    // Here the bad value stands in the place of a whole group, between groups A and B.
    const Case groups[] = {
        {"not a dictionary", PropertyList(PlistArray{})},
        {"no name", PropertyList(PlistDictionary{{"Animations", PropertyList(PlistArray{})}})},
        {"animations that are not a list",
         PropertyList(PlistDictionary{{"Name", PropertyList("G")}, {"Animations", PropertyList("x")}})},
        {"no usable animation", catalogGroup("Empty", {catalogAnimation("Bad", {}, 2)})},
    };
    for (const Case& c : groups) {
        SCOPED_TRACE(c.what);
        CatalogLogLines log;
        const AnimationCatalog catalog = AnimationCatalog::fromPropertyList(
            PropertyList(PlistArray{catalogGroup("A", {catalogAnimation("One", {fade})}), c.bad,
                                    catalogGroup("B", {catalogAnimation("Two", {fade})})}));
        EXPECT_EQ(animationKeys(catalog), (std::vector<std::string>{"A/One", "B/Two"}));
        // Only a lower bound, so a group may be reported together with an animation inside it, as
        // in the last row, where both are unusable.
        EXPECT_GE(log.leftOut(), 1u);
    }
}

TEST(AnimationCatalog, AnEmptyMissingOrForeignResourceOffersNothing) {
    CatalogLogLines log;
    EXPECT_TRUE(AnimationCatalog::fromPropertyList(PropertyList(PlistArray{})).empty());
    EXPECT_TRUE(AnimationCatalog::fromPropertyList(PropertyList(PlistDictionary{})).empty());
    EXPECT_TRUE(AnimationCatalog::fromFile(std::string(VISTREL_TEST_SOURCE_DIR) + "/no-such-catalogue.plist")
                    .empty());
    // Three calls but two lines: an empty array is a valid catalogue with no groups and is not
    // reported.
    EXPECT_EQ(log.lines.size(), 2u) << "the foreign value and the missing file are logged";
}

TEST(AnimationCatalog, TitlesComeFromTheNamesTableOrAreTheKeyItself) {
    // The second animation's key has no text in the names table, so its title falls back to the
    // key.
    const AnimationCatalog catalog = AnimationCatalog::fromPropertyList(PropertyList(PlistArray{catalogGroup(
        "AnimationGroup_Fades",
        {catalogAnimation("Animation_FadeIn", {catalogStep(0, "Alpha", PropertyList(0.0))}),
         catalogAnimation("Animation_NotInTheTable", {catalogStep(0, "Alpha", PropertyList(0.0))})})}));
    // The size checks are assertions because the lines after them index into the vectors.
    ASSERT_EQ(catalog.groups().size(), 1u);
    EXPECT_EQ(catalog.groups()[0].title, "Fades");
    ASSERT_EQ(catalog.groups()[0].animations.size(), 2u);
    EXPECT_EQ(catalog.groups()[0].animations[0].title, "Fade In");
    EXPECT_EQ(catalog.groups()[0].animations[1].title, "Animation_NotInTheTable");
}

class ShippedAnimations : public ObjectsFixture {};

// The program's own resource: every animation is offered, titled, and starts where it is applied
// (the menu applies it at the playhead), leaving keyframes behind.
TEST_F(ShippedAnimations, EveryAnimationIsOfferedTitledAndStartsWhereItIsApplied) {
    CatalogLogLines log;
    // The collector above is already listening, so a complaint about the shipped resource fails
    // the next check.
    const AnimationCatalog catalog =
        AnimationCatalog::fromFile(resourcesDirectory() / AnimationCatalog::resourceFileName);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    std::vector<std::string> groups;
    for (const auto& group : catalog.groups())
        groups.push_back(group.title);
    EXPECT_EQ(groups, (std::vector<std::string>{"Fades", "Flights", "Spins", "Scales", "Bounces"}));
    for (const auto& group : catalog.groups()) {
        for (const auto& animation : group.animations) {
            SCOPED_TRACE(animation.nameKey);
            EXPECT_NE(animation.title, animation.nameKey) << "the names table has its text";
            // A new clip for each animation keeps the keyframes of the one before out of the check
            // on the first keyframe.
            auto object = add(10, 20);
            // The clip starts at 10, so composition time 14 is object time 14 - 10 = 4, which the
            // check below expects.
            object->addAnimationGroupFromDictionary(animation.animation, 14);
            ASSERT_FALSE(object->states().empty());
            EXPECT_NEAR(object->states().front()->time(), 4, 1e-9)
                << "at the given time, not the clip's start";
        }
    }
}

} // namespace
} // namespace vtl
