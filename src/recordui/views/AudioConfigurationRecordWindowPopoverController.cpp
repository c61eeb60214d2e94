/*
 * Shows the audio inputs as a list of tick rows and keeps it in step with the machine's devices. A
 * reading runs on a serial worker queue, its result is posted to the Qt main thread, selection_
 * takes it in, and the rows are rebuilt from selection_. The widgets hold no state of their own: a
 * click changes selection_ first and the rows follow. Callbacks that cross threads or wait in the
 * event queue carry a weak pointer, so they do nothing once the popover is gone.
 */
#include "recordui/views/AudioConfigurationRecordWindowPopoverController.h"

#include "platform/audio/AudioHardware.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/View.h"
#include "recordui/views/WebViewPopoverController.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QUrl>

namespace vtl {

namespace {
QString audioText(const char* key) {
    return QString::fromStdString(localizedString(key));
}
} // namespace

AudioConfigurationRecordWindowPopoverController::AudioConfigurationRecordWindowPopoverController(
    UserDefaults& defaults, RecordWindowController* controller)
    : BaseRecordWindowPopoverController(controller)
    , selection_(defaults)
    , worker_(DispatchQueue::createSerial("com.morlunesoftware.vistrel-audioinputs")) {
    // The default reader; setDeviceReader() replaces it, and reloadDevices() copies whichever is
    // set when it is called.
    readDevices_ = [] { return CompositionAudioRecordDevice::recordDevices(); };
}

// Does not wait for a reading in progress. The last block holds a reference to the queue, so the
// queue outlives the blocks ahead of it, and their results are dropped because the weak pointer no
// longer locks.
AudioConfigurationRecordWindowPopoverController::~AudioConfigurationRecordWindowPopoverController() {
    if (hardware_ && deviceObserver_) hardware_->removeDeviceListObserver(deviceObserver_);
    std::shared_ptr<DispatchQueue> worker = std::move(worker_);
    worker->async([worker]() mutable { worker.reset(); });
}

void AudioConfigurationRecordWindowPopoverController::createContentView() {
    auto* content = new QWidget;
    content->setObjectName("AudioConfiguration");
    auto* layout = new QVBoxLayout(content);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    rows_ = new QWidget;
    rows_->setObjectName("recordDevicesTable");
    rowsLayout_ = new QVBoxLayout(rows_);
    // This stretch stays the last item of the layout for good: it pushes the rows to the top, and
    // rebuildRows() counts on it when clearing.
    rowsLayout_->addStretch(1);
    scroll->setWidget(rows_);
    layout->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    installButton_ = new QPushButton(audioText("AudioConfiguration_InstallSystemAudio"));
    installButton_->setObjectName("installSoundFlowerHelpButton");
    helpButton_ = new QPushButton(audioText("AudioConfiguration_SystemAudioHelp"));
    helpButton_->setObjectName("helpButton");
    // The help page opens at this anchor.
    helpAnchor_ = new View(Rect{0, 0, 120, 28});
    // showHelp() needs a View to attach to, which a QPushButton is not, so the button sits in one
    // without margins and both cover the same area.
    auto* anchorLayout = new QHBoxLayout(helpAnchor_);
    anchorLayout->setContentsMargins(0, 0, 0, 0);
    anchorLayout->addWidget(helpButton_);
    helpAnchor_->hide();
    QObject::connect(helpButton_, &QPushButton::clicked, content, [this] { showHelp(); });
    QObject::connect(installButton_, &QPushButton::clicked, content, [] {
        QDesktopServices::openUrl(
            QUrl("https://www.morlunesoftware.com/de/support/faq/vistrel/record_system_audio.html"));
    });
    buttons->addWidget(installButton_);
    buttons->addStretch(1);
    buttons->addWidget(helpAnchor_);
    layout->addLayout(buttons);
    content->resize(420, 260);
    contentView_ = content;
    hardware_ = AudioHardware::shared();
    if (hardware_) {
        // Held weakly, so the registered observer does not keep the popover alive.
        std::weak_ptr<BaseRecordWindowPopoverController> weak = weak_from_this();
        // Called on a thread of the audio layer: only hands the news on.
        deviceObserver_ = hardware_->addDeviceListObserver([weak] {
            QMetaObject::invokeMethod(qApp, [weak] {
                if (auto self = std::static_pointer_cast<AudioConfigurationRecordWindowPopoverController>(
                        weak.lock()))
                    self->reloadDevices();
            });
        });
    }
    // The first reading comes after the observer is registered, so a device that appears in
    // between triggers another reading instead of being missed.
    reloadDevices();
}

// Can be called repeatedly: the serial queue runs one reading at a time, in the order requested,
// so the newest list arrives last. The reader is copied into the block, which leaves the worker no
// need to touch the popover's members.
void AudioConfigurationRecordWindowPopoverController::reloadDevices() {
    std::weak_ptr<BaseRecordWindowPopoverController> weak = weak_from_this();
    worker_->async([weak, read = readDevices_] {
        std::vector<CompositionAudioRecordDevice> devices = read();
        QMetaObject::invokeMethod(qApp, [weak, devices = std::move(devices)]() mutable {
            if (auto self =
                    std::static_pointer_cast<AudioConfigurationRecordWindowPopoverController>(weak.lock()))
                self->devicesRead(std::move(devices));
        });
    });
}

void AudioConfigurationRecordWindowPopoverController::devicesRead(
    std::vector<CompositionAudioRecordDevice> devices) {
    // selection_ must have the new list before rebuildRows(), which takes the row count and every
    // row from it.
    selection_.reloadDevices(std::move(devices));
    rebuildRows();
    if (selection_.systemAudioListed() && installButton_) {
        installButton_->hide();
        helpAnchor_->show();
    }
}

void AudioConfigurationRecordWindowPopoverController::rebuildRows() {
    // Null until createContentView() has run, and again once Qt has destroyed the widgets, since
    // QPointer clears itself.
    if (!rowsLayout_) return;
    // Takes rows from the front until only the stretch is left: with three rows the count is 4, so
    // three passes. takeAt() hands over the layout item but not its widget, hence the two separate
    // deletions; the widget goes later, from the event loop.
    while (rowsLayout_->count() > 1) {
        QLayoutItem* item = rowsLayout_->takeAt(0);
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (std::size_t i = 0; i < selection_.rowCount(); ++i) {
        const AudioInputRow row = selection_.row(i);
        auto* rowView = new QWidget;
        rowView->setObjectName(QString("AudioRow%1").arg(i));
        auto* h = new QHBoxLayout(rowView);
        auto* tick = new QCheckBox;
        tick->setObjectName("recordDeviceCheckbox");
        tick->setChecked(row.record);
        // The index is fixed when the row is built and matches selection_ because each change of
        // the list or of a tick rebuilds all rows. The new state of the box is ignored; selection_
        // works it out from the row.
        QObject::connect(tick, &QCheckBox::clicked, rowView, [this, i](bool) {
            // Rebuilt after the click has been handled: the box is part of what goes.
            QMetaObject::invokeMethod(
                qApp,
                [weak = weak_from_this(), i] {
                    if (auto self = std::static_pointer_cast<AudioConfigurationRecordWindowPopoverController>(
                            weak.lock()))
                        self->enableCapturingChanged(i);
                },
                Qt::QueuedConnection);
        });
        h->addWidget(tick);
        auto* texts = new QVBoxLayout;
        auto* name = new QLabel(QString::fromStdString(row.name));
        name->setObjectName("deviceNameTextField");
        QString channels;
        switch (row.channelsText) {
        case AudioInputChannelsText::ChannelNames:
            // The localized text holds the placeholder %@ where the channel names go.
            channels = audioText("AudioConfiguration_DeviceDetails_ChannelNames")
                           .replace("%@", QString::fromStdString(row.channelNames));
            break;
        case AudioInputChannelsText::Mono:
            channels = audioText("AudioConfiguration_DeviceDetails_Mono");
            break;
        case AudioInputChannelsText::Stereo:
            channels = audioText("AudioConfiguration_DeviceDetails_Stereo");
            break;
        }
        auto* details = new QLabel(channels);
        details->setObjectName("channelNamesTextField");
        details->setStyleSheet("color: gray");
        texts->addWidget(name);
        texts->addWidget(details);
        h->addLayout(texts, 1);
        // Inserting at i keeps the rows in selection_ order and ahead of the stretch, which ends
        // up at index rowCount().
        rowsLayout_->insertWidget(static_cast<int>(i), rowView);
    }
}

// The rebuilt row shows what selection_ holds after the change, even if that differs from what the
// box showed after the click.
void AudioConfigurationRecordWindowPopoverController::enableCapturingChanged(std::size_t row) {
    selection_.enableCapturingChanged(row);
    rebuildRows();
}

void AudioConfigurationRecordWindowPopoverController::showHelp() {
    auto help = BaseRecordWindowPopoverController::create<WebViewPopoverController>(recordWindowController());
    help->setUrlToLoad(WebViewPopoverController::helpPageUrl("HowToConfigureSoundflower"));
    help->openAttachedToView(helpAnchor_);
}

void AudioConfigurationRecordWindowPopoverController::popoverDidOpen() {
    // Named so the window manager's lists (and people reading them) can tell it apart.
    if (QWidget* window = popover().window()) window->setWindowTitle("Audio Configuration");
}

void AudioConfigurationRecordWindowPopoverController::popoverWillCloseHook() {
    if (hardware_ && deviceObserver_) hardware_->removeDeviceListObserver(deviceObserver_);
    // Zero means no observer, so the destructor does not remove the same registration a second
    // time.
    deviceObserver_ = 0;
}

} // namespace vtl
