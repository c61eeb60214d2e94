#pragma once
// Seeded random input for the whole composition window, as a person gives it: clicks, double and
// right clicks, drags (on the timeline mostly along a row, on the canvas, over the inspector's
// sliders, now and then with Shift, Ctrl or Alt held), the wheel, keys held 0.1 to 0.5 s, a few
// words typed, the menus opened from the keyboard, and another program's clipboard holding text, an
// image, nothing at all, or owned by one that quits after its first answer. Some events are drawn
// for their timing: keys and clicks within milliseconds of Ctrl+S (a field taking the keys first,
// now and then), of a paste and of the OK that makes a snippet from a clip, while the window holds
// its input for that work; keys while a menu opens or closes; a button pressed in one place and
// released in another after a while, or held while a popover opens; two clicks on different places
// within the double-click time. Flicks (a press, a move of hundreds of pixels in one motion event
// and the release) come from every part that starts a drag: clips, their edges, the ruler, the
// canvas, the inspector's sliders and fields, and the items of the library's popovers. A seed
// gives the same events on every machine; each event is one line of the round's log, which is how
// a failing round is read and replayed. Header-only.

#include "support/ProgramProbes.h"
#include "support/Xdotool.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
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
    bool oneIn(int n) { return below(n) == 0; }
    // A whole number of milliseconds between `low` and `high` seconds.
    double secondsBetween(double low, double high) {
        const int span = int((high - low) * 1000);
        return low + below(span + 1) / 1000.0;
    }

private:
    std::uint64_t state_;
};

// xdotool's sleep of `seconds`, to the millisecond, without the locale's decimal separator.
inline std::string sleepWords(double seconds) {
    const long milliseconds = std::max(0L, std::lround(seconds * 1000));
    return "sleep " + std::to_string(milliseconds / 1000) + "." +
           std::to_string(1000 + milliseconds % 1000).substr(1);
}

// Two chords as a quick hand presses them: the second goes down `gapSeconds` after the first, the
// first's own key released just before, the modifiers both name held throughout; the second is
// held `holdSeconds`. A key within milliseconds of another is what work that starts on the first
// (a save, a menu) meets while it begins.
inline std::string quickChordsWords(const std::string& first, const std::string& second, double gapSeconds,
                                    double holdSeconds) {
    const auto partsOf = [](const std::string& chord) {
        std::vector<std::string> parts;
        std::istringstream names(chord);
        for (std::string name; std::getline(names, name, '+');)
            parts.push_back(name);
        return parts;
    };
    const std::vector<std::string> one = partsOf(first), two = partsOf(second);
    if (one.empty() || two.empty()) return {};
    const std::vector<std::string> oneModifiers(one.begin(), one.end() - 1);
    const std::vector<std::string> twoModifiers(two.begin(), two.end() - 1);
    const auto contains = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    std::string words = "keydown";
    for (const std::string& part : one)
        words += " " + part;
    words += " " + sleepWords(gapSeconds) + " keyup " + one.back();
    for (auto m = oneModifiers.rbegin(); m != oneModifiers.rend(); ++m)
        if (!contains(twoModifiers, *m)) words += " keyup " + *m;
    words += " keydown";
    for (const std::string& m : twoModifiers)
        if (!contains(oneModifiers, m)) words += " " + m;
    words += " " + two.back() + " " + sleepWords(holdSeconds) + " keyup " + two.back();
    for (auto m = twoModifiers.rbegin(); m != twoModifiers.rend(); ++m)
        words += " keyup " + *m;
    return words;
}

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
    // The first clip's top bar as the window opened (the round's composition starts with its
    // recording there), whose menu makes a snippet.
    QRect firstClip{4, 830, 236, 12};
    // The timeline's ruler, where the playhead is taken.
    QRect ruler{30, 800, 1000, 14};
    // The inspector's first sliders and fields (position, scaling, rotation and opacity).
    QRect inspectorSliders{1185, 192, 115, 145};
    QRect inspectorFields{1150, 90, 235, 245};
    // The toolbar's buttons that open the library's popovers (snippets, movies, pictures, video
    // effects, audio effects, animations), and where those popovers show their items.
    int libraryButtonsY = 34;
    int libraryButtonsX[6] = {19, 53, 87, 564, 597, 631};
    QRect libraryItems{40, 80, 740, 420};
};

// What one event does.
enum class RandomEventKind { Xdotool, ClipboardText, ClipboardImage, ClipboardEmpty, ClipboardVanishing };

