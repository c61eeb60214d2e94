#pragma once
// A keyboard layout compiled from its XKB names, turning a stored key code into the character the
// key types without modifiers. Made by whoever needs key names (the hot-key texts); immutable once
// made, so one may be shared.

#include "platform/foundation/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vtl {

struct KeyboardLayoutNames {
    std::string rules, model, layout, variant, options;
};

class KeyboardLayout {
public:
    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    // Empty names take the system's defaults. Fails when the layout cannot be compiled.
    static Result<std::shared_ptr<const KeyboardLayout>> fromNames(const KeyboardLayoutNames& names);
    // The display's layout (its root window's XKB names, else the defaults); null when none can be
    // compiled. Made once per process.
    static std::shared_ptr<const KeyboardLayout> current();

    // The key's UTF-8 text, upper-cased; a dead key gives its spacing character. nullopt for a key
    // this layout does not type a character with, or a code without a key.
    std::optional<std::string> textForKeyCode(std::uint32_t keyCode) const;

    struct Keymap;

private:
    explicit KeyboardLayout(std::unique_ptr<Keymap> keymap);
    std::unique_ptr<Keymap> keymap_;
};

} // namespace vtl
