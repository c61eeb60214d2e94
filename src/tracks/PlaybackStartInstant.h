#pragma once
// The one instant at which a start of playback happened, shared by every track that hears it, so
// that a track slow to get its sound ready does not shift the tracks notified after it. Main
// thread only; kept by the tracks' play notifications.

namespace vtl {

struct Notification;

// Monotonic seconds: the poster's "startClockSeconds" when it gives one, else the moment the first
// track heard this start of playback of its container.
double playbackStartClockSeconds(const Notification& didStartPlay);
// Playback of the container stopped: the next start has an instant of its own.
void forgetPlaybackStart(const void* container);

} // namespace vtl
