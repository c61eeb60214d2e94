/*
 * Opens a movie on a serial queue and then keeps pictures and sound in step with a time that the
 * main thread owns. Results come back through the main queue: first the facts about the movie,
 * handed to loaded, then one picture for each accepted request. While playing, a timer calls step,
 * which advances the time and requests a picture. Only one picture is in work at a time, so slow
 * decoding skips pictures instead of piling up requests.
 */
#include "recordui/views/MoviePlaybackView.h"

#include "audio/AudioTrackPlayer.h"
#include "audio/MediaPcmSource.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/ThreadAnnotations.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaImageGenerator.h"

#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace vtl {

// The state shared by the view, its picture widget and the queued work. View and widget both own
// it, because the widget can outlive the view once widget() has given it away; queued work holds
// it weakly until it runs.
struct MoviePlaybackView::Player {
    // Main thread: cleared when the view goes, so late results are dropped.
    MoviePlaybackView* view = nullptr;
    std::shared_ptr<DispatchQueue> queue =
        DispatchQueue::createSerial("com.morlunesoftware.vistrel.moviePreview");
    // Used on the queue only.
    std::shared_ptr<const MediaAsset> asset;
    std::unique_ptr<MediaImageGenerator> generator;
    // Set by requestPicture and cleared on the main thread when the result arrives, whether or not
    // there is a picture.
    std::atomic<bool> decoding{false};
    // The last picture decoded successfully; written and painted on the main thread.
    QImage picture;
};

namespace {

class MoviePictureWidget : public QWidget {
public:
    explicit MoviePictureWidget(std::shared_ptr<MoviePlaybackView::Player> player)
        : player_(std::move(player)) {
        // This attribute promises Qt that every pixel gets painted, which is why paintEvent fills
        // the whole widget black before anything else.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QImage& picture = player_->picture;
        if (picture.isNull()) return;
        // A picture of 1920 by 1080 in a widget of 400 by 300 becomes 400 by 225 and is drawn from
        // y 37.
        QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
    }

private:
    std::shared_ptr<MoviePlaybackView::Player> player_;
};

// The QImage constructor only wraps the frame's bytes; the copy lets the picture outlive the
// frame.
QImage imageFromFrame(const BitmapImage& image) {
    if (image.isEmpty()) return {};
    return QImage(image.data(), static_cast<int>(image.width()), static_cast<int>(image.height()),
                  static_cast<qsizetype>(image.bytesPerRow()), QImage::Format_RGB32)
        .copy();
}

} // namespace

MoviePlaybackView::MoviePlaybackView(const std::string& path, std::function<void(bool)> onReady)
    : player_(std::make_shared<Player>())
    , onReady_(std::move(onReady)) {
    player_->view = this;
    ownedWidget_ = std::make_unique<MoviePictureWidget>(player_);
    widget_ = ownedWidget_.get();
    timer_.setInterval(15);
    // The widget is the context object, so no step runs after it has been destroyed.
    QObject::connect(&timer_, &QTimer::timeout, widget_, [this] { step(); });
    // Each setCurrentTime during playback starts this wait anew, so the sound returns only when
    // the time has been left alone for 150 ms.
    soundRestart_.setSingleShot(true);
    soundRestart_.setInterval(150);
    QObject::connect(&soundRestart_, &QTimer::timeout, widget_, [this] {
        if (playing_ && sound_) sound_->doStartMoviePreviewFollowing([this] { return clockTime(); });
    });
    std::weak_ptr<Player> weak = player_;
    player_->queue->async([weak, path] {
        std::shared_ptr<Player> player = weak.lock();
        if (!player) return;
        bool playable = false;
        double durationSeconds = 0;
        double frameSeconds = 0.1;
        // Carried to the main thread in a copyable holder.
        auto sound = std::make_shared<std::unique_ptr<PcmSource>>();
        if (Result<std::shared_ptr<const MediaAsset>> asset = MediaAsset::open(path)) {
            const std::vector<std::size_t> video = (*asset)->trackIndexes(MediaType::Video);
            // The last video track is the one shown. Without such a track, or without a decoder
            // for it, the movie counts as not playable.
            const MediaTrack* track = video.empty() ? nullptr : (*asset)->track(video.back());
            if (track && track->hasDecoder) {
                if (Result<std::unique_ptr<MediaImageGenerator>> generator =
                        MediaImageGenerator::create(*asset, video.back())) {
                    // Stored before loaded can set ready_, and requestPicture does nothing until
                    // then, so the picture work can rely on the generator.
                    player->asset = *asset;
                    player->generator = std::move(*generator);
                    playable = true;
                    const MediaTime duration = (*asset)->duration();
                    durationSeconds = duration.isValid() ? duration.seconds() : 0;
                    if (track->frameDurationSeconds() > 0) frameSeconds = track->frameDurationSeconds();
                    // A movie without sound, or one whose sound cannot be decoded, plays silent.
                    const std::vector<std::size_t> audio = (*asset)->trackIndexes(MediaType::Audio);
                    if (!audio.empty()) {
                        if (Result<std::unique_ptr<PcmSource>> source =
                                MediaPcmSource::open(*asset, audio.front()))
                            *sound = std::move(*source);
                        else
                            logMessage("The preview plays without sound: " + source.error());
                    }
                }
            }
        }
        // Failure takes this way too, so onReady_ also hears that a movie cannot be played. The
        // view pointer is tested on the main thread, where the destructor clears it.
        DispatchQueue::mainQueue()->async([weak, playable, durationSeconds, frameSeconds, sound] {
            std::shared_ptr<Player> player = weak.lock();
            if (player && player->view)
                player->view->loaded(playable, durationSeconds, frameSeconds, std::move(*sound));
        });
    });
}

