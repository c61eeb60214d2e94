// Generated speech: texts per language synthesized into files of the document's speech folder,
// the object's length, undo of texts, voices and role, removal, saving, archives, copies, the
// fallback when a synthesis fails, and which roles play.

#include "tracks/GeneratedSpeech.h"

#include "audio/AudioTrackPlayer.h"
#include "document/CompositionDocument.h"
#include "model/SharedMediaManager.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/media/MediaAsset.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

using SpeechObject = CompositionGeneratedSpeechTrackObject;

// Spoken length has to differ between the two texts: the length test expects the German speech to
// last longer than the English one, so the German text must stay clearly the longer of the two.
constexpr const char* englishText = "Welcome to this short tour of the new timeline and its tracks.";
constexpr const char* germanText =
    "Willkommen zu diesem kurzen Rundgang durch die neue Zeitleiste, ihre Spuren und ihre vielen Werkzeuge.";

// Points the speech folder at a path the fixture chooses, so synthesized files stay out of real
// documents. The base has to be set before the first speech object gets a text, because files are
// written below it.
class SpeechDocument : public CompositionDocument {
public:
    std::string generatedSpeechBasePath() const override { return base; }
    std::string base;
};

// What a user sees of a speech object's texts: language, text and voice. The files and durations
// change with every synthesis, so undo is checked against this view of the object.
class SpeechTextsView : public Archivable {
public:
    explicit SpeechTextsView(std::shared_ptr<SpeechObject> object)
        : object_(std::move(object)) {}
    std::string archivedClassName() const override { return "NSObject"; }
    // The language name is part of each key, so adding or removing a language changes the set of
    // keys and not just their values. The role is encoded too, which makes an unintended role
    // change show up in a check of the texts.
    void encodeWithCoder(KeyedArchiver& coder) const override {
        for (const auto& [name, speech] : object_->speechTexts()) {
            coder.encodeObject(name + ".text", ArchivedValue(speech->speechText()));
            coder.encodeObject(name + ".voice", ArchivedValue(speech->voice()));
        }
        coder.encodeInt32("role", object_->speechRole());
    }
    // There is nothing to restore: the view holds no state of its own and reads the live object at
    // each encoding, which lets one view serve several checks in a row.
    void initWithCoder(KeyedUnarchiver&) override {}

private:
    std::shared_ptr<SpeechObject> object_;
};

// Returns the first installed voice whose language starts with the prefix, so "en" accepts "en-US"
// as well as "en-GB". The search with rfind from position 0 can match only at the start of the
// string. The voice named by the second argument is skipped, which is how tests get a voice
// different from the current one. Without a match the result is empty, so a test that needs a
// voice has to check for that.
std::string firstVoiceOf(const std::string& prefix, const std::string& other = {}) {
    for (const SpeechVoice& voice : SpeechSynthesizer::availableVoices()) {
        if (voice.language.rfind(prefix, 0) == 0 && voice.identifier != other) return voice.identifier;
    }
    return {};
}

