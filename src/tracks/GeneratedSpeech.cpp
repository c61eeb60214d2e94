// GeneratedSpeech: undoable text and voice, the file of each synthesis, and what a finished or
// failed synthesis leaves.

#include "tracks/GeneratedSpeech.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionDocumentServices.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include <cctype>
#include <cmath>
#include <filesystem>

namespace vtl {

namespace fs = std::filesystem;

GeneratedSpeech::GeneratedSpeech() = default;

GeneratedSpeech::GeneratedSpeech(CompositionDocumentServices* document,
                                 CompositionGeneratedSpeechTrackObject* object, std::string languageName)
    : document_(document)
    , unlocalizedLanguageName_(std::move(languageName)) {
    setSpeechObject(object);
}

GeneratedSpeech::~GeneratedSpeech() = default;

// --- Archive

void GeneratedSpeech::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeConditionalObject("object", speechObject());
    coder.encodeObject("text", ArchivedValue(text_));
    coder.encodeObject("key_voice", voice_.empty() ? ArchivedValue() : ArchivedValue(voice_));
    // While a synthesis runs, this already names the new file, whereas the duration is still that
    // of the last complete one. completeIdentifier_ is not archived; initWithCoder sets it from
    // this name.
    coder.encodeObject("key_fileIdentifier",
                       fileIdentifier_.empty() ? ArchivedValue() : ArchivedValue(fileIdentifier_));
    coder.encodeDouble("key_synthesizedDuration", synthesizedDuration_);
    coder.encodeObject("key_synthesizedLanguageName", ArchivedValue(unlocalizedLanguageName_));
}

// Fills the fields directly, without undo or synthesis, because no document is known yet.
// setDocument later makes the sound file if the archive brought no usable name or the file is
// missing.
void GeneratedSpeech::initWithCoder(KeyedUnarchiver& coder) {
    object_ = coder.decodeObjectForKey("object").objectAs<CompositionGeneratedSpeechTrackObject>();
    text_ = coder.decodeStringForKey("text").value_or("");
    voice_ = coder.decodeStringForKey("key_voice").value_or("");
    unlocalizedLanguageName_ = coder.decodeStringForKey("key_synthesizedLanguageName").value_or("");
    const double duration = coder.decodeDoubleForKey("key_synthesizedDuration");
    // NaN, infinite and negative durations become 0.
    synthesizedDuration_ = std::isfinite(duration) && duration >= 0 ? duration : 0;
    // The name becomes part of a path: anything but a name of our own is synthesized anew.
    const std::string identifier = coder.decodeStringForKey("key_fileIdentifier").value_or("");
    if (isPlainSpeechFileName(identifier)) {
        fileIdentifier_ = identifier;
        // An archived name counts as a complete file, so a later failure falls back to it and a
        // later success may delete it.
        completeIdentifier_ = identifier;
    } else {
        if (!identifier.empty())
            logMessage("A speech text's stored file name is not one of ours; it is synthesized anew.");
        fileIdentifier_.clear();
        completeIdentifier_.clear();
        synthesizedDuration_ = 0;
        // Also reached when the archive holds no name at all. The flag waits for setDocument,
        // since there is no speech folder before that.
        needsSynthesis_ = true;
    }
}

void GeneratedSpeech::registerClasses(ArchiveClassRegistry& registry) {
    registry.registerClass("GeneratedSpeech", "NSObject", [] {
        return std::static_pointer_cast<Archivable>(std::make_shared<GeneratedSpeech>());
    });
}

// --- Text and voice

bool GeneratedSpeech::registersUndo() const {
    // Undo needs a living owner that wants it and a document with an undo manager; a speech
    // without an owner, such as a fresh copy, changes without undo steps.
    CompositionGeneratedSpeechTrackObject* object = speechObject();
    return object && object->registersUndoForChanges() && undoManager();
}

bool GeneratedSpeech::setSpeechText(const std::string& text) {
    // Registered before text_ changes, so the step captures the old text. Undoing calls this
    // setter again, which registers the opposite step in turn. The shared pointer keeps the speech
    // alive for the undo step even after its owner has dropped it.
    if (registersUndo()) {
        undoManager()->registerUndo(this,
                                    [self = shared_from_this(), old = text_] { self->setSpeechText(old); });
    }
    text_ = text;
    // The new text stays even if the synthesis cannot start; the answer tells only about the
    // start, as the result arrives later in speechSynthesizerDidFinishSpeaking.
    const bool started = resynthesize();
    invalidateObject();
    return started;
}

