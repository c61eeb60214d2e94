#pragma once
// Seeded random input across the whole program, as a person moves through it: a round is a string
// of visits, each a move to a window (activating it, Ctrl+1, the Window menu, a shortcut that opens
// it, the tray icon) and then events there. The composition windows get the events of RandomInput;
// the record window its buttons, popovers, the Recordings list with each tile's click, double click
// and menu; exports start from both windows; the preferences, the snippet browser, the voice-over
// sheet, the area and window selections, and whatever dialog, sheet, alert or popover is in front
// get clicks, drags, keys and words. Some events are drawn for their timing: a press held elsewhere
// while a tile's preview waits its 200 ms or a settings popover opens, a right press held across a
// tile's menu, two clicks on different places within the double-click time, a press let go in
// another place (another window) after a while, keys within milliseconds of each other (while a
// menu, popover, sheet or question opens or closes), a paste of another composition's clips into
// "edit" with keys while its media are copied, and a composition handed over by a second start of
// the program with keys and clicks while it is read. Events name the window they go to; the round
// finds it when it sends them, since only then is it known whether and where it is shown.
//
// Besides those visits, from a stream of their own (so that the visits a seed drew before stay as
// they were): another program's window (framed and clicked, activated by the window manager,
// unframed giving itself the keys, focused by a tool, or grabbing the keyboard) taking the keys
// while a question, sheet, panel or alert of ours shows, and keys typed into it; the window manager
// minimizing, restoring and closing our windows and questions; a close asked again while its
// question waits (minimized with its window, under a recording, or while another program has the
// keys); recordings of the full screen, an area and a window started by their keys while a question
// shows, and ended while it still does; a composition handed over during a recording; and flicks
// from every part that starts a drag.
//
// Left out by design: quitting (Ctrl+Q, the menus' Quit, which are never chosen), closing the
// composition the round saves at its end, and recordings that run on (the round stops each one the
// events start, after the event that goes while it runs where there is one). File panels are
// answered by the round, not by these events, after the event that goes over one where there is
// one. Header-only.

#include "RandomInput.h"
#include "support/OtherProgram.h"

#include <QRect>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace vtl::test {

// The window an event goes to.
enum class TourTarget {
    // The composition the round saves, "edit".
    Edit,
    // Another composition window, else "edit".
    Composition,
    // The record window, "Vistrel 3".
    RecordWindow,
    // The program's topmost menu or popover, else its active window: where the next key goes.
    Front,
    // The whole screen (the area selection covers it).
    Screen,
    // The program's icon in the tray.
    Tray,
    // The program's topmost question, sheet, panel or alert over a window, shown or minimized.
    Question,
    // The program's window the window manager keeps minimized, the topmost.
    Minimized,
};

inline const char* targetName(TourTarget target) {
    switch (target) {
    case TourTarget::Edit:
        return "edit";
    case TourTarget::Composition:
        return "a composition";
    case TourTarget::RecordWindow:
        return "the record window";
    case TourTarget::Front:
        return "the window in front";
    case TourTarget::Screen:
        return "the screen";
    case TourTarget::Tray:
        return "the tray icon";
    case TourTarget::Question:
        return "a question";
    case TourTarget::Minimized:
        return "a minimized window";
    }
    return "";
}

enum class TourAction {
    // xdotool's words, in which "{W}" is the target's window, "{X:n}" and "{Y:n}" the screen's
    // coordinates n thousandths across and down the target, "{SX:n}" and "{SY:n}" n thousandths
    // across and down the whole screen, and "{HOTKEY:NAME}" the chord of the program's recording key
    // NAME as its settings hold it.
    Xdotool,
    // The clipboard as RandomInput's events hold it.
    Clipboard,
    // The target (another composition) closed with Ctrl+W, once it has the keys; never "edit".
    CloseComposition,
    // A second start of the program with a composition (a new copy of the round's first one, "edit"
    // itself or one that is not there), which hands it to the running program; once the program
    // says it reads it, the words go to the window in front.
    HandOver,
    // Another program's window takes the keys its way (`keysTaken`) and the chords `typed` are
    // typed into it; then it goes, and the user is back where the keys were.
    KeysElsewhere,
    // The window manager minimizes the target, restores it (as a task bar does), or closes it (its
    // close button); it never closes "edit" itself.
    Minimize,
    Restore,
    CloseByManager,
};

// A chord typed into another program, and the words that press it.
struct TypedChord {
    std::string chord;
    std::string words;
};

// What a hand-over names.
enum class HandedOver { NewCopy, Edit, Missing };

struct TourEvent {
    TourAction action = TourAction::Xdotool;
    TourTarget target = TourTarget::Front;
    std::string words;
    // The clipboard's event, for TourAction::Clipboard.
    RandomEvent clipboard;
    // What the event means to do, and the visit it belongs to, for the round's log.
    std::string what;
    std::string visit;
    // The event goes on from the one before (a menu that click opened): it goes only if that did.
    bool continuation = false;
    // What the round reaches by sending it, for an event drawn for its timing.
    std::string reach;
    HandedOver handedOver = HandedOver::NewCopy;
    // For TourAction::KeysElsewhere; and whether, while the other program has the keys, the window
    // manager closes another composition of ours (as a task bar's menu asks), whose question comes
    // while the user is away.
    KeysTaken keysTaken = KeysTaken::ActivatedByTheManager;
    std::vector<TypedChord> typed;
    bool closeWhileAway = false;
    // The event goes while the file panel an event before opened still shows; the round answers it
    // after.
    bool overPanels = false;
    // The event goes while the recording an event before started runs; the round stops it after.
    bool whileRecording = false;
};

// The record window's places, in its own coordinates (its menu bar included) at its width of 650.
struct RecordWindowPlaces {
    // The three record buttons: an area, the full screen, a window.
    int recordButtonsY = 120;
    int recordButtonsX[3] = {165, 325, 485};
    // The six settings buttons: video, desktop, audio, camera, pointer, timer.
    int settingsY = 268;
    int settingsX[6] = {176, 236, 297, 355, 417, 473};
    // The Recordings title (its right end holds List Options) and the list below it.
    int recordingsTitleY = 315;
    int listTop = 328;
    int listHeight = 245;
    // The tiles' middles, rows of three.
    int tileX[3] = {108, 317, 525};
    int tileY[2] = {390, 505};
    // Places where nothing is: beside the record buttons and the settings.
    int emptyX[3] = {40, 610, 70};
    int emptyY[3] = {120, 120, 270};
};

inline constexpr const char* tourWords[] = {"Hello", "a", "Zeile 2", "1234",  "-5.5", "ééé",     "x y z",
                                            "a/b",   " ", "0",       "99999", "Név",  "clip.m4v"};

