/*
 * Runs work on a thread of its own that alternates with the thread granting it turns, so the two
 * do not run at once except during own-data stretches. state_, guarded by mutex_, is the baton:
 * the worker sets WaitingForTurn and blocks, runTurn or runTurnsFor sets HoldingTurn and blocks
 * until the worker leaves it. The worker gives a turn up in atCheck, at an own-data stretch or by
 * finishing.
 */
#include "platform/foundation/TurnTakingThread.h"

#include "platform/foundation/InterruptSignals.h"
#include "platform/foundation/MonotonicClock.h"

#include <chrono>
#include <utility>

namespace vtl {

namespace {

// The turn-taking thread the calling thread runs the work of; null on every other thread.
thread_local TurnTakingThread* currentTurnTaker = nullptr;

} // namespace

// The thread starts here, so wantsTurn may be called on it before the constructor returns; the
// work itself waits for a first turn.
TurnTakingThread::TurnTakingThread(std::function<void()> work, std::function<void()> wantsTurn)
    : work_(std::move(work))
    , wantsTurn_(std::move(wantsTurn))
    , thread_([this] { run(); }) {}

TurnTakingThread::~TurnTakingThread() {
    requestStop();
    // The work still holds what it made for the main thread: it lets go of it in its turns.
    for (;;) {
        if (runTurn()) break;
        MutexLock lock(mutex_);
        while (state_ != State::WaitingForTurn && state_ != State::Finished)
            changed_.wait(lock);
    }
    thread_.join();
}

void TurnTakingThread::run() {
    currentTurnTaker = this;
    interrupts::setReadingCheck(&TurnTakingThread::atCheck);
    waitForTurn();
    work_();
    interrupts::setReadingCheck(nullptr);
    currentTurnTaker = nullptr;
    MutexLock lock(mutex_);
    state_ = State::Finished;
    changed_.notify_all();
}

bool TurnTakingThread::runTurn() {
    MutexLock lock(mutex_);
    // Does not wait for a worker that is starting or in an own-data stretch: false then means only
    // "not finished".
    if (state_ != State::WaitingForTurn) return state_ == State::Finished;
    state_ = State::HoldingTurn;
    changed_.notify_all();
    while (state_ == State::HoldingTurn)
        changed_.wait(lock);
    return state_ == State::Finished;
}

bool TurnTakingThread::runTurnsFor(double seconds) {
    const double end = monotonicSeconds() + seconds;
    MutexLock lock(mutex_);
    for (;;) {
        if (state_ == State::Finished) return true;
        const double left = end - monotonicSeconds();
        if (left <= 0) return false;
        if (state_ != State::WaitingForTurn) {
            // Starting, or in an own-data stretch: waited for, as long as the time lasts.
            changed_.wait_for(lock, std::chrono::duration<double>(left));
            continue;
        }
        // A granted turn is waited out in full, so the call can last longer than `seconds`.
        state_ = State::HoldingTurn;
        changed_.notify_all();
        while (state_ == State::HoldingTurn)
            changed_.wait(lock);
    }
}

bool TurnTakingThread::finished() const {
    MutexLock lock(mutex_);
    return state_ == State::Finished;
}

void TurnTakingThread::leaveTurn(State next) {
    MutexLock lock(mutex_);
    state_ = next;
    changed_.notify_all();
}

void TurnTakingThread::waitForTurn() {
    // Announced before wantsTurn_ is called, so a turn granted in answer finds the worker ready;
    // the loop below also sees one granted before it starts to wait.
    leaveTurn(State::WaitingForTurn);
    if (wantsTurn_) wantsTurn_();
    {
        MutexLock lock(mutex_);
        while (state_ != State::HoldingTurn)
            changed_.wait(lock);
    }
    turnStartSeconds_ = monotonicSeconds();
}

bool TurnTakingThread::atCheck() {
    TurnTakingThread* self = currentTurnTaker;
    if (!self) return false;
    // In an own-data stretch no turn is held, so there is none to give up.
    if (self->ownDataDepth_ == 0 && monotonicSeconds() - self->turnStartSeconds_ >= turnSeconds)
        self->waitForTurn();
    return self->stopRequested_.load();
}

TurnTakingThread::OwnDataStretch::OwnDataStretch()
    : thread_(currentTurnTaker) {
    // Only the outermost stretch gives up the turn; nested ones just count.
    if (!thread_ || thread_->ownDataDepth_++ > 0) return;
    thread_->leaveTurn(State::OwnData);
}

TurnTakingThread::OwnDataStretch::~OwnDataStretch() {
    if (!thread_ || --thread_->ownDataDepth_ > 0) return;
    // Blocks until a turn is granted, so the code after the stretch holds one again.
    thread_->waitForTurn();
}

} // namespace vtl
