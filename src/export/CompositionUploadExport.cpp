/*
 * Exports a composition to a temporary movie file and hands its path to a callback. start
 * configures an exporter and launches it; progress and completion then come back through tasks on
 * the main queue, where finish drops the exporter and reports the result. A live exporter_ marks
 * an export as under way, and cancel drops it along with the callbacks without calling them. The
 * file stays this object's own: the next start or the destructor deletes it, so the receiver must
 * be done with it by then.
 */
#include "export/CompositionUploadExport.h"

#include "model/CompositionObjectsContainer.h"
#include "model/VistrelLanguage.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

namespace vtl {

// self_ is a liveness token: queued tasks hold it weakly and do nothing once it is gone. That
// holds only if the object is destroyed on the main thread, where those tasks run.
CompositionUploadExport::CompositionUploadExport(std::shared_ptr<CompositionObjectsContainer> container)
    : container_(std::move(container))
    , self_(std::make_shared<CompositionUploadExport*>(this))
    , weakSelf_(self_) {}

CompositionUploadExport::~CompositionUploadExport() {
    cancel();
    // Needed besides cancel, which returns early when no export is running and so leaves a
    // finished movie in place.
    removeMovie();
    self_.reset();
}

std::filesystem::path CompositionUploadExport::temporaryMoviePath() {
    const char* folder = std::getenv("TMPDIR");
    std::random_device random;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string name;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) name += '-';
        // Version 4, variant 10xx.
        unsigned value = digit(random);
        if (i == 12) value = 4;
        // Keeps the low two bits and sets the top one, giving 8 to B: a drawn 7 becomes 8 | 3 =
        // 11, written B.
        if (i == 16) value = 8 | (value & 3);
        name += "0123456789ABCDEF"[value];
    }
    return std::filesystem::path(folder && *folder ? folder : "/tmp") / (name + ".m4v");
}

Status CompositionUploadExport::start(const std::shared_ptr<VistrelLanguage>& language,
                                      std::function<void(double)> progress,
                                      std::function<void(Result<std::string>)> done) {
    if (exporter_) return fail("The movie is being exported already.");
    if (!container_) return fail("There is no composition to export.");
    // Must come before path_ is replaced, or the previous movie's path would be lost and its file
    // left behind.
    removeMovie();
    path_ = temporaryMoviePath().string();
    progress_ = std::move(progress);
    done_ = std::move(done);
    movieLength_ = container_->maximumTime();
    exporter_ = std::make_unique<VTLMovieExporter>(container_);
    exporter_->setExportPath(path_);
    exporter_->setVideoCodec(ExportVideoCodec::H264);
    exporter_->setAudioCodec(0);
    exporter_->setExportSize(container_->canvasSize());
    exporter_->setFrameRate(60);
    exporter_->setExportScalingFactor(1.0f);
    if (language) exporter_->setLanguagesToExport({language});
    // Runs after the defaults so that it can override them, and before the delegate and completion
    // handler are set.
    if (setUp_) setUp_(*exporter_);
    exporter_->setProgressDelegate(this);
    std::weak_ptr<CompositionUploadExport*> weak = weakSelf_;
    exporter_->setCompletionHandler([weak](const Status& status) {
        // finish waits for the exporter and destroys it, so it runs from a queued task and not
        // inside the exporter's own callback.
        DispatchQueue::mainQueue()->async([weak, status] {
            if (auto self = weak.lock()) (*self)->finish(status);
        });
    });
    if (Status started = exporter_->startExport(); !started) {
        exporter_.reset();
        removeMovie();
        return started;
    }
    return {};
}

std::vector<std::shared_ptr<VistrelLanguage>> CompositionUploadExport::availableLanguages() const {
    return container_ ? container_->languagesToExport() : std::vector<std::shared_ptr<VistrelLanguage>>{};
}

void CompositionUploadExport::cancel() {
    if (!exporter_) return;
    exporter_->cancelAndWait();
    exporter_.reset();
    progress_ = nullptr;
    done_ = nullptr;
    removeMovie();
}

void CompositionUploadExport::removeMovie() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void CompositionUploadExport::exportProgressedTo(double seconds) {
    latestProgress_.store(seconds);
    // At most one delivery is queued at a time. If 1.0, 1.1 and 1.2 arrive before the main queue
    // gets to it, the callback runs once, with 1.2.
    if (progressPosted_.exchange(true)) return;
    std::weak_ptr<CompositionUploadExport*> weak = weakSelf_;
    DispatchQueue::mainQueue()->async([weak] {
        if (auto self = weak.lock()) (*self)->deliverProgress();
    });
}

void CompositionUploadExport::deliverProgress() {
    // Cleared before the value is read: a value stored after the read then posts a new delivery
    // instead of being lost.
    progressPosted_.store(false);
    if (exporter_ && progress_) progress_(latestProgress_.load());
}

void CompositionUploadExport::finish(const Status& status) {
    if (!exporter_) return;
    // The outcome is the one the completion handed over, passed on below.
    const Status ended = exporter_->waitUntilFinished();
    VTL_ASSERT(ended.ok() == status.ok(), "the export ended otherwise than its completion said");
    exporter_.reset();
    // Taken out, with the exporter already gone, before it is called, so the callback may itself
    // call start.
    auto done = std::move(done_);
    done_ = nullptr;
    progress_ = nullptr;
    if (!status) {
        // A partial movie is never uploaded nor left behind.
        removeMovie();
        if (done) done(Result<std::string>(fail(status.error())));
        return;
    }
    if (done) done(path_);
}

} // namespace vtl