// An event's words with its target's window and places filled in. Every place lies on the screen:
// a window moved partly off it gives places beyond its edge, and a negative number reads to xdotool
// as an option, which ends the event there, before its release.
inline std::string placedWords(const std::string& words, std::uint32_t window, const QRect& target) {
    static const std::regex place(R"(\{(S?[XY]):([0-9]+)\})");
    static const QRect screen(0, 0, 1920, 1080);
    std::string out;
    std::sregex_iterator it(words.begin(), words.end(), place), end;
    std::size_t last = 0;
    for (; it != end; ++it) {
        const std::smatch& match = *it;
        out += words.substr(last, std::size_t(match.position()) - last);
        const int thousandths = std::stoi(match[2]);
        const bool across = match[1] == "X" || match[1] == "SX";
        const QRect& r = match[1].str().front() == 'S' ? screen : target;
        out +=
            std::to_string(across ? std::clamp(r.x() + r.width() * thousandths / 1000, 0, screen.right())
                                  : std::clamp(r.y() + r.height() * thousandths / 1000, 0, screen.bottom()));
        last = std::size_t(match.position() + match.length());
    }
    out += words.substr(last);
    for (std::size_t at; (at = out.find("{W}")) != std::string::npos;)
        out.replace(at, 3, std::to_string(window));
    return out;
}

// Keys for dialogs, sheets, popovers and the record window.
inline constexpr const char* tourKeys[] = {
    "Return", "Escape", "Tab",       "shift+Tab", "space",  "Up",     "Down",      "Left",   "Right",
    "Home",   "End",    "Return",    "Escape",    "Tab",    "space",  "BackSpace", "Delete", "ctrl+a",
    "alt+s",  "alt+d",  "Page_Down", "ctrl+z",    "ctrl+c", "ctrl+v", "Return",    "Escape",
};

class RandomTour {
public:
    explicit RandomTour(std::uint64_t seed, WindowAreas areas = {}, RecordWindowPlaces places = {})
        : random_(seed)
        , composition_(seed ^ 0x5bd1e9955bd1e995ULL, "{W}", areas)
        , additions_(seed ^ 0x3c6ef372fe94f82bULL)
        , additionsComposition_(seed ^ 0xa54ff53a5f1d36f1ULL, "{W}", areas)
        , places_(places) {}

    TourEvent next() {
        while (pending_.empty())
            plan();
        TourEvent event = std::move(pending_.front());
        pending_.pop_front();
        return event;
    }

private:
    // The visits and how often each comes, out of their sum.
    enum class Visit {
        Editing,
        OtherComposition,
        RecordWindow,
        TileMenu,
        TilePreview,
        OpenFromTile,
        CompositionExport,
        TileExport,
        Preferences,
        Snippets,
        VoiceOver,
        AreaSelection,
        WindowSelection,
        Tray,
        WindowMenu,
        CloseComposition,
        NewComposition,
        Front,
        PasteAcross,
        HandOver,
        TileDelay,
    };
    struct Weighted {
        Visit visit;
        int weight;
    };
    static constexpr Weighted visits_[] = {
        {Visit::Editing, 18},          {Visit::OtherComposition, 7},
        {Visit::RecordWindow, 10},     {Visit::TileMenu, 9},
        {Visit::TilePreview, 5},       {Visit::OpenFromTile, 5},
        {Visit::CompositionExport, 5}, {Visit::TileExport, 4},
        {Visit::Preferences, 4},       {Visit::Snippets, 4},
        {Visit::VoiceOver, 3},         {Visit::AreaSelection, 3},
        {Visit::WindowSelection, 2},   {Visit::Tray, 4},
        {Visit::WindowMenu, 4},        {Visit::CloseComposition, 4},
        {Visit::NewComposition, 1},    {Visit::Front, 6},
        {Visit::PasteAcross, 3},       {Visit::HandOver, 3},
        {Visit::TileDelay, 3},
    };

    static const char* visitName(Visit visit) {
        switch (visit) {
        case Visit::Editing:
            return "editing 'edit'";
        case Visit::OtherComposition:
            return "editing another composition";
        case Visit::RecordWindow:
            return "the record window";
        case Visit::TileMenu:
            return "a tile's menu";
        case Visit::TilePreview:
            return "a tile's preview";
        case Visit::OpenFromTile:
            return "a composition opened from a tile";
        case Visit::CompositionExport:
            return "an export from a composition";
        case Visit::TileExport:
            return "an export from a tile";
        case Visit::Preferences:
            return "the preferences";
        case Visit::Snippets:
            return "the snippets";
        case Visit::VoiceOver:
            return "the voice-over sheet";
        case Visit::AreaSelection:
            return "the area selection";
        case Visit::WindowSelection:
            return "the window selection";
        case Visit::Tray:
            return "the tray";
        case Visit::WindowMenu:
            return "the Window menu";
        case Visit::CloseComposition:
            return "closing a composition";
        case Visit::NewComposition:
            return "a new composition";
        case Visit::Front:
            return "the window in front";
        case Visit::PasteAcross:
            return "a paste from another composition";
        case Visit::HandOver:
            return "a composition handed over";
        case Visit::TileDelay:
            return "a press during a tile's delay";
        }
        return "";
    }

    Visit pickVisit() {
        int total = 0;
        for (const Weighted& w : visits_)
            total += w.weight;
        int draw = random_.below(total);
        for (const Weighted& w : visits_) {
            if (draw < w.weight) return w.visit;
            draw -= w.weight;
        }
        return Visit::Editing;
    }

    void add(TourTarget target, std::string words, std::string what, std::string reach = {}) {
        TourEvent event;
        event.target = target;
        event.words = std::move(words);
        event.what = std::move(what);
        event.reach = std::move(reach);
        queue(std::move(event));
    }

    // An event as drawn, with the visit it belongs to and whether a recording an event before
    // started runs while it goes.
    void queue(TourEvent event) {
        event.visit = visit_;
        event.whileRecording = whileRecording_;
        pending_.push_back(std::move(event));
    }

    std::string held(const std::string& chord) {
        return keyPressWords(chord, random_.secondsBetween(0.1, 0.4));
    }
    // The pointer moved to a point of the target's window, then a moment's rest.
    std::string at(int x, int y) { return pointAt(x, y) + " sleep 0.1"; }
    static std::string pointAt(int x, int y) {
        return "mousemove --window {W} " + std::to_string(x) + " " + std::to_string(y);
    }
    // A point n thousandths across and down the target, on the screen.
    std::string atFraction(int x, int y) { return pointAtFraction(x, y) + " sleep 0.1"; }
    static std::string pointAtFraction(int x, int y) {
        return "mousemove {X:" + std::to_string(x) + "} {Y:" + std::to_string(y) + "}";
    }
    std::string somewhereInTarget() {
        const int x = random_.below(1000);
        return atFraction(x, random_.below(1000));
    }
    // A point n thousandths across and down the whole screen.
    std::string onScreen() {
        const int x = random_.below(1000);
        const int y = random_.below(1000);
        return "mousemove {SX:" + std::to_string(x) + "} {SY:" + std::to_string(y) + "} sleep 0.05";
    }

