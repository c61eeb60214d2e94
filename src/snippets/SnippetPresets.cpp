/*
 * Keeps per-snippet lists of named presets in the user defaults and moves values between presets
 * and inspectors. Every change takes the same path: presetsForIdentifier reads the usable list,
 * the caller edits that copy, and writePresets stores it whole. Nothing is cached between calls,
 * so an index holds only until the list next changes. presetSerializationKeys decides which
 * inspectors take part, in saving as in applying.
 */
#include "snippets/SnippetPresets.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace vtl {

namespace {

// Later code dereferences the dictionary and the "name" string without a check; passing this test
// is what allows it.
bool isUsablePreset(const PropertyList& preset) {
    return preset.isDictionary() && preset.stringForKey("name") != nullptr;
}

} // namespace

PlistDictionary SnippetPresetStore::storedPresets() const {
    std::optional<PropertyList> stored = defaults_.objectForKey(defaultsKey);
    if (!stored) return {};
    if (const PlistDictionary* all = stored->dictionaryValue()) return *all;
    logMessage("The snippet presets are not stored as a dictionary; they are left out.");
    return {};
}

std::vector<PlistDictionary> SnippetPresetStore::presetsForIdentifier(const std::string& identifier) const {
    std::vector<PlistDictionary> presets;
    const PlistDictionary all = storedPresets();
    // The pointer leads into `all`, which has to outlive the loop below.
    const PropertyList* list = all.find(identifier);
    if (!list) return presets;
    const PlistArray* items = list->arrayValue();
    if (!items) {
        logMessage("The presets of snippet " + identifier + " are not a list; they are left out.");
        return presets;
    }
    for (const PropertyList& preset : *items) {
        if (!isUsablePreset(preset)) {
            logMessage("A preset of snippet " + identifier + " has no name; it is left out.");
            continue;
        }
        presets.push_back(*preset.dictionaryValue());
    }
    return presets;
}

// Reads the whole dictionary again and replaces one list, so the other snippets' presets survive.
// Entries that presetsForIdentifier left out are not in the list handed in, so they leave the
// store with the next save, rename or removal.
Status SnippetPresetStore::writePresets(const std::string& identifier, PlistArray presets) {
    PlistDictionary all = storedPresets();
    all.set(identifier, PropertyList(std::move(presets)));
    if (Status set = defaults_.set(defaultsKey, PropertyList(std::move(all))); !set) return set;
    return defaults_.synchronize();
}

std::vector<std::string>
SnippetPresetStore::presetSerializationKeys(const std::vector<const SnippetPresetInspector*>& inspectors,
                                            PlistArray* data) {
    std::vector<std::string> keys;
    if (data) data->clear();
    for (const SnippetPresetInspector* inspector : inspectors) {
        // Key and value are pushed in the same pass, or neither is, which keeps the two lists
        // aligned by position.
        if (!inspector || !inspector->hasConfiguredDataToStore()) continue;
        keys.push_back(inspector->serializationKey());
        if (data) data->push_back(inspector->configuredData());
    }
    return keys;
}

Status SnippetPresetStore::savePreset(const std::string& identifier, const std::string& name,
                                      const std::vector<const SnippetPresetInspector*>& inspectors) {
    if (name.size() < minimumNameLength) return fail("A preset name needs at least three characters.");
    PlistArray data;
    const std::vector<std::string> keys = presetSerializationKeys(inspectors, &data);
    PlistDictionary preset;
    preset.set("name", PropertyList(name));
    for (std::size_t i = 0; i < keys.size(); ++i)
        preset.set(keys[i], data[i]);
    PlistArray presets;
    for (PlistDictionary& kept : presetsForIdentifier(identifier))
        presets.emplace_back(std::move(kept));
    // A preset of the same name is not replaced; the new one goes to the end, which keeps the
    // saved order.
    presets.emplace_back(std::move(preset));
    return writePresets(identifier, std::move(presets));
}

Status SnippetPresetStore::renamePreset(const std::string& identifier, std::size_t index,
                                        const std::string& name) {
    std::vector<PlistDictionary> presets = presetsForIdentifier(identifier);
    // The index counts usable presets only, so it matches the order in which the menu lists them.
    if (index >= presets.size()) return fail("There is no such preset.");
    presets[index].set("name", PropertyList(name));
    PlistArray stored(presets.begin(), presets.end());
    return writePresets(identifier, std::move(stored));
}

Status SnippetPresetStore::removePreset(const std::string& identifier, std::size_t index) {
    std::vector<PlistDictionary> presets = presetsForIdentifier(identifier);
    if (index >= presets.size()) return fail("There is no such preset.");
    presets.erase(presets.begin() + static_cast<std::ptrdiff_t>(index));
    PlistArray stored(presets.begin(), presets.end());
    return writePresets(identifier, std::move(stored));
}

void SnippetPresetStore::applyPreset(const PlistDictionary& preset,
                                     const std::vector<SnippetPresetInspector*>& inspectors) {
    std::vector<const SnippetPresetInspector*> readOnly(inspectors.begin(), inspectors.end());
    // The keys are collected before any value is applied, so applying one cannot change which
    // inspectors take part. An inspector with nothing to store at this moment is passed over.
    for (const std::string& key : presetSerializationKeys(readOnly)) {
        SnippetPresetInspector* match = nullptr;
        // The search runs to the end: of two inspectors with one key the last is configured.
        for (SnippetPresetInspector* inspector : inspectors)
            if (inspector && inspector->serializationKey() == key) match = inspector;
        if (!match) {
            logMessage("Could not find controller for serialization!");
            continue;
        }
        const PropertyList* value = preset.find(key);
        if (!value) continue;
        if (Status taken = match->configureWithData(*value); !taken)
            logMessage("The preset value for " + key + " is left out: " + taken.error());
    }
}

std::vector<SnippetPresetMenuItem>
SnippetPresetStore::rebuildPresetsMenu(std::vector<SnippetPresetMenuItem> menu,
                                       const std::string& identifier) const {
    // The old preset items go first; otherwise each rebuild would add the presets once more.
    std::erase_if(menu, [](const SnippetPresetMenuItem& item) { return item.tag == 0; });
    std::size_t index = 1;
    for (std::size_t i = 0; i < menu.size(); ++i) {
        if (menu[i].tag == 2) {
            index = i;
            break;
        }
    }
    for (PlistDictionary& preset : presetsForIdentifier(identifier)) {
        SnippetPresetMenuItem item;
        // The title is copied out before the preset is moved into the item.
        item.title = *preset.find("name")->stringValue();
        item.tag = 0;
        item.indentation = 1;
        item.preset = std::move(preset);
        // Moving on before each insertion keeps the saved order: with the tag-2 item at 1 in a
        // menu of three, two presets land at 2 and 3, and the item that was at 2 ends at 4. The
        // minimum keeps the position within the menu; for an empty one it is 0.
        index = std::min(index + 1, menu.size());
        menu.insert(menu.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    }
    return menu;
}

} // namespace vtl