class GeneratedSpeechTest : public ::testing::Test {
protected:
    // Classes are registered before anything is archived or decoded, and the document gets its
    // speech folder before any object exists. The process id separates test processes running at
    // the same time, the counter separates tests within one process. Script 0 is the common
    // starting language, since some tests switch it.
    GeneratedSpeechTest() {
        registerVisualObjectClasses();
        SpeechObject::registerClasses();
        AudioHardware::setShared(hardware_);
        folder_ = fs::temp_directory_path() / ("vistrel-generated-speech-" + std::to_string(::getpid()) +
                                               "-" + std::to_string(counter_++));
        fs::create_directories(folder_);
        document_.base = (folder_ / "GeneratedSpeech").string();
        container()->setLanguageScript(0);
    }
    // The order matters: synthesis is stopped before the folder it writes to goes away, and the
    // main loop turns once while the objects and the document still exist. The folder is removed
    // with an error code because an exception leaving a destructor would end the test program.
    ~GeneratedSpeechTest() override {
        for (const auto& object : made_)
            object->stopGeneratingSpeech();
        runMainLoopOnce(0);
        AudioHardware::setShared(nullptr);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    CompositionObjectsContainer* container() { return document_.objectsContainer().get(); }
    CompositionUndoManager& undoManager() { return *document_.undoManager(); }

    // The extra reference in made_ lets the destructor stop the synthesis even of an object that a
    // test has removed from the container.
    std::shared_ptr<SpeechObject> makeSpeechObject() {
        auto object = makeModelObject<SpeechObject>(container());
        container()->addObject(object);
        made_.push_back(object);
        return object;
    }

    // Adds texts and waits for them, with empty undo stacks afterwards.
    std::shared_ptr<SpeechObject>
    makeSpokenObject(std::initializer_list<std::pair<const char*, const char*>> texts) {
        // All texts are added before the single wait, so several syntheses may be pending
        // together. Clearing the undo stacks afterwards means that the first undo in a test
        // reverts the test's own change and not this preparation.
        auto object = makeSpeechObject();
        for (const auto& [language, text] : texts) {
            object->addTextForLanguage(language);
            object->setStringForLanguage(text, language);
        }
        waitForSpeech(*object);
        undoManager().removeAllActions();
        return object;
    }

    // A fatal assertion leaves only this function, which is why it returns void; the calling test
    // carries on after a timeout and fails at its own checks. The extra turn of the main loop lets
    // work queued at the end of the synthesis run before the caller looks at the results.
    static void waitForSpeech(const SpeechObject& object) {
        ASSERT_TRUE(runMainLoopUntil([&] { return !object.isGeneratingSpeech(); }, 120));
        runMainLoopOnce(0);
    }

    // Path of a file in the live speech folder, where synthesis puts it. The package path below is
    // a different place, which only the saving test fills.
    std::string livePath(const std::string& identifier) const { return document_.base + "/" + identifier; }
    fs::path packagePath() const { return folder_ / "Saved.vistrelcomposition"; }

    SpeechDocument document_;
    // Declared after the document, so these references are released before the document is
    // destroyed.
    std::vector<std::shared_ptr<SpeechObject>> made_;

private:
    static inline int counter_ = 0;
    std::shared_ptr<NullAudioHardware> hardware_ = std::make_shared<NullAudioHardware>();
    fs::path folder_;
};

} // namespace

TEST_F(GeneratedSpeechTest, ObjectLengthFollowsTheLongestTextWhateverTheLanguage) {
    auto empty = makeSpeechObject();
    // Start and end are both 2, so the object has no length and the shown end is 2 + 4 = 6.
    // Reevaluating without any text then gives the real length its minimum of 1.
    empty->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 2);
    EXPECT_DOUBLE_EQ(empty->snapEndTime(), 6.0) << "4 s shown while start equals end";
    empty->reevaluateDurations(nullptr);
    EXPECT_DOUBLE_EQ(empty->endTime() - empty->startTime(), 1.0) << "at least 1 s";

    auto object = makeSpokenObject({{"English", englishText}, {"German", germanText}});
    const double english = object->durationForLanguage("English");
    const double german = object->durationForLanguage("German");
    // More than 1 shows that the measured length comes from the speech and not from the minimum of
    // an empty object.
    EXPECT_GT(english, 1.0);
    EXPECT_GT(german, english);
    EXPECT_EQ(object->cachedLanguageName(), std::optional<std::string>("English, German"));
    // German belongs to script 2 and is the longest text, yet the object keeps the German length
    // under the other scripts too, so switching language never changes the object's extent on the
    // timeline.
    for (int32_t language : {0, 2, -1}) {
        SCOPED_TRACE(language);
        container()->setLanguageScript(language);
        object->reevaluateDurations(nullptr);
        EXPECT_NEAR(object->endTime() - object->startTime(), german, 1e-9);
    }
    EXPECT_EQ(object->durationOfLanguageScript(2), german);
    // A script without a text reports 0 and not 1: the minimum applies to the object's length, not
    // to the duration of a language.
    EXPECT_EQ(object->durationOfLanguageScript(3), 0.0);
    ASSERT_TRUE(object->assetTrackForLanguageScript(0).has_value());
    EXPECT_EQ(object->assetTrackForLanguageScript(0)->codecName, "pcm_s16be");
    EXPECT_EQ(object->languages().size(), 2u);
}

