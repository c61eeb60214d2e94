#pragma once
// Stored hot keys use the original's virtual key codes (US keyboard) and modifier masks; this one
// table gives each code its display name and its X11 key symbol, and maps the masks to X11's.

#include <cstdint>
#include <optional>
#include <string>

namespace vtl {

// The original's modifier masks as stored.
inline constexpr std::uint32_t commandKeyMask = 0x100;
inline constexpr std::uint32_t shiftKeyMask = 0x200;
inline constexpr std::uint32_t optionKeyMask = 0x800;
inline constexpr std::uint32_t controlKeyMask = 0x1000;

// The key's name ("C", "Return", "KP 7", "F5"); others: the code in lower-case hexadecimal.
std::string stringFromKeyCode(std::uint32_t keyCode);
// 0–9 to their key codes; anything else 0.
std::uint32_t keyCodeForDigit(int digit);
// The X11 key symbol of a stored key code; nullopt for codes without one.
std::optional<std::uint32_t> keySymbolForKeyCode(std::uint32_t keyCode);
// X11 modifier bits (Shift 1, Control 4, Mod1 8, Mod4 64) of a stored mask; other bits are dropped.
std::uint16_t x11ModifiersForMask(std::uint32_t modifiers);
// "Ctrl+Alt+C": the modifiers as this desktop names them, then the key's name.
std::string hotKeyText(std::uint32_t keyCode, std::uint32_t modifiers);

class KeyboardLayout;

// The display text of a key: the fixed names of the special keys (arrows, function keys, Return
// and the like), else what the layout's key types, upper-cased. nullopt when the layout types no
// character with the key (or there is no layout).
std::optional<std::string> NSStringFromKeyCode(std::uint32_t keyCode, const KeyboardLayout* layout);
// The same with the display's current layout.
std::optional<std::string> NSStringFromKeyCode(std::uint32_t keyCode);

// The X11 key code (the kernel's code + 8) of the key at a stored code's place; nullopt when the
// code names no key here.
std::optional<std::uint32_t> x11KeyCodeForKeyCode(std::uint32_t keyCode);
// The stored code of the key at an X11 key code's place.
std::optional<std::uint32_t> keyCodeForX11KeyCode(std::uint32_t x11KeyCode);
// The stored code of the key whose unshifted symbol this is on a US keyboard.
std::optional<std::uint32_t> keyCodeForKeySymbol(std::uint32_t keySymbol);
// Whether the code is one of the function keys F1 … F20.
bool isFunctionKeyCode(std::uint32_t keyCode);

} // namespace vtl
