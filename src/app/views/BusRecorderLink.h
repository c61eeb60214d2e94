#pragma once
// The recorder program on the session bus for the application controller: launches our
// vistrel-recorder detached, sends its operations without waiting, follows its bus name and its
// process to tell the controller of its end, and hands the recorder's calls and broadcasts to the
// controller. Owned by the application; main thread only.

#include "app/RecorderLink.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class AppController;
class DistributedNotificationCenter;
class NameOwnerWatcher;
class ProcessEndWatcher;
class RemoteRecorderClient;

class BusRecorderLink : public RecorderLink {
public:
    explicit BusRecorderLink(std::string recorderExecutable);
    ~BusRecorderLink() override;

    // The controller the recorder's calls go to; set before vend().
    void setController(AppController* controller) { controller_ = controller; }
    // Serves `openFiles` from later launches: the request's bytes; answers an error or "".
    void setOpenFilesHandler(std::function<std::string(const std::vector<std::uint8_t>&)> handler) {
        openFiles_ = std::move(handler);
    }
    // Takes the application's bus name and listens to the recorder and the relaunch request.
    Status vend();
    void postDidLaunch();

    bool recorderIsRunning() override;
    Status launchRecorder() override;
    bool launchedRecorderIsAlive() override;
    void prepareMovie(const PropertyList& settings, Answered answered) override;
    void startAudioRouting(Answered answered) override;
    void startRecording(Answered answered) override;
    bool stopRecord() override;
    bool pauseResumeRecord() override;
    void quitWithoutRecording() override;
    void postTerminate() override;
    void askStaleRecorderToStop() override;
    bool killStaleRecorder() override;
    bool killLaunchedRecorder() override;

private:
    std::string recorderExecutable_;
    AppController* controller_ = nullptr;
    std::unique_ptr<RemoteRecorderClient> client_;
    std::unique_ptr<NameOwnerWatcher> recorderName_;
    std::unique_ptr<DistributedNotificationCenter> notifications_;
    std::unique_ptr<ProcessEndWatcher> recorderProcess_;
    std::function<std::string(const std::vector<std::uint8_t>&)> openFiles_;
};

} // namespace vtl
