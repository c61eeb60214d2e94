#pragma once
// A record window button: an icon (a mask tinted on hover, a normal/hover pair, or an image
// sequence that plays forward on hover and back on leaving) above a label, at half strength when
// disabled. Owned by its RecordWindowButtonBar; main thread.

#include "platform/ui/View.h"
#include "recordui/ButtonBarLayout.h"

#include <QFont>
#include <QImage>
#include <QTimer>
#include <string>
#include <vector>

namespace vtl {

class BaseIconAndLabelRecordWindowButton : public View {
public:
    // The hover colour of labels and masks.
    static QColor hoverColor() { return QColor::fromRgbF(0.3f, 0.5f, 1.0f, 1.0f); }

    BaseIconAndLabelRecordWindowButton();
    ~BaseIconAndLabelRecordWindowButton() override;

    bool isFlipped() const override { return true; }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    void setIconMask(QImage mask);
    void setIconNormalAndHover(QImage normal, QImage hover);
    void setIconImageSequence(std::vector<QImage> images);
    const std::vector<QImage>& iconImageSequence() const { return sequence_; }
    void setLabel(std::string label);
    const std::string& label() const { return label_; }
    void setLabelFont(QFont font) { labelFont_ = std::move(font); }
    void setLabelAlphaFactor(double factor) { labelAlphaFactor_ = factor; }
    void setAllowsNonSingleLineLabels(bool allow) { allowsNonSingleLineLabels_ = allow; }

    // The width this button asks for at the given height.
    std::int64_t requiredWidthForHeight(std::int64_t height) const;

    // Hover (the bar passes it on only while its window is key).
    using View::mouseEntered;
    using View::mouseExited;
    void mouseEntered();
    void mouseExited();
    bool mouseIsInside() const { return mouseIsInside_; }
    std::int64_t currentImageSequenceIndex() const { return player_.index(); }
    bool imageSequenceIsPlaying() const { return player_.isRunning(); }
    // One step of the sequence (the timer's work; benches and tests call it directly). Only the
    // icon is redrawn.
    void imageSequenceTimerFired();
    // Where the icon is drawn, in the button's pixels.
    QRect iconRect() const;

    // Frames "<base>NNNN.<ext>" from `first` to `last` from resources/images; missing ones skipped.
    static std::vector<QImage> loadImageSequenceFromResourcesWithName(const std::string& name, int first,
                                                                      int last);
    static QImage loadImageFromResources(const std::string& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const QImage* iconForWidth() const;
    const QImage* iconToDraw() const;
    double labelLineHeight() const { return 1.3 * labelFont_.pointSizeF(); }

    bool enabled_ = true;
    QImage iconMask_, iconMaskHover_, iconNormal_, iconHover_;
    std::vector<QImage> sequence_;
    ImageSequencePlayer player_;
    QTimer sequenceTimer_;
    std::string label_;
    QFont labelFont_;
    double labelAlphaFactor_ = 1.0;
    bool mouseIsInside_ = false;
    bool allowsNonSingleLineLabels_ = false;
};

} // namespace vtl