bool GeneratedSpeech::setVoice(const std::string& voice) {
    if (registersUndo()) {
        undoManager()->registerUndo(this, [self = shared_from_this(), old = voice_] { self->setVoice(old); });
    }
    voice_ = voice;
    const bool started = resynthesize();
    invalidateObject();
    return started;
}

void GeneratedSpeech::setInitialVoice(const std::string& voice) {
    voice_ = voice;
    resynthesize();
}

void GeneratedSpeech::updateAfterUndo() {
    resynthesize();
    invalidateObject();
}

void GeneratedSpeech::invalidateObject() {
    if (CompositionGeneratedSpeechTrackObject* object = speechObject()) object->invalidate();
}

// --- Files

void GeneratedSpeech::setFileIdentifier(const std::string& identifier) {
    // Leaves completeIdentifier_ alone, so a synthesis that fails or is stopped afterwards returns
    // to the earlier name.
    fileIdentifier_ = identifier;
}

void GeneratedSpeech::generateNewIdentifier() {
    // A fresh name per synthesis keeps the previous file intact until the new one is complete. The
    // name must pass isPlainSpeechFileName, or the next decoding rejects it.
    fileIdentifier_ = makeGloballyUniqueString() + ".aiff";
}

std::string GeneratedSpeech::fullPath() const {
    if (!document_ || fileIdentifier_.empty()) return {};
    return document_->generatedSpeechBasePath() + "/" + fileIdentifier_;
}

std::string GeneratedSpeech::pathWithDocumentBasePath(const std::string& packagePath) const {
    // Does not check for an empty name, which would give the folder itself; writeFileIntoPackage
    // returns before calling this in that case.
    return packagePath + "/GeneratedSpeech/" + fileIdentifier_;
}

// Accepts exactly 41 characters: 36 of hexadecimal digits, in either case, with dashes at 8, 13,
// 18 and 23, then the extension. Separators and dots cannot occur in the first part, so a name
// like "../x.aiff" cannot lead out of the speech folder.
bool GeneratedSpeech::isPlainSpeechFileName(const std::string& name) {
    static constexpr std::size_t uuidLength = 36;
    static constexpr std::string_view extension = ".aiff";
    if (name.size() != uuidLength + extension.size() ||
        name.compare(uuidLength, extension.size(), extension) != 0)
        return false;
    for (std::size_t i = 0; i < uuidLength; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // isxdigit is undefined for negative values, which a plain char may hold for non-ASCII
        // bytes.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (dash ? c != '-' : !std::isxdigit(c)) return false;
    }
    return true;
}

void GeneratedSpeech::removeSynthesizedTextFile() {
    // Has to come first: stopping puts the last complete name back, so the path below is that of
    // the finished file and not of the one being written.
    stopGeneratingSpeech();
    const std::string path = fullPath();
    if (path.empty()) return;
    std::error_code error;
    fs::remove(path, error);
}

// --- Synthesis

bool GeneratedSpeech::makeSpeechFolder() {
    if (!document_) {
        synthesisError_ = "it belongs to no document.";
        logMessage("A speech text cannot be synthesized: " + synthesisError_);
        return false;
    }
    const fs::path base = document_->generatedSpeechBasePath();
    std::error_code error;
    if (!fs::is_directory(base, error)) {
        // Makes one level only, so the parent of the speech folder must exist already.
        fs::create_directory(base, error);
        if (error) {
            synthesisError_ =
                "the speech folder " + base.string() + " cannot be made (" + error.message() + ").";
            logMessage("A speech text cannot be synthesized: " + synthesisError_);
            return false;
        }
    }
    return true;
}

// The folder is checked before the name changes, so a failure here leaves the text with its
// present file. If A is complete and B is still being written when C is requested,
// completeIdentifier_ stays A throughout; B is dropped, and A is deleted only when C is complete.
bool GeneratedSpeech::resynthesizeDeleteOld(PreviousSpeechFile previous) {
    if (!makeSpeechFolder()) return false;
    previousFile_ = previous;
    generateNewIdentifier();
    return synthesizeToPath(fullPath());
}