TEST_F(GeneratedSpeechTest, UndoingAVoiceChangeSynthesizesIntoANewFileAndDeletesTheOld) {
    auto object = makeSpokenObject({{"English", englishText}});
    // The pointer is kept because the same speech lives through every change below; only its voice
    // and file name are replaced. File names are copied into strings for the same reason, as the
    // speech will report a new one after each synthesis.
    const std::shared_ptr<GeneratedSpeech> speech = object->speechTexts().at("English");
    const std::string firstVoice = speech->voice();
    // Needs a second English voice on the machine. With only one, the assertion below ends the
    // test before anything is changed.
    const std::string otherVoice = firstVoice.empty() ? std::string() : firstVoiceOf("en", firstVoice);
    ASSERT_FALSE(otherVoice.empty());
    const std::string first = speech->fileIdentifier();
    ASSERT_TRUE(fs::exists(livePath(first)));

    ASSERT_TRUE(object->setVoiceForLanguage(otherVoice, "English"));
    waitForSpeech(*object);
    const std::string second = speech->fileIdentifier();
    EXPECT_NE(second, first);
    EXPECT_TRUE(fs::exists(livePath(second)));
    EXPECT_FALSE(fs::exists(livePath(first)));

    // Undo restores voice and text at once, but the first file is already deleted, so the sound
    // has to be synthesized again. That gives a third name instead of the first one, and the
    // second file goes once the new one is there.
    undoManager().undo();
    EXPECT_EQ(speech->voice(), firstVoice);
    EXPECT_EQ(speech->speechText(), englishText);
    waitForSpeech(*object);
    const std::string third = speech->fileIdentifier();
    EXPECT_NE(third, second);
    EXPECT_NE(third, first);
    EXPECT_TRUE(fs::exists(livePath(third)));
    EXPECT_FALSE(fs::exists(livePath(second)));

    // Redo takes the same path as undo: the voice is back immediately, the file follows after the
    // wait, and the file it replaces is gone.
    undoManager().redo();
    EXPECT_EQ(speech->voice(), otherVoice);
    waitForSpeech(*object);
    EXPECT_FALSE(fs::exists(livePath(third)));
    EXPECT_TRUE(fs::exists(livePath(speech->fileIdentifier())));
}

TEST_F(GeneratedSpeechTest, RemovingATextAndUndoingBringsTheSameSpeechBackWithANewFile) {
    auto object = makeSpokenObject({{"English", englishText}, {"German", germanText}});
    // Holding the pointer keeps the removed speech alive, so the comparison after undo really
    // tells the same object from an equal new one.
    const std::shared_ptr<GeneratedSpeech> german = object->speechTexts().at("German");
    const std::string removedFile = german->fileIdentifier();

    // The file disappears during the call itself, without a turn of the main loop, and the object
    // shrinks to the English text, the only one left.
    object->removeTextForLanguage("German");
    EXPECT_FALSE(object->hasTextForLanguage("German"));
    EXPECT_FALSE(fs::exists(livePath(removedFile)));
    EXPECT_EQ(object->cachedLanguageName(), std::optional<std::string>("English"));
    EXPECT_NEAR(object->endTime() - object->startTime(), object->durationForLanguage("English"), 1e-9);
    runMainLoopOnce(0);

    undoManager().undo();
    ASSERT_TRUE(object->hasTextForLanguage("German"));
    EXPECT_EQ(object->speechTexts().at("German"), german);
    waitForSpeech(*object);
    EXPECT_NE(german->fileIdentifier(), removedFile);
    EXPECT_TRUE(fs::exists(livePath(german->fileIdentifier())));
    EXPECT_EQ(german->speechText(), germanText);
    // German is the longer text again, so its new synthesis decides the object's length.
    EXPECT_NEAR(object->endTime() - object->startTime(), german->synthesizedDuration(), 1e-9);
    const std::vector<std::string>& panes = object->propertyNames();
    // The pane of the returning language has to go in front of the dependent objects pane, which
    // stays last, and it must appear once, not a second time after the undo.
    EXPECT_EQ(panes.back(), "DependentObjectPropertiesView.nib");
    EXPECT_EQ(std::count(panes.begin(), panes.end(), "Speech_German"), 1);
}

