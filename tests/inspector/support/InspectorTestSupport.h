#pragma once
// A scheduler whose clock the test moves, a pane host that records what it is asked, and a group
// controller that records the hooks the base calls, for the inspector's logic tests.

#include "inspector/CompositionObjectPropertiesViewController.h"
#include "inspector/InspectorGroupRegistry.h"
#include "inspector/InspectorGroupViewController.h"
#include "inspector/InspectorScheduler.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vtl::test {

class ManualInspectorScheduler final : public InspectorScheduler {
public:
    Ticket schedule(double delaySeconds, std::function<void()> task) override {
        const Ticket ticket = ++next_;
        tasks_[ticket] = {now_ + delaySeconds, std::move(task)};
        return ticket;
    }
    void cancel(Ticket ticket) override { tasks_.erase(ticket); }

    // Runs, in time order, every task due by now + seconds (tasks scheduled meanwhile too).
    void advance(double seconds) {
        const double until = now_ + seconds;
        for (;;) {
            auto due = std::min_element(tasks_.begin(), tasks_.end(), [](const auto& a, const auto& b) {
                return a.second.at < b.second.at;
            });
            if (due == tasks_.end() || due->second.at > until + 1e-9) break;
            now_ = std::max(now_, due->second.at);
            std::function<void()> task = std::move(due->second.task);
            tasks_.erase(due);
            task();
        }
        now_ = until;
    }
    std::size_t pending() const { return tasks_.size(); }

private:
    struct Task {
        double at;
        std::function<void()> task;
    };
    double now_ = 0;
    Ticket next_ = 0;
    std::map<Ticket, Task> tasks_;
};

// Records the hooks in the order the base calls them.
class RecordingGroupController : public InspectorGroupViewController {
public:
    using InspectorGroupViewController::InspectorGroupViewController;

    std::vector<std::string> calls;
    int reads = 0;

    void setupComplete() override { calls.push_back("setupComplete"); }
    void tearDown() override { calls.push_back("tearDown"); }

protected:
    void currentObjectChanged() override {
        calls.push_back("currentObjectChanged");
        InspectorGroupViewController::currentObjectChanged();
    }
    void currentTimeChanged() override {
        calls.push_back("currentTimeChanged");
        InspectorGroupViewController::currentTimeChanged();
    }
    void takeValuesFromObjectIsPlaying(bool) override { ++reads; }
    void installObjectObservers() override { calls.push_back("installObjectObservers"); }
};

// Stands in for the pane's view: a scroll position and a visible height, and what it was asked.
class RecordingPaneHost final : public InspectorPaneHost {
public:
    void commitEditing() override { ++commits; }
    double visibleHeight() const override { return visible; }
    double scrollOffset() const override { return offset; }
    void scrollToOffset(double y) override { offset = y; }
    void groupsWillBeRemoved() override {}
    void groupsReplaced() override { ++replacements; }
    void layoutChanged() override {}
    void focusGroup(std::size_t index, int tag) override { focused = {index, tag}; }

    double visible = 400;
    double offset = 0;
    int commits = 0;
    int replacements = 0;
    std::optional<std::pair<std::size_t, int>> focused;
};

// Every nib name answers with a recording controller.
inline void registerRecordingControllers(InspectorGroupRegistry& registry,
                                         const std::vector<std::string>& nibs) {
    for (const std::string& nib : nibs)
        registry.registerController(nib, [](const InspectorGroupSpec& spec) {
            return std::make_unique<RecordingGroupController>(spec);
        });
}

} // namespace vtl::test
