#pragma once
// A small view that shows chosen objects of one container at one time, fitted into the view on
// grey, with no editing and no clock of its own: the owner sets the time and the objects. The
// container renderer composites the canvas into an image of the view's device pixels on the main
// thread; an optional image may be laid over the whole view from any thread. Owned by the widget
// tree it sits in; the container is not owned.

#include "mainwindow/SimpleViewerGeometry.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/ThreadAnnotations.h"

#include <QImage>
#include <QWidget>
#include <memory>

namespace vtl {

class VTLObjectsContainerRenderer;

class CompositionSimpleViewer : public QWidget {
public:
    explicit CompositionSimpleViewer(QWidget* parent = nullptr);
    ~CompositionSimpleViewer() override;

    // Makes a renderer for the container (null: grey only) and fits its canvas.
    void setContainer(const std::shared_ptr<CompositionObjectsContainer>& container);
    const std::shared_ptr<CompositionObjectsContainer>& container() const { return container_; }
    void setObjects(const ObjectList& objects);
    void addObject(const std::shared_ptr<CompositionBaseObject>& object);
    void removeObject(const std::shared_ptr<CompositionBaseObject>& object);
    const ObjectList& objects() const { return objects_; }
    // Left out of the picture until the list is emptied; takes effect with the next redraw.
    void setObjectsCurrentlyNotToDraw(const ObjectList& objects) { notToDraw_ = objects; }
    void setTime(double seconds);
    double time() const { return time_; }
    // The objects are prepared for playback at the time before the next frame (after a jump).
    void setTimeHasBeenDrasticallyChanged() { timeJumped_ = true; }
    // Drawn over the whole view; any thread. A null image removes it.
    void setOnTopImage(const QImage& image);

    const SimpleViewerGeometry& geometryFit() const { return fit_; }
    float scalingFactor() const { return fit_.scalingFactor(); }
    Size compositionSize() const;

    // Composites the frame now (device pixels) and returns it.
    const QImage& drawFrame();
    std::uint64_t framesDrawn() const { return framesDrawn_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void redoTransform();

    std::shared_ptr<CompositionObjectsContainer> container_;
    std::unique_ptr<VTLObjectsContainerRenderer> renderer_;
    ObjectList objects_;
    ObjectList notToDraw_;
    double time_ = 0;
    bool timeJumped_ = false;
    SimpleViewerGeometry fit_;
    QImage frame_;
    QImage canvasImage_;
    std::uint64_t framesDrawn_ = 0;
    Mutex onTopMutex_;
    QImage onTopImage_ VTL_GUARDED_BY(onTopMutex_);
};

} // namespace vtl
