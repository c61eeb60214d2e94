#pragma once
// What the opens of one thread tell while they wait for a file another program holds (a lease: an
// open of the file is refused until that program lets go, or until the system stops waiting for it,
// lease-break-time, 45 s by default). Work that must tell its user so, and let the user give the
// wait up, watches the opens of its thread for the life of a watch: openForReading
// (FileHandle.h) tells it once a wait has lasted a moment, asks it between tries whether to give
// up, and tells it when a wait it told of is over. Made on the stack of the work's thread, which
// every call comes on; watches nest, the innermost hears.

#include <functional>
#include <string>

namespace vtl {

class HeldFileWatch {
public:
    // A wait shorter than this is not told of: most holders let go as soon as they are asked to.
    static constexpr double noticeSeconds = 0.25;

    struct Calls {
        // The open of the file at `path` has waited for its holder for noticeSeconds.
        std::function<void(const std::string& path)> waiting;
        // The wait told of is over: the file is open, or the wait was given up.
        std::function<void()> waited;
        // Asked between tries (a few dozen times a second): true gives the wait up, and the open
        // fails (ECANCELED).
        std::function<bool()> givesUp;
    };

    explicit HeldFileWatch(Calls calls);
    ~HeldFileWatch();
    HeldFileWatch(const HeldFileWatch&) = delete;
    HeldFileWatch& operator=(const HeldFileWatch&) = delete;

    // The innermost watch of the calling thread; null when none watches.
    static const HeldFileWatch* here();

    void waiting(const std::string& path) const {
        if (calls_.waiting) calls_.waiting(path);
    }
    void waited() const {
        if (calls_.waited) calls_.waited();
    }
    bool givesUp() const { return calls_.givesUp && calls_.givesUp(); }

private:
    Calls calls_;
    const HeldFileWatch* previous_;
};

} // namespace vtl
