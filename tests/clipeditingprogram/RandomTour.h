#pragma once
// Seeded random input across the whole program, as a person moves through it: a round is a string
// of visits, each a move to a window (activating it, Ctrl+1, the Window menu, a shortcut that opens
// it, the tray icon) and then events there. The composition windows get the events of RandomInput;
// the record window its buttons, popovers, the Recordings list with each tile's click, double click
// and menu; exports start from both windows; the preferences, the snippet browser, the voice-over
// sheet, the area and window selections, and whatever dialog, sheet, alert or popover is in front
// get clicks, drags, keys and words. Events name the window they go to; the round finds it when it
// sends them, since only then is it known whether and where it is shown.
//
// Left out by design: quitting (Ctrl+Q, the menus' Quit, which are never chosen), closing the
// composition the round saves at its end, and recordings that run on (the round stops each one the
// events start). File panels are answered by the round, not by these events. Header-only.

#include "RandomInput.h"

#include <cstdint>
#include <deque>
#include <iterator>
#include <string>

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
    }
    return "";
}

enum class TourAction {
    // xdotool's words, in which "{W}" is the target's window, "{X:n}" and "{Y:n}" the screen's
    // coordinates n thousandths across and down the target.
    Xdotool,
    // The clipboard as RandomInput's events hold it.
    Clipboard,
    // The target (another composition) closed with Ctrl+W, once it has the keys; never "edit".
    CloseComposition,
};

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
};

inline constexpr const char* tourWords[] = {"Hello", "a", "Zeile 2", "1234",  "-5.5", "ééé",     "x y z",
                                            "a/b",   " ", "0",       "99999", "Név",  "clip.m4v"};

// Keys for dialogs, sheets, popovers and the record window.
inline constexpr const char* tourKeys[] = {
    "Return", "Escape", "Tab",       "shift+Tab", "space",  "Up",     "Down",      "Left",   "Right",
    "Home",   "End",    "Return",    "Escape",    "Tab",    "space",  "BackSpace", "Delete", "ctrl+a",
    "alt+s",  "alt+d",  "Page_Down", "ctrl+z",    "ctrl+c", "ctrl+v", "Return",    "Escape",
};

class RandomTour {
public:
    explicit RandomTour(std::uint64_t seed, RecordWindowPlaces places = {})
        : random_(seed)
        , composition_(seed ^ 0x5bd1e9955bd1e995ULL, "{W}")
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

    void add(TourTarget target, std::string words, std::string what) {
        TourEvent event;
        event.target = target;
        event.words = std::move(words);
        event.what = std::move(what);
        event.visit = visit_;
        pending_.push_back(std::move(event));
    }

    std::string held(const std::string& chord) {
        return keyPressWords(chord, random_.secondsBetween(0.1, 0.4));
    }
    std::string at(int x, int y) {
        return "mousemove --window {W} " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1";
    }
    // A point n thousandths across and down the target, on the screen.
    std::string atFraction(int x, int y) {
        return "mousemove {X:" + std::to_string(x) + "} {Y:" + std::to_string(y) + "} sleep 0.1";
    }
    std::string somewhereInTarget() { return atFraction(random_.below(1000), random_.below(1000)); }

    void activate(TourTarget target) { add(target, "windowactivate {W} sleep 0.3", "activate"); }

    // A composition's events, as RandomInput makes them for the window.
    void compositionEvents(TourTarget target, int count) {
        for (int i = 0; i < count; ++i) {
            RandomEvent event = composition_.next();
            if (event.kind == RandomEventKind::Xdotool) {
                add(target, event.words, "editing");
                continue;
            }
            TourEvent clipboard;
            clipboard.action = TourAction::Clipboard;
            clipboard.target = target;
            clipboard.clipboard = event;
            clipboard.what = "the clipboard";
            clipboard.visit = visit_;
            pending_.push_back(std::move(clipboard));
        }
    }

    // Whatever is in front: a dialog, sheet, alert or popover.
    void frontEvent() {
        const int kind = random_.below(100);
        if (kind < 28) return add(TourTarget::Front, somewhereInTarget() + " click 1", "a click");
        if (kind < 32)
            return add(TourTarget::Front, somewhereInTarget() + " click --repeat 2 --delay 60 1",
                       "a double click");
        if (kind < 34) return add(TourTarget::Front, somewhereInTarget() + " click 3", "a right click");
        if (kind < 44) {
            const int x = random_.below(1000), y = random_.below(1000), to = random_.below(1000);
            std::string words = atFraction(x, y) + " mousedown 1";
            for (int step = 1; step <= 4; ++step)
                words += " " + atFraction(x + (to - x) * step / 4, y);
            return add(TourTarget::Front, words + " mouseup 1", "a drag");
        }
        if (kind < 47)
            return add(TourTarget::Front,
                       somewhereInTarget() + " click --repeat " + std::to_string(1 + random_.below(3)) +
                           " --delay 40 " + (random_.below(2) ? "4" : "5"),
                       "the wheel");
        if (kind < 88) {
            const char* key = tourKeys[random_.below(int(std::size(tourKeys)))];
            return add(TourTarget::Front, held(key), std::string("the key ") + key);
        }
        const char* word = tourWords[random_.below(int(std::size(tourWords)))];
        add(TourTarget::Front, "type --delay 40 '" + std::string(word) + "'", "typing");
    }
    void frontEvents(int count) {
        for (int i = 0; i < count; ++i)
            frontEvent();
    }

    // Events over the whole screen, where the area selection lies.
    void screenEvents(int count) {
        for (int i = 0; i < count; ++i) {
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
        const int kind = random_.below(100);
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
        if (kind < 86) {
            const char* key = tourKeys[random_.below(int(std::size(tourKeys)))];
            return add(TourTarget::RecordWindow, held(key), std::string("the key ") + key);
        }
        recordWindowMenu();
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
            close.visit = visit_;
            pending_.push_back(std::move(close));
            return frontEvents(random_.below(3));
        }
        case Visit::NewComposition:
            return add(TourTarget::Front, held("ctrl+n") + " sleep 0.5", "New Composition");
        case Visit::Front:
            return frontEvents(2 + random_.below(6));
        }
    }

    SeededEvents random_;
    RandomInput composition_;
    RecordWindowPlaces places_;
    std::deque<TourEvent> pending_;
    std::string visit_;
};

} // namespace vtl::test
