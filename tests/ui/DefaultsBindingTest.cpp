/*
 * Binds a check box, a spin box, a combo box and a line edit to keys of a defaults store kept in a
 * temporary file, then changes each control and reads the store back. The check box is also
 * followed the other way, from a write to the store. A last test destroys a bound control before
 * its key is written.
 */
#include "platform/ui/DefaultsBinding.h"

#include "platform/foundation/UserDefaults.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

// Removed after the defaults, which write their file once more as they go.
struct RemovedFile {
    ~RemovedFile() { fs::remove(path); }
    fs::path path;
};

// Members are destroyed in reverse order, so `file` has to stay declared before `defaults`: its
// path is ready when the store opens, and it is removed after the store's last write.
struct BindingDefaults {
    BindingDefaults()
        : file{fs::temp_directory_path() / ("vistrel-bindings-" + std::to_string(::getpid()) + ".plist")}
        , defaults(file.path) {}
    RemovedFile file;
    UserDefaults defaults;
};

TEST(DefaultsBinding, ControlsShowTheValueFollowWritesAndWriteTheUsersChanges) {
    BindingDefaults d;
    UserDefaults& defaults = d.defaults;
    ASSERT_TRUE(defaults.set("showRecordAreaWhileRecording", PropertyList(true)));
    ASSERT_TRUE(defaults.set("frameRate", PropertyList(std::int64_t{30})));
    ASSERT_TRUE(defaults.set("sorting", PropertyList(std::int64_t{7})));

    QCheckBox box;
    bindCheckBox(&box, defaults, "values.showRecordAreaWhileRecording");
    EXPECT_TRUE(box.isChecked());
    box.setChecked(false);
    EXPECT_FALSE(defaults.boolForKey("showRecordAreaWhileRecording"));
    // No events are processed before the next check, so the box has to follow within the call to
    // `set`.
    ASSERT_TRUE(defaults.set("showRecordAreaWhileRecording", PropertyList(true))); // by other code
    EXPECT_TRUE(box.isChecked());

    QSpinBox stepper;
    stepper.setRange(1, 60);
    bindStepper(&stepper, defaults, "values.frameRate");
    EXPECT_EQ(stepper.value(), 30);
    stepper.stepUp();
    EXPECT_EQ(defaults.integerForKey("frameRate"), 31);

    // A pop-up holds its items' tags.
    QComboBox popUp;
    popUp.addItem("Name", 3);
    popUp.addItem("Date", 7);
    bindPopUp(&popUp, defaults, "values.sorting");
    // The stored 7 is the tag of "Date", the item at index 1.
    EXPECT_EQ(popUp.currentIndex(), 1);
    // Emitting the signal leaves the current index at 1, so the 3 stored comes from the index the
    // signal carries.
    emit popUp.activated(0);
    EXPECT_EQ(defaults.integerForKey("sorting"), 3);

    QLineEdit field;
    bindField(&field, defaults, "name");
    EXPECT_TRUE(field.text().isEmpty());
    field.setText("Screen");
    // `setText` does not emit this signal itself.
    emit field.editingFinished();
    EXPECT_EQ(defaults.stringForKey("name"), "Screen");
}

TEST(DefaultsBinding, AControlThatIsGoneHearsNothing) {
    BindingDefaults d;
    {
        QCheckBox box;
        bindCheckBox(&box, d.defaults, "values.flag");
    }
    EXPECT_TRUE(d.defaults.set("flag", PropertyList(true))); // no observer left to reach a dead box
    EXPECT_EQ(defaultsKeyFromBindingPath("values.x"), "x");
    EXPECT_EQ(defaultsKeyFromBindingPath("x"), "x");
}

} // namespace
