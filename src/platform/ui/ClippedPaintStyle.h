#pragma once
// The application's style, drawing each complex control (a scroll bar) under a clip to its own
// rectangle. Without a clip the raster engine hands a long line or fill of such a control to its
// thread pool and waits for it: a scroll bar along a window, repainted with every step of a
// resize, then costs more in waking threads than in pixels. Under the clip the same pixels are
// drawn on the painting thread. One shared instance, made once a QApplication exists and kept for
// the life of the process; widgets take it with setStyle.

#include <QProxyStyle>

namespace vtl {

class ClippedPaintStyle : public QProxyStyle {
public:
    static ClippedPaintStyle& shared();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    ClippedPaintStyle();
};

} // namespace vtl
