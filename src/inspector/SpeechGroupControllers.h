#pragma once
// The groups of language-tagged objects and of generated speech: an object's content language,
// the speaker role, the chooser that adds a language (and so a text group), and one group per
// language with its text, its voice (with a warning when the voice speaks another language) and
// the two previews of the voice and of the text. Adding or removing a language is one undo step,
// with the pane emptied and filled around it. Every other action is one undo step too. Created by
// the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "inspector/SpeechPreview.h"
#include "inspector/SpeechVoiceMenu.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class CompositionGeneratedSpeechTrackObject;
class VistrelLanguage;

// One item of a language chooser.
struct LanguageMenuItem {
    std::int32_t languageScript = 0;
    std::string title;
    bool operator==(const LanguageMenuItem&) const = default;
};

class LanguagePropertyController final : public InspectorGroupViewController {
public:
    struct Values {
        bool enabled = false;
        std::vector<LanguageMenuItem> languages;
        std::optional<std::size_t> selected;
    };
    explicit LanguagePropertyController(InspectorGroupSpec spec);
    const Values& values() const { return values_; }
    Status setLanguage(std::int32_t languageScript);

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Values values_;
};

class NewSpeechTextController final : public InspectorGroupViewController {
public:
    // The prompt heading the chooser.
    static constexpr std::int32_t promptTag = -10;
    struct Values {
        bool enabled = false;
        // The prompt first, then the languages the object has no text in yet.
        std::vector<LanguageMenuItem> items;
    };
    explicit NewSpeechTextController(InspectorGroupSpec spec);
    const Values& values() const { return values_; }
    // Adds a text in the language and shows its group with the text focused. The pane rebuilds
    // on the way: the caller must not touch the group afterwards.
    Status addLanguage(std::int32_t languageScript);

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    std::vector<LanguageMenuItem> allLanguages_;
    Values values_;
};

class SpeechRoleController final : public InspectorGroupViewController {
public:
    struct Values {
        bool enabled = false;
        int role = 0;
    };
    using InspectorGroupViewController::InspectorGroupViewController;
    static std::vector<std::string> roleTitles();
    const Values& values() const { return values_; }
    Status speechRoleChanged(int role);

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Values values_;
};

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
