/*
 * Translates Qt key events into stored key codes and into two separate modifier encodings.
 * keyCodeFromEvent() tries the native code first, then the high function keys, then Qt's key by
 * way of an X11 symbol, and gives nothing when none of them knows the key. The remaining functions
 * are plain mappings without state.
 */
#include "app/views/HotKeyInput.h"

#include "platform/capture/KeyCodes.h"

namespace vtl {

namespace {

// The X11 key symbol of Qt's key, for platforms that give no native key code.
std::optional<std::uint32_t> keySymbolOfQtKey(int key) {
    // Qt numbers letters by their capitals, while the symbol wanted is the small letter: Key_C,
    // 0x43, becomes 0x63. This has to precede the next test, which would let the capital through.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint32_t>(key - Qt::Key_A + 'a');
    // Printable ASCII has the same value in both numberings.
    if (key >= 0x20 && key < 0x7f) return static_cast<std::uint32_t>(key);
    // Both numberings run without gaps here, so F5 gives 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20)
        return static_cast<std::uint32_t>(0xffbe + (key - Qt::Key_F1));
    static const std::pair<int, std::uint32_t> special[] = {
        {Qt::Key_Escape, 0xff1b},   {Qt::Key_Return, 0xff0d},    {Qt::Key_Enter, 0xff8d},
        {Qt::Key_Tab, 0xff09},      {Qt::Key_Backspace, 0xff08}, {Qt::Key_Delete, 0xffff},
        {Qt::Key_Home, 0xff50},     {Qt::Key_End, 0xff57},       {Qt::Key_PageUp, 0xff55},
        {Qt::Key_PageDown, 0xff56}, {Qt::Key_Left, 0xff51},      {Qt::Key_Up, 0xff52},
        {Qt::Key_Right, 0xff53},    {Qt::Key_Down, 0xff54},
    };
    for (const auto& [qtKey, symbol] : special)
        if (qtKey == key) return symbol;
    return std::nullopt;
}

// Function keys past F13 have no X11 symbol in the table: their codes directly.
std::optional<std::uint32_t> highFunctionKeyCode(int key) {
    static const std::pair<int, std::uint32_t> codes[] = {
        {Qt::Key_F14, 107}, {Qt::Key_F15, 113}, {Qt::Key_F16, 106}, {Qt::Key_F17, 64},
        {Qt::Key_F18, 79},  {Qt::Key_F19, 80},  {Qt::Key_F20, 90}};
    for (const auto& [qtKey, code] : codes)
        if (qtKey == key) return code;
    return std::nullopt;
}

} // namespace

std::optional<std::uint32_t> keyCodeFromEvent(const QKeyEvent& event) {
    // Zero means that Qt has no native code. A code the table does not know falls through to Qt's
    // key.
    if (event.nativeScanCode() != 0)
        if (auto code = keyCodeForX11KeyCode(event.nativeScanCode())) return code;
    // Must come before the symbol lookup, which also yields a symbol for F14 to F20 and whose
    // answer is final.
    if (auto code = highFunctionKeyCode(event.key())) return code;
    if (auto symbol = keySymbolOfQtKey(event.key())) return keyCodeForKeySymbol(*symbol);
    return std::nullopt;
}

bool isModifierKeyEvent(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

std::uint32_t modifiersFromEvent(Qt::KeyboardModifiers modifiers) {
    std::uint32_t mask = 0;
    if (modifiers & Qt::ShiftModifier) mask |= shiftKeyMask;
    if (modifiers & Qt::ControlModifier) mask |= controlKeyMask;
    if (modifiers & Qt::AltModifier) mask |= optionKeyMask;
    if (modifiers & Qt::MetaModifier) mask |= commandKeyMask;
    return mask;
}

// Uses the event flag bits, not the stored masks of modifiersFromEvent(), so the two results must
// not be mixed. Shift with Ctrl gives 0x20000 + 0x40000 = 0x60000.
std::uint64_t eventModifierFlags(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= eventShiftFlag;
    if (modifiers & Qt::ControlModifier) flags |= eventControlFlag;
    if (modifiers & Qt::AltModifier) flags |= eventOptionFlag;
    if (modifiers & Qt::MetaModifier) flags |= eventCommandFlag;
    return flags;
}

} // namespace vtl
