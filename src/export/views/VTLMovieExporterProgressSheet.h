#pragma once
// The export progress sheet over the composition window (window-modal): a bar from 0 to the
// movie's length, the remaining time once it can be estimated, and Cancel (Escape). Closed by the
// window manager it asks before it stops the export. Owned by its parent window; main thread only.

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
    // For tests.
    QProgressBar* progressIndicator() const { return progressIndicator_; }
    QLabel* remainingTimeTextField() const { return remainingTimeTextField_; }
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    static constexpr int stepsPerSecond = 100;
    double movieLength_;
    ExportTimeEstimate estimate_;
    std::function<void()> cancel_;
    QProgressBar* progressIndicator_ = nullptr;
    QLabel* remainingTimeTextField_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPointer<QMessageBox> stopQuestion_;
};

} // namespace vtl
