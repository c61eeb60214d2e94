#pragma once
// The preview pane as the composition window sees it. The window library cannot show the canvas
// itself (views of other subsystems are not linked into it), so the program registers a factory
// that makes the pane; without one the window shows an empty pane.

#include "platform/foundation/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace vtl {

class CompositionDocument;
class PreviewPaneHost;

class PreviewPane {
public:
    virtual ~PreviewPane();

    // The pane's widget, owned by the pane until the window reparents it.
    virtual QWidget* widget() = 0;
    // Null detaches the pane from its document.
    virtual void setDocument(CompositionDocument* document) = 0;
    virtual void installObservers() = 0;
    virtual void removeAllBindings() = 0;
    virtual void contentViewDidAddToSuperView() = 0;
    virtual void updatePreviewView() = 0;

    virtual double zoomFactor() const = 0;
    // 0 fits the canvas to the pane; otherwise view points per canvas unit.
    virtual void setZoomFactor(double factor) = 0;
    virtual void redoZoomAfterBackingScalingChanged() = 0;
    // The canvas as shown, view points; zero without a canvas.
    virtual Size actualCanvasPixelSize() const = 0;
    virtual Point canvasOffsetInDisplayCoordinates() const = 0;

    // 0 objects, 1 an effect's centre, 2 an effect's mask.
    virtual void setDisplayAndDragMode(int mode) = 0;
    virtual void setCurrentlyEditingEffectName(const std::string& effectName) = 0;
    // Guide positions, canvas units.
    virtual std::vector<double> horizontalGuides() const = 0;
    virtual void setHorizontalGuides(const std::vector<double>& guides) = 0;
    virtual std::vector<double> verticalGuides() const = 0;
    virtual void setVerticalGuides(const std::vector<double>& guides) = 0;
    virtual bool helperLinesShowing() const = 0;
    virtual void setHelperLinesShowing(bool showing) = 0;
};

using PreviewPaneFactory = std::function<std::unique_ptr<PreviewPane>(PreviewPaneHost& host)>;

} // namespace vtl
