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
        std::optional<std::int64_t> code, modifiers;
        HotKeyRecord expected;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, fallback},
        {"0 and 0 stored", 0, 0, fallback},
        {"a stored pair", 15, 0x900, HotKeyRecord{15, 0x900}},
        {"key code 0 with modifiers", 0, 0x1000, HotKeyRecord{0, 0x1000}},
        {"out of range", -4, 0x100, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace
