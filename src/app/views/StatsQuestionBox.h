#pragma once
// The statistics permission question as a message box with Allow and Deny: window-modal on the
// window it is given, else on the fallback window while that is shown, else a box of its own.
// Owned by the application; main thread.

#include "app/stats/StatsQuestionPresenter.h"

#include <QMessageBox>
#include <QPointer>

namespace vtl {

class StatsQuestionBox : public StatsQuestionPresenter {
public:
    explicit StatsQuestionBox(QWidget* fallbackWindow = nullptr);
    ~StatsQuestionBox() override;
    // `window` is a QWidget* or null.
    void present(const StatsQuestion& question, void* window, std::function<void(int)> answered) override;
    QMessageBox* box() const { return box_; }

private:
    QPointer<QWidget> fallbackWindow_;
    QPointer<QMessageBox> box_;
};

} // namespace vtl
