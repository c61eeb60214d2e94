#pragma once
// A tiny indicator of the recording: a red dot blinking once a second while recording, grey pause
// bars blinking while paused, a blue arc turning while the recording is finished. Owned by the
// window it is placed in; main thread.

#include "platform/ui/View.h"

#include <QTimer>

namespace vtl {

enum class RecordPauseState : int { None = 0, Recording = 1, Paused = 2, Finishing = 3 };

class VTLRecordPauseStatusView : public View {
public:
    explicit VTLRecordPauseStatusView(const Rect& frame = Rect(0, 0, 16, 16));

    RecordPauseState recordingState() const { return state_; }
    // The same state again changes nothing (the blink goes on undisturbed).
    void setRecordingState(RecordPauseState state);
    bool indicatorCurrentlyVisible() const { return visible_; }
    double finishStateProgress() const { return finishStateProgress_; }
    bool timerIsRunning() const { return timer_.isActive(); }
    int timerIntervalMs() const { return timer_.interval(); }
    // One timer step: the arc turns by 5 degrees, or the symbol blinks.
    void toggleDrawingVisibility();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void generateTimer();
    void invalidateTimer();

    RecordPauseState state_ = RecordPauseState::None;
    bool visible_ = true;
    double finishStateProgress_ = 0;
    QTimer timer_;
};

} // namespace vtl
