/*
 * Checks how stored key codes turn into the text shown for a key, and how they map to X11 key
 * codes and key symbols. The layouts are built from their names, so no X server is needed. Keys
 * with fixed names give the same text with or without a layout, while character keys are looked up
 * in the layout passed in. The X11 mappings take no layout at all.
 */
#include "platform/capture/KeyCodes.h"
#include "platform/capture/KeyboardLayout.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

std::shared_ptr<const KeyboardLayout> layoutNamed(const char* layout, const char* variant = "") {
    // The names are rules, model, layout, variant and options, in XKB's order.
    auto made = KeyboardLayout::fromNames({"evdev", "pc105", layout, variant, ""});
    EXPECT_TRUE(made) << made.error();
    // The check above doesn't end the test, so a failed build returns null and callers assert on
    // the pointer before using it.
    return made ? std::move(made).value() : nullptr;
}

TEST(KeyNames, FixedNamesAndTheLayoutsCharacters) {
    const auto us = layoutNamed("us");
    ASSERT_TRUE(us);
    struct Case {
        std::uint32_t keyCode;
        std::optional<std::string> text;
    };
    // An empty expectation means that the key has no text to show, which is different from an
    // empty string.
    const Case cases[] = {
        {36, "\u21A9"},
        {48, "\u21E5"},
        {49, "Space"},
        {51, "\u2190"},
        {52, "\u2305"},
        {53, "Escape"},
        {76, "\u2305"},
        {96, "F5"},
        {99, "F3"},
        {103, "F11"},
        {105, "F13"},
        {109, "F10"},
        {111, "F12"},
        {115, "\u2196"},
        {116, "\u21DE"},
        {117, "\u2326"},
        {118, "F4"},
        {119, "\u2198"},
        {120, "F2"},
        {121, "\u21DF"},
        {122, "F1"},
        {123, "\u21E0"},
        {124, "\u21E2"},
        {125, "\u21E3"},
        {126, "\u21E1"},
        // Through the layout, upper-cased.
        {0, "A"},
        {15, "R"},
        {3, "F"},
        {29, "0"},
        {27, "-"},
        {41, ";"},
        {50, "`"},
        {42, "\\"},
        // Unlisted codes among the function keys: keys without a character.
        {102, std::nullopt},
        {104, std::nullopt},
        {107, std::nullopt},
        // Modifiers and codes with no key.
        {56, std::nullopt},
        {63, std::nullopt},
        {200, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(NSStringFromKeyCode(c.keyCode, us.get()), c.text);
    }
}

TEST(KeyNames, OtherLayoutsAndDeadKeys) {
    const auto german = layoutNamed("de");
    const auto french = layoutNamed("fr");
    const auto international = layoutNamed("us", "intl");
    ASSERT_TRUE(german && french && international);
    EXPECT_EQ(NSStringFromKeyCode(16, german.get()), "Z"); // the Y key's place
    EXPECT_EQ(NSStringFromKeyCode(41, german.get()), "\u00D6");
    EXPECT_EQ(NSStringFromKeyCode(0, french.get()), "Q");
    // Dead keys give their spacing character.
    EXPECT_EQ(NSStringFromKeyCode(39, international.get()), "\u00B4");
    // The grave key is dead in this variant too, yet gives the same character as the plain US key.
    EXPECT_EQ(NSStringFromKeyCode(50, international.get()), "`");
    // Without a layout a character key has no text, but F1 keeps its fixed name.
    EXPECT_EQ(NSStringFromKeyCode(0, nullptr), std::nullopt);
    EXPECT_EQ(NSStringFromKeyCode(122, nullptr), "F1");
}

TEST(KeyNames, X11KeyCodesBothWays) {
    struct Case {
        std::uint32_t keyCode, x11KeyCode;
    };
    // A, R, Return, Escape, F1, Up on the evdev key codes X11 uses.
    const Case cases[] = {{0, 38}, {15, 27}, {36, 36}, {53, 9}, {122, 67}, {126, 111}};
    // X11 codes are the evdev codes plus 8: Escape is 1 and becomes 9, A is 30 and becomes 38.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(x11KeyCodeForKeyCode(c.keyCode), c.x11KeyCode);
        EXPECT_EQ(keyCodeForX11KeyCode(c.x11KeyCode), c.keyCode);
    }
    EXPECT_EQ(x11KeyCodeForKeyCode(63), std::nullopt);
    EXPECT_EQ(keyCodeForX11KeyCode(255), std::nullopt);
    EXPECT_EQ(keyCodeForKeySymbol(0x74), 17u); // t
    EXPECT_TRUE(isFunctionKeyCode(122));
    EXPECT_FALSE(isFunctionKeyCode(15));
}

} // namespace
} // namespace vtl
