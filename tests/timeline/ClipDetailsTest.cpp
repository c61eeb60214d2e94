// The clip details: times split into the popover's fields and back, what a typed start or
// duration does to the clip, and that a refused or unchanged entry writes nothing.

#include "timeline/ClipDetails.h"

#include "editing/timeline/ClipEditingObjects.h"
#include "support/ClipEditingFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vtl {
namespace {

using test::ClipEditingFixture;
using test::SoloClip;

// Fields are hours, minutes, seconds and hundredths, so {1, 2, 5, 50} is 3600 + 120 + 5 + 0.5 s.
TEST(ClipDetailsFields, TimesSplitIntoFieldsAndBack) {
    struct Case {
        const char* what;
        double seconds;
        TimeFields fields;
    };
    // The near misses guard against plain truncation. 0.29 * 100 is slightly less than 29 in
    // floating point and would show 28, and 59.9999999 has to carry into the minutes as 1:00
    // instead of showing 59.99.
    const Case cases[] = {
        {"an hour and more", 3725.5, {1, 2, 5, 50}},
        {"2.10 s reached by arithmetic lies just below it", 0.7 + 1.4, {0, 0, 2, 10}},
        {"0.29 s times 100 lies just below 29", 0.29, {0, 0, 0, 29}},
        {"a hair below a whole second", 59.9999999, {0, 1, 0, 0}},
        {"zero", 0, {0, 0, 0, 0}},
        {"negative", -3, {0, 0, 0, 0}},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0}},
        {"infinite", std::numeric_limits<double>::infinity(), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(timeFieldsFromSeconds(c.seconds), c.fields);
    }
    EXPECT_DOUBLE_EQ(secondsFromTimeFields({1, 2, 5, 50}), 3725.5);
    // A field above its usual range is not rejected when converting back: 75 minutes count as 75 *
    // 60 s.
    EXPECT_DOUBLE_EQ(secondsFromTimeFields({0, 75, 0, 0}), 4500) << "fields add up as typed";

