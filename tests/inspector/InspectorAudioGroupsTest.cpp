/*
 * Edits an audio track's volume, mute, language and effect units through the inspector groups that
 * show them. A fixture puts null audio hardware in place and builds a track with three effects.
 * The tests then act on a controller and read the result back from the track, its player, the pane
 * and the undo manager. Changes reach the undo manager and the pane over passes of the main loop,
 * so tests settle or end a pass before they count steps. Controllers are bound to the chain as it
 * was when they were made, so tests make a new one after the chain has changed.
 */
#include "audio/AudioEffectDictionary.h"
#include "audio/AudioTrackPlayer.h"
#include "inspector/AudioPropertiesController.h"
#include "inspector/AudioTrackVolumeDeltaController.h"
#include "inspector/AudioUnitEditHandle.h"
#include "inspector/AudioUnitPropertiesViewController.h"
#include "inspector/LanguagePropertyController.h"
#include "model/SharedMediaManager.h"
#include "model/VistrelLanguage.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "support/GroupTestSupport.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/AudioTrackSupport.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

// The subtype is taken as an array of five chars, four letters and the terminator, so a literal of
// another length does not compile. The one name fills both name arguments.
EffectEntry audioEffect(const char* name, const char (&subtype)[5]) {
    return *audioeffect::makeEffectDictionary(audioeffect::effectType, fourCharCode(subtype), name, name)
                .dictionaryValue();
}

class AudioGroups : public test::GroupFixture {
protected:
    AudioGroups() {
        // The null hardware is set before makeTrack runs and cleared as the last step of the
        // destructor, so it covers the whole life of a track's extraction.
        AudioHardware::setShared(std::make_shared<NullAudioHardware>());
        CompositionAudioTrackObject::registerClasses();
        track = makeTrack(true);
        settle();
    }
    // The order matters: extraction is cancelled on the tracks first, then the main loop runs
    // until no track is extracting or the limit of 10 is reached, and after that the shared
    // hardware goes away.
    ~AudioGroups() override {
        for (const auto& made : made_)
            made->cancelTrackExtraction();
        runMainLoopUntil([] { return !CompositionTrackObject::currentlyExtractingTrack(); }, 10);
        AudioHardware::setShared(nullptr);
    }
    // A track of a tone with three effects; without media it has no player.
    std::shared_ptr<CompositionAudioTrackObject> makeTrack(bool withMedia) {
        auto made = makeModelObject<CompositionAudioTrackObject>(container());
        if (withMedia) {
            const std::string tone = test::soundFile("inspector-tone", "0.5*sin(2*PI*440*t)", 2);
            made->setMediaEntry(media_.entryForResourceWithFileSystemPath(
                tone, &document, SharedMediaManager::ResourceCopy::None));
            made->setTrackIndex(0);
        }
        made->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 2);
        container()->addObject(made);
        // The order fixes the unit indexes the tests use: 0 is GraphicEQ, 1 is Delay and 2 is
        // Reverb.
        made->setEffects(
            {audioEffect("GraphicEQ", "greq"), audioEffect("Delay", "dely"), audioEffect("Reverb", "mrev")});
        // Recorded here so that the destructor can also cancel tracks that a test holds only in a
        // local variable.
        made_.push_back(made);
        return made;
    }
    // Builds the group for one unit of the fixture's track. The name comes from the track's
    // current effect order, so after a move the same index gives another effect.
    std::unique_ptr<AudioUnitPropertiesViewController> unitGroup(std::size_t index) {
        InspectorGroupSpec spec = specOf("AudioUnitProperties");
        const std::string group = track->namesOfAllUsedEffects().at(index);
        // Drops the prefix "effect_", which is 7 characters long: "effect_Reverb" becomes
        // "Reverb".
        spec.effectName = group.substr(7);
        spec.effectIndex = index;
        spec.isEffect = true;
        return makeGroup<AudioUnitPropertiesViewController>(spec, track);
    }
    // Lets the player's own change reports (posted to the main queue) run.
    static void settleReports() {
        // Several passes, so that a report posted while one pass runs still gets its turn in the
        // next.
        for (int i = 0; i < 3; ++i)
            endPass();
    }

    // Members are destroyed in reverse order, so the media manager, declared first, outlives the
    // fixture's own references to the tracks.
    SharedMediaManager media_{std::filesystem::path(test::scratchFolder()) / "inspector-audio-media"};
    std::vector<std::shared_ptr<CompositionAudioTrackObject>> made_;
    std::shared_ptr<CompositionAudioTrackObject> track;
};