bool GeneratedSpeech::hasSynthesizedFile() const {
    const std::string path = fullPath();
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

bool GeneratedSpeech::synthesizeMissingFile() {
    if (fileIdentifier_.empty() || !makeSpeechFolder()) return false;
    // The file is written under its present name, so there is no older file to replace.
    previousFile_ = PreviousSpeechFile::Keep;
    return synthesizeToPath(fullPath());
}

Status GeneratedSpeech::waitForSynthesizedFile() {
    finishGeneratingSpeech();
    // An empty text or one without a file name needs no sound and counts as success.
    if (!isValid() || fileIdentifier_.empty() || hasSynthesizedFile()) return {};
    return fail("The speech in " + unlocalizedLanguageName_ + " cannot be synthesized: " +
                (synthesisError_.empty() ? std::string("its sound file is missing.") : synthesisError_));
}

bool GeneratedSpeech::synthesizeToPath(const std::string& path) {
    // A synthesis still running is superseded; its file never lands.
    synthesizer_.reset();
    // A voice this machine lacks (the document came from elsewhere) speaks with the language's
    // default voice; the stored one stays until the user chooses another.
    std::string voice = voice_;
    // The fallback goes from the stored voice to the language's default and then to the
    // synthesizer's general default. An empty voice is passed on as it is.
    if (!voice.empty() && !SpeechSynthesizer::voiceWithIdentifier(voice))
        voice = CompositionGeneratedSpeechTrackObject::defaultVoiceForLanguage(unlocalizedLanguageName_)
                    .value_or(SpeechSynthesizer::defaultVoice());
    auto synthesizer = std::make_unique<SpeechSynthesizer>(voice);
    synthesizer->setDelegate(this);
    if (Status started = synthesizer->startSpeakingToFile(text_, path); !started) {
        synthesisError_ = started.error();
        logMessage("The " + unlocalizedLanguageName_ +
                   " speech text cannot be synthesized: " + synthesisError_);
        // Without an earlier complete synthesis this becomes empty, meaning the text has no file.
        fileIdentifier_ = completeIdentifier_;
        return false;
    }
    // Kept only after a successful start and before the notification, so observers already find
    // isGeneratingSpeech true.
    synthesizer_ = std::move(synthesizer);
    postSynthesisNotification(speechSynthesizerRegenerationBeginningNotification);
    return true;
}

void GeneratedSpeech::speechSynthesizerDidFinishSpeaking(SpeechSynthesizer& synthesizer, bool success) {
    const SpeechOutcome outcome = synthesizer.lastOutcome();
    // The synthesizer is done with us once it has called; it goes at the end of this call.
    std::unique_ptr<SpeechSynthesizer> finished = std::move(synthesizer_);
    if (success) {
        synthesizedDuration_ = outcome.durationSeconds();
        // Each condition guards the removal. An empty completeIdentifier_, as after a first
        // synthesis, would make the path that of the folder, and an equal one, as after
        // synthesizeMissingFile, would delete the file just written.
        if (previousFile_ == PreviousSpeechFile::Delete && !completeIdentifier_.empty() &&
            completeIdentifier_ != fileIdentifier_ && document_) {
            std::error_code error;
            fs::remove(document_->generatedSpeechBasePath() + "/" + completeIdentifier_, error);
        }
        // Only now does the new file become the fallback; before this line the old name was needed
        // for the removal.
        completeIdentifier_ = fileIdentifier_;
        synthesisError_.clear();
    } else {
        synthesisError_ = outcome.error.empty() ? std::string("the synthesis was stopped.") : outcome.error;
        logMessage("The " + unlocalizedLanguageName_ + " speech text could not be synthesized (" +
                   synthesisError_ + "); it keeps its previous file.");
        fileIdentifier_ = completeIdentifier_;
    }
    // Posted for success and failure alike; synthesisError_ tells them apart. synthesizer_ is
    // already empty, so an observer can start another synthesis without destroying the synthesizer
    // that is making this call.
    postSynthesisNotification(speechSynthesizerRegenerationDoneNotification);
}

void GeneratedSpeech::stopGeneratingSpeech() {
    if (!synthesizer_) return;
    synthesizer_->stopSpeaking();
    synthesizer_.reset();
    // The duration changes only on success, so name and duration belong to the same file again.
    fileIdentifier_ = completeIdentifier_;
}

void GeneratedSpeech::finishGeneratingSpeech() {
    if (synthesizer_) synthesizer_->waitUntilDone();
}

Status GeneratedSpeech::writeFileIntoPackage(const std::string& packagePath) {
    // A running synthesis that fails changes fileIdentifier_, so the target name can be settled
    // only after the wait.
    finishGeneratingSpeech();
    if (fileIdentifier_.empty()) return {};
    const std::string target = pathWithDocumentBasePath(packagePath);
    std::error_code error;
    // Each new synthesis gets a new name, so an existing file of this name is kept, and saving
    // again costs nothing for unchanged texts.
    if (fs::exists(target, error)) return {};
    // Written beside the target and renamed into place: a save cut short leaves no half file that
    // a later save would take for a finished one.
    const fs::path partial =
        fs::path(target).parent_path() / (".partial-" + fs::path(target).filename().string());
    Result<SpeechOutcome> outcome = SpeechSynthesizer::speakToFileAndWait(text_, voice_, partial.string());
    // Both paths lie in the same folder, so the rename does not have to cross file systems.
    if (outcome) fs::rename(partial, target, error);
    if (!outcome || error) {
        // Overwrites error, which is why the message below depends on outcome alone.
        fs::remove(partial, error);
        return fail("The " + unlocalizedLanguageName_ + " speech could not be saved: " +
                    (outcome ? std::string("it cannot be put in place") : outcome.error()));
    }
    return {};
}

void GeneratedSpeech::postSynthesisNotification(const char* name) {
    CompositionGeneratedSpeechTrackObject* object = speechObject();
    // Without an owner the container is null, and the notification is still posted.
    CompositionObjectsContainer* container = object ? object->compositionObjectsContainer() : nullptr;
    NotificationUserInfo info;
    // Requires that a shared_ptr owns this speech; otherwise shared_from_this throws. A synthesis
    // therefore cannot be started from the constructor.
    info[speechKey] = shared_from_this();
    info[speechLanguageKey] = unlocalizedLanguageName_;
    info[speechObjectsContainerKey] = container;
    NotificationCenter::defaultCenter().post(name, container, std::move(info));
}

// --- Owner and document

CompositionGeneratedSpeechTrackObject* GeneratedSpeech::speechObject() const {
    // The temporary shared pointer ends here, so the result stays valid only while someone else
    // holds the owner. Use it at once and do not store it.
    return object_.lock().get();
}

void GeneratedSpeech::setSpeechObject(CompositionGeneratedSpeechTrackObject* object) {
    object_.reset();
    if (!object) return;
    // An object not yet held by a shared_ptr, as during its own construction, yields nothing here,
    // and the speech stays without an owner until this is called again.
    if (std::shared_ptr<CompositionUndoObject> held = object->weak_from_this().lock())
        object_ = std::static_pointer_cast<CompositionGeneratedSpeechTrackObject>(held);
}

void GeneratedSpeech::setDocument(CompositionDocumentServices* document) {
    document_ = document;
    if (document_ && needsSynthesis_) {
        // Cleared before the attempt, so a failed start is not repeated each time a document is
        // set.
        needsSynthesis_ = false;
        // The decoded name was rejected and cleared, so this text needs a new name, whereas the
        // branch below keeps a valid name and only restores its file.
        resynthesizeDeleteOld(PreviousSpeechFile::Keep);
    } else if (document_ && isValid() && !fileIdentifier_.empty() && !isGeneratingSpeech() &&
               !hasSynthesizedFile()) {
        logMessage("The " + unlocalizedLanguageName_ + " speech file is missing; it is synthesized again.");
        synthesizeMissingFile();
    }
}

CompositionUndoManager* GeneratedSpeech::undoManager() const {
    return document_ ? document_->undoManager() : nullptr;
}

std::shared_ptr<GeneratedSpeech> GeneratedSpeech::copy() const {
    // Must be a shared object before the synthesis below starts, because its notification calls
    // shared_from_this.
    auto speech = std::make_shared<GeneratedSpeech>(document_.get(), nullptr, unlocalizedLanguageName_);
    speech->text_ = text_;
    speech->voice_ = voice_;
    // Stands in until the copy's own synthesis reports its duration.
    speech->synthesizedDuration_ = synthesizedDuration_;
    // The copy starts with an empty completeIdentifier_, so it never deletes the original's file.
    // If the synthesis cannot start, the copy is returned all the same, without a file name.
    speech->resynthesizeDeleteOld(PreviousSpeechFile::Keep);
    return speech;
}

} // namespace vtl
