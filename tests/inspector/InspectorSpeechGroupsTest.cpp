/*
 * Tests the inspector groups that edit generated speech, from the voice menu and its warning to
 * text, role, spinner and previews. The menu, warning and demo sentence functions are checked
 * against literal values; the rest runs on a fixture whose speech object already has a synthesized
 * English text. Edits usually go through a group controller, endPass closes the pass before undo
 * steps are counted, and the assertions then compare the object, the group's values and the step
 * count. Synthesis runs on while the test body continues, so results are read after waitForSpeech,
 * whereas previews are faked and end when a test says so.
 */
#include "inspector/LanguageMenuItem.h"
#include "inspector/NewSpeechTextController.h"
#include "inspector/SpeechRoleController.h"
#include "inspector/SpeechTextPropertyController.h"
#include "model/CompositionDocumentServices.h"
#include "model/VistrelLanguage.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "support/GroupTestSupport.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/GeneratedSpeech.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vtl {
namespace {

using Kind = VoiceMenuItem::Kind;

// The fourth member stays empty, since the menu expected below rests on identifier, name and
// language alone.
SpeechVoice voice(const std::string& id, const std::string& name, const std::string& language) {
    return SpeechVoice{id, name, language, {}};
}

// Fixed names keep the expected headers independent of the machine's locale. A code missing from
// the tables comes back unchanged, so it would show up raw in a header.
LocaleNamer tableNamer() {
    return {
        [](const std::string& language) {
            return language == "en" ? std::string("English") : language == "de" ? "German" : language;
        },
        [](const std::string& region) {
            return region == "GB" ? std::string("United Kingdom") : region == "US" ? "United States" : region;
        }};
}

TEST(SpeechVoiceMenu, LocalesGetHeadersWithTheCountryOnlyWhenTheLanguageHasSeveral) {
    // The voices come unsorted, so the result proves the ordering: Samantha is passed first yet
    // ends last, behind Alex. English occurs as en-gb and en-us, so both headers name the country,
    // while the lone de gets the bare language name.
    const std::vector<VoiceMenuItem> items =
        voiceMenuItems({voice("us2", "Samantha", "en-us"), voice("de1", "Anna", "de"),
                        voice("gb1", "Daniel", "en-gb"), voice("us1", "Alex", "en-us")},
                       tableNamer());
    // Separators stand between two locales and not before the first or after the last. The closing
    // number is 1 for voices and 0 for headers and separators.
    const std::vector<VoiceMenuItem> expected = {
        {Kind::Header, "German", {}, 0},
        {Kind::Voice, "Anna", "de1", 1},
        {Kind::Separator, {}, {}, 0},
        {Kind::Header, "English (United Kingdom)", {}, 0},
        {Kind::Voice, "Daniel", "gb1", 1},
        {Kind::Separator, {}, {}, 0},
        {Kind::Header, "English (United States)", {}, 0},
        {Kind::Voice, "Alex", "us1", 1},
        {Kind::Voice, "Samantha", "us2", 1},
    };
    EXPECT_EQ(items, expected);
    // Without voices there must be no stray header or separator either.
    EXPECT_TRUE(voiceMenuItems({}, tableNamer()).empty());
}

TEST(SpeechVoiceMenu, TheWarningComparesLanguageSubtags) {
    struct Case {
        const char* voice;
        const char* text;
        bool warns;
    };
    // The part before the region decides: en-gb suits en, but de does not. EN_us passes as en, so
    // neither letter case nor an underscore in place of the hyphen matters. If one side is empty
    // the languages count as different and the warning shows.
    const Case cases[] = {
        {"en-gb", "en", false}, {"en-us", "en", false}, {"EN_us", "en", false}, {"en", "en", false},
        {"de", "en", true},     {"de-ch", "de", false}, {"", "en", true},       {"en-gb", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(voiceWarningShown(c.voice, c.text), c.warns) << c.voice << " for " << c.text;
    }
}

// A preview the test ends by hand.
struct FakePreviews {
    // The stored callback doubles as the running state: it is set from start until stop or finish,
    // and isRunning just looks whether it is there.
    struct Preview final : SpeechPreview {
        explicit Preview(FakePreviews& owner)
            : owner_(owner) {}
        // The text is recorded in the owner, so a test can still read it when the preview is gone.
        // The unnamed second argument is ignored, and the default Status counts as a successful
        // start.
        Status start(const std::string& text, const std::string&, std::function<void()> finished) override {
            owner_.spoken.push_back(text);
            finished_ = std::move(finished);
            return {};
        }
        // Stopping an idle preview leaves the counter alone, so stops tells how many running
        // previews were cut short. The callback is dropped without being called: a stop is not
        // reported as an end.
        void stop() override {
            if (finished_) ++owner_.stops;
            finished_ = nullptr;
        }
        bool isRunning() const override { return finished_ != nullptr; }
        // The member is emptied before the callback runs. The callback therefore sees isRunning()
        // as false, and it may even destroy this preview, because nothing of the object is touched
        // afterwards.
        void finish() {
            if (auto done = std::exchange(finished_, nullptr)) done();
        }
        FakePreviews& owner_;
        std::function<void()> finished_;
    };
    SpeechTextPropertyController::PreviewFactory factory() {
        return [this] {
            auto made = std::make_unique<Preview>(*this);
            last = made.get();
            return made;
        };
    }
    std::vector<std::string> spoken;
    int stops = 0;
    // Points to the newest preview without owning it. It is valid while the controller that
    // received the preview keeps it.
    Preview* last = nullptr;
};

// Gives each test a speech object running from 0 to 4 whose English text has already been
// synthesized, plus helpers to build its groups and wait for further synthesis.
class SpeechGroups : public test::GroupFixture {
protected:
    // The member initializers have already made speech when this body runs. The wait at the end
    // keeps the first synthesis from reaching into the test body, where it would disturb the
    // spinner and undo checks.
    SpeechGroups() {
        AudioHardware::setShared(std::make_shared<NullAudioHardware>());
        CompositionGeneratedSpeechTrackObject::registerClasses();
        speech->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
        container()->addObject(speech);
        speech->addTextForLanguage("English");
        speech->setStringForLanguage("Hello there.", "English");
        waitForSpeech();
        settle();
    }
    // Synthesis is stopped before the files are listed, so that none is added while they are
    // deleted. Removing a path that no longer exists is no error. The audio hardware is shared by
    // the whole process and has to be taken out again for later tests.
    ~SpeechGroups() override {
        speech->stopGeneratingSpeech();
        for (const std::string& path : speech->allGeneratedSpeechFilesPaths())
            std::filesystem::remove(path);
        AudioHardware::setShared(nullptr);
    }
    // On a timeout the assertion leaves just this helper and skips endPass; the calling test is
    // marked as failed but goes on.
    void waitForSpeech() {
        ASSERT_TRUE(runMainLoopUntil([&] { return !speech->isGeneratingSpeech(); }, 60));
        endPass();
    }
    // The key "Speech_" plus the language name is the one the pane's groups carry as well.
    // Previews are fake here, but the voices are those installed on the machine.
    std::unique_ptr<SpeechTextPropertyController> textGroup(const std::string& language) {
        return makeGroup<SpeechTextPropertyController>(specOf("Speech_" + language), speech,
                                                       previews.factory(), [] { return voices(); });
    }
    static std::vector<SpeechVoice> voices() { return SpeechSynthesizer::availableVoices(); }
    // Returns the menu row of the first known voice whose language begins with the prefix; rfind
    // with position 0 can match at the start and nowhere else. The result is empty on a machine
    // without such a voice, so callers must check it.
    static std::optional<std::size_t> voiceItem(const SpeechTextPropertyController& group,
                                                const std::string& prefix) {
        const auto& menu = group.values().voiceMenu;
        for (const SpeechVoice& known : voices())
            if (known.language.rfind(prefix, 0) == 0)
                for (std::size_t i = 0; i < menu.size(); ++i)
                    if (menu[i].voiceIdentifier == known.identifier) return i;
        return std::nullopt;
    }

    // The preview factory keeps a pointer to this member. The groups are locals of the tests and
    // thus go before it.
    FakePreviews previews;
    std::shared_ptr<CompositionGeneratedSpeechTrackObject> speech =
        makeModelObject<CompositionGeneratedSpeechTrackObject>(container());
};

TEST_F(SpeechGroups, AddingAndRemovingALanguageIsOneStepAndFocusesTheNewText) {
    Pane shown(*this);
    editing.setSelectedObjects({speech});
    auto* chooser = shown.find<NewSpeechTextController>();
    ASSERT_TRUE(chooser);
    // How often the chooser offers a language (the first item is the prompt).
    const auto offered = [&](std::int32_t script) {
        int count = 0;
        // The chooser is looked up anew on each call, because the pane rebuilds its groups and a
        // pointer kept from before could dangle.
        for (const LanguageMenuItem& item : shown.find<NewSpeechTextController>()->values().items)
            count += item.languageScript == script;
        return count;
    };
    const auto first = [&] {
        return shown.find<NewSpeechTextController>()->values().items.front().languageScript;
    };
    EXPECT_EQ(first(), NewSpeechTextController::promptTag);
    EXPECT_EQ(offered(0), 0) << "English has a text already";
    // Steps are compared with this baseline, since the fixture's set-up may have left some behind.
    const std::size_t steps = undoManager().undoStepCount();
    EXPECT_TRUE(chooser->addLanguage(2)); // German; the pane rebuilds on the way
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps + 1);
    EXPECT_TRUE(speech->hasTextForLanguage("German"));
    EXPECT_EQ(offered(2), 0) << "German is no longer offered";
    const auto german =
        std::find_if(shown.pane.groups().begin(), shown.pane.groups().end(), [](const auto& group) {
            return group.controller->spec().serializationKey == "Speech_German";
        });
    // The iterator is dereferenced below and also gives the group's index, so a missing group has
    // to end the test here.
    ASSERT_NE(german, shown.pane.groups().end());
    ASSERT_TRUE(shown.host.focused);
    // The host notes the focus as a pair: the group's position in the pane, then the view inside
    // that group.
    EXPECT_EQ(shown.host.focused->first, std::size_t(german - shown.pane.groups().begin()));
    EXPECT_EQ(shown.host.focused->second, 1) << "the text view";

    auto* germanGroup = dynamic_cast<SpeechTextPropertyController*>(german->controller.get());
    ASSERT_TRUE(germanGroup);
    // Neither germanGroup nor the iterator may be used after this call, as the rebuild ends the
    // group they refer to.
    germanGroup->removeProperty(); // the pane rebuilds on the way
    endPass();
    EXPECT_FALSE(speech->hasTextForLanguage("German"));
    EXPECT_EQ(undoManager().undoStepCount(), steps + 2);
    EXPECT_EQ(offered(2), 1);
    // The first undo brings the removed text back, the second takes back its addition, so the two
    // steps unwind in reverse order.
    undoManager().undo();
    EXPECT_TRUE(speech->hasTextForLanguage("German"));
    undoManager().undo();
    EXPECT_FALSE(speech->hasTextForLanguage("German"));
}

TEST_F(SpeechGroups, SpeechWithoutLanguagesEndsWithTheHelpGroup) {
    // The text is removed from the object itself and settled before the pane exists, so the pane
    // meets an object without languages from the start.
    speech->removeTextForLanguage("English");
    settle();
    Pane shown(*this);
    editing.setSelectedObjects({speech});
    ASSERT_FALSE(shown.nibs().empty());
    EXPECT_EQ(shown.nibs().back(), "NewLanguageHelp.nib");
}

TEST_F(SpeechGroups, TextVoiceAndRoleAreOneUndoStepEach) {
    auto group = textGroup("English");
    const std::size_t steps = undoManager().undoStepCount();
    EXPECT_TRUE(group->setString("Goodbye."));
    endPass();
    EXPECT_EQ(speech->stringForLanguage("English"), "Goodbye.");
    EXPECT_TRUE(group->setString("Goodbye."));
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps + 1) << "the same text again is no step";

