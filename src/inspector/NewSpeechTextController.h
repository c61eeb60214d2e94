#pragma once
// The chooser that adds a language, and so a text group, to generated speech; adding one is one
// undo step, with the pane emptied and filled around it. Created by the pane through the group
// registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "inspector/LanguageMenuItem.h"

#include <cstdint>
#include <vector>

namespace vtl {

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

} // namespace vtl
