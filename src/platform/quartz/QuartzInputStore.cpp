/*
 * Holds the current input values of one composition and tells observers about real changes. The
 * mutex covers only the value map, so any thread may take a snapshot, while setters, edit calls
 * and observer registration share unlocked state and belong on one thread.
 */
#include "platform/quartz/QuartzInputStore.h"

#include <algorithm>

namespace vtl::quartz {

InputStore::InputStore(CompositionRef composition)
    : composition_(std::move(composition)) {
    if (composition_) {
        MutexLock lock(mutex_);
        values_ = composition_->defaultValues();
    }
}

InputValues InputStore::values() const {
    MutexLock lock(mutex_);
    return values_;
}

// An unknown key yields a default InputValue, the double 0.0, so callers test the held type before
// using it.
InputValue InputStore::value(const std::string& key) const {
    MutexLock lock(mutex_);
    auto found = values_.find(key);
    return found == values_.end() ? InputValue{} : found->second;
}

void InputStore::setValue(const std::string& key, const InputValue& value, Notify notify) {
    if (!composition_) return;
    const InputDescription* input = composition_->inputForKey(key);
    if (!input) return;
    const InputValue checked = composition_->checkedValue(*input, value);
    {
        // The lock ends with this block because observers run afterwards and may call value(),
        // which takes the same mutex.
        MutexLock lock(mutex_);
        InputValue& slot = values_[key];
        if (slot == checked) return;
        slot = checked;
    }
    if (notify == Notify::No) {
        this->notify(key, Change::Restored);
        return;
    }
    if (continuousEdit_) changedDuringEdit_ = true;
    this->notify(key, continuousEdit_ ? Change::Continuing : Change::Final);
}

void InputStore::notify(const std::string& key, Change change) {
    // A copy: an observer may remove itself.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers)
        observer(key, change);
}

void InputStore::beginContinuousEdit() {
    continuousEdit_ = true;
    changedDuringEdit_ = false;
}

// Three changed steps give three Continuing calls, then one Final with an empty key; a press
// without a change gives none. The flag drops before notifying, so a value set by an observer
// counts as Final.
void InputStore::endContinuousEdit() {
    if (!continuousEdit_) return;
    continuousEdit_ = false;
    if (changedDuringEdit_) notify({}, Change::Final);
    changedDuringEdit_ = false;
}

void InputStore::setValues(const InputValues& values, Notify notify) {
    for (const auto& [key, value] : values)
        setValue(key, value, notify);
}

int InputStore::addObserver(Observer observer) {
    const int token = nextToken_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void InputStore::removeObserver(int token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

} // namespace vtl::quartz
