#pragma once
// The document's side of the upload: exports the composition to a temporary H.264 movie
// ("<uuid>.m4v" in the temporary folder) at the canvas size and 60 frames per second, in the one
// language chosen, and reports progress and the end on the main thread. The movie is removed when
// this object goes or on cancel, so nothing is left in the temporary folder. Owned by the uploader
// sheet or the export tool; main thread only (the exporter's threads only call
// exportProgressedTo).

#include "export/VTLMovieExporter.h"
#include "export/YouTubeUploaderDelegate.h"
#include "platform/foundation/Result.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionObjectsContainer;
class VistrelLanguage;

class CompositionUploadExport : public VTLMovieExportProgressDelegate, public YouTubeUploaderDelegate {
public:
    explicit CompositionUploadExport(std::shared_ptr<CompositionObjectsContainer> container);
    ~CompositionUploadExport() override;
    CompositionUploadExport(const CompositionUploadExport&) = delete;
    CompositionUploadExport& operator=(const CompositionUploadExport&) = delete;

    // Called on the exporter made for the export (tests shorten exports).
    void setExporterSetUp(std::function<void(VTLMovieExporter&)> setUp) { setUp_ = std::move(setUp); }

    // Starts the export; `progress` gets seconds of movie written, `done` the movie's path or the
    // exporter's reason. Fails at once when the exporter refuses to start.
    Status start(const std::shared_ptr<VistrelLanguage>& language,
                 std::function<void(double seconds)> progress,
                 std::function<void(Result<std::string> path)> done);
    // Stops the export, waits for its threads and removes the movie; no callback follows.
    void cancel();
    // Removes the finished movie (after the upload or when it is given up).
    void removeMovie();

    // The uploader's delegate: the composition's export languages, and the calls above.
    std::vector<std::shared_ptr<VistrelLanguage>> availableLanguages() const override;
    double movieLengthSeconds() const override { return movieLength_; }
    Status generateVideo(const std::shared_ptr<VistrelLanguage>& language,
                         std::function<void(double)> progress,
                         std::function<void(Result<std::string>)> done) override {
        return start(language, std::move(progress), std::move(done));
    }
    void cancelExport() override { cancel(); }
    void removeVideo() override { removeMovie(); }
    const std::string& moviePath() const { return path_; }
    bool isExporting() const { return exporter_ != nullptr; }

    // From the export's writing thread.
    void exportProgressedTo(double seconds) override;

    // "<uuid>.m4v" under the temporary folder ($TMPDIR, else /tmp).
    static std::filesystem::path temporaryMoviePath();

private:
    void deliverProgress();
    void finish(const Status& status);

    std::shared_ptr<CompositionObjectsContainer> container_;
    std::unique_ptr<VTLMovieExporter> exporter_;
    std::function<void(VTLMovieExporter&)> setUp_;
    std::function<void(double)> progress_;
    std::function<void(Result<std::string>)> done_;
    std::string path_;
    double movieLength_ = 0;
    std::atomic<double> latestProgress_{0};
    std::atomic<bool> progressPosted_{false};
    // Posted tasks hold a weak copy, so one that runs after this object has gone touches nothing.
    std::shared_ptr<CompositionUploadExport*> self_;
    const std::weak_ptr<CompositionUploadExport*> weakSelf_;
};

} // namespace vtl
