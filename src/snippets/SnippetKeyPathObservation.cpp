/*
 * Keeps one observer for each reachable component of a dotted key path, placed on the object that
 * holds that component. attachFrom walks down from an object, reading each intermediate value to
 * find the next one; componentChanged drops the links below a changed component, walks again from
 * its new value and then runs the callback. links_ runs parallel to components_, and links beyond
 * a null or plain value stay empty. The observers capture a raw this, so the destructor detaches
 * them through stop().
 */
#include "snippets/SnippetKeyPathObservation.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionRectangularState.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"

namespace vtl {

namespace {

// Empty components are dropped: "a..b." gives "a" and "b", and an empty path gives none, so
// nothing is observed.
std::vector<std::string> splitKeyPath(const std::string& keyPath) {
    std::vector<std::string> components;
    std::size_t begin = 0;
    while (begin <= keyPath.size()) {
        const std::size_t dot = keyPath.find('.', begin);
        const std::size_t end = dot == std::string::npos ? keyPath.size() : dot;
        if (end > begin) components.push_back(keyPath.substr(begin, end - begin));
        if (dot == std::string::npos) break;
        begin = dot + 1;
    }
    return components;
}

// A keyframe reports its rect, rotation and opacity under the optional values that store them.
const std::string& storedKeyOf(const ObservableObject& object, const std::string& key) {
    // Static because the function returns a reference into this table; otherwise it returns the
    // caller's own key.
    static const std::vector<std::pair<std::string, std::string>> stored = {
        {"rect", "rectObject"},
        {"rotation", "rotationNumber"},
        {"opacity", "opacityNumber"},
        {"frameThickness", "frameThicknessNumber"}};
    if (dynamic_cast<const CompositionRectangularState*>(&object))
        for (const auto& [shown, storedKey] : stored)
            if (shown == key) return storedKey;
    return key;
}

// any_cast matches the exact type held, so a shared_ptr to a derived class is not found as one to
// its base. That is why observableInValue tries each pointer type in turn.
template <typename T> std::shared_ptr<ObservableObject> castObservable(const std::any& value) {
    if (const auto* held = std::any_cast<std::shared_ptr<T>>(&value)) return *held;
    return nullptr;
}

} // namespace

std::shared_ptr<ObservableObject> SnippetKeyPathObservation::observableInValue(const std::any& value) {
    if (!value.has_value()) return nullptr;
    if (auto object = castObservable<ObservableObject>(value)) return object;
    if (auto object = castObservable<TextVisualization>(value)) return object;
    if (auto object = castObservable<CompositionRectangularState>(value)) return object;
    if (auto object = castObservable<CompositionBaseState>(value)) return object;
    if (auto object = castObservable<CompositionTextObject>(value)) return object;
    if (auto object = castObservable<CompositionRectangularObject>(value)) return object;
    if (auto object = castObservable<CompositionBaseObject>(value)) return object;
    return nullptr;
}

SnippetKeyPathObservation::SnippetKeyPathObservation(const std::shared_ptr<ObservableObject>& root,
                                                     const std::string& keyPath,
                                                     std::function<void()> changed)
    : components_(splitKeyPath(keyPath))
    , changed_(std::move(changed)) {
    // Sized once, so the index each observer captures stays valid for the life of the observation.
    links_.resize(components_.size());
    if (root && !components_.empty()) attachFrom(0, root);
}

SnippetKeyPathObservation::~SnippetKeyPathObservation() {
    stop();
}

void SnippetKeyPathObservation::stop() {
    // Set before detaching, so a change that still arrives returns at once. A second call finds
    // only empty links.
    stopped_ = true;
    if (!links_.empty()) detachFrom(0);
}

void SnippetKeyPathObservation::attachFrom(std::size_t index,
                                           const std::shared_ptr<ObservableObject>& object) {
    std::shared_ptr<ObservableObject> current = object;
    for (std::size_t i = index; i < components_.size() && current; ++i) {
        links_[i].object = current;
        links_[i].token =
            current->addObserver(storedKeyOf(*current, components_[i]), KeyValueObservingOptions::newValue,
                                 this, [this, i](const KeyValueChange&) { componentChanged(i); });
        // Values are read under the path's own key, not the stored one. For
        // "textVisualization.font", index 0 reads the object that index 1 observes; the last
        // component has nothing below it and is not read.
        if (i + 1 < components_.size()) current = observableInValue(current->valueForKey(components_[i]));
    }
}

void SnippetKeyPathObservation::detachFrom(std::size_t index) {
    for (std::size_t i = index; i < links_.size(); ++i) {
        // An object that is already gone has no observer left to remove, and token 0 means none
        // was registered.
        if (auto object = links_[i].object.lock(); object && links_[i].token)
            object->removeObserver(links_[i].token);
        links_[i] = Link{};
    }
}

void SnippetKeyPathObservation::componentChanged(std::size_t index) {
    if (stopped_) return;
    // An intermediate object was replaced: follow the path through the new one.
    if (index + 1 < components_.size()) {
        // The old objects must be let go first, or their changes would still run the callback. The
        // link at index itself stays, since its object is the same; a null new value leaves the
        // lower links empty until this component changes again.
        detachFrom(index + 1);
        if (auto object = links_[index].object.lock())
            attachFrom(index + 1, observableInValue(object->valueForKey(components_[index])));
    }
    // The callback may stop this observation; copy it first.
    auto changed = changed_;
    // Runs last, when the links already follow the new path; no member is used after it.
    if (changed) changed();
}

} // namespace vtl
