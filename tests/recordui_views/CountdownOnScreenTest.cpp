/*
 * Runs a real five-second countdown on the primary screen, with the stall log on if the
 * environment asks for it, and checks that it finishes after exactly one prepare call.
 */
#include "platform/mainloop/StallLog.h"
#include "recordui/views/DelayAnimation.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <optional>

using namespace vtl;

// For looking at the countdown on a real display (not run by default):
//   QT_QPA_PLATFORM=xcb VISTREL_STALL_LOG=stalls.txt recordui_views_tests
//   --gtest_also_run_disabled_tests --gtest_filter='CountdownOnScreen.*'
TEST(CountdownOnScreen, DISABLED_FiveSecondsOnThePrimaryScreen) {
    installStallLogFromEnvironment();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect frame = screen->geometry();
    std::optional<bool> finished;
    int prepared = 0;
    DelayAnimation animation(Rect(frame.x(), frame.y(), frame.width(), frame.height()), 5, "Ctrl+Alt+C",
                             "^⌥C", screen);
    animation.setTarget([&](bool record) { finished = record; }, [&] { ++prepared; });
    animation.showAll();
    animation.runDelayAnimation();
    // Eight seconds leave three to spare over the countdown, so a slow display does not fail the
    // test but a stuck countdown does.
    EXPECT_TRUE(vtl::test::processEventsUntil([&] { return finished.has_value(); }, 8000));
    animation.hideAll();
    uninstallStallLog();
    EXPECT_EQ(prepared, 1);
}
