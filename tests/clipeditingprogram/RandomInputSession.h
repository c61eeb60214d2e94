#pragma once
// The real program under seeded random input, in two kinds of rounds: the composition window alone
// (RandomInput.h), or the whole program (RandomTour.h: the record window and its Recordings list,
// exports from both windows, the preferences, the snippets, the voice-over sheet, the selections,
// the tray, and the moves between the windows). Afterwards the program must not have crashed or
// reported a sanitizer fault, must have let go of the desktop, still save with Ctrl+S, close with
// Ctrl+W and live on (its record window comes back), quit with Ctrl+Q and status 0, and open again
// what it saved. After every event the program must still answer (a window manager's ping): one
// that does not has hung, and the round says where its main thread stands. After every event (in a
// tour; after every run of them in the composition window alone) no client may hold the pointer or
// the keyboard while no menu or popover of ours shows: the input has ended, and another client's
// grab must succeed. A tour's events also fail it when a key typed into another program that took
// the keys did not reach it (or the program took the keys back), when a close that waits for the
// answer to a question (the program says so) finds no such question on the screen, and when a
// window of ours shows while the question it waits on stays minimized. A failure prints the seed and
// the events that led there.
//
// A round keeps its own ground: the program starts in a scratch folder of the round's home, where
// file panels open; the round answers every file panel itself (a name in the scratch folder, one
// where nothing may be written, one in a folder that is not there, or Cancel), stops every
// recording the events start once it has frames, and fails when the events removed the round's own
// files. A tour round logs each window it reached ("reached: ..."), once.

#include "ClipEditingProgramFixture.h"
#include "RandomInput.h"
#include "RandomTour.h"
#include "platform/capture/KeyCodes.h"
#include "platform/foundation/UserDefaults.h"
#include "support/OtherProgram.h"
#include "support/RecordingProbes.h"
#include "support/ShownWindows.h"
#include "support/TrayProbes.h"
#include "support/WindowManagerRequests.h"
#include "support/WindowPing.h"

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace vtl::test {

// The composition file's identity: a save writes it anew even when nothing changed.
inline std::string compositionFileStamp(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    return std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_size);
}

// Whether xdotool's words type text: all that follows `type` is typed, so nothing may come after it.
inline bool typesText(const std::string& words) {
    static const std::regex type(R"((^| )type( |$))");
    return std::regex_search(words, type);
}

// What a sanitizer or a crash wrote into the program's log, if anything.
inline std::string sanitizerFaultIn(const std::string& log) {
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        if (const std::size_t at = log.find(mark); at != std::string::npos) return log.substr(at, 12000);
    return {};
}

// Composition windows: "edit", untitled ones, those saved through a file panel the round answered
// and movies it exported there and opened (their titles keep the extension), the copies handed over
// by a second start of the program, with the unsaved mark and an export's percentage in front.
inline bool isCompositionTitle(const std::string& title) {
    static const std::regex composition(
        R"(^([0-9]+% – )?(edit|Untitled|handed-[0-9]+|panel-[0-9]+(\.[A-Za-z0-9]+)?)\*?$)");
    return std::regex_match(title, composition);
}
inline bool isEditTitle(const std::string& title) {
    static const std::regex edit(R"(^([0-9]+% – )?edit\*?$)");
    return std::regex_match(title, edit);
}

// The titles of the program's file panels.
inline bool isFilePanelTitle(const std::string& title) {
    static const std::set<std::string> titles = {
        "Export Movie As", "Save As",        "Save As…",        "Choose",        "Open",
        "Import Media…",   "Subtitles File", "Choose Picture…", "Find Directory"};
    return titles.count(title) != 0;
}
// Panels that save a composition under another name.
inline bool isSaveAsPanelTitle(const std::string& title) {
    return title == "Save As" || title == "Save As…";
}
// Panels that choose a folder rather than a file.
inline bool isFolderPanelTitle(const std::string& title) {
    return title == "Choose" || title == "Open" || title == "Find Directory";
}

// How a window the round reached is named in its log: its title without what changes from moment
// to moment (an export's percentage, the unsaved mark, the number a panel's name got). Menus and
// popovers without a title of their own (they carry the program's name) are named by the visit
// that showed them.
inline std::string reachedName(const ShownWindow& window, const std::string& visit) {
    static const std::regex percentage(R"(^[0-9]+% – )");
    static const std::regex panelName(R"((panel|handed)-[0-9]+)");
    std::string title =
        std::regex_replace(std::regex_replace(window.title, percentage, ""), panelName, "$1-N");
    if (!title.empty() && title.back() == '*') title.pop_back();
    if (window.popup) {
        if (!title.empty() && title != "Vistrel") return "the popover '" + title + "'";
        return (window.popover ? "a popover during " : "a menu during ") + visit;
    }
    if (window.transient) return "a dialog '" + title + "' over another window";
    if (isCompositionTitle(window.title)) return "the composition window '" + title + "'";
    return "the window '" + title + "'";
}

class RandomInputSession : public ClipEditingProgramFixture {
protected:
    void TearDown() override {
        if (secondStart_ && secondStart_->state() != QProcess::NotRunning) {
            secondStart_->kill();
            secondStart_->waitForFinished(5000);
        }
        ClipEditingProgramFixture::TearDown();
        if (trayHost_ > 0) {
            ::kill(trayHost_, SIGTERM);
            ::waitpid(trayHost_, nullptr, 0);
        }
        // The read-only folder would keep the home from being removed.
        if (!scratch_.empty()) {
            std::error_code error;
            std::filesystem::permissions(scratch_ / "locked", std::filesystem::perms::owner_all, error);
            removeHome();
        }
    }

    // One round of the composition window alone: `eventCount` events of `seed`, then saved,
    // closed, quit and opened again. The events go to `eventLog` as they are sent, when one is named.
    void runRound(std::uint64_t seed, int eventCount, const std::filesystem::path& eventLog = {}) {
        seed_ = seed;
        ASSERT_NO_FATAL_FAILURE(prepareGround(eventLog));
        ASSERT_NO_FATAL_FAILURE(openEdit());
        RandomInput random(seed, window, editAreas());
        constexpr int eventsPerRun = 10;
        for (int sent = 0; sent < eventCount;) {
            // Consecutive xdotool events go in one run; another program's clipboard between them.
            std::string run;
            for (int i = 0; i < eventsPerRun && sent < eventCount; ++i, ++sent) {
                const RandomEvent event = random.next();
                note(std::to_string(sent) + ": " + describe(event));
                if (event.kind == RandomEventKind::Xdotool) {
                    // xdotool's type takes every word after it as text: typing ends a run.
                    if (typesText(event.words)) {
                        runXdotool(run + " " + event.words);
                        run.clear();
                        vtl::testing::processEventsFor(0.05);
                        continue;
                    }
                    run += " " + event.words + " sleep 0.05";
                    continue;
                }
                // xdotool fails when a window it names has gone; the check below tells what that means.
                if (!run.empty()) runXdotool(run);
                run.clear();
                setClipboard(event);
            }
            if (!run.empty()) runXdotool(run);
            vtl::testing::processEventsFor(0.05);
            const std::string fault = programFault();
            ASSERT_TRUE(fault.empty()) << replay() << "\n" << fault;
            ASSERT_NO_FATAL_FAILURE(expectAnswering());
            ASSERT_NO_FATAL_FAILURE(expectNoGrabLeft());
        }
        ASSERT_NO_FATAL_FAILURE(endRound());
    }

