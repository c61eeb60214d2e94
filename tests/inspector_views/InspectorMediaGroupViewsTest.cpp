// The text, speech and audio groups in the pane on the offscreen platform: typing survives layout
// passes and time ticks, the text group's look swap and a growing unit view move the groups
// below, a unit removed while its view shows leaves nothing behind, a unit slider drag is one
// undo step, and the speech previews beep and stop.
#include "audio/AudioEffectDictionary.h"
#include "audio/AudioTrackPlayer.h"
#include "audio/views/AudioUnitGenericView.h"
#include "inspector/AudioUnitEditHandle.h"
#include "inspector/InspectorGroupRegistry.h"
#include "inspector/SpeechTextPropertyController.h"
#include "inspector/TextGroupController.h"
#include "inspector/TextVisualizationController.h"
#include "inspector/views/AudioGroupViews.h"
#include "inspector/views/InspectorContentView.h"
#include "inspector/views/InspectorGroupView.h"
#include "inspector/views/InspectorPaneView.h"
#include "inspector/views/InspectorTextEdit.h"
#include "inspector/views/SpeechGroupViews.h"
#include "inspector/views/VisualizationPresetComboBox.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/EffectFilterDescriptions.h"
#include "model/SharedMediaManager.h"
#include "model/VistrelLanguage.h"
#include "model/support/ModelFixture.h"
#include "objects/CompositionTextObject.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/SpinningProgressIndicator.h"
#include "render/FilterCatalog.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// Two seconds of a tone, made once per run by the ffmpeg tool.
std::string toneFile() {
    // The static is filled by the lambda on the first call, and later calls return the same path
    // without running the tool again. The process id in the name keeps test runs at the same time
    // from sharing a file.
    static const std::string path = [] {
        const fs::path made =
            fs::temp_directory_path() / ("inspector-views-tone-" + std::to_string(::getpid()) + ".wav");
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=440:duration=2' "
            "-c:a pcm_f32le '" +
            made.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        // `atexit` takes a plain function, so the lambda can capture nothing and builds the path
        // again; the name must match the one above. The error code keeps a file that was never
        // made from throwing while the process exits.
        std::atexit([] {
            std::error_code ignored;
            fs::remove(fs::temp_directory_path() /
                           ("inspector-views-tone-" + std::to_string(::getpid()) + ".wav"),
                       ignored);
        });
        return made.string();
    }();
    return path;
}

// The window's canvas modes, as the document starts them.
class CanvasModesWindow final : public CompositionMainWindowController {
public:
    // Both overrides only record the request and do not call the base, so the tests can check
    // which modes were asked for and in what order.
    void setCurrentlyEditingEffectName(const std::string& name) override { effectName = name; }
    void setDisplayAndDragMode(int mode) override { modes.push_back(mode); }
    std::string effectName;
    std::vector<int> modes;
};