    const std::optional<std::size_t> english = voiceItem(*group, "en");
    // The voices depend on the machine. Without an English one the rest of the test, the role
    // included, is skipped and not failed.
    if (!english) GTEST_SKIP() << "no English voice here";
    const std::string chosen = group->values().voiceMenu[*english].voiceIdentifier;
    // The text in the view may not be committed yet when a voice is picked, so it is passed along.
    // Text and voice are stored together, which makes the count steps + 2 and not steps + 3.
    EXPECT_TRUE(group->voiceChosen(*english, "Typed along."));
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps + 2) << "the typed text goes with the voice";
    EXPECT_EQ(speech->voiceForLanguage("English"), chosen);
    EXPECT_EQ(speech->stringForLanguage("English"), "Typed along.");
    EXPECT_EQ(document.recentlyUsedVoices()["English"], chosen);
    undoManager().undo();
    EXPECT_EQ(speech->stringForLanguage("English"), "Goodbye.");

    // The undo synthesizes anew: its file must be in place before the role's archives are compared.
    waitForSpeech();
    auto role = makeGroup<SpeechRoleController>(specOf("SpeechObjectRole.nib"), speech);
    roundTrip.check("role", [&] { EXPECT_TRUE(role->speechRoleChanged(2)); });
    EXPECT_EQ(role->values().role, 2);
}

