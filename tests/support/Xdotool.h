#pragma once
// Drives the test's X server as a user would, through the xdotool command: true when it succeeded.
// Keys are pressed as a person presses them: down, held a moment, up. xdotool's own `key` taps
// for a few milliseconds, which hides every fault of a grab or a popup that lasts while a key is
// held.

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace vtl::test {

inline bool runXdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// How long a key is held by default: well within a person's 0.1 to 0.5 s, short of the server's
// repeat delay.
inline constexpr double keyHoldSeconds = 0.15;
// A press of 0 s: xdotool's tap.
inline constexpr double keyTap = 0;

// xdotool's words that press the chords of `keys` ("ctrl+alt+s Return") one after the other,
// each as a person does: its keys down in the order written, held `holdSeconds`, released in the
// reverse order, then a moment before the next. Composes with other xdotool words.
inline std::string keyPressWords(const std::string& keys, double holdSeconds = keyHoldSeconds) {
    // Written without the locale's decimal separator, which xdotool would not read.
    const long milliseconds = std::lround(holdSeconds * 1000);
    const std::string thousandths = std::to_string(1000 + milliseconds % 1000).substr(1);
    const std::string seconds = std::to_string(milliseconds / 1000) + "." + thousandths;
    std::istringstream chords(keys);
    std::string words;
    for (std::string chord; chords >> chord;) {
        if (!words.empty()) words += " sleep 0.1 ";
        if (holdSeconds <= 0) {
            words += "key " + chord;
            continue;
        }
        std::vector<std::string> parts;
        std::istringstream names(chord);
        for (std::string name; std::getline(names, name, '+');)
            parts.push_back(name);
        words += "keydown";
        for (const std::string& part : parts)
            words += " " + part;
        words += " sleep " + seconds + " keyup";
        for (auto part = parts.rbegin(); part != parts.rend(); ++part)
            words += " " + *part;
    }
    return words;
}

// Presses the chords of `keys` as keyPressWords() says; whether xdotool did.
inline bool pressKeys(const std::string& keys, double holdSeconds = keyHoldSeconds) {
    return !keys.empty() && runXdotool(keyPressWords(keys, holdSeconds));
}

} // namespace vtl::test