class MediaGroupViews : public test::ModelFixture {
protected:
    // The null audio hardware and the class registrations come before any track is made, and the
    // controllers and the unit view factory before the pane gets its document, as the pane builds
    // its groups from them. Much of this is shared by the whole process, so the destructor has to
    // put it back.
    MediaGroupViews() {
        AudioHardware::setShared(std::make_shared<NullAudioHardware>());
        CompositionAudioTrackObject::registerClasses();
        CompositionGeneratedSpeechTrackObject::registerClasses();
        // The text group of this test keeps its presets in a file of its own.
        CompositionTextObject::setDefaultStyleProvider([this] { return store.visualizationAtIndex(0); });
        // The registry is shared by the process while `store` belongs to this fixture, so this
        // entry must not outlive the fixture. The destructor registers a controller without the
        // store under the same nib name.
        InspectorGroupRegistry::shared().registerController(
            "TextPropertiesView.nib", [this](const InspectorGroupSpec& spec) {
                return std::make_unique<TextPropertiesViewController>(spec, &store);
            });
        // `unitView` is looked at when a view is made, not here, so a test can set it in its body
        // before selecting a track. Left empty, the generic view is used without its preset row.
        // The parent widget takes ownership; when the unit has no view, the result is null.
        setAudioUnitViewFactory([this](const std::shared_ptr<AudioUnitEditHandle>& handle,
                                       QWidget* parent) -> QWidget* {
            if (unitView) return unitView(parent);
            std::unique_ptr<QWidget> view =
                AudioUnitGenericView::propertiesViewForUnit(handle, AudioUnitGenericView::PresetRow::Hidden);
            if (view) view->setParent(parent);
            return view.release();
        });
        installFilterDescriptionCatalog(FilterCatalog::standard());
        document.setWindow(&host);
        pane.resize(340, 900);
        pane.show();
        pane.setDocument(&document);
        QApplication::processEvents();
    }
    // The pane lets go of the document first, and the events this posts are run while the
    // factories and the store still exist. Only then are the hooks that capture this fixture or a
    // test's locals replaced, and the audio hardware goes after the tracks have stopped using it.
    ~MediaGroupViews() override {
        pane.setDocument(nullptr);
        document.setWindow(nullptr);
        QApplication::processEvents();
        setAudioUnitViewFactory({});
        setSpeechPreviewBeeper({});
        InspectorGroupRegistry::shared().registerController(
            "TextPropertiesView.nib", [](const InspectorGroupSpec& spec) {
                return std::make_unique<TextPropertiesViewController>(spec);
            });
        InspectorGroupRegistry::shared().registerController(
            "SpeechText.nib", [](const InspectorGroupSpec& spec) {
                return std::make_unique<SpeechTextPropertyController>(spec);
            });
        CompositionTextObject::setDefaultStyleProvider(nullptr);
        // Cancelling may not end the extraction at once, so the main loop runs until no track is
        // extracting. Otherwise work from this test could reach into the next one or use the
        // hardware after it is reset.
        for (const auto& track : tracks)
            track->cancelTrackExtraction();
        runMainLoopUntil([] { return !CompositionTrackObject::currentlyExtractingTrack(); }, 10);
        AudioHardware::setShared(nullptr);
        fs::remove(presetsFile);
    }

    void select(ObjectList objects) {
        host.editingState().setSelectedObjects(objects);
        QApplication::processEvents();
    }
    // Finds the nth group, from 0, made from a nib, or null if there are fewer. The count goes
    // down only on a matching nib, because `&&` skips the second half otherwise: with nth 1 the
    // first match compares 1 with 0 and leaves 0, and the second match is returned.
    InspectorGroupView* groupOf(const std::string& nib, std::size_t nth = 0) const {
        for (InspectorGroupView* view : pane.groupViews())
            if (view->content()->objectName().toStdString() == nib && nth-- == 0) return view;
        return nullptr;
    }
    // Adds a two-second track with the first `effects` units of the list below: 1 gives the
    // reverb, 2 the reverb and then the equalizer. The value must lie between 0 and 2, the length
    // of that list.
    std::shared_ptr<CompositionAudioTrackObject> audioTrack(int effects) {
        auto track = makeModelObject<CompositionAudioTrackObject>(container());
        track->setMediaEntry(media.entryForResourceWithFileSystemPath(
            toneFile(), &document, SharedMediaManager::ResourceCopy::None));
        track->setTrackIndex(0);
        track->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 2);
        container()->addObject(track);
        std::vector<EffectEntry> chain;
        const std::pair<const char*, FourCharCode> units[] = {{"Reverb", fourCharCode("mrev")},
                                                              {"GraphicEQ", fourCharCode("greq")}};
        for (int i = 0; i < effects; ++i)
            chain.push_back(*audioeffect::makeEffectDictionary(audioeffect::effectType, units[i].second,
                                                               units[i].first, units[i].first)
                                 .dictionaryValue());
        track->setEffects(chain);
        // Kept so that the destructor can cancel the extraction of each track a test made.
        tracks.push_back(track);
        settle();
        return track;
    }

    // The order of these members matters: the defaults are built from the file's path, the store
    // from the defaults, and the pane from the host. Each is destroyed before what it was built
    // from.
    fs::path presetsFile =
        fs::path(::testing::TempDir()) / ("media-groups-" + std::to_string(::getpid()) + ".plist");
    UserDefaults defaults{presetsFile};
    TextVisualizationController store{defaults};
    SharedMediaManager media{fs::temp_directory_path() /
                             ("inspector-view-media-" + std::to_string(::getpid()))};
    std::vector<std::shared_ptr<CompositionAudioTrackObject>> tracks;
    std::function<QWidget*(QWidget*)> unitView;
    CanvasModesWindow host;
    InspectorPaneView pane{host};
};

