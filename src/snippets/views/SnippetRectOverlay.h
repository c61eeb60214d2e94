#pragma once
// The rect chooser over the sheet's preview: takes the mouse over the whole viewer, moves the frame
// inspector's rect (or resizes it at a corner handle unless it may only move), and draws the
// veil, outline and handles as the viewer's on-top image at the screen's pixel ratio. Owned by the
// sheet, a child of the viewer; the inspector outlives it.

#include <QImage>
#include <QWidget>
#include <functional>

namespace vtl {

class CompositionSimpleViewer;
class SnippetAttributeInspectorFrame;

class SnippetRectOverlay final : public QWidget {
public:
    SnippetRectOverlay(CompositionSimpleViewer* viewer, SnippetAttributeInspectorFrame* inspector,
                       std::function<void(const QImage&)> onTopImage);

    // The image drawn for the current rect, in device pixels of the view.
    QImage regenerateImage();
    int indexOfMouseDownHandle() const { return handle_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CompositionSimpleViewer* viewer_;
    SnippetAttributeInspectorFrame* inspector_;
    std::function<void(const QImage&)> onTopImage_;
    QPointF dragOffset_; // canvas units
    int handle_ = -1;
};

} // namespace vtl
