/*
 * Brings the application up and takes it down. Launch prepares the folders, counts the start,
 * takes the bus name and shows the record window. A quit request is granted at once when no
 * recording is under way; otherwise the recording is stopped and the quit stays pending until its
 * end is reported or a time limit passes. Both routes run the same cleanup and then set a flag
 * that makes later requests pass straight through. The folder paths and small state checks used by
 * the other parts of the controller are here too.
 */
#include "app/AppController.h"
#include "app/AppDefaults.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <system_error>

namespace vtl {

namespace fs = std::filesystem;

namespace {
// Empties the folder but keeps it. A missing folder ends the loop at once, and each removal has
// its own error code so that one stubborn entry does not stop the rest.
void removeEverythingIn(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
    }
}
} // namespace

// The services are held as plain pointers and not owned, so they must outlive the controller.
AppController::AppController(AppControllerServices services)
    : s_(std::move(services)) {}

AppController::~AppController() {
    if (countdown_) countdown_->hide();
}

fs::path AppController::storePath() const {
    return libraryFolder(*s_.defaults, s_.videosFolder);
}

// Lies inside the library, so moving a package from here into it is normally a plain rename on one
// volume.
fs::path AppController::currentRecordingsFolder() const {
    return storePath() / ".currentRecordings";
}

fs::path AppController::temporaryResourcesFolder() const {
    return s_.supportFolder / "TemporaryResources";
}

std::string AppController::localized(const char* key) const {
    return localizedString(key);
}

void AppController::applicationDidFinishLaunching() {
    std::error_code ec;
    fs::create_directories(storePath(), ec);
    // A leftover recorder is never killed here: it may be the one that relaunched us after a
    // stealth recording, or one still recording; the next start deals with it.
    s_.shell->enableStartHotKeys(true);
    fs::create_directories(s_.supportFolder / "PhotoAlbums", ec);
    UserDefaults& defaults = *s_.defaults;
    if (Status stored =
            defaults.set(app_defaults::launchCount, defaults.integerForKey(app_defaults::launchCount) + 1);
        !stored)
        logMessage(stored.error());
    lastSelectedScreenIndex_ = static_cast<int>(
        std::clamp<std::int64_t>(defaults.integerForKey(app_defaults::videoSourceKey), 0, 1 << 16));
    if (Status vended = s_.shell->vend(); !vended)
        logMessage("The application cannot take its bus name: " + vended.error());
    remoteRecorderStopCount_ = 0;
    s_.shell->showRecordWindow();
    // The count was raised above, so a stored 4 becomes 5 and the form is offered on this launch.
    if (defaults.integerForKey(app_defaults::launchCount) == 5 && s_.subscribeToNewsletter)
        s_.subscribeToNewsletter();
    s_.shell->postDidLaunch();
    fs::create_directories(temporaryResourcesFolder(), ec);
    removeEverythingIn(temporaryResourcesFolder());
}

TerminateReply AppController::applicationShouldTerminate() {
    if (terminated_) return TerminateReply::Now;
    // A quit is already pending; asking again neither stops the recording twice nor restarts the
    // time limit.
    if (deferredTermination_) return TerminateReply::Cancel;
    if (!quitOKEvenThoughRecording_ && isRecordingState()) {
        deferredTermination_ = true;
        stopAction();
        // A recorder that never reports the end must not keep us forever; it saves its recording
        // on its own once our bus name goes.
        if (deferredTermination_ && !deferredQuitTimer_)
            deferredQuitTimer_ = s_.timers->after(deferredQuitLimitSeconds, [this] {
                deferredQuitTimer_.reset();
                terminateNow();
            });
        return TerminateReply::Cancel;
    }
    cleanup();
    terminated_ = true;
    return TerminateReply::Now;
}

void AppController::terminateNow() {
    if (terminated_) return;
    deferredTermination_ = false;
    cleanup();
    // Set before the shell is told to terminate, so that a request arriving from there is answered
    // with Now and cleanup does not run again.
    terminated_ = true;
    s_.shell->terminate();
}

void AppController::cleanup() {
    cancelTimer(hintTimer_);
    cancelTimer(retryTimer_);
    cancelTimer(deferredQuitTimer_);
    for (const std::string& path : itemsToDeleteOnShutdown_) {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    itemsToDeleteOnShutdown_.clear();
    removeEverythingIn(temporaryResourcesFolder());
}

void AppController::addImagePathToDeletedImages(const std::string& path) {
    itemsToDeleteOnShutdown_.push_back(path);
}

void AppController::removeImagePathFromDeletedImages(const std::string& path) {
    // Takes out one entry only: a path added twice is still deleted at shutdown after one removal.
    auto it = std::find(itemsToDeleteOnShutdown_.begin(), itemsToDeleteOnShutdown_.end(), path);
    if (it != itemsToDeleteOnShutdown_.end()) itemsToDeleteOnShutdown_.erase(it);
}

void AppController::documentCountChanged(std::size_t openDocuments) {
    if (openDocuments > 0)
        s_.shell->hideRecordWindow();
    else if (state_ == VistrelState::Idle)
        s_.shell->showRecordWindow();
}

// Does nothing on an empty token, and empties the caller's own member, which is how the other
// methods see that no timer is armed.
void AppController::cancelTimer(std::optional<AppTimers::Token>& token) {
    if (token) s_.timers->cancel(*token);
    token.reset();
}

bool AppController::isRecordingState() const {
    const int state = static_cast<int>(state_);
    // The waiting state, 8, lies outside the range, so a quit during that wait is not deferred.
    return state >= 1 && state <= 5;
}

// Depends on the current state, so the answer can change once the state goes back to idle.
bool AppController::stealthRecording() const {
    return s_.defaults->boolForKey(app_defaults::recordStealth) && state_ != VistrelState::IOSDevice;
}

} // namespace vtl
