#pragma once
// The root widget of a library popover (and of the video library's quick look): when its popover
// window is shown it keeps that window on the anchor's screen, since the libraries hang from
// toolbar items that may sit close to the screen's edge; and gives the keys to the widget that
// should have them first (a popup otherwise hands them to its first field). Owned by its popover.

#include <QPointer>
#include <QWidget>

namespace vtl {

class LibraryPopoverView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    void setInitialFocus(QWidget* widget) { initialFocus_ = widget; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> initialFocus_;
};

} // namespace vtl
