/*
 * Edits the text and voice that a speech object holds for one language, and previews either of
 * them. The language name picks the text on the object, so most work first checks that the object
 * has a text for it. Notifications registered in setupComplete() lead back to a refresh, which
 * fills the values from the object. A counter shared by all groups lets one preview play at a
 * time, so each way a preview can end has to lower it exactly once.
 */
#include "inspector/SpeechTextPropertyController.h"

#include "inspector/SpeechGroupSupport.h"
#include "model/CompositionDocumentServices.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "model/VistrelLanguage.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/GeneratedSpeech.h"

#include <algorithm>

namespace vtl {

using detail::asSpeechObject;

namespace {

// Previews playing anywhere in the program.
int previewsPlaying = 0;

} // namespace

// The language is read through this->spec() because the parameter has already been moved into the
// base class.
SpeechTextPropertyController::SpeechTextPropertyController(InspectorGroupSpec spec, PreviewFactory previews,
                                                           VoiceList voices)
    : InspectorGroupViewController(std::move(spec))
    , makePreview_(previews ? std::move(previews) : PreviewFactory(makeSoundSpeechPreview))
    , voiceList_(voices ? std::move(voices) : VoiceList(SpeechSynthesizer::availableVoices))
    , languageName_(this->spec().objectTextKey) {
    // Loaded before the menu is built from it. This is the only time the list is fetched, so the
    // group keeps these voices for its whole life.
    voices_ = voiceList_();
    rebuildVoiceMenu();
}

SpeechTextPropertyController::~SpeechTextPropertyController() {
    // Also gives back this group's place in the shared count; otherwise the other groups would go
    // on being refused.
    stopPreview();
}

int SpeechTextPropertyController::runningPreviews() {
    return previewsPlaying;
}

std::string SpeechTextPropertyController::demoSentenceForLanguage(const std::string& language) {
    constexpr const char* table = "SpeechDemoSentences";
    const std::string subtag = languageSubtagOfLocale(language);
    if (!subtag.empty()) {
        std::string sentence = localizedString(subtag, table);
        // A lookup that returns its own key counts as no entry: if "fr" gives "fr", the English
        // sentence is used.
        if (sentence != subtag) return sentence;
    }
    return localizedString("en", table);
}

void SpeechTextPropertyController::setObjectTextKey(const std::string& languageName) {
    languageName_ = languageName;
    // Treated like a change of object, so a preview in the old language stops too.
    currentObjectChanged();
}

void SpeechTextPropertyController::setLocaleNamer(LocaleNamer namer) {
    namer_ = std::move(namer);
    rebuildVoiceMenu();
    takeValuesFromObject();
}

// selectedVoice is an index into the menu built here, which can hold items that are not voices.
void SpeechTextPropertyController::rebuildVoiceMenu() {
    values_.voiceMenu = voiceMenuItems(voices_, namer_);
}

std::shared_ptr<CompositionGeneratedSpeechTrackObject> SpeechTextPropertyController::speechObject() const {
    return asSpeechObject(currentObject());
}

void SpeechTextPropertyController::currentObjectChanged() {
    // A preview of the previous object's text ends with it.
    stopPreview();
    InspectorGroupViewController::currentObjectChanged();
}

void SpeechTextPropertyController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionGeneratedSpeechTrackObject> object = speechObject();
    values_.enabled =
        object != nullptr && !languageName_.empty() && object->hasTextForLanguage(languageName_);
    // A disabled group clears only the working flag; text and voice keep what was last read.
    if (!values_.enabled) {
        values_.synthesizing = false;
        return;
    }
    // During playback only the enabled state is brought up to date.
    if (playing) return;
    values_.text = object->stringForLanguage(languageName_);
    const std::string voice = object->voiceForLanguage(languageName_);
    // A voice this machine lacks selects nothing: the text keeps its stored voice until the user
    // chooses another.
    values_.selectedVoice.reset();
    std::string voiceLocale;
    // The index counts every menu item: a voice after one heading is 1, not 0.
    for (std::size_t i = 0; i < values_.voiceMenu.size(); ++i)
        if (values_.voiceMenu[i].kind == VoiceMenuItem::Kind::Voice &&
            values_.voiceMenu[i].voiceIdentifier == voice)
            values_.selectedVoice = i;
    // Stays empty for a voice that is not in the list.
    for (const SpeechVoice& known : voices_)
        if (known.identifier == voice) voiceLocale = known.language;
    std::shared_ptr<VistrelLanguage> language =
        VistrelLanguage::languageFromUnlocalizedLanguageName(languageName_);
    values_.warningShown =
        voiceWarningShown(voiceLocale, language ? language->localeIdentifier() : std::string());
    synthesisStateChanged();
}