TEST_F(GeneratedSpeechTest, UndoRoundTripsOnTextsVoicesAndRole) {
    auto object = makeSpokenObject({{"English", englishText}});
    test::UndoRoundTrip texts(undoManager(), std::make_shared<SpeechTextsView>(object));
    texts.check("text", [&] { object->setStringForLanguage("Something else to say.", "English"); });
    texts.check("voice", [&] {
        object->setVoiceForLanguage(firstVoiceOf("en", object->voiceForLanguage("English")), "English");
    });
    texts.check("add", [&] { object->addTextForLanguage("German"); });
    texts.check("remove", [&] { object->removeTextForLanguage("English"); });
    waitForSpeech(*object);
    // A role change must leave files and durations alone, so here the whole object can be compared
    // instead of the view of its texts. The wait above is needed first: a synthesis finishing
    // during the check would change the file name and look like a failed undo.
    test::UndoRoundTrip whole(undoManager(), object);
    whole.check("role", [&] { object->setSpeechRole(1); });
}

TEST_F(GeneratedSpeechTest, SavingWritesOnlyTheMissingFilesIntoThePackage) {
    auto object = makeSpokenObject({{"English", englishText}, {"German", germanText}});
    const fs::path speechFolder = packagePath() / "GeneratedSpeech";
    fs::create_directories(speechFolder);
    const std::string kept = object->speechTexts().at("English")->fileIdentifier();
    // The placeholder is not audio on purpose. If the save wrote this file again, the text would
    // be replaced by sound data, so finding it unchanged proves that names already in the package
    // are skipped.
    std::ofstream(speechFolder / kept) << "already saved";

    // A text still being synthesized is finished before the save reports.
    object->setStringForLanguage("Noch ein Satz.", "German");
    ASSERT_TRUE(object->saveSpeechFilesTo(packagePath().string()).ok());
    EXPECT_FALSE(object->isGeneratingSpeech());
    std::ifstream keptFile(speechFolder / kept);
    std::string content;
    std::getline(keptFile, content);
    EXPECT_EQ(content, "already saved");
    // Read only after the save, because the new German text has been given a new file by then.
    // Opening that file as media shows that a complete sound file was written and not just a name
    // created.
    const std::string written = object->speechTexts().at("German")->fileIdentifier();
    Result<std::shared_ptr<const MediaAsset>> asset = MediaAsset::open((speechFolder / written).string());
    ASSERT_TRUE(asset.ok()) << asset.error();
    EXPECT_EQ((*asset)->track(0)->codecName, "pcm_s16be");
    // Two entries, one per language: neither the file of the replaced German text nor a temporary
    // file may end up in the package.
    EXPECT_EQ(std::distance(fs::directory_iterator(speechFolder), fs::directory_iterator()), 2);
}

TEST_F(GeneratedSpeechTest, ArchivesKeepTextsAndUseOnlyPlainFileNames) {
    auto object = makeSpokenObject({{"English", englishText}, {"German", germanText}});
    object->setSpeechRole(2);
    Result<PlistBytes> archived = KeyedArchiver::archivedData(object);
    ASSERT_TRUE(archived.ok()) << archived.error();
    EXPECT_EQ(archived.value(), KeyedArchiver::archivedData(object).value()) << "the same bytes every time";

    Result<std::shared_ptr<SpeechObject>> decoded = KeyedUnarchiver::unarchive<SpeechObject>(*archived);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const SpeechObject& copy = **decoded;
    EXPECT_EQ(copy.speechRole(), 2);
    EXPECT_EQ(copy.propertyNames(), object->propertyNames());
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        const auto& original = object->speechTexts().at(language);
        const auto& restored = copy.speechTexts().at(language);
        EXPECT_EQ(restored->speechText(), original->speechText());
        EXPECT_EQ(restored->voice(), original->voice());
        EXPECT_EQ(restored->fileIdentifier(), original->fileIdentifier());
        EXPECT_EQ(restored->synthesizedDuration(), original->synthesizedDuration());
        // The back reference must lead to the decoded object; pointing at the original would tie
        // the restored speech to the wrong owner.
        EXPECT_EQ(restored->speechObject(), &copy);
    }

    // A stored name that is not one of ours never becomes a path: the text is synthesized anew.
    for (const char* stored : {"../../outside.aiff", "/etc/passwd", "speech.aiff", ""}) {
        SCOPED_TRACE(stored);
        object->speechTexts().at("English")->setFileIdentifier(stored);
        Result<PlistBytes> damaged = KeyedArchiver::archivedData(object);
        ASSERT_TRUE(damaged.ok());
        auto reread = KeyedUnarchiver::unarchive<SpeechObject>(*damaged);
        ASSERT_TRUE(reread.ok()) << reread.error();
        std::shared_ptr<SpeechObject> loaded = *reread;
        EXPECT_TRUE(loaded->speechTexts().at("English")->fileIdentifier().empty());
        // Decoding alone leaves the file name empty. Only after the object has its container and
        // the document has been passed down is there a folder to write to, and the wait then
        // covers the new synthesis. Adding it to made_ lets the destructor stop it if the wait
        // fails.
        loaded->setObjectsContainer(container());
        container()->addObject(loaded);
        made_.push_back(loaded);
        loaded->propagateDocument();
        waitForSpeech(*loaded);
        const std::string name = loaded->speechTexts().at("English")->fileIdentifier();
        EXPECT_TRUE(GeneratedSpeech::isPlainSpeechFileName(name)) << name;
        EXPECT_TRUE(fs::exists(livePath(name)));
    }
}