    void activate(TourTarget target) { add(target, "windowactivate {W} sleep 0.3", "activate"); }

    // A composition's events, as RandomInput makes them for the window: `count` of them and the
    // flicks it draws besides.
    void compositionEvents(TourTarget target, int count) {
        for (int i = 0; i < count;) {
            RandomEvent event = composition_.next();
            if (!event.besides) ++i;
            if (event.kind == RandomEventKind::Xdotool) {
                add(target, event.words, event.reach.empty() ? "editing" : event.reach, event.reach);
                continue;
            }
            TourEvent clipboard;
            clipboard.action = TourAction::Clipboard;
            clipboard.target = target;
            clipboard.clipboard = event;
            clipboard.what = "the clipboard";
            queue(std::move(clipboard));
        }
    }

    // Whatever is in front: a dialog, sheet, alert or popover.
    void frontEvent() {
        if (!drawingAdditions_ && additions_.oneIn(10)) fromAdditions([&] { frontAddition(); });
        const int kind = random_.below(100);
        if (kind < 26) return add(TourTarget::Front, somewhereInTarget() + " click 1", "a click");
        if (kind < 30)
            return add(TourTarget::Front, somewhereInTarget() + " click --repeat 2 --delay 60 1",
                       "a double click");
        if (kind < 32) return add(TourTarget::Front, somewhereInTarget() + " click 3", "a right click");
        if (kind < 40) {
            const int x = random_.below(1000), y = random_.below(1000), to = random_.below(1000);
            std::string words = atFraction(x, y) + " mousedown 1";
            for (int step = 1; step <= 4; ++step)
                words += " " + atFraction(x + (to - x) * step / 4, y);
            return add(TourTarget::Front, words + " mouseup 1", "a drag");
        }
        if (kind < 43)
            return add(TourTarget::Front,
                       somewhereInTarget() + " click --repeat " + std::to_string(1 + random_.below(3)) +
                           " --delay 40 " + (random_.below(2) ? "4" : "5"),
                       "the wheel");
        if (kind < 80) {
            const char* key = tourKeys[random_.below(int(std::size(tourKeys)))];
            return add(TourTarget::Front, held(key), std::string("the key ") + key);
        }
        if (kind < 86) return quickKeys(TourTarget::Front);
        if (kind < 89) return twoClicks(TourTarget::Front);
        if (kind < 91) return pressHereReleaseThere(TourTarget::Front);
        const char* word = tourWords[random_.below(int(std::size(tourWords)))];
        add(TourTarget::Front, "type --delay 40 '" + std::string(word) + "'", "typing");
    }
    void frontEvents(int count) {
        for (int i = 0; i < count; ++i)
            frontEvent();
    }

    // Two keys within milliseconds of each other at the target: what the first opens or closes (a
    // menu, popover, sheet or question) meets the second on its way.
    void quickKeys(TourTarget target) {
        const char* first = tourKeys[random_.below(int(std::size(tourKeys)))];
        const char* second = tourKeys[random_.below(int(std::size(tourKeys)))];
        const double gap = random_.secondsBetween(0.003, 0.08);
        const double hold = random_.secondsBetween(0.1, 0.4);
        add(target, quickChordsWords(first, second, gap, hold),
            std::string("the keys ") + first + " and " + second + " within milliseconds",
            "keys within milliseconds of each other");
    }

    // Two clicks on different places of the target within the double-click time.
    void twoClicks(TourTarget target) {
        const std::string first = somewhereInTarget();
        const int x = random_.below(1000);
        const int y = random_.below(1000);
        const double gap = random_.secondsBetween(0.03, 0.35);
        add(target, first + " click 1 " + sleepWords(gap) + " " + pointAtFraction(x, y) + " click 1",
            "two clicks on different places", "two clicks on different places within the double-click time");
    }

    // The first button pressed on the target, held a while and let go somewhere on the screen,
    // now and then over another window.
    void pressHereReleaseThere(TourTarget target) {
        const std::string from = somewhereInTarget();
        const double held = random_.secondsBetween(0.2, 1.5);
        const int steps = 1 + random_.below(3);
        std::string words = from + " mousedown 1 " + sleepWords(held);
        for (int step = 0; step < steps; ++step)
            words += " " + onScreen();
        const double rest = random_.secondsBetween(0.05, 0.8);
        add(target, words + " " + sleepWords(rest) + " mouseup 1", "a press let go elsewhere",
            "a press in one place let go in another");
    }

    // Events over the whole screen, where the area selection lies.
    void screenEvents(int count) {
        for (int i = 0; i < count; ++i) {
            if (!drawingAdditions_ && additions_.oneIn(8))
                fromAdditions([&] { flickAt(TourTarget::Screen, "a flick over the screen"); });
            const int kind = random_.below(100);
            if (kind < 45) {
                const int x = random_.below(1000), y = random_.below(1000);
                const int toX = random_.below(1000), toY = random_.below(1000);
                std::string words =
                    atFraction(x, y) + (random_.below(5) == 0 ? " keydown shift" : "") + " mousedown 1";
                for (int step = 1; step <= 5; ++step)
                    words += " " + atFraction(x + (toX - x) * step / 5, y + (toY - y) * step / 5);
                words += " mouseup 1";
                if (words.find("keydown shift") != std::string::npos) words += " keyup shift";
                add(TourTarget::Screen, words, "a drag over the screen");
            } else if (kind < 65) {
                add(TourTarget::Screen, somewhereInTarget() + " click 1", "a click on the screen");
            } else {
                frontEvent();
            }
        }
    }

    // The record window's events: its buttons and their popovers, the list and its tiles, keys
    // and menus.
    void recordWindowEvent() {
        if (!drawingAdditions_ && additions_.oneIn(10)) fromAdditions([&] { recordWindowFlick(); });
        const int kind = random_.below(100);
        if (kind >= 88) return recordWindowTimed();
        if (kind < 8) {
            const int button = random_.below(3);
            add(TourTarget::RecordWindow,
                at(places_.recordButtonsX[button], places_.recordButtonsY) + " click 1",
                "the record button " + std::to_string(button + 1));
            return frontEvents(1 + random_.below(4));
        }
        if (kind < 30) {
            const int button = random_.below(6);
            add(TourTarget::RecordWindow, at(places_.settingsX[button], places_.settingsY) + " click 1",
                "the settings button " + std::to_string(button + 1));
            frontEvents(1 + random_.below(5));
            return add(TourTarget::Front, held("Escape"), "the key Escape");
        }
        if (kind < 36)
            return add(TourTarget::RecordWindow,
                       at(random_.below(2) ? 325 : 560 + random_.below(80), places_.recordingsTitleY) +
                           " click 1",
                       "the Recordings title");
        if (kind < 50) return tileClick();
        if (kind < 58) return tileMenu(1 + random_.below(6));
        if (kind < 62)
            return add(TourTarget::RecordWindow,
                       at(20 + random_.below(610), places_.listTop + random_.below(places_.listHeight)) +
                           " click --repeat " + std::to_string(1 + random_.below(3)) + " --delay 40 " +
                           (random_.below(2) ? "4" : "5"),
                       "the wheel over the list");
        if (kind < 68)
            return add(TourTarget::RecordWindow,
                       at(random_.below(650), random_.below(places_.listTop + places_.listHeight)) +
                           " click 1",
                       "a click");
        if (kind < 80) {
            const char* key = tourKeys[random_.below(int(std::size(tourKeys)))];
            return add(TourTarget::RecordWindow, held(key), std::string("the key ") + key);
        }
        recordWindowMenu();
    }

