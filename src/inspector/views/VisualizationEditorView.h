#pragma once
// What both visualization preset editors share, each shown in a popover: a preset pop-up, the
// preset's name, buttons to add, duplicate and remove presets, and the preset's settings that the
// kinds add. The chosen preset is handed to the group that opened the editor. Each editor owns its
// font dialog, which closes with it. When the popover closes the editor ends its observations and
// writes its store. Also the opening of an editor in a popover. Main thread only; the popover owns
// the editor's view.

#include "inspector/VisualizationPresetEditor.h"
#include "platform/foundation/Geometry.h"

#include <QFontDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;

namespace vtl {

class Popover;
class View;
class VisualizationPresetComboBox;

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
