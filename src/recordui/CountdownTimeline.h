#pragma once
// What the countdown before a recording does and when: the seconds left, the tick sound, the
// window leaving one second before the end so the recording can be prepared, the end (record or
// cancel) and the hint line switching. Qt-free and driven by the caller's clock, so every rule
// runs on a hand-driven clock. Owned by the countdown's view; main thread only.

#include <limits>
#include <string>
#include <vector>

namespace vtl {

enum class CountdownKey { Return, Escape, Other };

struct CountdownEvent {
    enum class Kind { ShowNumber, PlaySound, HideWindow, Prepare, Finish, SwitchHint };
    Kind kind = Kind::ShowNumber;
    unsigned number = 0; // ShowNumber
    bool record = false; // Finish
    friend bool operator==(const CountdownEvent&, const CountdownEvent&) = default;
};

// "show 4", "sound", "hide", "prepare", "record", "cancel", "hint": for logs and test tables.
std::string describeCountdownEvents(const std::vector<CountdownEvent>& events);

class CountdownTimeline {
public:
    static constexpr unsigned defaultSeconds = 5;
    static constexpr double tickIntervalSeconds = 1;
    static constexpr double hintIntervalSeconds = 3;

    // 0 seconds means the default.
    explicit CountdownTimeline(unsigned seconds);

    unsigned counter() const { return counter_; }
    bool showingEscapeHint() const { return showingEscapeHint_; }
    bool running() const { return running_; }
    bool finished() const { return finished_; }

    // Starts ticking at `nowSeconds`: the first sound. Nothing once started or finished.
    std::vector<CountdownEvent> run(double nowSeconds);
    // Every tick and hint switch due up to `nowSeconds`, in time order (a tick before a switch due
    // at the same moment). Late calls catch up; nothing follows the end.
    std::vector<CountdownEvent> advance(double nowSeconds);
    // Return records at once, Escape cancels, other keys do nothing; nothing after the end.
    std::vector<CountdownEvent> keyPressed(CountdownKey key);
    // When advance next has something to do; infinity when not running.
    double nextDeadline() const;

private:
    void tick(std::vector<CountdownEvent>& events);
    void finish(bool record, std::vector<CountdownEvent>& events);

    unsigned counter_;
    bool showingEscapeHint_ = true;
    bool running_ = false;
    bool finished_ = false;
    double startSeconds_ = 0;
    unsigned ticksDone_ = 0;
    unsigned hintSwitchesDone_ = 0;
};

} // namespace vtl
