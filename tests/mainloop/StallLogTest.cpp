/*
 * Checks the log of what holds up the main thread: long tasks and long Qt events leave a line with
 * their length and source, and marks leave lines on the same clock. The helpers find these lines
 * in the written file by pattern, so the tests also fix the line format. Work that should stay out
 * of the log is timed as it runs, because a busy machine can make it long.
 */
#include "platform/mainloop/StallLog.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/mainloop/QtMainLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vtl {
namespace {

// A named type and not a lambda, because the log names a task by its type and the test looks for
// that name.
struct SlowTask {
    void operator()() const { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }
};
// How long a sleep of `milliseconds` really took: a busy machine can stretch a short one past the
// threshold, and then the log rightly names it.
double sleptMilliseconds(int milliseconds) {
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
// The queue takes the task as a temporary that the test cannot reach afterwards, so the measured
// time is left here.
double quickTaskTook = 0;
struct QuickTask {
    void operator()() const { quickTaskTook = sleptMilliseconds(1); }
};

// Sleeps only for QEvent::User and passes other events on, so the one event the test posts is the
// one that takes time.
class SleepingReceiver : public QObject {
public:
    int milliseconds = 0;
    double took = 0;
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        took = sleptMilliseconds(milliseconds);
        return true;
    }
};

// Well under the log's 16 ms, so the few microseconds the log measures around it cannot tip it over.
constexpr double surelyQuickMilliseconds = 8;

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The length in ms of the first line naming `source` at its end, or -1.
double loggedLength(const std::string& log, const std::string& source) {
    std::istringstream lines(log);
    // For "0.05 s: 30.2 ms (cpu 0.1 ms, queued 3 ms) main task X" the groups are 30.2, "3 ms" and
    // "main task X". The queued time may also be a question mark.
    const std::regex line(R"(^[0-9.]+ s: ([0-9.]+) ms \(cpu [0-9.]+ ms, queued ([0-9]+ ms|\?)\) (.*)$)");
    std::string text;
    while (std::getline(lines, text)) {
        std::smatch match;
        if (std::regex_match(text, match, line) && match[3].str().find(source) != std::string::npos)
            return std::stod(match[1].str());
    }
    return -1;
}

// The time in seconds of the mark `name`, or -1.
double markTime(const std::string& log, const std::string& name) {
    std::istringstream lines(log);
    // The whole name between "mark" and the bracket must match, unlike the source above, where a
    // part is enough.
    const std::regex line(R"(^([0-9.]+) s: mark (.*) \(cpu [0-9.]+ s\)$)");
    std::string text;
    while (std::getline(lines, text)) {
        std::smatch match;
        if (std::regex_match(text, match, line) && match[2].str() == name) return std::stod(match[1].str());
    }
    return -1;
}

TEST(StallLog, LongTasksAndEventsAreLoggedWithLengthAndSourceShortOnesAreNot) {
    int argc = 1;
    char name[] = "mainloop_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    installQtMainLoop();
    const auto file =
        std::filesystem::temp_directory_path() / ("stall-log-" + std::to_string(getpid()) + ".txt");
    // A file left by an earlier process with the same id must not add its lines to this run.
    std::filesystem::remove(file);
    ASSERT_TRUE(installStallLog(file));

    SleepingReceiver slow;
    slow.setObjectName("slowReceiver");
    slow.milliseconds = 30;
    SleepingReceiver quick;
    quick.setObjectName("quickReceiver");
    quick.milliseconds = 1;
    // Tasks and events are only queued here and run once exec() starts, so the mark below is
    // written before any of them.
    DispatchQueue::mainQueue()->async(SlowTask{});
    DispatchQueue::mainQueue()->async(QuickTask{});
    QCoreApplication::postEvent(&slow, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&quick, new QEvent(QEvent::User));
    markStallLog("before the loop");
    QTimer::singleShot(200, &app, [] {
        markStallLog("loop ends");
        QCoreApplication::quit();
    });
    app.exec();
    uninstallStallLog();
    // The log is closed by now, so this mark must leave no line; the last check looks for it.
    markStallLog("after the log");
    uninstallQtMainLoop();

    const std::string log = readAll(file);
    std::filesystem::remove(file);
    // A sleep does not return early, so 30 ms is a firm lower limit, while a busy machine may log
    // more.
    EXPECT_GE(loggedLength(log, "main task vtl::(anonymous namespace)::SlowTask"), 30) << log;
    // If the 1 ms sleep was stretched to, say, 12 ms, the check is skipped, as the log may then
    // name the task with good reason.
    if (quickTaskTook < surelyQuickMilliseconds) {
        EXPECT_EQ(loggedLength(log, "QuickTask"), -1) << log;
    }
    EXPECT_GE(loggedLength(log, "event User to QObject \"slowReceiver\""), 30) << log;
    if (quick.took < surelyQuickMilliseconds) {
        EXPECT_EQ(loggedLength(log, "quickReceiver"), -1) << log;
    }
    // Marks read on the same clock as the stalls: the slow task lies between the two.
    const double before = markTime(log, "before the loop");
    const double end = markTime(log, "loop ends");
    EXPECT_GE(before, 0) << log;
    // The timer starts after the first mark, so the marks lie about 200 ms apart; 5 ms are allowed
    // for rounding.
    EXPECT_GE(end - before, 0.2 - 0.005) << log;
    EXPECT_EQ(markTime(log, "after the log"), -1) << log;
}

class KeyWindow : public QWindow {
public:
    std::vector<bool> spontaneous;

protected:
    void keyPressEvent(QKeyEvent* event) override { spontaneous.push_back(event->spontaneous()); }
};

// Qt clears the spontaneous flag on events passed through sendEvent(), so a log that delivered
// events that way would make real key presses look like the program's own.
TEST(StallLog, EventsFromTheWindowSystemStaySpontaneous) {
    // Must be set before the application is made, since its constructor picks the platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "mainloop_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const auto file =
        std::filesystem::temp_directory_path() / ("stall-keys-" + std::to_string(getpid()) + ".txt");
    ASSERT_TRUE(installStallLog(file));
    KeyWindow window;
    window.show();
    // A click is a press and a release, but the window records presses only, so two clicks give
    // two entries.
    QTest::keyClick(&window, Qt::Key_A);
    QTest::keyClick(&window, Qt::Key_B);
    uninstallStallLog();
    std::filesystem::remove(file);
    EXPECT_EQ(window.spontaneous, (std::vector<bool>{true, true}));
}

// No uninstall follows, so a refused install must leave nothing behind that needs one.
TEST(StallLog, AnUnopenableFileIsRefusedAndNothingIsHooked) {
    EXPECT_FALSE(installStallLog("/nonexistent-folder/stall.txt"));
}

} // namespace
} // namespace vtl
