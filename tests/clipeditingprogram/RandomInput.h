#pragma once
// Seeded random input for the whole composition window, as a person gives it: clicks, double and
// right clicks, drags (on the timeline mostly along a row, on the canvas, over the inspector's
// sliders, now and then with Shift, Ctrl or Alt held), the wheel, keys held 0.1 to 1 s, a few words
// typed, the menus opened from the keyboard, and another program's clipboard holding text, an
// image, nothing at all, or owned by one that quits after its first answer. A seed gives the same
// events on every machine; each event is one line of the round's log, which is how a failing round
// is read and replayed. Header-only.

#include "support/ProgramProbes.h"
#include "support/Xdotool.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vtl::test {

// splitmix64: the same events for a seed on every machine and standard library.
class SeededEvents {
public:
    explicit SeededEvents(std::uint64_t seed)
        : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % std::uint64_t(n)); }
    // A whole number of milliseconds between `low` and `high` seconds.
    double secondsBetween(double low, double high) {
        const int span = int((high - low) * 1000);
        return low + below(span + 1) / 1000.0;
    }

private:
    std::uint64_t state_;
};

// Where the events go, in the window's coordinates: the window at 1400 × 1000 as the tests size
// it. The toolbar's right-hand buttons (voice over, export) and the record window's keys are left
// out, as are the keys that close, quit, open a file panel, export or record: they leave the
// window by design, and each round ends with its own save, close and quit.
struct WindowAreas {
    QRect toolbar{4, 24, 250, 20};
    QRect canvas{2, 54, 1114, 700};
    QRect transport{2, 764, 1106, 26};
    QRect timeline{2, 796, 1104, 200};
    QRect inspector{1122, 54, 274, 940};
};

// What one event does.
enum class RandomEventKind { Xdotool, ClipboardText, ClipboardImage, ClipboardEmpty, ClipboardVanishing };

struct RandomEvent {
    RandomEventKind kind = RandomEventKind::Xdotool;
    // xdotool's words, or the text the clipboard holds.
    std::string words;
};

// One line of a round's log.
inline std::string describe(const RandomEvent& event) {
    switch (event.kind) {
    case RandomEventKind::Xdotool:
        return "xdotool " + event.words;
    case RandomEventKind::ClipboardText:
        return "clipboard: text '" + event.words + "' from another program";
    case RandomEventKind::ClipboardImage:
        return "clipboard: a PNG image from another program";
    case RandomEventKind::ClipboardEmpty:
        return "clipboard: owned by nobody";
    case RandomEventKind::ClipboardVanishing:
        return "clipboard: text '" + event.words + "' from a program that quits after its first answer";
    }
    return {};
}

// Keys a user presses while editing, each held for a time the generator draws.
inline constexpr const char* randomKeys[] = {
    "ctrl+z",       "ctrl+shift+z", "Delete",     "BackSpace", "ctrl+x",       "ctrl+c",       "ctrl+v",
    "ctrl+a",       "ctrl+shift+a", "ctrl+alt+a", "ctrl+b",    "ctrl+k",       "ctrl+shift+k", "ctrl+alt+g",
    "ctrl+alt+z",   "ctrl+alt+m",   "ctrl+g",     "ctrl+f",    "ctrl+shift+e", "ctrl+shift+u", "ctrl+shift+n",
    "ctrl+shift+v", "ctrl+shift+p", "Escape",     "Left",      "Right",        "Up",           "Down",
    "Return",       "Tab",          "shift+Tab",  "space",     "alt+Left",     "ctrl+Right",   "shift+Up",
    "ctrl+alt+k",   "ctrl+s",       "Home",       "End",       "Escape",       "ctrl+z",       "ctrl+v",
};

// Menus opened with Alt and their letter; only those whose every item stays in the window may
// also have an item chosen with Return.
struct RandomMenu {
    const char* key;
    bool choosable;
};
inline constexpr RandomMenu randomMenus[] = {
    {"alt+e", true}, {"alt+c", true}, {"alt+w", false}, {"alt+v", false}, {"alt+f", false}, {"alt+h", false},
};

inline constexpr const char* randomWords[] = {"Hello", "a", "Zeile 2", "1234", "-5.5", "ééé", "x y z"};

class RandomInput {
public:
    RandomInput(std::uint64_t seed, std::string window, WindowAreas areas = {})
        : random_(seed)
        , window_(std::move(window))
        , areas_(areas) {}

