/*
 * Checks how hot key combinations are loaded from user defaults, changed, stored, reset, matched
 * against new ones, run and turned into text. A combination is a key code with a modifier mask,
 * saved under two keys built from the hot key's name. AppHotKeys reads these when it is
 * constructed, so a stored value must be in place before then to take effect. The tests work on a
 * defaults file in a temporary folder of their own and remove it afterwards.
 */
#include "app/AppHotKeys.h"

#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

using namespace vtl;

namespace {

TEST(AppHotKeysStorage, StoredCombinationOrTheDefault) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("vistrel-hotkeys-" + std::to_string(std::random_device{}()));
    UserDefaults defaults(folder / "defaults.plist");
    const HotKeyRecord fallback{3, AppHotKeys::defaultModifiers};
    struct Case {
        const char* name;
        // Optional, so that a case can tell a key that is absent from one stored as 0.
        std::optional<std::int64_t> code, modifiers;
        HotKeyRecord expected;
    };
    // Only 0 and 0 together count as nothing stored; key code 0 with modifiers is a real
    // combination and is kept. A negative key code rejects the whole pair, even though its
    // modifiers would do.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, fallback},
        {"0 and 0 stored", 0, 0, fallback},
        {"a stored pair", 15, 0x900, HotKeyRecord{15, 0x900}},
        {"key code 0 with modifiers", 0, 0x1000, HotKeyRecord{0, 0x1000}},
        {"out of range", -4, 0x100, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one defaults object, so both keys are removed first, or a pair from the
        // case before would leak into this one.
        defaults.remove("HotKey_StartCaptureFullscreen_Keycode");
        defaults.remove("HotKey_StartCaptureFullscreen_Modifiers");
        if (c.code) {
            ASSERT_TRUE(defaults.set("HotKey_StartCaptureFullscreen_Keycode", *c.code));
        }
        if (c.modifiers) {
            ASSERT_TRUE(defaults.set("HotKey_StartCaptureFullscreen_Modifiers", *c.modifiers));
        }
        EXPECT_EQ(storedHotKey(defaults, "StartCaptureFullscreen", fallback), c.expected);
    }
    // The error code overload keeps a failed cleanup from throwing.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

class AppHotKeysModel : public ::testing::Test {
protected:
    AppHotKeysModel()
        : folder(std::filesystem::temp_directory_path() /
                 ("vistrel-hotkeys-" + std::to_string(std::random_device{}())))
        , defaults(folder / "defaults.plist") {}
    ~AppHotKeysModel() override {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Must stay declared before defaults: members are initialised in declaration order, and the
    // path of the defaults file is built from this one.
    std::filesystem::path folder;
    UserDefaults defaults;
};

TEST_F(AppHotKeysModel, DefaultsStorageAndReset) {
    // A stored 0 and 0 must be ignored at load, so the pause key is expected to come out with its
    // default code, 35. The full screen key gets a real pair and must come out as 17.
    ASSERT_TRUE(defaults.set("HotKey_PauseCapture_Keycode", std::int64_t{0}));
    ASSERT_TRUE(defaults.set("HotKey_PauseCapture_Modifiers", std::int64_t{0}));
    ASSERT_TRUE(defaults.set("HotKey_StartCaptureFullscreen_Keycode", std::int64_t{17}));
    ASSERT_TRUE(defaults.set("HotKey_StartCaptureFullscreen_Modifiers", std::int64_t{0x1800}));
    AppHotKeys keys(defaults, {});
    struct Case {
        HotKey& key;
        const char* name;
        std::uint32_t keyCode;
    };
    const Case cases[] = {{keys.fixedAreaHotKey(), "StartCaptureInFixedRect", 15},
                          {keys.fullScreenHotKey(), "StartCaptureFullscreen", 17},
                          {keys.singleWindowHotKey(), "StartCaptureSingle", 1},
                          {keys.stopHotKey(), "StopCapture", 8},
                          {keys.pauseResumeHotKey(), "PauseCapture", 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.key.name(), c.name);
        EXPECT_EQ(c.key.keyCode(), c.keyCode);
        EXPECT_EQ(c.key.modifiers(), AppHotKeys::defaultModifiers);
    }

    // setKeyCode is followed by storeHotKey, which writes the pair to the defaults. A second
    // AppHotKeys built on them then shows that it is read back.
    keys.stopHotKey().setKeyCode(8, 0x1200);
    keys.storeHotKey(keys.stopHotKey());
    EXPECT_EQ(defaults.integerForKey("HotKey_StopCapture_Keycode"), 8);
    EXPECT_EQ(defaults.integerForKey("HotKey_StopCapture_Modifiers"), 0x1200);
    EXPECT_EQ(AppHotKeys(defaults, {}).stopHotKey().modifiers(), 0x1200u);

    // The reset must reach both the keys in memory and the stored values: full screen goes from 17
    // back to 3, and the stop modifiers from 0x1200 back to 0x1800.
    keys.resetAll();
    EXPECT_EQ(keys.fullScreenHotKey().keyCode(), 3u);
    EXPECT_EQ(defaults.integerForKey("HotKey_StartCaptureFullscreen_Keycode"), 3);
    EXPECT_EQ(defaults.integerForKey("HotKey_StopCapture_Modifiers"), 0x1800);
}

TEST_F(AppHotKeysModel, AvailabilityCountsEveryKeyItsOwnIncluded) {
    AppHotKeys keys(defaults, {});
    struct Case {
        std::uint32_t keyCode, modifiers;
        bool available;
    };
    // A combination is taken only if code and modifiers both match. 15 with 0x1800 is in use, but
    // 15 with 0x1000 or 0x1900 is free.
    const Case cases[] = {
        {15, 0x1800, false}, // fixed area's own
        {8, 0x1800, false},  // stop, never registered here, still taken
        {35, 0x1800, false}, {15, 0x1000, true}, {17, 0x1800, true}, {15, 0x1900, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys.isHotkeyAvailable(c.keyCode, c.modifiers), c.available)
            << c.keyCode << "/" << c.modifiers;
}

TEST_F(AppHotKeysModel, ActionsGoByIdAndUnknownIdsDoNothing) {
    std::string ran;
    AppHotKeyActions actions;
    actions.fixedArea = [&] { ran += "area "; };
    actions.stop = [&] { ran += "stop "; };
    AppHotKeys keys(defaults, std::move(actions));
    // Stop is run before area, so the text shows that the id picks the action and not the order in
    // which the actions were set.
    keys.performActionForHotKeyWithId(keys.stopHotKey().hotKeyID());
    keys.performActionForHotKeyWithId(keys.fixedAreaHotKey().hotKeyID());
    keys.performActionForHotKeyWithId(keys.singleWindowHotKey().hotKeyID()); // no action given
    keys.performActionForHotKeyWithId(-7);
    EXPECT_EQ(ran, "stop area ");
}

TEST(AppHotKeyTexts, AcceptableCombinationsAndTexts) {
    struct Case {
        std::uint32_t keyCode, modifiers;
        bool acceptable;
    };
    // 122 and 111 are accepted alone, while 15, 0 and 49 are not. For 15, a single Shift (0x200)
    // or Super (0x100) is enough, but 0x80 is none of the four named modifiers and does not count.
    const Case cases[] = {
        {15, 0, false}, {0, 0, false},     {49, 0, false},    {122, 0, true},
        {111, 0, true}, {15, 0x200, true}, {15, 0x100, true}, {15, 0x80, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAcceptableHotKey(c.keyCode, c.modifiers), c.acceptable)
            << c.keyCode << "/" << c.modifiers;
    // 0x1B00 is 0x1000 + 0x800 + 0x200 + 0x100, all four modifiers, and they are written in a
    // fixed order. The short form joins the parts directly, the full form with a spaced plus sign.
    EXPECT_EQ(hotKeyCodeString(122, 0x1B00), "ShiftCtrlAltSuperF1");
    EXPECT_EQ(hotKeyCodeFullString(122, 0x1800), "Ctrl + Alt + F1");
    EXPECT_EQ(hotKeyCodeFullString(53, 0x100), "Super + Escape");
}

} // namespace