struct RandomEvent {
    RandomEventKind kind = RandomEventKind::Xdotool;
    // xdotool's words, or the text the clipboard holds.
    std::string words;
    // What a round reaches with it, for an event drawn for its timing or a flick; empty for the
    // others.
    std::string reach;
    // Drawn besides the seed's other events (a flick), which keep their order.
    bool besides = false;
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

// Keys pressed within milliseconds of work that begins on a key (a save, a paste, a snippet's OK):
// the editing keys and items that act on a field, the canvas or the timeline, and a few more. None
// closes, quits, opens a file panel, exports or records.
inline constexpr const char* quickFollowKeys[] = {
    "ctrl+a", "ctrl+c", "ctrl+z", "ctrl+v", "ctrl+x", "ctrl+shift+z", "Delete", "BackSpace", "Return",
    "Escape", "Tab",    "Left",   "space",  "ctrl+s", "alt+e",        "5",      "ctrl+a",    "ctrl+z",
};

class RandomInput {
public:
    RandomInput(std::uint64_t seed, std::string window, WindowAreas areas = {})
        : random_(seed)
        , additions_(seed ^ 0x6a09e667f3bcc909ULL)
        , window_(std::move(window))
        , areas_(areas) {}

    RandomEvent next() {
        // Flicks come between the other events, from a stream of their own: the events a seed drew
        // before there were flicks keep their order.
        if (held_) {
            RandomEvent event = std::move(*held_);
            held_.reset();
            return event;
        }
        RandomEvent event = drawn();
        if (!additions_.oneIn(12)) return event;
        held_ = std::move(event);
        std::swap(random_, additions_);
        RandomEvent flickEvent = flick();
        std::swap(random_, additions_);
        flickEvent.besides = true;
        return flickEvent;
    }

    // A flick from a part of the window that starts a drag: pressed, moved hundreds of pixels in
    // one motion event, let go. A drag that starts on that one move meets the release at once.
    RandomEvent flick() {
        const int from = random_.below(100);
        std::string words;
        std::string reach;
        if (from < 20) {
            // A clip's middle or one of its edges, which trim it.
            const QRect& clip = areas_.firstClip;
            const int part = random_.below(3);
            const int x = part == 0 ? clip.left() + 2 : part == 1 ? clip.right() - 2 : in(clip).x();
            words = moveTo(QPoint(x, clip.center().y() + 10 * random_.below(3)));
            reach = "a flick from a clip";
        } else if (from < 30) {
            words = moveTo(in(areas_.timeline));
            reach = "a flick from the timeline";
        } else if (from < 38) {
            words = moveTo(in(areas_.ruler));
            reach = "a flick from the ruler";
        } else if (from < 55) {
            words = moveTo(in(areas_.canvas));
            reach = "a flick from the canvas";
        } else if (from < 68) {
            words = moveTo(in(areas_.inspectorSliders));
            reach = "a flick from a slider";
        } else if (from < 80) {
            // The field's text selected first: a flick from a selection drags the text.
            words = moveTo(in(areas_.inspectorFields)) + " click --repeat 2 --delay 60 1 sleep 0.2";
            reach = "a flick from a field's selected text";
        } else {
            // A library popover opened from the toolbar (the effects' only with a clip selected).
            const int button = random_.below(6);
            if (random_.oneIn(2)) words = moveTo(areas_.firstClip.center()) + " click 1 sleep 0.2 ";
            words += moveTo(QPoint(areas_.libraryButtonsX[button], areas_.libraryButtonsY)) +
                     " click 1 sleep 0.8 " + moveTo(in(areas_.libraryItems));
            reach = "a flick from a library popover's item";
        }
        words += " " + flickWords(random_);
        if (from >= 80) words += " sleep 0.3 " + keyPressWords("Escape");
        return RandomEvent{RandomEventKind::Xdotool, std::move(words), std::move(reach)};
    }