// The slider runs from 0 to 1 and the model keeps the change around zero, so slider = delta + 0.5.
// A slider at 0.75 stores 0.25.
TEST_F(AudioGroups, TheVolumeSliderShowsTheChangePlusAHalf) {
    auto volume =
        makeGroup<AudioTrackVolumeDeltaController>(specOf("AudioTrackVolumeDeltaProperty.nib"), track);
    EXPECT_DOUBLE_EQ(volume->values().slider, 0.5) << "no change";
    struct Case {
        double slider;
        float delta;
    };
    // Neighbouring cases differ, and the first differs from the untouched 0.5, so each call is a
    // real change. The values are exact in binary and survive the trip through float.
    for (const Case c : {Case{1, 0.5f}, Case{0, -0.5f}, Case{0.75, 0.25f}, Case{0.5, 0}}) {
        // The edit has to be in force again when check returns, because the next lines read the
        // new value.
        roundTrip.check(std::to_string(c.slider), [&] { EXPECT_TRUE(volume->volumeDeltaChanged(c.slider)); });
        EXPECT_FLOAT_EQ(track->volumeDelta(), c.delta);
        EXPECT_DOUBLE_EQ(volume->values().slider, c.slider);
    }
}

TEST_F(AudioGroups, MuteAndLanguageAreOneUndoStepEach) {
    auto mute = makeGroup<AudioPropertiesController>(specOf("AudioTrackMuteProperty.nib"), track);
    roundTrip.check("mute", [&] { EXPECT_TRUE(mute->setMuted(true)); });
    EXPECT_TRUE(mute->values().muted);
    auto language = makeGroup<LanguagePropertyController>(specOf("LanguageProperty.nib"), track);
    roundTrip.check("German", [&] { EXPECT_TRUE(language->setLanguage(2)); });
    // Stops here if nothing is selected, since the next line dereferences the optional as an index
    // into the list. Only the script of the entry found is compared, so its place in the list is
    // free.
    ASSERT_TRUE(language->values().selected);
    EXPECT_EQ(language->values().languages[*language->values().selected].languageScript, 2);
    EXPECT_FALSE(language->setLanguage(99)) << "no such language";
}

TEST_F(AudioGroups, ThePaneShowsOneGroupPerUnitWithMovesOnlyInward) {
    Pane shown(*this);
    editing.setSelectedObjects({track});
    // Only the move and preset bits are kept from the options, so other flags of a group cannot
    // upset the comparison.
    std::vector<std::uint32_t> buttons;
    for (const auto& group : shown.pane.groups())
        if (group.controller->spec().nibName == "AudioUnitProperties")
            buttons.push_back(
                group.controller->spec().options &
                (inspector_option::MoveUp | inspector_option::MoveDown | inspector_option::Presets));
    using namespace inspector_option;
    // The expected preset bit is asked from the track for each unit, while the move bits are fixed
    // by position: the first goes only down, the last only up, the middle both ways.
    const auto presets = [&](std::size_t i) { return track->unitWithIndexHasPresets(i) ? Presets : 0u; };
    EXPECT_EQ(buttons, (std::vector<std::uint32_t>{MoveDown | presets(0), MoveUp | MoveDown | presets(1),
                                                   MoveUp | presets(2)}));
    // Without this the comparison above would also hold if no unit reported presets, and the
    // preset bit would go untested.
    EXPECT_NE(presets(2), 0u) << "the reverb has presets";
}

