/*
 * Builds and runs the sheet that asks for a new canvas size, an anchor and what happens to the
 * objects. Typing in one field may rewrite the other to keep the ratio, and a changed text or
 * anchor redraws the arrows of the 3 x 3 grid. The OK path checks the fields, applies one resize
 * request to the document and then leaves through the cancel path, which ends the sheet once. The
 * controller is a child of its panel and is deleted with it.
 */
#include "mainwindow/views/CanvasResizeSheetController.h"

#include "document/CompositionDocument.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/views/ToolbarImages.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Sheet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vtl {

namespace {

QString sheetText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

QString sizeText(Size size) {
    return QString::asprintf("%.0f x %.0f", size.width, size.height);
}

// The dialog's own Return and Escape go to the controller.
class CanvasResizePanel : public QDialog {
public:
    // Holds the controller by reference, which works because the controller lives as its child.
    CanvasResizePanel(QWidget* parent, CanvasResizeSheetController& controller)
        : QDialog(parent)
        , controller_(controller) {}
    // QDialog's own accept is not called, so a refused size leaves the sheet open; ok() decides
    // whether it ends.
    void accept() override { controller_.ok(); }
    void reject() override { controller_.cancel(); }

private:
    CanvasResizeSheetController& controller_;
};

} // namespace

// Gives null without a parent to attach to. The returned pointer is not the caller's to delete,
// and it becomes invalid after the sheet has ended.
CanvasResizeSheetController*
CanvasResizeSheetController::showSheet(CompositionDocument& document, QWidget* parent,
                                       CompositionMainWindowController* controller) {
    if (!parent) return nullptr;
    auto* sheet = new CanvasResizeSheetController(document, parent, controller);
    // Announced before the sheet begins and matched by windowDidEndSheet() in cancel(); both are
    // skipped without a window controller.
    if (controller) controller->windowWillBeginSheet();
    beginSheet(sheet->panel_, parent);
    sheet->widthField_->setFocus(Qt::OtherFocusReason);
    sheet->widthField_->selectAll();
    return sheet;
}

CanvasResizeSheetController::CanvasResizeSheetController(CompositionDocument& document, QWidget* parent,
                                                         CompositionMainWindowController* controller)
    : document_(document)
    , container_(document.objectsContainer())
    , controller_(controller) {
    // Must be read before build(), which fills the fields and the current size label from it.
    originalCanvasSize_ = document.objectsContainer()->canvasSize();
    build(parent);
    // Goes with its panel: when the sheet ends, or when its window closes under it.
    setParent(panel_);
    // The initial texts and anchor are set before their signals are connected, so the first arrows
    // have to be drawn explicitly.
    redoArrows();
}

