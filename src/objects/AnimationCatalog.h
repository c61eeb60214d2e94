#pragma once
// The ready-made animation groups of the resource "Animations.plist": named groups (fades,
// flights, ...) of named animation-group dictionaries that an object applies with
// addAnimationGroupFromDictionary. The timeline's add-animation menu and the library's animations
// popover read the same catalogue. A plain value; shared() is read once per process and
// immutable afterwards.

#include "platform/foundation/PropertyList.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vtl {

struct AnimationCatalogEntry {
    std::string nameKey;       // key of the string table "AnimationNames"
    std::string title;         // its text, or the key itself where the table has none
    PlistDictionary animation; // the whole dictionary, "Name" included, as stored
};

struct AnimationCatalogGroup {
    std::string nameKey;
    std::string title;
    std::vector<AnimationCatalogEntry> animations; // never empty
};

class AnimationCatalog {
public:
    static constexpr const char* resourceFileName = "Animations.plist";
    static constexpr const char* namesTable = "AnimationNames";

    AnimationCatalog() = default;

    // The catalogue of a stored value (an array of groups). Groups and animations that are not
    // well formed are left out, each with a log line; anything but an array gives an empty one.
    static AnimationCatalog fromPropertyList(const PropertyList& root);
    // A missing or unreadable file gives an empty catalogue and a log line.
    static AnimationCatalog fromFile(const std::filesystem::path& path);
    // The program's own catalogue, from the resources folder, read on first use.
    static const AnimationCatalog& shared();

    const std::vector<AnimationCatalogGroup>& groups() const { return groups_; }
    bool empty() const { return groups_.empty(); }

    // The text for a key of the string table, the key itself when the table lacks it.
    static std::string titleForNameKey(const std::string& key);

private:
    std::vector<AnimationCatalogGroup> groups_;
};

} // namespace vtl
