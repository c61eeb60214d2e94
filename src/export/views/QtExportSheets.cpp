/*
 * Shows an export's dialogs on one window and hands the user's answers back through callbacks.
 * Accepted settings lead on to the save panel, and `chosen` gets the path, or nullopt when either
 * of the two is dismissed. During the export one progress sheet is shown, advanced and hidden
 * again; messages stand on their own and delete themselves. Sheets that may go away by themselves
 * are held in QPointers, so a closed one reads as null.
 */
#include "export/views/QtExportSheets.h"

#include "export/views/MovieSavePanel.h"
#include "export/views/VTLMovieExporterProgressSheet.h"
#include "export/views/VTLMovieExporterSheet.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/FilePanel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace vtl {

QtExportSheets::QtExportSheets(QWidget* window, std::filesystem::path panelFolder)
    : window_(window)
    , panelFolder_(std::move(panelFolder)) {}

// A sheet that has already deleted itself has left a null pointer here, and deleting null does
// nothing.
QtExportSheets::~QtExportSheets() {
    delete settingsSheet_.data();
    delete progressSheet_.data();
}

void QtExportSheets::showSettings(ExportSettings& settings, const std::string& fileName,
                                  std::function<void(std::optional<std::string>)> chosen) {
    auto* sheet = new VTLMovieExporterSheet(settings, window_);
    settingsSheet_ = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // `settings` is captured by reference and must outlive the sheet. The codec is read in
    // askForPath, after the sheet was accepted, so the panel follows the codec picked there.
    QObject::connect(sheet, &QDialog::finished, sheet, [this, &settings, fileName, chosen](int result) {
        if (result == QDialog::Accepted)
            askForPath(settings, fileName, chosen);
        else
            chosen(std::nullopt);
    });
    sheet->open();
}

void QtExportSheets::askForPath(ExportSettings& settings, const std::string& fileName,
                                std::function<void(std::optional<std::string>)> chosen) {
    // The unique_ptr gives the panel up here: from now on WA_DeleteOnClose ends it.
    FilePanel* panel =
        makeMovieSavePanel(window_, QString::fromStdString(localizedString("ExportSheet_SavePanel")),
                           fileName, settings.videoCodec(), panelFolder_)
            .release();
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Exactly one answer, whether a file was chosen or the panel went otherwise.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(panel, &QFileDialog::fileSelected, panel, [chosen, answered](const QString& path) {
        *answered = true;
        chosen(path.toStdString());
    });
    // A chosen file brings fileSelected and then finished. Both handlers share the flag through
    // the shared_ptr, so finished stays silent after a choice and answers nullopt after a
    // dismissal.
    QObject::connect(panel, &QDialog::finished, panel, [chosen, answered](int) {
        if (*answered) return;
        *answered = true;
        chosen(std::nullopt);
    });
    panel->open();
}

void QtExportSheets::showProgress(double movieLengthSeconds, std::function<void()> cancel) {
    // A sheet left from an earlier call goes first, so there is one at most.
    delete progressSheet_.data();
    progressSheet_ = new VTLMovieExporterProgressSheet(movieLengthSeconds, std::move(cancel), window_);
    progressSheet_->open();
}

void QtExportSheets::advanceProgress(double seconds) {
    if (progressSheet_) progressSheet_->advanceProgressTo(seconds);
}

void QtExportSheets::hideProgress() {
    if (!progressSheet_) return;
    // The answer has to be read before the pointer is cleared below.
    const bool closeWindow = progressSheet_->stoppedToClose();
    progressSheet_->hide();
    // Deletion waits for the event loop, because this call can come from inside the sheet's own
    // cancel callback.
    progressSheet_->deleteLater();
    progressSheet_ = nullptr;
    // The user closed the window and let its export stop for it: the close goes on (asking about
    // unsaved changes as any close does), once the session that called here has ended.
    if (closeWindow && window_)
        QTimer::singleShot(0, window_, [window = window_] {
            // The window is both the timer's context and a guarded copy in the lambda, so nothing
            // is closed if it goes before the timer fires.
            if (window) window->close();
        });
}

void QtExportSheets::showMessage(const std::string& title, const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(title),
                                QString::fromStdString(title), QMessageBox::Ok, window_);
    box->setInformativeText(QString::fromStdString(text));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void QtExportSheets::showExported(const std::string& moviePath) {
    const QString path = QString::fromStdString(moviePath);
    auto* box = new QMessageBox(
        QMessageBox::Information, QString::fromStdString(localizedString("Export_Done_Title")),
        QString::fromStdString(localizedString("Export_Done_Title")), QMessageBox::Ok, window_);
    box->setObjectName("exportDoneMessage");
    box->setInformativeText(path);
    // The movie's folder, where the user finds it.
    QPushButton* show = box->addButton(QString::fromStdString(localizedString("Export_Done_ShowInFolder")),
                                       QMessageBox::ActionRole);
    show->setObjectName("showInFolderButton");
    // The path is captured by value, as the box outlives this call. What opens is the folder: for
    // /home/me/a.mov that is /home/me.
    QObject::connect(show, &QPushButton::clicked, box, [path] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    });
    box->setDefaultButton(qobject_cast<QPushButton*>(box->button(QMessageBox::Ok)));
    // With a second button the message finds no escape button of its own: Escape would do nothing.
    box->setEscapeButton(box->button(QMessageBox::Ok));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// Qt marks the window's taskbar entry until the window is activated; for a window already active
// this does nothing.
void QtExportSheets::alertUser() {
    if (window_) QApplication::alert(window_);
}

} // namespace vtl
