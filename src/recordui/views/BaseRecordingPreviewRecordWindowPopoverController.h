#pragma once
// The preview popover of a recording: its picture playing with a time slider, the elapsed and total
// time, and buttons to make a composition of it, export, delete, rename or reveal it. Subclasses
// say what plays the picture (a package or a movie). Shared like every record window popover;
// main thread.

#include "recordui/views/BaseRecordWindowPopoverController.h"
#include "recordui/views/MouseOverPlayButton.h"
#include "recordui/views/RecordingActionsTarget.h"
#include "recordui/views/RecordingPlaybackView.h"

#include <QTimer>

class QLabel;
class QPushButton;
class QSlider;

namespace vtl {

class BaseRecordingPreviewRecordWindowPopoverController : public BaseRecordWindowPopoverController,
                                                          public PlayPauseDelegate {
public:
    ~BaseRecordingPreviewRecordWindowPopoverController() override;

    const RecordingActionsTarget::Recording& recording() const { return recording_; }
    bool iOSOnlyRecording() const { return iOSOnlyRecording_; }
    RecordingPlaybackView* playback() const { return playback_.get(); }
    MouseOverPlayButton* playButton() const { return playButton_; }
    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* minTimeLabel() const { return minTimeLabel_; }
    QLabel* maxTimeLabel() const { return maxTimeLabel_; }
    QSlider* timeSlider() const { return timeSlider_; }
    QPushButton* exportButton() const { return exportButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QPushButton* renameButton() const { return renameButton_; }

    // PlayPauseDelegate.
    void play() override;
    void pause() override;

    // Reads the player's time and state into the labels, the slider and the button.
    void syncFromPlayback();

protected:
    BaseRecordingPreviewRecordWindowPopoverController(RecordingActionsTarget* target,
                                                      RecordingActionsTarget::Recording recording,
                                                      bool iOSOnly);
    void createContentView() override;
    void popoverWillCloseHook() override;
    // The player for the picture area; null shows the preview images only.
    virtual std::unique_ptr<RecordingPlaybackView> makePlayback() = 0;
    virtual void exportAction();
    // Called once the player can start (at once for packages).
    void playbackReady(bool playable);

    RecordingActionsTarget* target_;

private:
    RecordingActionsTarget::Recording recording_;
    bool iOSOnlyRecording_;
    std::unique_ptr<RecordingPlaybackView> playback_;
    QWidget* pictureArea_ = nullptr;
    MouseOverPlayButton* playButton_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLabel* minTimeLabel_ = nullptr;
    QLabel* maxTimeLabel_ = nullptr;
    QSlider* timeSlider_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* renameButton_ = nullptr;
    QTimer sync_;
    bool sliderDown_ = false;
};

} // namespace vtl
