#pragma once
// Ctrl-C (SIGINT) and SIGTERM for the command-line tools: once caught, they no longer end the
// program at once but are noted, so that the work under way can be cancelled and its temporaries
// removed; the program then ends as the signal would have ended it. Process-wide; free functions.

namespace vtl::interrupts {

// Installs the handlers (once; later calls do nothing).
void catchInterrupts();
// The signal caught so far, 0 when none.
int caughtSignal();
// For a program's own handler of the signals (async-signal-safe): records the signal as caught, so
// that the work that looks at caughtSignal() stops.
void noteCaught(int signal);
// Between these two calls (nested, per thread) a keyed archive being decoded on the thread stops
// once a signal has been caught: for reads that can take seconds, such as a large composition.
// Other reads (settings, presets) always finish, so that none is taken for a damaged file.
void beginInterruptibleReading();
void endInterruptibleReading();
// Whether the thread is between the two and a signal has been caught (or its check, below, asks
// it to stop). The long reads ask this between pieces of their work, so it also gives the
// thread's check its turn.
bool readingInterrupted();

// A thread whose long reads take turns with the main thread (TurnTakingThread) sets a check: it
// runs at each of the reads' checks above, may wait there for the thread's next turn, and answers
// whether the read is to stop. nullptr for none; per thread.
using ReadingCheck = bool (*)();
void setReadingCheck(ReadingCheck check);

// Ends the program as the caught signal would have (its default action); returns when none was caught.
void endAsInterrupted();

} // namespace vtl::interrupts
