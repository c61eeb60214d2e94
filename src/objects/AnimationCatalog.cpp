/*
 * Builds the list of animation groups on offer from a property list and leaves out entries that
 * could not work. fromFile reads the list and hands it to fromPropertyList, which checks each
 * group and then each animation through animationFault. A faulty entry costs only itself: it is
 * logged with its reason and the loop goes on. An unreadable or malformed catalogue gives an empty
 * one, so callers get no error to handle.
 */
#include "objects/AnimationCatalog.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"

#include <cmath>
#include <optional>

namespace vtl {
namespace {

// A number where one is given, finite; nullopt for a missing key; false through ok for a wrong type.
std::optional<double> finiteNumber(const PlistDictionary& dictionary, const char* key, bool& ok) {
    // ok is only ever set to false here, so one flag can gather the result of several calls. A
    // missing key leaves it alone, which makes each key optional.
    const PropertyList* value = dictionary.find(key);
    if (!value) return std::nullopt;
    const std::optional<double> number = value->numberValue();
    if (!number || !std::isfinite(*number)) {
        ok = false;
        return std::nullopt;
    }
    return number;
}

// The reasons a stored animation cannot be offered; empty when it can. The model applies any
// dictionary, but one it would turn into nothing (or into keyframes at unplanned times) is a
// fault of the resource, better reported once than shown as a menu item that does nothing.
std::string animationFault(const PlistDictionary& animation) {
    bool ok = true;
    // A value of the wrong type comes back as nullopt and skips the range tests here and below;
    // the check of ok after them catches it.
    if (const auto insertion = finiteNumber(animation, "InsertionTime", ok);
        insertion && (*insertion != 0 && *insertion != 1 && *insertion != 2))
        return "its insertion time is not 0, 1 or 2";
    // Only whole numbers pass: 2.5 is within 0 to 3 but differs from its floor 2, so it is
    // refused.
    if (const auto timing = finiteNumber(animation, "TimingFunction", ok);
        timing && (*timing < 0 || *timing > 3 || *timing != std::floor(*timing)))
        return "its timing function is not 0 to 3";
    if (!ok) return "its insertion time or timing function is not a number";
    const PropertyList* steps = animation.find("Steps");
    if (!steps || !steps->arrayValue() || steps->arrayValue()->empty()) return "it has no steps";
    for (const PropertyList& item : *steps->arrayValue()) {
        const PlistDictionary* step = item.dictionaryValue();
        if (!step) return "a step is not a dictionary";
        bool stepOk = true;
        bool hasValue = false;
        // Checked for its type alone. The result is not counted as a value, so a step with nothing
        // but a time is refused as changing nothing.
        finiteNumber(*step, "Time", stepOk);
        // finiteNumber has to stay left of the ||. The other way round, the first value found
        // would short-circuit the rest, and a wrong type under a later key would go unnoticed.
        for (const char* key : {"Alpha", "Scale", "scaling", "Rotation"})
            hasValue = finiteNumber(*step, key, stepOk).has_value() || hasValue;
        if (const PropertyList* rect = step->find("Rect")) {
            // Tests only that the rectangle is a string; its text is not parsed here.
            if (!rect->stringValue()) stepOk = false;
            hasValue = true;
        }
        // Comes before the test for no value, so a step whose only value has a wrong type is
        // reported for the type.
        if (!stepOk) return "a step has a value of the wrong type";
        if (!hasValue) return "a step changes nothing";
    }
    return {};
}

// A missing name, one that is not a string and an empty one all give null, so callers need a
// single test.
const std::string* nonEmptyName(const PlistDictionary& dictionary) {
    const PropertyList* name = dictionary.find("Name");
    const std::string* text = name ? name->stringValue() : nullptr;
    return text && !text->empty() ? text : nullptr;
}

} // namespace

// The stored name doubles as the key into the localization table.
std::string AnimationCatalog::titleForNameKey(const std::string& key) {
    return localizedString(key, namesTable);
}

AnimationCatalog AnimationCatalog::fromPropertyList(const PropertyList& root) {
    AnimationCatalog catalog;
    const PlistArray* groups = root.arrayValue();
    if (!groups) {
        logMessage("The animations catalogue is not a list of groups; no animations are offered.");
        return catalog;
    }
    // Log messages count groups and animations from 1, so index 0 is reported as 1.
    for (std::size_t g = 0; g < groups->size(); ++g) {
        const PlistDictionary* group = (*groups)[g].dictionaryValue();
        const std::string* groupName = group ? nonEmptyName(*group) : nullptr;
        const PropertyList* list = group ? group->find("Animations") : nullptr;
        if (!groupName || !list || !list->arrayValue()) {
            logMessage("Animation group " + std::to_string(g + 1) +
                       " of the catalogue has no name or no list of animations and was left out.");
            continue;
        }
        AnimationCatalogGroup entry{*groupName, titleForNameKey(*groupName), {}};
        const PlistArray& animations = *list->arrayValue();
        for (std::size_t a = 0; a < animations.size(); ++a) {
            const PlistDictionary* animation = animations[a].dictionaryValue();
            const std::string* name = animation ? nonEmptyName(*animation) : nullptr;
            // The order of the tests matters: the name and the content are looked at only once the
            // entry is known to be a dictionary.
            const std::string fault = !animation ? "it is not a dictionary"
                                      : !name    ? "it has no name"
                                                 : animationFault(*animation);
            if (!fault.empty()) {
                logMessage("Animation " + std::to_string(a + 1) + " of the group \"" + *groupName +
                           "\" was left out: " + fault + ".");
                continue;
            }
            entry.animations.push_back({*name, titleForNameKey(*name), *animation});
        }
        // Also reached when the list was empty from the start, so no group without animations is
        // offered.
        if (entry.animations.empty()) {
            logMessage("The animation group \"" + *groupName +
                       "\" has no usable animations and was left out.");
            continue;
        }
        catalog.groups_.push_back(std::move(entry));
    }
    return catalog;
}

AnimationCatalog AnimationCatalog::fromFile(const std::filesystem::path& path) {
    Result<PropertyList> root = PropertyList::fromFile(path);
    if (!root) {
        logMessage("The animations catalogue " + path.string() + " could not be read (" + root.error() +
                   "); no animations are offered.");
        return {};
    }
    return fromPropertyList(*root);
}

// A failed read is kept as well: the catalogue then stays empty until the program ends, with no
// second attempt. Titles are likewise fixed at the first call.
const AnimationCatalog& AnimationCatalog::shared() {
    // A function-local static: read once, thread-safe, never changed afterwards.
    static const AnimationCatalog catalog = fromFile(resourcesDirectory() / resourceFileName);
    return catalog;
}

} // namespace vtl
