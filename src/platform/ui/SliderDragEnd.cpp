#include "platform/ui/SliderDragEnd.h"

#include <QEvent>
#include <QSlider>

namespace vtl {

namespace {

class SliderDragEndWatcher final : public QObject {
public:
    explicit SliderDragEndWatcher(QSlider* slider)
        : QObject(slider) {
        slider->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A slider being torn down (its focus given up on the way) is a slider no longer: a release
        // sent from it would reach a view that is going too.
        auto* slider = qobject_cast<QSlider*>(watched);
        if (!slider) return false;
        switch (event->type()) {
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
        case QEvent::UngrabMouse:
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
            if (slider->isSliderDown()) slider->setSliderDown(false);
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void endSliderDragOnGrabLoss(QSlider* slider) {
    if (slider) new SliderDragEndWatcher(slider);
}

} // namespace vtl
