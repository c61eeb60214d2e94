#pragma once
// The application's delegate: start-up, the recording state and the start of a recording, the
// recorder program's control, the finished and the stealth recording, and the quit rules. Qt-free:
// the recorder, timers, desktop, documents and countdown sit behind the interfaces it is given,
// so every rule runs headless. Owned by the program's composition root; main thread only.

#include "app/AppShell.h"
#include "app/AppTimers.h"
#include "app/CountdownPresenter.h"
#include "app/RecorderLink.h"
#include "app/RecordingDocuments.h"
#include "app/stats/MorluneStatsDelegate.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/PropertyList.h"
#include "recorder/RecordingSettings.h"
#include "recordui/RecordWindowApplication.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vtl {

class UsageStatistics;
class UserDefaults;

// The stored numbers of `vistrelState`.
enum class VistrelState : int {
    Idle = 0,
    FixedArea = 1,
    FullScreen = 2,
    IOSDevice = 3,
    SingleWindow = 4,
    WaitingForResolutionChange = 8,
};

// Where a start came from (statistics keys).
enum class RecordSource : int { RecordWindow = 1, MenuItem = 2, HotKey = 3 };

enum class TerminateReply { Now, Cancel };

struct AppControllerServices {
    AppShell* shell = nullptr;
    RecorderLink* recorder = nullptr;
    AppTimers* timers = nullptr;
    RecordingDocuments* documents = nullptr;
    CountdownFactory makeCountdown;
    UserDefaults* defaults = nullptr;
    UsageStatistics* statistics = nullptr; // may be null: nothing is counted
    std::filesystem::path videosFolder;    // the user's videos folder
    std::filesystem::path supportFolder;   // $XDG_DATA_HOME/com.morlunesoftware.vistrel3
    // Opens the newsletter form (the fifth launch offers it); empty: never offered.
    std::function<void()> subscribeToNewsletter;
    // Whether the system-audio capture device exists (statistics at the end of a run).
    std::function<bool()> systemAudioInstalled;
};

class AppController : public MorluneStatsDelegate, public RecordWindowApplication {
public:
    static constexpr std::uint64_t minimumFreeBytes = 1'000'000'000;
    static constexpr unsigned politeStopTries = 15;
    static constexpr unsigned giveUpTry = 21;
    static constexpr double lostRecorderWaitSeconds = 10;
    static constexpr double deferredQuitLimitSeconds = 30;

    explicit AppController(AppControllerServices services);
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // --- Start-up and quit (AppControllerLife.cpp)
    // Folders, launch count, screen, bus name, record window, did-launch notice, temporaries.
    void applicationDidFinishLaunching();
    TerminateReply applicationShouldTerminate();
    std::filesystem::path storePath() const override;
    std::filesystem::path currentRecordingsFolder() const;
    std::filesystem::path temporaryResourcesFolder() const;
    void addImagePathToDeletedImages(const std::string& path);
    void removeImagePathFromDeletedImages(const std::string& path);
    void documentCountChanged(std::size_t openDocuments);

    // --- Statistics delegate (AppControllerStats.cpp)
    void updateStatisticValuesBeforeFinishedForStats(MorluneStats& stats) override;
    // Only while idle (no recording, no area selection).
    std::optional<bool> isUserQuestAllowedNow() override;
    void* windowForUserQuestAlert() override { return nullptr; }

    // --- Recording state and start (AppControllerStart.cpp)
    VistrelState vistrelState() const { return state_; }
    void fullScreenAction(RecordSource source);
    void startRecordFullscreen(int screenIndex) override;
    // `rect` is relative to the screen, origin at its top left.
    void startRecordFixedArea(const Rect& rect, int screenIndex, bool showRecordArea) override;
    void startRecordSingleWindow(std::uint32_t windowID, const Rect& rect, std::int64_t ownerPID,
                                 int screenIndex) override;
    // The record window's area selection is open (or closed again).
    void setAreaSelectionCurrentlyOpen(bool open) override { areaSelectionCurrentlyOpen_ = open; }
    bool areaSelectionCurrentlyOpen() const { return areaSelectionCurrentlyOpen_; }
    bool recordingStateIsIdle() const override { return state_ == VistrelState::Idle; }
    void screenResolutionChanged();
    // The waiting panel's buttons: back to idle, or the full-screen recording started at once.
    void cancelWaitingForResolutionChange();
    void initButtonClicked();
    void setIdle(bool keepRecordWindowHidden);

    // --- Recorder control (AppControllerRecorder.cpp)
    void stopAction();
    void pauseResumeAction();
    // From the recorder (through the program's bus adapter).
    void remoteRecorderAvailable();
    void showFinishingRecord();
    void setRecordingError(int code);
    void presentRecordError(const std::string& message);
    void remoteRecorderPausedRecording();
    void remoteRecorderResumedRecording();
    bool recordingIsPaused() const { return paused_; }
    // The recorder's bus name lost its owner; its process ended (both may come in either order).
    void recorderNameLost();
    void recorderProcessEnded();

    // --- Finished and stealth recordings (AppControllerDone.cpp)
    void recordDoneWithInfo(const std::optional<PropertyList>& info);
    void openLastRecording();

