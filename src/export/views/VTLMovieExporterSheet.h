#pragma once
// The export settings sheet: size as a share of the canvas, codec, audio codec, frame rate and bit
// rate, over the composition window (window-modal). Return exports, Escape cancels. The rules
// between the controls are ExportSettings'; the sheet only shows them. Owned by its parent window.

#include "export/ExportSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace vtl {

class VTLMovieExporterSheet : public QDialog {
    Q_OBJECT
public:
    VTLMovieExporterSheet(ExportSettings& settings, QWidget* parent);

    // For tests: the controls.
    QSlider* scalingSlider() const { return scalingSlider_; }
    QComboBox* videoCodecPopup() const { return videoCodecPopup_; }
    QComboBox* audioCodecPopup() const { return audioCodecPopup_; }
    QComboBox* frameRatePopup() const { return frameRatePopup_; }
    QCheckBox* bitrateAutomaticCheckbox() const { return bitrateAutomaticCheckbox_; }
    QSpinBox* bitrateField() const { return bitrateField_; }
    QSlider* bitrateSlider() const { return bitrateSlider_; }
    QLabel* resultingMovieSizeField() const { return resultingMovieSizeField_; }
    QWidget* sizeWarningContainer() const { return sizeWarningContainer_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateControls();
    // The height the contents need at the sheet's width: a wrapped warning takes more lines in a
    // narrower sheet or a wordier language, which a window's minimum size alone does not follow.
    void fitHeightToContents();

    ExportSettings& settings_;
    QSlider* scalingSlider_ = nullptr;
    QComboBox* videoCodecPopup_ = nullptr;
    QComboBox* audioCodecPopup_ = nullptr;
    QComboBox* frameRatePopup_ = nullptr;
    QCheckBox* bitrateAutomaticCheckbox_ = nullptr;
    QSpinBox* bitrateField_ = nullptr;
    QSlider* bitrateSlider_ = nullptr;
    QLabel* resultingMovieSizeField_ = nullptr;
    QWidget* sizeWarningContainer_ = nullptr;
};

} // namespace vtl