    // The record window's events drawn for their timing.
    void recordWindowTimed() {
        switch (random_.below(7)) {
        case 0:
            return pressDuringTileDelay();
        case 1:
            return pressWhileSettingsOpen();
        case 2:
            return rightPressHeldOnTile();
        case 3:
            return keysWhileAPopoverOpensOrCloses();
        case 4:
            return pressHereReleaseThere(TourTarget::RecordWindow);
        default:
            return twoClicksInRecordWindow();
        }
    }

    // A place of the record window a click may land on: a tile, a settings or record button, the
    // Recordings title or a part where nothing is.
    std::string recordWindowPlace() {
        const int column = random_.below(3);
        const int row = random_.below(2);
        const int button = random_.below(6);
        switch (random_.below(5)) {
        case 0:
        case 1:
            return pointAt(places_.tileX[column], places_.tileY[row]);
        case 2:
            return pointAt(places_.settingsX[button], places_.settingsY);
        case 3:
            return pointAt(places_.recordButtonsX[column], places_.recordButtonsY);
        default:
            return pointAt(places_.emptyX[column], places_.emptyY[column]);
        }
    }

    // How a press during a popover's wait ends: Escape, a click elsewhere in the record window, or
    // nothing.
    std::string afterThePress() {
        switch (random_.below(5)) {
        case 0:
        case 1:
            return " sleep 0.3 " + keyPressWords("Escape");
        case 2:
        case 3:
            return " sleep 0.3 " + recordWindowPlace() + " click 1";
        default:
            return {};
        }
    }

    // A click on a tile, then within its 200 ms wait the button pressed elsewhere in the record
    // window (where nothing is, or another tile) and held while the preview waits for its release.
    void pressDuringTileDelay() {
        const int column = random_.below(3);
        const int row = random_.below(2);
        const double delay = random_.secondsBetween(0.0, 0.18);
        const bool onTile = random_.oneIn(2);
        const int otherColumn = (column + 1 + random_.below(2)) % 3;
        const int otherRow = random_.below(2);
        const int emptyColumn = random_.below(3);
        const double held = random_.secondsBetween(0.3, 2.0);
        const std::string elsewhere = onTile
                                          ? pointAt(places_.tileX[otherColumn], places_.tileY[otherRow])
                                          : pointAt(places_.emptyX[emptyColumn], places_.emptyY[emptyColumn]);
        const std::string after = afterThePress();
        add(TourTarget::RecordWindow,
            at(places_.tileX[column], places_.tileY[row]) + " click 1 " + sleepWords(delay) + " " +
                elsewhere + " mousedown 1 " + sleepWords(held) + " mouseup 1" + after,
            "a click on the tile " + std::to_string(row * 3 + column + 1) + ", a press held elsewhere",
            "a press held elsewhere during a tile's popover delay");
    }

    // A settings button's popover, the button pressed elsewhere before it shows and held.
    void pressWhileSettingsOpen() {
        const int button = random_.below(6);
        const double delay = random_.secondsBetween(0.0, 0.15);
        const std::string elsewhere = recordWindowPlace();
        const double held = random_.secondsBetween(0.3, 1.5);
        const std::string after = afterThePress();
        add(TourTarget::RecordWindow,
            at(places_.settingsX[button], places_.settingsY) + " click 1 " + sleepWords(delay) + " " +
                elsewhere + " mousedown 1 " + sleepWords(held) + " mouseup 1" + after,
            "the settings button " + std::to_string(button + 1) + ", a press held elsewhere",
            "a press held while a settings popover opens");
    }

    // A tile's menu opened by the right button, held, and the button let go elsewhere (on an item,
    // which it chooses, or off the menu).
    void rightPressHeldOnTile() {
        const int column = random_.below(3);
        const int row = random_.below(2);
        const double held = random_.secondsBetween(0.3, 1.5);
        const int right = 10 + random_.below(150);
        const int down = random_.below(160) - 20;
        add(TourTarget::RecordWindow,
            at(places_.tileX[column], places_.tileY[row]) + " mousedown 3 " + sleepWords(held) +
                " mousemove_relative -- " + std::to_string(right) + " " + std::to_string(down) +
                " sleep 0.2 mouseup 3 sleep 0.3 " + keyPressWords("Escape"),
            "a right press held on the tile " + std::to_string(row * 3 + column + 1),
            "a right press held across a tile's menu");
    }

    // Keys while a tile's preview or a settings popover opens, or within milliseconds of the key
    // that closes it.
    void keysWhileAPopoverOpensOrCloses() {
        static constexpr const char* keys[] = {"Escape", "Return", "space", "Down",  "Up",
                                               "Delete", "ctrl+c", "Tab",   "ctrl+a"};
        const int column = random_.below(3);
        const int row = random_.below(2);
        const int button = random_.below(6);
        const int kind = random_.below(3);
        const char* key = keys[random_.below(int(std::size(keys)))];
        const double hold = random_.secondsBetween(0.1, 0.4);
        std::string words;
        if (kind == 0) {
            // Around the tile's 200 ms wait.
            const double delay = random_.secondsBetween(0.12, 0.3);
            words = at(places_.tileX[column], places_.tileY[row]) + " click 1 " + sleepWords(delay) + " " +
                    keyPressWords(key, hold);
        } else if (kind == 1) {
            const double delay = random_.secondsBetween(0.0, 0.1);
            words = at(places_.settingsX[button], places_.settingsY) + " click 1 " + sleepWords(delay) + " " +
                    keyPressWords(key, hold);
        } else {
            const double gap = random_.secondsBetween(0.003, 0.08);
            words = at(places_.tileX[column], places_.tileY[row]) + " click 1 sleep 0.5 " +
                    quickChordsWords("Escape", key, gap, hold);
        }
        add(TourTarget::RecordWindow, words + " sleep 0.3 " + keyPressWords("Escape"),
            std::string("the key ") + key + " while a popover opens or closes",
            "keys while a popover opens or closes");
    }