TEST_F(SpeechGroups, AnUnknownStoredVoiceSelectsNothingWarnsAndIsKept) {
    speech->setVoiceForLanguage("Nobody-Here", "English");
    waitForSpeech();
    auto group = textGroup("English");
    // An identifier the menu does not know leaves the selection empty; falling back to another row
    // would show a voice that is not the stored one.
    EXPECT_FALSE(group->values().selectedVoice);
    EXPECT_TRUE(group->values().warningShown);
    EXPECT_EQ(speech->voiceForLanguage("English"), "Nobody-Here") << "nothing is rewritten";
    // Synthesis speaks with the language's default voice meanwhile.
    EXPECT_TRUE(group->setString("Still spoken."));
    waitForSpeech();
    const auto& english = speech->speechTexts().at("English");
    EXPECT_TRUE(english->synthesisError().empty()) << english->synthesisError();
    EXPECT_TRUE(english->hasSynthesizedFile());
    EXPECT_EQ(speech->voiceForLanguage("English"), "Nobody-Here");
}

TEST_F(SpeechGroups, TheSpinnerTurnsWhileThisLanguageIsSynthesized) {
    auto group = textGroup("English");
    // This comes before the first edit, since the spinner has to follow reports posted later on.
    group->setupComplete();
    EXPECT_FALSE(group->isWorking());
    EXPECT_TRUE(group->setString("A new sentence to speak."));
    // No main loop pass lies between the edit and this check, so setString itself must turn the
    // spinner on.
    EXPECT_TRUE(group->isWorking());
    waitForSpeech();
    EXPECT_FALSE(group->isWorking()) << "the end of the synthesis stops it";
    // A synthesis stopped without an end report stops it at the next report of the language.
    EXPECT_TRUE(group->setString("Another sentence."));
    speech->stopGeneratingSpeech();
    // The report is posted by hand, with the container as sender and the language in its values,
    // to stand in for the end that the stopped synthesis did not report.
    NotificationCenter::defaultCenter().post(speechSynthesizerRegenerationDoneNotification, container(),
                                             {{speechLanguageKey, std::string("English")}});
    EXPECT_FALSE(group->isWorking());
}