    // One round of the whole program: `eventCount` events of `seed` across its windows, then the
    // same end.
    void runTour(std::uint64_t seed, int eventCount, const std::filesystem::path& eventLog = {}) {
        seed_ = seed;
        ASSERT_NO_FATAL_FAILURE(prepareGround(eventLog));
        ASSERT_NO_FATAL_FAILURE(fillLibrary());
        if (runQuietly("command -v trayer")) trayHost_ = startTrayHost();
        ASSERT_NO_FATAL_FAILURE(openEdit());
        noteShown("the start");

        RandomTour tour(seed, editAreas());
        SeededEvents answers(seed ^ 0x2545f4914f6cdd1dULL);
        std::string visit;
        bool skipped = false;
        for (int sent = 0; sent < eventCount; ++sent) {
            const TourEvent event = tour.next();
            ASSERT_NO_FATAL_FAILURE(keepGround(answers, &event));
            if (event.visit != visit) note("visit: " + (visit = event.visit));
            const std::string line =
                std::to_string(sent) + ": " + event.what + " (" + targetName(event.target) + ")";
            if (event.continuation && skipped) {
                note(line + ": skipped with the event before");
                continue;
            }
            // A hand-over's words go to what is in front once the program reads what it was handed.
            if (event.action == TourAction::HandOver) handOver(event, line);
            const std::optional<ShownWindow> target = resolve(event);
            skipped = !target;
            if (!target) {
                note(line + ": skipped, nothing of it shown");
                continue;
            }
            // The window manager frames no popup, and the round never closes "edit" itself.
            const bool byManager = event.action == TourAction::Minimize ||
                                   event.action == TourAction::Restore ||
                                   event.action == TourAction::CloseByManager;
            if (byManager && (target->popup || !target->id ||
                              (event.action == TourAction::CloseByManager && !target->transient &&
                               isEditTitle(target->title)))) {
                skipped = true;
                note(line + ": skipped, '" + target->title + "' is not for the window manager to " +
                     (event.action == TourAction::CloseByManager ? "close" : "move"));
                continue;
            }
            const std::string words =
                withRecordingKeys(placedWords(event.words, target->id, target->geometry));
            // Another program's keys are reached only once typed.
            if (!event.reach.empty() && event.action != TourAction::KeysElsewhere)
                reached(reachedTimed(event, *target));
            switch (event.action) {
            case TourAction::Xdotool:
            case TourAction::HandOver:
                note(line + " in '" + target->title + "': xdotool " + words);
                runXdotool(words);
                break;
            case TourAction::Clipboard:
                note(line + ": " + describe(event.clipboard));
                setClipboard(event.clipboard);
                break;
            case TourAction::CloseComposition:
                runXdotool("windowactivate " + std::to_string(target->id));
                if (!vtl::testing::processEventsUntil(
                        [&] { return shownDesktopOf(pids()).active == target->id; }, 5)) {
                    note(line + ": skipped, '" + target->title + "' did not take the keys");
                    break;
                }
                note(line + ": Ctrl+W in '" + target->title + "'");
                vtl::test::pressKeys("ctrl+w");
                break;
            case TourAction::KeysElsewhere:
                ASSERT_NO_FATAL_FAILURE(keysElsewhere(event, *target, line));
                break;
            case TourAction::Minimize:
                note(line + ": '" + target->title + "' minimized by the window manager");
                minimizeThroughWindowManager(std::to_string(target->id));
                reached("the window manager minimized " + managedName(*target));
                break;
            case TourAction::Restore:
                note(line + ": '" + target->title + "' restored from the task bar");
                runXdotool("windowactivate " + std::to_string(target->id));
                reached("the task bar restored " + managedName(*target));
                break;
            case TourAction::CloseByManager:
                note(line + ": '" + target->title + "' closed by the window manager");
                closeThroughWindowManager(std::to_string(target->id));
                reached("the window manager closed " + managedName(*target));
                break;
            }
            settle(event.visit);
            endSecondStart();
            const std::string fault = programFault();
            ASSERT_TRUE(fault.empty()) << replay() << "\n" << fault;
            ASSERT_NO_FATAL_FAILURE(expectAnswering());
            ASSERT_NO_FATAL_FAILURE(expectQuestionHasTheKeys());
            ASSERT_NO_FATAL_FAILURE(expectGroundKept());
            ASSERT_NO_FATAL_FAILURE(expectWaitingClosesShowTheirQuestions());
            ASSERT_NO_FATAL_FAILURE(expectQuestionsWithTheirWindows());
            ASSERT_NO_FATAL_FAILURE(expectNoGrabLeft());
        }
        ASSERT_NO_FATAL_FAILURE(endTour(answers));
        ASSERT_NO_FATAL_FAILURE(endRound());
    }

private:
    // The round's home: a scratch folder the program starts in (its file panels open there), with a
    // folder nothing may be written to; the picture another program's clipboard offers.
    void prepareGround(const std::filesystem::path& eventLog) {
        if (!runQuietly("command -v xclip")) GTEST_SKIP() << "xclip is missing";
        if (!eventLog.empty()) eventLog_.open(eventLog);
        scratch_ = home / "scratch";
        std::filesystem::create_directories(scratch_ / "locked");
        std::filesystem::permissions(scratch_ / "locked",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        workingFolder = scratch_;
        image_ = home / "clipboard.png";
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(QString::fromStdString(image_.string())));
    }

    // The places of "edit" the composition events go to, as it opened: its first clip where the
    // window shows it.
    WindowAreas editAreas() const {
        WindowAreas areas;
        if (!bars.empty()) areas.firstClip = bars.front();
        return areas;
    }

    // The program's main thread still answers; else the round fails saying where it stands. A
    // program that has ended is programFault()'s to tell.
    void expectAnswering() {
        const std::string hang = hangReport();
        ASSERT_TRUE(hang.empty()) << hang << replay();
    }

    // A question or other dialog of the program on the screen has the keys, or gets them within
    // 5 s: with no menu or popover up, a dialog shown while no window at all is active takes no
    // key, and the user cannot answer it from the keyboard.
    void expectQuestionHasTheKeys() {
        const auto unattended = [&] {
            const ShownDesktop desktop = shownDesktopOf(pids());
            if (desktop.active) return std::optional<ShownWindow>();
            std::optional<ShownWindow> question;
            for (const ShownWindow& w : desktop.windows) {
                if (w.popup && !w.tooltip) return std::optional<ShownWindow>();
                if (w.transient && !w.popup) question = w;
            }
            return question;
        };
        if (!unattended()) return;
        std::optional<ShownWindow> left;
        vtl::testing::processEventsUntil(
            [&] {
                left = unattended();
                return !left;
            },
            5);
        ASSERT_FALSE(left) << "the dialog '" << left->title
                           << "' shows, yet no window has been active for 5 s\n"
                           << "the keys' window: "
                           << commandOutput("xdotool getwindowfocus getwindowname 2>&1")
                           << "the toolkit's way for keys:\n"
                           << keysWayInProgram() << replay() << "\n"
                           << screenState("randomtour-unattended") << "\nthe program's log:\n"
                           << fileText(log);
    }

    // Another program's window takes the keys its way while whatever of ours shows, and the event's
    // chords are typed into it: every key must reach it, and the program must neither take the keys
    // back nor so much as see the keys. Then the window goes, and the user comes back to where the
    // keys were, as a task bar brings them.
    void keysElsewhere(const TourEvent& event, const ShownWindow& front, const std::string& line) {
        const ShownDesktop desktop = shownDesktopOf(pids());
        // A menu or popover of ours holds the keys while it shows, wherever the focus goes; the
        // countdown, a popup too, holds them until the recording starts.
        for (const ShownWindow& w : desktop.windows)
            if (w.popup && !w.tooltip) {
                note(line + ": skipped, the popup '" + w.title + "' of ours is open");
                return;
            }
        const xcb_window_t back = desktop.active;
        // A recording key reaches the program whoever has the keys: those the preferences made of
        // the chords are left out.
        std::string words;
        int presses = 0;
        for (const TypedChord& typed : event.typed) {
            if (isRecordingKey(typed.chord)) continue;
            words += (words.empty() ? "" : " sleep 0.1 ") + typed.words;
            presses += 1 + int(std::count(typed.chord.begin(), typed.chord.end(), '+'));
        }
        OtherProgram other(event.keysTaken);
        if (!other.isShown()) {
            note(line + ": skipped, the other program's window did not show");
            return;
        }
        // The user clicks where the window shows: the window manager may have put it beneath ours.
        if (event.keysTaken == KeysTaken::Clicked) {
            if (const std::optional<QPoint> place = placeBesides(desktop, QSize(240, 220)))
                runXdotool("windowmove --sync " + other.xdotoolId() + " " + std::to_string(place->x() + 20) +
                           " " + std::to_string(place->y() + 40));
        }
        const ::testing::AssertionResult taken = other.takeTheKeys();
        const std::string way = nameOf(event.keysTaken);
        // A click lands on whatever is on top there (a selection of ours may cover the screen).
        if (!taken && event.keysTaken == KeysTaken::Clicked &&
            std::string(taken.message()).find("did not reach") != std::string::npos) {
            note(line + ": skipped, " + taken.message());
            return;
        }
        ASSERT_TRUE(taken) << "another program (" << way << ") could not take the keys while '" << front.title
                           << "' of ours showed\n"
                           << "the keyboard held by a client: " << (keyboardHeld() ? "yes" : "no") << "\n"
                           << "the toolkit's way for keys:\n"
                           << keysWayInProgram() << replay() << "\n"
                           << screenState("randomtour-elsewhere");
        programAnswers();
        // A close asked while the user is away brings its question, which waits with its window.
        std::string closed;
        if (event.closeWhileAway) {
            const ShownDesktop now = shownDesktopOf(pids());
            for (const auto* list : {&now.windows, &now.hidden})
                for (const ShownWindow& w : *list)
                    if (!w.popup && !w.transient && isCompositionTitle(w.title) && !isEditTitle(w.title))
                        closed = std::to_string(w.id) + " '" + w.title + "'";
            if (!closed.empty()) {
                closeThroughWindowManager(closed.substr(0, closed.find(' ')));
                reached("a composition closed by the window manager while another program had the keys");
                settle(event.visit);
                programAnswers();
            }
        }
        note(line + ": typed into the other program (" + way + ") over '" + front.title + "'" +
             (closed.empty() ? "" : ", " + closed + " closed meanwhile") + ": xdotool " + words);
        reached(reachedTimed(event, front));
        const bool keptBefore = other.hasTheKeys();
        if (!words.empty()) runXdotool(words);
        const bool received = other.receivedKeys(presses, 30);
        programAnswers();
        const bool keptAfter = other.hasTheKeys();
        const int got = other.keysReceived();
        const std::string keysWindow = commandOutput("xdotool getwindowfocus getwindowname 2>&1");
        other.letGo();
        // Back by the task bar to where the keys were.
        if (back && shownDesktopOf(pids()).find(back)) {
            runXdotool("windowactivate " + std::to_string(back));
            vtl::testing::processEventsUntil([&] { return shownDesktopOf(pids()).active == back; }, 5);
        }
        ASSERT_TRUE(keptBefore && received && keptAfter)
            << "keys typed into another program (" << way << ") that had taken them "
            << (!received
                    ? "did not all reach it (" + std::to_string(got) + " of " + std::to_string(presses) + ")"
                    : "reached it, yet the program took the keys from it")
            << (keptBefore ? "" : "; the program had taken them back before they were typed")
            << "\nthe keys' window after them: " << keysWindow << replay() << "\nthe program's log:\n"
            << fileText(log);
    }