void CanvasResizeSheetController::build(QWidget* parent) {
    panel_ = new CanvasResizePanel(parent->window(), *this);
    panel_->setObjectName("CanvasResizeSheet");
    panel_->setWindowTitle(sheetText("CanvasResize_Title"));
    auto* layout = new QVBoxLayout(panel_);

    const QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto* sizes = new QGridLayout;
    widthField_ = new QLineEdit(panel_);
    widthField_->setObjectName("widthField");
    heightField_ = new QLineEdit(panel_);
    heightField_->setObjectName("heightField");
    for (QLineEdit* field : {widthField_, heightField_}) {
        // The validator only limits what can be typed. It lets 0 through, and a field may be left
        // empty, so ok() still checks the numbers.
        field->setValidator(new QIntValidator(0, 999999, field));
        field->setFont(digits);
        field->setFixedWidth(90);
    }
    widthField_->setText(QString::number(int(originalCanvasSize_.width)));
    heightField_->setText(QString::number(int(originalCanvasSize_.height)));
    currentSizeField_ = new QLabel(sizeText(originalCanvasSize_), panel_);
    currentSizeField_->setObjectName("currentSizeField");
    largestSizeLabel_ = new QLabel(sheetText("CanvasResize_LargestObject"), panel_);
    largestSizeLabel_->setObjectName("largestSizeLabel");
    largestSizeField_ = new QLabel(panel_);
    largestSizeField_->setObjectName("largestSizeField");
    for (QLabel* label : {currentSizeField_, largestSizeField_})
        label->setFont(digits);
    // Without a largest object both the label and its value are hidden, rather than showing an
    // empty row.
    const std::optional<Size> largest = largestObjectSize(*document_.objectsContainer());
    if (largest) {
        largestSizeField_->setText(sizeText(*largest));
    } else {
        largestSizeField_->hide();
        largestSizeLabel_->hide();
    }
    sizes->addWidget(new QLabel(sheetText("CanvasResize_Width"), panel_), 0, 0);
    sizes->addWidget(widthField_, 0, 1);
    sizes->addWidget(new QLabel(sheetText("CanvasResize_Height"), panel_), 1, 0);
    sizes->addWidget(heightField_, 1, 1);
    sizes->addWidget(new QLabel(sheetText("CanvasResize_CurrentSize"), panel_), 2, 0);
    sizes->addWidget(currentSizeField_, 2, 1);
    sizes->addWidget(largestSizeLabel_, 3, 0);
    sizes->addWidget(largestSizeField_, 3, 1);
    layout->addLayout(sizes);

    keepRatioCheckbox_ = new QCheckBox(sheetText("CanvasResize_KeepRatio"), panel_);
    keepRatioCheckbox_->setObjectName("keepRatioCheckbox");
    keepRatioCheckbox_->setChecked(true);
    layout->addWidget(keepRatioCheckbox_);

    auto* anchorRow = new QHBoxLayout;
    anchorRow->addWidget(new QLabel(sheetText("CanvasResize_Anchor"), panel_), 0, Qt::AlignTop);
    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    resizeToWhereControlMatrix_ = new QButtonGroup(panel_);
    resizeToWhereControlMatrix_->setExclusive(true);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            auto* cell = new QToolButton(panel_);
            cell->setObjectName(QStringLiteral("anchor_%1_%2").arg(row).arg(column));
            cell->setCheckable(true);
            cell->setFixedSize(34, 34);
            cell->setIconSize(QSize(20, 20));
            // The button id packs the position as row * 3 + column, which selectedRow() and
            // selectedColumn() undo: id 5 is row 1, column 2.
            resizeToWhereControlMatrix_->addButton(cell, row * 3 + column);
            grid->addWidget(cell, row, column);
            cells_[std::size_t(row)][std::size_t(column)] = cell;
        }
    // The centre is the starting anchor, the same cell that the selection getters fall back on.
    cells_[1][1]->setChecked(true);
    anchorRow->addLayout(grid);
    anchorRow->addStretch(1);
    layout->addLayout(anchorRow);

    resizeObjectsCheckbox_ = new QCheckBox(sheetText("CanvasResize_ResizeObjects"), panel_);
    resizeObjectsCheckbox_->setObjectName("resizeObjectsCheckbox");
    layout->addWidget(resizeObjectsCheckbox_);

    auto* buttons = new QDialogButtonBox(panel_);
    QPushButton* okButton = buttons->addButton(sheetText("CanvasResize_OK"), QDialogButtonBox::AcceptRole);
    okButton->setObjectName("okButton");
    okButton->setDefault(true);
    QPushButton* cancelButton =
        buttons->addButton(sheetText("CanvasResize_Cancel"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName("cancelButton");
    // The buttons call the controller directly rather than the panel's accept and reject; both
    // routes meet in ok() and cancel().
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { ok(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancel(); });
    layout->addWidget(buttons);

    // textEdited fires for the user's typing alone and drives the ratio, while textChanged also
    // fires for setText. The arrows therefore follow the field filled in by the ratio as well.
    connect(widthField_, &QLineEdit::textEdited, this, [this] { textEdited(true); });
    connect(heightField_, &QLineEdit::textEdited, this, [this] { textEdited(false); });
    connect(widthField_, &QLineEdit::textChanged, this, [this] { redoArrows(); });
    connect(heightField_, &QLineEdit::textChanged, this, [this] { redoArrows(); });
    connect(resizeToWhereControlMatrix_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // Moving the anchor toggles two buttons in an exclusive group, the old one off and the new
        // one on; reacting to the second avoids drawing twice.
        if (checked) redoArrows();
    });
}

QToolButton* CanvasResizeSheetController::cell(int column, int row) const {
    if (column < 0 || column > 2 || row < 0 || row > 2) return nullptr;
    // Callers pass the column first, but the array is indexed by row first.
    return cells_[std::size_t(row)][std::size_t(column)];
}

