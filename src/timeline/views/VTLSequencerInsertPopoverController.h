#pragma once
// The question a clip dropped with Ctrl inside another clip asks: insert it with transitions,
// without, or not at all. Each button passes its answer on; the timeline performs it and closes
// the popover. Owned by its popover (as the content); main thread.

#include <QWidget>
#include <functional>

class QPushButton;

namespace vtl {

class VTLSequencerInsertPopoverController : public QWidget {
    Q_OBJECT
public:
    struct Answers {
        std::function<void()> insertWithTransition;
        std::function<void()> insertWithoutTransition;
        std::function<void()> cancel;
    };

    explicit VTLSequencerInsertPopoverController(Answers answers, QWidget* parent = nullptr);

    void insertWithTransition();
    void insertWithoutTransition();
    void cancel();

    QPushButton* withTransitionButton() const { return withTransition_; }
    QPushButton* withoutTransitionButton() const { return withoutTransition_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    Answers answers_;
    QPushButton* withTransition_ = nullptr;
    QPushButton* withoutTransition_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace vtl
