#pragma once
// The iOS-device recording sheet's rules, without the sheet: which controls are on, shown and
// checked as the recording is prepared, runs, pauses, loses its previews and finishes, and what
// goes to the recorder and the settings. The sheet's widgets only show `controls()`. Never shown on
// this system (it has no iOS capture); owned by the application controller's host. Main thread.

#include <cstdint>
#include <functional>
#include <string>

namespace vtl {

class UserDefaults;

// The recording status view's states here.
enum class IOSSheetStatus { Preparing = 0, Recording = 1, Paused = 2, Finishing = 3 };

struct IOSSheetControls {
    bool visible = false;
    std::string title;
    std::string pauseTitle;
    IOSSheetStatus status = IOSSheetStatus::Preparing;
    bool stopEnabled = false, pauseEnabled = false;
    bool audioCheckboxEnabled = true, videoCheckboxEnabled = true;
    bool audioChecked = false, videoChecked = false;
    bool audioCheckboxVisible = false, videoCheckboxVisible = false;
    bool audioCheckboxHintVisible = false, videoCheckboxHintVisible = false;
    bool audioDisabledHintVisible = false, videoDisabledHintVisible = false;
    bool progressVisible = false;
    bool previewVisible = false;
    bool placeholderVisible = false;
    bool deactivatedHintVisible = false; // the text over the empty preview
    std::uint32_t surfaceID = 0;
};

struct IOSRecordingSheetActions {
    std::function<void(bool)> setPlayIOSAudio;
    std::function<void(bool)> setPlayIOSVideo;
    std::function<void()> stop;
    std::function<void()> pauseResume;
};

class IOSRecordingSheet {
public:
    IOSRecordingSheet(UserDefaults& defaults, IOSRecordingSheetActions actions);

    // A recording of this device is being prepared: the sheet opens.
    void begin(const std::string& deviceName);
    void setSurfaceID(std::uint32_t surfaceID);
    void setWaitingForUnpause(bool waiting);
    void setPaused(bool paused);
    void playAudioToggled(bool on);
    void playVideoToggled(bool on);
    void stopClicked();
    void pauseResumeClicked();
    void disableVideoPreviewFromRecorder();
    void disableAudioPreviewFromRecorder();
    void showFinishingRecord();
    // The recording is done: the sheet closes, the preview lets go of its surface.
    void end();

    const IOSSheetControls& controls() const { return c_; }
    // Called after every change of `controls()`, so a sheet on screen can follow.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    void changed() const {
        if (changed_) changed_();
    }

    UserDefaults& defaults_;
    IOSRecordingSheetActions actions_;
    IOSSheetControls c_;
    std::string deviceName_;
    std::function<void()> changed_;
};

} // namespace vtl
