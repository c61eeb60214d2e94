#pragma once
// The magnified picture of the area selection's magnifier: one spot at three times around the
// pointer, or the four corners of the area at twice while it is moved. Each redraw asks its
// picture source for just the neighbourhood each spot shows. Owned by the magnifier window; main
// thread.

#include "platform/foundation/Geometry.h"
#include "recordui/AreaSelectionMagnifier.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

namespace vtl {

class AreaSelectionMagnificationView : public QWidget {
public:
    // The pixels of parts of the screen (screen-local points, y up), rows top to bottom, one
    // picture per part and all in one go; a null image where a part cannot be had.
    using PictureSource = std::function<std::vector<QImage>(const std::vector<Rect>& screenRects)>;

    AreaSelectionMagnificationView(QWidget* parent, Size screenSize, PictureSource source);

    void setMagnificationCenter(Point p);
    void setMagnificationRect(const Rect& rect);
    void justRedraw() { update(); }
    bool magnifiesRect() const { return magnifyRect_; }
    // How many pictures the last drawing took (tests read it).
    int lastPictureCount() const { return lastPictureCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawSpots(QPainter& painter, const std::vector<MagnifierSpot>& spots);

    Size screenSize_;
    PictureSource source_;
    Point magnificationCenter_;
    Rect magnificationRect_;
    bool magnifyRect_ = false;
    int lastPictureCount_ = 0;
};

} // namespace vtl
