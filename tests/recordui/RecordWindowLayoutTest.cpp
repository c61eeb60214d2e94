/*
 * Checks the record window's geometry and height rules as plain functions, without a window.
 * framesForBounds turns a content size into section frames and the collapsed and expanded heights,
 * and the snap, triangle and restore functions judge a window height against those. Saved heights
 * pass through savedHeightFromValue first, which rejects or clamps what the defaults hold.
 */
#include "recordui/RecordWindowLayout.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace vtl;
namespace rwl = vtl::record_window_layout;

namespace {

TEST(RecordWindowLayout, SectionsStackAndHeightsFollowTheTitleStrip) {
    struct Case {
        bool titleStrip;
        double recordY, recordingsY;
        std::int64_t collapsed, expanded;
    };
    // The title strip moves the sections down by 22, but the two window heights grow by just 1.
    // The recordings start where the sections above end: 0 + 200 + 86 = 286, or 22 + 286 = 308.
    for (const Case c : {Case{false, 0, 286, 328, 578}, Case{true, 22, 308, 329, 579}}) {
        SCOPED_TRACE(c.titleStrip);
        const RecordWindowFrames f = rwl::framesForBounds(Size{650, 400}, c.titleStrip);
        EXPECT_EQ(f.recordContainer, Rect(0, c.recordY, 650, 200));
        // Bars and the list are placed inside their own container, so their y stays 20 with or
        // without the strip.
        EXPECT_EQ(f.recordBar, Rect(0, 20, 650, 180));
        EXPECT_EQ(f.configurationContainer, Rect(0, c.recordY + 200, 650, 86));
        EXPECT_EQ(f.configurationBar, Rect(0, 20, 650, 64));
        EXPECT_EQ(f.recordingsContainer, Rect(0, c.recordingsY, 650, 400 - c.recordingsY));
        EXPECT_EQ(f.recordingsList, Rect(0, 20, 650, 400 - c.recordingsY - 20));
        EXPECT_EQ(f.collapsedHeight, c.collapsed);
        EXPECT_EQ(f.expandedHeight, c.expanded);
    }
}

TEST(RecordWindowLayout, ALowWindowGivesTheListNoNegativeHeight) {
    const RecordWindowFrames f = rwl::framesForBounds(Size{650, 290}, false);
    // The section gets 290 - 286 = 4, less than its 20 on top, so the list would come out at -16
    // and is held at 0.
    EXPECT_EQ(f.recordingsList.height(), 0);
}

TEST(RecordWindowLayout, TriangleAndSnapAfterALiveResize) {
    const RecordWindowFrames f = rwl::framesForBounds(Size{650, 307}, false); // collapsed 328
    struct Case {
        double height;
        std::optional<double> snap;
        ExpandTriangleState triangle;
    };
    // The triangle shows collapsed at 328 itself but expanded at 367, even though the snap then
    // returns the window to 328. No value means the height stays: at either resting height and
    // anywhere above the expanded one.
    for (const Case c :
         {Case{328, std::nullopt, ExpandTriangleState::Collapsed},
          Case{328 + 39, 328, ExpandTriangleState::Expanded},
          Case{328 + 40, 578, ExpandTriangleState::Expanded}, Case{577, 578, ExpandTriangleState::Expanded},
          Case{578, std::nullopt, ExpandTriangleState::Expanded},
          Case{700, std::nullopt, ExpandTriangleState::Expanded}}) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(rwl::snapHeightAfterLiveResize(f, c.height), c.snap);
        EXPECT_EQ(rwl::triangleStateFor(f, c.height), c.triangle);
    }
}

TEST(RecordWindowLayout, SavedHeightIsANumberClampedToTheWindowsRange) {
    struct Case {
        std::optional<PropertyList> value;
        std::optional<double> height;
    };
    // Zero reads as nothing saved, while other numbers are clamped to 328 through 841, negative
    // ones included. Fractions are cut, so 600.7 gives 600. A truth value is not taken for a
    // number.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {PropertyList(std::int64_t{0}), std::nullopt},
        {PropertyList(std::int64_t{500}), 500},
        {PropertyList(600.7), 600},
        {PropertyList(std::int64_t{100}), 328},
        {PropertyList(std::int64_t{-40}), 328},
        {PropertyList(std::int64_t{5000}), 841},
        {PropertyList(std::nan("")), std::nullopt},
        {PropertyList(std::string("tall")), std::nullopt},
        {PropertyList(true), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rwl::savedHeightFromValue(c.value, 328), c.height);
}

TEST(RecordWindowLayout, RestoreRules) {
    const RecordWindowFrames f = rwl::framesForBounds(Size{650, 320}, false);
    struct Case {
        const char* name;
        std::optional<double> saved;
        double frameHeight;
        bool recordings;
        RestoreAction action;
        double target;
    };
    // A saved height decides before the library does, and a window already at or past the expanded
    // height, such as 600, is left alone in both cases. A target of 0 is a filler for rows where
    // nothing happens.
    const Case cases[] = {
        {"nothing saved, empty library: collapsed", std::nullopt, 341, false, RestoreAction::ResizeToSaved,
         328},
        {"nothing saved, already collapsed", std::nullopt, 328, false, RestoreAction::Nothing, 0},
        {"nothing saved, recordings: expanded", std::nullopt, 341, true, RestoreAction::ExpandAnimated, 578},
        {"saved below expanded", 400, 341, true, RestoreAction::ResizeToSaved, 400},
        {"saved above expanded", 700, 341, false, RestoreAction::ResizeToSaved, 700},
        {"saved, window already expanded", 400, 600, false, RestoreAction::Nothing, 0},
        {"nothing saved, window already expanded", std::nullopt, 600, true, RestoreAction::Nothing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RestoreDecision d = rwl::restoreDecision(c.saved, c.frameHeight, f, c.recordings);
        EXPECT_EQ(d.action, c.action);
        // The height of a decision to do nothing has no meaning, so it is not compared.
        if (c.action != RestoreAction::Nothing) {
            EXPECT_EQ(d.frameHeight, c.target);
        }
    }
}

} // namespace
