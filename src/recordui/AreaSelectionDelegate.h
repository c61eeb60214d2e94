#pragma once
// What the area selection tells whoever opened it: start, cancel, or move the selection to
// another screen. The selection never starts a recording itself. Not owned by the selection;
// main thread. The receiver may close the selection from inside these calls.

namespace vtl {

class AreaSelectionDelegate {
public:
    virtual ~AreaSelectionDelegate() = default;
    virtual void fixedAreaRecordStart() = 0;
    virtual void fixedAreaRecordCancelled() = 0;
    // `screenIndex` in the order of the screen list the selection was given.
    virtual void reshowAreaSelectionOnDisplayAtIndex(int screenIndex) = 0;
};

} // namespace vtl
