#pragma once
// The point chooser over the sheet's preview: a press or drag puts the point inspector's point
// under the mouse, kept within the composition as the viewer shows it, and the point is drawn as
// two rings in the viewer's on-top image at the screen's pixel ratio. Owned by the sheet, a child
// of the viewer; the inspector outlives it.

#include <QImage>
#include <QWidget>
#include <functional>

namespace vtl {

class CompositionSimpleViewer;
class SnippetAttributeInspectorPoint;

class SnippetPointDragView final : public QWidget {
public:
    SnippetPointDragView(CompositionSimpleViewer* viewer, SnippetAttributeInspectorPoint* inspector,
                         std::function<void(const QImage&)> onTopImage);

    QImage regenerateImage();
    // The chosen point in view coordinates.
    QPointF hotspotInView() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void moveHotspot(QPointF viewPoint);

    CompositionSimpleViewer* viewer_;
    SnippetAttributeInspectorPoint* inspector_;
    std::function<void(const QImage&)> onTopImage_;
};

} // namespace vtl