// A handle is shared and can outlive both its group and the units it was made for. It must then
// answer null and refuse writes instead of reaching a unit that has been replaced.
TEST_F(AudioGroups, AHandleGoesNullWhenTheChainChangesOrTheGroupEnds) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The third case hands the track the configurations its player already has: the values are
    // equal, yet the handle must still go null.
    const Case cases[] = {
        {"another chain", [&] { track->setEffects({audioEffect("Delay", "dely")}); }},
        {"a unit's change undone", [&] { undoManager().undo(); }},
        {"settings restored", [&] { track->setEffectSettings(track->player()->unitConfigurations()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the three effects back for each round, because the first case leaves only the
        // delay.
        track->setEffects(
            {audioEffect("GraphicEQ", "greq"), audioEffect("Delay", "dely"), audioEffect("Reverb", "mrev")});
        settle();
        // A change of the reverb's to undo.
        ASSERT_TRUE(unitGroup(2)->setParameter(0, 40));
        endPass();
        // Taken after the reverb's change has ended its pass, so that change is the latest step
        // when the second case undoes. The group watched is the equaliser's, which shows that a
        // change to one unit also ends the handles of the others.
        auto group = unitGroup(0);
        std::shared_ptr<AudioUnitEditHandle> handle = group->handle();
        ASSERT_TRUE(handle->unit());
        c.change();
        EXPECT_FALSE(handle->unit());
        EXPECT_FALSE(handle->setParameter(0, 1)) << "nothing is written through a stale handle";
        auto fresh = unitGroup(0);
        EXPECT_TRUE(fresh->handle()->unit()) << "a group made now reaches the new chain";
        group.reset();
        EXPECT_FALSE(handle->unit());
    }
    // Here the chain is left alone and the controller still exists, so tearDown is the only reason
    // for the handle to go null.
    auto ended = unitGroup(1);
    std::shared_ptr<AudioUnitEditHandle> handle = ended->handle();
    ended->tearDown();
    EXPECT_FALSE(handle->unit()) << "the group has ended";
}

TEST_F(AudioGroups, ADragIsOneUndoStepHoldingTheSettingsFromBeforeThePress) {
    auto group = unitGroup(2);
    AudioEffectUnit* reverb = group->unit();
    ASSERT_TRUE(reverb);
    // Copied by value, because the undo and redo further down replace the units and the
    // description is needed after that.
    const AudioUnitParameterInfo parameter = reverb->parameters().front();
    const UnitConfigurations before = track->player()->unitConfigurations();
    const std::size_t steps = undoManager().undoStepCount();
    group->handle()->beginParameterGesture();
    for (int i = 1; i <= 20; ++i) {
        // Dividing by 21 keeps the 20 steps strictly inside the range: for 0 to 100 they run from
        // about 4.8 to about 95.2. Every step therefore differs from the one before.
        const float value = parameter.minValue + (parameter.maxValue - parameter.minValue) * float(i) / 21;
        EXPECT_TRUE(group->handle()->setParameter(parameter.parameterID, value));
        // Reports run in the middle of the drag on purpose: they must not add steps of their own
        // before the gesture ends.
        settleReports();
    }
    group->handle()->endParameterGesture();
    settleReports();
    EXPECT_EQ(undoManager().undoStepCount(), steps + 1);
    const UnitConfigurations after = track->player()->unitConfigurations();
    // If the drag had changed nothing, the undo and redo comparisons below would hold without
    // proving anything.
    ASSERT_NE(after, before);
    undoManager().undo();
    EXPECT_EQ(track->player()->unitConfigurations(), before);
    undoManager().redo();
    EXPECT_EQ(track->player()->unitConfigurations(), after);

    // Outside a drag every change is a step of its own, recorded at once.
    auto again = unitGroup(2);
    // The redo left the parameter near its maximum, so the minimum is a real change. A new group
    // is used because undo and redo end the older handles.
    EXPECT_TRUE(again->setParameter(parameter.parameterID, parameter.minValue));
    settleReports();
    EXPECT_EQ(undoManager().undoStepCount(), steps + 2);
}

TEST_F(AudioGroups, APresetIsOneUndoStepAndRebuildsThePane) {
    Pane shown(*this);
    editing.setSelectedObjects({track});
    // A plain pointer to a controller the pane owns, good only until the pane rebuilds.
    AudioUnitPropertiesViewController* reverb = nullptr;
    for (const auto& group : shown.pane.groups())
        if (auto* unit = dynamic_cast<AudioUnitPropertiesViewController*>(group.controller.get());
            unit && unit->unitIndex() == 2)
            reverb = unit;
    ASSERT_TRUE(reverb);
    const auto presets = reverb->titleBarPresets();
    // Index 1 is chosen below, which needs at least two presets.
    ASSERT_GE(presets.size(), 2u);
    const int replacements = shown.host.replacements;
    const UnitConfigurations before = track->player()->unitConfigurations();
    const std::size_t steps = undoManager().undoStepCount();
    reverb->titleBarPresetChosen(1); // the pane rebuilds: the group is gone afterwards
    settleReports();
    // Only an increase is required, since the number of rebuilds for one choice is not part of the
    // rule.
    EXPECT_GT(shown.host.replacements, replacements);
    EXPECT_EQ(undoManager().undoStepCount(), steps + 1);
    EXPECT_EQ(track->indexOfCurrentlySelectedPresetForUnitAtIndex(2), 1);
    undoManager().undo();
    EXPECT_EQ(track->player()->unitConfigurations(), before);
}

TEST_F(AudioGroups, AUnitWithoutAViewKeepsItsGroupAndCanBeRemoved) {
    auto missing = makeTrack(false);
    settle();
    ASSERT_FALSE(missing->player());
    Pane shown(*this);
    editing.setSelectedObjects({missing});
    std::vector<AudioUnitPropertiesViewController*> units;
    for (const auto& group : shown.pane.groups())
        if (auto* unit = dynamic_cast<AudioUnitPropertiesViewController*>(group.controller.get()))
            units.push_back(unit);
    // The groups come from the track's effect names and not from running units, so all three
    // appear although there is no player.
    ASSERT_EQ(units.size(), 3u);
    EXPECT_FALSE(units[0]->values().hasUnitView);
    EXPECT_FALSE(units[0]->values().note.empty());
    EXPECT_EQ(units[0]->spec().options & inspector_option::Presets, 0u);
    const std::size_t steps = undoManager().undoStepCount();
    units[1]->removeEffect(); // the pane rebuilds on the way
    endPass();
    EXPECT_EQ(missing->namesOfAllUsedEffects(),
              (std::vector<std::string>{"effect_GraphicEQ", "effect_Reverb"}));
    EXPECT_EQ(undoManager().undoStepCount(), steps + 1);
    // Counted again from the pane, because the pointers in units belong to groups that the rebuild
    // has replaced. Each successful cast adds one.
    std::size_t shownUnits = 0;
    for (const auto& group : shown.pane.groups())
        shownUnits += dynamic_cast<AudioUnitPropertiesViewController*>(group.controller.get()) != nullptr;
    EXPECT_EQ(shownUnits, 2u);
}

TEST_F(AudioGroups, MovingAUnitIsOneUndoStep) {
    // The first move ever also starts the object's own effect order, which undo leaves in place
    // (the order itself is restored): start it before the step is checked.
    track->moveEffect("effect_Reverb", 2);
    // The reverb was already at index 2, so the call above leaves the visible order as it was.
    settle();
    auto first = unitGroup(0);
    roundTrip.check("down", [&] { first->moveEffectDown(); });
    EXPECT_EQ(track->namesOfAllUsedEffects(),
              (std::vector<std::string>{"effect_Delay", "effect_GraphicEQ", "effect_Reverb"}));
    // Made after the move, so index 2 is looked up in the new order, where it is still the reverb.
    auto last = unitGroup(2);
    const std::size_t steps = undoManager().undoStepCount();
    last->moveEffectDown();
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps) << "the last goes no further";
}

} // namespace
} // namespace vtl
