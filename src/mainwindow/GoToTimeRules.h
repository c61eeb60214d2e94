#pragma once
// The go-to-time popover's rules: how a time fills its hours, minutes and seconds fields, when a
// field is complete (the focus then moves on), what a Tab right after such a move does, and the
// time the fields name. Qt-free.

#include <array>
#include <string>

namespace vtl {

enum class GoToTimeField { Hours, Minutes, Seconds };

// "%02d" each: whole hours, minutes and seconds, each modulo 60.
std::array<std::string, 3> goToTimeFieldTexts(double seconds);

struct GoToTimeFieldEdit {
    // What the field shows now ("59" for 60 and more).
    std::string text;
    // Complete fields hand the focus on.
    bool complete = false;
};
GoToTimeFieldEdit goToTimeFieldEdited(const std::string& text);

// The field that takes the focus after a complete one; Seconds hands it to none (false).
bool goToTimeNextField(GoToTimeField field, GoToTimeField& next);

// A key typed in the popover, as the focus rules tell keys apart.
enum class GoToTimeKey { Tab, Backtab, Other };
// Whether the key is taken without moving the focus. `focusMovedByItself` says that a complete
// field has just handed the focus on and no key came since; every key clears it. A user who types
// two digits and a Tab means one move, not two: that Tab stays where the focus went.
bool goToTimeKeyIsTaken(GoToTimeKey key, bool& focusMovedByItself);

// Hours × 3600 + minutes × 60 + seconds, each the field's whole number (0 when it holds none).
double goToTimeSeconds(const std::string& hours, const std::string& minutes, const std::string& seconds);

} // namespace vtl
