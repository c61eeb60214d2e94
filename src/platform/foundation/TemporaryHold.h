#pragma once
// A run's claim on a temporary it is still writing (a file or a folder): an exclusive lock on it,
// which the leftover clean-up of every other run respects. The system drops the lock with the
// process, so what a killed run left is free to go. Owned by whoever writes the temporary.

#include "platform/foundation/Result.h"

#include <string>

namespace vtl {

class TemporaryHold {
public:
    TemporaryHold() = default;
    ~TemporaryHold();
    TemporaryHold(TemporaryHold&& other) noexcept;
    TemporaryHold& operator=(TemporaryHold&& other) noexcept;
    TemporaryHold(const TemporaryHold&) = delete;
    TemporaryHold& operator=(const TemporaryHold&) = delete;

    // Locks the file or folder at the path (a link is not followed); fails when another holds it.
    static Result<TemporaryHold> take(const std::string& path);
    // Locks an open descriptor of the temporary, which stays the caller's to close.
    static Status takeOpen(int descriptor);

    bool isHeld() const { return descriptor_ >= 0; }
    // Whether what is held is what the path names now (not something renamed away meanwhile).
    bool holds(const std::string& path) const;
    // Lets the temporary go (the lock ends when its last descriptor closes).
    void release();

private:
    explicit TemporaryHold(int descriptor)
        : descriptor_(descriptor) {}

    int descriptor_ = -1;
};

} // namespace vtl
