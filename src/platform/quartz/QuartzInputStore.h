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
    // Continuing: a step of a continuous edit (a slider drag); Final: a whole change, or the end
    // of a continuous edit (then with an empty key); Restored: values set without notice to those
    // who keep the history (an undo, stored settings), which views still show.
    enum class Change { Final, Continuing, Restored };
    using Observer = std::function<void(const std::string& key, Change change)>;

    explicit InputStore(CompositionRef composition);

    const CompositionRef& composition() const { return composition_; }
    InputValues values() const;
    InputValue value(const std::string& key) const;
    // Checked against the input (unknown keys are ignored); observers hear of a real change only,
    // as Restored when notify is No.
    void setValue(const std::string& key, const InputValue& value, Notify notify = Notify::Yes);
    void setValues(const InputValues& values, Notify notify);

    // Changes between these two are one change to those who keep the history.
    void beginContinuousEdit();
    void endContinuousEdit();

    int addObserver(Observer observer);
    void removeObserver(int token);

private:
    CompositionRef composition_;
    mutable Mutex mutex_;
    InputValues values_ VTL_GUARDED_BY(mutex_);
    void notify(const std::string& key, Change change);

    std::vector<std::pair<int, Observer>> observers_;
    bool continuousEdit_ = false;
    bool changedDuringEdit_ = false;
    int nextToken_ = 1;
};

} // namespace vtl::quartz
