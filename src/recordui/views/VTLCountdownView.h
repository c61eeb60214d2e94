#pragma once
// The countdown's number: drawn centred in the view's square, and on each change blurred out
// (0.2 s to the largest radius), switched and blurred back in (0.2 s). The blurred images are
// made on the worker pool ahead of time, for the number shown and the one to come, so the
// change never stalls the main thread. A subview of the countdown's view, which owns it.

#include "recordui/views/CountdownBlurLadder.h"
#include "recordui/views/CountdownDrawingGate.h"

#include <QColor>
#include <QFont>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

namespace vtl {

class VTLCountdownView : public QWidget {
public:
    static constexpr double halfTransitionSeconds = 0.2;

    explicit VTLCountdownView(QWidget* parent = nullptr);
    ~VTLCountdownView() override;

    unsigned currentNumber() const { return currentNumber_; }
    // The first number shows at once; later ones blur over.
    void setCurrentNumber(unsigned number);
    void setFontAttributes(const QFont& font, const QColor& color);
    // Makes the number's blurred images in the background (the next number, before it is due).
    void prepareNumber(unsigned number);

    // For tests and the look: the clock the transition runs on (monotonic seconds by default).
    void setClock(std::function<double()> clock);
    bool transitionRunning() const;
    // The number drawn now and its blur radius.
    unsigned shownNumber() const;
    double shownRadius() const;
    // Whether the number's images (sharp and blurred) are made.
    bool imagesReady(unsigned number) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<CountdownBlurLadder> ladderFor(unsigned number);
    void stepTransition();

    QFont font_;
    QColor color_ = Qt::white;
    unsigned currentNumber_ = 0;
    bool hasShownNumber_ = false;
    unsigned previousNumber_ = 0;
    double transitionStart_ = -1;
    QTimer frameTimer_;
    std::function<double()> clock_;
    std::map<unsigned, std::shared_ptr<CountdownBlurLadder>> ladders_;
    std::shared_ptr<CountdownDrawingGate> drawingGate_ = std::make_shared<CountdownDrawingGate>();
    // Expires with the view, so a worker's late result sees that the view is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vtl
