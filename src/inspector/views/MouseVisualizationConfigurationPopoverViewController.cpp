/*
 * Edits one mouse click preset in place: each control writes its change straight into the selected
 * style, with no confirming step. showSettings carries the style's values into the controls with
 * their signals blocked, and the handlers carry changes back through the constructor's write
 * helper. Both ways end in updatePreview, which hands the preview the style's current values. The
 * style is looked up anew at each use, so the handlers follow the selection without being
 * connected again.
 */
#include "inspector/views/MouseVisualizationConfigurationPopoverViewController.h"

#include "inspector/MouseVisualizationController.h"
#include "inspector/views/MouseClickPreviewHook.h"
#include "inspector/views/VisualizationEditorSupport.h"
#include "inspector/views/VisualizationPresetComboBox.h"
#include "objects/MouseClickImage.h"
#include "objects/MouseVisualization.h"
#include "platform/foundation/Localization.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vtl {

using detail::editorText;
using detail::fitWindow;

namespace {

// Gives null both when nothing is selected and when the selection is another class of
// visualization, so callers need one test. The pointer is for immediate use and is not stored.
MouseVisualization* mouseStyle(VisualizationPresetEditor& editor) {
    return dynamic_cast<MouseVisualization*>(editor.currentlySelectedVisualization().get());
}

} // namespace

MouseVisualizationConfigurationPopoverViewController::MouseVisualizationConfigurationPopoverViewController(
    MouseVisualizationController& store, QWidget* parent)
    : VisualizationEditorView(store, VisualizationPresetEditor::Kind::Mouse, parent) {
    setObjectName("MouseClickVisualizationPopover");
    preview_ = std::make_unique<MouseClickPreview>(makeMouseClickPreview(this));
    if (preview_->widget) {
        preview_->widget->setMinimumSize(200, 110);
        // Relies on the base class having set a vertical box layout, as the cast is unchecked.
        // Index 1 puts the preview second, after the layout's first item.
        static_cast<QVBoxLayout*>(layout())->insertWidget(1, preview_->widget);
    }
    strength_ = new QSpinBox(this);
    strength_->setRange(0, maximumMouseClickStrength);
    duration_ = new QDoubleSpinBox(this);
    // A spin box starts at 0, so this range lifts it to 0.1 and signals a change. The handlers are
    // connected further down, so building the controls writes nothing to the preset.
    duration_->setRange(0.1, 10);
    duration_->setSingleStep(0.25);
    duration_->setSuffix(" s");
    size_ = new QDoubleSpinBox(this);
    size_->setRange(1, 256);
    filled_ = new QCheckBox(this);
    color_ = new QPushButton(this);
    color_->setFixedSize(44, 22);
    buttonNames_ = new QCheckBox(this);
    clickCount_ = new QCheckBox(this);
    addSettingsRow(editorText("VisualizationEditor_Rings"), strength_);
    addSettingsRow(editorText("VisualizationEditor_Duration"), duration_);
    addSettingsRow(editorText("VisualizationEditor_Size"), size_);
    addSettingsRow(editorText("VisualizationEditor_Filled"), filled_);
    addSettingsRow(editorText("VisualizationEditor_Color"), color_);
    addSettingsRow(editorText("VisualizationEditor_ButtonNames"), buttonNames_);
    addSettingsRow(editorText("VisualizationEditor_ClickCount"), clickCount_);

    // Each control writes the chosen preset; objects showing it redraw as they observe it.
    auto write = [this](auto change) {
        // Without a selected style the change is dropped, and updatePreview returns early as well.
        if (MouseVisualization* style = mouseStyle(editor())) change(*style);
        updatePreview();
    };
    connect(strength_, &QSpinBox::valueChanged, this,
            [write](int v) { write([v](auto& s) { s.setStrength(v); }); });
    connect(duration_, &QDoubleSpinBox::valueChanged, this,
            [write](double v) { write([v](auto& s) { s.setDuration(v); }); });
    connect(size_, &QDoubleSpinBox::valueChanged, this,
            [write](double v) { write([v](auto& s) { s.setSize(float(v)); }); });
    connect(filled_, &QCheckBox::toggled, this, [write](bool v) { write([v](auto& s) { s.setFilled(v); }); });
    connect(buttonNames_, &QCheckBox::toggled, this,
            [write](bool v) { write([v](auto& s) { s.setShowButtonName(v); }); });
    connect(clickCount_, &QCheckBox::toggled, this,
            [write](bool v) { write([v](auto& s) { s.setShowClickCount(v); }); });
    // The dialog is made on the first press and found by its object name on later ones. Every
    // press loads the colour of the style selected at that moment.
    connect(color_, &QPushButton::clicked, this, [this, write] {
        MouseVisualization* style = mouseStyle(editor());
        if (!style) return;
        const ArchivedColor& c = style->leftClickColor;
        // Inside the editor, as the font dialog, so the popover keeps the focus.
        auto* dialog = findChild<QColorDialog*>("visualizationColorDialog");
        if (!dialog) {
            dialog = new QColorDialog(this);
            dialog->setObjectName("visualizationColorDialog");
            // Qt::Widget takes away the dialog's own window, which lets the layout hold it as an
            // ordinary child.
            dialog->setWindowFlags(Qt::Widget);
            // With no buttons there is nothing to accept or cancel: each change of the current
            // colour is written at once.
            dialog->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons);
            layout()->addWidget(dialog);
            connect(dialog, &QColorDialog::currentColorChanged, this, [write](const QColor& q) {
                // Capturing the colour by reference is enough, since write runs the change before
                // it returns.
                write([&q](auto& s) {
                    s.setLeftClickColor(
                        ArchivedColor{q.redF(), q.greenF(), q.blueF(), q.alphaF(), ArchivedColor::deviceRgb});
                });
            });
        }
        {
            // Unblocked, loading the colour could signal a change and write it back to the style,
            // marked as device RGB whatever its colour space was.
            const QSignalBlocker block(dialog);
            dialog->setCurrentColor(
                QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
        }
        dialog->show();
        // The dialog adds to the height the editor needs, so the window is fitted again.
        fitWindow(this);
    });
}