    void twoClicksInRecordWindow() {
        const std::string first = recordWindowPlace();
        const std::string second = recordWindowPlace();
        const double gap = random_.secondsBetween(0.03, 0.35);
        add(TourTarget::RecordWindow,
            first + " sleep 0.1 click 1 " + sleepWords(gap) + " " + second + " click 1",
            "two clicks on different places", "two clicks on different places within the double-click time");
    }

    void tileClick() {
        const int column = random_.below(3), row = random_.below(2);
        const std::string place = at(places_.tileX[column], places_.tileY[row]);
        const std::string tile = "the tile " + std::to_string(row * 3 + column + 1);
        switch (random_.below(4)) {
        case 0:
            return add(TourTarget::RecordWindow, place + " click --repeat 2 --delay 80 1",
                       "a double click on " + tile);
        case 1:
            add(TourTarget::RecordWindow, place + " click 3", "a right click on " + tile);
            return add(TourTarget::Front, held("Escape"), "the key Escape");
        default:
            // A click opens the tile's preview a moment later.
            add(TourTarget::RecordWindow, place + " click 1 sleep 0.4", "a click on " + tile);
            return frontEvents(1 + random_.below(4));
        }
    }

    // A tile's menu, its item `item` chosen (1 composes, 2 exports, 3 shows the folder, 4 moves to
    // the trash, 5 renames; 6 goes round to the first), or left.
    void tileMenu(int item) {
        const int column = random_.below(3), row = random_.below(2);
        const std::string tile = "the tile " + std::to_string(row * 3 + column + 1);
        add(TourTarget::RecordWindow, at(places_.tileX[column], places_.tileY[row]) + " click 3 sleep 0.3",
            "a right click on " + tile);
        menuWalk(item, random_.below(5) != 0, "its menu");
        frontEvents(1 + random_.below(5));
    }

    // An open menu walked down `steps` items, then an item chosen or the menu left.
    void menuWalk(int steps, bool choose, const std::string& menu) {
        std::string words;
        for (int i = 0; i < steps; ++i)
            words += keyPressWords("Down") + " sleep 0.05 ";
        add(TourTarget::Front, words + keyPressWords(choose ? "Return" : "Escape"),
            menu + (choose ? ", its item " : ", left at item ") + std::to_string(steps));
        pending_.back().continuation = true;
    }

    // The record window's menus: Vistrel (About, Preferences, Newsletter, Quit), File (New
    // Composition), Recording, Window, Help. Quit is never chosen: in the first menu only its first
    // two items are, and never after Left or Right has left the menu opened.
    void recordWindowMenu() {
        static constexpr const char* menus[] = {"alt+v", "alt+f", "alt+r", "alt+w", "alt+h"};
        const int menu = random_.below(int(std::size(menus)));
        std::string words = held(menus[menu]);
        const int steps = menu == 0 ? random_.below(2) : random_.below(5);
        bool sideways = false;
        for (int i = 0; i < steps; ++i) {
            const bool right = menu != 0 && random_.below(5) == 0;
            sideways = sideways || right;
            words += " sleep 0.05 " + keyPressWords(right ? "Right" : "Down");
        }
        const bool choose = !sideways && random_.below(3) != 0;
        add(TourTarget::RecordWindow, words + " sleep 0.1 " + keyPressWords(choose ? "Return" : "Escape"),
            std::string("the menu ") + menus[menu] + (choose ? ", an item chosen" : ", left"));
    }

    // The Window menu's numbered compositions: Alt+W, then a number.
    void windowMenu(TourTarget from) {
        const std::string number = std::to_string(1 + random_.below(3));
        add(from,
            held("alt+w") + " sleep 0.3 " + keyPressWords(number) + " sleep 0.3 " + keyPressWords("Escape"),
            "the Window menu's composition " + number);
    }

    TourTarget someComposition() {
        return random_.below(3) == 0 ? TourTarget::Composition : TourTarget::Edit;
    }

    // The record window stays away while compositions are open: Ctrl+1 brings it, or activating it
    // when it is there.
    void toRecordWindow() {
        if (random_.below(3) != 0) add(TourTarget::Front, held("ctrl+1") + " sleep 0.3", "Ctrl+1");
        activate(TourTarget::RecordWindow);
    }

    void plan() {
        if (additions_.oneIn(additionsOneIn)) return fromAdditions([&] { planAddition(); });
        const Visit visit = pickVisit();
        visit_ = visitName(visit);
        switch (visit) {
        case Visit::Editing:
            activate(TourTarget::Edit);
            return compositionEvents(TourTarget::Edit, 6 + random_.below(15));
        case Visit::OtherComposition:
            activate(TourTarget::Composition);
            return compositionEvents(TourTarget::Composition, 4 + random_.below(9));
        case Visit::RecordWindow: {
            toRecordWindow();
            const int count = 3 + random_.below(8);
            for (int i = 0; i < count; ++i)
                recordWindowEvent();
            return;
        }
        case Visit::TileMenu:
            toRecordWindow();
            return tileMenu(1 + random_.below(6));
        case Visit::TilePreview:
            toRecordWindow();
            for (int i = 0; i < 2; ++i)
                tileClick();
            return;
        case Visit::OpenFromTile: {
            toRecordWindow();
            const int column = random_.below(3);
            if (random_.below(2) == 0)
                return add(TourTarget::RecordWindow,
                           at(places_.tileX[column], places_.tileY[0]) + " click --repeat 2 --delay 80 1",
                           "a composition opened from the tile " + std::to_string(column + 1));
            return tileMenu(1);
        }
        case Visit::CompositionExport: {
            const TourTarget target = someComposition();
            activate(target);
            add(target, held("ctrl+e") + " sleep 0.5", "Export…");
            if (random_.below(3) == 0) frontEvents(1 + random_.below(2));
            add(TourTarget::Front, held("Return"), "the key Return");
            return frontEvents(2 + random_.below(5));
        }
        case Visit::TileExport:
            toRecordWindow();
            return tileMenu(2);
        case Visit::Preferences:
            add(TourTarget::Front, held("ctrl+comma") + " sleep 0.5", "Preferences…");
            return frontEvents(3 + random_.below(8));
        case Visit::Snippets: {
            const TourTarget target = someComposition();
            activate(target);
            add(target, held("ctrl+alt+n") + " sleep 0.8", "Snippets…");
            return frontEvents(3 + random_.below(8));
        }
        case Visit::VoiceOver: {
            const TourTarget target = someComposition();
            activate(target);
            add(target, held("ctrl+shift+r") + " sleep 0.5", "Record Voice Over…");
            return frontEvents(2 + random_.below(7));
        }
        case Visit::AreaSelection:
            if (random_.below(2) == 0) {
                toRecordWindow();
                add(TourTarget::RecordWindow,
                    at(places_.recordButtonsX[0], places_.recordButtonsY) + " click 1",
                    "the record button 1");
            } else {
                add(TourTarget::Front, held("ctrl+alt+r") + " sleep 0.5", "the area selection's key");
            }
            return screenEvents(3 + random_.below(8));
        case Visit::WindowSelection:
            add(TourTarget::Front, held("ctrl+alt+s") + " sleep 0.5", "the window selection's key");
            return frontEvents(2 + random_.below(6));
        case Visit::Tray: {
            add(TourTarget::Tray,
                atFraction(500, 500) + " sleep 0.2 click " + (random_.below(3) == 0 ? "3" : "1"),
                "a click on the tray icon");
            std::string words;
            const int steps = random_.below(5);
            bool sideways = false;
            for (int i = 0; i < steps; ++i) {
                const bool right = random_.below(4) == 0;
                sideways = sideways || right;
                words += keyPressWords(right ? "Right" : "Down") + " sleep 0.05 ";
            }
            const bool choose = random_.below(2) == 0;
            add(TourTarget::Front, words + keyPressWords(choose ? "Return" : "Escape"),
                std::string("the status menu") + (sideways ? ", a submenu" : "") +
                    (choose ? ", an item chosen" : ", left"));
            return frontEvents(random_.below(4));
        }
        case Visit::WindowMenu:
            if (random_.below(2) == 0)
                toRecordWindow();
            else
                activate(someComposition());
            return windowMenu(TourTarget::Front);
        case Visit::CloseComposition: {
            TourEvent close;
            close.action = TourAction::CloseComposition;
            close.target = TourTarget::Composition;
            close.what = "Ctrl+W in another composition";
            queue(std::move(close));
            return frontEvents(random_.below(3));
        }
        case Visit::NewComposition:
            return add(TourTarget::Front, held("ctrl+n") + " sleep 0.5", "New Composition");
        case Visit::Front:
            return frontEvents(2 + random_.below(6));
        case Visit::PasteAcross:
            return pasteAcross();
        case Visit::HandOver:
            return handOver();
        case Visit::TileDelay:
            toRecordWindow();
            if (random_.below(3) != 0) return pressDuringTileDelay();
            return pressWhileSettingsOpen();
        }
    }

