#pragma once
// The go-to-time popover of the transport bar's clock: hours, minutes and seconds fields that
// hand the focus on as each is complete (a Tab typed right after stays where the focus went), and
// a Go button that jumps the window there. Owned by the popover manager; the window controller
// outlives it.

#include "mainwindow/CompositionViewController.h"
#include "mainwindow/GoToTimeRules.h"
#include "mainwindow/views/PopoverContentView.h"

#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <memory>

namespace vtl {

class CompositionMainWindowController;

class GoToTimeViewController : public CompositionViewController, public PopoverContentView {
public:
    static constexpr const char* interfaceName = "GoToTimePopup";

    explicit GoToTimeViewController(CompositionMainWindowController& window);

    QWidget* popoverView() override;
    // Shows the window's current time.
    void setupWithInfo(const PopoverInfo& info) override;
    void setCurrentTime(double seconds);
    void goAction();
    void cancelAction();

    QLineEdit* field(GoToTimeField field) const { return fields_[std::size_t(field)]; }
    QPushButton* goButton() const { return goButton_; }

private:
    void loadView();
    void fieldEdited(GoToTimeField field);
    // True when the event is taken before the field or the button sees it.
    bool filterEvent(QEvent* event);

    CompositionMainWindowController& window_;
    QPointer<QWidget> view_;
    std::array<QPointer<QLineEdit>, 3> fields_;
    QPointer<QPushButton> goButton_;
    std::unique_ptr<QObject> eventFilter_;
    bool focusMovedByItself_ = false;
};

} // namespace vtl
