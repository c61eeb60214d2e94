#pragma once
// The application's style, drawing what a widget asks of it in bands of rows. The raster engine
// hands a fill of more than about 96 rows to its thread pool and waits for it: from the main
// thread, a window's chrome repainted whole (a resize) then costs more in waking threads than in
// pixels. A clip to each band keeps every fill on the painting thread, pixel for pixel the same.
// One shared instance, made once a QApplication exists and kept for the life of the process;
// widgets take it with setStyle.

#include <QProxyStyle>

namespace vtl {

class BandedPaintStyle : public QProxyStyle {
public:
    // Rows a band holds: fills of this many rows stay on the painting thread.
    static constexpr int bandRows = 16;

    static BandedPaintStyle& shared();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    BandedPaintStyle();
};

} // namespace vtl
