#pragma once
// The video effects popover: the selection's picture, taken once when it opens, under each picker
// effect the selection takes, in the effect preview grid. A click adds the effect to the selection
// in one undo step and closes the popover; a drag carries it to a clip or the canvas. An empty
// picture, or a selection that takes none of the effects, shows a short message instead. Owned by
// the popover manager; the window controller outlives it.

#include "library/views/MatrixRenderView.h"
#include "mainwindow/CompositionViewController.h"
#include "mainwindow/views/PopoverContentView.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace vtl {

class CompositionMainWindowController;

class LibraryVideoEffectsPopoverViewController : public CompositionViewController, public PopoverContentView {
public:
    static constexpr const char* interfaceName = "VideoEffectsPopover";
    static constexpr int visibleColumns = 3;
    static constexpr int visibleRows = 3;

    explicit LibraryVideoEffectsPopoverViewController(CompositionMainWindowController& window);
    ~LibraryVideoEffectsPopoverViewController() override;

    QWidget* popoverView() override;
    // The keys go to the list or grid from the start.
    void setupWithInfo(const PopoverInfo& info) override;
    void freeResources() override;

    MatrixRenderView* matrixRenderView() const { return matrixRenderView_; }
    // Shown instead of the grid when there is nothing to offer.
    QLabel* messageLabel() const { return message_; }
    void rendererClicked(MatrixRenderView& view);

private:
    void loadView();
    void showMessage(const char* key);

    CompositionMainWindowController& window_;
    QPointer<QWidget> view_;
    QPointer<MatrixRenderView> matrixRenderView_;
    QPointer<QLabel> message_;
};

} // namespace vtl
