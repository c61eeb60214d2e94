/*
 * Checks how a mouse click becomes a drawing. A MouseClick is built from an event and a copy of
 * the settings, and drawAt() then returns the rings, label, count and wheel arrow for a given
 * time. Two kinds of state matter for the order of calls: the last clicked button is shared by all
 * clicks, and the label's fade advances as a click is drawn. Tests that depend on the shared
 * button call forgetLastClickedMouseButton() first.
 */
#include "recordui/MouseClick.h"

#include "PopoverDefaultsFixture.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace vtl;

namespace {

// The duration is left at its default, which the ring test shows to be one second, so a drawing
// time of 0.1 is also a tenth of the animation.
MouseClickSettings clickSettings(int strength = 3, int size = 20) {
    MouseClickSettings s;
    s.strength = strength;
    s.size = size;
    s.visualizeLabels = true;
    s.visualizeCount = true;
    s.visualizeWheel = true;
    return s;
}

// A framework click (button counted from 0) at the origin, made at time 0.
MouseClick frameworkClick(std::int32_t button, unsigned count, const MouseClickSettings& s = clickSettings(),
                          float wheelX = 0, float wheelY = 0) {
    // The click sits at (100, 100) and its time is 0; the anchors and arrow origins expected below
    // are measured from that point.
    return MouseClick(Point{100, 100}, true, button, count, wheelX, wheelY, true, s, 0);
}

class MouseClickSettingsTest : public test::PopoverDefaultsFixture {};

} // namespace

TEST(MouseClickTest, FirstClickAfterAnotherButtonCountsOne) {
    MouseClick::forgetLastClickedMouseButton();
    // The reported count is used only while the button stays the same; a change of button starts
    // again at one, even when the event reports 2 or, as in the replay, 0.
    EXPECT_EQ(frameworkClick(0, 1).clickCount(), 1u);
    EXPECT_EQ(frameworkClick(0, 2).clickCount(), 2u);
    // A right click that reports a double click still starts at one.
    MouseClick right = frameworkClick(1, 2);
    EXPECT_EQ(right.clickCount(), 1u);
    EXPECT_EQ(right.button(), 2);
    // A replay of a left click after it, made as the popover's controls do.
    MouseClick replay = frameworkClick(0, 0);
    EXPECT_EQ(replay.clickCount(), 1u);
    EXPECT_EQ(replay.button(), 1);
    // The shared value keeps the raw number counted from 0, while button() counts from 1, so the
    // same left click is 0 here and 1 above.
    EXPECT_EQ(MouseClick::lastClickedMouseButton(), 0);
}

