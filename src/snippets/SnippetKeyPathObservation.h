#pragma once
// Follows a dotted key path ("textVisualization.font") from a root object: every change along the
// path runs the callback, and when an intermediate object is replaced the observation moves to the
// new one. Holds the root weakly, so an observation never keeps a snippet's objects alive. Owned
// by the inspector that follows the path; main thread only.

#include "platform/foundation/ObservableObject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class SnippetKeyPathObservation {
public:
    SnippetKeyPathObservation(const std::shared_ptr<ObservableObject>& root, const std::string& keyPath,
                              std::function<void()> changed);
    ~SnippetKeyPathObservation();
    SnippetKeyPathObservation(const SnippetKeyPathObservation&) = delete;
    SnippetKeyPathObservation& operator=(const SnippetKeyPathObservation&) = delete;

    // After this the callback never runs again.
    void stop();

    // The model object a key-value value holds, or null for plain values.
    static std::shared_ptr<ObservableObject> observableInValue(const std::any& value);

private:
    struct Link {
        std::weak_ptr<ObservableObject> object;
        ObservableObject::Token token = 0;
    };
    // Observes the path from component `index` on, starting at the object.
    void attachFrom(std::size_t index, const std::shared_ptr<ObservableObject>& object);
    void detachFrom(std::size_t index);
    void componentChanged(std::size_t index);

    std::vector<std::string> components_;
    std::vector<Link> links_;
    std::function<void()> changed_;
    bool stopped_ = false;
};

} // namespace vtl
