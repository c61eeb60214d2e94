#pragma once
// The documents as the application controller sees them: whether any is open, putting them away
// before a recording, and opening a finished recording as a new composition. Not owned by the
// controller.

#include "platform/foundation/Result.h"

#include <functional>
#include <string>

namespace vtl {

class RecordingDocuments {
public:
    virtual ~RecordingDocuments() = default;
    virtual bool hasOpenDocuments() = 0;
    virtual void miniaturizeAll() = 0;
    // Each through its own close path; `done(false)` when the user kept one open.
    virtual void closeAll(std::function<void(bool allClosed)> done) = 0;
    // A new untitled composition holding the recording package, with nothing to undo.
    virtual Status openRecordingAsComposition(const std::string& packagePath) = 0;
};

} // namespace vtl
