#pragma once
// Shows the permission question. The program implements it with a message box; tests answer it
// themselves. Not owned; main thread.

#include <functional>
#include <string>

namespace vtl {

struct StatsQuestion {
    std::string messageText;
    std::string informativeText;
    std::string defaultButton;   // allows
    std::string alternateButton; // denies
};

class StatsQuestionPresenter {
public:
    static constexpr int defaultButtonCode = 1;
    virtual ~StatsQuestionPresenter() = default;
    // `window`: the delegate's window, or null for a question of its own. `answered` gets
    // defaultButtonCode for the default button, anything else otherwise; it may run later.
    virtual void present(const StatsQuestion& question, void* window, std::function<void(int)> answered) = 0;
};

} // namespace vtl
