#pragma once
// What the screen and iOS-device chooser buttons share: whether the mouse is over the button or
// pressed on it (each change repaints), and a press that counts only when released inside.
// Owned by the chooser's content view; main thread.

#include <QWidget>

namespace vtl {

class RecordChooserButton : public QWidget {
    Q_OBJECT
public:
    explicit RecordChooserButton(QWidget* parent = nullptr);

    bool mouseIsInside() const { return mouseIsInside_; }
    bool mouseIsDown() const { return mouseIsDown_; }

protected:
    // A press released inside the button.
    virtual void clicked() = 0;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool mouseIsInside_ = false;
    bool mouseIsDown_ = false;
};

} // namespace vtl
