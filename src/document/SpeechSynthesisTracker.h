#pragma once
// Counts the speech syntheses of one composition that have begun and not yet ended, from the
// synthesizer's begin and done notifications (those of other compositions are not counted).
// Playback waits for it to reach zero, and so does every export: a speech object without its
// file would be silent. Owned by the document; main thread only.

#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <map>

namespace vtl {

class SpeechSynthesisTracker {
public:
    // What a listener hears: a synthesis of this composition began, or one ended.
    enum class Event { Began, Done };
    using Listener = std::function<void(Event)>;
    using Token = std::uint64_t;

    // `container` answers the container whose syntheses count (it may change when a document
    // reads a package).
    explicit SpeechSynthesisTracker(std::function<const void*()> container,
                                    NotificationCenter& center = NotificationCenter::defaultCenter());
    ~SpeechSynthesisTracker();
    SpeechSynthesisTracker(const SpeechSynthesisTracker&) = delete;
    SpeechSynthesisTracker& operator=(const SpeechSynthesisTracker&) = delete;

    // Syntheses begun and not yet done; never below 0 (a done without its begin is ignored).
    int pending() const { return pending_; }
    // Set by a begin, cleared by any done.
    bool currentlyGenerating() const { return generating_; }

    // Listeners hear each counted change, after the count has changed.
    Token addListener(Listener listener);
    void removeListener(Token token);

    // Runs the main loop until nothing is pending or the time is up; whether nothing is pending.
    bool waitUntilIdle(double timeoutSeconds);

private:
    bool isOurs(const Notification& notification) const;
    void tell(Event event);

    std::function<const void*()> container_;
    int pending_ = 0;
    bool generating_ = false;
    std::map<Token, Listener> listeners_;
    Token nextToken_ = 1;
    ScopedNotificationObserver began_;
    ScopedNotificationObserver done_;
};

} // namespace vtl
