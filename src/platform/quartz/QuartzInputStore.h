#pragma once
// The live input values of one composition in use: the parameter view writes them, the renderer's
// owner observes them (undo, redraw) and render threads read a snapshot. Exists from the moment a
// composition is loaded, so observers never wait for a first frame. Owned by the object's
// renderer; observers run on the thread that sets a value (the main thread).

#include "platform/foundation/ThreadAnnotations.h"
#include "platform/quartz/QuartzComposition.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vtl::quartz {

class InputStore {
public:
    enum class Notify { Yes, No };
    using Observer = std::function<void(const std::string& key)>;

    explicit InputStore(CompositionRef composition);

    const CompositionRef& composition() const { return composition_; }
    InputValues values() const;
    InputValue value(const std::string& key) const;
    // Checked against the input (unknown keys are ignored); observers hear of a real change only.
    void setValue(const std::string& key, const InputValue& value, Notify notify = Notify::Yes);
    void setValues(const InputValues& values, Notify notify);

    int addObserver(Observer observer);
    void removeObserver(int token);

private:
    CompositionRef composition_;
    mutable Mutex mutex_;
    InputValues values_ VTL_GUARDED_BY(mutex_);
    std::vector<std::pair<int, Observer>> observers_;
    int nextToken_ = 1;
};

} // namespace vtl::quartz
