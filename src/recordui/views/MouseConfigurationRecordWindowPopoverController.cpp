/*
 * Builds the form for the look of recorded mouse clicks and keeps its values in the user defaults.
 * Check boxes and spin boxes are bound to their keys, while colours and the font go through modal
 * dialogs and are stored as data made by the codec. The preview shares the same defaults and
 * codec, and changes are shown by having it replay a click, which reads the settings afresh. A
 * stored value must therefore be written before the replay.
 */
#include "recordui/views/MouseConfigurationRecordWindowPopoverController.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/DefaultsBinding.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vtl {

namespace {
QString mouseText(const char* key) {
    return QString::fromStdString(localizedString(key));
}
} // namespace

MouseConfigurationRecordWindowPopoverController::MouseConfigurationRecordWindowPopoverController(
    UserDefaults& defaults, ArchivedStyleCodec codec, RecordWindowController* controller)
    : BaseRecordWindowPopoverController(controller)
    , defaults_(defaults)
    , codec_(std::move(codec)) {}

void MouseConfigurationRecordWindowPopoverController::createContentView() {
    auto* content = new QWidget;
    content->setObjectName("MouseConfiguration");
    auto* layout = new QVBoxLayout(content);
    previewView_ = new MouseClickPreviewView(defaults_, codec_);
    previewView_->setObjectName("mousePreview");
    previewView_->setFixedSize(300, 120);
    layout->addWidget(previewView_, 0, Qt::AlignHCenter);
    // Captures this by value and is copied into the connections, so it outlives this function. The
    // helpers check and colourButton capture locals by reference and may be called only while it
    // runs.
    const auto replay = [this] {
        if (previewView_) previewView_->updateClick();
    };
    auto* form = new QFormLayout;
    const auto check = [&](const char* key, const char* title) {
        auto* box = new QCheckBox(mouseText(title));
        box->setObjectName(key);
        // The binding path carries the prefix "values." but the object name does not:
        // "showClickCount" is bound as "values.showClickCount". The binding comes before the
        // replay connection because Qt calls slots in the order they were connected, so a slot
        // that the binding adds to this signal runs before the preview reads the settings.
        bindCheckBox(box, defaults_, std::string("values.") + key);
        QObject::connect(box, &QCheckBox::toggled, content, replay);
        form->addRow(box);
    };
    check("visualizeMouseClicks", "MouseConfiguration_VisualizeClicks");
    check("mouseClickFilled", "MouseConfiguration_Filled");
    auto* strength = new QSpinBox;
    strength->setObjectName("mouseClickStrength");
    // The range is set before binding, since a spin box clamps what it is given to its current
    // range, by default 0 to 99; a stored value beyond that would be cut on loading.
    strength->setRange(MouseClickSettings::minimumStrength, MouseClickSettings::maximumStrength);
    bindStepper(strength, defaults_, "values.mouseClickStrength");
    QObject::connect(strength, qOverload<int>(&QSpinBox::valueChanged), content, replay);
    form->addRow(mouseText("MouseConfiguration_Strength"), strength);
    auto* size = new QSpinBox;
    size->setObjectName("mouseClickSize");
    size->setRange(MouseClickSettings::minimumSize, MouseClickSettings::maximumSize);
    bindStepper(size, defaults_, "values.mouseClickSize");
    QObject::connect(size, qOverload<int>(&QSpinBox::valueChanged), content, replay);
    form->addRow(mouseText("MouseConfiguration_Size"), size);
    auto* duration = new QDoubleSpinBox;
    duration->setObjectName("mouseClickDuration");
    duration->setRange(MouseClickSettings::minimumDurationSeconds,
                       MouseClickSettings::maximumDurationSeconds);
    duration->setSingleStep(0.1);
    duration->setSuffix(" s");
    bindStepper(duration, defaults_, "values.mouseClickDuration");
    QObject::connect(duration, qOverload<double>(&QDoubleSpinBox::valueChanged), content, replay);
    form->addRow(mouseText("MouseConfiguration_Duration"), duration);
    check("visualizeButtonLabels", "MouseConfiguration_ButtonLabels");
    check("showClickCount", "MouseConfiguration_ClickCount");
    check("showMouseWheel", "MouseConfiguration_MouseWheel");
    layout->addLayout(form);
    auto* styles = new QHBoxLayout;
    const auto colourButton = [&](const char* key, const char* title, ArchivedColor fallback) {
        auto* button = new QPushButton(mouseText(title));
        button->setObjectName(key);
        // chooseColor calls both conversions without testing them, and an empty std::function
        // throws when called, so the button is usable only when the codec has both.
        button->setEnabled(codec_.colorFromData && codec_.dataFromColor);
        // The key is captured as a bare pointer, so callers must pass a string literal or
        // something else that lives as long as the button.
        QObject::connect(button, &QPushButton::clicked, content,
                         [this, key, fallback] { chooseColor(key, fallback); });
        styles->addWidget(button);
    };
    // The fallbacks are red, green, blue and alpha from 0 to 1: opaque blue for left, opaque red
    // for right and opaque black for labels. They are where the dialog starts when no colour is
    // stored or the stored one does not decode.
    colourButton("mouseColorLeft", "MouseConfiguration_LeftColor", ArchivedColor{0, 0, 1, 1});
    colourButton("mouseColorRight", "MouseConfiguration_RightColor", ArchivedColor{1, 0, 0, 1});
    colourButton("mouseLabelColor", "MouseConfiguration_LabelColor", ArchivedColor{0, 0, 0, 1});
    auto* font = new QPushButton(mouseText("MouseConfiguration_Font"));
    font->setObjectName("mouseFont");
    // The same condition as for the colours: chooseFont relies on both font conversions being
    // there.
    font->setEnabled(codec_.fontFromData && codec_.dataFromFont);
    QObject::connect(font, &QPushButton::clicked, content, [this] { chooseFont(); });
    styles->addWidget(font);
    layout->addLayout(styles);
    contentView_ = content;
}

