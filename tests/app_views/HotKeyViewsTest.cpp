/*
 * Drives the hot key widgets and the preferences window with simulated clicks and keys, and checks
 * what reaches the hot keys and the stored defaults. A click puts a widget into waiting, during
 * which the start keys are off; a key then cancels, is refused with a beep, or is stored. The
 * fixture ties window, preferences, hot keys and defaults together over a temporary folder and
 * timers fired by hand. The last tests cover the setter view and the translation of Qt events into
 * key codes and modifier masks.
 */
#include "app/AppHotKeys.h"
#include "app/AppTimers.h"
#include "app/GeneralPreferences.h"
#include "app/views/GeneralPreferencesWindow.h"
#include "app/views/HotKeyInput.h"
#include "app/views/HotKeySetterView.h"
#include "app/views/HotKeyWidget.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <map>
#include <random>

using namespace vtl;

namespace {

// The keys are switched on and off by these tests: never on a display others press keys on.
struct HotKeyViewsNoDisplay {
    // Remembers the display only if one was set, so the destructor puts back exactly what was
    // there and otherwise sets nothing.
    HotKeyViewsNoDisplay() {
        if (const char* display = std::getenv("DISPLAY")) saved = display;
        unsetenv("DISPLAY");
    }
    ~HotKeyViewsNoDisplay() {
        if (saved) setenv("DISPLAY", saved->c_str(), 1);
    }
    std::optional<std::string> saved;
};

// Stores the delays without a clock, so a test can check the delay asked for and then fire at
// will.
class HandTimers : public AppTimers {
public:
    Token after(double seconds, std::function<void()> action) override {
        pending[++next] = {seconds, std::move(action)};
        return next;
    }
    void cancel(Token token) override { pending.erase(token); }
    void fireAll() {
        // Everything pending runs, whatever its delay. The map is emptied first, so a timer armed
        // by an action waits for the next call.
        auto due = std::move(pending);
        pending.clear();
        for (auto& [token, timer] : due)
            timer.second();
    }
    Token next = 0;
    std::map<Token, std::pair<double, std::function<void()>>> pending;
};

struct HotKeyViewsFixture : ::testing::Test {
    HotKeyViewsFixture()
        : folder(std::filesystem::temp_directory_path() /
                 ("vistrel-hotkeyviews-" + std::to_string(std::random_device{}())))
        , defaults(folder / "defaults.plist")
        , hotKeys(defaults, {}) {
        std::filesystem::create_directories(folder);
        GeneralPreferencesServices services;
        services.defaults = &defaults;
        services.hotKeys = &hotKeys;
        services.timers = &timers;
        services.videosFolder = folder;
        // Only notes each value, which shows how often the setting was applied and with what.
        services.setCollectingStatsAllowed = [this](bool on) { applied.push_back(on); };
        preferences = std::make_unique<GeneralPreferences>(std::move(services));
        window = std::make_unique<GeneralPreferencesWindow>(*preferences, hotKeys);
        window->showPreferencesWindow();
        window->setMessageHandler([this](const QString& message) { messages.push_back(message); });
    }
    ~HotKeyViewsFixture() override {
        // The window goes before the preferences it was built on, since it was given a reference
        // to them.
        window.reset();
        preferences.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Widget 1 edits the full screen key, and widget 3, used further down, shows the stop key.
    HotKeyWidget& fullScreen() { return *window->hotKeyWidget(1); }
    void startEditing(HotKeyWidget& widget) {
        QTest::mouseClick(&widget, Qt::LeftButton);
        ASSERT_TRUE(widget.waitingForKeyDown());
        ASSERT_FALSE(hotKeys.startHotKeysEnabled()) << "the start keys are off while a key is pressed";
    }

    // Comes first among the members so that DISPLAY is already gone when the hot keys are
    // constructed, and comes back only after they are destroyed.
    HotKeyViewsNoDisplay noDisplay;
    std::filesystem::path folder;
    UserDefaults defaults;
    AppHotKeys hotKeys;
    HandTimers timers;
    std::vector<bool> applied;
    std::vector<QString> messages;
    std::unique_ptr<GeneralPreferences> preferences;
    std::unique_ptr<GeneralPreferencesWindow> window;
};

TEST_F(HotKeyViewsFixture, EscapeSpaceAndReturnCancelAndKeepTheCombination) {
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Space, Qt::Key_Return}) {
        startEditing(fullScreen());
        // Ctrl and Alt are held as well, to show that these three keys cancel even in a
        // combination that a letter could be stored with.
        QTest::keyClick(&fullScreen(), key, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_FALSE(fullScreen().waitingForKeyDown()) << key;
        EXPECT_TRUE(hotKeys.startHotKeysEnabled());
        // Key code 3 is F, the default, so the cancelled edit has changed nothing.
        EXPECT_EQ(hotKeys.fullScreenHotKey().keyCode(), 3u);
    }
    EXPECT_TRUE(fullScreen().displayedText().startsWith("Ctrl + Alt + F"));
}

TEST_F(HotKeyViewsFixture, TakenAndPlainKeysBeepAndKeepWaitingAFreeOneIsStored) {
    int beeps = 0;
    fullScreen().setBeep([&] { ++beeps; });
    startEditing(fullScreen());
    EXPECT_EQ(fullScreen().displayedText().toStdString(), localizedString("_HotKey_PressKeyToAssign"));
    struct Refused {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Each is turned down for a different reason, and the widget goes on waiting after each, so
    // one edit can try them all.
    const Refused refused[] = {{Qt::Key_F, Qt::ControlModifier | Qt::AltModifier}, // its own
                               {Qt::Key_C, Qt::ControlModifier | Qt::AltModifier}, // the stop key
                               {Qt::Key_T, Qt::NoModifier}};                       // a plain letter
    for (const Refused& r : refused)
        QTest::keyClick(&fullScreen(), r.key, r.modifiers);
    EXPECT_EQ(beeps, 3);
    EXPECT_TRUE(fullScreen().waitingForKeyDown());
    // A modifier pressed on its own is no combination yet.
    QTest::keyClick(&fullScreen(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(beeps, 3);
    // A lone function key is allowed.
    QTest::keyClick(&fullScreen(), Qt::Key_F7);
    EXPECT_FALSE(fullScreen().waitingForKeyDown());
    // F7 has key code 98 and is stored with no modifiers, both in the hot key and in the defaults.
    EXPECT_EQ(hotKeys.fullScreenHotKey().keyCode(), 98u);
    EXPECT_EQ(hotKeys.fullScreenHotKey().modifiers(), 0u);
    EXPECT_EQ(defaults.integerForKey("HotKey_StartCaptureFullscreen_Keycode"), 98);
    EXPECT_TRUE(hotKeys.startHotKeysEnabled());

    startEditing(fullScreen());
    QTest::keyClick(&fullScreen(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(hotKeys.fullScreenHotKey().keyCode(), 17u);
    // Ctrl is 0x1000 and Alt 0x800, which makes 0x1800.
    EXPECT_EQ(hotKeys.fullScreenHotKey().modifiers(), 0x1800u);
    EXPECT_EQ(defaults.integerForKey("HotKey_StartCaptureFullscreen_Modifiers"), 0x1800);
}

TEST_F(HotKeyViewsFixture, LosingFocusEndsTheEditAndRegistersTheKeysAgain) {
    startEditing(fullScreen());
    // The event is sent straight to the widget, so the test does not depend on the window really
    // having the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&fullScreen(), &out);
    EXPECT_FALSE(fullScreen().waitingForKeyDown());
    EXPECT_TRUE(hotKeys.startHotKeysEnabled());
    EXPECT_EQ(hotKeys.fullScreenHotKey().keyCode(), 3u);
}

TEST_F(HotKeyViewsFixture, ResetRestoresEveryDefault) {
    // Gives the stop key another letter and Ctrl alone, so both parts have something to restore.
    hotKeys.stopHotKey().setKeyCode(17, 0x1000);
    window->setDefaultHotkeys();
    EXPECT_EQ(hotKeys.stopHotKey().modifiers(), 0x1800u);
    EXPECT_TRUE(window->hotKeyWidget(3)->displayedText().startsWith("Ctrl + Alt + C"));
    EXPECT_TRUE(hotKeys.startHotKeysEnabled());
}

TEST_F(HotKeyViewsFixture, ThreeTogglesApplyOnceEvenAfterTheWindowCloses) {
    QCheckBox* box = window->usageDataCheckbox();
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isChecked());
    box->click();
    box->click();
    box->click();
    // Each click replaces the waiting timer instead of adding one, so a single timer of 5 seconds
    // is left. The box goes on, off, on, and so only the final true is applied when it fires,
    // though the window has closed by then.
    EXPECT_EQ(timers.pending.size(), 1u);
    EXPECT_DOUBLE_EQ(timers.pending.begin()->second.first, 5.0);
    window->window()->close();
    timers.fireAll();
    EXPECT_EQ(applied, std::vector<bool>{true});
}

TEST_F(HotKeyViewsFixture, AFolderThatCannotBeWrittenIsRefusedWithAMessage) {
    const QString before = window->pathLabel()->text();
    // Linux lets nobody create files in /proc, not even root, so the refusal does not depend on
    // who runs the test.
    window->chooseLibraryFolder("/proc");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("/proc"));
    EXPECT_EQ(window->pathLabel()->text(), before);
    window->chooseLibraryFolder(folder);
    // The count is still one: a folder that can be written is taken without a message.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(window->pathLabel()->text().toStdString(), folder.string());
}

TEST(HotKeySetterView, GlyphsInOrderThenTheKey) {
    struct Case {
        std::uint32_t keyCode;
        std::uint64_t flags;
        const char* text;
    };
    // The glyphs come in the order Shift, Control, Option, Command, whatever order the flags are
    // given in. The last case adds bit 23, which leaves no mark in the text.
    const Case cases[] = {
        {122, 0, "F1"},
        {122, eventCommandFlag | eventShiftFlag, "\u21E7\u2318F1"},
        {36, eventShiftFlag | eventControlFlag | eventOptionFlag | eventCommandFlag,
         "\u21E7^\u2325\u2318\u21A9"},
        {53, eventOptionFlag | (1ull << 23), "\u2325Escape"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hotKeySetterText(c.keyCode, c.flags), c.text);

    HotKeySetterView view;
    view.show();
    std::vector<std::string> observed;
    view.setKeyCodeStringObserver([&](const std::string& text) { observed.push_back(text); });
    QTest::mouseClick(&view, Qt::LeftButton);
    ASSERT_TRUE(view.waitingForKeyDown());
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.waitingForKeyDown());
    EXPECT_TRUE(observed.empty()) << "Escape only cancels";
    QTest::mouseClick(&view, Qt::LeftButton);
    QTest::keyClick(&view, Qt::Key_F2, Qt::ShiftModifier | Qt::ControlModifier);
    // F2 has key code 120, and the observer gets the finished text once, glyphs included.
    EXPECT_EQ(view.keyCode(), 120u);
    EXPECT_EQ(view.modifiers(), eventShiftFlag | eventControlFlag);
    EXPECT_EQ(observed, std::vector<std::string>{"\u21E7^F2"});
}

TEST(HotKeyInput, ModifiersFromQtEvents) {
    struct Case {
        Qt::KeyboardModifiers qt;
        std::uint32_t mask;
    };
    // The keypad and group switch bits are dropped, so a key on the keypad does not count as
    // having a modifier.
    const Case cases[] = {{Qt::NoModifier, 0},
                          {Qt::ControlModifier | Qt::AltModifier, 0x1800},
                          {Qt::ShiftModifier, 0x200},
                          {Qt::MetaModifier, 0x100},
                          {Qt::KeypadModifier | Qt::GroupSwitchModifier, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(modifiersFromEvent(c.qt), c.mask) << c.mask;
    // The native key code wins over Qt's key (here: the T key's place, whatever Qt calls it).
    QKeyEvent native(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, 28, 0, 0);
    EXPECT_EQ(keyCodeFromEvent(native), 17u);
    // This event carries no native code, so the Qt key decides: R gives 15.
    QKeyEvent qtOnly(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier);
    EXPECT_EQ(keyCodeFromEvent(qtOnly), 15u);
}

} // namespace
