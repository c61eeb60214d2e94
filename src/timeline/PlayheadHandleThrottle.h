#pragma once
// During playback only every second time change moves the ruler's playhead handle (the line moves
// on every one); stopped, every change does. Owned by the time ruler.

#include <cstdint>

namespace vtl {

class PlayheadHandleThrottle {
public:
    bool shouldMove(bool playing) {
        if (!playing) return true;
        return (timesIgnored_++ % 2) == 0;
    }

private:
    uint64_t timesIgnored_ = 0;
};

} // namespace vtl
