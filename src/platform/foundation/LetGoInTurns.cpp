/*
 * Spreads the dropping of references over turns of the main queue. Handed pointers are cut into
 * parts, the parts wait in a deque, and a single pending task drops the front part, then queues
 * another while parts remain. The destructor nulls the shared back pointer and drains the rest at
 * once, so a task that runs later finds nothing to do.
 */
#include "platform/foundation/LetGoInTurns.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vtl {

LetGoInTurns::LetGoInTurns(std::size_t perTurn)
    : perTurn_(std::max<std::size_t>(perTurn, 1))
    , self_(std::make_shared<LetGoInTurns*>(this)) {}

LetGoInTurns::~LetGoInTurns() {
    *self_ = nullptr;
    letGoOfAll();
}

void LetGoInTurns::letGoAlone(std::shared_ptr<void> alone) {
    if (!alone) return;
    std::vector<std::shared_ptr<void>> part;
    part.push_back(std::move(alone));
    parts_.push_back(std::move(part));
    ++held_;
    schedule();
}

void LetGoInTurns::letGo(std::vector<std::shared_ptr<void>> many) {
    std::erase(many, nullptr);
    if (many.empty()) return;
    held_ += many.size();
    if (many.size() <= perTurn_) {
        parts_.push_back(std::move(many));
    } else {
        // With perTurn_ at 100 and 250 handed over, the parts hold 100, 100 and 50.
        for (auto from = many.begin(); from != many.end();) {
            const auto to =
                from + std::ptrdiff_t(std::min<std::size_t>(perTurn_, std::size_t(many.end() - from)));
            parts_.emplace_back(std::make_move_iterator(from), std::make_move_iterator(to));
            from = to;
        }
    }
    schedule();
}

void LetGoInTurns::letGoOfAll() {
    // A destructor may hand over more; it goes too, after what was before it.
    while (!parts_.empty())
        turn();
}

void LetGoInTurns::schedule() {
    if (scheduled_ || parts_.empty()) return;
    scheduled_ = true;
    DispatchQueue::mainQueue()->async([self = std::weak_ptr<LetGoInTurns*>(self_)] {
        const std::shared_ptr<LetGoInTurns*> alive = self.lock();
        if (!alive || !*alive) return;
        LetGoInTurns& letting = **alive;
        // Cleared before the turn, so a destructor that hands over more can queue the next task;
        // the schedule() below then finds one queued and returns.
        letting.scheduled_ = false;
        letting.turn();
        // What went may have taken this with it.
        if (*alive) letting.schedule();
    });
}

void LetGoInTurns::turn() {
    if (parts_.empty()) return;
    // Off the list before any of it goes: a destructor may hand over more.
    std::vector<std::shared_ptr<void>> part = std::move(parts_.front());
    parts_.pop_front();
    held_ -= part.size();
    // Uses the local part alone from here on, as a destructor run here may destroy this object.
    for (std::shared_ptr<void>& one : part)
        one.reset();
}

} // namespace vtl