// No object, or no text in this language, counts as not working.
void SpeechTextPropertyController::synthesisStateChanged() {
    std::shared_ptr<CompositionGeneratedSpeechTrackObject> object = speechObject();
    bool working = false;
    if (object)
        if (auto it = object->speechTexts().find(languageName_); it != object->speechTexts().end())
            working = it->second->isGeneratingSpeech();
    values_.synthesizing = working;
}

void SpeechTextPropertyController::setupComplete() {
    // Dropped first, so a second call does not leave two sets of observers.
    observers_.clear();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const void* composition = container();
    observers_.emplace_back(
        center,
        center.addObserver(speechObjectChangedNotification, composition, [this](const Notification& n) {
            const auto* changed = n.value<std::shared_ptr<CompositionBaseObject>>(compositionObjectKey);
            std::shared_ptr<CompositionBaseObject> shown = currentObject();
            if (changed && shown && changed->get() == shown.get()) takeValuesFromObject();
        }));
    // The spinner turns while this language's synthesis runs, and stops when it ends either way.
    const auto synthesis = [this](const Notification& n) {
        const std::string* language = n.value<std::string>(speechLanguageKey);
        // A notification that names no language is taken to concern this one as well.
        if (language && *language != languageName_) return;
        // Called directly because the refresh below returns before it reaches this state while the
        // composition plays.
        synthesisStateChanged();
        takeValuesFromObject();
    };
    observers_.emplace_back(center, center.addObserver(speechSynthesizerRegenerationBeginningNotification,
                                                       composition, synthesis));
    observers_.emplace_back(
        center, center.addObserver(speechSynthesizerRegenerationDoneNotification, composition, synthesis));
}

void SpeechTextPropertyController::tearDown() {
    stopPreview();
    // The observers' callbacks hold this, so they go when the group is taken down.
    observers_.clear();
}

// Having no text to change, or the same text, is a success without an edit, so no empty undo step
// appears.
Status SpeechTextPropertyController::setString(const std::string& text) {
    std::shared_ptr<CompositionGeneratedSpeechTrackObject> object = speechObject();
    if (!object || !object->hasTextForLanguage(languageName_)) return {};
    if (object->stringForLanguage(languageName_) == text) return {};
    const std::string language = languageName_;
    return edit("Speech Text", [&](CompositionBaseObject& changed) -> Status {
        auto* speech = dynamic_cast<CompositionGeneratedSpeechTrackObject*>(&changed);
        if (!speech) return fail("The object is no speech.");
        speech->setStringForLanguage(text, language);
        return {};
    });
}

Status SpeechTextPropertyController::voiceChosen(std::size_t menuIndex, const std::string& typedText) {
    // The menu also holds items that are not voices; their indices are refused like those past the
    // end.
    if (menuIndex >= values_.voiceMenu.size() ||
        values_.voiceMenu[menuIndex].kind != VoiceMenuItem::Kind::Voice)
        return fail("No such voice.");
    std::shared_ptr<CompositionGeneratedSpeechTrackObject> object = speechObject();
    if (!object || !object->hasTextForLanguage(languageName_)) return fail("No speech text is shown.");
    // Voice and language are copied, so the edit does not depend on the group's values staying as
    // they are.
    const std::string voice = values_.voiceMenu[menuIndex].voiceIdentifier;
    const std::string language = languageName_;
    Status done = edit("Voice", [&](CompositionBaseObject& changed) -> Status {
        auto* speech = dynamic_cast<CompositionGeneratedSpeechTrackObject*>(&changed);
        if (!speech) return fail("The object is no speech.");
        // Text typed but not yet committed is stored in the same step, so one undo takes back
        // both.
        if (speech->stringForLanguage(language) != typedText)
            speech->setStringForLanguage(typedText, language);
        speech->setVoiceForLanguage(voice, language);
        return {};
    });
    if (!done) return done;
    // Remembered only after the edit succeeded, and outside its closure. The voice is kept per
    // language, the latest replacing the one before.
    if (CompositionObjectsContainer* composition = container(); composition && composition->document())
        composition->document()->recentlyUsedVoices()[language] = voice;
    return done;
}

