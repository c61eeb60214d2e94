/*
 * Builds one dialog on first show, keeps it for later shows, and turns what the user does with it
 * into the two callbacks handed to the constructor. The start button calls startNow_ and leaves
 * the dialog up, so taking it down is left to close(). The cancel button goes through reject(),
 * which puts it on the same path as Escape, and the rejected handler is the single place that
 * calls cancel_.
 */
#include "app/views/WaitingForScreenResolutionPanel.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Sheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vtl {

namespace {
QString waitingText(const char* key) {
    return QString::fromStdString(localizedString(key));
}
} // namespace

WaitingForScreenResolutionPanel::WaitingForScreenResolutionPanel(std::function<void()> startNow,
                                                                 std::function<void()> cancel)
    : startNow_(std::move(startNow))
    , cancel_(std::move(cancel)) {}

WaitingForScreenResolutionPanel::~WaitingForScreenResolutionPanel() {
    // Set before the delete, so a rejection raised during teardown does not call cancel_. If
    // show() was never called the pointer is null and the delete does nothing.
    closing_ = true;
    delete panel_.data();
}

void WaitingForScreenResolutionPanel::build() {
    panel_ = new QDialog;
    panel_->setWindowTitle(waitingText("WaitingForScreenResolution_Title"));
    auto* layout = new QVBoxLayout(panel_);
    auto* message = new QLabel(waitingText("WaitingForScreenResolution_Message"), panel_);
    message->setWordWrap(true);
    message->setMinimumWidth(320);
    layout->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(waitingText("WaitingForScreenResolution_Cancel"), panel_);
    auto* start = new QPushButton(waitingText("WaitingForScreenResolution_StartNow"), panel_);
    start->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(start);
    layout->addLayout(buttons);
    // With panel_ as the context object the connections end with the dialog, which the destructor
    // deletes, so the captured `this` is not used after the panel is gone.
    QObject::connect(start, &QPushButton::clicked, panel_, [this] {
        if (startNow_) startNow_();
    });
    QObject::connect(cancel, &QPushButton::clicked, panel_, [this] { panel_->reject(); });
    // Escape and the close button reject the dialog: the wait ends with it.
    QObject::connect(panel_, &QDialog::rejected, panel_, [this] {
        if (!closing_ && cancel_) cancel_();
    });
}

void WaitingForScreenResolutionPanel::show(QWidget* recordWindow) {
    if (!panel_) build();
    if (recordWindow)
        beginSheet(panel_, recordWindow);
    else
        panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void WaitingForScreenResolutionPanel::close() {
    // After the user has cancelled, the dialog is already hidden, so a close() made in response
    // stops here.
    if (!panel_ || !panel_->isVisible()) return;
    // The flag spans both calls below and is then cleared, so that a rejection by the user after
    // the next show() is reported again.
    closing_ = true;
    endSheet(panel_);
    panel_->hide();
    closing_ = false;
}

} // namespace vtl
