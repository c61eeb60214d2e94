/*
 * Runs the countdown as a small state machine that returns events for its caller to carry out.
 * After run fixes the start time, the caller passes its clock to advance, using nextDeadline to
 * know when, and keyPressed can end things early. Ticks and hint switches have separate counters
 * measured from the same start. Every ending goes through finish, after which no method produces
 * events.
 */
#include "recordui/CountdownTimeline.h"

namespace vtl {

std::string describeCountdownEvents(const std::vector<CountdownEvent>& events) {
    std::string text;
    for (const auto& event : events) {
        if (!text.empty()) text += ' ';
        switch (event.kind) {
        case CountdownEvent::Kind::ShowNumber:
            text += "show " + std::to_string(event.number);
            break;
        case CountdownEvent::Kind::PlaySound:
            text += "sound";
            break;
        case CountdownEvent::Kind::HideWindow:
            text += "hide";
            break;
        case CountdownEvent::Kind::Prepare:
            text += "prepare";
            break;
        case CountdownEvent::Kind::Finish:
            text += event.record ? "record" : "cancel";
            break;
        case CountdownEvent::Kind::SwitchHint:
            text += "hint";
            break;
        }
    }
    return text;
}

CountdownTimeline::CountdownTimeline(unsigned seconds)
    : counter_(seconds == 0 ? defaultSeconds : seconds) {}

std::vector<CountdownEvent> CountdownTimeline::run(double nowSeconds) {
    std::vector<CountdownEvent> events;
    // A key can finish the timeline before it is started, so both flags are checked.
    if (running_ || finished_) return events;
    running_ = true;
    startSeconds_ = nowSeconds;
    events.push_back({CountdownEvent::Kind::PlaySound});
    return events;
}

double CountdownTimeline::nextDeadline() const {
    if (!running_) return std::numeric_limits<double>::infinity();
    // These two formulas must match those in advance, or the caller would wake at the wrong time.
    const double tickAt = startSeconds_ + (ticksDone_ + 1) * tickIntervalSeconds;
    const double hintAt = startSeconds_ + (hintSwitchesDone_ + 1) * hintIntervalSeconds;
    return tickAt < hintAt ? tickAt : hintAt;
}

std::vector<CountdownEvent> CountdownTimeline::advance(double nowSeconds) {
    std::vector<CountdownEvent> events;
    while (running_) {
        // Deadlines count from the start, so a late timer never shifts the ones after it.
        const double tickAt = startSeconds_ + (ticksDone_ + 1) * tickIntervalSeconds;
        const double hintAt = startSeconds_ + (hintSwitchesDone_ + 1) * hintIntervalSeconds;
        // Taking the earlier deadline first keeps a late call in time order. Started at 100 and
        // next called at 103, it handles the ticks at 101, 102 and 103, then the hint switch at
        // 103.
        if (tickAt <= hintAt && tickAt <= nowSeconds) {
            ++ticksDone_;
            tick(events);
        } else if (hintAt < tickAt && hintAt <= nowSeconds) {
            ++hintSwitchesDone_;
            showingEscapeHint_ = !showingEscapeHint_;
            events.push_back({CountdownEvent::Kind::SwitchHint});
        } else {
            break;
        }
    }
    return events;
}

void CountdownTimeline::tick(std::vector<CountdownEvent>& events) {
    // From 5, four ticks show 4, 3, 2 and 1, and the fifth ends with recording. Finishing clears
    // running_, which also ends the loop in advance.
    if (counter_ < 2) {
        finish(true, events);
        return;
    }
    // Reached one tick before the end, ahead of showing 1. A countdown that starts at 1, or is cut
    // short by Return before this tick, finishes without these two events.
    if (counter_ == 2) {
        events.push_back({CountdownEvent::Kind::HideWindow});
        events.push_back({CountdownEvent::Kind::Prepare});
    }
    --counter_;
    events.push_back({CountdownEvent::Kind::ShowNumber, counter_});
    events.push_back({CountdownEvent::Kind::PlaySound});
}

std::vector<CountdownEvent> CountdownTimeline::keyPressed(CountdownKey key) {
    std::vector<CountdownEvent> events;
    // Only the end is checked, so Return and Escape also work before run.
    if (finished_) return events;
    if (key == CountdownKey::Return) finish(true, events);
    if (key == CountdownKey::Escape) finish(false, events);
    return events;
}

void CountdownTimeline::finish(bool record, std::vector<CountdownEvent>& events) {
    running_ = false;
    finished_ = true;
    events.push_back({CountdownEvent::Kind::Finish, 0, record});
}

} // namespace vtl