SpeechTextPropertyController::PreviewOutcome
SpeechTextPropertyController::playPreview(PreviewSegment segment, const std::string& typedText) {
    // Stopping our own preview lowers the count from 1 to 0, so a press on the other segment
    // passes the check below and starts at once.
    if (preview_ && preview_->isRunning()) {
        const bool sameSegment = values_.previewing == segment;
        stopPreview();
        if (sameSegment) {
            takeValuesFromObject();
            return PreviewOutcome::Stopped;
        }
    }
    // This group's preview has stopped by now, so what is still counted belongs to another group.
    if (previewsPlaying > 0) return PreviewOutcome::OtherPreviewPlaying;
    std::string voice;
    // With no voice selected the identifier stays empty, and the locale comes from the group's
    // language instead.
    if (values_.selectedVoice) voice = values_.voiceMenu[*values_.selectedVoice].voiceIdentifier;
    std::string voiceLocale;
    for (const SpeechVoice& known : voices_)
        if (known.identifier == voice) voiceLocale = known.language;
    if (voiceLocale.empty())
        if (std::shared_ptr<VistrelLanguage> language =
                VistrelLanguage::languageFromUnlocalizedLanguageName(languageName_))
            voiceLocale = language->localeIdentifier();
    // The demo sentence follows the voice's own locale, not the group's language, when the two
    // differ.
    const std::string text =
        segment == PreviewSegment::Text ? typedText : demoSentenceForLanguage(voiceLocale);
    // Text of nothing but spaces, tabs or line breaks beeps before a preview is created or
    // counted.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return PreviewOutcome::Beep;
    if (!preview_) preview_ = makePreview_();
    if (!preview_) return PreviewOutcome::Failed;
    // The callback checks this before it touches the group, so one that arrives after the group
    // has gone does nothing.
    const std::weak_ptr<const void> alive = groupLifetime();
    Status started = preview_->start(text, voice, [this, alive] {
        if (!alive.expired()) previewFinished();
    });
    if (!started) {
        logMessage("inspector: the speech preview could not start: " + started.error());
        return PreviewOutcome::Failed;
    }
    // Counted only once the start succeeded, and together with previewing: whoever clears
    // previewing also lowers the count.
    ++previewsPlaying;
    values_.previewing = segment;
    takeValuesFromObject();
    return PreviewOutcome::Started;
}

void SpeechTextPropertyController::previewFinished() {
    // If stopPreview() got here first, previewing is empty and the count is not lowered a second
    // time.
    if (!values_.previewing) return;
    values_.previewing.reset();
    --previewsPlaying;
    takeValuesFromObject();
}

// The preview does not report a stop, so the count is lowered here. Calling it again, or with
// nothing running, changes nothing: after 0, 1, 0 the count stays at 0.
void SpeechTextPropertyController::stopPreview() {
    if (preview_) preview_->stop();
    if (values_.previewing) {
        values_.previewing.reset();
        --previewsPlaying;
    }
}

void SpeechTextPropertyController::removeProperty() {
    stopPreview();
    std::shared_ptr<CompositionGeneratedSpeechTrackObject> object = speechObject();
    if (!object) return;
    // Copied and captured by value, because the pane empties its groups around this change.
    const std::string language = languageName_;
    const Status removed = changeGroupsOfObject(
        container(), object, "Remove Language", [language](CompositionBaseObject& changed) -> Status {
            auto* speech = dynamic_cast<CompositionGeneratedSpeechTrackObject*>(&changed);
            if (!speech) return fail("The object is no speech.");
            speech->removeTextForLanguage(language);
            return {};
        });
    // There is no Status to return, so a failure goes to the log.
    logIfFailed(removed, "The language was not removed");
}

} // namespace vtl
