#pragma once
// Work that must run as if on the main thread (it makes or reads model objects and reaches what
// only the main thread reaches) yet takes seconds, such as reading or saving a large composition:
// it runs on a thread of its own, in turns with the main thread. While the work holds a turn the
// main thread waits in runTurn(); between turns the main thread runs its loop, so its windows
// answer and no event loop turns inside another. A turn ends at the work's next check
// (interrupts::readingInterrupted, or atCheck itself) once it has lasted turnSeconds. In an
// OwnDataStretch (its files and bytes, nothing shared) the work runs beside the main thread
// without a turn. Made, driven and destroyed on the main thread; the work runs once.
//
// The one rule the work keeps: it never waits for the main thread. While it holds a turn the main
// thread waits for it in runTurn(), so the work makes no synchronous call to the main queue and
// takes no lock the main thread may hold around runTurn() (or that the main thread takes while the
// work holds its turn): either would wait for ever. What the main thread must do for the work is
// handed over for after the work (or its turn) has ended.
// An OwnDataStretch promises that, until it ends, the work touches nothing the main thread can
// reach: no model object, notification, undo manager, window or shared cache, only what the work
// itself made and holds (its files, buffers, decoded bytes). The main thread runs meanwhile, so
// anything else read or written in a stretch is a data race.

#include "platform/foundation/ThreadAnnotations.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>

namespace vtl {

class TurnTakingThread {
public:
    // Long enough that handing the turn back and forth costs the work little, short enough that
    // a window's pings and paints wait no longer than a few frames.
    static constexpr double turnSeconds = 0.05;

    // `wantsTurn` is called on the work's thread each time the work waits for a turn (first at
    // its start): the owner then calls runTurn() on the main thread, from its loop.
    TurnTakingThread(std::function<void()> work, std::function<void()> wantsTurn);
    // Asks the work to stop, gives it the turns it still takes and joins its thread.
    ~TurnTakingThread();
    TurnTakingThread(const TurnTakingThread&) = delete;
    TurnTakingThread& operator=(const TurnTakingThread&) = delete;

    // Main thread. When the work waits for a turn, lets it run until the turn is over, the work
    // has ended or it begins an own-data stretch; otherwise returns at once. Answers whether the
    // work has ended.
    bool runTurn() VTL_EXCLUDES(mutex_);
    // Main thread. Gives the work turn after turn, waiting through its start and its own-data
    // stretches, until it has ended (true) or `seconds` have passed (false; the turn under way then
    // still ends at its next check): a short work ends without the loop turning meanwhile.
    bool runTurnsFor(double seconds) VTL_EXCLUDES(mutex_);
    bool finished() const VTL_EXCLUDES(mutex_);
    // From now on the work's checks for interruption answer that it is interrupted.
    void requestStop() { stopRequested_.store(true); }

    // Called at the work's checks (interrupts::readingInterrupted calls it for the reads): ends
    // the turn when it has lasted long enough; answers whether the work is asked to stop. False
    // on any other thread.
    static bool atCheck();

    // For the scope of one, the work on this thread touches only data of its own and runs
    // without a turn; afterwards it waits for the next. Nothing on any other thread.
    class OwnDataStretch {
    public:
        OwnDataStretch();
        ~OwnDataStretch();
        OwnDataStretch(const OwnDataStretch&) = delete;
        OwnDataStretch& operator=(const OwnDataStretch&) = delete;

    private:
        TurnTakingThread* thread_;
    };

private:
    enum class State { Starting, WaitingForTurn, HoldingTurn, OwnData, Finished };

    void run();
    // The work's thread: gives back the turn it holds (if any) and waits for the next one.
    void waitForTurn() VTL_EXCLUDES(mutex_);
    void leaveTurn(State next) VTL_EXCLUDES(mutex_);

    std::function<void()> work_;
    std::function<void()> wantsTurn_;
    mutable Mutex mutex_;
    std::condition_variable_any changed_;
    State state_ VTL_GUARDED_BY(mutex_) = State::Starting;
    double turnStartSeconds_ = 0;
    int ownDataDepth_ = 0;
    std::atomic<bool> stopRequested_{false};
    std::thread thread_;
};

} // namespace vtl
