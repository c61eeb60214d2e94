#pragma once
// The two preset editors, each shown in a popover: a preset pop-up, the preset's name, buttons to
// add, duplicate and remove presets, and the preset's settings (text: its font; mouse clicks: the
// rings, their colour and timing, the label and its font, with a looping preview). The chosen
// preset is handed to the group that opened the editor. Each editor owns its font dialog, which
// closes with it. When the popover closes the editor ends its observations and writes its store.
// Main thread only; the popover owns the editor's view.

#include "inspector/VisualizationPresetEditor.h"
#include "platform/foundation/Geometry.h"

#include <QFontDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QDoubleSpinBox;

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vtl {

class MouseVisualizationController;
class Popover;
class TextVisualizationController;
class View;
class VisualizationPresetComboBox;
struct MouseClickPreview;

// What both editors share: the pop-up, the name and the three buttons.
class VisualizationEditorView : public QWidget {
public:
    VisualizationEditorView(BaseVisualizationController& store, VisualizationPresetEditor::Kind kind,
                            QWidget* parent = nullptr);
    ~VisualizationEditorView() override;

    VisualizationPresetEditor& editor() { return editor_; }
    VisualizationPresetComboBox* presetPopup() const { return presetPopup_; }
    QLineEdit* nameField() const { return nameField_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* duplicateButton() const { return duplicate_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* fontButton() const { return fontButton_; }
    // Null until the font button was pressed.
    QFontDialog* fontDialog() const { return fontDialog_; }

    // Ends the editing: closes the font dialog, ends the observations, writes the store.
    void finish();

protected:
    // The kinds show the chosen preset's settings.
    virtual void showSettings() {}
    void addSettingsRow(const QString& label, QWidget* field);

private:
    void refresh();
    void editFont();

    VisualizationPresetEditor editor_;
    VisualizationPresetComboBox* presetPopup_;
    QLineEdit* nameField_;
    QPushButton* add_;
    QPushButton* duplicate_;
    QPushButton* remove_;
    QPushButton* fontButton_;
    QWidget* settings_;
    QPointer<QFontDialog> fontDialog_;
    bool refreshing_ = false;
};

class TextPropertiesPopoverViewController final : public VisualizationEditorView {
public:
    explicit TextPropertiesPopoverViewController(TextVisualizationController& store,
                                                 QWidget* parent = nullptr);
};

class MouseVisualizationConfigurationPopoverViewController final : public VisualizationEditorView {
public:
    explicit MouseVisualizationConfigurationPopoverViewController(MouseVisualizationController& store,
                                                                  QWidget* parent = nullptr);
    ~MouseVisualizationConfigurationPopoverViewController() override;

    QWidget* previewWidget() const;
    QSpinBox* strengthField() const { return strength_; }
    QCheckBox* filledBox() const { return filled_; }

protected:
    void showSettings() override;

private:
    void updatePreview();

    std::unique_ptr<MouseClickPreview> preview_;
    QSpinBox* strength_;
    QDoubleSpinBox* duration_;
    QDoubleSpinBox* size_;
    QCheckBox* filled_;
    QPushButton* color_;
    QCheckBox* buttonNames_;
    QCheckBox* clickCount_;
};

// Opens an editor in a transient popover beside the rectangle of the view, on the preset for the
// object (mouse) in the composition; `apply` applies a chosen preset to the group's object, and
// `closed` runs once the popover has closed. Answers the popover (it keeps itself alive while shown).
std::shared_ptr<Popover> showVisualizationEditor(VisualizationEditorView* editorView,
                                                 const std::shared_ptr<BaseVisualization>& current,
                                                 const std::shared_ptr<CompositionBaseObject>& object,
                                                 CompositionObjectsContainer* document,
                                                 VisualizationPresetEditor::ApplyHandler apply, View* anchor,
                                                 const Rect& rect, std::function<void()> closed);

} // namespace vtl
