/*
 * Runs one export as a chain of callbacks: the settings sheet's answer starts the exporter, the
 * exporter's completion posts `finish` to the main thread, and `end` calls the end handler.
 * `cancelAndWait` cuts the chain short without calling that handler. The steps share `exporter_`:
 * non-null means an export is running, so a progress or completion task that arrives after its
 * reset does nothing. Callbacks can outlive the session, so they reach it by locking `weakSelf_`.
 */
#include "export/ExportSession.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

namespace vtl {

// `weakSelf_` is made from `self_`, so `self_` must stay declared before it.
ExportSession::ExportSession(std::shared_ptr<CompositionObjectsContainer> container,
                             std::unique_ptr<ExportSheets> sheets)
    : container_(std::move(container))
    , sheets_(std::move(sheets))
    , settings_(container_ ? container_->canvasSize() : Size{0, 0})
    , self_(std::make_shared<ExportSession*>(this))
    , weakSelf_(self_) {}

ExportSession::~ExportSession() {
    // Goes first, so tasks still queued find nothing to lock. The pointer holds just the session's
    // address and does not keep it alive.
    self_.reset();
    cancelAndWait();
}

void ExportSession::begin(const std::string& fileName) {
    if (began_ || !container_ || !sheets_) return;
    began_ = true;
    std::weak_ptr<ExportSession*> weak = weakSelf_;
    sheets_->showSettings(settings_, fileName, [weak](std::optional<std::string> path) {
        auto self = weak.lock();
        if (!self) return;
        if (path)
            (*self)->start(*path);
        else
            (*self)->end();
    });
}

void ExportSession::start(const std::string& path) {
    moviePath_ = path;
    exporter_ = std::make_unique<VTLMovieExporter>(container_);
    settings_.applyTo(*exporter_, path);
    // Runs after the settings are applied, so it can override them, and before the export starts.
    if (setUp_) setUp_(*exporter_);
    exporter_->setProgressDelegate(this);
    std::weak_ptr<ExportSession*> weak = weakSelf_;
    exporter_->setCompletionHandler([weak](const Status& status) {
        DispatchQueue::mainQueue()->async([weak, status] {
            if (auto self = weak.lock()) (*self)->finish(status);
        });
    });
    movieLength_ = container_->maximumVisibleTime();
    sheets_->showProgress(movieLength_, [weak] {
        if (auto self = weak.lock(); self && (*self)->exporter_) {
            (*self)->cancelling_ = true;
            (*self)->exporter_->cancelExport();
        }
    });
    if (exportProgress_) exportProgress_(0, true);
    if (Status started = exporter_->startExport(); !started) {
        // The exporter refused the path or the settings before writing anything.
        exporter_.reset();
        sheets_->hideProgress();
        if (exportProgress_) exportProgress_(0, false);
        sheets_->showMessage("The movie could not be exported.", path + ": " + started.error());
        end();
    }
}

void ExportSession::exportProgressedTo(double seconds) {
    latestProgress_.store(seconds);
    // One task in the queue at a time; it reads the latest value when it runs.
    if (progressPosted_.exchange(true)) return;
    std::weak_ptr<ExportSession*> weak = weakSelf_;
    DispatchQueue::mainQueue()->async([weak] {
        if (auto self = weak.lock()) (*self)->deliverProgress();
    });
}

void ExportSession::deliverProgress() {
    // Cleared before the value is read: progress stored from here on posts a new task. Cleared
    // after the read, a value stored in between would be neither shown nor posted.
    progressPosted_.store(false);
    if (!exporter_) return;
    const double seconds = latestProgress_.load();
    sheets_->advanceProgress(seconds);
    if (exportProgress_ && movieLength_ > 0) exportProgress_(seconds / movieLength_, true);
}

void ExportSession::finish(const Status& status) {
    if (!exporter_) return;
    // The outcome is the one the completion handed over, told to the user below.
    const Status ended = exporter_->waitUntilFinished();
    VTL_ASSERT(ended.ok() == status.ok(), "the export ended otherwise than its completion said");
    exporter_.reset();
    sheets_->hideProgress();
    if (exportProgress_) exportProgress_(0, false);
    sheets_->alertUser();
    if (!status && !cancelling_) sheets_->showMessage("The movie could not be exported.", status.error());
    if (status && !cancelling_) sheets_->showExported(moviePath_);
    end();
}

void ExportSession::end() {
    // Moved out so that a handler that destroys the session does not destroy the function being
    // run.
    if (ended_) {
        // The handler may let the session go: nothing of it is used afterwards.
        auto handler = std::move(ended_);
        handler();
    }
}

void ExportSession::cancelAndWait() {
    if (!exporter_) return;
    cancelling_ = true;
    exporter_->cancelAndWait();
    exporter_.reset();
    if (sheets_) sheets_->hideProgress();
    if (exportProgress_) exportProgress_(0, false);
}

} // namespace vtl