// --- Text

class TextGroupView : public MediaGroupViews {
protected:
    // `text` is already made here by its member initializer. The translation group is listed after
    // the text group so that it lies below it, and its position shows when the text group changes
    // height.
    TextGroupView() {
        text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        text->setText("Before");
        text->setPropertyNames({"TextPropertiesView.nib", "TranslationPropertiesView.nib"});
        container()->addObject(text);
        settle();
        select({text});
    }
    std::shared_ptr<CompositionTextObject> text = makeModelObject<CompositionTextObject>(container());
};

// Given the keys by the program (as a new text's entry is), the entry selects its words, so the
// typing replaces them. The object follows the typing, which is one undo step once committed.
TEST_F(TextGroupView, TypingSurvivesLayoutPassesAndTimeTicksAndCommitsOnLeaving) {
    InspectorGroupView* group = groupOf("TextPropertiesView.nib");
    ASSERT_TRUE(group);
    auto* field = group->findChild<InspectorTextEdit*>("textField");
    ASSERT_TRUE(field);
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(field, "Typed");
    // In this entry Return adds a line break and commits nothing, which is why the text expected
    // below is in two lines and there is no undo step yet.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, "words");
    // Three disturbances come while the words are uncommitted: a rebuild of the pane, a new
    // current time and a change of the object. Each could write the model's value over the field
    // or commit too early.
    pane.logic().redoInspector();
    host.editingState().setCurrentTime(3);
    text->setName("Renamed elsewhere"); // an "objectChanged" for the text refreshes its groups
    QApplication::processEvents();
    EXPECT_EQ(field->toPlainText(), "Typed\nwords");
    EXPECT_EQ(text->text(), "Typed\nwords") << "the object follows the typing";
    EXPECT_EQ(undoManager().undoStepCount(), 0u) << "nothing is committed while typing";

    // The focus goes to a widget in another group, as when the user clicks elsewhere. `clearFocus`
    // then makes sure the entry has lost it even if that widget takes no focus.
    groupOf("TranslationPropertiesView.nib")->findChildren<QWidget*>().back()->setFocus();
    field->clearFocus();
    endPass();
    EXPECT_EQ(text->text(), "Typed\nwords");
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
    undoManager().undo();
    QApplication::processEvents();
    EXPECT_EQ(field->toPlainText(), "Before") << "the field follows the undo";
}

TEST_F(TextGroupView, TheLookSwapPushesTheGroupsBelow) {
    InspectorGroupView* group = groupOf("TextPropertiesView.nib");
    ASSERT_TRUE(group);
    // The size hints of both looks are read, as only one of them is on show. Their difference is
    // how far the groups below must move: with hints of 30 and 150 that would be 120. The
    // assertion makes sure there is a difference to see.
    const int presetRow = group->findChild<QWidget*>("presetView")->sizeHint().height();
    const int ownRows = group->findChild<QWidget*>("nonPresetView")->sizeHint().height();
    ASSERT_GT(ownRows, presetRow);
    const int below = groupOf("TranslationPropertiesView.nib")->y();
    const int height = group->height();

    auto* presets = group->findChild<VisualizationPresetComboBox*>("visualizationPresetPopup");
    ASSERT_TRUE(presets);
    std::optional<int> noPreset;
    // A menu item's index need not be its row in the combo box, so it is translated. The item is
    // found by its kind and not by its caption.
    for (std::size_t i = 0; i < presets->menu().items.size(); ++i)
        if (presets->menu().items[i].kind == VisualizationMenuItem::Kind::NoPreset)
            noPreset = presets->rowOfMenuIndex(i);
    ASSERT_TRUE(noPreset);
    // Sends the signal a user's choice would send; setting the current index would not count as
    // one.
    presets->activated(*noPreset);
    EXPECT_FALSE(text->usesPreset());
    // The position is polled, because the layout may settle only after the event loop has run.
    // Once the group below is in place, the height is checked directly.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return groupOf("TranslationPropertiesView.nib")->y() == below + ownRows - presetRow; }, 30000))
        << groupOf("TranslationPropertiesView.nib")->y() << " after " << below;
    EXPECT_EQ(group->height(), height + ownRows - presetRow);

    undoManager().undo();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return groupOf("TranslationPropertiesView.nib")->y() == below; }, 30000))
        << "the undo swaps back";
    EXPECT_EQ(group->height(), height);
}