TEST_F(GeneratedSpeechTest, AFailedSynthesisKeepsThePreviousFileAndDuration) {
    auto object = makeSpokenObject({{"English", englishText}});
    const std::shared_ptr<GeneratedSpeech> speech = object->speechTexts().at("English");
    const std::string file = speech->fileIdentifier();
    const double duration = speech->synthesizedDuration();

    // A voice this machine lacks (a document made elsewhere) speaks with the language's default
    // voice, and stays stored as it is.
    EXPECT_TRUE(object->setVoiceForLanguage("no such voice", "English"));
    waitForSpeech(*object);
    EXPECT_EQ(speech->voice(), "no such voice");
    EXPECT_TRUE(speech->synthesisError().empty()) << speech->synthesisError();
    EXPECT_TRUE(fs::exists(livePath(speech->fileIdentifier())));
    const std::string spokenFile = speech->fileIdentifier();
    const double spokenDuration = speech->synthesizedDuration();

    // Failed on the way: the speech folder goes away while a long text is being written. The
    // speech thread may make its temporary file in the folder while it is being removed, so it is
    // removed until it is gone; either way that synthesis has nowhere to put its file.
    object->setVoiceForLanguage(firstVoiceOf("en"), "English");
    // The long text keeps the synthesis busy while the folder is removed below. The wait comes
    // only after the removal, so the result cannot be delivered on the main loop before the folder
    // is gone.
    speech->setSpeechText(std::string(3000, 'a'));
    std::error_code error;
    // The attempts are limited so that a folder that keeps coming back fails the test instead of
    // hanging it. The error code version is used because files may vanish or appear while the
    // folder is walked, and that must not throw.
    for (int attempt = 0; attempt < 1000 && fs::exists(document_.base); ++attempt)
        fs::remove_all(document_.base, error);
    ASSERT_FALSE(fs::exists(document_.base)) << error.message();
    waitForSpeech(*object);
    // Name and duration stay those of the last synthesis that succeeded, although the file itself
    // went away with the folder.
    EXPECT_EQ(speech->fileIdentifier(), spokenFile);
    EXPECT_EQ(speech->synthesizedDuration(), spokenDuration);
    // The unknown voice did lead to a new synthesis: its file differs from the one made at the
    // start.
    EXPECT_NE(file, spokenFile);
    EXPECT_GT(duration, 0);
}

TEST_F(GeneratedSpeechTest, CopiesHaveFilesOfTheirOwn) {
    auto object = makeSpokenObject({{"English", englishText}});
    // The copy is not added to the container here and still gets its speech synthesized, so it has
    // to be waited for and stopped at the end like the others.
    auto copy = std::static_pointer_cast<SpeechObject>(object->copy());
    made_.push_back(copy);
    waitForSpeech(*copy);
    const auto& original = object->speechTexts().at("English");
    const auto& copied = copy->speechTexts().at("English");
    EXPECT_NE(copied, original);
    EXPECT_EQ(copied->speechText(), original->speechText());
    EXPECT_EQ(copied->voice(), original->voice());
    // Separate names matter because replacing or removing a text deletes its file; with a shared
    // name, a change to one object would silence the other.
    EXPECT_NE(copied->fileIdentifier(), original->fileIdentifier());
    EXPECT_TRUE(fs::exists(livePath(copied->fileIdentifier())));
    EXPECT_TRUE(fs::exists(livePath(original->fileIdentifier())));
    EXPECT_EQ(copied->speechObject(), copy.get());
}