TEST(MouseClickTest, ButtonNumbering) {
    struct Case {
        std::int32_t raw;
        bool framework;
        std::int32_t button;
        MouseClickLabel label;
    };
    // Framework numbers are raised by one, others are taken as they come: raw 1 is the right
    // button from the framework and the left one otherwise. The wheel's number gets no label.
    const Case cases[] = {
        {0, true, 1, MouseClickLabel::Left},   {1, true, 2, MouseClickLabel::Right},
        {2, true, 3, MouseClickLabel::Middle}, {3, true, 4, MouseClickLabel::None},
        {1, false, 1, MouseClickLabel::Left},  {mouseWheelButtonNumber, true, 65535, MouseClickLabel::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        MouseClick click(Point{0, 0}, true, c.raw, 1, 0, 0, c.framework, clickSettings(), 0);
        EXPECT_EQ(click.button(), c.button);
        EXPECT_EQ(click.drawAt(Point{}, 0.1).label, c.label);
    }
}

TEST(MouseClickTest, RingsGrowFromThePointAndFadeOuterFirst) {
    MouseClick click = frameworkClick(0, 1);
    const MouseClickDrawing early = click.drawAt(Point{}, 0.1);
    ASSERT_EQ(early.rings.size(), 3u);
    // Strength 3 and size 20: the largest ring reaches 60 × f.
    EXPECT_DOUBLE_EQ(early.rings[0].radius, 60 * 0.1);
    // The outermost of three rings fades three times as fast as the animation runs: 1 - 3 × 0.1 =
    // 0.7 here, and nothing is left of it after a third of the time.
    EXPECT_DOUBLE_EQ(early.rings[0].alpha, 1 - 0.3);
    EXPECT_EQ(early.rings[0].lineWidth, 0);
    EXPECT_DOUBLE_EQ(early.rings[2].radius, 20 * 0.1);
    EXPECT_EQ(early.rings[2].lineWidth, 2);
    EXPECT_EQ(early.ringColor, (ArchivedColor{0, 0, 1, 1}));
    // Past a third the outermost ring has faded away.
    EXPECT_EQ(click.drawAt(Point{}, 0.4).rings.size(), 2u);
    EXPECT_FALSE(click.canBeRemoved());
    // This drawing at the full duration is what lets canBeRemoved() turn true; after the one at
    // 0.4 it was still false.
    EXPECT_TRUE(click.drawAt(Point{}, 1.0).rings.empty());
    EXPECT_TRUE(click.canBeRemoved());
}

TEST(MouseClickTest, OtherEventsSwapRedAndBlue) {
    MouseClick::forgetLastClickedMouseButton();
    // Button 2 of a non-framework event gets the blue that button 1 gets from the framework.
    MouseClick right(Point{0, 0}, true, 2, 1, 0, 0, false, clickSettings(), 0);
    EXPECT_EQ(right.drawAt(Point{}, 0.1).ringColor, (ArchivedColor{0, 0, 1, 1}));
}

TEST(MouseClickTest, LabelFadesInTenthsInTheSecondHalf) {
    MouseClick::forgetLastClickedMouseButton();
    MouseClick counted = frameworkClick(0, 3);
    const double times[] = {0.2, 0.45, 0.5, 0.55, 0.6};
    const double labelAlphas[] = {1, 1, 1, 0.9, 0.8};
    for (std::size_t i = 0; i < std::size(times); ++i) {
        SCOPED_TRACE(times[i]);
        const MouseClickDrawing d = counted.drawAt(Point{}, times[i]);
        EXPECT_NEAR(d.labelAlpha, labelAlphas[i], 1e-6);
    }
    // The fade moves one tenth per drawing after the halfway point, not with the time: 0.55 and
    // 0.6 took two steps, and these twenty would pass the end. It stops at exactly 1, where the
    // time alone would give 0.8 at 0.9, so the label's alpha cannot turn negative.
    for (int i = 0; i < 20; ++i)
        (void)counted.drawAt(Point{}, 0.9);
    EXPECT_FLOAT_EQ(counted.labelFade(), 1.0f);
    EXPECT_NEAR(counted.drawAt(Point{}, 0.95).labelAlpha, 0, 1e-6);
}

TEST(MouseClickTest, CountShowsFromTheSecondClickLeftOfThePoint) {
    MouseClick::forgetLastClickedMouseButton();
    MouseClick single = frameworkClick(0, 1);
    EXPECT_FALSE(single.drawAt(Point{}, 0.1).count);
    MouseClick twice = frameworkClick(0, 2);
    // The given point is subtracted from the click's: (100, 100) - (40, 20) = (60, 80). The count
    // is anchored 20 to the left of that and the label 15 to the right.
    const MouseClickDrawing d = twice.drawAt(Point{40, 20}, 0.1);
    ASSERT_TRUE(d.count);
    EXPECT_EQ(*d.count, 2u);
    EXPECT_EQ(d.countAnchor, (Point{60 - 20, 80}));
    EXPECT_EQ(d.labelAnchor, (Point{60 + 15, 80}));
}

TEST(MouseClickTest, WheelArrowsInTheFirstTenthOnly) {
    struct Case {
        float x;
        float y;
        const char* image;
        Point origin;
    };
    // Offsets from the click at (100, 100) differ by direction: up starts at (-16, +12), down at
    // (-16, -48), left at (-40, -16) and right at (+16, -16). Without any wheel movement there is
    // no arrow.
    const Case cases[] = {
        {0, 3, "arrow-up", {84, 112}},
        {0, -3, "arrow-down", {84, 52}},
        {2, 0, "arrow-left", {60, 84}},
        {-2, 0, "arrow-right", {116, 84}},
        {0, 0, "", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        MouseClick wheel = frameworkClick(mouseWheelButtonNumber, 0, clickSettings(), c.x, c.y);
        const MouseClickDrawing early = wheel.drawAt(Point{}, 0.05);
        EXPECT_EQ(early.arrowImage, c.image);
        if (*c.image) {
            EXPECT_EQ(early.arrowOrigin, c.origin);
        }
        EXPECT_TRUE(early.rings.empty());
        EXPECT_EQ(early.label, MouseClickLabel::None);
        // The end of the first tenth is excluded, so at exactly 0.1 the arrow is already gone.
        EXPECT_EQ(wheel.drawAt(Point{}, 0.1).arrowImage, "");
    }
}

TEST(MouseClickTest, SettingsAreCopiedAndClamped) {
    MouseClickSettings s = clickSettings();
    s.durationSeconds = 0;
    s.strength = 1000000;
    s.size = -4;
    MouseClick click = frameworkClick(0, 1, s);
    // Drawn very early because outer rings vanish first: with this many rings, a later time would
    // leave fewer than the maximum to count.
    const MouseClickDrawing d = click.drawAt(Point{}, 0.005);
    EXPECT_EQ(d.rings.size(), static_cast<std::size_t>(MouseClickSettings::maximumStrength));
    EXPECT_TRUE(click.drawAt(Point{}, MouseClickSettings::minimumDurationSeconds).rings.empty());
}

TEST_F(MouseClickSettingsTest, StoredValuesAreBroughtIntoTheControlsRanges) {
    struct Case {
        const char* name;
        double duration;
        double strength;
        double size;
        double wantDuration;
        int wantStrength;
        int wantSize;
    };
    // Numbers out of range go to the nearest limit, whereas NaN, which has no nearest limit, gives
    // a duration of 1 and a strength of 2. A size of 1e300 does not fit an int, so it has to be
    // limited before it is converted.
    const Case cases[] = {
        {"in range", 1.5, 4, 30, 1.5, 4, 30},
        {"zero duration", 0, 2, 20, MouseClickSettings::minimumDurationSeconds, 2, 20},
        {"huge strength", 1, 1e6, 20, 1, MouseClickSettings::maximumStrength, 20},
        {"not a number", std::nan(""), std::nan(""), 1e300, 1, 2, MouseClickSettings::maximumSize},
        {"negative", -3, -2, -1, MouseClickSettings::minimumDurationSeconds,
         MouseClickSettings::minimumStrength, MouseClickSettings::minimumSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(defaults->set("mouseClickDuration", PropertyList(c.duration)).ok());
        ASSERT_TRUE(defaults->set("mouseClickStrength", PropertyList(c.strength)).ok());
        ASSERT_TRUE(defaults->set("mouseClickSize", PropertyList(c.size)).ok());
        const MouseClickSettings s = MouseClickSettings::fromDefaults(*defaults);
        EXPECT_DOUBLE_EQ(s.durationSeconds, c.wantDuration);
        EXPECT_EQ(s.strength, c.wantStrength);
        EXPECT_EQ(s.size, c.wantSize);
    }
}
