#pragma once
// Lets go of what it is handed a part per turn of the main loop, in the order handed: the last
// references to thousands of objects, dropped in one task, would hold the loop for as long as all
// their destructors run. What is still held when it goes is let go at once, in the same order.
// Main thread only.

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace vtl {

class LetGoInTurns {
public:
    // At most `perTurn` (at least one) of what is handed goes in one turn.
    explicit LetGoInTurns(std::size_t perTurn);
    ~LetGoInTurns();
    LetGoInTurns(const LetGoInTurns&) = delete;
    LetGoInTurns& operator=(const LetGoInTurns&) = delete;

    // Let go of after everything handed before: `alone` in a turn of its own.
    void letGoAlone(std::shared_ptr<void> alone);
    void letGo(std::vector<std::shared_ptr<void>> many);
    // Lets go of everything still held, now.
    void letGoOfAll();
    // How many of what was handed are still held.
    std::size_t held() const { return held_; }

private:
    void schedule();
    void turn();

    std::size_t perTurn_;
    // Each part goes in a turn of its own, the front first.
    std::deque<std::vector<std::shared_ptr<void>>> parts_;
    std::size_t held_ = 0;
    bool scheduled_ = false;
    // Tells a turn already queued that this has gone.
    std::shared_ptr<LetGoInTurns*> self_;
};

} // namespace vtl