TEST_F(SpeechGroups, PreviewsBeepStopAndGiveWay) {
    auto group = textGroup("English");
    using Segment = SpeechTextPropertyController::PreviewSegment;
    using Outcome = SpeechTextPropertyController::PreviewOutcome;
    EXPECT_EQ(group->playPreview(Segment::Text, "  \n"), Outcome::Beep);
    EXPECT_TRUE(previews.spoken.empty());

    // The voice segment speaks the demo sentence of the group's language and disregards the text
    // passed in.
    EXPECT_EQ(group->playPreview(Segment::Voice, "ignored"), Outcome::Started);
    EXPECT_EQ(group->values().previewing, Segment::Voice);
    EXPECT_EQ(previews.spoken.back(), SpeechTextPropertyController::demoSentenceForLanguage("en"));
    EXPECT_EQ(group->playPreview(Segment::Voice, "ignored"), Outcome::Stopped)
        << "the same segment only stops";
    EXPECT_FALSE(group->values().previewing);
    EXPECT_EQ(previews.stops, 1);

    EXPECT_EQ(group->playPreview(Segment::Voice, {}), Outcome::Started);
    EXPECT_EQ(group->playPreview(Segment::Text, "Typed words"), Outcome::Started)
        << "the other segment takes over";
    EXPECT_EQ(previews.spoken.back(), "Typed words");
    EXPECT_EQ(group->values().previewing, Segment::Text);

    // While one group previews another group starts nothing.
    speech->addTextForLanguage("German");
    auto other = textGroup("German");
    // Running previews are counted across all groups, which is why the German group is refused
    // while the English one speaks.
    EXPECT_EQ(other->playPreview(Segment::Voice, {}), Outcome::OtherPreviewPlaying);
    // This ends the English preview only because the refused start made no new one; otherwise last
    // would point to the German group's preview.
    previews.last->finish();
    EXPECT_FALSE(group->values().previewing) << "the end resets the segment";
    EXPECT_EQ(SpeechTextPropertyController::runningPreviews(), 0);
    EXPECT_EQ(other->playPreview(Segment::Voice, {}), Outcome::Started);

    // Tearing the group down stops its preview and drops its observers.
    other->setupComplete();
    // The preview is still running here and finish is not called, so it is tearDown that has to
    // bring the shared count back to 0.
    other->tearDown();
    EXPECT_EQ(SpeechTextPropertyController::runningPreviews(), 0);
    EXPECT_FALSE(other->values().previewing);
    waitForSpeech();
}

