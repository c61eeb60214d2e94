#pragma once
// The countdown's window: frameless, above every other window (full-screen ones included), able
// to take the keyboard, its corners cut round so it shows as a rounded square even where no
// compositor draws transparency. Owned by DelayAnimation.

#include <QWidget>

namespace vtl {

class DelayAnimationWindow : public QWidget {
public:
    static constexpr double cornerRadius = 22;

    DelayAnimationWindow();

protected:
    // Keys reaching the window itself go to the countdown's view, whichever widget has the focus.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace vtl
