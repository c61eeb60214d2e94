/*
 * Finds the character printed on a key by compiling the display's keyboard layout with xkbcommon
 * and reading the key's plain symbol from it. The layout names come from a property of the root
 * window, pass through the compiler into a keymap, and the finished layout is kept for the rest of
 * the process. A lookup turns the stored code into an X11 key code, takes the symbol at that
 * place, and converts it to upper-case UTF-8. Wherever the display gives no names, empty ones
 * stand in and xkbcommon's defaults apply.
 */
#include "platform/capture/KeyboardLayout.h"

#include "platform/capture/KeyCodes.h"
#include "platform/capture/XcbConnection.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <mutex>
#include <xkbcommon/xkbcommon.h>

namespace vtl {

namespace {

// The spacing form of each dead key: what the key shows when it is followed by a space.
struct DeadKey {
    xkb_keysym_t symbol;
    char32_t spacing;
};

// Looked up before the general symbol conversion; a dead key without a row here falls through to
// that conversion.
constexpr DeadKey deadKeys[] = {
    {XKB_KEY_dead_grave, U'`'},          {XKB_KEY_dead_acute, U'\u00B4'},
    {XKB_KEY_dead_circumflex, U'^'},     {XKB_KEY_dead_tilde, U'~'},
    {XKB_KEY_dead_macron, U'\u00AF'},    {XKB_KEY_dead_breve, U'\u02D8'},
    {XKB_KEY_dead_abovedot, U'\u02D9'},  {XKB_KEY_dead_diaeresis, U'\u00A8'},
    {XKB_KEY_dead_abovering, U'\u02DA'}, {XKB_KEY_dead_doubleacute, U'\u02DD'},
    {XKB_KEY_dead_caron, U'\u02C7'},     {XKB_KEY_dead_cedilla, U'\u00B8'},
    {XKB_KEY_dead_ogonek, U'\u02DB'},    {XKB_KEY_dead_iota, U'\u037A'},
};

// The length follows from the value's range alone, so the argument must be a real Unicode
// character. U+00B4 takes two bytes: 0xC0 | 2 and 0x80 | 0x34, which is C2 B4.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // The top four bits go in the lead byte and six in each following one: U+20AC becomes E2
        // 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Upper case independent of the program's locale.
char32_t upperCase(char32_t c) {
    // Made once, on first use, and kept for the life of the process. Where the system lacks this
    // locale the result is null and only a to z are raised below.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (unicode) return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode));
    return c >= U'a' && c <= U'z' ? c - 32 : c;
}

// The root window's XKB names ("rules", "model", "layout", "variant", "options", each ended by a
// zero byte); empty names where the display has none.
KeyboardLayoutNames displayLayoutNames() {
    KeyboardLayoutNames names;
    std::string error;
    // The connection serves this one query and its error text is dropped, since having no display
    // just means default names.
    auto connection = XcbConnection::open(nullptr, error);
    if (!connection) return names;
    xcb_connection_t* c = connection->get();
    const xcb_atom_t property = internAtom(c, "_XKB_RULES_NAMES", true);
    if (property == XCB_ATOM_NONE) return names;
    // The length counts four-byte units, so at most 4096 bytes are read.
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, connection->root(), property, XCB_ATOM_STRING, 0, 1024), nullptr));
    // A property that does not exist is answered with format 0, so this check covers it too.
    if (!reply || reply->format != 8) return names;
    const char* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    // Must keep the order in which the property lists its fields, as they are told apart by
    // position only.
    std::string* fields[] = {&names.rules, &names.model, &names.layout, &names.variant, &names.options};
    std::size_t field = 0;
    // An empty field still moves on to the next: "evdev", "pc105", "us", "", "" leaves variant and
    // options empty. The bound on field keeps a property with extra zero bytes from running past
    // the array.
    for (int i = 0; i < length && field < std::size(fields); ++i) {
        if (bytes[i] == '\0')
            ++field;
        else
            *fields[field] += bytes[i];
    }
    return names;
}

// xkbcommon reads a null name as "use the default". The pointer borrows from the string, which
// must outlive its use.
const char* orNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

// Members stay null until they are made, so a Keymap dropped halfway through fromNames releases
// just what it holds, in reverse order of creation.
struct KeyboardLayout::Keymap {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    ~Keymap() {
        if (state) xkb_state_unref(state);
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
    }
};

KeyboardLayout::KeyboardLayout(std::unique_ptr<Keymap> keymap)
    : keymap_(std::move(keymap)) {}

// Defined here because the header only declares Keymap, and deleting it needs the full type.
KeyboardLayout::~KeyboardLayout() = default;

Result<std::shared_ptr<const KeyboardLayout>> KeyboardLayout::fromNames(const KeyboardLayoutNames& names) {
    auto keymap = std::make_unique<Keymap>();
    keymap->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!keymap->context) return fail("The keyboard layouts cannot be read.");
    const xkb_rule_names rules{orNull(names.rules), orNull(names.model), orNull(names.layout),
                               orNull(names.variant), orNull(names.options)};
    keymap->keymap = xkb_keymap_new_from_names(keymap->context, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap->keymap) return fail("The keyboard layout \"" + names.layout + "\" cannot be compiled.");
    keymap->state = xkb_state_new(keymap->keymap);
    if (!keymap->state) return fail("The keyboard layout \"" + names.layout + "\" cannot be used.");
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<const KeyboardLayout>(new KeyboardLayout(std::move(keymap)));
}

// The lock is held while the layout is made, so callers arriving meanwhile wait and get the same
// one. A layout changed on the display later is not picked up.
std::shared_ptr<const KeyboardLayout> KeyboardLayout::current() {
    static std::mutex mutex;
    static std::shared_ptr<const KeyboardLayout> layout;
    static bool tried = false;
    std::lock_guard lock(mutex);
    if (!tried) {
        // Set before the attempt, so a failure is remembered as well and later calls return null
        // without trying again.
        tried = true;
        Result<std::shared_ptr<const KeyboardLayout>> made = fromNames(displayLayoutNames());
        if (made) layout = std::move(made).value();
    }
    return layout;
}

// Code 0 is key 38, which types "a" on a US layout and "q" on a French one, giving "A" or "Q".
std::optional<std::string> KeyboardLayout::textForKeyCode(std::uint32_t keyCode) const {
    const std::optional<std::uint32_t> x11 = x11KeyCodeForKeyCode(keyCode);
    if (!x11) return std::nullopt;
    // The key alone, in the first group: what the key is labelled with.
    const xkb_keysym_t* symbols = nullptr;
    // The symbols belong to the keymap and must not be freed. A key the layout leaves empty gives
    // a count of 0.
    const int count = xkb_keymap_key_get_syms_by_level(keymap_->keymap, *x11, 0, 0, &symbols);
    if (count < 1) return std::nullopt;
    const xkb_keysym_t symbol = symbols[0];
    for (const DeadKey& dead : deadKeys)
        if (dead.symbol == symbol) return utf8(dead.spacing);
    // Gives 0 for symbols that stand for no character, such as the arrows.
    const std::uint32_t character = xkb_keysym_to_utf32(symbol);
    // Control characters (Return, Tab, Escape and the like) are no text.
    if (character == 0 || character < 0x20 || character == 0x7f) return std::nullopt;
    return utf8(upperCase(character));
}

} // namespace vtl