    RandomEvent next() {
        const int kind = random_.below(100);
        if (kind < 22) return xdotool(moveTo(somewhere()) + " click 1");
        if (kind < 26) return xdotool(moveTo(somewhere()) + " click --repeat 2 --delay 60 1");
        if (kind < 29) return xdotool(moveTo(somewhere()) + " click 3");
        if (kind < 52) return drag();
        if (kind < 55) return wheel();
        if (kind < 57) return xdotool(moveTo(somewhere()));
        if (kind < 80) return heldKey(randomKeys[random_.below(int(std::size(randomKeys)))]);
        if (kind < 84) return xdotool("type --delay 40 '" + std::string(word()) + "'");
        if (kind < 91) return menu();
        return clipboard();
    }

private:
    RandomEvent xdotool(std::string words) { return RandomEvent{RandomEventKind::Xdotool, std::move(words)}; }

    std::string moveTo(QPoint at) { return pointerTo(window_, at) + " sleep 0.03"; }

    static std::string pointerTo(const std::string& window, QPoint at) {
        return "mousemove --window " + window + " " + std::to_string(at.x()) + " " + std::to_string(at.y());
    }

    QPoint in(const QRect& area) {
        return QPoint(area.x() + random_.below(area.width()), area.y() + random_.below(area.height()));
    }

    // Mostly the timeline and the canvas, where the editing is.
    const QRect& someArea() {
        const int area = random_.below(100);
        if (area < 40) return areas_.timeline;
        if (area < 70) return areas_.canvas;
        if (area < 88) return areas_.inspector;
        if (area < 95) return areas_.toolbar;
        return areas_.transport;
    }
    QPoint somewhere() { return in(someArea()); }

    const char* word() { return randomWords[random_.below(int(std::size(randomWords)))]; }

    std::string holdWords(const std::string& chord) {
        return keyPressWords(chord, random_.secondsBetween(0.1, 1.0));
    }

    RandomEvent heldKey(const char* chord) { return xdotool(holdWords(chord)); }

    // A press, four steps and a release, now and then with a key held throughout.
    RandomEvent drag() {
        const QRect& area = someArea();
        const int held = random_.below(8);
        const std::string modifier = held == 0 ? "shift" : held == 1 ? "ctrl" : held == 2 ? "alt" : "";
        const QPoint from = in(area);
        const QPoint to = in(area);
        // On the timeline and the inspector mostly along a row, where clips and sliders move.
        const bool alongRow = &area != &areas_.canvas && random_.below(3) != 0;
        const QPoint end(to.x(), alongRow ? from.y() : to.y());
        std::string words = moveTo(from) + (modifier.empty() ? "" : " keydown " + modifier) + " mousedown 1";
        for (int step = 1; step <= 4; ++step)
            words += " " + moveTo(from + (end - from) * step / 4);
        return xdotool(words + " mouseup 1" + (modifier.empty() ? "" : " keyup " + modifier));
    }

    // Notches of the wheel, with Ctrl now and then (zoom).
    RandomEvent wheel() {
        const bool zoom = random_.below(3) == 0;
        const std::string button = random_.below(2) == 0 ? "4" : "5";
        const std::string notches = std::to_string(1 + random_.below(4));
        return xdotool(moveTo(random_.below(2) == 0 ? in(areas_.timeline) : in(areas_.canvas)) +
                       (zoom ? " keydown ctrl" : "") + " click --repeat " + notches + " --delay 40 " +
                       button + (zoom ? " keyup ctrl" : ""));
    }

    // A menu opened from the keyboard, walked through, and left or (where that is safe) an item chosen.
    RandomEvent menu() {
        const RandomMenu& chosen = randomMenus[random_.below(int(std::size(randomMenus)))];
        std::string words = holdWords(chosen.key);
        const int steps = random_.below(8);
        bool sideways = false;
        for (int i = 0; i < steps; ++i) {
            const bool right = random_.below(4) == 0;
            sideways = sideways || right;
            words += " sleep 0.05 " + keyPressWords(right ? "Right" : "Down");
        }
        // Right may have left the menu for the next one (Quit, Close) or opened a submenu.
        const bool choose = chosen.choosable && random_.below(2) == 0 && !sideways;
        return xdotool(words + " sleep 0.1 " + keyPressWords(choose ? "Return" : "Escape"));
    }

    RandomEvent clipboard() {
        switch (random_.below(4)) {
        case 0:
            return RandomEvent{RandomEventKind::ClipboardText, word()};
        case 1:
            return RandomEvent{RandomEventKind::ClipboardImage, {}};
        case 2:
            return RandomEvent{RandomEventKind::ClipboardEmpty, {}};
        default:
            return RandomEvent{RandomEventKind::ClipboardVanishing, word()};
        }
    }

    SeededEvents random_;
    std::string window_;
    WindowAreas areas_;
};

} // namespace vtl::test
