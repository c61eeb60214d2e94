#pragma once
// One export of a composition from its window: the settings sheet, then the exporter with its
// progress sheet, then the end (a message on failure). Progress from the export's threads reaches
// the main thread as posted tasks that carry only the latest value, so the main thread never waits
// for a thread that waits for it. Ending the session (the window closes, the program quits)
// cancels a running export and waits for its threads; a cancelled export leaves no file. Owned by
// the window; main thread only.

#include "export/ExportSettings.h"
#include "export/ExportSheets.h"
#include "export/VTLMovieExporter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace vtl {

class ExportSession : public VTLMovieExportProgressDelegate {
public:
    ExportSession(std::shared_ptr<CompositionObjectsContainer> container,
                  std::unique_ptr<ExportSheets> sheets);
    ~ExportSession() override;
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    // The application's export progress (fraction 0 … 1, shown); called on the main thread.
    void setExportProgressHandler(std::function<void(double fraction, bool show)> handler) {
        exportProgress_ = std::move(handler);
    }
    // Called on the main thread once the session has ended (cancelled, failed or done).
    void setEndHandler(std::function<void()> handler) { ended_ = std::move(handler); }
    // Asks the exporter's defaults of the exporter made for the export (tests shorten exports).
    void setExporterSetUp(std::function<void(VTLMovieExporter&)> setUp) { setUp_ = std::move(setUp); }

    // Shows the settings sheet; nothing when the session already began.
    void begin(const std::string& fileName);
    bool isExporting() const { return exporter_ != nullptr; }
    ExportSettings& settings() { return settings_; }
    // Stops a running export and waits for its threads.
    void cancelAndWait();

    // From the export's writing thread.
    void exportProgressedTo(double seconds) override;

private:
    void start(const std::string& path);
    void deliverProgress();
    void finish(const Status& status);
    void end();

    std::shared_ptr<CompositionObjectsContainer> container_;
    std::unique_ptr<ExportSheets> sheets_;
    ExportSettings settings_;
    std::unique_ptr<VTLMovieExporter> exporter_;
    std::function<void(double, bool)> exportProgress_;
    std::function<void()> ended_;
    std::function<void(VTLMovieExporter&)> setUp_;
    double movieLength_ = 0;
    std::string moviePath_;
    bool began_ = false;
    bool cancelling_ = false;
    std::atomic<double> latestProgress_{0};
    std::atomic<bool> progressPosted_{false};
    // Posted tasks hold a weak copy: a session gone by then is not touched. The weak one is made
    // once, so the export's threads read it while the main thread lets the strong one go.
    std::shared_ptr<ExportSession*> self_;
    const std::weak_ptr<ExportSession*> weakSelf_;
};

} // namespace vtl