ResizeArrow CanvasResizeSheetController::arrowAt(int column, int row) const {
    if (column < 0 || column > 2 || row < 0 || row > 2) return ResizeArrow::None;
    return shown_[std::size_t(row)][std::size_t(column)];
}

// A position outside the grid is ignored and the anchor stays. A real change redraws the arrows
// through the group's signal.
void CanvasResizeSheetController::selectAnchor(int column, int row) {
    if (QToolButton* chosen = cell(column, row)) chosen->setChecked(true);
}

int CanvasResizeSheetController::selectedRow() const {
    // checkedId() is -1 when no button is checked; the middle row then stands in.
    const int id = resizeToWhereControlMatrix_->checkedId();
    return id < 0 ? 1 : id / 3;
}

int CanvasResizeSheetController::selectedColumn() const {
    const int id = resizeToWhereControlMatrix_->checkedId();
    return id < 0 ? 1 : id % 3;
}

void CanvasResizeSheetController::textEdited(bool widthChanged) {
    if (!keepRatioCheckbox_->isChecked()) return;
    // The container is held weakly and may be gone while the sheet is open, in which case the
    // other field is left as it is. The ratio comes from the container's present canvas size, not
    // from the size stored at opening.
    const auto container = container_.lock();
    if (!container) return;
    // setText is not an edit: the other field does not answer back.
    if (widthChanged)
        heightField_->setText(
            QString::number(heightKeepingRatio(widthField_->text().toInt(), container->canvasSize())));
    else
        widthField_->setText(
            QString::number(widthKeepingRatio(heightField_->text().toInt(), container->canvasSize())));
}

void CanvasResizeSheetController::setImage(ResizeArrow arrow, int column, int row) {
    QToolButton* target = cell(column, row);
    if (!target) return;
    // Remembered beside the icon so that arrowAt() can tell which arrow a cell shows.
    shown_[std::size_t(row)][std::size_t(column)] = arrow;
    const QImage picture = resizeArrowPicture(arrow);
    if (picture.isNull()) {
        target->setIcon(QIcon());
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(picture);
    // Two picture pixels count as one point, so a picture 40 pixels wide fills the 20 point icon.
    pixmap.setDevicePixelRatio(2);
    target->setIcon(QIcon(pixmap));
}

void CanvasResizeSheetController::redoArrows() {
    if (!widthField_ || !heightField_ || !resizeToWhereControlMatrix_) return;
    const ResizeArrowGrid grid =
        resizeArrows(selectedRow(), selectedColumn(), originalCanvasSize_, widthField_->text().toDouble(),
                     heightField_->text().toDouble());
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            setImage(grid[std::size_t(row)][std::size_t(column)], column, row);
}

void CanvasResizeSheetController::ok() {
    // Return, the button and a late event can all arrive here; once the sheet has ended, nothing
    // more is applied.
    if (ended_) return;
    // The fields hold their text as typed: there is no edit to finish, and the focus stays for
    // another try after a beep.
    bool widthRead = false, heightRead = false;
    // Read as 64-bit, so that the range check sees the typed value before it is narrowed to int
    // below.
    const long long width = widthField_->text().toLongLong(&widthRead);
    const long long height = heightField_->text().toLongLong(&heightRead);
    // Unreadable text, a refused size or a container that is gone all end the same way: a beep, no
    // change, and the sheet stays open.
    if (!widthRead || !heightRead || !canvasSizeAccepted(width, height) || !container_.lock()) {
        QApplication::beep();
        return;
    }
    CanvasResizeRequest request;
    request.width = int(width);
    request.height = int(height);
    request.anchorRow = selectedRow();
    request.anchorColumn = selectedColumn();
    // The checkbox chooses between scaling the objects with the canvas and moving them.
    request.objects = resizeObjectsCheckbox_->isChecked() ? ObjectsOnResize::Scale : ObjectsOnResize::Move;
    applyCanvasResize(document_, request);
    // Closes the sheet by the shared path; the resize is already applied, so nothing is undone.
    cancel();
}

void CanvasResizeSheetController::cancel() {
    if (ended_) return;
    // Set before endSheet(), so that a call coming back in while the sheet closes returns at once
    // and the window is told only once.
    ended_ = true;
    endSheet(panel_);
    if (controller_) controller_->windowDidEndSheet();
    // Deleting the panel deletes this controller with it; not while its button is still clicking.
    panel_->deleteLater();
}

} // namespace vtl
