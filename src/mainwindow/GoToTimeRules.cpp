/*
 * Converts between a time in seconds and three two-digit text fields, and steers the focus between
 * them. An edit yields the corrected text and whether the field is complete, the next-field rule
 * names where the focus goes, and the Tab rule absorbs the key typed right after that move.
 */
#include "mainwindow/GoToTimeRules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vtl {

namespace {

std::string twoDigits(long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld", value);
    return text;
}

// The leading whole number of the text, as a field's integer value reads it.
long long fieldValue(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

// For example, 3725.9 is floored to 3725 and gives "01", "02", "05". Hours wrap as well: 100 hours
// show as "40".
std::array<std::string, 3> goToTimeFieldTexts(double seconds) {
    // NaN, infinities and negative times all show as zero.
    const double whole = std::isfinite(seconds) && seconds > 0 ? std::floor(seconds) : 0;
    // Keeps the cast within the range of long long, as converting a larger double is undefined.
    const long long total = whole > 9e15 ? 0 : static_cast<long long>(whole);
    return {twoDigits(total / 3600 % 60), twoDigits(total / 60 % 60), twoDigits(total % 60)};
}

GoToTimeFieldEdit goToTimeFieldEdited(const std::string& text) {
    // "75" becomes "59" and is complete, while "5" stays as typed and waits for a second digit.
    if (fieldValue(text) >= 60) return GoToTimeFieldEdit{"59", true};
    return GoToTimeFieldEdit{text, text.size() == 2};
}

bool goToTimeNextField(GoToTimeField field, GoToTimeField& next) {
    switch (field) {
    case GoToTimeField::Hours:
        next = GoToTimeField::Minutes;
        return true;
    case GoToTimeField::Minutes:
        next = GoToTimeField::Seconds;
        return true;
    case GoToTimeField::Seconds:
        break;
    }
    return false;
}

bool goToTimeKeyIsTaken(GoToTimeKey key, bool& focusMovedByItself) {
    // Read the flag before clearing it; the other order would never take a Tab.
    const bool taken = focusMovedByItself && key == GoToTimeKey::Tab;
    focusMovedByItself = false;
    return taken;
}

double goToTimeSeconds(const std::string& hours, const std::string& minutes, const std::string& seconds) {
    return double(fieldValue(hours)) * 3600 + double(fieldValue(minutes)) * 60 + double(fieldValue(seconds));
}

} // namespace vtl