TEST(SpeechDemoSentences, LanguagesWithoutOneUseEnglish) {
    const std::string english = SpeechTextPropertyController::demoSentenceForLanguage("en");
    // Checked first, because the comparisons below would also hold if all sentences were empty.
    EXPECT_FALSE(english.empty());
    EXPECT_EQ(SpeechTextPropertyController::demoSentenceForLanguage("en-gb"), english);
    EXPECT_NE(SpeechTextPropertyController::demoSentenceForLanguage("de"), english);
    EXPECT_EQ(SpeechTextPropertyController::demoSentenceForLanguage("xx"), english);
    EXPECT_EQ(SpeechTextPropertyController::demoSentenceForLanguage(""), english);
}

TEST_F(SpeechGroups, TheObjectAnnouncesItsChangesAfterUndoAndRedo) {
    int announced = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The callback refers to the local counter, so the registration must end with this scope.
    ScopedNotificationObserver observer(center,
                                        center.addObserver(speechObjectChangedNotification, container(),
                                                           [&](const Notification&) { ++announced; }));
    auto group = textGroup("English");
    auto role = makeGroup<SpeechRoleController>(specOf("SpeechObjectRole.nib"), speech);
    struct Case {
        const char* what;
        std::function<void()> action;
    };
    const Case cases[] = {
        {"text", [&] { EXPECT_TRUE(group->setString("Changed words.")); }},
        {"role", [&] { EXPECT_TRUE(role->speechRoleChanged(1)); }},
        {"language", [&] { speech->addTextForLanguage("French"); }},
    };
    // The cases build on each other: after its redo a change stays in place for the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.action();
        endPass();
        // The edit may have announced itself already. Resetting the counter here, and again before
        // the redo, makes sure that just the undo or the redo is counted.
        announced = 0;
        undoManager().undo();
        EXPECT_GT(announced, 0) << "after undo";
        announced = 0;
        undoManager().redo();
        EXPECT_GT(announced, 0) << "after redo";
    }
    waitForSpeech();
}

} // namespace
} // namespace vtl
