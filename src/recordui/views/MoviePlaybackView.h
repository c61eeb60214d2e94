#pragma once
// Plays a movie file in a preview: the file is opened off the main thread, pictures are decoded on
// a serial queue of their own and shown as they arrive, timed by the monotonic clock, and its first
// sound track plays on the default output following that clock. When the file finishes opening
// after the view is gone, nothing more happens. Owned by the preview popover; main thread.

#include "recordui/views/RecordingPlaybackView.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace vtl {

class AudioTrackPlayer;
class PcmSource;

class MoviePlaybackView : public RecordingPlaybackView {
public:
    // Starts loading at once; `onReady(true)` once it can play, `onReady(false)` when it cannot.
    MoviePlaybackView(const std::string& path, std::function<void(bool playable)> onReady);
    ~MoviePlaybackView() override;

    QWidget* widget() override;
    double duration() const override { return durationSeconds_; }
    double currentTime() const override { return currentTime_; }
    void setCurrentTime(double seconds) override;
    bool isPlaying() const override { return playing_; }
    void setPlaying(bool playing) override;
    bool isReady() const { return ready_; }
    bool hasSound() const { return sound_ != nullptr; }
    bool soundIsPlaying() const;

    struct Player;

private:
    void loaded(bool playable, double durationSeconds, double frameSeconds, std::unique_ptr<PcmSource> sound);
    // The picture's time at this moment, between two steps.
    double clockTime() const;
    void step();
    void requestPicture();

    std::shared_ptr<Player> player_;
    QPointer<QWidget> widget_;
    std::unique_ptr<QWidget> ownedWidget_;
    QTimer timer_;
    QTimer soundRestart_;
    std::function<void(bool)> onReady_;
    std::unique_ptr<AudioTrackPlayer> sound_;
    double durationSeconds_ = 0;
    double frameSeconds_ = 0.1;
    double currentTime_ = 0;
    double lastStep_ = 0;
    bool playing_ = false;
    bool ready_ = false;
};

} // namespace vtl