    // Clips of another composition copied (all of them, or the one clicked) and pasted into
    // "edit", which copies their media into its package; keys and clicks meanwhile.
    void pasteAcross() {
        activate(TourTarget::Composition);
        // The first row of the timeline, near its start.
        const int x = random_.below(180);
        const int y = 820 + random_.below(40);
        const bool all = random_.oneIn(2);
        add(TourTarget::Composition,
            atFraction(x, y) + " click 1 sleep 0.2 " +
                (all ? held("ctrl+a") + " sleep 0.1 " : std::string()) + held("ctrl+c"),
            all ? "all clips copied" : "a clip copied");
        activate(TourTarget::Edit);
        const char* next = quickFollowKeys[random_.below(int(std::size(quickFollowKeys)))];
        const double gap = random_.secondsBetween(0.003, 0.08);
        const double hold = random_.secondsBetween(0.1, 0.4);
        std::string words = quickChordsWords("ctrl+v", next, gap, hold);
        if (random_.oneIn(2)) {
            const int clickX = random_.below(1000);
            const int clickY = 100 + random_.below(800);
            words += " " + pointAtFraction(clickX, clickY) + " click 1";
        }
        add(TourTarget::Edit, words, std::string("pasted, the key ") + next + " within milliseconds",
            "keys and clicks during a paste from another composition");
        frontEvents(1 + random_.below(3));
    }

    // A second start of the program hands it a composition; keys and clicks while it is read.
    void handOver() {
        TourEvent event;
        event.action = TourAction::HandOver;
        event.target = TourTarget::Front;
        const int named = random_.below(100);
        event.handedOver = named < 70   ? HandedOver::NewCopy
                           : named < 85 ? HandedOver::Edit
                                        : HandedOver::Missing;
        const int count = 1 + random_.below(4);
        for (int i = 0; i < count; ++i) {
            const double pause = random_.secondsBetween(0.0, i == 0 ? 0.1 : 0.3);
            const int kind = random_.below(3);
            std::string one;
            if (kind == 0) {
                const int x = random_.below(1000);
                one = pointAtFraction(x, random_.below(1000)) + " click 1";
            } else {
                const char* key = tourKeys[random_.below(int(std::size(tourKeys)))];
                one = held(key);
            }
            event.words += (event.words.empty() ? "" : " ") + sleepWords(pause) + " " + one;
        }
        event.what = std::string("a composition handed over (") +
                     (event.handedOver == HandedOver::NewCopy ? "a new copy"
                      : event.handedOver == HandedOver::Edit  ? "'edit'"
                                                              : "one that is not there") +
                     "), keys and clicks meanwhile";
        event.reach = "keys and clicks during a read handed over";
        queue(std::move(event));
        frontEvents(random_.below(3));
    }

    // --- What the tour draws besides the visits above, from a stream of its own

    enum class Addition {
        KeysElsewhere,
        WindowManager,
        CloseAskedTwice,
        RecordingOverAQuestion,
        HandOverWhileRecording,
        Flicks,
    };
    struct WeightedAddition {
        Addition addition;
        int weight;
    };
    static constexpr WeightedAddition additionWeights_[] = {
        {Addition::KeysElsewhere, 6},          {Addition::WindowManager, 5},
        {Addition::CloseAskedTwice, 3},        {Addition::RecordingOverAQuestion, 3},
        {Addition::HandOverWhileRecording, 2}, {Addition::Flicks, 5},
    };
    // One visit in this many is one of the additions. Before one event in ten for whatever is in
    // front comes another program taking the keys or a flick, before one in ten of the record
    // window's a flick there, before one in eight over the screen a flick.
    static constexpr int additionsOneIn = 3;

    static const char* additionName(Addition addition) {
        switch (addition) {
        case Addition::KeysElsewhere:
            return "another program takes the keys over a question of ours";
        case Addition::WindowManager:
            return "the window manager's moves";
        case Addition::CloseAskedTwice:
            return "a close asked again while its question waits";
        case Addition::RecordingOverAQuestion:
            return "a recording over a question";
        case Addition::HandOverWhileRecording:
            return "a composition handed over during a recording";
        case Addition::Flicks:
            return "flicks";
        }
        return "";
    }

    Addition pickAddition() {
        int total = 0;
        for (const WeightedAddition& w : additionWeights_)
            total += w.weight;
        int draw = random_.below(total);
        for (const WeightedAddition& w : additionWeights_) {
            if (draw < w.weight) return w.addition;
            draw -= w.weight;
        }
        return Addition::Flicks;
    }