    struct Text {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // One or two ASCII digits are a value, with a leading zero allowed. Empty, longer, signed or
    // padded text and digits of other scripts give no value.
    const Text texts[] = {{"7", 7},
                          {"07", 7},
                          {"99", 99},
                          {"", std::nullopt},
                          {"100", std::nullopt},
                          {"1a", std::nullopt},
                          {"-1", std::nullopt},
                          {" 1", std::nullopt},
                          {"+1", std::nullopt},
                          {"١", std::nullopt}};
    for (const Text& t : texts)
        EXPECT_EQ(timeFieldValue(t.text), t.value) << "\"" << t.text << "\"";
}

class ClipDetailsTest : public ClipEditingFixture {
protected:
    // Finds the first transition in the container that belongs to the object, or null, so the
    // result can be used directly as a yes or no.
    std::shared_ptr<CompositionBaseObject> transitionOf(const CompositionBaseObject& object) {
        for (const auto& candidate : container()->allObjects())
            if (candidate->isTransition() && detail::belongsToTransition(*candidate, object))
                return candidate;
        return nullptr;
    }
};

// The second clip keeps its length of 4 s and moves to 3–7 s, which overlaps the first clip at 0–4
// s by one second.
TEST_F(ClipDetailsTest, AStartThatOverlapsANeighbourMakesATransition) {
    auto first = clip(0, 4, 0);
    auto second = clip(6, 10, 0);
    settle();
    ClipDetailsEditor editor(*container(), second);
    roundTrip().check("start 3.00 s", [&] {
        EXPECT_EQ(editor.enterStart({0, 0, 3, 0}), ClipDetailsEntry::Accepted);
    });
    EXPECT_DOUBLE_EQ(second->snapStartTime(), 3);
    EXPECT_DOUBLE_EQ(second->snapEndTime(), 7);
    EXPECT_TRUE(transitionOf(*second)) << "the overlap with the first clip";
    EXPECT_TRUE(transitionOf(*first));
}

// Shares one set of clips across the cases. That works because none of the entries may change
// anything, so a case that did write would also disturb those after it.
TEST_F(ClipDetailsTest, RefusedAndUnchangedEntriesWriteNothing) {
    // The start shows as 6.10 but is 6.105. Entering the shown fields must not shift the clip by
    // the lost 5 ms.
    auto object = clip(6.105, 10, 0);
    // Stands in the way of two entries: a start of 10 s would put the object at 10–13.895 s, and a
    // duration of 7 s would end it at 13.105 s, both past 12 s.
    clip<SoloClip>(12, 14, 0);
    auto media = this->media(20, 2, 6, 1, 10); // media 20–30 s showing 22–26 s
    settle();
    struct Case {
        const char* what;
        std::shared_ptr<CompositionBaseObject> object;
        bool start;
        TimeFields fields;
        ClipDetailsEntry expected;
    };
    // The media case misses by one hundredth: 22 + 8.01 = 30.01 s, while the media ends at 30 s.
    const Case cases[] = {
        {"the fields as shown, although the start lies between hundredths",
         object,
         true,
         {0, 0, 6, 10},
         ClipDetailsEntry::Unchanged},
        {"a start over a clip that makes no transitions",
         object,
         true,
         {0, 0, 10, 0},
         ClipDetailsEntry::Refused},
        {"a duration past the media's end", media, false, {0, 0, 8, 1}, ClipDetailsEntry::Refused},
        {"a duration shorter than a clip may be", object, false, {0, 0, 0, 10}, ClipDetailsEntry::Refused},
        {"a duration over a clip that makes no transitions",
         object,
         false,
         {0, 0, 7, 0},
         ClipDetailsEntry::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClipDetailsEditor editor(*container(), c.object);
        // Read before the entry and compared exactly afterwards, so rounding to the displayed
        // hundredths would fail as well.
        const double start = c.object->snapStartTime(), end = c.object->snapEndTime();
        EXPECT_EQ(c.start ? editor.enterStart(c.fields) : editor.enterDuration(c.fields), c.expected);
        // Ends the pass before counting, so a change still waiting to become an undo step would be
        // seen.
        endPass();
        EXPECT_EQ(undoManager().undoStepCount(), 0u);
        EXPECT_DOUBLE_EQ(c.object->snapStartTime(), start);
        EXPECT_DOUBLE_EQ(c.object->snapEndTime(), end);
    }
}

// A plain clip gets a new end, while a media clip gets a new movie end and its visible end
// follows.
TEST_F(ClipDetailsTest, ADurationMovesTheEndOrTheMediasOutPoint) {
    auto object = clip(2, 4, 0);
    auto media = this->media(20, 2, 6, 1, 10); // snap 22–26, media ends at 30
    settle();
    ClipDetailsEditor plain(*container(), object), movie(*container(), media);
    EXPECT_EQ(movie.durationFields(), (TimeFields{0, 0, 4, 0}));
    roundTrip().check("a clip's duration", [&] {
        EXPECT_EQ(plain.enterDuration({0, 0, 3, 25}), ClipDetailsEntry::Accepted);
    });
    // The last field is hundredths, so 3.25 s from the start at 2 s gives 5.25 s.
    EXPECT_DOUBLE_EQ(object->snapEndTime(), 5.25);
    roundTrip().check("a media clip's duration up to the media's end", [&] {
        EXPECT_EQ(movie.enterDuration({0, 0, 8, 0}), ClipDetailsEntry::Accepted);
    });
    // With the numbers here: 22 + 8 − 20 = 10 s, the full length of the media and so the longest
    // duration it can take.
    EXPECT_DOUBLE_EQ(media->movieEndTime(), 10) << "snap start + duration − start time";
    EXPECT_DOUBLE_EQ(media->snapStartTime(), 22);
    EXPECT_DOUBLE_EQ(media->snapEndTime(), 30);
}

// The editor is created while the clip is still in the container and used after it has left, as
// when a clip disappears under an open popover.
TEST_F(ClipDetailsTest, AnEntryAfterTheObjectLeftDoesNothing) {
    auto object = clip(2, 4, 0);
    settle();
    ClipDetailsEditor editor(*container(), object);
    container()->removeObject(object.get());
    EXPECT_EQ(editor.enterStart({0, 0, 1, 0}), ClipDetailsEntry::Gone);
    // Duration entries report the same outcome, so a caller can tell a vanished clip from a
    // refused value.
    EXPECT_EQ(editor.enterDuration({0, 0, 1, 0}), ClipDetailsEntry::Gone);
    EXPECT_FALSE(editor.startFields());
    // The local pointer keeps the removed clip alive, which allows checking that neither entry
    // wrote to it.
    EXPECT_DOUBLE_EQ(object->snapStartTime(), 2);
}

} // namespace
} // namespace vtl
