#include "app/views/QtAppTimers.h"
#include "app/views/RecordWindow.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

using namespace vtl;
using vtl::test::processEventsUntil;

namespace {

[[maybe_unused]] auto* const appViewsEnvironment =
    ::testing::AddGlobalTestEnvironment(new vtl::test::WidgetsTestEnvironment);

QAction* recordingAction(RecordWindow& window, const QString& text) {
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu())
            for (QAction* action : menu->menu()->actions())
                if (action->text() == text) return action;
    return nullptr;
}

TEST(RecordWindow, RecordingMenuFollowsTheStateAndCloseAsksTheApplication) {
    bool idle = true;
    int records = 0, stops = 0, pauses = 0, closes = 0;
    RecordWindowActions actions;
    actions.recordFullScreen = [&] { ++records; };
    actions.pauseResume = [&] { ++pauses; };
    actions.stop = [&] { ++stops; };
    actions.closeRequested = [&] { ++closes; };
    actions.isIdle = [&] { return idle; };
    actions.isPaused = [] { return false; };
    RecordWindow window(actions);
    EXPECT_EQ(window.windowTitle(), "Vistrel");
    QAction* record = recordingAction(window, "Record Full Screen");
    QAction* pause = recordingAction(window, "Pause/Resume");
    QAction* stop = recordingAction(window, "Stop Recording");
    ASSERT_TRUE(record && pause && stop);
    EXPECT_TRUE(record->shortcut().isEmpty()) << "the global keys serve";
    struct Case {
        bool idle;
        bool recordEnabled;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        idle = c.idle;
        window.refresh();
        EXPECT_EQ(record->isEnabled(), c.recordEnabled);
        EXPECT_EQ(pause->isEnabled(), !c.recordEnabled);
        EXPECT_EQ(stop->isEnabled(), !c.recordEnabled);
    }
    stop->trigger();
    pause->trigger();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(pauses, 1);
    window.show();
    window.close();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(window.isVisible()) << "the application decides whether it goes";
}

TEST(QtAppTimers, RunOnceInOrderAndCancelledOnesNever) {
    QtAppTimers timers;
    std::vector<int> ran;
    QtAppTimers::Token second = 0;
    timers.after(0.02, [&] {
        ran.push_back(1);
        timers.cancel(second); // an action may cancel another
    });
    second = timers.after(0.05, [&] { ran.push_back(2); });
    timers.after(0.08, [&] { ran.push_back(3); });
    const auto cancelled = timers.after(0.0, [&] { ran.push_back(4); });
    timers.cancel(cancelled);
    EXPECT_TRUE(processEventsUntil([&] { return ran.size() >= 2; }, 3000));
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

} // namespace
