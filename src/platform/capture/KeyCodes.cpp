/*
 * Translates stored key codes into display names, X11 key symbols and X11 key codes, and back, by
 * scanning small constant tables. Names and symbols come from one table and physical positions
 * from another, so a code can be known to one and not the other: 10 has a place but no symbol, 52
 * a symbol but no place. Hot-key registration takes the symbol and the X11 modifier bits from
 * here, while the text of a key on the current layout goes through the fixed names first and the
 * keyboard layout second. Nothing here changes after start-up except the layout cached behind the
 * one-argument lookup.
 */
#include "platform/capture/KeyCodes.h"

#include "platform/capture/KeyboardLayout.h"

#include <array>
#include <cstdio>

namespace vtl {

namespace {

// Codes are unique in the table but symbols are not: 52 and 76 both carry 0xff8d, so a search by
// symbol depends on the order of the rows.
struct KeyEntry {
    std::uint32_t keyCode;
    // Five punctuation keys are named by their shifted character while the symbol stays the
    // unshifted one: code 42 is "|" with 0x5c, the backslash.
    const char* name;
    std::uint32_t keySymbol;
};

// Key symbols are X11's (keysymdef): letters in lower case, as the key map lists them first.
constexpr KeyEntry keyTable[] = {
    {0, "A", 0x61},
    {1, "S", 0x73},
    {2, "D", 0x64},
    {3, "F", 0x66},
    {4, "H", 0x68},
    {5, "G", 0x67},
    {6, "Z", 0x7a},
    {7, "X", 0x78},
    {8, "C", 0x63},
    {9, "V", 0x76},
    {11, "B", 0x62},
    {12, "Q", 0x71},
    {13, "W", 0x77},
    {14, "E", 0x65},
    {15, "R", 0x72},
    {16, "Y", 0x79},
    {17, "T", 0x74},
    {18, "1", 0x31},
    {19, "2", 0x32},
    {20, "3", 0x33},
    {21, "4", 0x34},
    {22, "6", 0x36},
    {23, "5", 0x35},
    {24, "=", 0x3d},
    {25, "9", 0x39},
    {26, "7", 0x37},
    {27, "-", 0x2d},
    {28, "8", 0x38},
    {29, "0", 0x30},
    {30, "]", 0x5d},
    {31, "O", 0x6f},
    {32, "U", 0x75},
    {33, "[", 0x5b},
    {34, "I", 0x69},
    {35, "P", 0x70},
    {36, "Return", 0xff0d},
    {37, "L", 0x6c},
    {38, "J", 0x6a},
    {39, "'", 0x27},
    {40, "K", 0x6b},
    {41, ";", 0x3b},
    {42, "|", 0x5c},
    {43, "<", 0x2c},
    {44, "?", 0x2f},
    {45, "N", 0x6e},
    {46, "M", 0x6d},
    {47, ">", 0x2e},
    {48, "Tab", 0xff09},
    {49, "Space", 0x20},
    {50, "~", 0x60},
    {51, "Delete", 0xff08},
    {52, "Enter", 0xff8d},
    {53, "Escape", 0xff1b},
    {55, "Command", 0xffeb},
    {56, "Shift", 0xffe1},
    {57, "Caps Lock", 0xffe5},
    {58, "Option", 0xffe9},
    {59, "Control", 0xffe3},
    {65, "KP .", 0xffae},
    {67, "KP *", 0xffaa},
    {69, "KP +", 0xffab},
    {71, "KP Clear", 0xff7f},
    {75, "KP /", 0xffaf},
    {76, "Enter", 0xff8d},
    {78, "KP -", 0xffad},
    {81, "KP =", 0xffbd},
    {82, "KP 0", 0xffb0},
    {83, "KP 1", 0xffb1},
    {84, "KP 2", 0xffb2},
    {85, "KP 3", 0xffb3},
    {86, "KP 4", 0xffb4},
    {87, "KP 5", 0xffb5},
    {88, "KP 6", 0xffb6},
    {89, "KP 7", 0xffb7},
    {91, "KP 8", 0xffb8},
    {92, "KP 9", 0xffb9},
    {96, "F5", 0xffc2},
    {97, "F6", 0xffc3},
    {98, "F7", 0xffc4},
    {99, "F3", 0xffc0},
    {100, "F8", 0xffc5},
    {101, "F9", 0xffc6},
    {103, "F11", 0xffc8},
    {105, "F13", 0xffca},
    {109, "F10", 0xffc7},
    {111, "F12", 0xffc9},
    {115, "Home", 0xff50},
    {116, "Page Up", 0xff55},
    {117, "Forward Delete", 0xffff},
    {118, "F4", 0xffc1},
    {119, "End", 0xff57},
    {120, "F2", 0xffbf},
    {121, "Page Down", 0xff56},
    {122, "F1", 0xffbe},
    {123, "Left Arrow", 0xff51},
    {124, "Right Arrow", 0xff53},
    {125, "Down Arrow", 0xff54},
    {126, "Up Arrow", 0xff52},
};

// Where each stored code's key sits, as the kernel numbers keys (X11 adds 8).
struct KeyPlace {
    std::uint32_t keyCode;
    // Held without X11's offset; both lookups add the 8 themselves, so a new row must not include
    // it.
    std::uint32_t kernelCode;
};

// No kernel code appears twice, which lets the two X11 key code lookups undo each other; a
// duplicate would make the reverse one answer with the earlier row.
constexpr KeyPlace places[] = {
    {0, 30},   {1, 31},    {2, 32},    {3, 33},    {4, 35},    {5, 34},    {6, 44},    {7, 45},
    {8, 46},   {9, 47},    {10, 86},   {11, 48},   {12, 16},   {13, 17},   {14, 18},   {15, 19},
    {16, 21},  {17, 20},   {18, 2},    {19, 3},    {20, 4},    {21, 5},    {22, 7},    {23, 6},
    {24, 13},  {25, 10},   {26, 8},    {27, 12},   {28, 9},    {29, 11},   {30, 27},   {31, 24},
    {32, 22},  {33, 26},   {34, 23},   {35, 25},   {36, 28},   {37, 38},   {38, 36},   {39, 40},
    {40, 37},  {41, 39},   {42, 43},   {43, 51},   {44, 53},   {45, 49},   {46, 50},   {47, 52},
    {48, 15},  {49, 57},   {50, 41},   {51, 14},   {53, 1},    {54, 126},  {55, 125},  {56, 42},
    {57, 58},  {58, 56},   {59, 29},   {60, 54},   {61, 100},  {62, 97},   {64, 187},  {65, 83},
    {67, 55},  {69, 78},   {71, 69},   {72, 115},  {73, 114},  {74, 113},  {75, 98},   {76, 96},
    {78, 74},  {79, 188},  {80, 189},  {81, 117},  {82, 82},   {83, 79},   {84, 80},   {85, 81},
    {86, 75},  {87, 76},   {88, 77},   {89, 71},   {90, 190},  {91, 72},   {92, 73},   {93, 124},
    {94, 89},  {95, 121},  {96, 63},   {97, 64},   {98, 65},   {99, 61},   {100, 66},  {101, 67},
    {102, 94}, {103, 87},  {104, 92},  {105, 183}, {106, 186}, {107, 184}, {109, 68},  {110, 127},
    {111, 88}, {113, 185}, {114, 110}, {115, 102}, {116, 104}, {117, 111}, {118, 62},  {119, 107},
    {120, 60}, {121, 109}, {122, 59},  {123, 105}, {124, 106}, {125, 108}, {126, 103},
};

// Keys whose text never depends on the layout.
struct FixedName {
    std::uint32_t keyCode;
    const char* text;
};

// Searched before any layout, so these texts work even with none. Space has to be here because a
// layout would give a blank character for it.
constexpr FixedName fixedNames[] = {
    {36, "\u21A9"},  {48, "\u21E5"},  {49, "Space"},   {51, "\u2190"},  {52, "\u2305"},  {53, "Escape"},
    {76, "\u2305"},  {96, "F5"},      {97, "F6"},      {98, "F7"},      {99, "F3"},      {100, "F8"},
    {101, "F9"},     {103, "F11"},    {105, "F13"},    {109, "F10"},    {111, "F12"},    {115, "\u2196"},
    {116, "\u21DE"}, {117, "\u2326"}, {118, "F4"},     {119, "\u2198"}, {120, "F2"},     {121, "\u21DF"},
    {122, "F1"},     {123, "\u21E0"}, {124, "\u21E2"}, {125, "\u21E3"}, {126, "\u21E1"},
};

// In order from F1. The key table stops at F13 (105), so the last seven codes count as function
// keys yet have no key symbol.
constexpr std::uint32_t functionKeyCodes[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                              103, 111, 105, 107, 113, 106, 64, 79,  80,  90};

// Absence is a null pointer rather than a zero code, because 0 is a real key, A. The result points
// into the constant table and stays valid for the whole run.
const KeyEntry* entryFor(std::uint32_t keyCode) {
    for (const KeyEntry& entry : keyTable)
        if (entry.keyCode == keyCode) return &entry;
    return nullptr;
}

} // namespace

// A code outside the table still gets a text: 10 gives "a" and 113 gives "71".
std::string stringFromKeyCode(std::uint32_t keyCode) {
    if (const KeyEntry* entry = entryFor(keyCode)) return entry->name;
    // Enough for any 32-bit value: at most eight hexadecimal digits and the ending zero.
    char text[16];
    std::snprintf(text, sizeof text, "%x", keyCode);
    return text;
}

// The 0 returned for a number outside 0–9 is also the code of A, so a caller that must tell them
// apart checks the range first.
std::uint32_t keyCodeForDigit(int digit) {
    // Indexed by the digit. The codes do not run in step with the digits: 5 is 23 and 6 is 22.
    constexpr std::array<std::uint32_t, 10> codes = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    // Must come before the cast below, which would turn a negative digit into a huge index.
    if (digit < 0 || digit > 9) return 0;
    return codes[static_cast<std::size_t>(digit)];
}

// HotKey::registerHotKey stops with an error on nullopt, so a key needs a row in the key table
// before it can be grabbed.
std::optional<std::uint32_t> keySymbolForKeyCode(std::uint32_t keyCode) {
    if (const KeyEntry* entry = entryFor(keyCode)) return entry->keySymbol;
    return std::nullopt;
}

// Control with Command, 0x1100, becomes 4 | 64 = 68. The lock bits are never set here;
// HotKeyCenter::grab adds their variants itself.
std::uint16_t x11ModifiersForMask(std::uint32_t modifiers) {
    std::uint16_t x11 = 0;
    if (modifiers & shiftKeyMask) x11 |= 1;    // Shift
    if (modifiers & controlKeyMask) x11 |= 4;  // Control
    if (modifiers & optionKeyMask) x11 |= 8;   // Mod1
    if (modifiers & commandKeyMask) x11 |= 64; // Mod4
    return x11;
}

std::optional<std::string> NSStringFromKeyCode(std::uint32_t keyCode, const KeyboardLayout* layout) {
    for (const FixedName& fixed : fixedNames)
        if (fixed.keyCode == keyCode) return std::string(fixed.text);
    // The fixed names have been tried by now, so a missing layout only costs the keys whose text
    // depends on it.
    if (!layout) return std::nullopt;
    return layout->textForKeyCode(keyCode);
}

std::optional<std::string> NSStringFromKeyCode(std::uint32_t keyCode) {
    // Holding the shared pointer in a local keeps the layout alive while the raw pointer is in
    // use.
    const std::shared_ptr<const KeyboardLayout> layout = KeyboardLayout::current();
    return NSStringFromKeyCode(keyCode, layout.get());
}

// Code 0 sits at kernel code 30 and so gives 38. The position does not depend on which character
// the layout puts there.
std::optional<std::uint32_t> x11KeyCodeForKeyCode(std::uint32_t keyCode) {
    for (const KeyPlace& place : places)
        if (place.keyCode == keyCode) return place.kernelCode + 8;
    return std::nullopt;
}

// The 8 is added to the table's side instead of being subtracted from the argument, so an argument
// below 8 cannot wrap around and simply finds nothing.
std::optional<std::uint32_t> keyCodeForX11KeyCode(std::uint32_t x11KeyCode) {
    for (const KeyPlace& place : places)
        if (place.kernelCode + 8 == x11KeyCode) return place.keyCode;
    return std::nullopt;
}

// The first row wins, so 0xff8d gives 52 and not 76. Letters match only in lower case: 0x61 gives
// 0, while 0x41 gives nullopt.
std::optional<std::uint32_t> keyCodeForKeySymbol(std::uint32_t keySymbol) {
    for (const KeyEntry& entry : keyTable)
        if (entry.keySymbol == keySymbol) return entry.keyCode;
    return std::nullopt;
}

// Judged by the code alone, whether or not the key has a name or symbol in the key table.
bool isFunctionKeyCode(std::uint32_t keyCode) {
    for (std::uint32_t code : functionKeyCodes)
        if (code == keyCode) return true;
    return false;
}

// The order of the modifiers is fixed, so one combination has one spelling: 0x1800 with code 8 is
// "Ctrl+Alt+C". Mask bits other than these four leave no trace in the text. HotKey also uses it in
// its failure messages, so it must give a text for codes that cannot be registered.
std::string hotKeyText(std::uint32_t keyCode, std::uint32_t modifiers) {
    std::string text;
    // The names the keys carry on this desktop, not the stored masks' names.
    if (modifiers & controlKeyMask) text += "Ctrl+";
    if (modifiers & optionKeyMask) text += "Alt+";
    if (modifiers & shiftKeyMask) text += "Shift+";
    if (modifiers & commandKeyMask) text += "Super+";
    return text + stringFromKeyCode(keyCode);
}

} // namespace vtl
