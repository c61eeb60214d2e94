#pragma once
// The group of one language of generated speech: its text, its voice (with a warning when the voice
// speaks another language) and the two previews of the voice and of the text. Removing the language
// is one undo step, with the pane emptied and filled around it; every action is one undo step.
// Created by the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "inspector/SpeechPreview.h"
#include "inspector/SpeechVoiceMenu.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class CompositionGeneratedSpeechTrackObject;

class SpeechTextPropertyController final : public InspectorGroupViewController {
public:
    enum class PreviewSegment { Voice = 0, Text = 1 };
    // What pressing a preview segment came to.
    enum class PreviewOutcome { Started, Stopped, Beep, OtherPreviewPlaying, Failed };
    using PreviewFactory = std::function<std::unique_ptr<SpeechPreview>()>;
    using VoiceList = std::function<std::vector<SpeechVoice>()>;

    struct Values {
        bool enabled = false;
        std::string text;
        std::vector<VoiceMenuItem> voiceMenu;
        // None when the stored voice is not one of this machine's.
        std::optional<std::size_t> selectedVoice;
        bool warningShown = false;
        // The segment whose preview runs.
        std::optional<PreviewSegment> previewing;
        bool synthesizing = false;
    };

    // Null arguments: the program's previews and the synthesizer's voices.
    explicit SpeechTextPropertyController(InspectorGroupSpec spec, PreviewFactory previews = {},
                                          VoiceList voices = {});
    ~SpeechTextPropertyController() override;

    // The English name of the group's language.
    const std::string& objectTextKey() const { return spec().objectTextKey; }
    void setObjectTextKey(const std::string& languageName);
    // Display names for the voice menu (the view's locale).
    void setLocaleNamer(LocaleNamer namer);
    const Values& values() const { return values_; }

    // Commits the text (nothing when it is the same).
    Status setString(const std::string& text);
    // The text as typed goes with the voice, both as one undo step.
    Status voiceChosen(std::size_t menuIndex, const std::string& typedText);
    // The running preview stops; pressing its own segment again does only that. Else the voice's
    // demo sentence (segment 0) or the typed text (segment 1) is previewed.
    PreviewOutcome playPreview(PreviewSegment segment, const std::string& typedText);
    void stopPreview();
    // How many previews play in the program.
    static int runningPreviews();
    // The demo sentence of a language (English for languages without one).
    static std::string demoSentenceForLanguage(const std::string& languageName);

    bool isWorking() const override { return values_.synthesizing; }
    void setupComplete() override;
    void tearDown() override;
    void removeProperty() override;

protected:
    void currentObjectChanged() override;
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    std::shared_ptr<CompositionGeneratedSpeechTrackObject> speechObject() const;
    void previewFinished();
    void synthesisStateChanged();
    void rebuildVoiceMenu();

    PreviewFactory makePreview_;
    VoiceList voiceList_;
    LocaleNamer namer_;
    std::string languageName_;
    std::vector<SpeechVoice> voices_;
    std::unique_ptr<SpeechPreview> preview_;
    std::vector<ScopedNotificationObserver> observers_;
    Values values_;
};

} // namespace vtl
