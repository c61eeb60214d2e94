/*
 * Asks a two-button question in a message box without blocking the caller, and hands the answer to
 * a callback as a code. The box deletes itself on closing, and the guarded pointer to it then
 * turns null, which is what lets the next question through.
 */
#include "app/views/StatsQuestionBox.h"

#include <QMessageBox>
#include <QPushButton>

namespace vtl {

StatsQuestionBox::StatsQuestionBox(QWidget* fallbackWindow)
    : fallbackWindow_(fallbackWindow) {}

StatsQuestionBox::~StatsQuestionBox() {
    // Null, and so harmless to delete, once the box has closed or gone with its parent.
    delete box_.data();
}

void StatsQuestionBox::present(const StatsQuestion& question, void* window,
                               std::function<void(int)> answered) {
    // The second question is dropped: its callback is never called.
    if (box_) return; // one question at a time
    auto* parent = static_cast<QWidget*>(window);
    if (!parent && fallbackWindow_ && fallbackWindow_->isVisible()) parent = fallbackWindow_;
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromStdString(question.messageText),
                                QString::fromStdString(question.messageText), QMessageBox::NoButton, parent);
    box->setObjectName("StatsQuestion");
    box->setInformativeText(QString::fromStdString(question.informativeText));
    QPushButton* allow =
        box->addButton(QString::fromStdString(question.defaultButton), QMessageBox::AcceptRole);
    box->addButton(QString::fromStdString(question.alternateButton), QMessageBox::RejectRole);
    box->setDefaultButton(allow);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box_ = box;
    QObject::connect(box, &QMessageBox::finished, box, [box, allow, answered = std::move(answered)](int) {
        // Compares the button itself; the other button, or closing the box without a choice, gives
        // 0.
        const int code = box->clickedButton() == allow ? StatsQuestionPresenter::defaultButtonCode : 0;
        if (answered) answered(code);
    });
    // Returns at once; the answer arrives later through finished.
    box->open();
}

} // namespace vtl
