#pragma once
// The timer popover's rules without its widgets: the countdown length kept within 4 … 1800
// seconds, the countdown and the wait for a resolution change never on together, and the tick
// sound previewed when one is chosen. Observes the defaults while it lives. Owned by the popover;
// main thread.

#include "platform/foundation/UserDefaults.h"

#include <cstdint>
#include <functional>

namespace vtl {

inline constexpr std::int64_t minimumRecordDelaySeconds = 4;
inline constexpr std::int64_t maximumRecordDelaySeconds = 1800;

// The stored countdown length as the controls show it (the stored value stays until edited).
std::int64_t shownRecordDelaySeconds(const UserDefaults& defaults);

class TimerConfiguration {
public:
    // Plays the tick sound of that number (never called for 0).
    using PlaySound = std::function<void(std::int64_t soundNumber)>;

    TimerConfiguration(UserDefaults& defaults, PlaySound playSound);
    ~TimerConfiguration();
    TimerConfiguration(const TimerConfiguration&) = delete;
    TimerConfiguration& operator=(const TimerConfiguration&) = delete;

    // A length typed or stepped: limited, stored, and answered for the controls.
    std::int64_t commitRecordDelay(std::int64_t seconds);

private:
    void addObservers();
    void removeObservers();
    void exclusionChanged(const char* changedKey);

    UserDefaults& defaults_;
    PlaySound playSound_;
    UserDefaults::ObserverToken soundObserver_ = 0;
    UserDefaults::ObserverToken resolutionObserver_ = 0;
    UserDefaults::ObserverToken delayObserver_ = 0;
};

} // namespace vtl
