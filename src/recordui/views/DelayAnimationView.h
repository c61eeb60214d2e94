#pragma once
// The countdown's content: the dark rounded square, the number (a VTLCountdownView), the hint
// line that switches between Escape and Return every three seconds and the line with the stop
// hot key. Runs the countdown's timeline on a timer, plays the tick and takes Return and
// Escape. A child of the countdown's window; reports to the DelayAnimation that owns both.

#include "recordui/CountdownTimeline.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace vtl {

class BuiltInAudioPlayer;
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
    QFont labelFont() const;
    QRect firstLineBand() const;

    DelayAnimation* delayAnimationController_ = nullptr;
    CountdownTimeline timeline_;
    std::string cancelHotKeyFullString_;
    std::string soundPath_;
    std::unique_ptr<BuiltInAudioPlayer> audioPlayer_;
    VTLCountdownView* countdownView_ = nullptr;
    QTimer animationTimer_;
    std::function<double()> clock_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vtl
