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

namespace detail {

// `words` with a `type` command told where its text ends (it would type whatever follows), so
// more commands can follow it; `type` runs to the end of the words when it is there at all.
inline std::string typeEndsAt(const std::string& words, const std::string& terminator) {
    bool quoted = false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        if (words[at] == '\'') quoted = !quoted;
        if (quoted || (at > 0 && words[at - 1] != ' ') || words.compare(at, 5, "type ") != 0) continue;
        return words.substr(0, at + 5) + "--terminator " + terminator + " " + words.substr(at + 5) + " " +
               terminator;
    }
    return words;
}

} // namespace detail

// Ends with a question the server must answer (the screen's size), so xdotool exits only once the
// server has carried out everything it sent: a client that hangs up right after its last request
// may lose it, the server seeing the hang-up before it reads the request (a release lost so leaves
// the button held and the click undone, on a loaded machine). The question is about the root
// alone: one about the window under the pointer fails when that window goes meanwhile.
inline bool runXdotool(const std::string& arguments) {
    const std::string words = detail::typeEndsAt(arguments, "end-of-typing");
    return std::system(("xdotool " + words + " getdisplaygeometry >/dev/null 2>&1").c_str()) == 0;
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