    // xdotool's words of a flick from where the pointer is: the press, held a moment or not at all,
    // one move of 200 to 900 pixels in one of eight directions, and the release, quick or after a
    // moment.
    static std::string flickWords(SeededEvents& random) {
        static constexpr int directions[8][2] = {{10, 0}, {-10, 0}, {0, 10}, {0, -10},
                                                 {7, 7},  {-7, 7},  {7, -7}, {-7, -7}};
        const double hold = random.oneIn(2) ? 0.0 : random.secondsBetween(0.0, 0.25);
        const int length = 200 + random.below(701);
        const int* direction = directions[random.below(8)];
        const double rest = random.oneIn(2) ? 0.0 : random.secondsBetween(0.0, 0.2);
        return "mousedown 1 " + sleepWords(hold) + " mousemove_relative -- " +
               std::to_string(direction[0] * length / 10) + " " + std::to_string(direction[1] * length / 10) +
               " " + sleepWords(rest) + " mouseup 1";
    }

private:
    RandomEvent drawn() {
        const int kind = random_.below(100);
        if (kind < 20) return xdotool(moveTo(somewhere()) + " click 1");
        if (kind < 24) return xdotool(moveTo(somewhere()) + " click --repeat 2 --delay 60 1");
        if (kind < 27) return xdotool(moveTo(somewhere()) + " click 3");
        if (kind < 48) return drag();
        if (kind < 51) return wheel();
        if (kind < 53) return xdotool(moveTo(somewhere()));
        if (kind < 73) return heldKey(randomKeys[random_.below(int(std::size(randomKeys)))]);
        if (kind < 77) return xdotool("type --delay 40 '" + std::string(word()) + "'");
        if (kind < 83) return menu();
        if (kind < 90) return clipboard();
        return timed();
    }

    RandomEvent xdotool(std::string words) { return RandomEvent{RandomEventKind::Xdotool, std::move(words)}; }

    std::string moveTo(QPoint at) { return pointerTo(window_, at) + " sleep 0.03"; }

    static std::string pointerTo(const std::string& window, QPoint at) {
        return "mousemove --window " + window + " " + std::to_string(at.x()) + " " + std::to_string(at.y());
    }