    // Runs `plan` drawing from the additions' streams (their composition events from one of their
    // own): the first streams, and so the visits and events each seed drew before, stay as they were.
    template <typename Plan> void fromAdditions(Plan&& plan) {
        std::swap(random_, additions_);
        std::swap(composition_, additionsComposition_);
        drawingAdditions_ = true;
        plan();
        drawingAdditions_ = false;
        std::swap(composition_, additionsComposition_);
        std::swap(random_, additions_);
    }

    void planAddition() {
        const Addition addition = pickAddition();
        visit_ = additionName(addition);
        switch (addition) {
        case Addition::KeysElsewhere: {
            const bool panel = aQuestion();
            keysElsewhere(panel);
            return frontEvents(random_.below(3));
        }
        case Addition::WindowManager:
            return windowManagerMoves();
        case Addition::CloseAskedTwice:
            return closeAskedTwice();
        case Addition::RecordingOverAQuestion:
            return recordingOverAQuestion();
        case Addition::HandOverWhileRecording:
            recordingByKey();
            whileRecording_ = true;
            handOver();
            whileRecording_ = false;
            return;
        case Addition::Flicks:
            return flicks();
        }
    }

    // Among the events for whatever is in front: another program taking the keys over it, or a
    // flick from it.
    void frontAddition() {
        if (random_.oneIn(3)) return keysElsewhere(false);
        flickAt(TourTarget::Front, "a flick");
    }

    // One kind of question, sheet, panel or alert of ours, brought up as the user brings it up;
    // whether it is a file panel, which the event after it then goes over.
    bool aQuestion() {
        const int kind = random_.below(11);
        if (kind <= 3 || kind == 6) {
            const TourTarget target = someComposition();
            activate(target);
            if (kind == 2) {
                add(target, held("ctrl+shift+s") + " sleep 0.8", "Save As…");
                return true;
            }
            if (kind == 6) {
                add(target, held("ctrl+shift+r") + " sleep 0.8", "Record Voice Over…");
                return false;
            }
            add(target, held("ctrl+e") + " sleep 0.8", "Export…");
            if (kind == 0) return false;
            add(TourTarget::Front, held("Return") + " sleep 0.8", "the key Return: the export's file panel");
            if (kind == 1) return true;
            // The round answers the panel before this one: the export's progress shows, or an alert.
            add(TourTarget::Front, "sleep 0.5", "a moment for the export's start");
            return false;
        }
        switch (kind) {
        case 4:
            closeQuestion();
            return false;
        case 5: {
            TourEvent alert;
            alert.action = TourAction::HandOver;
            alert.handedOver = HandedOver::Missing;
            alert.words = "sleep 0.5";
            alert.what = "a composition that is not there handed over: an alert";
            queue(std::move(alert));
            return false;
        }
        case 7:
        case 8: {
            // A tile's Move to Trash question, or its export's sheet.
            toRecordWindow();
            const int column = random_.below(3), row = random_.below(2);
            add(TourTarget::RecordWindow,
                at(places_.tileX[column], places_.tileY[row]) + " click 3 sleep 0.3",
                "a right click on the tile " + std::to_string(row * 3 + column + 1));
            menuWalk(kind == 7 ? 4 : 2, true, "its menu");
            return false;
        }
        case 9:
            add(TourTarget::Front, held("ctrl+comma") + " sleep 0.8", "Preferences…");
            return false;
        default:
            add(TourTarget::Front, hotKeyWords("StartCaptureInFixedRect") + " sleep 1.0",
                "the area's recording key");
            return false;
        }
    }

    // Another composition (a copy handed over) edited and closed with Ctrl+W: its question to save.
    void closeQuestion() {
        TourEvent handed;
        handed.action = TourAction::HandOver;
        handed.handedOver = HandedOver::NewCopy;
        handed.words = "sleep 0.5";
        handed.what = "a composition handed over (a new copy), to be closed";
        queue(std::move(handed));
        activate(TourTarget::Composition);
        const std::string all = held("ctrl+a");
        const std::string copy = held("ctrl+c");
        const std::string paste = held("ctrl+v");
        add(TourTarget::Composition, all + " sleep 0.2 " + copy + " sleep 0.2 " + paste + " sleep 0.5",
            "everything pasted over itself: an edit");
        TourEvent close;
        close.action = TourAction::CloseComposition;
        close.target = TourTarget::Composition;
        close.what = "Ctrl+W in another composition";
        queue(std::move(close));
    }

    // Keys that would answer a question of ours had it the keys. None quits, and none can be a
    // recording key unless the preferences made it one (the round leaves those out).
    static constexpr const char* elsewhereKeys[] = {
        "Return", "Escape", "space", "d",      "s",      "y",     "n",     "Tab",    "BackSpace", "Delete",
        "Down",   "x",      "1",     "ctrl+w", "ctrl+s", "alt+d", "alt+s", "ctrl+z", "ctrl+a",    "ctrl+v",
    };

    // Another program takes the keys its way and one to four chords are typed into it.
    void keysElsewhere(bool overPanels) {
        TourEvent event;
        event.action = TourAction::KeysElsewhere;
        event.keysTaken = everyWayKeysAreTaken[random_.below(int(std::size(everyWayKeysAreTaken)))];
        const int count = 1 + random_.below(4);
        for (int i = 0; i < count; ++i) {
            const char* chord = elsewhereKeys[random_.below(int(std::size(elsewhereKeys)))];
            const double hold = random_.secondsBetween(0.1, 0.4);
            event.typed.push_back(TypedChord{chord, keyPressWords(chord, hold)});
            event.words += (event.words.empty() ? "" : " sleep 0.1 ") + event.typed.back().words;
        }
        event.closeWhileAway = random_.oneIn(3);
        const std::string way = nameOf(event.keysTaken);
        event.what = "another program takes the keys (" + way + "), keys typed into it" +
                     (event.closeWhileAway ? ", another composition closed meanwhile" : "");
        event.reach = "keys typed into another program that took them (" + way + ")";
        event.overPanels = overPanels;
        queue(std::move(event));
    }

    void managerMove(TourAction action, TourTarget target, bool overPanels = false) {
        TourEvent event;
        event.action = action;
        event.target = target;
        event.overPanels = overPanels;
        event.what = action == TourAction::Minimize  ? "the window manager minimizes it"
                     : action == TourAction::Restore ? "the task bar restores it"
                                                     : "the window manager closes it";
        queue(std::move(event));
    }

