/*
 * Shows the selected objects' picture under each video effect on offer and applies the one
 * clicked. The view is built on the first popoverView call: loadView takes the picture, makes one
 * renderer per effect and hands both to the grid, or shows a message in the grid's place when
 * either is lacking. A click goes from the grid through its target to rendererClicked, which
 * applies the effect and closes the popover. Previews are stopped in freeResources and again in
 * the destructor, as the grid may still exist then.
 */
#include "library/views/LibraryVideoEffectsPopoverViewController.h"

#include "library/LibraryEffectApplying.h"
#include "library/MatrixFilterRenderer.h"
#include "library/VideoEffectCatalog.h"
#include "library/views/MatrixRenderView.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/SelectionServices.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace vtl {

LibraryVideoEffectsPopoverViewController::LibraryVideoEffectsPopoverViewController(
    CompositionMainWindowController& window)
    : window_(window) {}

LibraryVideoEffectsPopoverViewController::~LibraryVideoEffectsPopoverViewController() {
    // The target captures this controller, so it is cleared before the controller goes; the
    // QPointer is null if the grid went first.
    if (matrixRenderView_) {
        matrixRenderView_->setTarget(nullptr);
        matrixRenderView_->stopAnimating();
        matrixRenderView_->cancelPreviews();
    }
}

QWidget* LibraryVideoEffectsPopoverViewController::popoverView() {
    if (!view_) loadView();
    return view_;
}

void LibraryVideoEffectsPopoverViewController::setupWithInfo(const PopoverInfo&) {
    if (matrixRenderView_) matrixRenderView_->setFocus(Qt::PopupFocusReason);
}

void LibraryVideoEffectsPopoverViewController::loadView() {
    view_ = new QWidget;
    view_->setObjectName(interfaceName);
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(8, 8, 8, 8);
    matrixRenderView_ = new MatrixRenderView(view_);
    matrixRenderView_->setObjectName("matrixRenderView");
    const int side = int(effectPreviewSide);
    const int scrollBar = matrixRenderView_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The width is the columns, the gaps of 10 between them and the scroll bar: with a side of 100
    // and a bar of 15, 3 * 100 + 2 * 10 + 15 = 335. Each row adds the label band to its side.
    matrixRenderView_->setFixedSize(visibleColumns * side + (visibleColumns - 1) * 10 + scrollBar,
                                    visibleRows * (side + MatrixGridLayout::labelBandHeight));
    layout->addWidget(matrixRenderView_);
    message_ = new QLabel(view_);
    message_->setObjectName("messageLabel");
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->hide();
    layout->addWidget(message_);

    // The model is read here, on the main thread; everything after the picture is the worker's.
    const float scale = selectionRenderScale(sizeOfSelectionRightNow(window_));
    Result<BitmapImage> picture = imageOfSelectedObjectsRightNow(window_, scale);
    if (!picture) logMessage("The video effects show no previews: " + picture.error());
    // An empty picture gets the same message as a failed one, but just the failure is logged. This
    // return and the next leave the grid without renderers or target.
    if (!picture || picture->isEmpty()) {
        showMessage("VideoEffects_NothingToPreview");
        return;
    }
    std::vector<std::shared_ptr<MatrixRenderingDelegate>> renderers;
    for (const VideoEffectEntry& entry : videoEffectsForSelection(window_))
        renderers.push_back(
            std::make_shared<MatrixFilterRenderer>(entry.filterName, std::string(), entry.animationKeyName));
    if (renderers.empty()) {
        showMessage("VideoEffects_NoEffects");
        return;
    }
    matrixRenderView_->setItemWidth(side);
    matrixRenderView_->setRenderers(std::move(renderers), std::move(*picture),
                                    Size{effectPreviewSide, effectPreviewSide});
    matrixRenderView_->setTarget([this](MatrixRenderView& grid) { rendererClicked(grid); });
    matrixRenderView_->verticalScrollBar()->setValue(0);
    view_->adjustSize();
}

void LibraryVideoEffectsPopoverViewController::showMessage(const char* key) {
    matrixRenderView_->hide();
    message_->setText(QString::fromStdString(localizedString(key)));
    // The hidden grid still has its fixed width, so the message keeps the popover as wide as the
    // grid would have made it.
    message_->setFixedSize(matrixRenderView_->width(), 80);
    message_->show();
    view_->adjustSize();
}

void LibraryVideoEffectsPopoverViewController::rendererClicked(MatrixRenderView& grid) {
    grid.stopAnimating();
    MatrixRenderingDelegate* renderer = grid.rendererAtIndex(grid.clickedIndex());
    if (!renderer) return;
    // A failed effect is logged and the popover closes all the same; a click that hits no renderer
    // leaves it open.
    if (Status applied = applyVideoEffect(window_, renderer->dragDictionary()); !applied)
        logMessage("The effect was not added: " + applied.error());
    // Closing lets go of this controller once this call has returned.
    window_.closeCurrentPopover();
}

void LibraryVideoEffectsPopoverViewController::freeResources() {
    if (matrixRenderView_) {
        matrixRenderView_->stopAnimating();
        matrixRenderView_->cancelPreviews();
    }
    CompositionViewController::freeResources();
}

} // namespace vtl