// --- Audio

TEST_F(MediaGroupViews, AGrowingUnitViewPushesTheGroupsBelowAndNoHeightIsIgnored) {
    // Follows the view of the first unit only, since the factory runs once for each unit. The
    // guarded pointer turns null should the pane destroy the view, so the assertion below would
    // catch that.
    QPointer<QWidget> first;
    unitView = [&](QWidget* parent) {
        auto* made = new QWidget(parent);
        made->setFixedHeight(60);
        if (!first) first = made;
        return made;
    };
    auto track = audioTrack(2);
    select({track});
    InspectorGroupView* grown = groupOf("AudioUnitProperties", 0);
    InspectorGroupView* below = groupOf("AudioUnitProperties", 1);
    ASSERT_TRUE(grown && below && first);
    const int y = below->y();
    const int height = grown->height();
    // From 60 to 150 the view grows by 90, so its own group must be 90 higher and the next group
    // 90 lower down.
    first->setFixedHeight(150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return below->y() == y + 90; }, 30000)) << below->y() << " from " << y;
    EXPECT_EQ(grown->height(), height + 90);
    first->setFixedHeight(0);
    // Nothing is supposed to move now, so waiting for a condition would succeed at once and prove
    // nothing. Two rounds of events give a wrong layout the chance to appear, including one queued
    // during the first round.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(below->y(), y + 90) << "a view that wants no height keeps its group";
    EXPECT_EQ(grown->height(), height + 90);
}

TEST_F(MediaGroupViews, AUnitSliderDragIsOneUndoStep) {
    auto track = audioTrack(1);
    select({track});
    InspectorGroupView* group = groupOf("AudioUnitProperties");
    ASSERT_TRUE(group);
    EXPECT_FALSE(group->findChild<QComboBox*>("presets")) << "the title bar has the presets";
    const QList<QSlider*> sliders = group->findChildren<QSlider*>();
    ASSERT_FALSE(sliders.empty());
    QSlider* slider = sliders.front();
    const UnitConfigurations before = track->player()->unitConfigurations();
    // With the slider held down, Qt treats the new positions as parts of a drag. Each is followed
    // by the end of a pass, so five separate steps would show up if the changes were not joined
    // until the release.
    slider->setSliderDown(true);
    for (int position : {100, 300, 500, 700, 900}) {
        slider->setSliderPosition(position);
        endPass();
    }
    slider->setSliderDown(false);
    endPass();
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
    EXPECT_NE(track->player()->unitConfigurations(), before);
    // One undo must bring back the configuration from before the drag, not the one at position
    // 700.
    undoManager().undo();
    QApplication::processEvents();
    EXPECT_EQ(track->player()->unitConfigurations(), before);
}