    // The window manager's moves: a window of ours minimized and restored, or closed by its close
    // button; or a question brought up, then minimized with its window and restored, or closed.
    void windowManagerMoves() {
        static constexpr TourTarget minimizable[] = {TourTarget::Edit, TourTarget::Composition,
                                                     TourTarget::RecordWindow, TourTarget::Question,
                                                     TourTarget::Front};
        static constexpr TourTarget closable[] = {TourTarget::Composition, TourTarget::RecordWindow,
                                                  TourTarget::Question, TourTarget::Front};
        switch (random_.below(3)) {
        case 0: {
            managerMove(TourAction::Minimize, minimizable[random_.below(int(std::size(minimizable)))]);
            frontEvents(random_.below(3));
            return managerMove(TourAction::Restore, TourTarget::Minimized);
        }
        case 1:
            managerMove(TourAction::CloseByManager, closable[random_.below(int(std::size(closable)))]);
            return frontEvents(random_.below(3));
        default: {
            const bool panel = aQuestion();
            if (random_.oneIn(2)) {
                managerMove(TourAction::Minimize, TourTarget::Question, panel);
                frontEvents(random_.below(2));
                managerMove(TourAction::Restore, TourTarget::Minimized);
            } else {
                managerMove(TourAction::CloseByManager, TourTarget::Question, panel);
            }
            return frontEvents(random_.below(3));
        }
        }
    }

    // A close asked again while its question waits, which must bring the question forward: after
    // the question went with its minimized window, while a recording runs over it, after another
    // program had the keys, or at once.
    void closeAskedTwice() {
        closeQuestion();
        const int meanwhile = random_.below(4);
        if (meanwhile == 0) managerMove(TourAction::Minimize, TourTarget::Composition);
        if (meanwhile == 1) recordingByKey();
        if (meanwhile == 2) keysElsewhere(false);
        whileRecording_ = meanwhile == 1;
        managerMove(TourAction::CloseByManager, TourTarget::Composition);
        whileRecording_ = false;
        frontEvents(random_.below(3));
    }

    // A recording started by its key while a question of ours shows; the round stops it while the
    // question still does, now and then after events meanwhile.
    void recordingOverAQuestion() {
        const bool panel = aQuestion();
        recordingByKey(panel);
        whileRecording_ = true;
        switch (random_.below(5)) {
        case 0:
            frontEvents(1 + random_.below(2));
            break;
        case 1:
            keysElsewhere(false);
            break;
        case 2:
            managerMove(TourAction::Restore, TourTarget::Minimized);
            break;
        case 3:
            managerMove(TourAction::CloseByManager, TourTarget::Question);
            break;
        default:
            break;
        }
        whileRecording_ = false;
    }

    // A press of the program's recording key NAME, as its settings hold it.
    std::string hotKeyWords(const std::string& name) {
        return keyPressWords("{HOTKEY:" + name + "}", random_.secondsBetween(0.1, 0.4));
    }

    // A recording started by its key: the full screen's at once, the area's through the area
    // selection (Return records the area it shows), the window's through the window selection (a
    // double click on a window's picture records that window).
    void recordingByKey(bool overPanels = false) {
        const std::size_t first = pending_.size();
        switch (random_.below(3)) {
        case 0:
            add(TourTarget::Front, hotKeyWords("StartCaptureFullscreen") + " sleep 0.5",
                "the full screen's recording key", "a full-screen recording started by its key");
            break;
        case 1:
            add(TourTarget::Front, hotKeyWords("StartCaptureInFixedRect") + " sleep 1.0",
                "the area's recording key", "an area recording started by its key");
            add(TourTarget::Front, held("Return"), "the key Return: the area recorded");
            break;
        default: {
            const int x = 100 + random_.below(250);
            const int y = 80 + random_.below(250);
            add(TourTarget::Front, hotKeyWords("StartCaptureSingle") + " sleep 1.0",
                "the window's recording key", "a window recording started by its key");
            add(TourTarget::Front, atFraction(x, y) + " click --repeat 2 --delay 80 1",
                "a double click on a window's picture");
            break;
        }
        }
        pending_[first].overPanels = overPanels;
    }

    // Flicks from every part that starts a drag: a composition's, the record window's tiles, list
    // and settings popovers, and a sheet's or window's the keys open.
    void flicks() {
        const int count = 2 + random_.below(4);
        switch (random_.below(4)) {
        case 0:
        case 1: {
            const TourTarget target = someComposition();
            activate(target);
            for (int i = 0; i < count; ++i) {
                const RandomEvent flick = composition_.flick();
                add(target, flick.words, flick.reach, flick.reach);
            }
            return;
        }
        case 2:
            toRecordWindow();
            for (int i = 0; i < count; ++i)
                recordWindowFlick();
            return;
        default: {
            static constexpr const char* openers[] = {"ctrl+e", "ctrl+comma", "ctrl+alt+n", "ctrl+shift+r"};
            const TourTarget target = someComposition();
            activate(target);
            const char* opener = openers[random_.below(int(std::size(openers)))];
            add(target, held(opener) + " sleep 0.8", std::string("the key ") + opener);
            for (int i = 0; i < count; ++i)
                flickAt(TourTarget::Front, "a flick");
            return add(TourTarget::Front, held("Escape"), "the key Escape");
        }
        }
    }

    // A flick in the record window: from a tile, the list, or a settings button's popover.
    void recordWindowFlick() {
        const int column = random_.below(3);
        const int row = random_.below(2);
        switch (random_.below(4)) {
        case 0:
        case 1: {
            const std::string flick = RandomInput::flickWords(random_);
            return add(TourTarget::RecordWindow, at(places_.tileX[column], places_.tileY[row]) + " " + flick,
                       "a flick from the tile " + std::to_string(row * 3 + column + 1),
                       "a flick from a tile");
        }
        case 2: {
            const int x = 20 + random_.below(610);
            const int y = places_.listTop + random_.below(places_.listHeight);
            const std::string flick = RandomInput::flickWords(random_);
            return add(TourTarget::RecordWindow, at(x, y) + " " + flick, "a flick in the list",
                       "a flick from the Recordings list");
        }
        default: {
            const int button = random_.below(6);
            add(TourTarget::RecordWindow,
                at(places_.settingsX[button], places_.settingsY) + " click 1 sleep 0.6",
                "the settings button " + std::to_string(button + 1));
            flickAt(TourTarget::Front, "a flick");
            return add(TourTarget::Front, held("Escape"), "the key Escape");
        }
        }
    }

    // A flick from a place of the target, now and then a double-clicked one (a field's text
    // selected, which the flick then drags).
    void flickAt(TourTarget target, const std::string& reach) {
        const int x = random_.below(1000);
        const int y = random_.below(1000);
        const bool selected = random_.oneIn(4);
        std::string words = atFraction(x, y);
        if (selected) words += " click --repeat 2 --delay 60 1 sleep 0.2";
        const std::string flick = RandomInput::flickWords(random_);
        add(target, words + " " + flick, selected ? "a flick from a double-clicked place" : "a flick", reach);
    }

    SeededEvents random_;
    RandomInput composition_;
    // The additions' streams: swapped with the two above while an addition is drawn.
    SeededEvents additions_;
    RandomInput additionsComposition_;
    bool drawingAdditions_ = false;
    bool whileRecording_ = false;
    RecordWindowPlaces places_;
    std::deque<TourEvent> pending_;
    std::string visit_;
};

} // namespace vtl::test
