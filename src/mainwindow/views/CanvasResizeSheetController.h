#pragma once
// The canvas resize sheet: new width and height (whole numbers, optionally tied to the canvas's
// ratio), an anchor in a 3 × 3 grid whose arrows show where the canvas grows or shrinks, and
// whether objects scale with the canvas or only move. OK applies it as one undo step; sizes below
// 100 or above the renderer's limit beep and keep the sheet. Shown window-modal on its window; it
// owns itself while shown and goes when the sheet ends or the window does. The document and the
// window controller outlive it.

#include "mainwindow/CanvasResizeRules.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <array>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QImage;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace vtl {

class CompositionDocument;
class CompositionMainWindowController;
class CompositionObjectsContainer;

class CanvasResizeSheetController : public QObject {
    Q_OBJECT
public:
    // Opens the sheet on the window that holds `parent`; the controller (when given) counts the
    // sheet and closes its popover first.
    static CanvasResizeSheetController* showSheet(CompositionDocument& document, QWidget* parent,
                                                  CompositionMainWindowController* controller = nullptr);

    QDialog* panel() const { return panel_; }
    QLineEdit* widthField() const { return widthField_; }
    QLineEdit* heightField() const { return heightField_; }
    QCheckBox* keepRatioCheckbox() const { return keepRatioCheckbox_; }
    QCheckBox* resizeObjectsCheckbox() const { return resizeObjectsCheckbox_; }
    QLabel* currentSizeField() const { return currentSizeField_; }
    QLabel* largestSizeField() const { return largestSizeField_; }
    QLabel* largestSizeLabel() const { return largestSizeLabel_; }
    QToolButton* cell(int column, int row) const;
    // What the cell shows.
    ResizeArrow arrowAt(int column, int row) const;
    void selectAnchor(int column, int row);

    void ok();
    void cancel();
    void redoArrows();

private:
    CanvasResizeSheetController(CompositionDocument& document, QWidget* parent,
                                CompositionMainWindowController* controller);
    void build(QWidget* parent);
    void textEdited(bool widthChanged);
    void setImage(ResizeArrow arrow, int column, int row);
    int selectedRow() const;
    int selectedColumn() const;

    CompositionDocument& document_;
    std::weak_ptr<CompositionObjectsContainer> container_;
    CompositionMainWindowController* controller_;
    Size originalCanvasSize_;
    QPointer<QDialog> panel_;
    QLineEdit* widthField_ = nullptr;
    QLineEdit* heightField_ = nullptr;
    QLabel* currentSizeField_ = nullptr;
    QLabel* largestSizeField_ = nullptr;
    QLabel* largestSizeLabel_ = nullptr;
    QCheckBox* keepRatioCheckbox_ = nullptr;
    QCheckBox* resizeObjectsCheckbox_ = nullptr;
    QButtonGroup* resizeToWhereControlMatrix_ = nullptr;
    std::array<std::array<QToolButton*, 3>, 3> cells_{};
    ResizeArrowGrid shown_{};
    bool ended_ = false;
};

} // namespace vtl
