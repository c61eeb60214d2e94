#pragma once
// The statistics permission question as a message box with Allow and Deny: window-modal on the
// window it is given, else a box of its own. Owned by the application; main thread.

#include "app/stats/StatsQuestionPresenter.h"

#include <QMessageBox>
#include <QPointer>

namespace vtl {

class StatsQuestionBox : public StatsQuestionPresenter {
public:
    ~StatsQuestionBox() override;
    // `window` is a QWidget* or null.
    void present(const StatsQuestion& question, void* window, std::function<void(int)> answered) override;
    QMessageBox* box() const { return box_; }

private:
    QPointer<QMessageBox> box_;
};

} // namespace vtl