TEST_F(MediaGroupViews, RemovingAUnitWhileItsViewShowsLeavesNothingBehind) {
    auto track = audioTrack(2);
    select({track});
    InspectorGroupView* group = groupOf("AudioUnitProperties");
    ASSERT_TRUE(group);
    // The guarded pointer lets the test see when the slider is destroyed. `value(0)` gives null
    // for an empty list, where plain indexing would be invalid.
    QPointer<QSlider> slider = group->findChildren<QSlider*>().value(0);
    ASSERT_TRUE(slider);
    slider->setSliderDown(true);
    slider->setSliderPosition(400);
    // The effect goes from elsewhere (the timeline) while the drag is under way.
    track->removeEffect("effect_Reverb");
    ASSERT_TRUE(slider) << "the old view lasts until the next pass";
    // Taken after the removal, so it holds the configuration without the reverb. Moving the old
    // slider from 400 to 800 and letting it go must leave this as it is, with no write to the unit
    // that took the removed one's place.
    const UnitConfigurations now = track->player()->unitConfigurations();
    slider->setSliderPosition(800);
    slider->setSliderDown(false);
    EXPECT_EQ(track->player()->unitConfigurations(), now) << "the old view writes nothing";
    // Widgets released with `deleteLater` go only when their deferred delete event is delivered,
    // and `processEvents` alone may leave it queued. It is therefore sent explicitly before the
    // slider is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_FALSE(slider) << "and is gone";
    ASSERT_TRUE(groupOf("AudioUnitProperties"));
    // One of the two units is left, so there is a first group and no second one.
    EXPECT_FALSE(groupOf("AudioUnitProperties", 1));

    // The same through the group's own remove button.
    InspectorGroupView* last = groupOf("AudioUnitProperties");
    QToolButton* remove = nullptr;
    // The button is found by the English word in its tooltip, as it has no object name to go by
    // here.
    for (QToolButton* button : last->findChildren<QToolButton*>())
        if (button->toolTip().contains("Remove")) remove = button;
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(track->namesOfAllUsedEffects().empty());
    EXPECT_FALSE(groupOf("AudioUnitProperties"));
}

// --- Effects

