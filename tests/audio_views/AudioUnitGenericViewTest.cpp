/*
 * Drives the generic parameter view through its child widgets, found by object name, and checks
 * the result on the audio unit behind it. Edits pass from widget to view to edit target to unit;
 * presets also travel back to the sliders. One test uses real units directly, the other a target
 * that counts gestures and can lose its unit.
 */
#include "audio/views/AudioUnitGenericView.h"

#include "audio/DelayUnit.h"
#include "audio/MultiModeFilterUnit.h"
#include "audio/ReverbUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <gtest/gtest.h>
#include <memory>

namespace vtl {
namespace {

class WidgetsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv, so they must outlive it; statics do.
        static int argc = 1;
        static char name[] = "audio_views_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    // The application goes here, while the test run is still in progress, and not during static
    // destruction.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
// Registered during static initialisation, before the tests run, since no widget may be built
// without a QApplication; GoogleTest owns and deletes the environment.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

TEST(AudioUnitGenericView, ControlsSetParametersAndFollowPresets) {
    ReverbUnit reverb;
    AudioUnitGenericView view(std::make_shared<DirectAudioUnitEditTarget>(reverb));
    auto* decay = view.findChild<QSlider*>("Decay Time");
    ASSERT_TRUE(decay);
    decay->setValue(1000);
    EXPECT_EQ(reverb.parameter(ReverbUnit::DecayTime), 10.0f);

    auto* presets = view.findChild<QComboBox*>("presets");
    ASSERT_TRUE(presets);
    EXPECT_EQ(presets->count(), 4);
    // The signal is emitted by hand because setting the index from code doesn't emit activated.
    presets->activated(0); // "Small Room"
    EXPECT_EQ(reverb.parameter(ReverbUnit::DecayTime), 0.4f);
    // (0.4 - 0.1) / 9.9 * 1000 is 30.3, which a whole-number slider can't hold, hence the
    // tolerance of 1.
    EXPECT_NEAR(decay->value(), (0.4 - 0.1) / 9.9 * 1000, 1);

    // A parameter with named values is a menu; a unit without presets has no preset menu.
    MultiModeFilterUnit filter;
    AudioUnitGenericView filterView(std::make_shared<DirectAudioUnitEditTarget>(filter));
    auto* mode = filterView.findChild<QComboBox*>("Mode");
    ASSERT_TRUE(mode);
    mode->activated(2);
    EXPECT_EQ(filter.parameter(MultiModeFilterUnit::Mode), 2.0f);
    EXPECT_FALSE(filterView.findChild<QComboBox*>("presets"));
}

// A target whose unit can go, counting the drags it is told of.
class GoneUnitTarget final : public AudioUnitEditTarget {
public:
    AudioEffectUnit* unit() const override { return gone ? nullptr : &reverb; }
    void beginParameterGesture() override { ++begun; }
    void endParameterGesture() override { ++ended; }
    // Mutable because the const unit() hands out a writable pointer.
    mutable ReverbUnit reverb;
    bool gone = false;
    int begun = 0;
    int ended = 0;
};

TEST(AudioUnitGenericView, DragsAreBracketedAndAGoneUnitIsNotWritten) {
    auto target = std::make_shared<GoneUnitTarget>();
    AudioUnitGenericView view(target, AudioUnitGenericView::PresetRow::Hidden);
    EXPECT_FALSE(view.findChild<QComboBox*>("presets")) << "the host shows the presets";
    auto* decay = view.findChild<QSlider*>("Decay Time");
    ASSERT_TRUE(decay);
    // Holding the slider down makes both position changes part of one drag, so one begin and one
    // end are expected, not two.
    decay->setSliderDown(true);
    decay->setSliderPosition(500);
    decay->setSliderPosition(600);
    decay->setSliderDown(false);
    EXPECT_EQ(target->begun, 1);
    EXPECT_EQ(target->ended, 1);
    const float dragged = target->reverb.parameter(ReverbUnit::DecayTime).value();

    target->gone = true;
    // On the 0.1 to 10 scale, 100 would mean about 1.09 against about 6.04 left by the drag at
    // 600, so a stray write would show.
    decay->setValue(100);
    EXPECT_EQ(target->reverb.parameter(ReverbUnit::DecayTime).value(), dragged)
        << "nothing reaches a gone unit";
    view.refresh();
    EXPECT_FALSE(view.isEnabled());
}

} // namespace
} // namespace vtl