    // A place on the screen of `size` that none of our windows covers (the tray's strip at the top
    // left out), if there is one.
    static std::optional<QPoint> placeBesides(const ShownDesktop& desktop, QSize size) {
        constexpr int step = 40;
        for (int y = 40; y + size.height() <= 1080; y += step)
            for (int x = 0; x + size.width() <= 1920; x += step) {
                const QRect place(QPoint(x, y), size);
                if (std::none_of(desktop.windows.begin(), desktop.windows.end(), [&](const ShownWindow& w) {
                        return w.geometry.adjusted(-8, -30, 8, 8).intersects(place);
                    }))
                    return place.topLeft();
            }
        return std::nullopt;
    }

    // Whether the program has dealt with everything the X server told it so far: its window answers
    // a ping twice (what it posted to itself meanwhile has run too).
    bool programAnswers() {
        const ShownDesktop desktop = shownDesktopOf(programPids());
        for (const auto* list : {&desktop.windows, &desktop.hidden})
            for (const ShownWindow& w : *list)
                if (!w.popup) return windowAnswersPing(w.id, 30) && windowAnswersPing(w.id, 30);
        return false;
    }

    // How a window the window manager moved is named among what the round reached.
    static std::string managedName(const ShownWindow& window) {
        if (window.transient) return isFilePanelTitle(window.title) ? "a file panel" : "a dialog";
        if (isCompositionTitle(window.title)) return "a composition window";
        if (window.title == "Vistrel 3") return "the record window";
        return "the window '" + window.title + "'";
    }

    // A close that meets a question already asked waits for its answer, and the program says so in
    // its log: the question must then be on the screen, where the user can give it.
    void expectWaitingClosesShowTheirQuestions() {
        const std::string text = fileText(log);
        static const std::regex waits(R"(The close of (.+) waits for the answer to its question\.)");
        // Read up to the last whole line: one half written is read the next time.
        const std::size_t end = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
        std::vector<std::string> names;
        if (end > logSeen_)
            for (std::sregex_iterator
                     it(text.begin() + std::ptrdiff_t(logSeen_), text.begin() + std::ptrdiff_t(end), waits),
                 none;
                 it != none; ++it)
                names.push_back((*it)[1]);
        logSeen_ = std::max(logSeen_, end);
        static const std::regex marks(R"(^([0-9]+% – )?(.*?)\*?$)");
        const auto asks = [](const ShownWindow& w, const std::string& name) {
            return !w.popup && w.transient && std::regex_replace(w.title, marks, "$2") == name;
        };
        for (const std::string& name : names) {
            reached("a close that waits for the answer to its question");
            const auto shown = [&] {
                const ShownDesktop desktop = shownDesktopOf(pids());
                return std::any_of(desktop.windows.begin(), desktop.windows.end(),
                                   [&](const ShownWindow& w) { return asks(w, name); });
            };
            ASSERT_TRUE(vtl::testing::processEventsUntil(shown, 10))
                << "the close of '" << name << "' waits for the answer to its question, yet no question of '"
                << name << "' is on the screen\n"
                << replay() << "\n"
                << screenState("randomtour-waiting") << "\nthe program's log:\n"
                << text;
        }
    }

    // A question lives with its window: while the window shows, so does the question it waits on.
    // The window manager minimizes and restores them together, and a window the program shows again
    // shows its question.
    void expectQuestionsWithTheirWindows() {
        const auto apart = [&]() -> std::optional<std::pair<ShownWindow, ShownWindow>> {
            const ShownDesktop desktop = shownDesktopOf(pids());
            for (const ShownWindow& question : desktop.hidden)
                if (question.transient && question.owner)
                    if (const ShownWindow* window = desktop.find(question.owner))
                        return std::pair{question, *window};
            return std::nullopt;
        };
        if (!apart()) return;
        std::optional<std::pair<ShownWindow, ShownWindow>> left;
        vtl::testing::processEventsUntil(
            [&] {
                left = apart();
                return !left;
            },
            10);
        ASSERT_FALSE(left) << "the window '" << left->second.title << "' shows, yet its question '"
                           << left->first.title << "' stays minimized\n"
                           << replay() << "\n"
                           << screenState("randomtour-apart") << "\nthe program's log:\n"
                           << fileText(log);
    }

