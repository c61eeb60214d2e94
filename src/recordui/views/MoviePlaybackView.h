#pragma once
// Plays a movie file's picture in a preview: the file is opened off the main thread, pictures are
// decoded on a serial queue of their own and shown as they arrive, timed by the monotonic clock.
// When the file finishes opening after the view is gone, nothing more happens. Owned by the
// preview popover; main thread.

#include "recordui/views/RecordingPlaybackView.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace vtl {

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

    struct Player;

private:
    void loaded(bool playable, double durationSeconds, double frameSeconds);
    void step();
    void requestPicture();

    std::shared_ptr<Player> player_;
    QPointer<QWidget> widget_;
    std::unique_ptr<QWidget> ownedWidget_;
    QTimer timer_;
    std::function<void(bool)> onReady_;
    double durationSeconds_ = 0;
    double frameSeconds_ = 0.1;
    double currentTime_ = 0;
    double lastStep_ = 0;
    bool playing_ = false;
    bool ready_ = false;
};

} // namespace vtl
