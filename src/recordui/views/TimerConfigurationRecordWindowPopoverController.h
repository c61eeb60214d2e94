#pragma once
// The timer popover: countdown on or off, its length (4 … 1800 s in one spin box), its tick sound
// (previewed when chosen), the wait for a resolution change instead, and the maximum duration.
// The check boxes, the sound and the duration are bound to the defaults; the length is written
// here, also when the popover closes with a typed value. Shared like every record popover; main
// thread.

#include "recordui/TimerConfiguration.h"
#include "recordui/views/BaseRecordWindowPopoverController.h"

#include <QPointer>
#include <QSpinBox>
#include <QTimeEdit>
#include <functional>
#include <memory>

namespace vtl {

class BuiltInAudioPlayer;

class TimerConfigurationRecordWindowPopoverController : public BaseRecordWindowPopoverController {
public:
    ~TimerConfigurationRecordWindowPopoverController() override;

    QSpinBox* timerTimeField() const { return timerTimeField_; }
    QTimeEdit* durationPicker() const { return durationPicker_; }
    // The tick sounds offered besides silence.
    static std::vector<std::int64_t> offeredSounds();
    // Replaces the sound preview (tests count what would play).
    void setSoundPlayer(std::function<void(std::int64_t)> play) { playOverride_ = std::move(play); }
    // Called by the spin box when editing ends.
    void timerTimeEntered();

    void popoverWillClose(Popover& popover) override;

protected:
    TimerConfigurationRecordWindowPopoverController(UserDefaults& defaults,
                                                    RecordWindowController* controller);
    void createContentView() override;
    void popoverWillOpen() override;
    void popoverDidCloseHook() override;

private:
    friend class BaseRecordWindowPopoverController;
    void playSound(std::int64_t number);

    UserDefaults& defaults_;
    std::unique_ptr<TimerConfiguration> rules_;
    std::unique_ptr<BuiltInAudioPlayer> preview_;
    std::function<void(std::int64_t)> playOverride_;
    QPointer<QSpinBox> timerTimeField_;
    QPointer<QTimeEdit> durationPicker_;
};

} // namespace vtl