TEST_F(GeneratedSpeechTest, OnlyRolesThatSpeakPlay) {
    // One row per role with the expected outcome; role 1 is the one that stays silent.
    struct RoleCase {
        int32_t role;
        bool plays;
    };
    const RoleCase cases[] = {{0, true}, {1, false}, {2, true}};
    auto object = makeSpokenObject({{"English", englishText}});
    // Starting at 10 leaves room before the object: 10.5 and 11.0 fall inside it, 9.0 lies one
    // second ahead of it.
    object->setStartTimeEndTime(vtl::test::timeMoveKey(), 10, object->endTime() + 10);
    object->languageChanged(nullptr);
    ASSERT_NE(object->player(), nullptr);
    for (const RoleCase& c : cases) {
        SCOPED_TRACE(c.role);
        object->setSpeechRole(c.role);
        NotificationCenter::defaultCenter().post(didStartPlayNotification, container(),
                                                 {{"currentTime", 10.5}});
        EXPECT_EQ(object->playerShouldPlay(), c.plays);
        EXPECT_EQ(object->player()->playerRunning(), c.plays);
        // Moving the time during playback must neither start the silent role nor stop the others.
        // The stop that follows makes each role begin with an idle player.
        object->setCurrentMovieTime(11.0);
        EXPECT_EQ(object->player()->playerRunning(), c.plays);
        NotificationCenter::defaultCenter().post(didStopPlayNotification, container());
        EXPECT_FALSE(object->player()->playerRunning());
    }

    // A start ahead waits for its time; one within 50 ms of the end starts nothing.
    object->setSpeechRole(0);
    // Playback begins at 9.0 and the object at 10, so the start is only scheduled; the player
    // begins about one second later, well within the limit of 5.
    NotificationCenter::defaultCenter().post(didStartPlayNotification, container(), {{"currentTime", 9.0}});
    EXPECT_TRUE(object->hasScheduledPlay());
    EXPECT_FALSE(object->player()->playerRunning());
    ASSERT_TRUE(runMainLoopUntil([&] { return object->player()->playerRunning(); }, 5));
    NotificationCenter::defaultCenter().post(didStopPlayNotification, container());
    // 0.04 before the end is 40 ms, less than the 50 ms limit, so neither a running player nor a
    // scheduled start may result.
    NotificationCenter::defaultCenter().post(didStartPlayNotification, container(),
                                             {{"currentTime", object->snapEndTime() - 0.04}});
    EXPECT_FALSE(object->player()->playerRunning());
    EXPECT_FALSE(object->hasScheduledPlay());

    // Another language without a text has no player.
    container()->setLanguageScript(2);
    EXPECT_EQ(object->player(), nullptr);
}

TEST_F(GeneratedSpeechTest, DeletingTheObjectPutsItsFilesInTheCleanUpBasketUntilUndone) {
    auto object = makeSpokenObject({{"English", englishText}});
    // The paths are taken before the removal, to compare them with the basket afterwards.
    const std::vector<std::string> files = object->allGeneratedSpeechFilesPaths();
    ASSERT_EQ(files.size(), 1u);
    SharedMediaManager& media = SharedMediaManager::sharedInstance();
    // Removal only puts the files in the document's basket and leaves them on disk, so undo can
    // bring the object back with its sound intact. Undo must also empty the basket, or closing the
    // document would delete files that are in use again.
    container()->removeObject(object.get());
    runMainLoopOnce(0);
    EXPECT_EQ(media.cleanUpBasket(&document_), files);
    EXPECT_TRUE(fs::exists(files.front())) << "deleted only when the document closes";
    undoManager().undo();
    EXPECT_TRUE(container()->containsObject(object.get()));
    EXPECT_TRUE(media.cleanUpBasket(&document_).empty());
}
