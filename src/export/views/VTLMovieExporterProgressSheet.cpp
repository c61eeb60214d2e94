/*
 * Shows how far an export has come and asks before it is stopped. advanceProgressTo takes the
 * movie seconds written so far and drives the bar and the remaining time. Cancel, Escape and the
 * window manager's close all lead to askToStop, and its Stop answer to stopExport, which runs the
 * cancel callback. A disabled Cancel button is the shared sign that stopping has begun. The sheet
 * does not close itself; its owner hides it once the export has ended.
 */
#include "export/views/VTLMovieExporterProgressSheet.h"

#include "platform/foundation/Localization.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vtl {

VTLMovieExporterProgressSheet::VTLMovieExporterProgressSheet(double movieLengthSeconds,
                                                             std::function<void()> cancel, QWidget* parent)
    : QDialog(parent)
    , movieLength_(movieLengthSeconds)
    , estimate_(movieLengthSeconds)
    , cancel_(std::move(cancel)) {
    setWindowTitle(QString::fromStdString(localizedString("ExportProgress_Title")));
    setWindowModality(Qt::WindowModal);
    progressIndicator_ = new QProgressBar;
    // The bar counts hundredths of a second: 12.5 s gives 0 to 1250. The floor of 1 matters for a
    // very short movie, as Qt shows a range of 0 to 0 as a busy bar.
    progressIndicator_->setRange(0, std::max(1, int(std::lround(movieLengthSeconds * stepsPerSecond))));
    progressIndicator_->setValue(0);
    progressIndicator_->setTextVisible(false);
    progressIndicator_->setMinimumWidth(360);
    remainingTimeTextField_ = new QLabel;
    remainingTimeTextField_->setFont(QFont("monospace"));
    cancelButton_ = new QPushButton(QString::fromStdString(localizedString("ExportProgress_Cancel")));
    auto* row = new QHBoxLayout;
    row->addWidget(remainingTimeTextField_, 1);
    row->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progressIndicator_);
    layout->addLayout(row);
    // Return presses no button here (see keyPressEvent); Cancel asks before it stops.
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { askToStop(false); });
}

void VTLMovieExporterProgressSheet::advanceProgressTo(double seconds) {
    // NaN or infinity would pass through the clamp or the rounding below without a usable step.
    if (!std::isfinite(seconds)) return;
    if (std::optional<double> remaining = estimate_.advance(seconds)) {
        QString text = QString::fromStdString(localizedString("_Export_Time_Remaining"));
        remainingTimeTextField_->setText(
            text.replace("%@", QString::fromStdString(ExportTimeEstimate::formatRemaining(*remaining))));
    }
    // A time past the end counts as the end: in a 10 s movie, 10.02 s gives step 1000. After
    // stopExport the maximum is 0, so a late call leaves the bar busy.
    const int value = int(std::lround(std::clamp(seconds, 0.0, movieLength_) * stepsPerSecond));
    progressIndicator_->setValue(std::min(value, progressIndicator_->maximum()));
    // The last frames are written: the file is being finished.
    if (value >= progressIndicator_->maximum()) progressIndicator_->setRange(0, 0);
}

void VTLMovieExporterProgressSheet::closeEvent(QCloseEvent* event) {
    // Its close button or Alt+F4 may be meant for the window beneath: an export nobody cancelled
    // does not end unasked. The sheet goes by itself once the export has ended.
    event->ignore();
    // The true is kept only if the user answers Stop; the window beneath is then closed too.
    askToStop(true);
}

void VTLMovieExporterProgressSheet::keyPressEvent(QKeyEvent* event) {
    // No button is Return's: a dialog would otherwise press the focused one.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the event keeps it from travelling on to the parent widget.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog sends Escape here. The base method is not called, as it would close the sheet while the
// export runs on.
void VTLMovieExporterProgressSheet::reject() {
    askToStop(false);
}

void VTLMovieExporterProgressSheet::askToStop(bool closing) {
    if (!cancelButton_->isEnabled()) return;
    // One question at a time: a second request brings the open one forward, and that one keeps the
    // `closing` it was asked with.
    if (stopQuestion_) {
        stopQuestion_->activateWindow();
        return;
    }
    const auto text = [](const char* key) { return QString::fromStdString(localizedString(key)); };
    auto* box = new QMessageBox(QMessageBox::Question, windowTitle(), text("ExportProgress_StopQuestion"),
                                QMessageBox::NoButton, this);
    box->setInformativeText(text("ExportProgress_StopQuestion_Informative"));
    QPushButton* stop = box->addButton(text("ExportProgress_Stop"), QMessageBox::DestructiveRole);
    QPushButton* keep = box->addButton(text("ExportProgress_KeepExporting"), QMessageBox::RejectRole);
    // Both Return and Escape keep the export going; stopping takes a deliberate press.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    box->setObjectName("stopExportQuestion");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [this, box, stop, closing](int) {
        // Cleared at once, because the box is deleted a little later and a new request must not
        // find it.
        stopQuestion_.clear();
        if (box->clickedButton() != stop) return;
        // Set before stopExport: the cancel callback may end the export at once, and the owner
        // reads this when it hides the sheet.
        stoppedToClose_ = closing;
        stopExport();
    });
    stopQuestion_ = box;
    box->open();
}

void VTLMovieExporterProgressSheet::stopExport() {
    if (!cancelButton_->isEnabled()) return;
    // From here askToStop and a second stopExport return early, so the callback runs once.
    cancelButton_->setEnabled(false);
    progressIndicator_->setRange(0, 0);
    remainingTimeTextField_->hide();
    if (cancel_) cancel_();
}

} // namespace vtl