    QPoint in(const QRect& area) {
        const int x = area.x() + random_.below(area.width());
        return QPoint(x, area.y() + random_.below(area.height()));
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
        return keyPressWords(chord, random_.secondsBetween(0.1, 0.5));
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

    // An event drawn for its timing. Each draw is taken into a name of its own before it is used:
    // the order in which the parts of one expression are worked out is the compiler's choice.
    RandomEvent timed() {
        switch (random_.below(9)) {
        case 0:
        case 1:
            return keysDuringSave();
        case 2:
            return keysDuringPaste();
        case 3:
            return snippetMaking();
        case 4:
            return keysWhileAMenuOpensOrCloses();
        case 5:
            return pressHereReleaseThere();
        case 6:
            return pressWhileAPopoverOpens();
        default:
            return clicksOnTwoPlaces();
        }
    }

    static RandomEvent timedEvent(std::string words, std::string reach) {
        return RandomEvent{RandomEventKind::Xdotool, std::move(words), std::move(reach)};
    }

    const char* quickKey() { return quickFollowKeys[random_.below(int(std::size(quickFollowKeys)))]; }

    // `chord`, then another key 3 to 80 ms after it went down, held as a person holds it; now and
    // then a click and a third key right after.
    std::string quicklyAfter(const std::string& chord) {
        const char* next = quickKey();
        const double gap = random_.secondsBetween(0.003, 0.08);
        const double hold = random_.secondsBetween(0.1, 0.5);
        std::string words = quickChordsWords(chord, next, gap, hold);
        if (random_.oneIn(3)) words += " " + pointerTo(window_, somewhere()) + " click 1";
        if (random_.oneIn(3)) {
            const double pause = random_.secondsBetween(0.01, 0.1);
            words += " " + sleepWords(pause) + " " + holdWords(quickKey());
        }
        return words;
    }

    // What takes the keys before the work begins: a field of the inspector (now and then with a
    // digit typed into it), the timeline, or whatever had them.
    std::string focusFirst() {
        switch (random_.below(3)) {
        case 0: {
            std::string words = moveTo(in(areas_.inspector)) + " click 1 sleep 0.2 ";
            // Pressed rather than typed: xdotool's type takes every word after it as text.
            if (random_.oneIn(2)) words += holdWords(std::to_string(random_.below(10))) + " sleep 0.1 ";
            return words;
        }
        case 1:
            return moveTo(in(areas_.timeline)) + " click 1 sleep 0.2 ";
        default:
            return {};
        }
    }

    // Ctrl+S and keys while the save holds the window's input.
    RandomEvent keysDuringSave() {
        const std::string focus = focusFirst();
        return timedEvent(focus + quicklyAfter("ctrl+s"), "keys and clicks during a save");
    }

    // A paste (of clips another composition copied, whose media it copies) and keys meanwhile,
    // now and then after a copy here.
    RandomEvent keysDuringPaste() {
        std::string words = focusFirst();
        if (random_.oneIn(3)) words += holdWords("ctrl+c") + " sleep 0.1 ";
        return timedEvent(words + quicklyAfter("ctrl+v"), "keys and clicks during a paste");
    }

    // The first clip's menu, its sixth item (a recording's "make a snippet"), the name sheet's OK
    // and keys while the snippet's media are copied.
    RandomEvent snippetMaking() {
        const QPoint clip = in(areas_.firstClip);
        std::string words = moveTo(clip) + " click 1 sleep 0.2 click 3 sleep 0.4";
        for (int step = 0; step < 6; ++step)
            words += " " + keyPressWords("Down") + " sleep 0.05";
        words += " sleep 0.1 " + holdWords("Return") + " sleep 0.8 " + quicklyAfter("Return");
        return timedEvent(words, "keys and clicks during a snippet's making");
    }

    // A menu opened from the keyboard (or a clip's menu by a right click) and a key within
    // milliseconds of its opening, or a key within milliseconds of the one that closes it.
    RandomEvent keysWhileAMenuOpensOrCloses() {
        const RandomMenu& chosen = randomMenus[random_.below(int(std::size(randomMenus)))];
        static constexpr const char* whileOpening[] = {"Down", "Up",     "Escape", "Right",
                                                       "Left", "ctrl+z", "Delete", "Return"};
        const int kind = random_.below(3);
        std::string words;
        if (kind == 0) {
            // Return is for the menus whose items stay in the window.
            const char* next = whileOpening[random_.below(chosen.choosable ? 8 : 7)];
            const double gap = random_.secondsBetween(0.003, 0.08);
            const double hold = random_.secondsBetween(0.1, 0.5);
            words = quickChordsWords(chosen.key, next, gap, hold);
        } else if (kind == 1) {
            const int steps = random_.below(4);
            words = holdWords(chosen.key) + " sleep 0.3";
            for (int i = 0; i < steps; ++i)
                words += " " + keyPressWords("Down") + " sleep 0.05";
            const bool choose = chosen.choosable && random_.oneIn(2);
            words += " " + quicklyAfter(choose ? "Return" : "Escape");
        } else {
            const QPoint at = in(random_.oneIn(2) ? areas_.timeline : areas_.canvas);
            const char* next = whileOpening[random_.below(7)];
            const double gap = random_.secondsBetween(0.0, 0.08);
            words = moveTo(at) + " click 3 " + sleepWords(gap) + " " + holdWords(next);
        }
        return timedEvent(words + " sleep 0.3 " + keyPressWords("Escape"),
                          "keys while a menu opens or closes");
    }

    // The first button pressed in one place, held a while and let go in another.
    RandomEvent pressHereReleaseThere() {
        const QPoint from = somewhere();
        const QPoint to = somewhere();
        const double held = random_.secondsBetween(0.2, 1.5);
        const int steps = 1 + random_.below(3);
        const double rest = random_.secondsBetween(0.05, 0.8);
        std::string words = moveTo(from) + " mousedown 1 " + sleepWords(held);
        for (int step = 1; step <= steps; ++step)
            words += " " + moveTo(from + (to - from) * step / steps);
        return timedEvent(words + " " + sleepWords(rest) + " mouseup 1",
                          "a press in one place let go in another");
    }

    // A click that opens a popover (the toolbar's) and, before it shows, the button pressed
    // elsewhere and held; then Escape or a click elsewhere.
    RandomEvent pressWhileAPopoverOpens() {
        const QPoint opener = in(areas_.toolbar);
        const double delay = random_.secondsBetween(0.0, 0.25);
        const QPoint elsewhere = somewhere();
        const double held = random_.secondsBetween(0.3, 1.5);
        const bool click = random_.oneIn(2);
        const QPoint after = somewhere();
        std::string words = moveTo(opener) + " click 1 " + sleepWords(delay) + " " +
                            pointerTo(window_, elsewhere) + " mousedown 1 " + sleepWords(held) +
                            " mouseup 1 sleep 0.3 ";
        words += click ? moveTo(after) + " click 1" : keyPressWords("Escape");
        return timedEvent(words, "a press held while a popover opens");
    }

    // Two clicks on different places within the double-click time.
    RandomEvent clicksOnTwoPlaces() {
        const QPoint first = somewhere();
        const QPoint second = somewhere();
        const double gap = random_.secondsBetween(0.03, 0.35);
        return timedEvent(moveTo(first) + " click 1 " + sleepWords(gap) + " " + pointerTo(window_, second) +
                              " click 1",
                          "two clicks on different places within the double-click time");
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
    // What the events draw besides the kinds above, and the event a flick came before.
    SeededEvents additions_;
    std::optional<RandomEvent> held_;
    std::string window_;
    WindowAreas areas_;
};

} // namespace vtl::test