    // --- Menu commands (AppControllerStats.cpp)
    // From the exports (averaged over the exporting documents): values outside 0 … 1 are clamped,
    // NaN counts as 0.
    void setExportProgress(double progress, bool show);

    // --- Read by tests and windows
    bool deferredTermination() const { return deferredTermination_; }
    bool countdownShowing() const { return countdown_ != nullptr; }
    const std::string& movieName() const { return movieName_; }
    const std::string& temporaryMovieName() const { return temporaryMovieName_; }
    int lastSelectedScreenIndex() const { return lastSelectedScreenIndex_; }
    unsigned remoteRecorderStopCount() const { return remoteRecorderStopCount_; }
    bool hintTimerArmed() const { return hintTimer_.has_value(); }
    // The settings of the recording being prepared (as sent), for windows and tests.
    const std::optional<RecordingSettings>& sentSettings() const { return sentSettings_; }

    // Builds the settings of the recording in the current state and names its package.
    RecordingSettings recordingSettings(int screenIndex);
    // The next free "<name> N.vistrelRecord" in the library; moves leftovers of earlier runs out
    // of ".currentRecordings" first. Sets movieName, temporaryMovieName and "lastRecordingName".
    void nameRecordingPackage();

private:
    void startRecord(std::optional<int> screenIndex);
    void startWaitingRecording();
    bool hideMainWindowAndDocuments(std::optional<int> screenIndex);
    void initRecordWithDisplayIndex(std::optional<int> screenIndex);
    void showCountdown();
    void startRemoteRecord();
    void stopRemoteRecorder();
    void delayAnimationFinished(bool record);
    void startAudioRoutingOnce();
    void sendStartRecording();
    void armHintTimer(double maximumSeconds);
    // The recorder has ended: what it was told to write for nothing goes, and it is forgotten.
    void recorderEnded();
    void removePackageOfGoneRecorder();
    void forgetRecorder();
    // The recorder of a start given up (told to go by the caller) is kept apart until its process
    // has ended: no other is launched meanwhile, so neither its late announcement nor its end is
    // taken for the next recorder's.
    void dismissRecorder();
    void dismissedRecorderEnded();
    // The stop key is ours while a recording is under way and its recorder does not hold it.
    void updateStopHotKey();
    void takeRecordingStats(const std::optional<PropertyList>& info);
    void createCompositionFromMovieAtPath(const std::string& path);
    void cleanup();
    void terminateNow();
    bool stealthRecording() const;
    bool isRecordingState() const;
    int clampedScreenIndex(int index);
    double maximumDurationSeconds() const;
    std::string localized(const char* key) const;
    void cancelTimer(std::optional<AppTimers::Token>& token);
    void abandonRecording(const std::string& title, const std::string& message);
    void finishDeferredQuit();

    AppControllerServices s_;
    VistrelState state_ = VistrelState::Idle;
    Rect captureRect_;
    bool showRecordAreaWhileRecording_ = false;
    int lastSelectedScreenIndex_ = 0;
    int screenIndexForLater_ = 0;
    std::uint32_t recordedWindowNumber_ = 0; // while recording one window
    int screenIndexForCountdown_ = 0;
    std::string movieName_, temporaryMovieName_;
    std::unique_ptr<CountdownPresenter> countdown_;
    std::optional<unsigned> countdownSeconds_;
    std::optional<AppTimers::Token> hintTimer_;
    std::optional<AppTimers::Token> retryTimer_;
    std::optional<AppTimers::Token> lostRecorderTimer_;
    std::optional<AppTimers::Token> deferredQuitTimer_;
    // The countdown's windows are given a moment to leave the screen before the capture starts.
    std::optional<AppTimers::Token> countdownGoneTimer_;
    std::vector<std::string> itemsToDeleteOnShutdown_;
    unsigned remoteRecorderStopCount_ = 0;
    bool quitOKEvenThoughRecording_ = false;
    bool deferredTermination_ = false;
    bool terminated_ = false;
    bool areaSelectionCurrentlyOpen_ = false;

    // The recorder of this recording.
    bool recorderLaunched_ = false;
    bool recorderConnected_ = false; // announced itself and got the settings
    bool recorderNameGone_ = false;
    bool recorderProcessGone_ = false;
    bool finishing_ = false; // showFinishingRecord came: its name going is its normal end
    bool connectionLost_ = false;
    bool prepared_ = false;          // prepare answered
    bool startWhenPrepared_ = false; // the countdown ended before prepare answered
    bool startSent_ = false;
    bool recorderHasStopKey_ = false; // it grabs the stop key at the start
    bool audioRoutingStarted_ = false;
    bool paused_ = false;
    // Answers to calls on an earlier recorder are not taken for the current one's.
    unsigned recorderLaunchCount_ = 0;
    // A dismissed recorder has not ended yet.
    bool dismissedRecorderRunning_ = false;
    std::optional<RecordingSettings> sentSettings_;
    // The package a cancelled countdown leaves: removed once the recorder has gone.
    std::string pathToRemoveWhenRecorderGone_;
};

} // namespace vtl
