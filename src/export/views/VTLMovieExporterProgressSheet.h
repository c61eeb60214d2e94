#pragma once
// The export progress sheet over the composition window (window-modal): a bar from 0 to the
// movie's length, the remaining time once it can be estimated, and Cancel (Escape). The export
// never stops unasked: Cancel, Escape and the window manager's close ask first, and Return does
// nothing (a Return meant for a window that was there a moment ago must not throw the export
// away). Owned by its parent window; main thread only.

#include "export/ExportTimeEstimate.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace vtl {

class VTLMovieExporterProgressSheet : public QDialog {
    Q_OBJECT
public:
    VTLMovieExporterProgressSheet(double movieLengthSeconds, std::function<void()> cancel, QWidget* parent);

    void advanceProgressTo(double seconds);
    // The user closed the sheet (meaning the window beneath) and let the export stop: once it has
    // stopped, the window's close goes on.
    bool stoppedToClose() const { return stoppedToClose_; }
    // For tests.
    QProgressBar* progressIndicator() const { return progressIndicator_; }
    QLabel* remainingTimeTextField() const { return remainingTimeTextField_; }
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Asks whether to stop the export; `closing` when the sheet's close asked.
    void askToStop(bool closing);
    void stopExport();

    static constexpr int stepsPerSecond = 100;
    double movieLength_;
    ExportTimeEstimate estimate_;
    std::function<void()> cancel_;
    QProgressBar* progressIndicator_ = nullptr;
    QLabel* remainingTimeTextField_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPointer<QMessageBox> stopQuestion_;
    bool stoppedToClose_ = false;
};

} // namespace vtl
