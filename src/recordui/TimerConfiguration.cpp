/*
 * Keeps the stored timer settings consistent by watching the defaults. A changed setting reaches
 * an observer, which either plays the chosen sound or switches the rival setting off. The
 * countdown length has no observer here; it is limited when read for display and when committed.
 */
#include "recordui/TimerConfiguration.h"

#include "platform/foundation/Log.h"
#include "recordui/CountdownSound.h"

#include <algorithm>

namespace vtl {

namespace {
constexpr const char* recordDelaySecondsKey = "recordDelaySeconds";
constexpr const char* enableRecordDelayKey = "enableRecordDelay";
constexpr const char* resolutionChangeTriggersRecordKey = "resolutionChangeTriggersRecord";
} // namespace

// A stored 0 is shown as 4 and a stored 5000 as 1800, without writing anything back.
std::int64_t shownRecordDelaySeconds(const UserDefaults& defaults) {
    return std::clamp(defaults.integerForKey(recordDelaySecondsKey), minimumRecordDelaySeconds,
                      maximumRecordDelaySeconds);
}

TimerConfiguration::TimerConfiguration(UserDefaults& defaults, PlaySound playSound)
    : defaults_(defaults)
    , playSound_(std::move(playSound)) {
    addObservers();
}

TimerConfiguration::~TimerConfiguration() {
    removeObservers();
}

void TimerConfiguration::addObservers() {
    soundObserver_ = defaults_.addObserver(countdownSoundNumberKey, [this] {
        const std::int64_t n = defaults_.integerForKey(countdownSoundNumberKey);
        if (n > 0 && playSound_) playSound_(n);
    });
    resolutionObserver_ = defaults_.addObserver(
        resolutionChangeTriggersRecordKey, [this] { exclusionChanged(resolutionChangeTriggersRecordKey); });
    delayObserver_ =
        defaults_.addObserver(enableRecordDelayKey, [this] { exclusionChanged(enableRecordDelayKey); });
}

void TimerConfiguration::removeObservers() {
    defaults_.removeObserver(soundObserver_);
    defaults_.removeObserver(resolutionObserver_);
    defaults_.removeObserver(delayObserver_);
}

// The keys are compared by address, not by text, which works because both observers pass these
// very constants. Turning the countdown on, for example, writes false to the resolution setting.
void TimerConfiguration::exclusionChanged(const char* changedKey) {
    const char* other =
        changedKey == enableRecordDelayKey ? resolutionChangeTriggersRecordKey : enableRecordDelayKey;
    // Unobserved while writing, so the write does not echo back.
    removeObservers();
    logIfFailed(defaults_.set(other, PropertyList(false)),
                std::string("The setting ") + other + " was not turned off");
    // Registering again yields new tokens, which addObservers stores for the next removal; without
    // this call later changes would go unnoticed.
    addObservers();
}

// Returns the limited value even when storing it failed, so 2 gives 4 either way.
std::int64_t TimerConfiguration::commitRecordDelay(std::int64_t seconds) {
    const std::int64_t limited = std::clamp(seconds, minimumRecordDelaySeconds, maximumRecordDelaySeconds);
    logIfFailed(defaults_.set(recordDelaySecondsKey, PropertyList(limited)), "The record delay was not kept");
    return limited;
}

} // namespace vtl
