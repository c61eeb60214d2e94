#pragma once
// Key presses as the hot-key views read them: the stored key code of the key pressed (from the
// X11 key code, else from Qt's key where the platform gives none), and the modifier masks.

#include <QKeyEvent>
#include <cstdint>
#include <optional>

namespace vtl {

// Event flag bits of the modifiers (the setter view keeps these raw).
inline constexpr std::uint64_t eventShiftFlag = 1ull << 17;
inline constexpr std::uint64_t eventControlFlag = 1ull << 18;
inline constexpr std::uint64_t eventOptionFlag = 1ull << 19;
inline constexpr std::uint64_t eventCommandFlag = 1ull << 20;

std::optional<std::uint32_t> keyCodeFromEvent(const QKeyEvent& event);
// A press of a modifier key alone (or a lock key): no combination yet.
bool isModifierKeyEvent(const QKeyEvent& event);
// The stored modifier mask (Ctrl = control, Alt = option, Shift, Super = command); others dropped.
std::uint32_t modifiersFromEvent(Qt::KeyboardModifiers modifiers);
std::uint64_t eventModifierFlags(Qt::KeyboardModifiers modifiers);

} // namespace vtl
