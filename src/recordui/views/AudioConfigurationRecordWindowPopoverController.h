#pragma once
// The audio popover: one row per recordable input (its name, its channels and a tick for
// recording). The input list is read on a worker when the popover opens and whenever the audio
// layer reports devices coming or going; the ticks are stored at once. What the machine plays is
// always listed here, so the help button explains it instead of offering a driver. Main thread.

#include "recordui/AudioInputSelection.h"
#include "recordui/views/BaseRecordWindowPopoverController.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace vtl {

class AudioHardware;
class View;
class DispatchQueue;

class AudioConfigurationRecordWindowPopoverController : public BaseRecordWindowPopoverController {
public:
    using DeviceReader = std::function<std::vector<CompositionAudioRecordDevice>()>;

    ~AudioConfigurationRecordWindowPopoverController() override;

    // Replaces the device list (tests); before the first opening.
    void setDeviceReader(DeviceReader reader) { readDevices_ = std::move(reader); }
    // Reads the list again on the worker.
    void reloadDevices();
    const AudioInputSelection& selection() const { return selection_; }
    QWidget* rowsView() const { return rows_; }
    QPushButton* helpButton() const { return helpButton_; }
    QPushButton* installSoundFlowerHelpButton() const { return installButton_; }
    // Ticks or unticks a row, as its check box does.
    void enableCapturingChanged(std::size_t row);

protected:
    AudioConfigurationRecordWindowPopoverController(UserDefaults& defaults,
                                                    RecordWindowController* controller);
    void createContentView() override;
    void popoverDidOpen() override;
    void popoverWillCloseHook() override;

private:
    friend class BaseRecordWindowPopoverController;
    void devicesRead(std::vector<CompositionAudioRecordDevice> devices);
    void rebuildRows();
    void showHelp();

    AudioInputSelection selection_;
    DeviceReader readDevices_;
    std::shared_ptr<DispatchQueue> worker_;
    std::shared_ptr<AudioHardware> hardware_;
    std::uint64_t deviceObserver_ = 0;
    QPointer<QWidget> rows_;
    QPointer<QVBoxLayout> rowsLayout_;
    QPointer<QPushButton> helpButton_;
    QPointer<View> helpAnchor_;
    QPointer<QPushButton> installButton_;
};

} // namespace vtl