TEST_F(MediaGroupViews, EditingAnEffectsMaskOrCentreStartsTheCanvasModes) {
    auto shape = makeObject(0, 10);
    shape->setPropertyNames({"TranslationPropertiesView.nib"});
    container()->addObject(shape);
    shape->addEffectAtTime(EffectEntry{{"name", PropertyList(std::string("CIBumpDistortion"))}}, 0);
    settle();
    select({shape});
    InspectorGroupView* group = groupOf("SimpleEffectTwoValues");
    ASSERT_TRUE(group);
    // Looks a button up by its translated tooltip, so the test follows the string table. It
    // returns null when none matches, so the uses below assert before they click.
    const auto button = [&](const char* tooltipKey) -> QToolButton* {
        for (QToolButton* candidate : group->findChildren<QToolButton*>())
            if (candidate->toolTip() == QString::fromStdString(localizedString(tooltipKey))) return candidate;
        return nullptr;
    };
    ASSERT_TRUE(button("Inspector_EditEffectMaskTooltip"));
    QTest::mouseClick(button("Inspector_EditEffectMaskTooltip"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(host.effectName, "CIBumpDistortion");
    // The host keeps every mode it is given, so the list grows: the mask button adds 2 here, and
    // the centre button adds 1 after it.
    EXPECT_EQ(host.modes, std::vector<int>{2});
    const QString instruction = QString::fromStdString(localizedString("EditEffectMaskShortInstruction"));
    bool shown = false;
    // All windows of the application are searched, because the instruction may be shown in a
    // window of its own and not inside the pane. A label that holds the text but is hidden does
    // not count.
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QLabel* label : window->findChildren<QLabel*>())
            shown = shown || (label->text() == instruction && label->isVisible());
    EXPECT_TRUE(shown) << "the instruction shows beside the button";

    ASSERT_TRUE(button("Inspector_EditEffectCenterTooltip"));
    QTest::mouseClick(button("Inspector_EditEffectCenterTooltip"), Qt::LeftButton);
    EXPECT_EQ(host.modes, (std::vector<int>{2, 1}));
}

// --- Speech

struct SilentPreview final : SpeechPreview {
    // The stored callback doubles as the running state: `start` sets it, `stop` drops it without
    // calling it. As nothing here ever calls it, a preview goes on until it is stopped, and the
    // test does not depend on how long speech takes.
    Status start(const std::string& text, const std::string&, std::function<void()> finished) override {
        spoken = text;
        finished_ = std::move(finished);
        return {};
    }
    void stop() override { finished_ = nullptr; }
    bool isRunning() const override { return finished_ != nullptr; }
    std::string spoken;
    std::function<void()> finished_;
};

TEST_F(MediaGroupViews, AnEmptyTextPreviewBeepsAndTheRunningSegmentOnlyStops) {
    int beeps = 0;
    setSpeechPreviewBeeper([&] { ++beeps; });
    // Registered before the track is selected, because the selection makes the group's controller,
    // which gets its previews from the factory given here. The fixture's destructor registers the
    // plain controller again.
    InspectorGroupRegistry::shared().registerController("SpeechText.nib", [](const InspectorGroupSpec& spec) {
        return std::make_unique<SpeechTextPropertyController>(
            spec, [] { return std::make_unique<SilentPreview>(); });
    });
    auto speech = makeModelObject<CompositionGeneratedSpeechTrackObject>(container());
    speech->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
    container()->addObject(speech);
    // The track already has English, so choosing German below adds a second language and with it a
    // new group.
    speech->addTextForLanguage("English");
    settle();
    select({speech});

    // Adding a language opens its group with the text view focused.
    InspectorGroupView* chooserGroup = groupOf("NewSpeechText.nib");
    ASSERT_TRUE(chooserGroup);
    auto* chooser = chooserGroup->findChild<QComboBox*>("newLanguageChooserButton");
    ASSERT_TRUE(chooser);
    // Searches the items by the data stored with them, not by caption, and gives -1 if none fits.
    // The same 2 is used below to get the language's name for the title.
    const int german = chooser->findData(2);
    ASSERT_GE(german, 0);
    chooser->activated(german);
    QApplication::processEvents();
    InspectorGroupView* germanGroup = nullptr;
    for (InspectorGroupView* view : pane.groupViews())
        if (view->title() == QString::fromStdString(VistrelLanguage::languageWithLanguageScript(2)->name()))
            germanGroup = view;
    ASSERT_TRUE(germanGroup);
    auto* textView = germanGroup->findChild<InspectorTextEdit*>("textView");
    ASSERT_TRUE(textView);
    EXPECT_TRUE(QTest::qWaitFor([&] { return textView->hasFocus(); }, 30000));

    auto* voice = germanGroup->findChild<QPushButton*>("previewVoiceSegment");
    auto* typed = germanGroup->findChild<QPushButton*>("previewTextSegment");
    ASSERT_TRUE(voice && typed);
    // The caption at rest is remembered, so the clicks below are checked by whether it changes and
    // comes back, without spelling out the translated text.
    const QString idle = voice->text();
    QTest::mouseClick(typed, Qt::LeftButton);
    EXPECT_EQ(beeps, 1) << "nothing typed";
    QTest::mouseClick(voice, Qt::LeftButton);
    EXPECT_NE(voice->text(), idle) << "the running segment reads Stop Preview";
    // The second click on the running segment must not start another preview: the caption returns,
    // no preview is left running and the count of beeps stays at 1.
    QTest::mouseClick(voice, Qt::LeftButton);
    EXPECT_EQ(voice->text(), idle) << "pressed again it only stops";
    EXPECT_EQ(SpeechTextPropertyController::runningPreviews(), 0);
    EXPECT_EQ(beeps, 1);

    // The title bar's spinner turns while the committed words are synthesized.
    ASSERT_TRUE(germanGroup->spinner());
    // Waits until any earlier synthesis is over. Without this, a spinner still turning from before
    // could pass for the one the typed words start.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !germanGroup->spinner()->isAnimating(); }, 30000));
    EXPECT_FALSE(germanGroup->spinner()->isVisible());
    textView->setFocus();
    QTest::keyClicks(textView, "Guten Tag");
    // Commits while the entry keeps the focus. No events run before the next check, so the spinner
    // has to start within this call.
    textView->commitEditing();
    EXPECT_TRUE(germanGroup->spinner()->isAnimating());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !germanGroup->spinner()->isAnimating(); }, 30000));
    EXPECT_FALSE(germanGroup->spinner()->isVisible());
    // Generation is stopped before the files are listed, so that the list is not outdated by a
    // file still being made. The files are on disk and would otherwise stay after the test.
    speech->stopGeneratingSpeech();
    for (const std::string& path : speech->allGeneratedSpeechFilesPaths())
        fs::remove(path);
}

} // namespace
} // namespace vtl
