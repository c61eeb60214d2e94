/*
 * Turns begin and done notifications into a count, a flag and events for listeners. Both observers
 * first ask isOurs, then change the state, then call tell, so a listener reads the new values.
 * waitUntilIdle watches the same count while the main loop runs.
 */
#include "document/SpeechSynthesisTracker.h"

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "tracks/GeneratedSpeech.h"

#include <vector>

namespace vtl {

SpeechSynthesisTracker::SpeechSynthesisTracker(std::function<const void*()> container,
                                               NotificationCenter& center)
    : container_(std::move(container)) {
    // Both observers capture `this` and are declared after the state they use, so they are
    // destroyed before it.
    began_ = ScopedNotificationObserver(center,
                                        center.addObserver(speechSynthesizerRegenerationBeginningNotification,
                                                           nullptr, [this](const Notification& n) {
                                                               if (!isOurs(n)) return;
                                                               generating_ = true;
                                                               ++pending_;
                                                               tell(Event::Began);
                                                           }));
    done_ =
        ScopedNotificationObserver(center, center.addObserver(speechSynthesizerRegenerationDoneNotification,
                                                              nullptr, [this](const Notification& n) {
                                                                  if (!isOurs(n)) return;
                                                                  // After two begins and one done the flag is false
                                                                  // while one synthesis is still pending, so waiting
                                                                  // must rest on the count.
                                                                  generating_ = false;
                                                                  if (pending_ > 0) --pending_;
                                                                  tell(Event::Done);
                                                              }));
}

SpeechSynthesisTracker::~SpeechSynthesisTracker() = default;

bool SpeechSynthesisTracker::isOurs(const Notification& notification) const {
    // The container is asked for anew each time because it can change; without one, no
    // notification counts. Only addresses are compared.
    const void* ours = container_ ? container_() : nullptr;
    if (!ours) return false;
    if (auto* const* given = notification.value<CompositionObjectsContainer*>(speechObjectsContainerKey))
        return *given == ours;
    return false;
}

SpeechSynthesisTracker::Token SpeechSynthesisTracker::addListener(Listener listener) {
    // Tokens count up from 1 and are not reused, so an old token cannot remove a newer listener.
    const Token token = nextToken_++;
    listeners_.emplace(token, std::move(listener));
    return token;
}

void SpeechSynthesisTracker::removeListener(Token token) {
    listeners_.erase(token);
}

void SpeechSynthesisTracker::tell(Event event) {
    // A listener may remove itself or another while hearing this.
    std::vector<Token> tokens;
    for (const auto& [token, listener] : listeners_)
        tokens.push_back(token);
    for (Token token : tokens) {
        // Looking each token up again skips a listener removed during this round; one added
        // meanwhile first hears the next event.
        auto found = listeners_.find(token);
        if (found == listeners_.end()) continue;
        // The call runs on a copy, so a listener that removes itself does not destroy the function
        // being executed.
        Listener listener = found->second;
        listener(event);
    }
}

bool SpeechSynthesisTracker::waitUntilIdle(double timeoutSeconds) {
    if (pending_ == 0) return true;
    // The condition reads the count afresh, so a synthesis that begins during the wait prolongs
    // it, up to the timeout.
    return runMainLoopUntil([this] { return pending_ == 0; }, timeoutSeconds);
}

} // namespace vtl
