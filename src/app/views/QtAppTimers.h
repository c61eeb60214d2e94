#pragma once
// The application controller's timers on the Qt event loop. Owned by the application; timers
// still pending when it goes never run.

#include "app/AppTimers.h"

#include <map>
#include <memory>

class QTimer;

namespace vtl {

class QtAppTimers : public AppTimers {
public:
    QtAppTimers();
    ~QtAppTimers() override;
    Token after(double seconds, std::function<void()> action) override;
    void cancel(Token token) override;

private:
    Token next_ = 0;
    std::map<Token, std::unique_ptr<QTimer>> timers_;
};

} // namespace vtl
