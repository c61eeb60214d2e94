#pragma once
// The mouse clicks' preset editor, shown in a popover: the rings, their colour and timing, the
// label and its font, with a looping preview, besides what every preset editor shows. Main thread
// only; the popover owns the editor's view.

#include "inspector/views/VisualizationEditorView.h"

#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QWidget;

namespace vtl {

class MouseVisualizationController;
struct MouseClickPreview;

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

} // namespace vtl
