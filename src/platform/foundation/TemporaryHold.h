#pragma once
// A run's claim on a temporary it is still writing (a file or a folder): an exclusive lock on it,
// which the leftover clean-up of every other run respects. The system drops the lock with the
// process, so what a killed run left is free to go. Owned by whoever writes the temporary.

#include "platform/foundation/Result.h"

#include <optional>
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

    // A file made by createFile, open for reading and writing; the descriptor is the caller's to
    // close, and the hold ends with it.
    struct NewFile {
        int descriptor = -1;
        std::string path;
    };

    // Locks the file or folder at the path (a link is not followed); fails when another holds it or
    // the path named something else by the time it was locked.
    static Result<TemporaryHold> take(const std::string& path);
    // For a temporary folder the caller has just made: its hold, or none where the file system
    // locks nothing (the temporary then goes on unheld). Fails when another run's clean-up took
    // the folder away or holds it, which it can until the hold is taken: the caller makes another.
    static Result<std::optional<TemporaryHold>> takeNew(const std::string& path);
    // Makes a new file in `folder` named `prefix`, six random characters and `suffix`, held before
    // its name can be seen, so no clean-up finds it unheld however long its writer is stopped
    // (where the file system locks nothing, it is made unheld). `what` names it in the failure
    // sentences ("movie").
    static Result<NewFile> createFile(const std::string& folder, const std::string& prefix,
                                      const std::string& suffix, const std::string& what);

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
