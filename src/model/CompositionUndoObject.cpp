#include "model/CompositionUndoObject.h"

#include "model/CompositionUndoManager.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace vtl {

namespace {
// Compared by identity: only observations made with this marker reach the registration rule.
const char undoContextName[] = "Composition Undo Context";
} // namespace

const void* CompositionUndoObject::undoContext() {
    return undoContextName;
}

CompositionUndoObject::~CompositionUndoObject() {
    deregisterUndoKeyPaths();
}

namespace {

// One set per class: every object of a class has the same undo key paths.
const std::unordered_set<std::string>* undoKeySetOf(const CompositionUndoObject& object) {
    static std::mutex mutex;
    static std::unordered_map<std::type_index, std::unique_ptr<const std::unordered_set<std::string>>> sets;
    std::lock_guard lock(mutex);
    auto& set = sets[std::type_index(typeid(object))];
    if (!set) {
        const std::vector<std::string> keys = object.undoKeyPaths();
        set = std::make_unique<const std::unordered_set<std::string>>(keys.begin(), keys.end());
    }
    return set.get();
}

} // namespace

void CompositionUndoObject::registerUndoKeyPaths() {
    undoKeys_ = undoKeySetOf(*this);
}

void CompositionUndoObject::deregisterUndoKeyPaths() {
    undoKeys_ = nullptr;
    for (const std::string& keyPath : additionalObservedUndoProperties_)
        removeObservers(keyPath, undoContext());
}

// While nothing would be registered (undo off, an offscreen copy) the old value is not even taken:
// every new object's defaults are set that way.
bool CompositionUndoObject::followsOwnKey(const std::string& key) const {
    return undoKeys_ && acceptsUndoRegistration() && undoKeys_->contains(key);
}

void CompositionUndoObject::ownKeyChanged(const KeyValueChange& change) {
    KeyValueChange own = change;
    own.context = undoContext();
    registerUndoForChange(own);
}

void CompositionUndoObject::addUndoKeyPath(const std::string& keyPath) {
    addObserver(keyPath, KeyValueObservingOptions::oldValue, undoContext(),
                [this](const KeyValueChange& change) { registerUndoForChange(change); });
    additionalObservedUndoProperties_.push_back(keyPath);
}

void CompositionUndoObject::removeUndoKeyPath(const std::string& keyPath) {
    auto it = std::find(additionalObservedUndoProperties_.begin(), additionalObservedUndoProperties_.end(),
                        keyPath);
    if (it == additionalObservedUndoProperties_.end()) return;
    additionalObservedUndoProperties_.erase(it);
    // The other additional observations of the same key path stay (the class's own following of
    // it is no registration and stays too).
    removeObservers(keyPath, undoContext());
    auto remaining = std::count(additionalObservedUndoProperties_.begin(),
                                additionalObservedUndoProperties_.end(), keyPath);
    for (long i = 0; i < remaining; ++i) {
        addObserver(keyPath, KeyValueObservingOptions::oldValue, undoContext(),
                    [this](const KeyValueChange& change) { registerUndoForChange(change); });
    }
}

void CompositionUndoObject::changeKeyPath(const std::string& keyPath, const std::any& value) {
    // An empty value is the "no value" of the property, which the setter turns into nil.
    restoreValueForKey(keyPath, value);
    updateAfterUndo();
}

void CompositionUndoObject::registerUndoForChange(const KeyValueChange& change) {
    if (change.context != undoContext() || change.isPrior || !acceptsUndoRegistration()) return;
    CompositionUndoManager* manager = undoManager();
    // Nothing is made for a manager that would drop it unseen.
    if (!manager || manager->ignoresChanges()) return;
    // The undo stack keeps the object alive for as long as a step refers to it.
    std::shared_ptr<CompositionUndoObject> self = weak_from_this().lock();
    if (!self) return;
    const std::string key = change.key;
    switch (change.kind) {
    case KeyValueChangeKind::removal: {
        if (change.indexes.empty() || change.oldElements.empty()) return;
        const std::size_t index = change.indexes.front();
        std::any element = change.oldElements.front();
        manager->registerUndo(self.get(),
                              [self, key, index, element] { self->insertValueAtIndex(key, index, element); });
        break;
    }
    case KeyValueChangeKind::insertion: {
        if (change.indexes.empty()) return;
        const std::size_t index = change.indexes.front();
        manager->registerUndo(self.get(), [self, key, index] { self->removeValueAtIndex(key, index); });
        break;
    }
    case KeyValueChangeKind::replacement: {
        // Undone as the element put back in its place; the whole list is never overwritten.
        if (change.indexes.empty() || change.oldElements.empty()) return;
        const std::size_t index = change.indexes.front();
        std::any element = change.oldElements.front();
        manager->registerUndo(self.get(), [self, key, index, element] {
            self->removeValueAtIndex(key, index);
            self->insertValueAtIndex(key, index, element);
        });
        break;
    }
    case KeyValueChangeKind::setting: {
        std::any old = change.oldValue;
        manager->registerUndo(self.get(), [self, key, old] { self->changeKeyPath(key, old); });
        break;
    }
    }
}

} // namespace vtl