void MouseConfigurationRecordWindowPopoverController::popoverDidOpen() {
    if (QWidget* window = popover().window()) window->setWindowTitle("Mouse Configuration");
}

void MouseConfigurationRecordWindowPopoverController::chooseColor(const char* key, ArchivedColor fallback) {
    // A modal panel runs the event loop, in which the record window may let go of this popover.
    const std::shared_ptr<BaseRecordWindowPopoverController> hold = weak_from_this().lock();
    // The lock above yields null, rather than throwing as shared_from_this would, when no shared
    // pointer owns this object.
    ArchivedColor current = fallback;
    if (const std::optional<PlistBytes> data = defaults_.dataForKey(key))
        current = codec_.colorFromData(*data).value_or(fallback);
    const QColor picked = QColorDialog::getColor(
        QColor::fromRgbF(static_cast<float>(current.red), static_cast<float>(current.green),
                         static_cast<float>(current.blue), static_cast<float>(current.alpha)),
        contentView_, QString(), QColorDialog::ShowAlphaChannel);
    // A cancelled dialog returns an invalid colour; the stored value then stays as it was and
    // nothing is replayed.
    if (!picked.isValid()) return;
    // Stored under the bare key, where the preview's currentSettings looks it up. A failed write
    // is logged and the replay below still runs, showing whatever the defaults then hold.
    logIfFailed(defaults_.set(key, PropertyList(codec_.dataFromColor(ArchivedColor{
                                       picked.redF(), picked.greenF(), picked.blueF(), picked.alphaF()}))),
                "The chosen colour was not kept");
    // Tested again because the preview may have gone while the dialog was open.
    if (previewView_) previewView_->updateClick();
}

void MouseConfigurationRecordWindowPopoverController::chooseFont() {
    // A modal panel runs the event loop, in which the record window may let go of this popover.
    const std::shared_ptr<BaseRecordWindowPopoverController> hold = weak_from_this().lock();
    // Where the dialog starts when no font is stored or the stored one does not decode.
    ArchivedFont current{"Helvetica", 14};
    if (const std::optional<PlistBytes> data = defaults_.dataForKey("mouseFont"))
        current = codec_.fontFromData(*data).value_or(current);
    QFont initial(QString::fromStdString(current.name));
    // QFont needs a size above 0, so a stored size of 0 or less opens the dialog at 14, the same
    // substitute that the preview uses when drawing.
    initial.setPointSizeF(current.pointSize > 0 ? current.pointSize : 14);
    bool ok = false;
    const QFont picked = QFontDialog::getFont(&ok, initial, contentView_);
    // The font returned after a cancel is just the initial one, so ok is what tells a choice from
    // a cancel.
    if (!ok) return;
    // Family and point size are all that is kept of the chosen font; a weight or slant picked in
    // the dialog is not part of the stored value.
    logIfFailed(defaults_.set("mouseFont", PropertyList(codec_.dataFromFont(ArchivedFont{
                                               picked.family().toStdString(), picked.pointSizeF()}))),
                "The chosen font was not kept");
    if (previewView_) previewView_->updateClick();
}

} // namespace vtl
