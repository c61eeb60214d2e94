#pragma once
// Presets of the snippet configuration sheet: named sets of inspector values, stored per snippet
// identifier under "snippetPresets" in the user defaults, listed in the sheet's popup and applied
// by inspector key. What is read from the defaults is untrusted: presets that are not a dictionary
// with a text "name", and stores of the wrong form, are skipped with a log line. The store does
// not own the defaults; main thread only.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "snippets/SnippetPresetInspector.h"

#include <optional>
#include <string>
#include <vector>

namespace vtl {

class UserDefaults;

// One item of the presets popup: the sheet's own items carry non-zero tags (2 marks where the
// presets go); preset items carry tag 0, indentation 1 and their preset.
struct SnippetPresetMenuItem {
    std::string title;
    int tag = 0;
    int indentation = 0;
    std::optional<PlistDictionary> preset;
};

class SnippetPresetStore {
public:
    static constexpr const char* defaultsKey = "snippetPresets";
    static constexpr std::size_t minimumNameLength = 3;

    explicit SnippetPresetStore(UserDefaults& defaults)
        : defaults_(defaults) {}

    // The usable presets of the snippet, in the order saved.
    std::vector<PlistDictionary> presetsForIdentifier(const std::string& identifier) const;

    // Collects the inspectors' keys and values; refuses a name shorter than three characters.
    Status savePreset(const std::string& identifier, const std::string& name,
                      const std::vector<const SnippetPresetInspector*>& inspectors);
    // Index among presetsForIdentifier; only the name changes.
    Status renamePreset(const std::string& identifier, std::size_t index, const std::string& name);
    Status removePreset(const std::string& identifier, std::size_t index);

    // The keys of the inspectors that have something to store, in display order; with data, their
    // values at the same positions.
    static std::vector<std::string>
    presetSerializationKeys(const std::vector<const SnippetPresetInspector*>& inspectors,
                            PlistArray* data = nullptr);
    // Hands each inspector the preset's value under its key; inspectors without one keep theirs.
    static void applyPreset(const PlistDictionary& preset,
                            const std::vector<SnippetPresetInspector*>& inspectors);
    // Drops the preset items of the menu and inserts the snippet's presets after the tag-2 item
    // (after the first item when there is none).
    std::vector<SnippetPresetMenuItem> rebuildPresetsMenu(std::vector<SnippetPresetMenuItem> menu,
                                                          const std::string& identifier) const;

private:
    // The stored dictionary of all snippets' lists, or an empty one.
    PlistDictionary storedPresets() const;
    Status writePresets(const std::string& identifier, PlistArray presets);

    UserDefaults& defaults_;
};

} // namespace vtl
