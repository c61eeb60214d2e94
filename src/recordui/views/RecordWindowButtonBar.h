#pragma once
// A centred row of record window buttons: aligns them on every size change, scales their opacity
// with the pointer over the bar and the window's key state, hides and shows buttons and can let
// them fly in. Owns its buttons (as subviews); owned by its section container; main thread.

#include "platform/ui/View.h"
#include "recordui/views/BaseIconAndLabelRecordWindowButton.h"

#include <QPointer>
#include <vector>

namespace vtl {

class RecordWindowButtonBar : public View {
public:
    RecordWindowButtonBar();
    ~RecordWindowButtonBar() override;

    bool isFlipped() const override { return true; }
    void setFrame(const Rect& frame) override;

    std::int64_t xSpacing() const { return xSpacing_; }
    void setXSpacing(std::int64_t spacing) { xSpacing_ = spacing; }
    std::int64_t ySpacing() const { return ySpacing_; }
    void setYSpacing(std::int64_t spacing) { ySpacing_ = spacing; }
    void setButtonOpacityWhenMouseInsideBar(double opacity) { opacityInside_ = opacity; }
    void setButtonOpacityWhenMouseOutsideBar(double opacity) { opacityOutside_ = opacity; }
    void setButtonOpacityMultiplierWhenWindowIsActive(double factor) { multiplierActive_ = factor; }
    void setButtonOpacityMultiplierWhenWindowIsInactive(double factor) { multiplierInactive_ = factor; }
    void setApplyFlyInAnimationOnFirstAlign(bool apply) { applyFlyInAnimationOnFirstAlign_ = apply; }

    void startModifyingButtons() {}
    void completedModifyingButtons() { alignButtons(); }
    // A button already in the bar is ignored.
    void addButton(BaseIconAndLabelRecordWindowButton* button, bool invisible = false);
    void flushButtons();
    const std::vector<BaseIconAndLabelRecordWindowButton*>& buttons() const { return buttons_; }

    void alignButtons();
    void animatedRepositionButtons();
    void hideButton(BaseIconAndLabelRecordWindowButton* button);
    void showButton(BaseIconAndLabelRecordWindowButton* button);
    bool isHidden(const BaseIconAndLabelRecordWindowButton* button) const;
    bool isAnimatingFlyIn() const { return isCurrentlyAnimatingFlyIn_; }

    // The window became or stopped being key.
    void didChangeKeyWindowState(bool windowIsKey);
    bool mouseIsInsideBar() const { return mouseIsInside_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void viewDidMoveToWindow() override;

private:
    std::vector<Rect> frames() const;
    void applyFlyInAnimation();
    void animateAlphaOfButtonsToValue(double value);
    double windowMultiplier() const;

    std::vector<BaseIconAndLabelRecordWindowButton*> buttons_;
    std::vector<BaseIconAndLabelRecordWindowButton*> hiddenButtons_;
    std::int64_t xSpacing_ = 8;
    std::int64_t ySpacing_ = 8;
    double opacityInside_ = 1.0;
    double opacityOutside_ = 0.6;
    double multiplierActive_ = 1.0;
    double multiplierInactive_ = 1.0;
    bool mouseIsInside_ = false;
    bool applyFlyInAnimationOnFirstAlign_ = false;
    bool isCurrentlyAnimatingFlyIn_ = false;
    bool needsToRelayoutAfterFlyingIn_ = false;
    bool flyInScheduled_ = false;
    QPointer<QWidget> watchedWindow_;
};

} // namespace vtl
