#pragma once
// The export sheets on a composition window: the settings sheet, a window-modal save panel (which
// starts in the folder given, when one is), the progress sheet, messages and the attention request
// at the end. Owned by the export session; the window outlives it (the session goes with the
// window).

#include "export/ExportSheets.h"

#include <QPointer>
#include <filesystem>

class QWidget;

namespace vtl {

class VTLMovieExporterProgressSheet;
class VTLMovieExporterSheet;

class QtExportSheets : public ExportSheets {
public:
    explicit QtExportSheets(QWidget* window, std::filesystem::path panelFolder = {});
    ~QtExportSheets() override;

    void showSettings(ExportSettings& settings, const std::string& fileName,
                      std::function<void(std::optional<std::string>)> chosen) override;
    void showProgress(double movieLengthSeconds, std::function<void()> cancel) override;
    void advanceProgress(double seconds) override;
    void hideProgress() override;
    void showMessage(const std::string& title, const std::string& text) override;
    void alertUser() override;
    void showExported(const std::string& moviePath) override;

private:
    void askForPath(ExportSettings& settings, const std::string& fileName,
                    std::function<void(std::optional<std::string>)> chosen);

    QPointer<QWidget> window_;
    std::filesystem::path panelFolder_;
    QPointer<VTLMovieExporterSheet> settingsSheet_;
    QPointer<VTLMovieExporterProgressSheet> progressSheet_;
};

} // namespace vtl
