/*
 * Ties an observer's token to a movable holder. Each factory registers the observer and stores the
 * token with the object, plus a weak reference when it was given a shared pointer. reset() uses
 * these to unregister, and the destructor and move assignment both go through it, so a token has
 * one holder at a time and is removed at most once.
 */
#include "timeline/ScopedKeyObservation.h"

#include <utility>

namespace vtl {

ScopedKeyObservation ScopedKeyObservation::observe(ObservableObject& object, const std::string& key,
                                                   ObservableObject::Observer observer) {
    ScopedKeyObservation observation;
    observation.object_ = &object;
    observation.token_ =
        object.addObserver(key, KeyValueObservingOptions::newValue, nullptr, std::move(observer));
    return observation;
}

ScopedKeyObservation ScopedKeyObservation::observe(const std::shared_ptr<ObservableObject>& object,
                                                   const std::string& key,
                                                   ObservableObject::Observer observer) {
    // Without an object the result is inactive: its token is 0, which reset() passes over.
    if (!object) return {};
    ScopedKeyObservation observation = observe(*object, key, std::move(observer));
    // The call above leaves the observation unguarded; these two fields make reset() check that
    // the object still exists.
    observation.owned_ = object;
    observation.guarded_ = true;
    return observation;
}

ScopedKeyObservation ScopedKeyObservation::observe(const std::shared_ptr<ObservableObject>& object,
                                                   std::initializer_list<std::string_view> keys,
                                                   ObservableObject::Observer observer) {
    if (!object) return {};
    ScopedKeyObservation observation;
    observation.object_ = object.get();
    observation.token_ =
        object->addObserver(keys, KeyValueObservingOptions::none, nullptr, std::move(observer));
    observation.owned_ = object;
    observation.guarded_ = true;
    return observation;
}

ScopedKeyObservation& ScopedKeyObservation::operator=(ScopedKeyObservation&& other) noexcept {
    if (this == &other) return *this;
    // The old observation must end before its token is overwritten, since nothing could remove it
    // afterwards.
    reset();
    object_ = std::exchange(other.object_, nullptr);
    owned_ = std::exchange(other.owned_, {});
    guarded_ = std::exchange(other.guarded_, false);
    token_ = std::exchange(other.token_, 0);
    return *this;
}

void ScopedKeyObservation::reset() {
    if (token_ != 0 && object_) {
        if (!guarded_) {
            object_->removeObserver(token_);
        } else if (const auto alive = owned_.lock()) {
            // The locked pointer keeps the object alive until the removal is done.
            alive->removeObserver(token_);
        }
    }
    object_ = nullptr;
    owned_.reset();
    guarded_ = false;
    token_ = 0;
}

} // namespace vtl
