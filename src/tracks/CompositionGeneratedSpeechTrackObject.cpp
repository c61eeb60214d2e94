// CompositionGeneratedSpeechTrackObject: texts per language, files, durations, archive and copies.
// Playback lives in CompositionGeneratedSpeechTrackObjectPlayback.cpp.

#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include "audio/AudioTrackPlayer.h"
#include "model/CompositionDocumentServices.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "model/SharedMediaManager.h"
#include "model/VistrelLanguage.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/media/MediaAsset.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "tracks/GeneratedSpeech.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace vtl {

namespace {

using Object = CompositionGeneratedSpeechTrackObject;

// The two fixed ends of the pane list: initWithCoder keeps rolePane first and setPropertyNames
// keeps dependentPane last. Language panes go between them.
constexpr const char* rolePane = "SpeechObjectRole.nib";
constexpr const char* newTextPane = "NewSpeechText.nib";
constexpr const char* dependentPane = "DependentObjectPropertiesView.nib";

// Adding a text and removing it must build the same name, because removal finds the pane by
// comparing strings. "German" gives "Speech_German".
std::string speechPaneName(const std::string& languageName) {
    return "Speech_" + languageName;
}

std::string lowercased(std::string text) {
    // The cast through unsigned char matters: std::tolower is undefined for negative char values,
    // which bytes above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

const ModelKeyTable<CompositionGeneratedSpeechTrackObject>& Object::keyValueTable() {
    // Naming the setter here means that a change by key also goes through its refusal check and
    // invalidation.
    static const auto table =
        ModelKeyTable<Object>().undoable("speechRole", &Object::speechRole, &Object::setSpeechRole);
    return table;
}

Object::CompositionGeneratedSpeechTrackObject(CompositionObjectsContainer* container)
    : ModelKeyCoding(container) {}

Object::CompositionGeneratedSpeechTrackObject(CompositionObjectsContainer* container,
                                              std::shared_ptr<CompositionBaseState> baseState)
    : ModelKeyCoding(container, std::move(baseState)) {}

// Handlers capture a bare this, so observation ends before anything else is torn down. The texts
// can outlive the object in undo steps, which is why their syntheses are stopped explicitly and
// not left to the map's destruction.
Object::~CompositionGeneratedSpeechTrackObject() {
    observers_.clear();
    cancelScheduledPlay();
    releasePlayer();
    for (const auto& [name, speech] : speechTexts_)
        speech->stopGeneratingSpeech();
}

void Object::didConstruct() {
    // Read before the base class runs its own step, so the test sees the object as its constructor
    // left it. Only an object without a none state gets the default name and panes.
    const bool isNew = noneAnimationState() == nullptr;
    CompositionRectangularObject::didConstruct();
    // The set-up below must not become something the user can undo. The earlier setting is put
    // back afterwards, not simply false, so a caller that had already disabled undo keeps it
    // disabled.
    const bool wasDisabled = undoDisabled();
    CompositionUndoObject::setUndoDisabled(true);
    setVistrelLanguage(std::make_shared<VistrelLanguage>(ownLanguageCode));
    if (isNew) {
        setName(localizedString("New Generated Speech"));
        setPropertyNames({rolePane, newTextPane});
    }
    CompositionUndoObject::setUndoDisabled(wasDisabled);
    observeNotifications();
}

void Object::setObjectsContainer(CompositionObjectsContainer* container) {
    // Three of the observers are bound to the old container as sender, so they are dropped before
    // the change and made again for the new one.
    observers_.clear();
    CompositionRectangularObject::setObjectsContainer(container);
    observeNotifications();
}

void Object::observeNotifications() {
    // Clearing first lets this run again after a move, an undelete or a document change without a
    // handler being called twice for one notification.
    observers_.clear();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, const void* sender,
                       std::function<void(const Notification&)> handler) {
        observers_.emplace_back(center, center.addObserver(name, sender, std::move(handler)));
    };
    // Observed from any sender, even without a container; reevaluateDurations itself turns away
    // notifications that belong to another container.
    observe(speechSynthesizerRegenerationDoneNotification, nullptr,
            [this](const Notification& n) { reevaluateDurations(&n); });
    const CompositionObjectsContainer* container = compositionObjectsContainer();
    // A null sender means any sender, so going on without a container would make the object react
    // to playback and language changes of every composition.
    if (!container) return;
    observe(currentLanguageScriptChangedNotification, container,
            [this](const Notification& n) { languageChanged(&n); });
    observe(didStartPlayNotification, container, [this](const Notification& n) { didStartPlay(n); });
    observe(didStopPlayNotification, container, [this](const Notification& n) { didStopPlay(n); });
}

void Object::propagateDocument() {
    CompositionObjectsContainer* container = compositionObjectsContainer();
    CompositionDocumentServices* document = container ? container->document() : nullptr;
    // The texts get their owner and document before languageChanged runs, so the playback side
    // sees them already connected.
    for (const auto& [name, speech] : speechTexts_) {
        speech->setSpeechObject(this);
        speech->setDocument(document);
    }
    observeNotifications();
    languageChanged(nullptr);
}

// --- Texts

void Object::registerUndo(std::function<void()> action) {
    // The action is silently dropped when changes are not being registered or there is no undo
    // manager; the change itself still goes ahead.
    if (!registersUndoForChanges()) return;
    if (CompositionUndoManager* manager = undoManager()) manager->registerUndo(this, std::move(action));
}

std::shared_ptr<GeneratedSpeech> Object::speechForLanguage(const std::string& languageName) const {
    auto it = speechTexts_.find(languageName);
    return it == speechTexts_.end() ? nullptr : it->second;
}

std::shared_ptr<GeneratedSpeech> Object::speechForLanguageScript(int32_t languageScript) const {
    // A script number without a language name gives null, the same answer as a language without a
    // text.
    std::optional<std::string> name = VistrelLanguage::unlocalizedNameFromScript(languageScript);
    return name ? speechForLanguage(*name) : nullptr;
}

void Object::addTextForLanguage(const std::string& languageName) {
    // A second add for a language keeps the existing text and its voice, and registers no undo
    // step.
    if (hasTextForLanguage(languageName)) return;
    // The step holds the object weakly, so the undo stack does not keep it alive; once the object
    // is gone the step does nothing. Run as an undo, removeTextForLanguage registers the opposite
    // step, which gives redo.
    registerUndo([self = weak_from_this(), languageName] {
        if (auto object = std::static_pointer_cast<Object>(self.lock()))
            object->removeTextForLanguage(languageName);
    });
    CompositionObjectsContainer* container = compositionObjectsContainer();
    CompositionDocumentServices* document = container ? container->document() : nullptr;
    auto speech = std::make_shared<GeneratedSpeech>(document, this, languageName);
    // The voice is chosen in three steps: the one last used for this language in the document,
    // then the default voice for the language, then the synthesizer's general default. Without a
    // document the first step is skipped.
    std::string voice;
    if (document) {
        auto& recent = document->recentlyUsedVoices();
        if (auto it = recent.find(languageName); it != recent.end()) voice = it->second;
    }
    if (voice.empty())
        voice = defaultVoiceForLanguage(languageName).value_or(SpeechSynthesizer::defaultVoice());
    speechTexts_[languageName] = speech;
    speech->setInitialVoice(voice);
    addPropertyName(speechPaneName(languageName));
    // Passing the list through setPropertyNames again puts the dependent pane back behind the
    // language pane just added.
    setPropertyNames(propertyNames());
    redoCachedLanguageName();
    invalidate();
    if (document) document->setMostRecentLanguageName(languageName);
    postLanguageChanged();
}

// Takes in a finished text, as the undo of a removal does. A text already held for the same
// language is replaced, unlike in addTextForLanguage, which leaves it alone.
void Object::addSpeechObject(const std::shared_ptr<GeneratedSpeech>& speech) {
    if (!speech) return;
    const std::string languageName = speech->unlocalizedLanguageName();
    registerUndo([self = weak_from_this(), languageName] {
        if (auto object = std::static_pointer_cast<Object>(self.lock()))
            object->removeTextForLanguage(languageName);
    });
    speech->setSpeechObject(this);
    speechTexts_[languageName] = speech;
    // removeTextForLanguage removed the synthesized file, so a text that comes back through undo
    // needs a new one.
    speech->resynthesize();
    addPropertyName(speechPaneName(languageName));
    setPropertyNames(propertyNames());
    redoCachedLanguageName();
    invalidate();
    postLanguageChanged();
}

void Object::removeTextForLanguage(const std::string& languageName) {
    std::shared_ptr<GeneratedSpeech> speech = speechForLanguage(languageName);
    if (!speech) return;
    // The step holds the text strongly: after the erase below it may be the only owner, and undo
    // needs the words and voice it carries.
    registerUndo([self = weak_from_this(), speech] {
        if (auto object = std::static_pointer_cast<Object>(self.lock())) object->addSpeechObject(speech);
    });
    speech->removeSynthesizedTextFile();
    speechTexts_.erase(languageName);
    // Runs after the erase so that the removed text no longer counts. If it was the longest, the
    // object shrinks to the next longest, or to one second when none is left.
    reevaluateDurations(nullptr);
    std::vector<std::string> panes = propertyNames();
    if (auto it = std::find(panes.begin(), panes.end(), speechPaneName(languageName)); it != panes.end())
        panes.erase(it);
    redoCachedLanguageName();
    setPropertyNames(panes);
    languageChanged(nullptr);
    invalidate();
    postLanguageChanged();
}

void Object::postLanguageChanged() {
    postObjectNotification(objectLanguageChangedNotification, this);
}

bool Object::hasTextForLanguage(const std::string& languageName) const {
    return speechTexts_.count(languageName) > 0;
}

bool Object::hasValidTextForLanguage(const std::string& languageName) const {
    std::shared_ptr<GeneratedSpeech> speech = speechForLanguage(languageName);
    return speech && speech->isValid();
}

bool Object::hasTextForLanguageScript(int32_t languageScript) const {
    return speechForLanguageScript(languageScript) != nullptr;
}

std::vector<std::shared_ptr<VistrelLanguage>> Object::languages() const {
    std::vector<std::shared_ptr<VistrelLanguage>> list;
    for (const auto& [name, speech] : speechTexts_) {
        // Names that match no known language are skipped, so the list can be shorter than
        // speechTexts_.
        if (auto language = VistrelLanguage::languageFromUnlocalizedLanguageName(name))
            list.push_back(language);
    }
    return list;
}

std::string Object::stringForLanguage(const std::string& languageName) const {
    std::shared_ptr<GeneratedSpeech> speech = speechForLanguage(languageName);
    return speech ? speech->speechText() : std::string();
}

double Object::durationForLanguage(const std::string& languageName) const {
    std::shared_ptr<GeneratedSpeech> speech = speechForLanguage(languageName);
    return speech ? speech->synthesizedDuration() : 0.0;
}

std::string Object::voiceForLanguage(const std::string& languageName) const {
    std::shared_ptr<GeneratedSpeech> speech = speechForLanguage(languageName);
    return speech ? speech->voice() : std::string();
}

bool Object::setStringForLanguage(const std::string& text, const std::string& languageName) {
    std::shared_ptr<GeneratedSpeech> speech = speechForLanguage(languageName);
    // False covers three cases: no text for the language, an unchanged text, and a change that
    // setSpeechText did not accept. Callers cannot tell them apart from the result.
    if (!speech || speech->speechText() == text) return false;
    return speech->setSpeechText(text);
}

bool Object::setVoiceForLanguage(const std::string& voice, const std::string& languageName) {
    std::shared_ptr<GeneratedSpeech> speech = speechForLanguage(languageName);
    if (!speech || speech->voice() == voice) return false;
    return speech->setVoice(voice);
}

std::optional<std::string> Object::defaultVoiceForLanguage(const std::string& languageName) {
    std::shared_ptr<VistrelLanguage> language =
        VistrelLanguage::languageFromUnlocalizedLanguageName(languageName);
    // No result here means that the language is unknown or its locale code is shorter than two
    // letters; addTextForLanguage then falls back to the synthesizer's default voice.
    if (!language) return std::nullopt;
    const std::string code = lowercased(language->localeIdentifier());
    if (code.size() < 2) return std::nullopt;
    return SpeechSynthesizer::voiceForLanguage(code);
}

// --- Files

Status Object::saveSpeechFilesTo(const std::string& packagePath) {
    const std::filesystem::path folder = std::filesystem::path(packagePath) / "GeneratedSpeech";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        // Makes one level only, so the package folder itself must already exist. The call also
        // resets the error left by the directory test, so the check below sees just its own
        // outcome.
        std::filesystem::create_directory(folder, error);
        if (error) return fail("The speech folder of the package cannot be made: " + error.message() + ".");
    }
    for (const auto& [name, speech] : speechTexts_) {
        // The first failure ends the loop. Files written before it stay in the package, and later
        // languages are not tried.
        if (Status written = speech->writeFileIntoPackage(packagePath); !written) return written;
    }
    return {};
}

