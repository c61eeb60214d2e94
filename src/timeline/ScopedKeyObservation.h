#pragma once
// One key-value observation that ends when its holder lets go of it, so a scope (a document, an
// object) drops all its observations by clearing a container. Move-only; owned by whoever observes.
// When made with the observed object's owner, an object already gone is left alone.

#include "platform/foundation/ObservableObject.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace vtl {

class ScopedKeyObservation {
public:
    ScopedKeyObservation() = default;
    // The observed object must outlive this observation.
    static ScopedKeyObservation observe(ObservableObject& object, const std::string& key,
                                        ObservableObject::Observer observer);
    // The observation notices when the object's owners let it go first.
    static ScopedKeyObservation observe(const std::shared_ptr<ObservableObject>& object,
                                        const std::string& key, ObservableObject::Observer observer);
    // Several keys in one observation, their values not read: the observer tells them apart by the
    // change's key.
    static ScopedKeyObservation observe(const std::shared_ptr<ObservableObject>& object,
                                        std::initializer_list<std::string_view> keys,
                                        ObservableObject::Observer observer);

    ScopedKeyObservation(ScopedKeyObservation&& other) noexcept { *this = std::move(other); }
    ScopedKeyObservation& operator=(ScopedKeyObservation&& other) noexcept;
    ScopedKeyObservation(const ScopedKeyObservation&) = delete;
    ScopedKeyObservation& operator=(const ScopedKeyObservation&) = delete;
    ~ScopedKeyObservation() { reset(); }

    void reset();
    bool isActive() const { return token_ != 0; }

private:
    ObservableObject* object_ = nullptr;
    std::weak_ptr<ObservableObject> owned_;
    bool guarded_ = false;
    ObservableObject::Token token_ = 0;
};

} // namespace vtl