    // Every event lets go of what it pressed: once it has ended, no client may hold the pointer or
    // the keyboard, and another client's grab succeeds. A menu or popover of ours holds both while it
    // shows, the countdown the keyboard; both are popups.
    void expectNoGrabLeft() {
        const auto held = [&]() -> std::string {
            const ShownDesktop desktop = shownDesktopOf(pids());
            for (const ShownWindow& w : desktop.windows)
                if (w.popup && !w.tooltip) return {};
            std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, nullptr),
                                                                           &xcb_disconnect);
            if (xcb_connection_has_error(c.get())) return {};
            const bool pointer = pointerIsGrabbed(c.get());
            const bool keyboard = keyboardIsGrabbed(c.get());
            return pointer && keyboard ? "the pointer and the keyboard"
                   : pointer           ? "the pointer"
                   : keyboard          ? "the keyboard"
                                       : "";
        };
        if (held().empty()) return;
        std::string left;
        const auto waitForRelease = [&] {
            vtl::testing::processEventsUntil(
                [&] {
                    left = held();
                    return left.empty();
                },
                10);
        };
        waitForRelease();
        // The colour panel's screen pick (its "Pick Screen Color", by a click or a key) holds the
        // pointer and the keys until a click picks or Escape cancels, and says so on the panel: a
        // mode the user chose, like a menu. It ends as the user ends it, and leaves nothing held.
        if (!left.empty() && colourPanelPicksFromTheScreen()) {
            reached("the colour panel picking from the screen");
            note("Escape: the colour panel's screen pick holds the pointer");
            vtl::test::pressKeys("Escape");
            waitForRelease();
        }
        ASSERT_EQ(left, "") << "the input has ended and no popup of the program shows, yet a client holds "
                            << left << " (another client's grab fails)\nthe toolkit's way for keys:\n"
                            << keysWayInProgram() << "the program's main thread:\n"
                            << mainThreadStack() << replay() << "\n"
                            << screenState("randomtour-grab");
    }

    // Empty while the program answers a ping (or has no window to ping); else what the round says
    // of its hang in a line of its own, and its main thread's stack.
    std::string hangReport() {
        // A window that closes between the look at the screen and the ping never answers it: another
        // one is asked.
        for (int asked = 0;; ++asked) {
            if (program().state() != QProcess::Running) return {};
            const ShownDesktop desktop = shownDesktopOf(programPids());
            xcb_window_t window = 0;
            for (const auto* list : {&desktop.windows, &desktop.hidden})
                for (const ShownWindow& w : *list)
                    if (!w.popup && !window) window = w.id;
            // A busy program answers once its work is done; a minute is far beyond any of its tasks.
            if (!window || windowAnswersPing(window, 60)) return {};
            if (program().state() != QProcess::Running) return {};
            if (asked == 2 || windowExists(window)) break;
            note("the ping's window closed before the program read the ping: another window is asked");
        }
        std::string top = "no frame of the program's own";
        const std::string stack = mainThreadStack();
        // The innermost frame in the program's own sources.
        static const std::regex frame(R"(#[0-9]+ +(?:0x[0-9a-f]+ in )?(\S+) \(.*\) at (src/\S+))");
        if (std::smatch found; std::regex_search(stack, found, frame))
            top = found.str(1) + " at " + found.str(2);
        return "the program does not answer (hung; its main thread in " + top + ") after line " +
               std::to_string(events_.size()) + " of the round's log\nits main thread:\n" + stack + "\n";
    }

    // The backtrace of the program's main thread, for a program that does not answer.
    std::string mainThreadStack() {
        if (program().state() != QProcess::Running || !runQuietly("command -v gdb")) return {};
        return commandOutput("timeout 120 gdb -p " + std::to_string(program().processId()) +
                             " -batch -ex 'thread 1' -ex 'bt 40' 2>/dev/null | grep '^#'");
    }

    // The main thread's event loops (a menu's, a dialog's) and its frames in the program's own
    // sources, outermost last: which loop runs now.
    std::string mainThreadLoops() {
        if (program().state() != QProcess::Running || !runQuietly("command -v gdb")) return {};
        return commandOutput("timeout 120 gdb -p " + std::to_string(program().processId()) +
                             " -batch -ex 'thread 1' -ex 'bt' 2>/dev/null | grep -E "
                             "'^#.*(exec|EventLoop|[Pp]opup| at src/)' | head -60");
    }

    // Whether a client holds the keyboard now: the program's own popup does while it shows, and so
    // does the window manager while it moves a window the program asked it to move. Keys then never
    // reach the window the server focused.
    static bool keyboardHeld() {
        std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                                &xcb_disconnect);
        return !xcb_connection_has_error(connection.get()) && keyboardIsGrabbed(connection.get());
    }

    // The keyboard held while no popup of the program shows is a fault: the session's window manager
    // has no menus or moves of its own (no bindings), so it holds the keys only for a move the
    // program asked for and never ended (a press on the record window's background released before
    // the move began), and the program itself may have kept a grab. Either way the round fails, and
    // Escape, which ends such a move as a user would, lets the end go on. Whether it was held.
    bool releaseHeldKeyboard() {
        if (!keyboardHeld() || keyboardEscapes_ >= 6) return false;
        ++keyboardEscapes_;
        const std::string way = keysWayInProgram();
        ADD_FAILURE() << "the keyboard is held while no popup of the program shows:\n" << way << replay();
        // The program's popup ($1) and keyboard grabber ($4), each none.
        for (const std::string holder : {"QApplication::activePopupWidget:\n$1 = (void *) ",
                                         "QWidget::keyboardGrabber:\n$4 = (void *) "}) {
            const std::size_t at = way.find(holder);
            EXPECT_TRUE(at == std::string::npos || way.compare(at + holder.size(), 4, "0x0\n") == 0)
                << "the program holds the keyboard without showing a popup:\n"
                << way << replay();
        }
        note("the end: Escape, the keyboard held by another client");
        vtl::test::pressKeys("Escape");
        settle("the end");
        return true;
    }

    // Whether the program's pointer grabber is a colour panel (the toolkit's own grab for its
    // screen pick).
    bool colourPanelPicksFromTheScreen() {
        if (program().state() != QProcess::Running || !runQuietly("command -v gdb")) return false;
        const std::string grabber = commandOutput(
            "timeout 120 gdb -p " + std::to_string(program().processId()) +
            " -batch -ex \"set unwindonsignal on\" -ex \"print ((void*(*)(void))'QWidget::mouseGrabber')()\""
            " -ex \"info symbol *(void**)\\$\" 2>&1 | grep '^vtable'");
        return grabber.find("vtable for QColorDialog ") != std::string::npos;
    }

    // What the toolkit holds of the keys' way in the program: the popup it gives them to, its active
    // window, the widget grabbing the keyboard, the modal ones; each address with its class.
    std::string keysWayInProgram() {
        if (program().state() != QProcess::Running || !runQuietly("command -v gdb")) return {};
        std::string command = "timeout 120 gdb -p " + std::to_string(program().processId()) +
                              " -batch -ex \"set unwindonsignal on\"";
        for (const char* holder :
             {"QApplication::activePopupWidget", "QApplication::activeWindow",
              "QApplication::activeModalWidget", "QWidget::keyboardGrabber", "QWidget::mouseGrabber",
              "QGuiApplication::focusWindow", "QGuiApplication::modalWindow", "QApplication::focusWidget"})
            command += std::string(" -ex \"echo ") + holder + ":\\n\" -ex \"print ((void*(*)(void))'" +
                       holder + "')()\" -ex \"info symbol *(void**)\\$\"";
        // The X windows behind them, to compare with the one the server gives the keys to. Each is
        // asked of a holder that is there: a call on none would crash the program, and a crash in a
        // call is unwound, not delivered.
        const auto xid = [](const std::string& of, const std::string& holder, const std::string& winId) {
            return " -ex \"set \\$h = " + holder + "\" -ex \"echo " + of +
                   " X window:\\n\" -ex \"print/x \\$h ? " + winId + " : 0\"";
        };
        const std::string widgetId = "((unsigned long(*)(void*))'QWidget::winId() const')";
        command +=
            xid("QApplication::activeWindow", "((void*(*)(void))'QApplication::activeWindow')()",
                widgetId + "(\\$h)") +
            xid("QGuiApplication::focusWindow", "((void*(*)(void))'QGuiApplication::focusWindow')()",
                "((unsigned long(*)(void*))'QWindow::winId() const')(\\$h)") +
            xid("QApplication::focusWidget's window", "((void*(*)(void))'QApplication::focusWidget')()",
                widgetId + "(((void*(*)(void*))'QWidget::window() const')(\\$h))");
        return commandOutput(command + " 2>&1 | grep -E '^(Q|\\$|vtable|Cannot|No symbol)'");
    }

    // A second start of the program with what the event names: the running program takes it
    // over the bus and the second start ends. Waits until the program says it opens the
    // composition (or the second start has ended), so that the event's words come while it reads.
    void handOver(const TourEvent& event, const std::string& line) {
        endSecondStart();
        std::filesystem::path named;
        switch (event.handedOver) {
        case HandedOver::NewCopy: {
            named = home / ("handed-" + std::to_string(++handedCopies_) + ".vistrelcomposition");
            std::error_code error;
            std::filesystem::copy(home / "two.vistrelcomposition", named,
                                  std::filesystem::copy_options::recursive, error);
            if (error) note(line + ": the copy to hand over failed: " + error.message());
            break;
        }
        case HandedOver::Edit:
            named = package;
            break;
        case HandedOver::Missing:
            named = scratch_ / "missing" / "gone.vistrelcomposition";
            break;
        }
        note(line + ": " + named.string() + " handed over by a second start");
        const std::string opening = "Opening " + named.string() + ".";
        const auto openings = [&] {
            const std::string text = fileText(log);
            std::size_t count = 0;
            for (std::size_t at = text.find(opening); at != std::string::npos;
                 at = text.find(opening, at + 1))
                ++count;
            return count;
        };
        const std::size_t before = openings();
        secondStart_ = std::make_unique<QProcess>();
        QProcess& second = *secondStart_;
        second.setProcessEnvironment(programEnvironment());
        second.setStandardOutputFile(QProcess::nullDevice());
        second.setStandardErrorFile(QString::fromStdString((home / "handed-over.log").string()),
                                    QIODevice::Append);
        second.setWorkingDirectory(QString::fromStdString(scratch_.string()));
        second.start(VISTREL_APP_PATH, {QString::fromStdString(named.string())});
        if (!second.waitForStarted(10000)) {
            note(line + ": the second start did not start");
            return;
        }
        const bool reading = vtl::testing::processEventsUntil(
            [&] { return openings() > before || second.state() == QProcess::NotRunning; }, 60);
        if (openings() > before) reached("a composition read after a second start handed it over");
        if (!reading) note(line + ": the second start neither ended nor had it read within 60 s");
    }

    // The second start ends once it has handed over; one that does not is ended.
    void endSecondStart() {
        if (!secondStart_) return;
        if (!vtl::testing::processEventsUntil([&] { return secondStart_->state() == QProcess::NotRunning; },
                                              30)) {
            note("the second start did not end within 30 s: ended");
            secondStart_->kill();
            secondStart_->waitForFinished(5000);
        }
        secondStart_.reset();
    }

    // The composition "edit": a recording and a text on the first row, a third clip on a second
    // row, its window at 1400 × 1000.
    void openEdit() {
        ASSERT_NO_FATAL_FAILURE(makeTwoClipPackage());
        const std::filesystem::path two = home / "two.vistrelcomposition";
        std::filesystem::rename(package, two);
        ASSERT_TRUE(makeComposition(two, package, "--add-snippet text_0 --time 2"));
        ASSERT_NO_FATAL_FAILURE(launch(package));
        ASSERT_NO_FATAL_FAILURE(openWindowWithClips(3));
    }

    // Three recordings and a movie in the library, for the Recordings list's tiles.
    void fillLibrary() {
        std::filesystem::create_directories(library);
        for (const char* name : {"Alpha", "Beta", "Gamma"})
            ASSERT_TRUE(
                makeSyntheticRecording(library / (std::string(name) + ".vistrelRecord"), 3, 10, "640x360"));
        if (runQuietly("command -v ffmpeg")) {
            EXPECT_TRUE(runQuietly("ffmpeg -nostdin -f lavfi -i testsrc=size=320x240:rate=10 -f lavfi -i "
                                   "sine=frequency=440 -t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac '" +
                                   (library / "Delta.m4v").string() + "'"));
        }
    }

    // One line of the round's log: kept for a failure's message, written to the event log at once.
    void note(const std::string& line) {
        events_.push_back(line);
        if (eventLog_) eventLog_ << line << std::endl;
    }

    std::string replay() const {
        std::ostringstream out;
        out << "seed " << seed_ << "; the events, in order:";
        for (const std::string& line : events_)
            out << "\n  " << line;
        return out.str();
    }

    // What went wrong with the program, if anything: its end, or a sanitizer's report, read once the
    // program has finished writing it (a report ends the program).
    std::string programFault() {
        // A second start that handed a composition over reports its own faults in its own log.
        if (const std::string second = sanitizerFaultIn(fileText(home / "handed-over.log")); !second.empty())
            return "a second start that handed a composition over reported:\n" + second;
        if (program().state() == QProcess::Running && sanitizerFaultIn(fileText(log)).empty()) return {};
        vtl::testing::processEventsUntil([&] { return program().state() != QProcess::Running; }, 20);
        const std::string text = fileText(log);
        if (program().state() != QProcess::Running)
            return (program().exitStatus() == QProcess::CrashExit
                        ? "the program ended by a signal\n"
                        : "the program ended (" + std::to_string(program().exitCode()) + ")\n") +
                   text;
        return sanitizerFaultIn(text);
    }

    // The program's processes, and the recorder's while it runs.
    std::vector<pid_t> pids() const {
        std::vector<pid_t> found = programPids();
        if (bus && bus->hasOwner(recorderServiceName))
            if (auto pid = bus->unixProcessIdOf(bus->nameOwner(recorderServiceName)); pid && *pid > 1)
                found.push_back(pid_t(*pid));
        return found;
    }

    // Where the event goes, as shown now. A composition or the record window that is minimized (a
    // recording minimizes the compositions) is found too: activated, it comes back.
    std::optional<ShownWindow> resolve(const TourEvent& event) {
        const ShownDesktop desktop = shownDesktopOf(pids());
        const auto topmost = [&](auto&& matches) -> std::optional<ShownWindow> {
            for (const auto* list : {&desktop.windows, &desktop.hidden})
                for (auto w = list->rbegin(); w != list->rend(); ++w)
                    if (!w->popup && !w->transient && matches(w->title)) return *w;
            return std::nullopt;
        };
        switch (event.target) {
        case TourTarget::Edit:
            return topmost(isEditTitle);
        case TourTarget::Composition:
            if (auto other =
                    topmost([](const std::string& t) { return isCompositionTitle(t) && !isEditTitle(t); }))
                return other;
            // Closing is for the others alone.
            if (event.action == TourAction::CloseComposition) return std::nullopt;
            return topmost(isEditTitle);
        case TourTarget::RecordWindow:
            return topmost([](const std::string& t) { return t == "Vistrel 3"; });
        case TourTarget::Front:
            if (const ShownWindow* front = desktop.front()) return *front;
            return std::nullopt;
        case TourTarget::Screen: {
            ShownWindow screen;
            screen.title = "the screen";
            screen.geometry = QRect(0, 0, 1920, 1080);
            return screen;
        }
        case TourTarget::Tray:
            if (auto icon = findApplicationWindow({8, 64, 8, 64})) {
                ShownWindow tray;
                tray.title = "the tray icon";
                tray.geometry = QRect(icon->x - 2, icon->y - 2, 5, 5);
                return tray;
            }
            return std::nullopt;
        case TourTarget::Question:
            for (const auto* list : {&desktop.windows, &desktop.hidden})
                for (auto w = list->rbegin(); w != list->rend(); ++w)
                    if (!w->popup && w->transient) return *w;
            return std::nullopt;
        case TourTarget::Minimized:
            if (!desktop.hidden.empty()) return desktop.hidden.back();
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Waits until the windows shown stay the same a moment (at most 1.5 s), noting what they reached.
    void settle(const std::string& visit) {
        std::vector<xcb_window_t> last;
        for (int look = 0; look < 15; ++look) {
            vtl::testing::processEventsFor(0.1);
            const ShownDesktop desktop = shownDesktopOf(pids());
            noteReached(desktop, visit);
            std::vector<xcb_window_t> ids;
            for (const ShownWindow& w : desktop.windows)
                ids.push_back(w.id);
            if (look > 0 && ids == last) break;
            last = ids;
        }
    }

    void noteShown(const std::string& visit) { noteReached(shownDesktopOf(pids()), visit); }

    // How an event drawn for its timing is named among what the round reached: with what it met,
    // where it went to the window in front.
    static std::string reachedTimed(const TourEvent& event, const ShownWindow& target) {
        if (event.target != TourTarget::Front) return event.reach;
        const char* where = target.title == "Exporting"        ? "an export's progress"
                            : target.popup && target.popover   ? "a popover"
                            : target.popup                     ? "a menu"
                            : target.transient                 ? "a dialog"
                            : isCompositionTitle(target.title) ? "a composition window"
                                                               : "a window";
        return event.reach + " in " + where;
    }

    void noteReached(const ShownDesktop& desktop, const std::string& visit) {
        std::set<xcb_window_t> compositions;
        std::set<std::string> titles;
        for (const ShownWindow& w : desktop.windows) {
            if (w.tooltip) continue;
            // A dialog over a window of its own title is that window's question (a stop of an
            // export, a file panel's overwrite).
            if (w.transient && titles.count(w.title))
                reached("a question over the window '" + w.title + "'");
            else
                reached(reachedName(w, visit));
            if (!w.popup) titles.insert(w.title);
            if (!w.popup && !w.transient && isCompositionTitle(w.title)) compositions.insert(w.id);
        }
        // The moves between windows: a composition opened beside "edit", closed, opened again.
        for (xcb_window_t id : compositions)
            if (!compositions_.count(id) && !compositions_.empty()) {
                reached("a composition window opened");
                if (visit.find("tile") != std::string::npos)
                    reached("a composition window opened from the record window");
                if (compositionClosed_) reached("a composition window opened again after one closed");
            }
        for (xcb_window_t id : compositions_)
            if (!compositions.count(id)) {
                compositionClosed_ = true;
                reached("a composition window closed");
            }
        compositions_ = compositions;
    }

    void reached(const std::string& name) {
        if (!reached_.insert(name).second) return;
        note("reached: " + name);
        std::cout << "soak round reached: " << name << std::endl;
    }

    // Before each event: no file panel is left to the events, and no recording runs on; but for an
    // event that goes over a panel or during a recording, which are left to it.
    void keepGround(SeededEvents& answers, const TourEvent* event = nullptr) {
        ASSERT_NO_FATAL_FAILURE(stopEventsRecording(!event || !event->whileRecording));
        if (!event || !event->overPanels) {
            ASSERT_NO_FATAL_FAILURE(answerFilePanels(answers));
        }
    }

    // A recording the events started: once it has frames (its countdown skipped), stopped with the
    // stop key as the settings hold it, unless `stop` says it runs on for the next event.
    void stopEventsRecording(bool stop = true) {
        if (!bus->hasOwner(recorderServiceName)) return;
        note(stop ? "a recording the events started: the round stops it"
                  : "a recording the events started: it runs on for the next event");
        reached("a recording");
        vtl::testing::processEventsUntil(
            [&] {
                if (windowShown("Countdown")) vtl::test::pressKeys("Return");
                return recordingUnderWay() || !bus->hasOwner(recorderServiceName);
            },
            60);
        if (!stop) {
            if (recordingUnderWay()) reached("an event while a recording runs");
            return;
        }
        const std::string key = stopKey();
        const std::size_t opened = recordingsOpened();
        for (int press = 0; press < 4 && bus->hasOwner(recorderServiceName); ++press) {
            vtl::test::pressKeys(key);
            vtl::testing::processEventsUntil([&] { return !bus->hasOwner(recorderServiceName); }, 15);
        }
        ASSERT_FALSE(bus->hasOwner(recorderServiceName))
            << "a recording the events started did not stop with " << key << "\n"
            << replay() << "\n"
            << fileText(log);
        // The composition a stopped recording opens comes a moment after the recorder has gone: the
        // round goes on once it is there (or an alert says why not), so that the end closes it too.
        const bool came = vtl::testing::processEventsUntil(
            [&] {
                if (recordingsOpened() > opened) return true;
                const ShownDesktop desktop = shownDesktopOf(pids());
                return std::any_of(desktop.windows.begin(), desktop.windows.end(),
                                   [](const ShownWindow& w) { return w.transient && !w.popup; });
            },
            30);
        note(came ? "the stopped recording's composition or its alert came"
                  : "the stopped recording opened nothing within 30 s");
    }

    // How many recordings the program's log says it opened as compositions.
    std::size_t recordingsOpened() const {
        const std::string text = fileText(log);
        std::size_t count = 0;
        for (std::size_t at = 0; (at = text.find(" as a new composition (", at)) != std::string::npos; ++at)
            ++count;
        return count;
    }

    // Frames of a recording under way, in whichever folder the library is now.
    bool recordingUnderWay() const {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(home, error), end; !error && it != end;
             it.increment(error))
            if (it->path().filename() == ".currentRecordings" && recordingHasFrames(it->path())) return true;
        return false;
    }

    // The stop key as the settings hold it (the preferences may have changed it), as xdotool names it.
    std::string stopKey() const { return recordingKeyChord("StopCapture"); }

    // The chord of the recording key `name` as the settings hold it, or its default, as xdotool
    // names it.
    std::string recordingKeyChord(const std::string& name) const {
        static const std::map<std::string, std::string> defaults = {{"StartCaptureInFixedRect", "ctrl+alt+r"},
                                                                    {"StartCaptureFullscreen", "ctrl+alt+f"},
                                                                    {"StartCaptureSingle", "ctrl+alt+s"},
                                                                    {"StopCapture", "ctrl+alt+c"},
                                                                    {"PauseCapture", "ctrl+alt+p"}};
        const auto found = defaults.find(name);
        return hotKeyChord(name).value_or(found == defaults.end() ? std::string() : found->second);
    }

    // The words with each "{HOTKEY:NAME}" the chord of that recording key.
    std::string withRecordingKeys(std::string words) const {
        static const std::regex key(R"(\{HOTKEY:([A-Za-z]+)\})");
        std::string out;
        std::size_t last = 0;
        for (std::sregex_iterator it(words.begin(), words.end(), key), end; it != end; ++it) {
            out += words.substr(last, std::size_t(it->position()) - last) + recordingKeyChord((*it)[1]);
            last = std::size_t(it->position() + it->length());
        }
        return out + words.substr(last);
    }

    // A chord as the settings' keys are named ("ctrl+alt+0x64"): its modifiers in their order, its
    // letter or digit by its key symbol.
    static std::string chordAsRecordingKey(const std::string& chord) {
        std::set<std::string> modifiers;
        std::string key;
        std::istringstream parts(chord);
        for (std::string part; std::getline(parts, part, '+');) {
            if (parts.peek() == std::char_traits<char>::eof())
                key = part;
            else
                modifiers.insert(part);
        }
        std::string named;
        for (const char* modifier : {"ctrl", "alt", "shift", "super"})
            if (modifiers.count(modifier)) named += std::string(modifier) + "+";
        if (key.size() == 1) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%x",
                          unsigned(std::tolower(static_cast<unsigned char>(key[0]))));
            return named + hex;
        }
        return named + key;
    }

    // Whether the chord is one of the program's recording keys, which reach it whoever has the keys.
    bool isRecordingKey(const std::string& chord) const {
        const std::string named = chordAsRecordingKey(chord);
        for (const char* name : {"StartCaptureInFixedRect", "StartCaptureFullscreen", "StartCaptureSingle",
                                 "StopCapture", "PauseCapture"})
            if (chordAsRecordingKey(recordingKeyChord(name)) == named) return true;
        return false;
    }

    // A recording key the preferences hold, as xdotool names it ("alt+0x64"); none where the
    // settings keep the key's default.
    std::optional<std::string> hotKeyChord(const std::string& name) const {
        const UserDefaults defaults(defaultsFile());
        const auto code = std::uint32_t(defaults.integerForKey("HotKey_" + name + "_Keycode"));
        const auto modifiers = std::uint32_t(defaults.integerForKey("HotKey_" + name + "_Modifiers"));
        const std::optional<std::uint32_t> symbol = keySymbolForKeyCode(code);
        if ((code == 0 && modifiers == 0) || !symbol) return std::nullopt;
        std::string chord;
        for (const auto& [mask, name] :
             {std::pair{controlKeyMask, "ctrl"}, std::pair{optionKeyMask, "alt"},
              std::pair{shiftKeyMask, "shift"}, std::pair{commandKeyMask, "super"}})
            if (modifiers & mask) chord += std::string(name) + "+";
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", unsigned(*symbol));
        return chord + hex;
    }

    // Every file panel shown is answered before the events go on: a name in the scratch folder, in
    // the folder nothing may be written to, in a folder that is not there, with a suffix no movie
    // has, its own proposal, or Cancel. A panel answered twice already is cancelled, and so is a
    // Save As of "edit", which the round's end saves under its own name. A panel's own question
    // (a file that is there, a folder that is not) is answered Yes or No.
    void answerFilePanels(SeededEvents& answers) {
        for (int turn = 0; turn < 8; ++turn) {
            const ShownDesktop desktop = shownDesktopOf(pids());
            std::vector<ShownWindow> panels;
            for (const ShownWindow& w : desktop.windows)
                if (!w.popup && isFilePanelTitle(w.title)) panels.push_back(w);
            if (panels.empty()) return;
            const ShownWindow& panel = panels.back();
            const bool question =
                panels.size() > 1 && panel.geometry.height() < panels.front().geometry.height();
            reached(question ? "a file panel's question" : "a file panel '" + panel.title + "'");
            runXdotool("windowactivate " + std::to_string(panel.id));
            if (!vtl::testing::processEventsUntil([&] { return shownDesktopOf(pids()).active == panel.id; },
                                                  5))
                continue;
            if (question) {
                const bool yes = answers.below(2) == 0;
                note("the file panel's question answered: " + std::string(yes ? "Yes" : "No"));
                vtl::test::pressKeys(yes ? "alt+y" : "Escape");
            } else {
                int& times = panelAnswers_[panel.id];
                const ShownWindow* over = panel.owner ? desktop.find(panel.owner) : nullptr;
                const bool renamesEdit = over && isEditTitle(over->title) && isSaveAsPanelTitle(panel.title);
                const int draw = times++ >= 2 || renamesEdit ? 0 : answers.below(100);
                const std::string name = "panel-" + std::to_string(++panelNames_);
                const bool folder = isFolderPanelTitle(panel.title);
                std::string typed, what;
                if (draw < 15) {
                    what = "Cancel";
                } else if (draw < 65) {
                    typed = (folder ? scratch_ : scratch_ / name).string();
                } else if (draw < 75) {
                    typed = (folder ? scratch_ / "locked" : scratch_ / "locked" / name).string();
                } else if (draw < 83) {
                    typed = (scratch_ / "missing" / name).string();
                } else if (draw < 93) {
                    typed = (folder ? scratch_ / "clip.m4v" : scratch_ / (name + ".avi")).string();
                } else {
                    what = "its own proposal";
                }
                if (!typed.empty()) what = "'" + typed + "'";
                note("the file panel '" + panel.title + "' answered: " + what);
                const std::string accept = draw < 15 ? std::string() : acceptWords(answers, panel, desktop);
                if (draw < 15)
                    vtl::test::pressKeys("Escape");
                else if (typed.empty())
                    runXdotool(accept);
                else if (runXdotool(keyPressWords("ctrl+a") + " type --delay 20 '" + typed + "'"))
                    // xdotool's type takes every word after it as text: Return goes on its own.
                    runXdotool(accept);
            }
            const xcb_window_t id = panel.id;
            vtl::testing::processEventsUntil(
                [&] {
                    const ShownDesktop now = shownDesktopOf(pids());
                    return !now.find(id) || now.active != id;
                },
                5);
            settle("a file panel's answer");
        }
    }

    // The Return that accepts a panel; for an export's panel, now and then a key within
    // milliseconds of it and a click on the window beneath, while the export starts.
    std::string acceptWords(SeededEvents& answers, const ShownWindow& panel, const ShownDesktop& desktop) {
        if (panel.title != "Export Movie As" || answers.below(2) != 0) return keyPressWords("Return");
        static constexpr const char* keys[] = {"Escape", "Return", "space", "ctrl+z", "ctrl+s", "ctrl+c",
                                               "ctrl+a", "Delete", "Tab",   "ctrl+v", "Escape"};
        const char* key = keys[answers.below(int(std::size(keys)))];
        const double gap = answers.secondsBetween(0.003, 0.08);
        const double hold = answers.secondsBetween(0.1, 0.4);
        std::string words = quickChordsWords("Return", key, gap, hold);
        const bool click = answers.below(2) == 0;
        if (click) {
            const ShownWindow* over = panel.owner ? desktop.find(panel.owner) : nullptr;
            const QRect place = over ? over->geometry : panel.geometry;
            const int across = answers.below(1000);
            const int down = answers.below(1000);
            words += " mousemove " + std::to_string(place.x() + place.width() * across / 1000) + " " +
                     std::to_string(place.y() + place.height() * down / 1000) + " click 1";
        }
        note("the export starts: the key " + std::string(key) + " within milliseconds of the panel's Return" +
             (click ? ", then a click on the window beneath" : ""));
        reached("keys and clicks during an export's start");
        return words;
    }

    // The round's own files are where they were.
    void expectGroundKept() {
        for (const std::filesystem::path& kept : {package, scratch_, home / ".config", image_})
            ASSERT_TRUE(std::filesystem::exists(kept))
                << "the events removed " << kept << " of the round's own files\n"
                << replay();
    }

    // The key that answers a close question's Don't Save: its mnemonic Alt+D, unless the events
    // made Alt+D one of the program's recording keys in the preferences, which then takes it from
    // every window; the plain letter then, which a question takes for its button's mnemonic too.
    // (Escape and Return, the end's other answers, can be no recording key.)
    std::string dontSaveKey() const {
        for (const char* name : {"StartCaptureInFixedRect", "StartCaptureFullscreen", "StartCaptureSingle",
                                 "StopCapture", "PauseCapture"})
            if (hotKeyChord(name) == "alt+0x64") return "d";
        return "alt+d";
    }

    // While exports run at the end: a message or question that stays over a window (an export's
    // own alert, shown while its progress waits for it) takes Escape, and after two Return. The
    // progress and its stop question are left to the export, file panels to keepGround().
    void answerMessagesDuringExports(const ShownDesktop& desktop,
                                     std::map<xcb_window_t, std::chrono::steady_clock::time_point>& seen,
                                     std::map<xcb_window_t, int>& presses) {
        const auto now = std::chrono::steady_clock::now();
        for (const ShownWindow& w : desktop.windows) {
            if (w.popup || !w.transient || w.title == "Exporting" || isFilePanelTitle(w.title)) continue;
            const auto first = seen.emplace(w.id, now).first->second;
            if (now - first < std::chrono::seconds(3)) continue;
            runXdotool("windowactivate " + std::to_string(w.id));
            vtl::testing::processEventsUntil([&] { return shownDesktopOf(pids()).active == w.id; }, 5);
            const char* key = ++presses[w.id] > 2 ? "Return" : "Escape";
            note("the end: " + std::string(key) + " in '" + w.title + "', a message while an export runs");
            vtl::test::pressKeys(key);
            seen[w.id] = std::chrono::steady_clock::now();
            settle("the end");
            return;
        }
    }

    // A tour's end, before the common one: the exports run out (a message one shows answered),
    // every dialog, sheet, popover and selection goes (Escape, which each must take), and the
    // compositions besides "edit" close without saving.
    void endTour(SeededEvents& answers) {
        ASSERT_NO_FATAL_FAILURE(keepGround(answers));
        std::map<xcb_window_t, std::chrono::steady_clock::time_point> messagesSeen;
        std::map<xcb_window_t, int> messagePresses;
        const bool exportsEnded = vtl::testing::processEventsUntil(
            [&] {
                const ShownDesktop desktop = shownDesktopOf(pids());
                if (std::none_of(desktop.windows.begin(), desktop.windows.end(),
                                 [](const ShownWindow& w) { return w.title == "Exporting"; }))
                    return true;
                answerMessagesDuringExports(desktop, messagesSeen, messagePresses);
                return false;
            },
            600);
        ASSERT_TRUE(exportsEnded) << "an export did not end\n"
                                  << hangReport() << replay() << "\n"
                                  << screenState("randomtour-export");
        // Turn by turn: a dialog, popover or selection left takes Escape (a question Ctrl+W raised
        // takes Don't Save, one Escape leaves takes Return), and each other composition Ctrl+W,
        // until only "edit", the record window and the preferences are left.
        bool closing = false;
        const std::string dontSave = dontSaveKey();
        std::map<xcb_window_t, int> escapes, closeTries;
        std::vector<std::string> unansweredCtrlW;
        std::string unansweredState;
        for (int turn = 0;; ++turn) {
            ASSERT_NO_FATAL_FAILURE(keepGround(answers));
            const ShownDesktop desktop = shownDesktopOf(pids());
            std::optional<ShownWindow> left, other;
            for (const ShownWindow& w : desktop.windows)
                if (!w.tooltip &&
                    (w.popup || w.transient ||
                     (!isCompositionTitle(w.title) && w.title != "Vistrel 3" && w.title != "Preferences")))
                    left = w;
            for (const auto* list : {&desktop.windows, &desktop.hidden})
                for (const ShownWindow& w : *list)
                    if (!w.popup && !w.transient && isCompositionTitle(w.title) && !isEditTitle(w.title))
                        other = w;
            if (!left && !other) break;
            ASSERT_LT(turn, 40) << "the end did not close what the events left open; Ctrl+W did nothing in "
                                << ::testing::PrintToString(unansweredCtrlW) << "\n"
                                << hangReport() << replay() << "\n"
                                << screenState("randomtour-end") << "\nthe program's log:\n"
                                << fileText(log);
            if (left) {
                if (!left->popup) {
                    runXdotool("windowactivate " + std::to_string(left->id));
                    vtl::testing::processEventsUntil(
                        [&] { return shownDesktopOf(pids()).active == left->id; }, 5);
                }
                // A message that stays after two Escapes gets Return: its default button. A Ctrl+W
                // meant for another composition can reach "edit" when the program brings "edit"
                // forward between the activation and the key: its question is cancelled, for the
                // round's own end saves "edit".
                const bool question = closing && left->transient;
                const bool editQuestion = question && isEditTitle(left->title);
                const std::string key = question && !editQuestion ? dontSave
                                        : editQuestion            ? "Escape"
                                        : ++escapes[left->id] > 2 ? "Return"
                                                                  : "Escape";
                note("the end: " + key + " in '" + left->title + "'");
                vtl::test::pressKeys(key);
                closing = false;
                settle("the end");
                continue;
            }
            // No popup of the program shows, yet a client holds the keyboard.
            if (releaseHeldKeyboard()) continue;
            // A window a modal dialog blocks gives the activation to the dialog, which the next turn
            // answers.
            const xcb_window_t id = other->id;
            runXdotool("windowactivate " + std::to_string(id));
            if (!vtl::testing::processEventsUntil(
                    [&] {
                        const ShownDesktop now = shownDesktopOf(pids());
                        const ShownWindow* front = now.find(now.active);
                        return now.active == id || (front && front->transient);
                    },
                    10))
                continue;
            // After a composition closes the program brings another forward, which may come after
            // this activation: the key waits until the activation has held a moment, so that it
            // does not close "edit" in the other's stead.
            vtl::testing::processEventsFor(0.5);
            if (shownDesktopOf(pids()).active != id) continue;
            // Ctrl+W twice without an answer: File → Close from the keyboard says whether the window
            // still closes at all, for the failure's message. Close comes just before Export To, the
            // menu's last item (a submenu, always enabled): two Ups reach it whichever items above
            // them are enabled.
            const bool byMenu = ++closeTries[id] > 2;
            note("the end: " + std::string(byMenu ? "File → Close" : "Ctrl+W") + " in '" + other->title +
                 "'");
            if (byMenu)
                runXdotool(keyPressWords("alt+f") + " sleep 0.3 " + keyPressWords("Up") + " sleep 0.2 " +
                           keyPressWords("Up") + " sleep 0.2 " + keyPressWords("Return"));
            else
                vtl::test::pressKeys("ctrl+w");
            closing = true;
            const bool answered = vtl::testing::processEventsUntil(
                [&] {
                    const ShownDesktop now = shownDesktopOf(pids());
                    const ShownWindow* front = now.find(now.active);
                    return !now.find(id) || (front && front->transient);
                },
                10);
            // Where the keys went instead, while it lasts: the window the server gives them to and
            // the main thread's stack (a loop of a menu or dialog nobody sees, a popup kept).
            if (!answered && closeTries[id] == 1)
                unansweredState =
                    std::string("the keyboard held by a client: ") + (keyboardHeld() ? "yes" : "no") + "\n" +
                    "the keys' window: " + commandOutput("xdotool getwindowfocus getwindowname 2>&1") +
                    "its X window: " + commandOutput("xdotool getwindowfocus 2>&1") +
                    "the composition's X window: " + std::to_string(id) + "\n" +
                    "the toolkit's way for keys:\n" + keysWayInProgram() +
                    "the main thread's loops and own frames:\n" + mainThreadLoops();
            if (byMenu && closeTries[id] == 3)
                unansweredCtrlW.push_back("'" + other->title + "' (File → Close " +
                                          (answered ? "closed it or asked" : "did nothing either") + ")");
            settle("the end");
            ASSERT_NO_FATAL_FAILURE(expectQuestionHasTheKeys());
        }
        EXPECT_TRUE(unansweredCtrlW.empty())
            << "Ctrl+W did nothing in a composition window: " << ::testing::PrintToString(unansweredCtrlW)
            << "\n"
            << unansweredState << "\n"
            << replay() << "\nthe program's log:\n"
            << fileText(log);
        // "edit" back on the screen, should a recording have minimized it.
        const ShownDesktop desktop = shownDesktopOf(pids());
        for (const ShownWindow& w : desktop.hidden)
            if (isEditTitle(w.title)) runXdotool("windowactivate " + std::to_string(w.id));
        note("the end: " + std::to_string(reached_.size()) + " windows and moves reached");
    }

    // The common end: "edit" in front, saved, closed, the program quit, and what was saved opened again.
    void endRound() {
        // Whatever popover, menu, sheet or panel the events left open closes on Escape, as each must,
        // pressed as a user would until the window is in front again.
        const auto editInFront = [] {
            return std::regex_match(commandOutput("xdotool getactivewindow getwindowname 2>/dev/null"),
                                    std::regex("^edit\\*?\n?$"));
        };
        for (int press = 0; press < 6 && !editInFront(); ++press) {
            pressKeys("Escape");
            vtl::testing::processEventsFor(0.3);
        }
        ASSERT_TRUE(bringToFront("edit")) << hangReport() << replay() << "\n"
                                          << programFault() << "\n"
                                          << screenState("randominput-front");
        pressKeys("Escape Escape");
        ASSERT_TRUE(bringToFront("edit")) << hangReport() << replay() << "\n"
                                          << programFault() << "\n"
                                          << screenState("randominput-front");
        while (releaseHeldKeyboard()) {
        }
        EXPECT_TRUE(desktopReleased()) << replay() << "\nthe screen is kept in "
                                       << keptPicture(captureWindow(windowXid()), "randominput-held");
        ASSERT_TRUE(savedByCtrlS()) << "Ctrl+S did not save; " << hangReport() << replay() << "\n"
                                    << programFault() << "\nthe window is kept in "
                                    << kept(captureWindow(windowXid()), "randominput-unsaved");
        ASSERT_TRUE(closedByCtrlW()) << "Ctrl+W; " << hangReport() << replay();
        EXPECT_TRUE(desktopReleased()) << replay();
        ASSERT_TRUE(quitByCtrlQ()) << "Ctrl+Q; " << hangReport() << replay();
        EXPECT_EQ(sanitizerFaultIn(fileText(log)), "") << replay();
        // Read once the program has ended: a save the events began may still have been running
        // when Ctrl+S was pressed, so the first write seen can be that one's, with Ctrl+S's after.
        const std::string summary = documentSummary(package);
        EXPECT_FALSE(summary.empty()) << "the document tool cannot read what was saved; " << replay();

        // Opened again, what was saved shows, and closes.
        ASSERT_NO_FATAL_FAILURE(launch(package, home / "reopened.log"));
        ASSERT_TRUE(programOnBus()) << fileText(log);
        ASSERT_TRUE(windowOpened(package, "edit")) << replay() << "\n" << fileText(log);
        EXPECT_EQ(documentSummary(package), summary);
        ASSERT_TRUE(closedByCtrlW()) << "Ctrl+W in the reopened window; " << replay();
        EXPECT_TRUE(desktopReleased()) << replay();
        ASSERT_TRUE(quitByCtrlQ()) << "Ctrl+Q after reopening; " << replay();
        EXPECT_EQ(sanitizerFaultIn(fileText(log)), "") << replay();
    }

    // The windows shown on the screen, with their titles and places, the active one marked, and the
    // screen kept as a picture: what a failed round's end found.
    static std::string screenState(const std::string& name) {
        std::ostringstream out;
        const std::string active = commandOutput("xdotool getactivewindow 2>/dev/null");
        out << "the windows shown:";
        std::istringstream ids(commandOutput("xdotool search --onlyvisible --name '.' 2>/dev/null"));
        for (std::string id; std::getline(ids, id);) {
            if (id.empty()) continue;
            std::string title = commandOutput("xdotool getwindowname " + id + " 2>/dev/null");
            std::string geometry = commandOutput("xdotool getwindowgeometry " + id + " 2>/dev/null");
            std::replace(title.begin(), title.end(), '\n', ' ');
            std::replace(geometry.begin(), geometry.end(), '\n', ' ');
            out << "\n  " << (active.starts_with(id + "\n") ? "* " : "  ") << id << " '" << title << "' "
                << geometry;
        }
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        xcb_window_t root = 0;
        if (!xcb_connection_has_error(c)) root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_disconnect(c);
        if (root) out << "\nthe screen is kept in " << keptPicture(captureWindow(root), name);
        return out.str();
    }

    // Another program takes the clipboard, or nobody holds it; the program is told as on a desktop.
    void setClipboard(const RandomEvent& event) {
        const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
        switch (event.kind) {
        case RandomEventKind::ClipboardText:
            runQuietly("printf %s " + quoted(event.words) + " | xclip -selection clipboard -i");
            break;
        case RandomEventKind::ClipboardImage:
            runQuietly("xclip -selection clipboard -t image/png -i " + quoted(image_.string()));
            break;
        case RandomEventKind::ClipboardEmpty:
            clearClipboard();
            break;
        case RandomEventKind::ClipboardVanishing:
            runQuietly("printf %s " + quoted(event.words) + " | xclip -loops 1 -selection clipboard -i");
            break;
        case RandomEventKind::Xdotool:
            break;
        }
    }

    // Ctrl+S, and whether the composition was written within the time.
    bool savedByCtrlS(double seconds = 30) {
        const std::filesystem::path file = package / "composition";
        const std::string before = compositionFileStamp(file);
        if (!vtl::test::pressKeys("ctrl+s")) return false;
        return vtl::testing::processEventsUntil(
            [&] { return compositionFileStamp(file) != before && !compositionFileStamp(file).empty(); },
            seconds);
    }

    // Ctrl+W, and whether the window "edit" went and the program lived on: with no composition
    // left its record window comes back, and a composition the events made (Ctrl+N) stays.
    ::testing::AssertionResult closedByCtrlW(double seconds = 30) {
        if (!vtl::test::pressKeys("ctrl+w")) return ::testing::AssertionFailure() << "xdotool failed";
        if (!vtl::testing::processEventsUntil([&] { return !windowShown("edit\\*?"); }, seconds))
            return ::testing::AssertionFailure() << "the window stayed\n"
                                                 << screenState("randominput-stayed");
        if (!vtl::testing::processEventsUntil(
                [&] { return windowShown(livingOn) || program().state() != QProcess::Running; }, seconds) ||
            program().state() != QProcess::Running) {
            if (program().state() != QProcess::Running)
                return ::testing::AssertionFailure()
                       << "the program ended (" << program().exitCode() << ", "
                       << (program().exitStatus() == QProcess::CrashExit ? "crashed" : "exited") << ")\n"
                       << fileText(log);
            return ::testing::AssertionFailure() << "the record window did not come back\n"
                                                 << fileText(log) << screenState("randominput-norecord");
        }
        return ::testing::AssertionSuccess();
    }

    // Ctrl+Q in the record window (or the composition the events made), and whether the program
    // ended with status 0.
    ::testing::AssertionResult quitByCtrlQ(double seconds = 60) {
        if (!activateWhenShown(livingOn) || !vtl::test::pressKeys("ctrl+q"))
            return ::testing::AssertionFailure() << "no record window to quit from\n"
                                                 << screenState("randominput-norecordwindow");
        if (!vtl::testing::processEventsUntil([&] { return program().state() == QProcess::NotRunning; },
                                              seconds))
            return ::testing::AssertionFailure() << "still running\n" << screenState("randominput-running");
        if (program().exitStatus() != QProcess::NormalExit || program().exitCode() != 0)
            return ::testing::AssertionFailure() << "ended with " << program().exitCode() << "\n"
                                                 << fileText(log);
        return ::testing::AssertionSuccess();
    }

    // The windows a program shows once "edit" has closed.
    static constexpr const char* livingOn = "(Vistrel 3|Untitled ?)";
    std::uint64_t seed_ = 0;
    std::filesystem::path image_, scratch_;
    std::ofstream eventLog_;
    std::vector<std::string> events_;
    pid_t trayHost_ = 0;
    std::set<std::string> reached_;
    std::set<xcb_window_t> compositions_;
    bool compositionClosed_ = false;
    std::map<xcb_window_t, int> panelAnswers_;
    int panelNames_ = 0;
    int handedCopies_ = 0;
    // Escapes pressed at the end for a keyboard another client held.
    int keyboardEscapes_ = 0;
    // How much of the program's log the round has read for closes that wait.
    std::size_t logSeen_ = 0;
    std::unique_ptr<QProcess> secondStart_;
};

} // namespace vtl::test