void Object::regenerateAllSpeechFiles() {
    for (const auto& [name, speech] : speechTexts_)
        speech->resynthesizeDeleteOld(PreviousSpeechFile::Keep);
}

void Object::regenerateSpeechFileForLanguage(const std::string& languageName) {
    if (std::shared_ptr<GeneratedSpeech> speech = speechForLanguage(languageName)) speech->resynthesize();
}

std::vector<std::string> Object::allGeneratedSpeechFilesPaths() const {
    std::vector<std::string> paths;
    for (const auto& [name, speech] : speechTexts_) {
        // Texts without a file path are left out, so positions in this list do not line up with
        // the languages.
        if (std::string path = speech->fullPath(); !path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<std::string> Object::allGeneratedSpeechFilesFileNames() const {
    std::vector<std::string> names;
    for (const auto& [name, speech] : speechTexts_) {
        if (!speech->fileIdentifier().empty()) names.push_back(speech->fileIdentifier());
    }
    return names;
}

void Object::stopGeneratingSpeech() {
    for (const auto& [name, speech] : speechTexts_)
        speech->stopGeneratingSpeech();
}

bool Object::isGeneratingSpeech() const {
    return std::any_of(speechTexts_.begin(), speechTexts_.end(),
                       [](const auto& entry) { return entry.second->isGeneratingSpeech(); });
}

Status Object::waitForSpeechFiles(const std::vector<std::shared_ptr<VistrelLanguage>>& languages) {
    // Waits for one text after another and returns the first failure. A requested language without
    // a text is not an error, and an empty request succeeds at once.
    for (const auto& entry : speechTexts_) {
        const std::string& name = entry.first;
        const bool wanted = std::any_of(languages.begin(), languages.end(), [&name](const auto& language) {
            return language && language->unlocalizedName() == name;
        });
        if (!wanted) continue;
        if (Status ready = entry.second->waitForSynthesizedFile(); !ready) return ready;
    }
    return {};
}

// --- Export

double Object::durationOfLanguageScript(int32_t languageScript) const {
    std::shared_ptr<GeneratedSpeech> speech = speechForLanguageScript(languageScript);
    return speech ? speech->synthesizedDuration() : 0.0;
}

std::optional<MediaTrack> Object::assetTrackForLanguageScript(int32_t languageScript) const {
    std::shared_ptr<GeneratedSpeech> speech = speechForLanguageScript(languageScript);
    if (!speech || speech->fullPath().empty()) return std::nullopt;
    Result<std::shared_ptr<const MediaAsset>> asset = MediaAsset::open(speech->fullPath());
    // The count is checked first because the line below dereferences track 0 unconditionally.
    if (!asset || (*asset)->trackCount() == 0) return std::nullopt;
    return *(*asset)->track(0);
}

// --- Durations, names, role

void Object::reevaluateDurations(const Notification* notification) {
    CompositionObjectsContainer* container = compositionObjectsContainer();
    if (notification && notification->object != container) return;
    // Starting from the shortest duration sets the lower limit. With a start of 10, texts of 2.5
    // and 4.2 seconds give an end of 14.2; a single text of 0.4 seconds, or none, gives 11.
    double longest = shortestDurationSeconds;
    for (const auto& [name, speech] : speechTexts_)
        longest = std::max(longest, speech->synthesizedDuration());
    if (container) {
        const int32_t current = container->languageScript();
        const std::string* language =
            notification ? notification->value<std::string>(speechLanguageKey) : nullptr;
        // The playback side is refreshed only if the change can concern it: the composition is set
        // to all languages, or the regenerated text is in its current language. For a null
        // notification only the first case can apply.
        if (current == VistrelLanguage::allLanguages ||
            (language && *language == VistrelLanguage::unlocalizedNameFromScript(current).value_or("")))
            languageChanged(nullptr);
    }
    // An end that is already right is not set again, so repeated notifications cause no needless
    // time change.
    if (endTime() != startTime() + longest) setEndTime(ownTimeMoveKey(), startTime() + longest);
    if (container) {
        // The lock fails while no shared_ptr owns the object, as during construction; the shift is
        // then skipped. It comes after the new end is set because the track has to fit the new
        // length.
        if (auto self = std::static_pointer_cast<CompositionBaseObject>(weak_from_this().lock()))
            container->shiftObjectToOtherTrackIfNecessary(self);
    }
}

void Object::redoCachedLanguageName() {
    // None means there are no texts. If there are texts but no known language among them, the
    // result is an empty string instead.
    if (speechTexts_.empty()) {
        cachedLanguageName_.reset();
        return;
    }
    std::vector<std::string> names;
    for (const auto& language : languages())
        names.push_back(language->name());
    // Compared in lower case so that capitals do not affect the order. "German" and "English"
    // become "English, German".
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return lowercased(a) < lowercased(b); });
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    cachedLanguageName_ = joined;
}

void Object::setSpeechRole(int32_t role) {
    // A refused change returns before any key notification, so observers never see a will-change
    // without its did-change.
    if (refusesChanges("speechRole")) return;
    willChangeValueForKey("speechRole");
    speechRole_ = role;
    didChangeValueForKey("speechRole");
    invalidate();
}

SpeechRole Object::role() const {
    switch (speechRole_) {
    case 0:
        return SpeechRole::Spoken;
    case 1:
        return SpeechRole::SubtitleOnly;
    // Covers 2 and also any number the enum does not know. An archived 7 acts as spoken and
    // subtitle, while speechRole() still returns 7 and it is archived again unchanged.
    default:
        return SpeechRole::SpokenAndSubtitle;
    }
}

// --- What the kind answers

double Object::snapEndTime() const {
    // An object of no length would have nothing to snap to, so a start and end of 10 answer 14.
    // The stored end is not changed.
    return startTime() == endTime() ? startTime() + durationWithoutTextSeconds
                                    : CompositionRectangularObject::snapEndTime();
}

void Object::invalidate() {
    postObjectNotification(speechObjectChangedNotification, this);
    CompositionRectangularObject::invalidate();
}

std::vector<std::string> Object::undoKeyPaths() const {
    std::vector<std::string> keys = ModelKeyCoding::undoKeyPaths();
    // The end follows the texts; it is not undone on its own.
    std::erase_if(keys, [](const std::string& key) {
        return key == "endTime" || key == "snapStartTime" || key == "snapEndTime";
    });
    return keys;
}

// undoKeyPaths leaves out the end, so it has to be worked out again from the restored start. If
// undo moves the start from 12 back to 10 and the longest text lasts 3 seconds, the end becomes
// 13.
void Object::updateAfterUndo() {
    CompositionRectangularObject::updateAfterUndo();
    reevaluateDurations(nullptr);
}

// The object may come back through undo, so its files are handed to the clean-up basket and not
// deleted here. Observation and the scheduled start end first, so that playback cannot wake an
// object on its way out.
void Object::prepareForDeletion() {
    observers_.clear();
    cancelScheduledPlay();
    releasePlayer();
    CompositionObjectsContainer* container = compositionObjectsContainer();
    if (container && container->document())
        SharedMediaManager::sharedInstance().addToCleanUpBasket(allGeneratedSpeechFilesPaths(),
                                                                container->document());
    CompositionRectangularObject::prepareForDeletion();
}

// The counterpart of prepareForDeletion: takes the same paths out of the basket and observes
// again. languageChanged is called because the player was released on deletion.
void Object::awakeAfterUndelete() {
    CompositionObjectsContainer* container = compositionObjectsContainer();
    if (container && container->document())
        SharedMediaManager::sharedInstance().removeFromCleanUpBasket(allGeneratedSpeechFilesPaths(),
                                                                     container->document());
    observeNotifications();
    redoCachedLanguageName();
    languageChanged(nullptr);
    CompositionRectangularObject::awakeAfterUndelete();
}

void Object::setPropertyNames(const std::vector<std::string>& names) {
    std::vector<std::string> panes = names;
    // Erasing before appending keeps exactly one dependent pane, in last place, whatever list the
    // caller passes.
    std::erase(panes, std::string(dependentPane));
    panes.emplace_back(dependentPane);
    CompositionRectangularObject::setPropertyNames(panes);
}

// --- Copying

std::shared_ptr<CompositionBaseObject>
Object::makeEmptyCopy(std::shared_ptr<CompositionBaseState> baseState) const {
    return makeModelObject<Object>(compositionObjectsContainer(), std::move(baseState));
}

void Object::copyValuesInto(CompositionBaseObject& base) const {
    CompositionRectangularObject::copyValuesInto(base);
    // A target of another kind keeps the values the base class copied and gets nothing more.
    auto* target = dynamic_cast<Object*>(&base);
    if (!target) return;
    target->setVistrelLanguage(std::make_shared<VistrelLanguage>(ownLanguageCode));
    for (const auto& [name, speech] : speechTexts_) {
        // Each copy gets its own texts pointing back to it, so editing one object leaves the other
        // alone. They go straight into the map, as does the role into its field, which avoids undo
        // steps and change notifications for a copy being built.
        std::shared_ptr<GeneratedSpeech> copied = speech->copy();
        copied->setSpeechObject(target);
        target->speechTexts_[name] = copied;
    }
    target->speechRole_ = speechRole_;
    target->setPropertyNames(propertyNames());
    // Follows the filled map, since the cached name is built from the target's own texts.
    target->redoCachedLanguageName();
    target->languageChanged(nullptr);
}

// --- Archive

void Object::encodeWithCoder(KeyedArchiver& coder) const {
    CompositionRectangularObject::encodeWithCoder(coder);
    ArchivedDictionary texts;
    // The language name is the key of each entry, and initWithCoder uses it unchanged as the map
    // key.
    for (const auto& [name, speech] : speechTexts_)
        texts.set(name, ArchivedValue(speech));
    coder.encodeObject("key_speechGenerationInfo", ArchivedValue(std::move(texts)));
    coder.encodeInt32("key_speechRole", speechRole_);
}

void Object::initWithCoder(KeyedUnarchiver& coder) {
    CompositionRectangularObject::initWithCoder(coder);
    setVistrelLanguage(std::make_shared<VistrelLanguage>(ownLanguageCode));
    // Ensures that only the archive's texts remain, even if the object held some before decoding.
    speechTexts_.clear();
    if (std::optional<ArchivedDictionary> texts = coder.decodeDictionaryForKey("key_speechGenerationInfo")) {
        for (const auto& [name, value] : *texts) {
            std::shared_ptr<GeneratedSpeech> speech = value.objectAs<GeneratedSpeech>();
            // One unreadable entry costs only that language; the other texts still load.
            if (!speech) {
                logMessage("A speech object's text for \"" + name +
                           "\" is not a speech text; it is left out.");
                continue;
            }
            speech->setSpeechObject(this);
            speechTexts_[name] = speech;
        }
    }
    speechRole_ = coder.decodeInt32ForKey("key_speechRole");
    std::vector<std::string> panes = propertyNames();
    // Moves the role pane to the front, or adds it if the archive lacks it. Erasing first prevents
    // a duplicate: "Speech_German" followed by the role pane becomes the role pane, then
    // "Speech_German", and setPropertyNames adds the dependent pane at the end.
    if (panes.empty() || panes.front() != rolePane) {
        std::erase(panes, std::string(rolePane));
        panes.insert(panes.begin(), rolePane);
    }
    setPropertyNames(panes);
    // The texts have not been given a document here and languageChanged is not called;
    // propagateDocument does both.
    observeNotifications();
    redoCachedLanguageName();
}

void Object::registerClasses(ArchiveClassRegistry& registry) {
    // Speech texts are nested in this object's archive, so their class has to be known to the same
    // registry.
    GeneratedSpeech::registerClasses(registry);
    registry.registerClass("CompositionGeneratedSpeechTrackObject", "CompositionRectangularObject", [] {
        return std::static_pointer_cast<Archivable>(
            makeModelObject<CompositionGeneratedSpeechTrackObject>(nullptr));
    });
}

} // namespace vtl
