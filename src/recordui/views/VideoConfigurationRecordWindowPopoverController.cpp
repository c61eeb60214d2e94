/*
 * Fills the video popover with two pop-ups and two check boxes and ties each to a default. The
 * work is done in createContentView; after that the bindings link control and default, so there
 * are no handlers here. Each control's object name repeats the key of its default.
 */
#include "recordui/views/VideoConfigurationRecordWindowPopoverController.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/DefaultsBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

namespace vtl {

// Holds the defaults by reference, so they must outlive the controller.
VideoConfigurationRecordWindowPopoverController::VideoConfigurationRecordWindowPopoverController(
    UserDefaults& defaults, RecordWindowController* controller)
    : BaseRecordWindowPopoverController(controller)
    , defaults_(defaults) {}

void VideoConfigurationRecordWindowPopoverController::createContentView() {
    const auto text = [](const char* key) { return QString::fromStdString(localizedString(key)); };
    auto* content = new QWidget;
    content->setObjectName("VideoConfiguration");
    auto* form = new QFormLayout(content);
    auto* rate = new QComboBox;
    rate->setObjectName("maximumRecordingFrameRate");
    // The rate itself is the item's data, since the index says something else: 25 stands at index
    // 3.
    for (int fps : {10, 15, 24, 25, 30, 50, 60})
        rate->addItem(QString::number(fps), fps);
    bindPopUp(rate, defaults_, "values.maximumRecordingFrameRate");
    form->addRow(text("VideoConfiguration_FrameRate"), rate);
    auto* quality = new QComboBox;
    quality->setObjectName("recordQuality");
    // The number beside each text is its data, which starts at 1 while the index starts at 0.
    quality->addItem(text("VideoConfiguration_QualityNormal"), 1);
    quality->addItem(text("VideoConfiguration_QualityHigh"), 2);
    quality->addItem(text("VideoConfiguration_QualityLossless"), 3);
    bindPopUp(quality, defaults_, "values.recordQuality");
    form->addRow(text("VideoConfiguration_Quality"), quality);
    auto* compression = new QCheckBox(text("VideoConfiguration_Compression"));
    compression->setObjectName("recordUsingCompression");
    bindCheckBox(compression, defaults_, "values.recordUsingCompression");
    form->addRow(compression);
    auto* idle = new QCheckBox(text("VideoConfiguration_SuppressIdling"));
    idle->setObjectName("suppressIdling");
    bindCheckBox(idle, defaults_, "values.suppressIdling");
    form->addRow(idle);
    contentView_ = content;
}

} // namespace vtl
