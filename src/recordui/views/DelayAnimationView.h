#pragma once
// The countdown's content: the dark rounded square, the number (a VTLCountdownView), the hint
// line that switches between Escape and Return every three seconds and the line with the stop
// hot key. Runs the countdown's timeline on a timer, plays the tick and takes Return and
// Escape. A child of the countdown's window; reports to the DelayAnimation that owns both.

#include "recordui/CountdownTimeline.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

namespace vtl {

class BuiltInAudioPlayer;
class CountdownDrawingGate;
class DelayAnimation;
class VTLCountdownView;

class DelayAnimationView : public QWidget {
public:
    // 0 seconds means 5. Reads the tick sound from the user defaults.
    DelayAnimationView(unsigned seconds, std::string cancelHotKeyFullString, QWidget* parent = nullptr);
    ~DelayAnimationView() override;

    void setDelayAnimation(DelayAnimation* controller) { delayAnimationController_ = controller; }
    unsigned counter() const { return timeline_.counter(); }
    // Whether the settings chose a tick sound that exists (the player may still be missing).
    bool hasTickSound() const { return !soundPath_.empty(); }

    // Starts ticking: the first sound now, a step each second, the hint switch every three.
    void run();
    // Does what is due by the clock; the timer calls it.
    void progressAnimation();
    // Places the number in the view's bounds and sizes its font (also on every resize; a hidden
    // widget learns of its size only when shown).
    void layoutNumber();

    // The hint line now shown and the hot-key line.
    QString firstLineText() const;
    QString secondLineText() const;
    VTLCountdownView* countdownView() const { return countdownView_; }
    // Whether the square and lines for both hints are made for the present size.
    bool backdropsReady() const {
        return !backdrops_[0].isNull() && backdrops_[0].size() == size() && backdrops_[1].size() == size();
    }
    // For tests and the look: the clock the countdown runs on (monotonic seconds by default).
    void setClock(std::function<double()> clock);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(const std::vector<CountdownEvent>& events);
    void scheduleNextStep();
    void playSound();
    QRect firstLineBand() const;
    // The worker's square with both lines for the hint now shown, or null until it has come.
    const QImage* backdropForShownHint() const;
    void prepareBackdrops();

    DelayAnimation* delayAnimationController_ = nullptr;
    CountdownTimeline timeline_;
    std::string cancelHotKeyFullString_;
    std::string soundPath_;
    std::unique_ptr<BuiltInAudioPlayer> audioPlayer_;
    VTLCountdownView* countdownView_ = nullptr;
    QTimer animationTimer_;
    std::function<double()> clock_;
    // The Escape hint's backdrop, then the Return hint's. Painting copies from them: drawing the
    // square and shaping the text on each frame of the number's blur cost the main thread frames.
    std::array<QImage, 2> backdrops_;
    QSize preparedBackdropSize_;
    // The label font's line height at the backdrops' size, measured with them (0 until then), so
    // the hint's switch needs no font on the main thread.
    double labelLineHeight_ = 0;
    std::shared_ptr<CountdownDrawingGate> drawingGate_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vtl