// Defaulted here and not in the header, where MouseClickPreview is only declared: the unique_ptr
// needs the complete type to delete it.
MouseVisualizationConfigurationPopoverViewController::
    ~MouseVisualizationConfigurationPopoverViewController() = default;

QWidget* MouseVisualizationConfigurationPopoverViewController::previewWidget() const {
    return preview_ ? preview_->widget : nullptr;
}

void MouseVisualizationConfigurationPopoverViewController::showSettings() {
    MouseVisualization* style = mouseStyle(editor());
    if (!style) return;
    // The blockers last to the end of the function. Without them, filling a field would run its
    // handler and write to the style while it is being read.
    const QSignalBlocker b1(strength_), b2(duration_), b3(size_), b4(filled_), b5(buttonNames_),
        b6(clickCount_);
    strength_->setValue(style->strength);
    // A value outside a field's range is clamped in the field alone: a duration of 12 shows as 10,
    // and the style keeps 12 until the field is edited.
    duration_->setValue(style->duration);
    size_->setValue(style->size);
    filled_->setChecked(style->filled);
    buttonNames_->setChecked(style->showButtonName);
    clickCount_->setChecked(style->showClickCount);
    const ArchivedColor& c = style->leftClickColor;
    // The colour parts are scaled from 0..1 to 0..255 with the fraction dropped, so 0.5 becomes
    // 127, while alpha stays as it is.
    color_->setStyleSheet(QString("background-color: rgba(%1, %2, %3, %4);")
                              .arg(int(c.red * 255))
                              .arg(int(c.green * 255))
                              .arg(int(c.blue * 255))
                              .arg(c.alpha));
    updatePreview();
}

void MouseVisualizationConfigurationPopoverViewController::updatePreview() {
    MouseVisualization* style = mouseStyle(editor());
    // setValues is tested too, because calling an empty std::function throws.
    if (!style || !preview_ || !preview_->setValues) return;
    // The values are matched by position, so their order must follow the fields of
    // MouseClickPreviewValues.
    preview_->setValues(MouseClickPreviewValues{style->strength, style->leftClickColor, style->filled,
                                                style->size, style->duration, style->showButtonName,
                                                style->clickFont, style->showClickCount});
}

} // namespace vtl
