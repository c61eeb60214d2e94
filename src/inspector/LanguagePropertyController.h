#pragma once
// The language group of a language-tagged object: its content language, chosen from every language.
// Every action is one undo step. Created by the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "inspector/LanguageMenuItem.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vtl {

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

} // namespace vtl
