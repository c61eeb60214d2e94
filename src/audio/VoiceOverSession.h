#pragma once
// The voice-over sheet's logic: choosing the input, a take from its first sound to its finished
// file, review, insert or discard, and what the sheet shows meanwhile (elapsed time, time to the
// end, the next chapter mark). Qt-free, on an injected clock; the sheet only translates buttons
// into calls and delegate calls into widgets. Owned by the sheet; main thread only.

#include "audio/VoiceOverChapterCountdown.h"
#include "audio/VoiceOverDeviceChoice.h"
#include "audio/VoiceOverTake.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class AudioHardware;

// The numbers are the states' stored numbers.
enum class VoiceOverState : int {
    ChoosingInput = 0,
    Starting = 1, // take prepared, waiting for the first sound
    StoppingAfterCancel = 2,
    StoppingAfterStop = 3,
    CancelledAfterStopping = 4,
    Recording = 5,
    Recorded = 6, // the take can be reviewed, inserted or discarded
    Failed = 7,
};

struct VoiceOverDisplay {
    double elapsedSeconds = 0;
    // Insert time plus elapsed time: what the viewer and the slider show.
    double compositionTimeSeconds = 0;
    // Negative until the composition's end.
    double timeToEndSeconds = 0;
    // Empty when no chapter mark is still to come.
    std::optional<std::string> nextMarkName;
    // Negative before the mark.
    std::optional<double> nextMarkCountdownSeconds;
};

class VoiceOverSessionDelegate {
public:
    virtual ~VoiceOverSessionDelegate() = default;
    virtual void voiceOverStateChanged(VoiceOverState previous, VoiceOverState current) = 0;
    virtual void voiceOverDisplayChanged(const VoiceOverDisplay& display) = 0;
    // The viewer must prepare its objects afresh: time jumps to the display's time.
    virtual void voiceOverTimeJumped() = 0;
    virtual void voiceOverRememberDevice(const RememberedVoiceOverDevice& device) = 0;
    // Play the finished take once for review; stop playing it.
    virtual void voiceOverReviewTake(const std::string& path) = 0;
    virtual void voiceOverStopReview() = 0;
    // The take failed: alert, then cancel() closes the sheet.
    virtual void voiceOverFailed(const std::string& message) = 0;
    // The input went away while recording; what was recorded is kept for review.
    virtual void voiceOverInputStopped() = 0;
    // Adds the take's movie at the insert time, named, as one undo step; answers how many objects
    // were made.
    virtual int voiceOverInsert(const std::string& path, double insertTimeSeconds) = 0;
    // The insert made nothing; the take stays where it is.
    virtual void voiceOverInsertMadeNothing(const std::string& path) = 0;
    // End the sheet. The session must outlive this call.
    virtual void voiceOverClose() = 0;
};

struct VoiceOverSessionSetup {
    double insertTimeSeconds = 0;
    // The composition's end.
    double maxTimeSeconds = 0;
    std::vector<VoiceOverChapterMark> chapterMarks;
    // Where every take of this session is written ("<uuid>.mov" in the temporary folder).
    std::string takePath;
    std::optional<RememberedVoiceOverDevice> rememberedDevice;
    VoiceOverTakeFactory takeFactory;
    // The monotonic clock unless set.
    std::function<double()> clockSeconds;
};

class VoiceOverSession final : private VoiceOverTakeListener {
public:
    VoiceOverSession(VoiceOverSessionSetup setup, AudioHardware& hardware,
                     VoiceOverSessionDelegate& delegate);
    // Ends a take still running and deletes a take that was not inserted.
    ~VoiceOverSession() override;
    VoiceOverSession(const VoiceOverSession&) = delete;
    VoiceOverSession& operator=(const VoiceOverSession&) = delete;

    VoiceOverState state() const { return state_; }
    const VoiceOverDisplay& display() const { return display_; }
    VoiceOverDeviceChoice& devices() { return devices_; }
    const VoiceOverDeviceChoice& devices() const { return devices_; }
    double insertTimeSeconds() const { return setup_.insertTimeSeconds; }
    double maxTimeSeconds() const { return setup_.maxTimeSeconds; }
    const std::string& takePath() const { return setup_.takePath; }

    // The record / stop / insert button.
    void recordStopOK();
    void cancel();
    void discardAndRedo();
    // The display timer's tick while recording.
    void advanceTime();
    // The device list changed (main thread).
    void devicesChanged();
    // The window closes or the program quits: capture and writer end before the document goes.
    void shutdown();

    bool buttonEnabled() const;
    bool cancelEnabled() const;
    bool inputStoppedDuringTake() const { return inputStopped_; }

private:
    void takeStartedProducingData(double startSeconds) override;
    void takeFinished(Status outcome) override;

    void setState(VoiceOverState state);
    void startTake();
    void stopTake();
    void fail(const std::string& message);
    void close();
    void insertTake();
    void resetDisplay();
    void deleteTakeFile();
    double now() const;

    VoiceOverSessionSetup setup_;
    VoiceOverSessionDelegate& delegate_;
    VoiceOverDeviceChoice devices_;
    VoiceOverChapterCountdown countdown_;
    VoiceOverState state_ = VoiceOverState::ChoosingInput;
    VoiceOverDisplay display_;
    std::unique_ptr<VoiceOverTake> take_;
    std::optional<CompositionAudioRecordDevice> recordingDevice_;
    double recordStartSeconds_ = 0;
    bool inputStopped_ = false;
    // The file belongs to the document (inserted) or was kept for the user (an insert that made
    // nothing): it outlives the session.
    bool keepTakeFile_ = false;
    bool closed_ = false;
};

} // namespace vtl