// The sound goes first because its clock callback uses this view. The player may live on in the
// widget, so its view pointer has to be cleared by hand.
MoviePlaybackView::~MoviePlaybackView() {
    timer_.stop();
    soundRestart_.stop();
    sound_.reset();
    player_->view = nullptr;
}

bool MoviePlaybackView::soundIsPlaying() const {
    return sound_ && sound_->playerRunning();
}

double MoviePlaybackView::clockTime() const {
    // With a current time of 2.0 s and the last step 10 ms ago this gives 2.01 s, never more than
    // the duration. While paused no time is added.
    return playing_ ? std::min(currentTime_ + (monotonicSeconds() - lastStep_), durationSeconds_)
                    : currentTime_;
}

QWidget* MoviePlaybackView::widget() {
    // The caller takes ownership here. Afterwards only the guarded pointer remains, which turns
    // null when the widget is destroyed; later calls return the same widget.
    ownedWidget_.release();
    return widget_;
}

void MoviePlaybackView::loaded(bool playable, double durationSeconds, double frameSeconds,
                               std::unique_ptr<PcmSource> sound) {
    ready_ = playable;
    if (playable) {
        durationSeconds_ = std::isfinite(durationSeconds) ? std::max(durationSeconds, 0.0) : 0.0;
        frameSeconds_ = std::clamp(frameSeconds, 1.0 / 120, 1.0);
        if (sound) sound_ = std::make_unique<AudioTrackPlayer>(std::move(sound), true);
        // Shows the picture at the current time before anything plays.
        requestPicture();
    }
    // Comes last so that the callback can already call setPlaying, which refuses while ready_ is
    // false.
    if (onReady_) onReady_(playable);
}

void MoviePlaybackView::setCurrentTime(double seconds) {
    // A non-finite time becomes 0. Until the movie has loaded the duration is 0, so every time
    // does.
    currentTime_ = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, durationSeconds_);
    // Without this the next step would add the time that passed before the jump.
    lastStep_ = monotonicSeconds();
    if (sound_) {
        // While the slider moves the sound waits, and goes on from where it stops.
        sound_->doStopMoviePreview();
        sound_->setTime(currentTime_);
        if (playing_) soundRestart_.start();
    }
    requestPicture();
}

void MoviePlaybackView::setPlaying(bool playing) {
    if (!ready_) playing = false;
    if (playing == playing_) return;
    playing_ = playing;
    if (playing) {
        // Playing from the end starts over; otherwise the first step would stop it again.
        if (currentTime_ >= durationSeconds_ - 1e-6) currentTime_ = 0;
        // Time spent paused must not count as played.
        lastStep_ = monotonicSeconds();
        timer_.start();
        // The sound keeps to the picture's clock however long its start takes.
        if (sound_) sound_->doStartMoviePreviewFollowing([this] { return clockTime(); });
    } else {
        timer_.stop();
        soundRestart_.stop();
        if (sound_) sound_->doStopMoviePreview();
    }
}

void MoviePlaybackView::step() {
    const double now = monotonicSeconds();
    // Adds the time that really passed, not the timer's interval, so late ticks do not slow the
    // movie down.
    currentTime_ += now - lastStep_;
    lastStep_ = now;
    if (currentTime_ >= durationSeconds_) {
        currentTime_ = durationSeconds_;
        setPlaying(false);
    }
    requestPicture();
}

// A request made while a picture is in work is dropped, not queued. For a movie of 10 s with
// frames of 0.04 s, the latest time asked for is 9.98 s.
void MoviePlaybackView::requestPicture() {
    // The order matters: testing ready_ first keeps an early call from setting a flag that no
    // result would clear. The exchange tests and sets in one step.
    if (!ready_ || player_->decoding.exchange(true)) return;
    std::weak_ptr<Player> weak = player_;
    // Just before the end still shows the last picture.
    const double time = std::min(currentTime_, std::max(0.0, durationSeconds_ - frameSeconds_ / 2));
    player_->queue->async([weak, time] {
        std::shared_ptr<Player> player = weak.lock();
        if (!player) return;
        QImage picture;
        if (Result<VideoFrame> frame = player->generator->imageAtTime(MediaTime::fromSeconds(time, 6000)))
            picture = imageFromFrame(frame->image);
        DispatchQueue::mainQueue()->async([weak, picture] {
            std::shared_ptr<Player> player = weak.lock();
            if (!player) return;
            player->decoding = false;
            if (!player->view) return;
            // After a failed decode the previous picture stays on screen.
            if (!picture.isNull()) player->picture = picture;
            if (player->view->widget_) player->view->widget_->update();
        });
    });
}

} // namespace vtl
