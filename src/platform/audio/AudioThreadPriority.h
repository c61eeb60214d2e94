#pragma once
// Raises the calling thread for audio work: the thread that feeds a sound server or a player's
// ring must run within milliseconds of waking, or the sound breaks off on a busy machine. Used by
// the server connection's loop thread and the players' feeder threads, each for itself.

namespace vtl {

enum class AudioThreadRole {
    // Answers the server's requests from ready buffers: round-robin real-time where allowed.
    RealTime,
    // Decodes ahead into a ring: a better share of the processor than ordinary threads.
    Feeder,
};

// Best effort: what the system does not allow is left as it was, silently. Children forked later
// start at the ordinary priority again.
void raiseCurrentThreadForAudio(AudioThreadRole role);

} // namespace vtl
