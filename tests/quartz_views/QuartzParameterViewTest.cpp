/*
 * Checks the form that edits a composition's inputs, using a real model object whose renderer
 * serves as the form's store. The fixture writes a small composition to disk, gives it to the
 * object through the media manager and connects the view. The tests then go both ways: values set
 * on the renderer must appear in the widgets, and edits in the widgets must reach the renderer and
 * the undo manager.
 */
#include "model/SharedMediaManager.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/CompositionQuartzObject.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/quartz/views/QuartzCompositionParameterView.h"
#include "support/TimeMoveKeyForTests.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// The comet's inputs and a switch, so every kind of row is there.
constexpr const char* testComposition = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>VistrelComposition</key><integer>1</integer>
<key>generator</key><string>comet</string><key>inputs</key><array>
<dict><key>key</key><string>Color</string><key>name</key><string>Colour</string><key>type</key><string>color</string>
<key>default</key><array><real>1</real><real>1</real><real>1</real><real>1</real></array></dict>
<dict><key>key</key><string>Particles</string><key>name</key><string>Particles</string><key>type</key><string>number</string>
<key>default</key><real>300</real><key>min</key><real>0</real><key>max</key><real>1000</real></dict>
<dict><key>key</key><string>Glow</string><key>name</key><string>Glow</string><key>type</key><string>boolean</string>
<key>default</key><false/></dict>
</array></dict></plist>
)";

class QuartzParameterViewTest : public test::ModelFixture {
protected:
    // folder_ is declared before media_ because the media manager's path is built from it. The
    // process id keeps test programs running side by side out of each other's folder.
    QuartzParameterViewTest()
        : folder_(fs::path(::testing::TempDir()) / ("quartz-view-" + std::to_string(::getpid())))
        , media_(folder_ / "TemporaryResources") {
        fs::create_directories(folder_);
        std::ofstream(folder_ / "Test.qtz") << testComposition;
        object_ = makeModelObject<CompositionQuartzObject>(container());
        object_->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        object_->setCompositionFromMediaEntry(media_.entryForResourceWithFileSystemPath(
            (folder_ / "Test.qtz").string(), &document, SharedMediaManager::ResourceCopy::None));
        container()->addObject(object_);
        settle();
        // The view is connected last, once the object has its composition and with it the inputs
        // that the rows are made from.
        view_.setInputStore(object_->renderer());
    }
    ~QuartzParameterViewTest() override {
        // The view lets go of the renderer while the object is surely alive. The members are
        // destroyed after this body, in reverse order of declaration.
        view_.setInputStore(nullptr);
        fs::remove_all(folder_);
    }
    // Finds a widget by its object name, which is a prefix for the kind of widget and the input's
    // key. The key counts, not the shown name: the input called Colour is found as color_Color. A
    // missing widget is recorded as a failure and null is returned, because ASSERT macros need a
    // function returning void.
    template <typename T> T* child(const char* name) {
        T* found = view_.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    fs::path folder_;
    SharedMediaManager media_;
    std::shared_ptr<CompositionQuartzObject> object_;
    QuartzCompositionParameterView view_;
};

TEST_F(QuartzParameterViewTest, TheFormFollowsTheDescriptions) {
    auto* field = child<QDoubleSpinBox>("field_Particles");
    auto* slider = child<QSlider>("slider_Particles");
    ASSERT_TRUE(field && slider);
    EXPECT_EQ(field->value(), 300);
    EXPECT_EQ(field->maximum(), 1000);
    EXPECT_EQ(slider->value(), 300);
    EXPECT_NE(child<QCheckBox>("check_Glow"), nullptr);
    EXPECT_NE(child<QPushButton>("color_Color"), nullptr);
    // A change made elsewhere (an undo) shows in the form.
    object_->renderer()->setValue("Particles", 750.0);
    // No main loop runs between the change and these checks, so the form has to follow the
    // renderer at once.
    EXPECT_EQ(field->value(), 750);
    EXPECT_EQ(slider->value(), 750);
    view_.setInputStore(nullptr);
    // Taking the store away must remove the rows as well, not just stop their updates.
    EXPECT_EQ(view_.findChild<QSlider*>("slider_Particles"), nullptr);
}

TEST_F(QuartzParameterViewTest, EachEditIsOneUndoStep) {
    // All edits share one trip and stay applied after their check, so each starts from the values
    // the previous one left. The undo calls at the end rely on that stack.
    test::UndoRoundTrip trip(undoManager(), document.objectsContainer());
    trip.check("typing a number", [&] {
        auto* field = child<QDoubleSpinBox>("field_Particles");
        field->setValue(420);
    });
    trip.check("a whole slider drag", [&] {
        auto* slider = child<QSlider>("slider_Particles");
        // Pressing and releasing the slider mark the start and end of the drag. The main loop
        // turns after each value, as it would under a real mouse, so the four values must become
        // one undo step even though they arrive in separate turns.
        slider->setSliderDown(true);
        for (int step : {100, 200, 300, 900}) {
            slider->setValue(step);
            runMainLoopOnce(0);
        }
        slider->setSliderDown(false);
    });
    trip.check("the switch", [&] { child<QCheckBox>("check_Glow")->click(); });
    // The chooser is replaced by one that answers red straight away, so the click does not wait
    // for a person.
    view_.setColorChooser([](const quartz::InputColor&) { return quartz::InputColor{1, 0, 0, 1}; });
    trip.check("a colour", [&] { child<QPushButton>("color_Color")->click(); });
    EXPECT_EQ(object_->renderer()->value("Color"), quartz::InputValue(quartz::InputColor{1, 0, 0, 1}));
    EXPECT_EQ(object_->renderer()->value("Particles"), quartz::InputValue(900.0));
    // Undo sets the values without a change of its own; the form shows them all the same.
    undoManager().undo();
    // The first two undos take back the colour and the switch, which leaves Particles at 900. The
    // third takes back the whole drag and lands on the typed 420, not on 300, the drag's last
    // value before 900.
    undoManager().undo();
    EXPECT_EQ(child<QDoubleSpinBox>("field_Particles")->value(), 900);
    undoManager().undo();
    EXPECT_EQ(child<QDoubleSpinBox>("field_Particles")->value(), 420);
}

} // namespace
} // namespace vtl
